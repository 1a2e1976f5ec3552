/*
 * Turns window messages into control behaviour along the path WindowProc, WndProc, Dispatch, then
 * handler methods and events. TWinControl creates its window lazily, parent before child, and
 * InitWndProc binds each new window to its object through a window property and an object-instance
 * procedure. Children live in controls_, which Realign lays out by Align and which also sets both
 * hit-testing order and painting order. One drag at a time is run by the global g_drag. BeginDrag
 * sets up a capture window, its messages drive DragTo and DragDone, and those send CM_DRAG
 * messages to target windows. Graphic children have no window and are painted into their parent's
 * paint DC.
 */
#include "vcl/controls.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/forms.h"
#include "vcl/menus.h"

namespace {

// Each bound window stores its TWinControl pointer under this property; FindControl reads it, and
// WM_NCDESTROY removes it.
constexpr char kControlProp[] = "KuvControl";

// The control whose window is being created: the first message of the new window binds it.
TWinControl* g_creationControl = nullptr;

// State of the single running drag. autoFree means DragDone deletes the object; control is the
// source set by BeginDrag; capture is the hidden window that receives mouse and key messages;
// startPos and threshold delay the drag's start; savedCursor is restored at the end.
struct DragState {
  TDragObject* object = nullptr;
  bool autoFree = false;
  TControl* control = nullptr;
  HWND capture = nullptr;
  TPoint startPos;
  // Replaced in DragInit on every drag.
  int threshold = 5;
  bool started = false;
  HCURSOR savedCursor = nullptr;
  bool imagesShown = false;
};

DragState g_drag;

// For control-based drags, handlers see the source control rather than the wrapping drag object.
TObject* DragSourceFor(TDragObject* obj) {
  if (auto* dc = dynamic_cast<TBaseDragControlObject*>(obj)) return dc->Control();
  return obj;
}

// The record lives on the stack and is valid only during the synchronous SendMessage; the return
// value is the target's Message.Result.
LRESULT SendDrag(HWND wnd, TDragMessage msg, TDragObject* source, TControl* target, TPoint pos) {
  TDragRec rec;
  rec.Pos = pos;
  rec.Source = source;
  rec.Target = target;
  return SendMessage(wnd, CM_DRAG, static_cast<WPARAM>(msg), reinterpret_cast<LPARAM>(&rec));
}

LRESULT DoDragOver(TDragMessage msg) {
  TDragObject* obj = g_drag.object;
  // Without a target there is no one to ask, so the answer counts as refusal.
  if (!obj || !obj->DragTarget()) return 0;
  return SendDrag(obj->DragHandle(), msg, obj, obj->DragTarget(), obj->DragPos());
}

}  // namespace

// Mouse-message key flags carry no Alt bit, so Alt is read from the keyboard state, where a
// negative value means the key is down.
TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Only keys; mouse buttons are not included.
TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Drag images.

bool TDragImageList::BeginDrag(HWND Window, int X, int Y) {
  // Only records the window, the screen position and the flags; the position is converted to
  // screen coordinates.
  window_ = Window;
  pos_ = Point(X, Y);
  ::ClientToScreen(Window, &pos_);
  dragging_ = true;
  visible_ = true;
  return true;
}

bool TDragImageList::DragMove(int X, int Y) {
  // Moves made before BeginDrag or after EndDrag report false and change nothing.
  if (!dragging_) return false;
  pos_ = Point(X, Y);
  ::ClientToScreen(window_, &pos_);
  return true;
}

bool TDragImageList::EndDrag() {
  // Reports whether a drag was actually running, so a second EndDrag returns false.
  bool was = dragging_;
  dragging_ = false;
  visible_ = false;
  window_ = nullptr;
  return was;
}

// Showing is refused unless a drag is running.
void TDragImageList::ShowDragImage() { visible_ = dragging_; }
void TDragImageList::HideDragImage() { visible_ = false; }

// Drag objects.

TDragObject::~TDragObject() {
  // Deleting the running drag object detaches it, so the manager never touches it afterwards.
  if (g_drag.object == this) g_drag.object = nullptr;
}

TCursor TDragObject::GetDragCursor(bool Accepted, int, int) { return Accepted ? crDrag : crNoDrop; }

void TDragObject::HideDragImage() {
  if (TDragImageList* images = GetDragImages()) images->HideDragImage();
}

void TDragObject::ShowDragImage() {
  if (TDragImageList* images = GetDragImages()) images->ShowDragImage();
}

void TDragObject::Finished(TObject*, int, int, bool) {}

