/*
 * Follows a VCL drag that LeftButtonDown starts, hands it over to an OLE drag when the cursor
 * leaves every VCL window, and resumes the VCL drag when the cursor comes back. While the VCL drag
 * runs, the controller hooks the VCL's capture window and sets the drag cursor from the modifier
 * keys. The drop source passes DoDragDrop's callbacks on to the controller. The hover timer in
 * unit state shows the pick cursor after the cursor rests. TkuvDragCursors counts its instances
 * there, so the first one swaps the cursors and the last one restores them.
 */
#include "transfer/drop_source.h"

#include "ole/drag_drop.h"
#include "ole/ole2.h"
#include "rtl/sysutils.h"
#include "transfer/controller.h"
#include "transfer/out_data_object.h"
#include "transfer/unit_state.h"
#include "vcl/forms.h"
#include "win/input.h"
#include "win/process.h"

int kuvDragCursorsCount() { return kuvUnit().DragCursorsCount; }

// ---- TkuvDropSource ----

HRESULT TkuvDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  try {
    return controller_->DropSource_QueryContinueDrag(escapePressed != 0,
                                                     static_cast<Integer>(keyState));
  } catch (...) {
    // Ending the drag is the only safe answer once the source cannot say.
    kuvHandleOleException(E_UNEXPECTED);
    return DRAGDROP_S_CANCEL;
  }
}

