#include "vcl/extctrls.h"

#include "vcl/forms.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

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
    TNotifyEvent handler = onTimer_;
    handler(this);
  }
}

void TTimer::WndProc(TMessage& Msg) {
  if (Msg.Msg == WM_TIMER) {
    try {
      Timer();
    } catch (...) {
      Application->HandleException(this);
    }
  } else {
    Msg.Result = DefWindowProc(window_, Msg.Msg, Msg.WParam, Msg.LParam);
  }
}
