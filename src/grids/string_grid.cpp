#include "grids/string_grid.h"

#include <algorithm>

#include "cells/cells.h"
#include "formats/rtf_format.h"
#include "formats/text_formats.h"

TkuvStringGrid::TkuvStringGrid(TComponent* AOwner) : TkuvCustomGrid(AOwner) {
  // A move inside the grid must clear the source block before the dropped block is written,
  // or the delete after the drop would clear what was just dropped where the two overlap.
  SetMoveDeletesFirst(true);
}

TClass TkuvStringGrid::GetControlClass() { return TStringGrid::StaticClass(); }

void TkuvStringGrid::GetDefaultFormats(TkuvDirection Direction, TStrings* List) {
  if (Direction == dIn)
    PopulateList(List, {TkuvInUnicodeText::StaticClass(), TkuvInText::StaticClass()});
  else
    PopulateList(List, {TkuvOutUnicodeText::StaticClass(), TkuvOutText::StaticClass(),
                        TkuvOutRtf::StaticClass()});
}

bool TkuvStringGrid::AcceptDrag(const TPoint& P, TGridCoord& Coord) {
  TStringGrid* grid = Grid();
  if (grid) {
    Coord = grid->MouseCoord(P.x, P.y);
    // Fixed cells are not excluded: a drop on a fixed cell writes from there.
    if (Coord.X >= 0 && Coord.Y >= 0 && grid->TabStops(Coord.X)) return true;
  }
  return TkuvCustomGrid::AcceptDrag(P, Coord);
}

TRect TkuvStringGrid::FeedbackRect(const TPoint& P) {
  TStringGrid* grid = Grid();
  if (!grid) return TRect{};
  TGridCoord g = grid->MouseCoord(P.x, P.y);
  return g.X >= 0 ? grid->CellRect(g.X, g.Y) : TRect{};
}

bool TkuvStringGrid::CanPickUp(const TPoint& Pt) {
  TStringGrid* grid = Grid();
  if (!grid || !grid->Focused()) return false;
  TGridRect s = grid->Selection();
  TRect topLeft = grid->CellRect(s.Left, s.Top);
  TRect bottomRight = grid->CellRect(s.Right, s.Bottom);
  TRect outer = Rect(topLeft.left, topLeft.top, bottomRight.right, bottomRight.bottom);
  InflateRect(&outer, 1, 1);
  TRect inner = outer;
  InflateRect(&inner, -PickBorderWidth(), -PickBorderWidth());
  return PtInRect(&outer, Pt) && !PtInRect(&inner, Pt);
}

bool TkuvStringGrid::CanSelectAll() {
  TStringGrid* grid = Grid();
  return grid && !grid->Options().Contains(goEditing);
}

void TkuvStringGrid::SelectAll() {
  TStringGrid* grid = Grid();
  if (!grid) return;
  grid->SetCol(grid->FixedCols());
  grid->SetRow(grid->FixedRows());
  // Left/Top is the anchor and Right/Bottom the current cell: the current cell stays on the
  // first non-fixed cell and the grid does not scroll to the last one.
  TGridRect all;
  all.Left = grid->ColCount() - 1;
  all.Top = grid->RowCount() - 1;
  all.Right = grid->FixedCols();
  all.Bottom = grid->FixedRows();
  grid->SetSelection(all);
}

void TkuvStringGrid::Delete() {
  TStringGrid* grid = Grid();
  if (!grid) return;
  // An edit in progress is committed first: hidden later, the editor would write its text
  // back over the cleared cell.
  grid->SetEditorMode(false);
  TGridRect s = grid->Selection();
  for (int col = s.Left; col <= s.Right; ++col)
    for (int row = s.Top; row <= s.Bottom; ++row) grid->SetCells(col, row, String());
}

ComPtr<IUnknown> TkuvStringGrid::GetData(TkuvKind) {
  TStringGrid* grid = Grid();
  if (!grid) return nullptr;
  TGridRect s = grid->Selection();
  const Integer cols = s.Right - s.Left + 1;
  const Integer rows = s.Bottom - s.Top + 1;
  const bool headed = CopyHeader() && grid->FixedRows() > 0;
  TkuvHeadedCells* headedCells = headed ? new TkuvHeadedCells(cols, rows) : nullptr;
  TkuvColumnarCells* cells = headed ? headedCells : new TkuvColumnarCells(cols, rows);
  ComPtr<IUnknown> result(cells->AsUnknown());
  for (Integer i = 0; i < cols; ++i)
    for (Integer k = 0; k < rows; ++k)
      cells->SetValue(i, k, Variant(grid->Cells(s.Left + i, s.Top + k)));
  for (Integer i = 0; i < cols; ++i) {
    cells->SetWidth(i, grid->ColWidths(s.Left + i));
    // The titles are the last fixed row above each column.
    if (headed) headedCells->SetTitle(i, grid->Cells(s.Left + i, grid->FixedRows() - 1));
  }
  cells->SetFont(grid->Font());
  return result;
}

void TkuvStringGrid::SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) {
  TStringGrid* grid = Grid();
  ComPtr<IkuvCells> cells = Data.As<IkuvCells>();
  if (!grid || !cells) return;
  TGridCoord anchor{grid->Col(), grid->Row()};
  if (Kind == kTarget && !AcceptDrag(Pt, anchor)) return;
  const Integer colCount = cells->ColCount();
  const Integer rowCount = cells->RowCount();
  if (colCount <= 0 || rowCount <= 0) return;
  // An edit in progress is committed first: hidden when the selection moves, the editor would
  // write its text over the value written into its cell.
  grid->SetEditorMode(false);
  // The grid is never grown: values that would land beyond its last column or row are
  // dropped, and the selection covers the part of the block that was written.
  const Integer lastCol = std::min(anchor.X + colCount - 1, grid->ColCount() - 1);
  const Integer lastRow = std::min(anchor.Y + rowCount - 1, grid->RowCount() - 1);
  for (Integer k = 0; anchor.Y + k <= lastRow; ++k)
    for (Integer i = 0; anchor.X + i <= lastCol; ++i)
      grid->SetCells(anchor.X + i, anchor.Y + k, VarToStr(cells->GetValue(i, k)));
  TGridRect block;
  block.Left = anchor.X;
  block.Top = anchor.Y;
  block.Right = lastCol;
  block.Bottom = lastRow;
  grid->SetSelection(block);
}