HRESULT TkuvDropSource::GiveFeedback(DWORD effect) {
  try {
    return controller_->DropSource_GiveFeedback(static_cast<Integer>(effect));
  } catch (...) {
    kuvHandleOleException(E_UNEXPECTED);
    // After an exception, OLE draws its default cursors for the current effect.
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
}

// ---- TkuvHoverTimer ----

TkuvHoverTimer::TkuvHoverTimer(TComponent* AOwner) : TTimer(AOwner) { SetEnabled(false); }

void TkuvHoverTimer::Restart(TkuvController* Controller) {
  SetEnabled(false);
  // The interval and handler are set only when the timer passes to another controller; for the
  // same controller only the start position is renewed.
  if (controller_ != Controller) {
    controller_ = Controller;
    SetInterval(static_cast<Cardinal>(Controller->PickCursorHoverTime()));
    SetOnTimer([Controller](TObject* Sender) { Controller->HoverTimerOnTimer(Sender); });
  }
  GetCursorPos(&startPos_);
  SetEnabled(true);
}

void TkuvHoverTimer::BlockAtCursor() { GetCursorPos(&blockedPos_); }

void TkuvHoverTimer::Release(TkuvController* Controller) {
  if (controller_ != Controller) return;
  SetEnabled(false);
  SetOnTimer(nullptr);
  controller_ = nullptr;
}

void TkuvHoverTimer::Timer() {
  TPoint pos;
  GetCursorPos(&pos);
  // Example: started at (10,20) and blocked at (10,20), the timer does not fire. Firing clears the
  // block, and the timer disables itself either way, so each Restart gives at most one firing.
  if (pos == startPos_ && !(pos == blockedPos_)) {
    TTimer::Timer();
    blockedPos_ = TPoint{INT_MAX, INT_MAX};
  }
  SetEnabled(false);
}

// ---- TkuvDragCursors ----

namespace {

HINSTANCE Ole32Module() { return GetModuleHandle("OLE32.DLL"); }

}  // namespace

TkuvDragCursors::TkuvDragCursors(TComponent* AOwner) : TComponent(AOwner) {
  // At design time, or when OLE32 is not loaded, the instance is not counted and changes no
  // cursor; counted_ makes the destructor skip it as well.
  if (ComponentState().Contains(csDesigning)) return;
  HINSTANCE ole32 = Ole32Module();
  if (!ole32) return;
  counted_ = true;
  ++kuvUnit().DragCursorsCount;
  // The system's own drag cursors: no-drop, move, copy and link.
  Screen->SetCursors(crNoDrop, LoadCursor(ole32, MAKEINTRESOURCE(1)));
  Screen->SetCursors(crDrag, LoadCursor(ole32, MAKEINTRESOURCE(2)));
  Screen->SetCursors(crKuvDragCopy, LoadCursor(ole32, MAKEINTRESOURCE(3)));
  Screen->SetCursors(crKuvDragLink, LoadCursor(ole32, MAKEINTRESOURCE(4)));
  Screen->SetCursors(crMultiDrag, LoadCursor(HInstance, "KUVMULTIDRAG"));
  Screen->SetCursors(crKuvMultiDragCopy, LoadCursor(HInstance, "KUVMULTIDRAGCOPY"));
}

TkuvDragCursors::~TkuvDragCursors() {
  if (!counted_) return;
  int& count = kuvUnit().DragCursorsCount;
  // The guard keeps the count from going negative; only the last counted instance goes on to
  // restore the cursors.
  if (count > 0) --count;
  if (count > 0) return;
  Screen->SetCursors(crNoDrop, LoadCursor(HInstance, MAKEINTRESOURCE(32767)));
  Screen->SetCursors(crDrag, LoadCursor(HInstance, MAKEINTRESOURCE(32766)));
  Screen->SetCursors(crMultiDrag, LoadCursor(HInstance, MAKEINTRESOURCE(32763)));
  Screen->SetCursors(crKuvDragCopy, nullptr);
  Screen->SetCursors(crKuvDragLink, nullptr);
  Screen->SetCursors(crKuvMultiDragCopy, nullptr);
}

// ---- controller: pick-up and start ----

void TkuvController::DoBeforeLeftButtonDown(TShiftState Shift, Integer X, Integer Y) {
  if (OnBeforeLeftButtonDown) OnBeforeLeftButtonDown(control_, mbLeft, Shift, X, Y);
}

void TkuvController::LeftButtonDown(TShiftState, const TPoint& Pt) {
  // A drag starts only from an attached source controller, when no drag is already running and the
  // point can be picked up.
  if (!control_ || !options_.Contains(coSource) || control_->Dragging() || !CanPickUp(Pt)) return;
  // Records the starter, so that FollowsStartedDrag picks this controller among several hooked to
  // the same control.
  kuvUnit().DragStarter = this;
  control_->BeginDrag(dragImmediate_, dragThreshold_);
}

TPoint TkuvController::CursorPos() const {
  TPoint pos;
  GetCursorPos(&pos);
  return control_ ? control_->ScreenToClient(pos) : pos;
}

void TkuvController::SetCursorTest(TMessage& Message) {
  // The low word of WM_SETCURSOR's lParam is the hit-test code, read as signed because some codes
  // are negative; only the client area arms the timer.
  if (!control_ || static_cast<int16_t>(Message.LParam & 0xFFFF) != HTCLIENT) return;
  // When the control already shows the pick cursor, there is nothing to switch to.
  if (!options_.Contains(coSource) || control_->Cursor() == pickCursor_) return;
  if (TkuvHoverTimer* timer = kuvUnit().HoverTimer) timer->Restart(this);
}

void TkuvController::HoverTimerOnTimer(TObject*) {
  if (CanPickUp(CursorPos())) SetCursor(Screen->Cursors(pickCursor_));
}

// ---- controller: following the VCL drag ----

bool TkuvController::FollowsStartedDrag() const {
  // The controller that started the drag follows it; a drag the application started is
  // followed by the controller that sees the control's messages first.
  TkuvController* starter = kuvUnit().DragStarter;
  // The recorded starter counts only while it is still hooked to this control; otherwise the first
  // controller in the hook chain follows the drag.
  if (starter && starter->Control() == control_ && starter->hooked_) return starter == this;
  return FindController(control_) == this;
}

void TkuvController::ControlOnStartDrag(TObject* Sender, TDragObject*& DragObject) {
  if (savedOnStartDrag_) savedOnStartDrag_(Sender, DragObject);
  if (!control_ || !control_->Dragging() || !FollowsStartedDrag()) return;
  followingDrag_ = true;
  SetCapture(control_->Handle());
  // Saved so that ControlOnEndDrag can restore it; DragCursor also chooses the copy cursors from
  // it.
  savedDragCursor_ = control_->DragCursor();
  KeepDragOrigin();
}

namespace {

// Whether Wnd belongs to one of the modules of this process.
bool IsWindowOfThisProcess(HWND Wnd) {
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLong(Wnd, GWL_HINSTANCE));
  if (!instance) return false;
  bool found = false;
  // The callback returns false once the module is found, which stops the enumeration.
  EnumModules([&](HINSTANCE module) {
    if (module == instance) found = true;
    return !found;
  });
  return found;
}

}  // namespace

