/*
 * Lets OLE drag-and-drop reach a controller and its control. A TkuvDropTarget registered for the
 * control's window passes each OLE call to the controller. The controller turns these calls into
 * VCL CM_DRAG messages, carried by a hidden drag object, so the control's own OnDragOver and
 * OnDragDrop handlers and the controller's DragOver and DragDrop all see one drag. CMDragProcess
 * answers those messages, draws target feedback and arms auto-scroll. Auto-scroll runs on the
 * process-wide scroll timer, which serves one controller at a time. OLE calls DragEnter, then
 * DragOver repeatedly, then either DragLeave or Drop; acceptable_ and dropDataObject_ hold state
 * between those calls.
 */
#include "transfer/drop_target.h"

#include "ole/drag_drop.h"
#include "ole/ole2.h"
#include "transfer/controller.h"
#include "transfer/out_data_object.h"
#include "transfer/unit_state.h"
#include "vcl/forms.h"
#include "win/input.h"

// ---- TkuvDropTarget ----

namespace {

// Copies the screen coordinates OLE passes; nothing is converted to client coordinates here.
TPoint ToPoint(POINTL pt) { return TPoint{pt.x, pt.y}; }

}  // namespace

HRESULT TkuvDropTarget::DragEnter(IDataObject* dataObject, DWORD keyState, POINTL pt,
                                  DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // Once DetachController has run, the drag is refused with DROPEFFECT_NONE but the call still
  // reports success.
  if (!controller_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  try {
    // The controller narrows the offered effects in place as an Integer, and the result is copied
    // back for OLE.
    Integer e = static_cast<Integer>(*effect);
    HRESULT hr = controller_->DropTarget_DragEnter(ComPtr<IDataObject>(dataObject),
                                                   static_cast<Integer>(keyState), ToPoint(pt), e);
    *effect = static_cast<DWORD>(e);
    return hr;
  } catch (...) {
    *effect = DROPEFFECT_NONE;
    // The effect is cleared before the error is reported, so OLE never sees a drop effect from a
    // failed call.
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!controller_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  try {
    Integer e = static_cast<Integer>(*effect);
    // No data object arrives here; the controller relies on the formats DragEnter left in
    // acceptable_.
    HRESULT hr = controller_->IDropTarget_DragOver(static_cast<Integer>(keyState), ToPoint(pt), e);
    *effect = static_cast<DWORD>(e);
    return hr;
  } catch (...) {
    *effect = DROPEFFECT_NONE;
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvDropTarget::DragLeave() {
  if (!controller_) return S_OK;
  try {
    return controller_->IDropTarget_DragLeave();
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvDropTarget::Drop(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  if (!controller_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  try {
    Integer e = static_cast<Integer>(*effect);
    // The controller's result decides the effect; it stays nonzero only when the drop actually
    // wrote data.
    HRESULT hr = controller_->DropTarget_Drop(ComPtr<IDataObject>(dataObject),
                                              static_cast<Integer>(keyState), ToPoint(pt), e);
    *effect = static_cast<DWORD>(e);
    return hr;
  } catch (...) {
    *effect = DROPEFFECT_NONE;
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

// ---- TkuvScrollTimer ----

TkuvScrollTimer::TkuvScrollTimer(TComponent* AOwner) : TTimer(AOwner) {}

// Attaching the controller that is already attached changes nothing. This matters because
// SetScrollDirections attaches on every mouse move, and restarting would reset the ScrollDelay
// wait each time.
void TkuvScrollTimer::Attach(TkuvController* Controller) {
  if (controller_ == Controller) return;
  controller_ = Controller;
  SetInterval(Controller->ScrollDelay());
  // The handler captures the controller pointer; Detach clears the handler so the timer no longer
  // calls into it.
  SetOnTimer([Controller](TObject* Sender) { Controller->ScrollTimerOnTimer(Sender); });
  firstTick_ = true;
}

void TkuvScrollTimer::Detach(TkuvController* Controller) {
  // A nil Controller detaches whoever is attached; a request from a controller that is not
  // attached is ignored, so it cannot stop another controller's scrolling.
  if (Controller && controller_ != Controller) return;
  controller_ = nullptr;
  SetOnTimer(nullptr);
}

// The first tick after Attach does not scroll; it only switches to ScrollInterval. With a delay of
// 400 ms and an interval of 100 ms, the first scroll comes at 500 ms, and later scrolls follow
// every 100 ms.
void TkuvScrollTimer::Timer() {
  if (firstTick_) {
    firstTick_ = false;
    if (controller_) SetInterval(controller_->ScrollInterval());
    return;
  }
  TTimer::Timer();
}

// ---- controller: registration ----

void TkuvController::RegisterTarget() {
  // Registers only when the control has a window handle and is hooked, nothing is registered yet,
  // coTarget is set, and this controller holds the control's drop target; one window takes one
  // registration.
  if (!control_ || !hooked_ || !control_->HandleAllocated() || dropTarget_ ||
      !options_.Contains(coTarget) || DropTargetHolder(control_) != this)
    return;
  ComPtr<IDropTarget> target(new TkuvDropTarget(this));
  // An external lock keeps the target object alive while its window is registered.
  OleCheck(CoLockObjectExternal(target.get(), TRUE, FALSE));
  HRESULT hr = RegisterDragDrop(control_->Handle(), target.get());
  if (FAILED(hr)) {
    // The lock is released before OleCheck raises, so a failed registration leaves neither a lock
    // nor a stored target.
    CoLockObjectExternal(target.get(), FALSE, TRUE);
    OleCheck(hr);
  }
  dropTarget_ = target;
}

void TkuvController::RevokeTarget() {
  if (!dropTarget_) return;
  // The target is taken out first, so even if a later step raises, the controller counts as
  // unregistered and does not revoke the same object twice.
  ComPtr<IDropTarget> target = std::move(dropTarget_);
  dropTarget_ = nullptr;
  // Detaching before revoking means any OLE call that still arrives meets a target with no
  // controller and gets DROPEFFECT_NONE.
  static_cast<TkuvDropTarget*>(target.get())->DetachController();
  HRESULT hr = S_OK;
  // Without a window handle there is no registration to revoke, but the lock is still released.
  if (control_ && control_->HandleAllocated()) hr = RevokeDragDrop(control_->Handle());
  HRESULT unlock = CoLockObjectExternal(target.get(), FALSE, TRUE);
  // Both results are checked only after both steps have run, so a failed revoke does not skip the
  // unlock.
  OleCheck(hr);
  OleCheck(unlock);
}

// ---- controller: OLE drags as VCL drag messages ----

LRESULT TkuvController::DragMessage(TDragMessage Msg, void* Target, const TPoint& Pt) {
  // Builds the record the VCL drag manager would build and sends CM_DRAG to the control itself;
  // its Source is the hidden drag object, and the message result is returned.
  if (!control_) return 0;
  TDragRec rec;
  rec.Pos = Pt;
  rec.Source = targetDragObject_;
  rec.Target = Target;
  rec.Docking = false;
  return control_->Perform(CM_DRAG, static_cast<WPARAM>(Msg), reinterpret_cast<LPARAM>(&rec));
}

TDragObject* TkuvController::CreateTargetDragObject() {
  // A hidden control stands in as the drag source, so VCL drag events get a control as Source;
  // FreeTargetDragObject deletes both the control and its drag object.
  targetDragControl_ = new TControl(this);
  targetDragControl_->SetVisible(false);
  return new TDragControlObject(targetDragControl_);
}

void TkuvController::FreeTargetDragObject() {
  delete targetDragObject_;
  targetDragObject_ = nullptr;
  delete targetDragControl_;
  targetDragControl_ = nullptr;
}

// The drag object is created on the first OLE DragEnter or DragOver. The target is found with
// dmFindTarget at the screen point, leave and enter are sent when the target changes, and
// dmDragMove is sent every time; a nonzero move result means the target accepts.
bool TkuvController::DragTo(const TPoint& Pt) {
  if (!targetDragObject_) {
    targetDragObject_ = static_cast<TDragControlObject*>(CreateTargetDragObject());
  }
  auto* newTarget = reinterpret_cast<TControl*>(DragMessage(dmFindTarget, nullptr, Pt));
  if (newTarget != targetDragObject_->DragTarget()) {
    // The old target gets its dmDragLeave at its last position, before the new target replaces it.
    if (targetDragObject_->DragTarget())
      DragMessage(dmDragLeave, targetDragObject_->DragTarget(), targetDragObject_->DragPos());
    targetDragObject_->SetDragTarget(newTarget);
    targetDragObject_->SetDragHandle(control_->Handle());
    targetDragObject_->SetDragPos(Pt);
    if (newTarget) DragMessage(dmDragEnter, newTarget, Pt);
  }
  targetDragObject_->SetDragPos(Pt);
  // DragPos stays in screen coordinates; DragTargetPos is the same point in the target's client
  // coordinates.
  if (TControl* target = targetDragObject_->DragTarget())
    targetDragObject_->SetDragTargetPos(target->ScreenToClient(Pt));
  return DragMessage(dmDragMove, targetDragObject_->DragTarget(), Pt) != 0;
}

bool TkuvController::DragDone(bool Drop) {
  if (!targetDragObject_) return false;
  bool result = false;
  if (TControl* target = targetDragObject_->DragTarget()) {
    // The answer to dmDragLeave is the target's final acceptance; the drop is sent only when it
    // was accepted and Drop is true, and otherwise the target gets dmDragCancel.
    if (DragMessage(dmDragLeave, target, targetDragObject_->DragPos()) != 0 && Drop) {
      // The drop counts only when it wrote data: a source told of a move deletes its data.
      targetDropInserted_ = false;
      DragMessage(dmDragDrop, target, targetDragObject_->DragPos());
      result = targetDropInserted_;
      targetDropInserted_ = false;
    } else {
      targetDragObject_->SetDragPos(TPoint{0, 0});
      DragMessage(dmDragCancel, target, targetDragObject_->DragPos());
    }
  }
  // The drag object is freed on every path, so the next DragEnter starts again with no target.
  FreeTargetDragObject();
  return result;
}

bool TkuvController::IsTargetDragSource(TObject* Source) const {
  // Handlers may pass either the drag object or its control, because CMDragProcess unwraps the
  // object to its control.
  return Source && (Source == targetDragObject_ || Source == targetDragControl_);
}

void TkuvController::CMDragProcess(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  // dmFindTarget carries no Target, so it is left to the default handling.
  if (!control_ || !rec || !rec->Target) return;
  if (!options_.Contains(coTarget) && !options_.Contains(coTargetFeedback)) return;
  // Of several controllers on one control, only the drop target's holder takes part.
  if (TkuvController* holder = DropTargetHolder(control_); holder && holder != this) return;
  // Converts to the client coordinates of the controlled control, not of the target control.
  TPoint pt = control_->ScreenToClient(rec->Pos);
  TObject* source = rec->Source;
  if (auto* controlObject = dynamic_cast<TDragControlObject*>(rec->Source))
    source = controlObject->Control();
  auto* targetControl = static_cast<TControl*>(rec->Target);
  TDragState state = dsDragMove;
  bool accept = false;
  auto msg = static_cast<TDragMessage>(Message.WParam);
  switch (msg) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove:
      state = msg == dmDragEnter ? dsDragEnter : msg == dmDragLeave ? dsDragLeave : dsDragMove;
      // Message.Result already holds the answer given before this handler, with 1 meaning
      // accepted. The controller's DragOver is asked only when that answer was not an acceptance,
      // coTarget is set and the target control has no OnDragOver of its own.
      accept = Message.Result == 1;
      if (!accept && options_.Contains(coTarget) && !targetControl->OnDragOver) {
        DragOver(source, pt.x, pt.y, state, accept);
        Message.Result = accept ? 1 : 0;
      }
      break;
    case dmDragDrop:
      // The controller inserts data only when the target control has no OnDragDrop handler; after
      // the drop, feedback is removed as on leaving.
      if (options_.Contains(coTarget) && !targetControl->OnDragDrop) DragDrop(source, pt.x, pt.y);
      state = dsDragLeave;
      accept = true;
      break;
    case dmDragCancel:
      // The drag ended without a drop: feedback is removed like on leaving.
      state = dsDragLeave;
      accept = false;
      break;
    default:
      return;
  }
  if (options_.Contains(coTargetFeedback)) TargetFeedback(state, accept, pt);
  feedbackShown_ = state != dsDragLeave;
  TkuvUnitState& unit = kuvUnit();
  // Auto-scroll is armed, in unit-wide state, by the first accepted move and stays armed for later
  // refused moves. Any enter, leave, drop or cancel disarms it and detaches the scroll timer.
  if (msg == dmDragMove) {
    if (accept) unit.AutoScrollArmed = true;
    if (unit.AutoScrollArmed) ScrollTest(pt);
  } else {
    unit.AutoScrollArmed = false;
    SetScrollDirections({});
  }
}

void TkuvController::DragOver(TObject* Source, Integer, Integer, TDragState, bool& Accept) {
  // When the control does not take input, every drag is refused.
  if (!ControlTakesInput()) {
    Accept = false;
    return;
  }
  if (IsTargetDragSource(Source)) {
    // For an OLE drag, the drag is accepted when DragEnter found at least one acceptable format.
    Accept = targetDragObject_ && acceptable_->Count() > 0;
    return;
  }
  Accept = false;
  TkuvController* source = FindController(Source);
  TkuvTagFormat* tag = kuvUnit().TagFormat;
  // For a VCL drag, only a source controller that offers the tag format is accepted, and its
  // lindex must equal the tag's FormatIndex.
  if (!source || !tag) return;
  ComPtr<IEnumFORMATETC> enumerator;
  if (source->DataObject_EnumFormatEtc(enumerator, kSource) != S_OK || !enumerator) return;
  FORMATETC offered;
  while (enumerator->Next(1, &offered, nullptr) == S_OK) {
    if (offered.lindex == tag->FormatIndex() && tag->ValidFormatEtc(offered)) {
      Accept = true;
      return;
    }
  }
}

bool TkuvController::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (!ControlTakesInput()) return false;
  TkuvInCustomFormat* format = nullptr;
  TkuvController* sourceController = nullptr;
  ComPtr<IDataObject> dataObject;
  // For an OLE drag, only the first acceptable format is tried, and only while the data object
  // stored by DragEnter or Drop still offers it.
  if (IsTargetDragSource(Source) && acceptable_->Count() > 0) {
    auto* first = static_cast<TkuvInCustomFormat*>(acceptable_->GetFormat(0));
    FORMATETC formatEtc = first->FormatEtc();
    if (dropDataObject_ && dropDataObject_->QueryGetData(&formatEtc) == S_OK) {
      format = first;
      dataObject = dropDataObject_;
    }
  } else if ((sourceController = FindController(Source))) {
    // For a VCL drag, the source controller is wrapped as an outgoing data object, and the first
    // incoming format that accepts it is used.
    dataObject = new TkuvOutDataObject(sourceController, kSource);
    TkuvFormatList list;
    if (AcceptableDataObject(dataObject, kTarget, false, false, &list))
      format = static_cast<TkuvInCustomFormat*>(list.GetFormat(0));
  }
  if (!format) return false;
  bool move = false;
  if (sourceController) {
    // A VCL drag carries no key state, so Ctrl and Shift are read from the keyboard. An effect of
    // 0 after the mapping means the two sides share no effect, and nothing is dropped.
    Integer effect = sourceController->DropEffectsSource(true) & DropEffectsTarget(true);
    Integer keys = (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0) |
                   (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0);
    KeyStateToDropEffect(keys, effect);
    if (effect == 0) return false;
    // Only an effect of exactly DROPEFFECT_MOVE deletes from the source.
    move = effect == DROPEFFECT_MOVE;
  }
  ComPtr<IUnknown> data = format->SetData(dataObject);
  // The control is focused before SetData, so the data lands in the focused control.
  if (control_ && !control_->Focused() && control_->CanFocus()) control_->SetFocus();
  // A format that converted nothing writes nothing: the control is still told (nil data),
  // but the drop does not count and a move deletes nothing from its source.
  if (!data) move = false;
  // When a move stays within one controller and moveDeletesFirst_ is set, the selection is deleted
  // before the insert, so the inserted data is not deleted afterwards; clearing move prevents a
  // second delete.
  if (move && sourceController == this && moveDeletesFirst_) {
    sourceController->Delete();
    move = false;
  }
  // SetData may set this flag to report that it wrote nothing; it is reset first so an old value
  // cannot count.
  dropWroteNothing_ = false;
  SetData(kTarget, data, TPoint{X, Y});
  if (!data || dropWroteNothing_) return false;
  // Tells DragDone that this OLE drop wrote data.
  if (IsTargetDragSource(Source)) targetDropInserted_ = true;
  // Any other move deletes the source only after the data was written.
  if (move) sourceController->Delete();
  return true;
}

// ---- controller: OLE target methods ----

HRESULT TkuvController::DropTarget_DragEnter(const ComPtr<IDataObject>& DataObject,
                                             Integer KeyState, const TPoint& Pt, Integer& Effect) {
  // Stops any scrolling left over from an earlier drag.
  SetScrollDirections({});
  // Fills acceptable_ with the formats the data object offers; when it finds none, the drag is
  // refused.
  if (!AcceptableDataObject(DataObject, kTarget, false, true, acceptable_)) Effect = 0;
  if (Effect != 0 && DragTo(Pt)) {
    Effect &= DropEffectsTarget(false);
    KeyStateToDropEffect(KeyState, Effect);
  } else {
    Effect = 0;
  }
  // Kept so that DragDrop can read from the data object once the VCL drop message arrives.
  if (Effect != 0) dropDataObject_ = DataObject;
  return S_OK;
}

HRESULT TkuvController::IDropTarget_DragOver(Integer KeyState, const TPoint& Pt, Integer& Effect) {
  // acceptable_ is emptied on leave and on drop, so moves outside an accepted drag are refused.
  if (acceptable_->Count() == 0) Effect = 0;
  if (Effect != 0 && DragTo(Pt)) {
    Effect &= DropEffectsTarget(false);
    KeyStateToDropEffect(KeyState, Effect);
    // Adding DROPEFFECT_SCROLL tells OLE that the target is scrolling.
    if (!scrollDirections_.Empty()) Effect |= static_cast<Integer>(DROPEFFECT_SCROLL);
  } else {
    Effect = 0;
  }
  return S_OK;
}

HRESULT TkuvController::IDropTarget_DragLeave() {
  acceptable_->Clear();
  SetScrollDirections({});
  // Sends dmDragLeave, or dmDragCancel, to the current VCL target and frees the drag object.
  DragDone(false);
  dropDataObject_ = nullptr;
  return S_OK;
}

HRESULT TkuvController::DropTarget_Drop(const ComPtr<IDataObject>& DataObject, Integer KeyState,
                                        const TPoint&, Integer& Effect) {
  SetScrollDirections({});
  // The data object passed to Drop replaces the one stored by DragEnter.
  dropDataObject_ = DataObject;
  try {
    if (acceptable_->Count() == 0) Effect = 0;
    // DragDone(true) runs dmDragDrop, then DragDrop, then SetData; it returns true only when data
    // was written, and otherwise OLE sees no effect.
    if (Effect != 0 && DragDone(true)) {
      Effect &= DropEffectsTarget(false);
      KeyStateToDropEffect(KeyState, Effect);
    } else {
      Effect = 0;
    }
  } catch (...) {
    // The same cleanup runs on both paths; rethrowing lets the drop target report E_UNEXPECTED.
    dropDataObject_ = nullptr;
    acceptable_->Clear();
    throw;
  }
  dropDataObject_ = nullptr;
  acceptable_->Clear();
  return S_OK;
}

// ---- controller: auto-scroll ----

void TkuvController::ScrollTest(const TPoint& Pt) {
  TkuvScrollDirections directions;
  if (options_.Contains(coTargetScroll) && control_) {
    Integer width = control_->ClientWidth();
    Integer height = control_->ClientHeight();
    // Each edge has a 12-pixel band, 0 to 11 inclusive. When the bands overlap, left and up are
    // chosen over right and down; with a width of 200, an x of 189 to 200 scrolls right.
    if (Pt.x >= 0 && Pt.x <= 11)
      directions.Include(sdLeft);
    else if (Pt.x >= width - 11 && Pt.x <= width)
      directions.Include(sdRight);
    if (Pt.y >= 0 && Pt.y <= 11)
      directions.Include(sdUp);
    else if (Pt.y >= height - 11 && Pt.y <= height)
      directions.Include(sdDown);
  }
  // Also runs when scrolling is off or there is no control, so the resulting empty set detaches
  // the timer.
  SetScrollDirections(directions);
}

void TkuvController::SetScrollDirections(TkuvScrollDirections Value) {
  scrollDirections_ = Value;
  TkuvScrollTimer* timer = kuvUnit().ScrollTimer;
  if (!timer) return;
  if (!Value.Empty())
    timer->Attach(this);
  else
    timer->Detach(this);
}

void TkuvController::ScrollTimerOnTimer(TObject*) {
  if (scrollDirections_.Empty() || !control_ || !control_->HandleAllocated()) return;
  // Works on a copy, so directions blocked at a scroll limit are skipped on this tick and tried
  // again on the next one.
  TkuvScrollDirections directions = scrollDirections_;
  HWND wnd = control_->Handle();
  struct Pair {
    TkuvScrollDirection low, high;
    int bar;
  };
  for (const Pair& pair : {Pair{sdLeft, sdRight, SB_HORZ}, Pair{sdUp, sdDown, SB_VERT}}) {
    if (!directions.Contains(pair.low) && !directions.Contains(pair.high)) continue;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_POS;
    // No bar, or an empty range, means the control cannot scroll that way.
    if (!GetScrollInfo(wnd, pair.bar, &info) || info.nMax <= info.nMin) {
      directions.Exclude(pair.low).Exclude(pair.high);
    } else if (info.nPos <= info.nMin) {
      // At the lowest position there is nothing left to scroll toward the low side; with nPos
      // equal to nMin, left or up is dropped.
      directions.Exclude(pair.low);
    } else if (info.nPos >= info.nMax) {
      directions.Exclude(pair.high);
    }
  }
  // At most one line is scrolled per axis per tick, and the low direction wins if both directions
  // remain.
  if (directions.Contains(sdLeft))
    PostMessage(wnd, WM_HSCROLL, SB_LINELEFT, 0);
  else if (directions.Contains(sdRight))
    PostMessage(wnd, WM_HSCROLL, SB_LINERIGHT, 0);
  if (directions.Contains(sdUp))
    PostMessage(wnd, WM_VSCROLL, SB_LINEUP, 0);
  else if (directions.Contains(sdDown))
    PostMessage(wnd, WM_VSCROLL, SB_LINEDOWN, 0);
}
