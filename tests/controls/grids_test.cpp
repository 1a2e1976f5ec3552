/*
 * Checks TStringGrid geometry, selection, mouse and keyboard input, scrolling, the in-place editor
 * and painting. The grid is 300 x 150 pixels with 8 columns and 20 rows, one fixed row and one
 * fixed column, and a few widths and heights changed from the default. GeometryAgrees cross-checks
 * CellRect against MouseCoord for every cell on screen and is run before and after scrolling. The
 * expected rectangles follow from default cells 64 x 24 with a 1-pixel grid line after each cell.
 */
#include "vcl/grids.h"

#include <gtest/gtest.h>

#include "vcl/forms.h"

namespace {

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 600, 400);
    grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(20, 30, 300, 150);
    grid->SetColCount(8);
    grid->SetRowCount(20);
    // Column 0 becomes 30 wide, column 3 becomes 100 and row 2 becomes 40 high; all others keep
    // the default 64 x 24.
    grid->SetColWidths(0, 30);
    grid->SetColWidths(3, 100);
    grid->SetRowHeights(2, 40);
    form->Show();
  }
  void TearDown() override {
    delete form;
    ResetWindowSystem();
  }
  POINT At(int x, int y) { return grid->ClientToScreen(Point(x, y)); }
  TForm* form = nullptr;
  TStringGrid* grid = nullptr;
};

::testing::AssertionResult GeometryAgrees(TCustomGrid* g) {
  int shown = 0;
  for (int r = 0; r < g->RowCount(); ++r) {
    for (int c = 0; c < g->ColCount(); ++c) {
      RECT rect = g->CellRect(c, r);
      if (IsRectEmpty(&rect)) continue;
      ++shown;
      POINT probes[] = {{rect.left, rect.top}, {rect.right - 1, rect.bottom - 1},
                        {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}};
      for (POINT p : probes) {
        TGridCoord got = g->MouseCoord(p.x, p.y);
        if (got.X != c || got.Y != r)
          return ::testing::AssertionFailure() << "cell (" << c << "," << r << ") point (" << p.x << ","
                                               << p.y << ") maps to (" << got.X << "," << got.Y << ")";
      }
    }
  }
  if (shown == 0) return ::testing::AssertionFailure() << "no cell on screen";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(GridTest, MouseCoordAndCellRectAgreeForEveryCell) {
  EXPECT_TRUE(GeometryAgrees(grid));
  // Column 1 starts after column 0 (0..30) and its line, at 31, and ends at 31 + 64 = 95. Column 3
  // starts after column 2 (96..160) at 161 and ends at 261. Row 2 runs from 50 to 90 because it is
  // 40 high.
  EXPECT_EQ(grid->CellRect(0, 0), Rect(0, 0, 30, 24));
  EXPECT_EQ(grid->CellRect(1, 1), Rect(31, 25, 95, 49));
  EXPECT_EQ(grid->CellRect(3, 2), Rect(161, 50, 261, 90));
  // The line right of a cell belongs to it.
  EXPECT_EQ(grid->MouseCoord(30, 0), (TGridCoord{0, 0}));
  // A column cut off by the right edge is clipped; one beyond it is not on screen.
  EXPECT_EQ(grid->CellRect(4, 1).right, 300);
  // Column 4 would end at 326 and is cut to 300. Column 5 would start beyond the client area, so
  // it gets an empty rectangle.
  EXPECT_EQ(grid->CellRect(5, 1), TRect{});
  EXPECT_EQ(grid->MouseCoord(-1, 5), (TGridCoord{-1, -1}));
  // x = 300 is one pixel past the last column of a 300-wide client area.
  EXPECT_EQ(grid->MouseCoord(300, 5), (TGridCoord{-1, -1}));

  grid->SetTopRow(5);
  grid->SetLeftCol(3);
  EXPECT_TRUE(GeometryAgrees(grid));
  EXPECT_EQ(grid->CellRect(1, 1), TRect{});  // scrolled away
  // The fixed column and row stay at the top-left, so column 3 follows at 31 (100 wide) and row 5
  // follows at 25.
  EXPECT_EQ(grid->CellRect(3, 5), Rect(31, 25, 131, 49));
  EXPECT_EQ(grid->MouseCoord(40, 5), (TGridCoord{3, 0}));  // fixed row stays
}

TEST_F(GridTest, SelectionTakesAnchorAndCurrentCell) {
  // The first pair is the anchor and the second the current cell, so the current cell becomes (1,
  // 1). The grid scrolls to show it, and the stored selection is normalised to (1, 1, 7, 19).
  grid->SetSelection(TGridRect{grid->ColCount() - 1, grid->RowCount() - 1, grid->FixedCols(), grid->FixedRows()});
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 7, 19}));
  // Cells beyond the grid are kept inside it.
  grid->SetSelection(TGridRect{6, 18, 9, 25});
  // The current cell (9, 25) is clamped to the last column and row.
  EXPECT_EQ(grid->Col(), 7);
  EXPECT_EQ(grid->Row(), 19);
  EXPECT_EQ(grid->Selection(), (TGridRect{6, 18, 7, 19}));
}

