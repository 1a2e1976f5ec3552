// The drop target: the OLE drop target object registered for a controlled control's window,
// and the process-wide scroll timer behind auto-scroll.
#pragma once

#include "com/unknown.h"
#include "ole/ole2.h"
#include "vcl/controls.h"
#include "vcl/extctrls.h"

class TkuvController;

// Forwards the calls of OLE to its controller (points in screen coordinates). An exception
// raised by the controller becomes E_UNEXPECTED with DROPEFFECT_NONE and is shown through the
// application's exception handling.
class TkuvDropTarget : public TInterfaced<IDropTarget> {
 public:
  explicit TkuvDropTarget(TkuvController* Controller) : controller_(Controller) {}
  HRESULT DragEnter(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) override;
  void DetachController() { controller_ = nullptr; }

 private:
  TkuvController* controller_;
};

// Serves one controller at a time: the first tick after attaching waits ScrollDelay, later
// ticks come every ScrollInterval.
class TkuvScrollTimer : public TTimer {
  KUV_CLASS(TkuvScrollTimer, TTimer)
 public:
  explicit TkuvScrollTimer(TComponent* AOwner);
  void Attach(TkuvController* Controller);
  void Detach(TkuvController* Controller);
  TkuvController* Controller() const { return controller_; }

 protected:
  void Timer() override;

 private:
  TkuvController* controller_ = nullptr;
  bool firstTick_ = false;
};
