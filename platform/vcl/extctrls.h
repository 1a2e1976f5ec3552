// TTimer: a component that raises OnTimer every Interval milliseconds of the virtual clock,
// through WM_TIMER of its own utility window (so only while a message loop runs).
// TSplitter: a bar between aligned controls that a user drags to resize the control before it.
#pragma once

#include "vcl/component.h"
#include "vcl/controls.h"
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

// A thin bar aligned like the control it resizes (alTop under a tool bar, alLeft beside a
// list). Dragging it with the left button gives that control, the visible one with the same
// alignment that touches the bar's leading edge, the bar's movement as new size (never below
// MinSize), and raises OnMoved when the button goes up.
class TSplitter : public TCustomControl {
  KUV_CLASS(TSplitter, TCustomControl)
 public:
  explicit TSplitter(TComponent* AOwner);
  // The bar keeps its thickness (3 pixels) across its new alignment.
  void SetAlign(TAlign Value) override;
  Integer MinSize() const { return minSize_; }
  void SetMinSize(Integer Value) { minSize_ = Value; }
  // The control the bar resizes now, or nil.
  TControl* FindControl() const;

  TNotifyEvent OnMoved;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;

 private:
  Integer minSize_ = 30;
  TControl* sizing_ = nullptr;
  TPoint downPos_;
  int downSize_ = 0;
};
