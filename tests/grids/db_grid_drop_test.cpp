// A block dragged from a string grid and dropped on a data-aware grid: only its top-left value
// is written, into the cell under the drop point, and only while no rows are selected.
#include "support/db_grid_fixture.h"

namespace {

class DbGridDrop : public DbGridFixture {
 protected:
  POINT ScreenPoint(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint{x, y});
    return POINT{p.x, p.y};
  }
  // Selects (1,1)-(2,2) of the string grid, holding a b / c d, and drags it by its border
  // with Control held (a copy) onto the middle of cell (Col, Row) of the data-aware grid.
  void DragBlockTo(int Col, int Row) {
    strings->SetCells(1, 1, "a");
    strings->SetCells(2, 1, "b");
    strings->SetCells(1, 2, "c");
    strings->SetCells(2, 2, "d");
    SimClick(CellMiddle(strings, 1, 1));
    SimButtonDown();
    SimMouseMove(CellMiddle(strings, 2, 2));
    SimButtonUp();
    Application->ProcessMessages();
    TRect r = strings->CellRect(1, 1);
    SimMouseMove(ScreenPoint(strings, r.left, r.top + 5));
    SimButtonDown();
    SimMouseMove(ScreenPoint(strings, r.left + 10, r.top + 8));
    SimMouseMove(CellMiddle(grid, Col, Row));
    SimKeyDown(VK_CONTROL);
    SimMouseMove(CellMiddle(grid, Col, Row));
    SimButtonUp();
    SimKeyUp(VK_CONTROL);
    Application->ProcessMessages();
  }
};

TEST_F(DbGridDrop, OnlyTheTopLeftValueGoesIntoTheCellUnderThePoint) {
  ShowPeople(4);
  DragBlockTo(1, 3);  // Name of the third record
  EXPECT_EQ(Qty(), 3) << "the drop moved to the record under the point";
  EXPECT_EQ(F("Name")->AsString(), "a");
  EXPECT_EQ(ds->RecordCount(), 4) << "no records added";
  ds->Post();
  EXPECT_EQ(strings->Cells(1, 1), "a") << "a copy leaves the source";

  // With rows selected the grid takes no drop.
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  ds->First();
  grid->SelectedRows()->SetCurrentRowSelected(true);
  DragBlockTo(1, 2);
  ds->First();
  ds->Next();
  EXPECT_EQ(F("Name")->AsString(), "P2");
}

}  // namespace