void TkuvController::DragCaptureSetHook(HWND Wnd) {
  // Hooks at most once per drag, and only while this controller follows a running drag.
  if (captureWnd_ || !followingDrag_ || !control_ || !control_->Dragging() || !Wnd) return;
  if (!IsWindowOfThisProcess(Wnd) || !SameText(GetClassNameString(Wnd), "TPUtilWindow")) return;
  captureWnd_ = Wnd;
  captureHookProc_ = MakeObjectInstance([this](TMessage& Message) { DragCaptureWndMethod(Message); });
  // The previous procedure is kept so that DragCaptureWndMethod can pass every message on to it.
  captureWndProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLong(Wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(captureHookProc_)));
  captureActive_ = true;
}

void TkuvController::DragCaptureWndMethod(TMessage& Message) {
  // While captureActive_ is false (during the OLE drag), messages are neither handled nor passed
  // on.
  if (!captureActive_) return;
  bool keyMessage = false;
  bool controlHeld = false;
  bool shiftHeld = false;
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      keyMessage = true;
      controlHeld = (Message.WParam & MK_CONTROL) != 0;
      shiftHeld = (Message.WParam & MK_SHIFT) != 0;
      break;
    case CN_KEYDOWN:
      // The key just pressed together with those already held: Shift pressed while Control
      // is down asks for both.
      keyMessage = true;
      controlHeld = Message.WParam == VK_CONTROL || GetKeyState(VK_CONTROL) < 0;
      shiftHeld = Message.WParam == VK_SHIFT || GetKeyState(VK_SHIFT) < 0;
      break;
    case CN_KEYUP:
      keyMessage = true;
      controlHeld = GetKeyState(VK_CONTROL) < 0;
      shiftHeld = GetKeyState(VK_SHIFT) < 0;
      break;
    default:
      break;
  }
  if (keyMessage && control_) {
    Integer effect = DropEffectsSource(true);
    // Example: source effects copy|move, with keys asking for copy, leave DROPEFFECT_COPY; with
    // the saved cursor crDrag, the control shows crKuvDragCopy.
    KeyStateToDropEffect((controlHeld ? MK_CONTROL : 0) | (shiftHeld ? MK_SHIFT : 0), effect);
    control_->SetDragCursor(DragCursor(effect));
  }
  // Copied before the call, because passing the message on can end the drag, and ControlOnEndDrag
  // then clears captureWnd_.
  HWND wnd = captureWnd_;
  Message.Result = CallWindowProc(captureWndProc_, wnd, Message.Msg, Message.WParam, Message.LParam);
  if (Message.Msg == WM_MOUSEMOVE && captureActive_ && wnd) {
    // Coordinates are signed 16-bit, so positions left of or above the window stay negative.
    POINT pt{static_cast<int16_t>(Message.LParam & 0xFFFF),
             static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF)};
    ClientToScreen(wnd, &pt);
    // A cursor outside every VCL window switches the drag to OLE.
    if (!FindVCLWindow(pt)) OleDragDrop();
  }
}

void TkuvController::ControlOnEndDrag(TObject* Sender, TObject* Target, Integer X, Integer Y) {
  if (kuvUnit().DragStarter == this) kuvUnit().DragStarter = nullptr;
  // A drag this controller did not follow only reaches the saved handler.
  if (!followingDrag_) {
    if (savedOnEndDrag_) savedOnEndDrag_(Sender, Target, X, Y);
    return;
  }
  followingDrag_ = false;
  if (captureWnd_) {
    // The procedure installed before the hook is released here; the VCL releases the one it
    // finds on its capture window when it destroys that window.
    if (captureWndProc_ && captureWndProc_ != &DefWindowProc) FreeObjectInstance(captureWndProc_);
    captureWnd_ = nullptr;
    captureWndProc_ = nullptr;
    captureHookProc_ = nullptr;
  }
  captureActive_ = false;
  if (control_) control_->SetDragCursor(savedDragCursor_);
  if (savedOnEndDrag_) savedOnEndDrag_(Sender, Target, X, Y);
}

