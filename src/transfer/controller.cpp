/*
 * Attaches to one windowed control by chaining its window procedure and drag handlers. It routes
 * edit and clipboard messages to overridable operations and serves OLE data for the clipboard and
 * drags from its in and out format lists. Process-wide state lives in one unit-state object:
 * timers, the tag format, hooked controllers, the clipboard data object and live data objects.
 * Several controllers may hook the same control; the last hooked one with coTarget holds the
 * window's drop target. The first controller constructed initializes OLE, and kuvCntrrFinalize
 * undoes this and frees the shared objects.
 */
#include "transfer/controller.h"

#include <algorithm>

#include "ole/ole2.h"
#include "rtl/strings.h"
#include "transfer/drop_source.h"
#include "transfer/drop_target.h"
#include "transfer/out_data_object.h"
#include "transfer/unit_state.h"
#include "vcl/forms.h"
#include "vcl/typinfo.h"

const TEnumInfo TkuvControllerOptionInfo{
    "TkuvControllerOption",
    {"coCopy", "coDelete", "coPaste", "coSource", "coSourceOleCopy", "coSourceOleMove",
     "coSourceOleLink", "coSourceVclCopy", "coSourceVclMove", "coSourceVclLink", "coTarget",
     "coTargetOleCopy", "coTargetOleMove", "coTargetOleLink", "coTargetVclCopy",
     "coTargetVclMove", "coTargetVclLink", "coTargetScroll", "coTargetFeedback"}};

// A function-local static is built on first call, so callers get a constructed object whenever
// they first reach it.
TkuvUnitState& kuvUnit() {
  static TkuvUnitState state;
  return state;
}

TkuvTagFormat* kuvTagFormat() { return kuvUnit().TagFormat; }
TkuvOutDataObject* kuvClipboardDataObject() { return kuvUnit().ClipboardDataObject; }

namespace {

TkuvFormats* ControllerFormats(TComponent* Component) {
  auto* controller = dynamic_cast<TkuvController*>(Component);
  return controller ? controller->Formats() : nullptr;
}

std::vector<TClass> DefaultFormatClasses(TComponent* Component, TkuvDirection Direction) {
  std::vector<TClass> result;
  auto* controller = dynamic_cast<TkuvController*>(Component);
  if (!controller) return result;
  TStringList list;
  controller->GetDefaultFormats(Direction, &list);
  for (int i = 0; i < list.Count(); ++i)
    if (TClass formatClass = TkuvController::ObjectToClass(list.Objects(i)))
      result.push_back(formatClass);
  return result;
}

// Installs the look-ups the format model uses to reach a controller's lists.
struct FormatHooksInstaller {
  // Runs during static initialization, so the hooks are set before any controller exists.
  FormatHooksInstaller() {
    kuvControllerFormats = &ControllerFormats;
    kuvDefaultFormatClasses = &DefaultFormatClasses;
  }
} formatHooksInstaller;

bool oleInitialized = false;

// Termination procedure: flushes the clipboard data of this process so that it stays
// available after the application has ended.
bool TerminateProc() {
  if (TkuvOutDataObject* dataObject = kuvUnit().ClipboardDataObject)
    if (TkuvController* controller = dataObject->Controller()) controller->FlushClipboard();
  return true;
}

void CreateSharedObjects() {
  TkuvUnitState& unit = kuvUnit();
  // Returns when any shared object already exists, so they are created once. After
  // kuvCntrrFinalize clears them, the next non-designing controller creates them again.
  if (unit.ScrollTimer || unit.HoverTimer || unit.TagFormat) return;
  unit.ScrollTimer = new TkuvScrollTimer(nullptr);
  unit.HoverTimer = new TkuvHoverTimer(nullptr);
  unit.TagFormat = new TkuvTagFormat(nullptr);
  // The application handle becomes the tag's format index. AcceptableDataObject compares an
  // offered lindex with this value to recognise data objects from this application.
  unit.TagFormat->SetFormatIndex(static_cast<Integer>(reinterpret_cast<intptr_t>(Application->Handle())));
  // The flag outlives kuvCntrrFinalize, so the termination procedure is added only once even when
  // the shared objects are recreated.
  if (!unit.TerminateProcInstalled) {
    Application->AddTerminateProc(&TerminateProc);
    unit.TerminateProcInstalled = true;
  }
}

}  // namespace

