// The drag source: the OLE drop source object, the process-wide hover timer behind the pick
// cursor, and the drag-cursor component that makes VCL drags look like OLE drags.
//
// All on the main thread; DoDragDrop calls the drop source from its modal loop.
#pragma once

#include <climits>

#include "com/unknown.h"
#include "ole/ole2.h"
#include "vcl/controls.h"
#include "vcl/extctrls.h"

class TkuvController;

// Screen cursor identifiers of the package's drag cursors.
constexpr TCursor crKuvDragCopy = 23679;
constexpr TCursor crKuvDragLink = 23680;
constexpr TCursor crKuvMultiDragCopy = 23684;

// Forwards the drop-source calls of DoDragDrop to its controller.
class TkuvDropSource : public TInterfaced<IDropSource> {
 public:
  explicit TkuvDropSource(TkuvController* Controller) : controller_(Controller) {}
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

 private:
  TkuvController* controller_;
};

// One shot: fires once when the cursor has rested PickCursorHoverTime at the position where it
// was started, except at a position blocked by a right click.
class TkuvHoverTimer : public TTimer {
  KUV_CLASS(TkuvHoverTimer, TTimer)
 public:
  explicit TkuvHoverTimer(TComponent* AOwner);

  // Restarts the timer for Controller at the current cursor position.
  void Restart(TkuvController* Controller);
  // The current cursor position must not fire the timer.
  void BlockAtCursor();
  // Forgets Controller (it is being destroyed).
  void Release(TkuvController* Controller);
  TkuvController* Controller() const { return controller_; }

 protected:
  void Timer() override;

 private:
  TkuvController* controller_ = nullptr;
  TPoint startPos_;
  TPoint blockedPos_{INT_MAX, INT_MAX};
};

// While at least one exists at run time, VCL drags show the OLE drag cursors.
class TkuvDragCursors : public TComponent {
  KUV_CLASS(TkuvDragCursors, TComponent)
 public:
  explicit TkuvDragCursors(TComponent* AOwner);
  ~TkuvDragCursors() override;

 private:
  bool counted_ = false;
};

// The number of TkuvDragCursors alive at run time.
int kuvDragCursorsCount();