TCursor TkuvController::DragCursor(Integer Effect) {
  if (Effect == 0) return crNoDrop;
  // Without a TkuvDragCursors instance, any nonzero effect keeps the saved cursor.
  if (kuvUnit().DragCursorsCount > 0) {
    if (Effect == DROPEFFECT_MOVE) return savedDragCursor_;
    if (Effect == DROPEFFECT_LINK) return crKuvDragLink;
    if (Effect == DROPEFFECT_COPY) {
      if (savedDragCursor_ == crMultiDrag) return crKuvMultiDragCopy;
      if (savedDragCursor_ == crDrag) return crKuvDragCopy;
      // Copy from a drag with any other saved cursor shows no-drop.
      return crNoDrop;
    }
  }
  return savedDragCursor_;
}

// ---- controller: the OLE drag ----

void TkuvController::OleDragDrop() {
  returnToVcl_ = false;
  Integer effects = DropEffectsSource(false);
  // With no OLE effect allowed, the drag stays a VCL drag.
  if (effects == 0 || !control_ || !control_->Dragging()) return;
  captureActive_ = false;
  TDragImageList* images = control_->GetDragImages();
  bool imagesShown = images && images->Dragging();
  DWORD finalEffect = DROPEFFECT_NONE;
  HRESULT result = DRAGDROP_S_CANCEL;
  // A cancel caused by returning to a VCL window restores the capture and the hook and shows the
  // drag images at the cursor again; any other outcome ends the VCL drag without a drop.
  auto resumeOrEnd = [&] {
    if (result == DRAGDROP_S_CANCEL && returnToVcl_ && control_ && control_->Dragging()) {
      if (captureWnd_) SetCapture(captureWnd_);
      captureActive_ = true;
      if (imagesShown && images) {
        TPoint pos;
        GetCursorPos(&pos);
        images->BeginDrag(GetDesktopWindow(), pos.x, pos.y);
      }
    } else if (control_) {
      control_->EndDrag(false);
    }
  };
  try {
    // The VCL drag images are hidden while OLE runs its loop.
    if (imagesShown) images->EndDrag();
    ComPtr<IDataObject> dataObject(new TkuvOutDataObject(this, kSource));
    ComPtr<IDropSource> dropSource(new TkuvDropSource(this));
    result = DoDragDrop(dataObject.get(), dropSource.get(), static_cast<DWORD>(effects), &finalEffect);
  } catch (...) {
    result = DRAGDROP_S_CANCEL;
    returnToVcl_ = false;
    resumeOrEnd();
    // The VCL drag is ended before the exception propagates.
    throw;
  }
  resumeOrEnd();
  // Only a completed move deletes the source data, and this happens after the VCL drag has ended.
  if (result == DRAGDROP_S_DROP && (finalEffect & DROPEFFECT_MOVE)) Delete();
}

HRESULT TkuvController::DropSource_QueryContinueDrag(bool EscapePressed, Integer KeyState) {
  HRESULT result;
  // Releasing the left button drops; Escape, or a cursor that is back over a VCL window, cancels.
  if (!(KeyState & MK_LBUTTON))
    result = DRAGDROP_S_DROP;
  else if (EscapePressed || returnToVcl_)
    result = DRAGDROP_S_CANCEL;
  else
    result = S_OK;
  if (control_) {
    // The drag images follow the cursor during DoDragDrop's loop.
    if (TDragImageList* images = control_->GetDragImages()) {
      TPoint pos;
      GetCursorPos(&pos);
      images->DragMove(pos.x, pos.y);
    }
  }
  return result;
}

HRESULT TkuvController::DropSource_GiveFeedback(Integer Effect) {
  if (Effect == DROPEFFECT_NONE) {
    TPoint pos;
    GetCursorPos(&pos);
    // The flag makes the next QueryContinueDrag cancel, and OleDragDrop then resumes the VCL drag.
    if (FindVCLWindow(pos)) returnToVcl_ = true;
  }
  GiveFeedback(Effect);
  return DRAGDROP_S_USEDEFAULTCURSORS;
}