void kuvCntrrInitialize() {
  if (oleInitialized) return;
  HRESULT hr = OleInitialize(nullptr);
  // S_FALSE (OLE already initialized on this thread) counts as success. Any other success code is
  // turned into E_UNEXPECTED so that OleCheck raises.
  if (hr != S_OK && hr != S_FALSE) OleCheck(FAILED(hr) ? hr : E_UNEXPECTED);
  oleInitialized = true;
  kuvUnit().DragCursorsCount = 0;
}

void kuvCntrrFinalize() {
  TkuvUnitState& unit = kuvUnit();
  if (oleInitialized) {
    // OleUninitialize is only called to balance this unit's own OleInitialize.
    OleUninitialize();
    oleInitialized = false;
  }
  delete unit.ScrollTimer;
  unit.ScrollTimer = nullptr;
  delete unit.HoverTimer;
  unit.HoverTimer = nullptr;
  delete unit.TagFormat;
  unit.TagFormat = nullptr;
}

// ---- construction ----

TkuvController::TkuvController(TComponent* AOwner) : TComponent(AOwner) {
  kuvCntrrInitialize();
  acceptable_ = new TkuvFormatList;
  pasteSpecialDlg_ = new TkuvPasteSpecialDlg(this);
  feedbackBrush_ = new TBrush;
  feedbackBrush_->SetBitmap(AllocPatternBitmap(clBlack, clWhite));
  // At design time no shared timers or tag format are created.
  if (!ComponentState().Contains(csDesigning)) CreateSharedObjects();
}

TkuvController::~TkuvController() {
  // Flushing comes first, while snapshot_ is still there to pass to OnFlushClipboard.
  FlushClipboard();
  SetControl(nullptr);
  TkuvUnitState& shared = kuvUnit();
  if (shared.HoverTimer) shared.HoverTimer->Release(this);
  if (shared.ScrollTimer) shared.ScrollTimer->Detach(this);
  FreeTargetDragObject();
  delete acceptable_;
  acceptable_ = nullptr;
  delete pasteSpecialDlg_;
  pasteSpecialDlg_ = nullptr;
  delete feedbackBrush_;
  feedbackBrush_ = nullptr;
  // Formats this controller owns detach themselves; they must go while the lists exist.
  Destroying();
  DestroyComponents();
  delete formats_;
  formats_ = nullptr;
  TkuvUnitState& unit = kuvUnit();
  // Clearing this pointer keeps TerminateProc and later flushes from reaching a destroyed
  // controller.
  if (unit.ClipboardDataObject && unit.ClipboardDataObject->Controller() == this)
    unit.ClipboardDataObject = nullptr;
  // A consumer may still hold one of this controller's data objects (a program that kept the
  // clipboard's object, a drop target that kept the drag's): it must not reach back here.
  for (TkuvOutDataObject* dataObject : unit.LiveDataObjects)
    if (dataObject->Controller() == this) dataObject->DetachController();
}

void TkuvController::AfterConstruction() {
  TComponent::AfterConstruction();
  // The collection is created only once construction has finished, so CreateFormats runs on the
  // complete object.
  EnsureFormats();
}

TkuvFormats* TkuvController::CreateFormats() { return new TkuvFormats(this); }

TkuvFormats* TkuvController::EnsureFormats() const {
  // Controllers are never const objects; the collection is part of their construction.
  auto* self = const_cast<TkuvController*>(this);
  // Created on first request, so Formats is usable before AfterConstruction has run.
  if (!self->formats_) self->formats_ = self->CreateFormats();
  return self->formats_;
}

// ---- formats ----

TObject* TkuvController::ClassToObject(TClass FormatClass) {
  // The list's object slot carries the class reference itself, as the platform's class
  // references are stored in string lists.
  return reinterpret_cast<TObject*>(const_cast<TClassInfo*>(FormatClass));
}

TClass TkuvController::ObjectToClass(TObject* Object) {
  return reinterpret_cast<TClass>(Object);
}

void TkuvController::PopulateList(TStrings* List, const std::vector<TClass>& FormatClasses) {
  // At design time only class names are listed; the class references go into the object slots only
  // at run time.
  bool designing = ComponentState().Contains(csDesigning);
  for (TClass formatClass : FormatClasses) {
    if (designing)
      List->Add(formatClass->ClassName());
    else
      List->AddObject(formatClass->ClassName(), ClassToObject(formatClass));
  }
}

