// TTimer: a component that raises OnTimer every Interval milliseconds of the virtual clock,
// through WM_TIMER of its own utility window (so only while a message loop runs).
#pragma once

#include "vcl/component.h"
#include "vcl/utilwindow.h"

class TTimer : public TComponent {
  KUV_CLASS(TTimer, TComponent)
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  Cardinal Interval() const { return interval_; }
  void SetInterval(Cardinal Value);
  // The window system only runs the timer while it is enabled, has an interval and has an
  // OnTimer handler; assign OnTimer through SetOnTimer so that the timer follows.
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent Value);
  // Whether the window system's timer is running now.
  bool Running() const { return running_; }

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  void WndProc(TMessage& Msg);
  HWND window_ = nullptr;
  bool enabled_ = true;
  Cardinal interval_ = 1000;
  TNotifyEvent onTimer_;
  bool running_ = false;
};
