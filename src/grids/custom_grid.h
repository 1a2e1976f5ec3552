// TkuvCustomGrid: the base of the controllers that serve grid controls. It adds the drop
// cell to the transfer controller: a drag is accepted only where a cell under the pointer
// accepts it, and the drop position is shown by an inverted frame around that cell.
//
// Owned by the form it is placed on; main thread only. The feedback frame is drawn while the
// drag manager or the OLE drag loop calls back into the controller, never re-entrantly.
#pragma once

#include <functional>

#include "transfer/controller.h"
#include "vcl/grids.h"

// Look-ups of a grid's geometry that the data-aware grid controller hands around.
using TkuvMouseCoordFunc = std::function<TGridCoord(Integer AX, Integer AY)>;
using TkuvCellRectFunc = std::function<TRect(Integer ACol, Integer ARow)>;

class TkuvCustomGrid : public TkuvController {
  KUV_CLASS(TkuvCustomGrid, TkuvController)
 public:
  explicit TkuvCustomGrid(TComponent* AOwner);
  static void Publish(TPublisher<TkuvCustomGrid>& p);

  // Whether a drop at P (client coordinates) is acceptable, with the drop cell in Coord. The
  // base refuses: Coord becomes (-1, -1). Descendants that refuse call it, so a refusal
  // always leaves Coord at (-1, -1).
  virtual bool AcceptDrag(const TPoint& P, TGridCoord& Coord);
  // The client rectangle of the feedback frame for a drop at P; empty in the base.
  virtual TRect FeedbackRect(const TPoint& P);

  // Accepts what the base accepts, and only over a cell that AcceptDrag accepts.
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  // Moves the inverted frame to the cell under P, or takes it down.
  void TargetFeedback(TDragState State, bool Accept, const TPoint& Pt) override;

  bool CopyHeader() const { return copyHeader_; }
  void SetCopyHeader(bool Value) { copyHeader_ = Value; }
  Integer PickBorderWidth() const { return pickBorderWidth_; }
  void SetPickBorderWidth(Integer Value) { pickBorderWidth_ = Value; }
  // The frame currently drawn, in client coordinates; all zeros when none is drawn.
  const TRect& LastFeedbackRect() const { return lastFeedbackRect_; }

 protected:
  // Inverts the 2-pixel frame inside R with the brush selected into DC; nothing for an
  // empty R. The four bars meet like a pinwheel so that no pixel is inverted twice, which
  // makes drawing the same frame again restore the screen.
  static void DrawFrame(HDC DC, const TRect& R);

 private:
  bool copyHeader_ = false;
  Integer pickBorderWidth_ = 3;
  TRect lastFeedbackRect_{};
};