TEST_F(GridTest, ClicksMoveTheCurrentCellAndShiftClicksExtend) {
  RECT a = grid->CellRect(2, 3), b = grid->CellRect(4, 4);
  SimClick(At(a.left + 2, a.top + 2));
  Application->ProcessMessages();
  EXPECT_TRUE(grid->Focused());
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));
  SimKeyDown(VK_SHIFT);
  SimClick(At(b.left + 2, b.top + 2));
  SimKeyUp(VK_SHIFT);
  SimKeyDown(VK_SHIFT);
  SimKeyPress(VK_DOWN);
  SimKeyUp(VK_SHIFT);
  Application->ProcessMessages();
  // Shift-click extends from the anchor (2, 3) to (4, 4), and Shift+Down moves the far corner to
  // row 5.
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 4, 5}));
  EXPECT_EQ(grid->Col(), 4);
  EXPECT_EQ(grid->Row(), 5);
  // A press on a fixed cell does not move the current cell.
  SimClick(At(5, 5));
  Application->ProcessMessages();
  EXPECT_EQ(grid->Row(), 5);
}

TEST_F(GridTest, ScrollMessagesMoveTheTopRowWithinTheScrollRange) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  ASSERT_TRUE(GetScrollInfo(grid->Handle(), SB_VERT, &si));
  // The range starts at 1, the first non-fixed row, because fixed rows do not scroll.
  EXPECT_EQ(si.nMin, 1);
  int maxTop = si.nMax;
  EXPECT_GT(maxTop, 1);
  PostMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  PostMessage(grid->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  // Posted messages wait in the queue until ProcessMessages; Perform below acts at once.
  Application->ProcessMessages();
  EXPECT_EQ(grid->TopRow(), 3);
  EXPECT_EQ(GetScrollPos(grid->Handle(), SB_VERT), 3);
  grid->Perform(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(grid->TopRow(), maxTop);
  grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(grid->TopRow(), maxTop);
  // The last row is fully on screen at the largest top row.
  RECT last = grid->CellRect(1, grid->RowCount() - 1);
  EXPECT_EQ(last.bottom - last.top, grid->RowHeights(grid->RowCount() - 1));
  // Few enough columns to fit: the horizontal bar has nothing to scroll.
  grid->SetColCount(3);
  si.fMask = SIF_RANGE;
  ASSERT_TRUE(GetScrollInfo(grid->Handle(), SB_HORZ, &si));
  EXPECT_EQ(si.nMin, si.nMax);
}

TEST_F(GridTest, InplaceEditorEditsTheCurrentCell) {
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  grid->SetCells(2, 2, "old");
  grid->SetCol(2);
  grid->SetRow(2);
  grid->SetFocus();
  SimKeyPress(VK_F2);
  Application->ProcessMessages();
  ASSERT_TRUE(grid->EditorMode());
  TInplaceEdit* editor = grid->InplaceEditor();
  EXPECT_EQ(editor->ClassType()->ClassName(), "TInplaceEdit");
  EXPECT_EQ(editor->Grid(), grid);
  EXPECT_TRUE(editor->Focused());
  EXPECT_EQ(editor->Text(), "old");
  // The editor sits exactly over the cell it edits.
  EXPECT_EQ(editor->BoundsRect(), grid->CellRect(2, 2));
  SimKeyPress('N');
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_FALSE(grid->EditorMode());
  // Typing N without Shift gives "n" and replaces all of "old"; Return commits the text and gives
  // focus back to the grid.
  EXPECT_EQ(grid->Cells(2, 2), "n");
  EXPECT_TRUE(grid->Focused());
  // Escape throws an edit away.
  SimKeyPress('X');
  SimKeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_EQ(grid->Cells(2, 2), "n");
}

TEST_F(GridTest, PaintedSurfaceShowsTheSelection) {
  grid->SetSelection(TGridRect{1, 1, 2, 2});
  Application->ProcessMessages();
  auto px = GetWindowPixels(grid->Handle());
  RECT sel = grid->CellRect(2, 1), fixed = grid->CellRect(0, 0), cur = grid->CellRect(2, 2);
  // The pixels are row by row, 300 wide, so y * 300 + x indexes a point. Selected cells, fixed
  // cells and the current cell each have their own colour.
  EXPECT_EQ(px[sel.top * 300 + sel.left], RGB(10, 36, 106));
  EXPECT_EQ(px[fixed.top * 300 + fixed.left], RGB(212, 208, 200));
  EXPECT_EQ(px[cur.top * 300 + cur.left], RGB(255, 255, 255));
  // The picture is saved in the build directory for viewing by eye.
  EXPECT_TRUE(SaveWindowToPng(grid->Handle(), String(KUV_BUILD_DIR) + "/grid_selection.png"));
}