TkuvFormatClass TkuvController::CustomizableFormatClass(TkuvDirection Direction) {
  // dIn gives the in-format class and every other direction gives the out-format class.
  return Direction == dIn ? TkuvInFormat::StaticClass() : TkuvOutFormat::StaticClass();
}

void TkuvController::GetChildren(TGetChildProc Proc, TComponent* Root) {
  TComponent::GetChildren(Proc, Root);
  // Walks both lists and reports only the formats owned by Root.
  for (TkuvDirection direction : {dIn, dOut}) {
    TkuvFormatList* list = FormatList(direction);
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetFormat(i)->Owner() == Root) Proc(list->GetFormat(i));
  }
}

// ---- properties ----

void TkuvController::SetFeedbackBrush(TBrush* Value) { feedbackBrush_->Assign(Value); }

void TkuvController::SetFormats(TkuvFormats* Value) { Formats()->Assign(Value); }

void TkuvController::SetPasteSpecialDlg(TkuvPasteSpecialDlg* Value) {
  pasteSpecialDlg_->Assign(Value);
}

void TkuvController::SetOptions(TkuvControllerOptions Value) {
  // Only a change in coTarget can move the drop target among the controllers hooked to the same
  // control.
  bool targetChanged = Value.Contains(coTarget) != options_.Contains(coTarget);
  options_ = Value;
  if (targetChanged && hooked_) UpdateDropTargets(control_);
}

// For example, with coSource, coSourceOleCopy and coSourceOleMove on a read-only control,
// Vcl=false gives DROPEFFECT_COPY only.
Integer TkuvController::DropEffectsSource(bool Vcl) const {
  if (!options_.Contains(coSource)) return 0;
  Integer result = 0;
  if (options_.Contains(Vcl ? coSourceVclCopy : coSourceOleCopy)) result |= DROPEFFECT_COPY;
  // A move deletes from the control, which a control that takes no input must not allow.
  if (options_.Contains(Vcl ? coSourceVclMove : coSourceOleMove) && ControlTakesInput())
    result |= DROPEFFECT_MOVE;
  if (options_.Contains(Vcl ? coSourceVclLink : coSourceOleLink)) result |= DROPEFFECT_LINK;
  return result;
}

Integer TkuvController::DropEffectsTarget(bool Vcl) const {
  if (!options_.Contains(coTarget) || !ControlTakesInput()) return 0;
  Integer result = 0;
  if (options_.Contains(Vcl ? coTargetVclCopy : coTargetOleCopy)) result |= DROPEFFECT_COPY;
  if (options_.Contains(Vcl ? coTargetVclMove : coTargetOleMove)) result |= DROPEFFECT_MOVE;
  if (options_.Contains(Vcl ? coTargetVclLink : coTargetOleLink)) result |= DROPEFFECT_LINK;
  return result;
}

bool TkuvController::ControlTakesInput() const {
  if (!control_) return false;
  // A control under a disabled parent also counts as taking no input.
  for (const TControl* c = control_; c; c = c->Parent())
    if (!c->Enabled()) return false;
  // ReadOnly is read through RTTI, and only when it is a Boolean enumeration. A control without
  // that property counts as taking input.
  const TPropInfo* readOnly = GetPropInfo(control_, "ReadOnly");
  if (readOnly && readOnly->Kind == tkEnumeration && readOnly->EnumInfo == &BooleanInfo &&
      readOnly->GetOrd && readOnly->GetOrd(control_) != 0)
    return false;
  return true;
}

// ---- attaching ----

void TkuvController::SetControl(TWinControl* Value) {
  if (Value == control_) return;
  if (control_) {
    ControlRemoveHook();
    control_->RemoveFreeNotification(this);
  }
  // Cleared before the class check, so a rejected Value leaves the controller detached from the
  // old control as well.
  control_ = nullptr;
  if (Value && !Value->InheritsFrom(GetControlClass())) throw EInvalidCast("Invalid class typecast");
  control_ = Value;
  if (control_) {
    control_->FreeNotification(this);
    try {
      ControlSetHook();
    } catch (...) {
      // A failed attach leaves the controller detached and the control as it was.
      control_->RemoveFreeNotification(this);
      control_ = nullptr;
      throw;
    }
  }
}