// Runs as the capture window's procedure for the whole drag. Mouse positions arrive in that
// window's client coordinates and are turned into screen coordinates. Releasing the left button
// drops, and the right button cancels.
void TDragObject::MouseMsg(TMessage& Msg) {
  switch (Msg.Msg) {
    case WM_MOUSEMOVE: {
      TPoint p = LParamToPoint(Msg.LParam);
      ::ClientToScreen(g_drag.capture, &p);
      DragTo(p);
      break;
    }
    case WM_LBUTTONUP: DragDone(true); break;
    case WM_RBUTTONDOWN: DragDone(false); break;
    case CN_KEYDOWN:
    case CN_KEYUP:
      // Escape on key-down cancels; Result 1 marks the key as consumed.
      if (Msg.Msg == CN_KEYDOWN && Msg.WParam == VK_ESCAPE) {
        DragDone(false);
        Msg.Result = 1;
      } else if (Msg.WParam == VK_CONTROL || Msg.WParam == VK_SHIFT) {
        // The cursor may depend on the keys: show it again for the same position.
        if (g_drag.object) DragTo(g_drag.object->DragPos());
        Msg.Result = 1;
      }
      break;
    case WM_CAPTURECHANGED:
      // LParam names the window taking capture; losing capture to any other window cancels the
      // drag.
      if (reinterpret_cast<HWND>(Msg.LParam) != g_drag.capture) DragDone(false);
      break;
    default: Msg.Result = DefWindowProc(g_drag.capture, Msg.Msg, Msg.WParam, Msg.LParam);
  }
}

void TBaseDragControlObject::Finished(TObject* Target, int X, int Y, bool) {
  // control_ is cleared when the source control is destroyed, so a dead control is never told.
  if (control_) control_->DoEndDrag(Target, X, Y);
}

TCursor TDragControlObject::GetDragCursor(bool Accepted, int, int) {
  return Accepted ? Control()->DragCursor() : crNoDrop;
}

// Null once the source control is gone, so the hide and show calls below do nothing.
TDragImageList* TDragControlObject::GetDragImages() { return Control() ? Control()->GetDragImages() : nullptr; }

void TDragControlObject::HideDragImage() {
  if (TDragImageList* images = GetDragImages()) images->HideDragImage();
}

void TDragControlObject::ShowDragImage() {
  if (TDragImageList* images = GetDragImages()) images->ShowDragImage();
}

// The drag manager.

TDragObject* DragObject() { return g_drag.object; }
TControl* DragControl() { return g_drag.control; }
HWND DragCaptureWindow() { return g_drag.capture; }

namespace {

// The start position comes from the real cursor. A negative threshold means the mouse's
// system-wide drag threshold. Capturing the mouse on a fresh hidden window routes all further
// mouse and key messages to obj->MouseMsg.
void DragInit(TDragObject* obj, bool autoFree, bool immediate, int threshold) {
  g_drag.object = obj;
  g_drag.autoFree = autoFree;
  g_drag.started = false;
  obj->SetDragTarget(nullptr);
  GetCursorPos(&g_drag.startPos);
  obj->SetDragPos(g_drag.startPos);
  g_drag.threshold = threshold < 0 ? Mouse->DragThreshold() : threshold;
  g_drag.savedCursor = GetCursor();
  g_drag.capture = AllocateHWnd([obj](TMessage& m) { obj->MouseMsg(m); });
  SetCapture(g_drag.capture);
  if (immediate) {
    // An immediate drag skips the threshold and finds its first target at once.
    g_drag.started = true;
    DragTo(g_drag.startPos);
  }
}

}  // namespace

void DragTo(const TPoint& Pos) {
  TDragObject* obj = g_drag.object;
  if (!obj) return;
  if (!g_drag.started) {
    // The drag starts only when the move reaches the threshold on some axis. With threshold 5 and
    // start (100,100), (103,104) is ignored and (105,100) starts it.
    if (std::abs(Pos.x - g_drag.startPos.x) < g_drag.threshold &&
        std::abs(Pos.y - g_drag.startPos.y) < g_drag.threshold)
      return;
    g_drag.started = true;
  }
  TDragImageList* images = obj->GetDragImages();
  if (images && !images->Dragging()) images->BeginDrag(GetDesktopWindow(), Pos.x, Pos.y);

  TControl* target = nullptr;
  HWND targetWnd = nullptr;
  if (TWinControl* win = FindVCLWindow(Pos)) {
    targetWnd = win->Handle();
    // The window under the point answers dmFindTarget with the control to use, which may be a
    // windowless child.
    target = reinterpret_cast<TControl*>(SendDrag(targetWnd, dmFindTarget, obj, nullptr, Pos));
  }
  // On a change of target the old target hears dmDragLeave before the new one hears dmDragEnter.
  if (target != obj->DragTarget()) {
    DoDragOver(dmDragLeave);
    // A handler may end the drag (DragDone clears g_drag.object), so every step after a
    // notification first checks that this drag is still the running one.
    if (g_drag.object != obj) return;
    obj->SetDragTarget(target);
    obj->SetDragHandle(targetWnd);
    obj->SetDragPos(Pos);
    DoDragOver(dmDragEnter);
    if (g_drag.object != obj) return;
  }
  obj->SetDragPos(Pos);
  // Kept in the target's client coordinates for the Finished call at the end.
  if (obj->DragTarget()) obj->SetDragTargetPos(obj->DragTarget()->ScreenToClient(Pos));
  // The target's answer to dmDragMove decides the cursor shown.
  bool accepted = DoDragOver(dmDragMove) != 0;
  if (g_drag.object != obj) return;
  TCursor cursor = obj->GetDragCursor(accepted, Pos.x, Pos.y);
  ::SetCursor(Screen->Cursors(cursor));
  if (images) images->DragMove(Pos.x, Pos.y);
}

