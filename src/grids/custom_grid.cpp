#include "grids/custom_grid.h"

#include "win/gdi.h"

TkuvCustomGrid::TkuvCustomGrid(TComponent* AOwner) : TkuvController(AOwner) {
  SetScrollInterval(200);
  pickBorderWidth_ = 3;
}

void TkuvCustomGrid::Publish(TPublisher<TkuvCustomGrid>& p) {
  // Every controller's properties, with one change: a slower auto-scroll, since a grid scrolls
  // a whole row or column per step. FeedbackBrush is not published (the feedback frame keeps the
  // default brush); the grid's own properties join in their alphabetical places.
  PublishController(p);
  p.IntProp("ScrollInterval", &TkuvController::ScrollInterval, &TkuvController::SetScrollInterval)
      .Default(200);
  p.Unpublish("FeedbackBrush");
  p.BoolProp("CopyHeader", &TkuvCustomGrid::CopyHeader, &TkuvCustomGrid::SetCopyHeader)
      .Default(false);
  p.MoveAfter("CopyHeader", "Control");
  p.IntProp("PickBorderWidth", &TkuvCustomGrid::PickBorderWidth,
            &TkuvCustomGrid::SetPickBorderWidth)
      .Default(3);
  p.MoveAfter("PickBorderWidth", "PasteSpecialDlg");
  p.EventProp("OnBeforeLeftButtonDown", &TkuvController::OnBeforeLeftButtonDown,
              &TkuvController::OnBeforeLeftButtonDown);
  p.EventProp("OnFlushClipboard", &TkuvController::OnFlushClipboard,
              &TkuvController::OnFlushClipboard);
}

bool TkuvCustomGrid::AcceptDrag(const TPoint&, TGridCoord& Coord) {
  Coord = TGridCoord{-1, -1};
  return false;
}

TRect TkuvCustomGrid::FeedbackRect(const TPoint&) { return TRect{}; }

void TkuvCustomGrid::DragOver(TObject* Source, Integer X, Integer Y, TDragState State,
                              bool& Accept) {
  TkuvController::DragOver(Source, X, Y, State, Accept);
  if (!Accept) return;
  TGridCoord coord;
  Accept = AcceptDrag(TPoint{X, Y}, coord);
}

void TkuvCustomGrid::DrawFrame(HDC DC, const TRect& R) {
  if (IsRectEmpty(&R)) return;
  const int l = R.left, t = R.top, r = R.right, b = R.bottom;
  PatBlt(DC, l + 2, t, r - (l + 2), 2, PATINVERT);      // top
  PatBlt(DC, r - 2, t + 2, 2, b - (t + 2), PATINVERT);  // right
  PatBlt(DC, l, b - 2, (r - 2) - l, 2, PATINVERT);      // bottom
  PatBlt(DC, l, t, 2, (b - 2) - t, PATINVERT);          // left
}

void TkuvCustomGrid::TargetFeedback(TDragState State, bool Accept, const TPoint& Pt) {
  TRect r{};
  if ((State == dsDragEnter || State == dsDragMove) && Accept) r = FeedbackRect(Pt);
  if (r == lastFeedbackRect_) return;
  TWinControl* control = Control();
  if (!control || !control->HandleAllocated()) return;
  // The cache DC clipped to siblings also draws while a drag locks window updates.
  HWND wnd = control->Handle();
  HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
  if (!dc) return;
  struct Restore {
    HWND wnd;
    HDC dc;
    HGDIOBJ brush;
    ~Restore() {
      if (brush) SelectObject(dc, brush);
      ReleaseDC(wnd, dc);
    }
  } restore{wnd, dc, nullptr};
  restore.brush = SelectObject(dc, FeedbackBrush()->Handle());
  DrawFrame(dc, lastFeedbackRect_);  // inverting again erases the old frame
  lastFeedbackRect_ = r;
  DrawFrame(dc, lastFeedbackRect_);
}