namespace {

std::vector<TkuvController*> HookedTo(const TWinControl* Control) {
  std::vector<TkuvController*> result;
  for (TkuvController* controller : kuvUnit().HookedControllers)
    if (controller->Control() == Control) result.push_back(controller);
  return result;
}

}  // namespace

TkuvController* TkuvController::DropTargetHolder(const TWinControl* Control) {
  std::vector<TkuvController*> hooked = HookedTo(Control);
  // HookedControllers is in hook order, so scanning from the end makes the most recently hooked
  // controller with coTarget the holder.
  for (auto it = hooked.rbegin(); it != hooked.rend(); ++it)
    if ((*it)->Options().Contains(coTarget)) return *it;
  return nullptr;
}

void TkuvController::UpdateDropTargets(TWinControl* Control) {
  // One drop target per window: the others let go before the holder registers.
  TkuvController* holder = DropTargetHolder(Control);
  for (TkuvController* controller : HookedTo(Control))
    if (controller != holder) controller->RevokeTarget();
  if (holder) holder->RegisterTarget();
}

void TkuvController::ControlSetHook() {
  // Nothing is hooked at design time, without a control, or a second time.
  if (ComponentState().Contains(csDesigning) || !control_ || hooked_) return;
  savedWindowProc_ = control_->WindowProc;
  // The previous procedure is kept in savedWindowProc_, and DefaultHandler calls it, so earlier
  // hooks and the control's own handling still run.
  control_->WindowProc = [this](TMessage& Message) { WndProc(Message); };
  savedOnStartDrag_ = control_->OnStartDrag;
  savedOnEndDrag_ = control_->OnEndDrag;
  control_->OnStartDrag = [this](TObject* Sender, TDragObject*& DragObject) {
    ControlOnStartDrag(Sender, DragObject);
  };
  control_->OnEndDrag = [this](TObject* Sender, TObject* Target, Integer X, Integer Y) {
    ControlOnEndDrag(Sender, Target, X, Y);
  };
  hooked_ = true;
  // Appending keeps hook order, which DropTargetHolder and ControlRemoveHook rely on.
  kuvUnit().HookedControllers.push_back(this);
  try {
    UpdateDropTargets(control_);
  } catch (...) {
    ControlRemoveHook();
    throw;
  }
}

void TkuvController::ControlRemoveHook() {
  if (ComponentState().Contains(csDesigning) || !control_ || !hooked_) return;
  std::vector<TkuvController*> hooked = HookedTo(control_);
  auto self = std::find(hooked.begin(), hooked.end(), this);
  // next is the controller hooked directly after this one to the same control. If A and then B
  // hook it, the control runs B's procedure, B saved A's, and A saved the original. Removing A
  // hands the original to B; removing B puts A's procedure back on the control.
  TkuvController* next = self != hooked.end() && self + 1 != hooked.end() ? *(self + 1) : nullptr;
  if (next) {
    // A controller attached later holds this one's procedure and handlers: it takes over
    // what this one had saved, so the chain stays whole.
    next->savedWindowProc_ = savedWindowProc_;
    next->savedOnStartDrag_ = savedOnStartDrag_;
    next->savedOnEndDrag_ = savedOnEndDrag_;
  } else {
    control_->WindowProc = savedWindowProc_;
    control_->OnStartDrag = savedOnStartDrag_;
    control_->OnEndDrag = savedOnEndDrag_;
  }
  savedWindowProc_ = nullptr;
  savedOnStartDrag_ = nullptr;
  savedOnEndDrag_ = nullptr;
  // This controller leaves the list before UpdateDropTargets, so it cannot be chosen as holder
  // again.
  std::erase(kuvUnit().HookedControllers, this);
  if (kuvUnit().DragStarter == this) kuvUnit().DragStarter = nullptr;
  hooked_ = false;
  followingDrag_ = false;
  RevokeTarget();
  UpdateDropTargets(control_);
}

void TkuvController::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The window procedure and handlers are not restored here, because the control is being
  // destroyed.
  if (Operation == opRemove && AComponent == control_) {
    // The control is going away: its window procedure and handlers go with it.
    hooked_ = false;
    followingDrag_ = false;
    std::erase(kuvUnit().HookedControllers, this);
    if (kuvUnit().DragStarter == this) kuvUnit().DragStarter = nullptr;
    if (dropTarget_) RevokeTarget();
    savedWindowProc_ = nullptr;
    savedOnStartDrag_ = nullptr;
    savedOnEndDrag_ = nullptr;
    control_ = nullptr;
  }
}

