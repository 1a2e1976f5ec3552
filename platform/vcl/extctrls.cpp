/*
 * Implements a message-driven timer and a drag-to-resize bar. TTimer owns a hidden utility window
 * whose procedure turns WM_TIMER into a call of the OnTimer handler. Every setter funnels into
 * UpdateTimer, which kills and then re-creates the single system timer with id 1, so the running
 * state follows enabled, interval and handler after each change. TSplitter finds the adjacent
 * control that shares its alignment on mouse down and records the screen position and starting
 * size. On each move with the left button held, it sets that control's size from the drag
 * distance, never below MinSize.
 */
#include "vcl/extctrls.h"

#include "vcl/forms.h"

#include <algorithm>

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

// Clearing enabled_ before UpdateTimer makes that call only kill the timer, so no WM_TIMER is
// pending for the window that is freed next.
TTimer::~TTimer() {
  enabled_ = false;
  UpdateTimer();
  DeallocateHWnd(window_);
}

void TTimer::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == interval_) return;
  interval_ = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  onTimer_ = std::move(Value);
  UpdateTimer();
}

// Killing first makes each call idempotent: changing the interval of a running timer restarts it
// with the new period instead of adding a second timer.
void TTimer::UpdateTimer() {
  KillTimer(window_, 1);
  running_ = false;
  if (interval_ != 0 && enabled_ && onTimer_) {
    if (SetTimer(window_, 1, interval_, nullptr) == 0) throw EOutOfResources("Not enough timers available");
    running_ = true;
  }
}

void TTimer::Timer() {
  if (onTimer_) {
    // Calls a copy of the handler, so a handler that reassigns OnTimer through SetOnTimer does not
    // replace the callable while it is running.
    TNotifyEvent handler = onTimer_;
    handler(this);
  }
}

void TTimer::WndProc(TMessage& Msg) {
  if (Msg.Msg == WM_TIMER) {
    try {
      // An exception from the handler does not leave the window procedure; it goes to the
      // application's exception handler instead.
      Timer();
    } catch (...) {
      Application->HandleException(this);
    }
  } else {
    Msg.Result = DefWindowProc(window_, Msg.Msg, Msg.WParam, Msg.LParam);
  }
}

// ---- TSplitter ----

TSplitter::TSplitter(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  SetColor(clBtnFace);
}

void TSplitter::SetAlign(TAlign Value) {
  // The thickness is taken before the alignment changes. In the constructor, the 3x100 bar with no
  // side alignment yields min(3, 100) = 3 as its width; a later move from alLeft to alTop keeps 3
  // as its new height.
  bool across = Align() == alTop || Align() == alBottom;
  bool along = Align() == alLeft || Align() == alRight;
  int thickness = across ? Height() : along ? Width() : std::min(Width(), Height());
  TCustomControl::SetAlign(Value);
  if (Value == alTop || Value == alBottom) {
    SetBounds(Left(), Top(), Width(), thickness);
    SetCursor(crVSplit);
  } else if (Value == alLeft || Value == alRight) {
    SetBounds(Left(), Top(), thickness, Height());
    SetCursor(crHSplit);
  }
}

TControl* TSplitter::FindControl() const {
  TWinControl* parent = Parent();
  if (!parent || Align() == alNone || Align() == alClient) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    // Only a visible control with the bar's own alignment is a candidate, and the first one that
    // touches wins.
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    bool touches = false;
    switch (Align()) {
      // Touching means exact edge contact: for alTop, a control at Top 0 with Height 40 touches a
      // bar whose Top is 40.
      case alTop: touches = c->Top() + c->Height() == Top(); break;
      case alBottom: touches = c->Top() == Top() + Height(); break;
      case alLeft: touches = c->Left() + c->Width() == Left(); break;
      case alRight: touches = c->Left() == Left() + Width(); break;
      default: break;
    }
    if (touches) return c;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  sizing_ = FindControl();
  // Screen coordinates are used because the bar moves with the control it resizes, so positions in
  // its own client coordinates would shift during the drag.
  downPos_ = ClientToScreen(Point(X, Y));
  downSize_ = sizing_ ? (Align() == alTop || Align() == alBottom ? sizing_->Height() : sizing_->Width()) : 0;
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!sizing_ || !Shift.Contains(ssLeft)) return;
  TPoint p = ClientToScreen(Point(X, Y));
  int delta = 0;
  switch (Align()) {
    case alTop: delta = p.y - downPos_.y; break;
    case alBottom: delta = downPos_.y - p.y; break;
    case alLeft: delta = p.x - downPos_.x; break;
    case alRight: delta = downPos_.x - p.x; break;
    default: break;
  }
  // Example with alLeft: start width 120 and the pointer 50 pixels to the left gives delta -50 and
  // width 70. Going 100 pixels left gives 20, which is raised to the MinSize of 30. For alRight
  // and alBottom the sign is flipped, so moving away from the control still enlarges it.
  int size = std::max(downSize_ + delta, static_cast<int>(minSize_));
  if (Align() == alTop || Align() == alBottom)
    sizing_->SetHeight(size);
  else
    sizing_->SetWidth(size);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !sizing_) return;
  // Clearing sizing_ ends the drag, so later moves without a fresh press resize nothing.
  sizing_ = nullptr;
  if (OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}