void DragDone(bool Drop) {
  TDragObject* obj = g_drag.object;
  // cancelling_ stops a second entry for the same object, such as one set off by a handler during
  // the notifications below.
  if (!obj || obj->cancelling_) return;
  obj->cancelling_ = true;
  bool accepted = false;
  TControl* target = obj->DragTarget();
  // Read before a cancel resets the drag position.
  TPoint targetPos = obj->DragTargetPos();
  if (target) {
    // A drop counts only if the target also accepts the final dmDragLeave.
    accepted = DoDragOver(dmDragLeave) != 0 && Drop;
    if (accepted) {
      obj->dropped_ = true;
      DoDragOver(dmDragDrop);
    } else {
      // A cancel is sent with position (0,0), and Finished then receives a null target.
      obj->SetDragPos(Point(0, 0));
      DoDragOver(dmDragCancel);
      target = nullptr;
    }
  }
  if (TDragImageList* images = obj->GetDragImages()) images->EndDrag();
  HWND capture = g_drag.capture;
  g_drag.capture = nullptr;
  // The globals are cleared before Finished, so Finished and OnEndDrag may start a new drag.
  // Releasing capture below then reaches a manager with no object.
  g_drag.object = nullptr;
  g_drag.control = nullptr;
  bool autoFree = g_drag.autoFree;
  if (capture) {
    // Capture is released only if it is still ours.
    if (GetCapture() == capture) ReleaseCapture();
    DeallocateHWnd(capture);
  }
  ::SetCursor(g_drag.savedCursor);
  try {
    obj->Finished(target, targetPos.x, targetPos.y, accepted);
  } catch (...) {
    // An owned drag object is deleted even when Finished throws.
    if (autoFree) delete obj;
    throw;
  }
  if (autoFree) delete obj;
}

TWinControl* FindControl(HWND Handle) {
  if (!Handle || !IsWindow(Handle)) return nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(Handle, &pid);
  // The property holds a pointer valid only in this process, so windows of other processes are
  // never read.
  if (pid != GetCurrentProcessId()) return nullptr;
  return static_cast<TWinControl*>(GetProp(Handle, kControlProp));
}

TWinControl* FindVCLWindow(const TPoint& Pos) {
  HWND wnd = WindowFromPoint(Pos);
  // Walks up from the window under the point to the nearest window bound to a control.
  while (wnd) {
    if (TWinControl* c = FindControl(wnd)) return c;
    wnd = GetParent(wnd);
  }
  return nullptr;
}

TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  TWinControl* win = FindVCLWindow(Pos);
  if (!win) return nullptr;
  // Windowed children are excluded because FindVCLWindow already found the innermost bound window;
  // only a windowless child can lie under it.
  TControl* c = win->ControlAtPos(win->ScreenToClient(Pos), AllowDisabled, false);
  return c ? c : win;
}

// TControl.

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(new TFont) {
  // All messages, including Perform and MainWndProc, pass through this replaceable function, so
  // assigning WindowProc can intercept them before WndProc.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  font_->OnChange = [this](TObject*) { FontChanged(); };
}

void TControl::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  Invalidate();
}

void TControl::FontChanged() { Invalidate(); }

void TWinControl::FontChanged() {
  if (handle_) SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
  TControl::FontChanged();
}

// Runs after derived destructors. If this control is the drag source, the drag object is detached
// from it so Finished cannot call back into it, and the drag is cancelled.
TControl::~TControl() {
  if (g_drag.control == this) {
    if (g_drag.object) {
      if (auto* dc = dynamic_cast<TBaseDragControlObject*>(g_drag.object)) dc->SetControl(nullptr);
      DragDone(false);
    }
    g_drag.control = nullptr;
  }
  // A destroyed target is forgotten so later drag messages are not sent to it.
  if (g_drag.object && g_drag.object->DragTarget() == this) g_drag.object->SetDragTarget(nullptr);
  if (parent_) parent_->RemoveControl(this);
  delete font_;
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* Value) {
  // Only a windowed control can be a parent; any other component is ignored.
  if (auto* parent = dynamic_cast<TWinControl*>(Value)) SetParent(parent);
}

void TWinControl::GetChildren(TGetChildProc Proc, TComponent* Root) {
  TControl::GetChildren(Proc, Root);
  // Only controls owned by Root are handed on; children with other owners are not handed on from
  // here.
  for (TControl* control : controls_)
    if (control->Owner() == Root) Proc(control);
}