// ---- message routing ----

void TkuvController::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CREATE:
      RegisterTarget();
      break;
    case WM_DESTROY:
      RevokeTarget();
      break;
    case WM_PAINT:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Painting or scrolling would disturb drawn drop feedback, so the feedback is removed before
      // the control handles these messages.
      if (feedbackShown_) {
        TargetFeedback(dsDragLeave, false, TPoint{-1, -1});
        feedbackShown_ = false;
      }
      break;
    case WM_LBUTTONDOWN: {
      TShiftState shift = KeysToShiftState(static_cast<Word>(Message.WParam));
      // The coordinates are the signed 16-bit halves of LParam; LParam 0x0005FFFE gives x=-2, y=5.
      Integer x = static_cast<int16_t>(Message.LParam & 0xFFFF);
      Integer y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
      DoBeforeLeftButtonDown(shift, x, y);
      LeftButtonDown(shift, TPoint{x, y});
      // When LeftButtonDown has started a VCL drag, the button press is not passed on to the
      // control's procedure.
      if (control_ && control_->Dragging()) return;
      break;
    }
    case WM_RBUTTONDOWN:
      if (TkuvHoverTimer* timer = kuvUnit().HoverTimer) timer->BlockAtCursor();
      break;
    case WM_CAPTURECHANGED:
      DragCaptureSetHook(reinterpret_cast<HWND>(Message.LParam));
      break;
    default:
      break;
  }
  // Messages handled by DispatchMessage do not reach the saved procedure; all others do.
  if (!DispatchMessage(Message)) DefaultHandler(Message);
  // These two are post-processed after the control has handled them.
  switch (Message.Msg) {
    case WM_SETCURSOR:
      SetCursorTest(Message);
      break;
    case CM_DRAG:
      CMDragProcess(Message);
      break;
    default:
      break;
  }
}

void TkuvController::DefaultHandler(TMessage& Message) {
  if (savedWindowProc_) savedWindowProc_(Message);
}

bool TkuvController::DispatchMessage(TMessage& Message) {
  switch (Message.Msg) {
    case EM_SETSEL: WMSetSel(Message); return true;
    case EM_CANUNDO: EMCanUndo(Message); return true;
    case EM_UNDO: EMUndo(Message); return true;
    case WM_CUT: WMCut(Message); return true;
    case WM_COPY: WMCopy(Message); return true;
    case WM_PASTE: WMPaste(Message); return true;
    case WM_CLEAR: WMClear(Message); return true;
    case EM_REDO: EMRedo(Message); return true;
    case EM_CANREDO: EMCanRedo(Message); return true;
    case ZvCanCopy: ZvCanCopyMsg(Message); return true;
    case ZvCanCut: ZvCanCutMsg(Message); return true;
    case ZvCanPaste: ZvCanPasteMsg(Message); return true;
    case ZvCanDelete: ZvCanDeleteMsg(Message); return true;
    case ZvCanSelectAll: ZvCanSelectAllMsg(Message); return true;
    case ZvPasteSpecial: ZvPasteSpecialMsg(Message); return true;
    case ZvFindController: ZvFindControllerMsg(Message); return true;
    default: return false;
  }
}