void TControl::SetParent(TWinControl* AParent) {
  if (parent_ == AParent) return;
  // Detaching comes before inserting, and a null AParent simply detaches.
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool moved = ALeft != left_ || ATop != top_;
  // Negative sizes become 0, and the change test uses the clamped size: SetBounds(0,0,-10,20) on a
  // 0 by 20 control is not a resize.
  bool resized = std::max(AWidth, 0) != width_ || std::max(AHeight, 0) != height_;
  left_ = ALeft;
  top_ = ATop;
  width_ = std::max(AWidth, 0);
  height_ = std::max(AHeight, 0);
  BoundsChanged();
  if (resized) {
    // A windowed control lays out its own children before OnResize fires.
    if (auto* win = dynamic_cast<TWinControl*>(this)) win->Realign();
    Resize();
  }
  // An aligned child that changed size or place makes its parent lay out again.
  if ((moved || resized) && align_ != alNone && parent_ && !parent_->aligning_) parent_->Realign();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetAlign(TAlign Value) {
  if (align_ == Value) return;
  align_ = Value;
  if (parent_) parent_->Realign();
}

void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  // The end of the list is topmost, because ControlAtPos searches from the back and PaintControls
  // paints front to back.
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  Invalidate();
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (popupMenu_ == Value) return;
  // The menu's destruction reaches Notification through the free-notification link, which clears
  // popupMenu_; the link to a replaced menu is dropped first.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = Value;
  if (popupMenu_) popupMenu_->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

TPoint TControl::ClientOrigin() const {
  // Without windows, the origin is the sum of Left and Top up the parent chain. A control at
  // (10,20) in a parent whose origin is (100,200) gets (110,220).
  if (!parent_) return Point(left_, top_);
  TPoint p = parent_->ClientOrigin();
  return Point(p.x + left_, p.y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
  TPoint o = ClientOrigin();
  return Point(P.x + o.x, P.y + o.y);
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
  TPoint o = ClientOrigin();
  return Point(P.x - o.x, P.y - o.y);
}

void TControl::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  if (align_ != alNone && parent_) parent_->Realign();
}
void TControl::SetEnabled(bool Value) { enabled_ = Value; }
void TControl::SetText(const String& Value) {
  if (text_ == Value) return;
  text_ = Value;
  // Windowless controls repaint their area in the parent; a windowed control's text goes to its
  // window in TWinControl::SetText.
  if (!dynamic_cast<TWinControl*>(this)) Invalidate();
}

bool TControl::MouseCapture() const {
  // A windowless control uses its parent's window, so this is true whenever that window holds
  // capture.
  const TWinControl* w = dynamic_cast<const TWinControl*>(this);
  if (!w) w = parent_;
  return w && w->HandleAllocated() && GetCapture() == const_cast<TWinControl*>(w)->Handle();
}

void TControl::SetMouseCapture(bool Value) {
  TWinControl* w = dynamic_cast<TWinControl*>(this);
  if (!w) w = parent_;
  // Asking for Handle() may create the window; release happens only if our window holds capture.
  if (!w) return;
  if (Value)
    ::SetCapture(w->Handle());
  else if (MouseCapture())
    ReleaseCapture();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m;
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  if (WindowProc) WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  // In automatic drag mode, a left press starts a drag and is not dispatched, so MouseDown does
  // not fire; at design time the press goes through.
  if (Message.Msg == WM_LBUTTONDOWN && dragMode_ == dmAutomatic &&
      !ComponentState().Contains(csDesigning)) {
    BeginDrag(false);
    return;
  }
  Dispatch(Message);
}

void TControl::MouseButtonMessage(TMessage& Message, TMouseButton Button, bool Down) {
  TShiftState shift = KeysToShiftState(Message.WParam);
  int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
  if (Down) {
    if (captureMouse_ && Button == mbLeft) SetMouseCapture(true);
    MouseDown(Button, shift, x, y);
  } else {
    // Read before capture is released. Click fires only for a left release that ends a capture
    // inside the client area, so pressing, moving out and releasing gives no click.
    bool wasCaptured = MouseCapture();
    if (Button == mbLeft && captureMouse_) SetMouseCapture(false);
    MouseUp(Button, shift, x, y);
    RECT client = ClientRect();
    if (Button == mbLeft && wasCaptured && PtInRect(&client, Point(x, y))) Click();
  }
}

void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: MouseButtonMessage(Message, mbLeft, true); break;
    case WM_LBUTTONUP: MouseButtonMessage(Message, mbLeft, false); break;
    case WM_RBUTTONDOWN: MouseButtonMessage(Message, mbRight, true); break;
    case WM_RBUTTONUP: MouseButtonMessage(Message, mbRight, false); break;
    case WM_MBUTTONDOWN: MouseButtonMessage(Message, mbMiddle, true); break;
    case WM_MBUTTONUP: MouseButtonMessage(Message, mbMiddle, false); break;
    case WM_MOUSEMOVE:
      MouseMove(KeysToShiftState(Message.WParam), GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
      break;
    case CM_DRAG: CMDrag(Message); break;
    case CM_MOUSEWHEEL: CMMouseWheel(Message); break;
    default: DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    // A windowless control has no window to answer, so the text length comes from text_; every
    // other message yields 0.
    case WM_GETTEXTLENGTH: Message.Result = static_cast<LRESULT>(text_.size()); break;
    default: Message.Result = 0;
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  // OnMouseWheel gets the first say. Only if it declines are deltas accumulated into whole notches
  // of 120: two deltas of 60 give one Up on the second, and -240 gives two Downs. Any remainder is
  // kept for the next turn.
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (!handled) {
    wheelAccumulator_ += WheelDelta;
    while (std::abs(wheelAccumulator_) >= 120) {
      bool down = wheelAccumulator_ < 0;
      wheelAccumulator_ += down ? 120 : -120;
      bool h = down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
      handled = handled || h;
    }
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  return handled;
}

// CM_MOUSEWHEEL: WParam holds the shift state in its low word and the delta in its high word,
// LParam the screen position; unhandled wheel turns go to the parent.
void TControl::CMMouseWheel(TMessage& Message) {
  // Both words are unpacked as WndProc packed them; the delta is signed, so a high word of 0xFF88
  // is -120.
  TShiftState shift = TShiftState::FromInt(LOWORD(Message.WParam));
  int delta = static_cast<Smallint>(HIWORD(Message.WParam));
  TPoint pos = LParamToPoint(Message.LParam);
  if (DoMouseWheel(shift, delta, pos)) {
    Message.Result = 1;
  } else if (parent_) {
    Message.Result = parent_->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  } else {
    Message.Result = 0;
  }
}

void TControl::CMDrag(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  if (!rec) return;
  // The answer to dmFindTarget is a pointer in Result: the enabled child under the point, or this
  // control.
  if (static_cast<TDragMessage>(Message.WParam) == dmFindTarget) {
    TControl* found = this;
    if (auto* win = dynamic_cast<TWinControl*>(this)) {
      if (TControl* c = win->ControlAtPos(ScreenToClient(rec->Pos), false)) found = c;
    }
    Message.Result = reinterpret_cast<LRESULT>(found);
    return;
  }
  // Other drag messages go to the target found earlier, which may be a windowless child of this
  // window.
  if (rec->Target) static_cast<TControl*>(rec->Target)->DoDragMsg(Message);
}

void TControl::DoDragMsg(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  // The handlers get the position in the target's client coordinates; the drop leaves Result as it
  // was.
  TPoint p = ScreenToClient(rec->Pos);
  TObject* source = DragSourceFor(rec->Source);
  switch (static_cast<TDragMessage>(Message.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      TDragState state = Message.WParam == dmDragEnter   ? dsDragEnter
                         : Message.WParam == dmDragLeave ? dsDragLeave
                                                         : dsDragMove;
      bool accept = true;
      DragOver(source, p.x, p.y, state, accept);
      Message.Result = accept ? 1 : 0;
      break;
    }
    case dmDragDrop: DragDrop(source, p.x, p.y); break;
    default: break;
  }
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // Without an OnDragOver handler every drag is refused; with one, acceptance starts true and the
  // handler may clear it.
  Accept = false;
  if (OnDragOver) {
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::BeginDrag(bool Immediate, int Threshold) {
  // One drag at a time; the source is set before OnStartDrag, so Dragging() is already true inside
  // the handler, and a throw resets it.
  if (g_drag.control) return;
  g_drag.control = this;
  TDragObject* obj = nullptr;
  try {
    DoStartDrag(obj);
  } catch (...) {
    g_drag.control = nullptr;
    throw;
  }
  // The start handler may have ended or replaced the drag.
  if (g_drag.control != this) return;
  // A drag object supplied by the handler stays the caller's; one made here is deleted by
  // DragDone.
  bool autoFree = obj == nullptr;
  if (!obj) obj = new TDragControlObject(this);
  DragInit(obj, autoFree, Immediate, Threshold);
}

bool TControl::Dragging() const { return g_drag.control == this; }

void TControl::EndDrag(bool Drop) {
  if (Dragging()) DragDone(Drop);
}

void TControl::Invalidate() {
  auto* w = dynamic_cast<TWinControl*>(this);
  // A windowed control with a window repaints its whole window; otherwise its rectangle in the
  // parent's window is repainted, if that window exists.
  if (w && w->HandleAllocated()) InvalidateRect(w->Handle(), nullptr, TRUE);
  else if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

// TWinControl.

LRESULT InitWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Serves as the window procedure of every class CreateWnd registers. The first message of a new
  // window, sent during CreateWindowEx, binds it to the pending control and switches the window to
  // the control's own procedure.
  TWinControl* c = g_creationControl;
  if (!c) return DefWindowProc(wnd, msg, wParam, lParam);
  // Cleared so that only one window is bound to the pending control.
  g_creationControl = nullptr;
  c->handle_ = wnd;
  SetProp(wnd, kControlProp, c);
  SetWindowLong(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(c->objectInstance_));
  return CallWindowProc(c->objectInstance_, wnd, msg, wParam, lParam);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  // A window procedure bound to this object that forwards to MainWndProc; it is freed only after
  // the window is gone.
  objectInstance_ = MakeObjectInstance([this](TMessage& m) { MainWndProc(m); });
}

TWinControl::~TWinControl() {
  if (Screen->ActiveControl() == this) Screen->SetActiveControl(nullptr);
  // Set so that removing aligned children does not lay out a dying control.
  aligning_ = true;
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    // Children are only detached here; they are destroyed through the component tree.
    RemoveControl(c);
  }
  DestroyHandle();
  FreeObjectInstance(objectInstance_);
}

void TWinControl::CreateParams(TCreateParams& Params) {
  // Overridden by derived classes to change the class, style or subclassed system class before the
  // window exists.
  Params.Caption = TControl::GetText();
  Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (Parent()) Params.Style |= WS_CHILD;
  else Params.Style |= WS_POPUP;
  if (Visible()) Params.Style |= WS_VISIBLE;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (tabStop_) Params.Style |= WS_TABSTOP;
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  // Reading the parent's handle creates the parent's window if needed.
  Params.WndParent = Parent() ? Parent()->Handle() : nullptr;
  // Each control class registers its own window class under its class name.
  Params.WinClassName = ClassType()->ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  WNDCLASS existing;
  // Default processing goes to DefWindowProc unless SubClassName names a system class, whose own
  // procedure then handles what the control does not.
  defWndProc_ = DefWindowProc;
  if (!params.SubClassName.empty()) {
    WNDCLASS sys;
    if (GetClassInfo(nullptr, params.SubClassName.c_str(), &sys)) defWndProc_ = sys.lpfnWndProc;
  }
  // Each class name is registered only once, with InitWndProc as its procedure.
  if (!GetClassInfo(HInstance, params.WinClassName.c_str(), &existing)) {
    WNDCLASS wc;
    wc.lpfnWndProc = InitWndProc;
    wc.hInstance = HInstance;
    wc.lpszClassName = params.WinClassName.c_str();
    RegisterClass(&wc);
  }
  g_creationControl = this;
  HWND wnd = CreateWindowEx(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                            params.Style, params.X, params.Y, params.Width, params.Height,
                            params.WndParent, nullptr, HInstance, nullptr);
  // Cleared whether or not creation succeeded, so a failed creation leaves no pending binding.
  g_creationControl = nullptr;
  if (!wnd) {
    handle_ = nullptr;
    throw EOSError("Error creating window of class " + params.WinClassName);
  }
  handle_ = wnd;
  // The font is applied without redraw, since the window has not painted yet.
  SendMessage(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), FALSE);
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  // Children's windows need this window as their parent, so they are created only after it.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
}

HWND TWinControl::Handle() {
  if (!handle_) {
    // The chain is created from the top down: the parent first, then this window.
    if (Parent()) Parent()->HandleNeeded();
    CreateHandle();
  }
  return handle_;
}

void TWinControl::DestroyWnd() {
  HWND h = handle_;
  // Destroying the window dispatches WM_NCDESTROY, which removes the property and clears handle_
  // on its own.
  DestroyWindow(h);
}

void TWinControl::DestroyHandle() {
  // destroyingHandle_ stops re-entry while children and the window are being torn down; the
  // control objects stay alive and can get new windows later.
  if (!handle_ || destroyingHandle_) return;
  destroyingHandle_ = true;
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
  handle_ = nullptr;
  destroyingHandle_ = false;
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  DestroyHandle();
  HandleNeeded();
}

void TWinControl::InsertControl(TControl* AControl) {
  // A null control, or one that already belongs here, is ignored. Detaching from a former parent
  // is left to SetParent.
  if (!AControl || AControl->parent_ == this) return;
  controls_.push_back(AControl);
  AControl->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // A child inserted into a live window gets its own window at once.
    if (handle_) w->HandleNeeded();
  }
  if (AControl->Align() != alNone) Realign();
}

void TWinControl::Realign() {
  // Lays out visible aligned children inside AlignRect: top bands, then bottom, left and right
  // bands, and alClient fills what remains. With a rect of 0,0,200,100, an alTop of height 20 gets
  // 0,0,200,20, an alLeft of width 50 gets 0,20,50,80, and an alClient gets 50,20,150,80.
  // aligning_ blocks the re-entry that the children's SetBounds would cause.
  if (aligning_) return;
  aligning_ = true;
  try {
    TRect rest = AlignRect();
    auto take = [&](TAlign align, bool byTop, bool reverse) {
      std::vector<TControl*> list;
      for (TControl* c : controls_)
        if (c->Visible() && c->Align() == align) list.push_back(c);
      // Sorting by current position keeps the visual order of controls with the same alignment;
      // bottom and right sort in descending order, so the control nearest the edge is placed
      // first.
      std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
        return reverse ? (byTop ? a->Top() > b->Top() : a->Left() > b->Left())
                       : (byTop ? a->Top() < b->Top() : a->Left() < b->Left());
      });
      for (TControl* c : list) {
        int w = rest.right - rest.left, h = rest.bottom - rest.top;
        switch (align) {
          case alTop: c->SetBounds(rest.left, rest.top, w, c->Height()); rest.top += c->Height(); break;
          case alBottom:
            c->SetBounds(rest.left, rest.bottom - c->Height(), w, c->Height());
            rest.bottom -= c->Height();
            break;
          case alLeft: c->SetBounds(rest.left, rest.top, c->Width(), h); rest.left += c->Width(); break;
          case alRight:
            c->SetBounds(rest.right - c->Width(), rest.top, c->Width(), h);
            rest.right -= c->Width();
            break;
          // Clamped to 0 when the bands already use more than the rect.
          case alClient: c->SetBounds(rest.left, rest.top, std::max(w, 0), std::max(h, 0)); break;
          default: break;
        }
      }
    };
    take(alTop, true, false);
    take(alBottom, true, true);
    take(alLeft, false, false);
    take(alRight, false, true);
    take(alClient, true, false);
  } catch (...) {
    // The flag is reset on a throw, or later layouts would be blocked forever.
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

void TWinControl::BringToFront() {
  // The window goes to the top of the window z-order, and the control to the end of its parent's
  // list.
  if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TControl::BringToFront();
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(controls_.begin(), controls_.end(), AControl);
  if (it == controls_.end()) return;
  // The child's window lives inside this window, so it is destroyed before the child leaves.
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->DestroyHandle();
  controls_.erase(it);
  AControl->parent_ = nullptr;
  // No layout while this control is being destroyed.
  if (AControl->Align() != alNone && !ComponentState().Contains(csDestroying)) Realign();
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (Parent() == AParent) return;
  // The window's parent changes, so the old window goes; a new one is created later on demand.
  DestroyHandle();
  TControl::SetParent(AParent);
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) {
  // Searches from the last child back, so the topmost child wins. Pos is in this control's client
  // coordinates, matching the children's bounds.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    bool isWin = dynamic_cast<TWinControl*>(c) != nullptr;
    if (isWin && !AllowWinControls) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, Pos)) return c;
  }
  return nullptr;
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  // True also for the control itself.
  for (const TControl* c = Control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

bool TWinControl::CanFocus() const {
  // Every ancestor up the parent chain must be visible and enabled.
  for (const TWinControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The resulting WM_WINDOWPOSCHANGED matches the stored bounds, so it does not set them again.
  UpdateWindowBounds();
}

void TWinControl::UpdateWindowBounds() {
  if (handle_) SetWindowPos(handle_, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Showing a control whose parent has a window (or a top-level one) creates its window.
void TWinControl::SetVisible(bool Value) {
  TControl::SetVisible(Value);
  // Window creation is deferred while designing or loading, and for a child whose parent has no
  // window yet.
  if (!handle_ && Value && (!Parent() || Parent()->HandleAllocated()) &&
      !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading))
    HandleNeeded();
  else if (handle_)
    ShowWindow(handle_, Value ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool Value) {
  TControl::SetEnabled(Value);
  if (handle_) EnableWindow(handle_, Value ? TRUE : FALSE);
}

TPoint TWinControl::ClientOrigin() const {
  // With a window, the real screen position of its client area replaces the sum over parents.
  if (handle_) {
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::ClientOrigin();
}

String TWinControl::GetText() const {
  if (handle_) return GetWindowTextString(handle_);
  return TControl::GetText();
}

void TWinControl::SetText(const String& Value) {
  TControl::SetText(Value);
  if (handle_) SetWindowText(handle_, Value.c_str());
}

void TWinControl::MainWndProc(TMessage& Message) {
  // Exceptions never cross the window procedure: handler failures go to the application, and a
  // failure of that handling is swallowed.
  try {
    try {
      WindowProc(Message);
    } catch (...) {
      Application->HandleException(this);
    }
  } catch (...) {
    // HandleException itself failed; the message loop must go on.
  }
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEWHEEL: {
      // The wheel is offered to the control as CM_MOUSEWHEEL through its WindowProc.
      WPARAM shift = KeysToShiftState(LOWORD(Message.WParam)).ToInt();
      Message.Result = Perform(CM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(shift), HIWORD(Message.WParam)),
                               Message.LParam);
      if (Message.Result) return;
      break;
    }
    default: break;
  }
  TControl::WndProc(Message);
}

// The form that sees a control's keys before it does (KeyPreview), or nil.
TWinControl* TWinControl::PreviewForm(TWinControl* Control) {
  TCustomForm* form = GetParentForm(Control);
  // A form never previews its own keys.
  return form && form != Control && form->KeyPreview() ? form : nullptr;
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_RBUTTONUP: {
      // The control's normal right-button handling runs first. The menu then shown is the nearest
      // one with AutoPopup up the parent chain, and this control becomes its popup component,
      // opened at the cursor's screen position.
      TControl::Dispatch(Message);
      // The right button going up over a control opens its popup menu (or its parent's).
      for (TControl* c = this; c; c = c->Parent()) {
        if (TPopupMenu* menu = c->PopupMenu(); menu && menu->AutoPopup()) {
          POINT p;
          GetCursorPos(&p);
          menu->SetPopupComponent(this);
          menu->Popup(p.x, p.y);
          break;
        }
      }
      break;
    }
    case WM_PAINT: WMPaint(Message); break;
    case WM_SETCURSOR: WMSetCursor(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case WM_KILLFOCUS: WMKillFocus(Message); break;
    case WM_KEYDOWN: {
      Word key = static_cast<Word>(Message.WParam);
      // The previewing form sees the key first and can change or zero it; a zero key stops both
      // the control's handler and default processing.
      if (TWinControl* form = PreviewForm(this)) form->KeyDown(key, KeyboardStateToShiftState());
      if (key != 0) KeyDown(key, KeyboardStateToShiftState());
      if (key == 0) return;
      Message.WParam = key;
      DefaultHandler(Message);
      break;
    }
    case WM_KEYUP: {
      Word key = static_cast<Word>(Message.WParam);
      if (TWinControl* form = PreviewForm(this)) form->KeyUp(key, KeyboardStateToShiftState());
      if (key != 0) KeyUp(key, KeyboardStateToShiftState());
      if (key == 0) return;
      Message.WParam = key;
      DefaultHandler(Message);
      break;
    }
    case WM_CHAR: {
      // Same order as key-down: the form, then the control; a zero character is swallowed.
      char ch = static_cast<char>(Message.WParam);
      if (TWinControl* form = PreviewForm(this)) form->KeyPress(ch);
      if (ch != 0) KeyPress(ch);
      if (ch == 0) return;
      Message.WParam = static_cast<unsigned char>(ch);
      DefaultHandler(Message);
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      // When the system moves or sizes the window, the base SetBounds records the new bounds
      // without calling SetWindowPos back.
      if (wp && handle_ && (wp->x != Left() || wp->y != Top() || wp->cx != Width() || wp->cy != Height()))
        TControl::SetBounds(wp->x, wp->y, wp->cx, wp->cy);
      DefaultHandler(Message);
      break;
    }
    case WM_NCDESTROY:
      // The last message of a window: after default processing, the binding is dropped and the
      // control has no handle.
      DefaultHandler(Message);
      if (handle_) RemoveProp(handle_, kControlProp);
      handle_ = nullptr;
      break;
    default: TControl::Dispatch(Message);
  }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // Without a window, or before one is bound, the windowless handling of TControl answers.
  if (handle_ && defWndProc_) {
    Message.Result = CallWindowProc(defWndProc_, handle_, Message.Msg, Message.WParam, Message.LParam);
  } else {
    TControl::DefaultHandler(Message);
  }
}

void TWinControl::WMPaint(TMessage& Message) {
  // For a subclassed system class, the class paints first and windowless children are drawn over
  // it on a separate DC.
  if (defWndProc_ && defWndProc_ != DefWindowProc) {
    // A control over a system class: the class paints the window, the children go on top.
    DefaultHandler(Message);
    HDC dc = GetDC(handle_);
    PaintControls(dc);
    ReleaseDC(handle_, dc);
    return;
  }
  PAINTSTRUCT ps;
  BeginPaint(handle_, &ps);
  PaintWindow(ps.hdc);
  PaintControls(ps.hdc);
  EndPaint(handle_, &ps);
  // Otherwise the control paints itself, and then its windowless children, inside BeginPaint and
  // EndPaint.
  Message.Result = 0;
}

void TWinControl::PaintWindow(HDC) { Paint(); }

void TWinControl::PaintControls(HDC DC) {
  // Windowless children are painted in list order, so later ones cover earlier ones. The viewport
  // origin moves to each child's position so the child paints from (0,0), and it is restored after
  // every child.
  for (TControl* c : controls_) {
    auto* g = dynamic_cast<TGraphicControl*>(c);
    if (!g || !g->Visible()) continue;
    POINT old;
    SetViewportOrgEx(DC, g->Left(), g->Top(), &old);
    g->PaintOn(DC);
    SetViewportOrgEx(DC, old.x, old.y, nullptr);
  }
}

// TControlCanvas.

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::FreeHandle() {
  // Only a DC got by CreateHandle is released; a DC lent by painting code is merely dropped.
  if (!ownDC_) return;
  SetHandle(nullptr);
  ReleaseDC(ownWindow_, ownDC_);
  ownDC_ = nullptr;
  ownWindow_ = nullptr;
}

void TControlCanvas::CreateHandle() {
  auto* w = dynamic_cast<TWinControl*>(control_);
  // A windowless control draws on its parent's window DC, with the origin moved to its own
  // position; without a host no DC is created.
  TWinControl* host = w ? w : control_->Parent();
  if (!host) return;
  ownWindow_ = host->Handle();
  ownDC_ = GetDC(ownWindow_);
  if (!w) SetViewportOrgEx(ownDC_, control_->Left(), control_->Top(), nullptr);
  SetHandle(ownDC_);
}

// TCustomControl.

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(new TControlCanvas(this)) {}

TCustomControl::~TCustomControl() { delete canvas_; }

void TCustomControl::PaintWindow(HDC DC) {
  // Any DC the canvas got earlier is released, the paint DC is lent for the duration of Paint, and
  // the canvas is cleared afterwards even if Paint throws.
  canvas_->FreeHandle();
  canvas_->SetHandle(DC);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
}

// TGraphicControl.

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), canvas_(new TControlCanvas(this)) {}

TGraphicControl::~TGraphicControl() { delete canvas_; }

void TGraphicControl::PaintOn(HDC DC) {
  // Same lending as for windowed controls, using the parent's paint DC that PaintControls has
  // already shifted.
  canvas_->FreeHandle();
  canvas_->SetHandle(DC);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    throw;
  }
  canvas_->SetHandle(nullptr);
}

void TWinControl::WMSetCursor(TMessage& Message) {
  // Applies only to this window's client area. A non-default screen cursor overrides everything;
  // otherwise the cursor of the windowless child under the mouse, or this control's own, is used.
  // crDefault falls back to default processing.
  if (reinterpret_cast<HWND>(Message.WParam) == handle_ &&
      static_cast<Smallint>(LOWORD(static_cast<uintptr_t>(Message.LParam))) == HTCLIENT) {
    TCursor cursor = Screen->Cursor();
    if (cursor == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      cursor = c ? c->Cursor() : this->Cursor();
    }
    if (cursor != crDefault) {
      ::SetCursor(Screen->Cursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMSetFocus(TMessage& Message) {
  // The screen tracks the focused control before OnEnter runs.
  Screen->SetActiveControl(this);
  if (OnEnter) OnEnter(this);
  DefaultHandler(Message);
}

void TWinControl::WMKillFocus(TMessage& Message) {
  // Cleared only if the screen still names this control.
  if (Screen->ActiveControl() == this) Screen->SetActiveControl(nullptr);
  if (OnExit) OnExit(this);
  DefaultHandler(Message);
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  // Key is passed by reference, so the handler can change it, or zero it to stop further
  // processing.
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}