void TkuvController::WMSetSel(TMessage& Message) {
  // WParam 0 with LParam -1 is the select-all form of EM_SETSEL; any other selection is ignored.
  if (Message.WParam == 0 && Message.LParam == -1) SelectAll();
}
void TkuvController::EMCanUndo(TMessage& Message) { Message.Result = CanUndo() ? 1 : 0; }
void TkuvController::EMUndo(TMessage&) { Undo(); }
void TkuvController::WMCut(TMessage&) {
  // Cut needs both copy and delete allowed and a control that takes input.
  if (options_.Contains(coCopy) && options_.Contains(coDelete) && ControlTakesInput()) Cut();
}
void TkuvController::WMCopy(TMessage&) {
  if (options_.Contains(coCopy)) Copy();
}
void TkuvController::WMPaste(TMessage&) {
  if (options_.Contains(coPaste) && ControlTakesInput()) Paste(false);
}
void TkuvController::WMClear(TMessage&) {
  if (options_.Contains(coDelete) && ControlTakesInput()) Delete();
}
void TkuvController::EMRedo(TMessage&) { Redo(); }
void TkuvController::EMCanRedo(TMessage& Message) { Message.Result = CanRedo() ? 1 : 0; }
void TkuvController::ZvCanCopyMsg(TMessage& Message) { Message.Result = CanCopy() ? 1 : 0; }
void TkuvController::ZvCanCutMsg(TMessage& Message) {
  Message.Result = CanCopy() && CanDelete() ? 1 : 0;
}
void TkuvController::ZvCanPasteMsg(TMessage& Message) { Message.Result = CanPaste() ? 1 : 0; }
void TkuvController::ZvCanDeleteMsg(TMessage& Message) { Message.Result = CanDelete() ? 1 : 0; }
void TkuvController::ZvCanSelectAllMsg(TMessage& Message) {
  Message.Result = CanSelectAll() ? 1 : 0;
}
void TkuvController::ZvPasteSpecialMsg(TMessage&) {
  if (options_.Contains(coPaste) && ControlTakesInput()) Paste(true);
}
void TkuvController::ZvFindControllerMsg(TMessage& Message) {
  // WParam carries the control, so only a controller attached to that control answers with its own
  // address.
  if (control_ && Message.WParam == reinterpret_cast<WPARAM>(static_cast<TObject*>(control_)))
    Message.Result = reinterpret_cast<LRESULT>(this);
}

// ---- simple operations ----

bool TkuvController::CanCopy() {
  return options_.Contains(coCopy) && FormatList(dOut)->Count() > 0;
}
bool TkuvController::CanDelete() { return options_.Contains(coDelete) && ControlTakesInput(); }
bool TkuvController::CanFlushClipboard() { return true; }
bool TkuvController::CanPickUp(const TPoint&) { return false; }
bool TkuvController::CanRedo() { return false; }
bool TkuvController::CanSelectAll() { return false; }
bool TkuvController::CanUndo() { return false; }
void TkuvController::Delete() {}
void TkuvController::Redo() {}
void TkuvController::SelectAll() {}
void TkuvController::Undo() {}
void TkuvController::ReleaseSnapshot() { snapshot_ = nullptr; }
void TkuvController::TargetFeedback(TDragState, bool, const TPoint&) {}
void TkuvController::GiveFeedback(Integer) {}
void TkuvController::KeepDragOrigin() {}

Integer TkuvController::ExecutePasteSpecial(const ComPtr<IDataObject>& DataObject) {
  TkuvPasteSpclDlg* dialog = new TkuvPasteSpclDlg(this, DataObject);
  struct TFree {
    TkuvPasteSpclDlg* d;
    ~TFree() { delete d; }
  } free{dialog};
  // TFree deletes the dialog on every exit, including exceptions. A cancelled dialog gives -1.
  return dialog->Execute() ? dialog->Record().nSelectedIndex : -1;
}

// ---- outgoing data ----

HRESULT TkuvController::DataObject_GetData(const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                           TkuvKind Kind) {
  // A TYMED_NULL medium tells DataObject_GetDataHere to allocate a new one rather than fill in the
  // caller's.
  Medium.tymed = TYMED_NULL;
  Medium.hGlobal = nullptr;
  Medium.pUnkForRelease = nullptr;
  return DataObject_GetDataHere(FormatEtc, Medium, Kind);
}

HRESULT TkuvController::DataObject_GetDataHere(const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                               TkuvKind Kind) {
  HRESULT result = DV_E_FORMATETC;
  bool getHere = Medium.tymed != TYMED_NULL;
  TkuvFormatList* list = FormatList(Kind);
  for (int i = 0; i < list->Count(); ++i) {
    auto* format = dynamic_cast<TkuvOutCustomFormat*>(list->GetFormat(i));
    if (!format || !format->ValidFormatEtc(FormatEtc)) continue;
    // Clipboard copies are served from the snapshot taken in Copy; other kinds fetch source data
    // again for each matching format.
    ComPtr<IUnknown> data = Kind == kCopy ? snapshot_ : GetData(kSource);
    if (!data) continue;
    result = format->GetData(data, FormatEtc, Medium, getHere);
    // The first S_OK wins. Otherwise the last matching format's error is returned, or
    // DV_E_FORMATETC when none matched.
    if (result == S_OK) break;
  }
  return result;
}

HRESULT TkuvController::DataObject_QueryGetData(const FORMATETC& FormatEtc, TkuvKind Kind) {
  TkuvFormatList* list = FormatList(Kind);
  for (int i = 0; i < list->Count(); ++i)
    if (list->GetFormat(i)->ValidFormatEtc(FormatEtc)) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TkuvController::DataObject_GetCanonicalFormatEtc(const FORMATETC& FormatEtc,
                                                         FORMATETC& FormatEtcOut, TkuvKind) {
  FormatEtcOut = FormatEtc;
  FormatEtcOut.ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TkuvController::DataObject_EnumFormatEtc(ComPtr<IEnumFORMATETC>& Enum, TkuvKind Kind) {
  auto* enumerator = new TkuvEnumFormatEtc(*FormatList(Kind));
  Enum = enumerator;
  // Only source data objects advertise the tag format, which lets AcceptableDataObject recognise
  // this application's own drags.
  if (Kind == kSource && kuvUnit().TagFormat) enumerator->Add(kuvUnit().TagFormat->FormatEtc());
  return S_OK;
}

// ---- clipboard ----

bool TkuvController::AcceptableDataObject(const ComPtr<IDataObject>& DataObject, TkuvKind Kind,
                                          bool All, bool VclTag, TkuvFormatList* List) {
  List->Clear();
  TkuvFormatList* candidates = FormatList(Kind);
  if (candidates->Count() == 0 || !DataObject) return false;
  ComPtr<IEnumFORMATETC> enumerator;
  OleCheck(DataObject->EnumFormatEtc(DATADIR_GET, enumerator.Put()));
  if (!enumerator) OleCheck(E_UNEXPECTED);
  OleCheck(enumerator->Reset());
  // Each offered format claims the first unmarked candidate that accepts it, so every candidate is
  // taken at most once.
  std::vector<bool> marked(static_cast<size_t>(candidates->Count()), false);
  bool any = false;
  TkuvTagFormat* tag = kuvUnit().TagFormat;
  FORMATETC offered;
  while (enumerator->Next(1, &offered, nullptr) == S_OK) {
    bool taken = false;
    for (int i = 0; i < candidates->Count(); ++i) {
      if (marked[i] || !candidates->GetFormat(i)->ValidFormatEtc(offered)) continue;
      marked[i] = true;
      any = true;
      taken = true;
      break;
    }
    // A tag from this application rejects the whole object when VclTag is set, leaving it to the
    // VCL drag.
    if (!taken && VclTag && tag && offered.lindex == tag->FormatIndex() &&
        tag->ValidFormatEtc(offered)) {
      // The data object comes from this application: the VCL drag handles it.
      any = false;
      marked.assign(marked.size(), false);
      break;
    }
  }
  if (!any) return false;
  // Results follow candidate order, not the order offered. With All false only the first marked
  // candidate is added.
  for (int i = 0; i < candidates->Count(); ++i) {
    if (!marked[i]) continue;
    List->Add(candidates->GetFormat(i));
    if (!All) break;
  }
  return true;
}

bool TkuvController::Copy() {
  // The snapshot is cleared first, so without out formats or after a failure Copy returns false
  // with no snapshot.
  snapshot_ = nullptr;
  if (FormatList(dOut)->Count() > 0) {
    auto* placed = new TkuvOutDataObject(this, kCopy);
    ComPtr<IDataObject> dataObject(placed);
    OleCheck(OleSetClipboard(dataObject.get()));
    // An earlier clipboard object a program still holds stands for data that is gone: cut
    // loose, it answers with an error, and its late release leaves the new snapshot alone.
    for (TkuvOutDataObject* earlier : kuvUnit().LiveDataObjects)
      if (earlier != placed && earlier->Controller() == this && earlier->Kind() == kCopy)
        earlier->DetachController();
    // Recorded only after OleSetClipboard has succeeded.
    kuvUnit().ClipboardDataObject = placed;
    // Data requests later answered from the clipboard read this snapshot, not the control.
    snapshot_ = GetData(kCopy);
  }
  return static_cast<bool>(snapshot_);
}

void TkuvController::Cut() {
  if (Copy()) Delete();
}

void TkuvController::Paste(bool PasteSpecial) {
  if (!ControlTakesInput()) return;
  ComPtr<IDataObject> dataObject;
  if (FAILED(OleGetClipboard(dataObject.Put())) || !dataObject) return;
  if (!AcceptableDataObject(dataObject, kPaste, true, false, acceptable_)) return;
  // The dialog pumps messages, which may paste or drop again and refill the acceptable
  // list: the choice refers to the list as it was when the dialog opened.
  TkuvFormatList offered = *acceptable_;
  Integer index = PasteSpecial ? ExecutePasteSpecial(dataObject) : 0;
  // A plain paste uses index 0, the first acceptable format in candidate order.
  if (index < 0 || index >= offered.Count()) return;
  // A format destroyed while the dialog was open has left the in list.
  TkuvFormat* chosen = offered.GetFormat(index);
  if (FormatList(kPaste)->IndexOf(chosen) < 0) return;
  auto* format = static_cast<TkuvInCustomFormat*>(chosen);
  ComPtr<IUnknown> data = format->SetData(dataObject);
  SetData(kPaste, data, TPoint{-1, -1});
}

bool TkuvController::CanPaste() {
  if (!options_.Contains(coPaste) || !ControlTakesInput() || FormatList(dIn)->Count() == 0)
    return false;
  ComPtr<IDataObject> dataObject;
  if (FAILED(OleGetClipboard(dataObject.Put())) || !dataObject) return false;
  TkuvFormatList list;
  return AcceptableDataObject(dataObject, kPaste, false, false, &list);
}

void TkuvController::FlushClipboard() {
  TkuvOutDataObject* dataObject = kuvUnit().ClipboardDataObject;
  // Acts only while this controller's own object is still the clipboard's current one.
  if (!dataObject || dataObject->Controller() != this) return;
  if (OleIsCurrentClipboard(dataObject) != S_OK) return;
  bool flush = CanFlushClipboard();
  // The handler may change flush before it is applied.
  if (OnFlushClipboard) OnFlushClipboard(this, snapshot_, flush);
  // Flushing leaves the rendered data on the clipboard; otherwise the clipboard is emptied.
  if (flush)
    OleCheck(OleFlushClipboard());
  else
    OleCheck(OleSetClipboard(nullptr));
}

// ---- unit functions ----

TkuvController* FindController(TObject* Control) {
  auto* control = dynamic_cast<TControl*>(Control);
  if (!control) return nullptr;
  // Perform starts with Result 0, so a control that no controller answers for gives nullptr.
  LRESULT result = control->Perform(ZvFindController, reinterpret_cast<WPARAM>(Control), 0);
  return reinterpret_cast<TkuvController*>(result);
}

void AutoDragOver(TObject* Sender, TObject* Source, Integer X, Integer Y, TDragState State,
                  bool& Accept) {
  // Drops are refused when no controller is attached to the sender.
  Accept = false;
  if (TkuvController* controller = FindController(Sender))
    controller->DragOver(Source, X, Y, State, Accept);
}

bool AutoDragDrop(TObject* Sender, TObject* Source, Integer X, Integer Y) {
  if (TkuvController* controller = FindController(Sender))
    return controller->DragDrop(Source, X, Y);
  return false;
}

void KeyStateToDropEffect(Integer KeyState, Integer& Effect) {
  // With copy and move allowed and no keys, the effect is MOVE; with Ctrl it is COPY. Ctrl with
  // only MOVE allowed gives 0.
  if (Effect == 0) return;
  bool control = (KeyState & MK_CONTROL) != 0;
  bool shift = (KeyState & MK_SHIFT) != 0;
  auto pick = [&](Integer wanted) { return (Effect & wanted) ? wanted : 0; };
  if (control && shift)
    Effect = pick(DROPEFFECT_LINK);
  else if (control)
    Effect = pick(DROPEFFECT_COPY);
  else if (shift)
    Effect = pick(DROPEFFECT_MOVE);
  else if (Effect & DROPEFFECT_MOVE)
    Effect = DROPEFFECT_MOVE;
  else if (Effect & DROPEFFECT_COPY)
    Effect = DROPEFFECT_COPY;
  else
    Effect = pick(DROPEFFECT_LINK);
}
