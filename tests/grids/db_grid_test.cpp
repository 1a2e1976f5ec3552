// The data-aware grid controller driven as a user drives it: clicks with Ctrl and Shift,
// Select All, Delete and Cut, drags out of the grid and onto its cells, the wheel and the
// scroll bar.
#include <gtest/gtest.h>

#include "db_grid_fixture.h"
#include "ole/clipboard_formats.h"
#include "rtl/classes.h"
#include "vcl/extctrls.h"

namespace {

class DbGrid : public DbGridFixture {
 protected:
  void MultiSelect(TkuvDbGridOptions Options = {dgCtrlSelect, dgShiftSelect}) {
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    ctl->SetDbGridOptions(Options);
  }
  int limitEvents = 0;
  void CountLimit() {
    ctl->OnDbSelectLimit = [this](TObject*) { ++limitEvents; };
  }
  // Moves the dataset to the record with Qty = n.
  void GoTo(int n) {
    ds->First();
    ds->MoveBy(n - 1);
  }
  // A press on the band just outside the current cell (or row), moving on a little.
  void PickUpCurrent(bool row = false) {
    TRect r = row ? grid->BoxRect(0, grid->Row(), grid->ColCount() - 1, grid->Row())
                  : grid->CellRect(grid->Col(), grid->Row());
    TPoint p = grid->ClientToScreen(TPoint{r.left, r.top + 5});
    SimMouseMove(POINT{p.x, p.y});
    SimButtonDown();
    SimMouseMove(POINT{p.x + 10, p.y + 3});
  }
};

TEST_F(DbGrid, CtrlAndShiftClicksSelectRowsAndAPlainClickSelectsNone) {
  ShowPeople(20);
  MultiSelect();
  CountLimit();
  Click(2, 2);
  EXPECT_EQ(grid->SelectedRows()->Count(), 0) << "a plain click only moves the current cell";
  EXPECT_EQ(Qty(), 2);
  Click(2, 3, VK_CONTROL);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{3}));
  Click(2, 7, VK_SHIFT);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(Qty(), 7) << "the clicked record is current";
  EXPECT_EQ(grid->Row(), 7) << "on the row where it was clicked";
  // Shift-click above the anchor: the list stays in dataset order.
  Click(2, 1, VK_SHIFT);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Qty(), 1);
  Click(2, 5, VK_CONTROL);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(limitEvents, 0);
  // A range longer than the limit stops there and says so.
  ctl->SetSelectLimit(3);
  Click(2, 8, VK_SHIFT);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(limitEvents, 1);
  Click(3, 4);
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);
  EXPECT_TRUE(ctl->ShiftAnchor().empty());
}

TEST_F(DbGrid, APlainPressEmptiesTheRowsBeforeThePickUpTestAndCtrlKeepsThem) {
  ShowPeople(10);
  MultiSelect();
  Click(1, 2, VK_CONTROL);
  Click(1, 3, VK_CONTROL);
  ASSERT_EQ(grid->SelectedRows()->Count(), 2);
  EXPECT_FALSE(ctl->SingleCellMode());
  // With Ctrl held the band of the current (selected) row picks the rows up.
  SimKeyDown(VK_CONTROL);
  PickUpCurrent(true);
  Application->ProcessMessages();
  EXPECT_TRUE(grid->Dragging());
  SimKeyDown(VK_ESCAPE);
  SimKeyUp(VK_ESCAPE);
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(grid->SelectedRows()->Count(), 2);
  // A plain press on the same band sees single-cell mode: no drag of rows, no rows left.
  PickUpCurrent(true);
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

TEST_F(DbGrid, SelectAllStopsAtTheLimit) {
  struct {
    int records, limit;
    int selected, events;
  } cases[] = {{150, 100, 100, 1}, {100, 100, 100, 0}, {5, 0, 0, 1}, {130, -1, 130, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, limit " + std::to_string(c.limit));
    ShowPeople(c.records);
    MultiSelect({});
    ctl->SetSelectLimit(c.limit);
    limitEvents = 0;
    CountLimit();
    GoTo(3);
    EXPECT_EQ(SendMessage(grid->Handle(), ZvCanSelectAll, 0, 0), 1);
    SendMessage(grid->Handle(), EM_SETSEL, 0, -1);
    EXPECT_EQ(grid->SelectedRows()->Count(), c.selected);
    EXPECT_EQ(limitEvents, c.events);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_TRUE(ds->AutoCalcFields());
    delete ds;
  }
  ShowPeople(3);
  grid->SetOptions(grid->Options() - TDBGridOptions{dgMultiSelect});
  EXPECT_EQ(SendMessage(grid->Handle(), ZvCanSelectAll, 0, 0), 0) << "only with dgMultiSelect";
}

TEST_F(DbGrid, AGridFreedWhileSelectAllPumpsMessagesEndsItCleanly) {
  ShowPeople(300);
  MultiSelect({});
  ctl->SetSelectLimit(-1);
  // A message that arrives while Select All works: it asks for a second Select All (refused)
  // and then frees the dataset.
  int asked = 0;
  auto* timer = new TTimer(form);
  timer->SetInterval(1);
  timer->SetOnTimer([&](TObject*) {
    timer->SetEnabled(false);
    ++asked;
    EXPECT_EQ(SendMessage(grid->Handle(), ZvCanSelectAll, 0, 0), 0) << "busy";
    SendMessage(grid->Handle(), EM_SETSEL, 0, -1);
    delete ds;
  });
  AdvanceClock(20);
  SendMessage(grid->Handle(), EM_SETSEL, 0, -1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(grid->DataLink()->Active(), false);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  ds = nullptr;
}

TEST_F(DbGrid, ARightClickOnlyFocusesTheGrid) {
  ShowPeople(10);
  MultiSelect();
  Click(1, 2, VK_CONTROL);
  GoTo(4);
  strings->SetFocus();
  SimClick(CellMiddle(grid, 2, 6), TSimButton::Right);
  Application->ProcessMessages();
  EXPECT_TRUE(grid->Focused());
  EXPECT_EQ(Qty(), 4);
  EXPECT_EQ(SelectedQtys(), (std::vector<int>{2}));
}

TEST_F(DbGrid, CommandEnablingFollowsTheModes) {
  ShowPeople(3);
  HWND h = grid->Handle();
  grid->SetSelectedIndex(1);
  EXPECT_EQ(SendMessage(h, ZvCanCopy, 0, 0), 1);
  EXPECT_EQ(SendMessage(h, ZvCanDelete, 0, 0), 1);
  grid->Columns()->SetState(csCustomized);
  grid->Columns()->Items(1)->SetReadOnly(true);
  EXPECT_EQ(SendMessage(h, ZvCanDelete, 0, 0), 0) << "single-cell mode: the cell decides";
  grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
  EXPECT_EQ(SendMessage(h, ZvCanDelete, 0, 0), 1) << "row mode: the grid decides";
  grid->SetReadOnly(true);
  EXPECT_EQ(SendMessage(h, ZvCanDelete, 0, 0), 0);
  grid->SetReadOnly(false);
  grid->Columns()->Items(1)->SetVisible(false);
  grid->SetSelectedIndex(1);
  EXPECT_EQ(SendMessage(h, ZvCanCopy, 0, 0), 0) << "an invisible current column copies nothing";
  grid->Columns()->Items(1)->SetVisible(true);
  ds->Close();
  EXPECT_EQ(SendMessage(h, ZvCanCopy, 0, 0), 0);
  EXPECT_EQ(SendMessage(h, ZvCanDelete, 0, 0), 0);
}

TEST_F(DbGrid, CutClearsTheCurrentCellAndDeleteClearsOrDeletes) {
  ShowPeople(6);
  grid->SetOptions(grid->Options() - TDBGridOptions{dgConfirmDelete});
  HWND h = grid->Handle();
  GoTo(2);
  grid->SetSelectedIndex(1);  // Qty
  SendMessage(h, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), "2");
  EXPECT_TRUE(F("Qty")->IsNull());
  EXPECT_EQ(ds->State(), dsEdit) << "left for the grid to post";
  EXPECT_EQ(ds->RecordCount(), 6);
  ds->Post();

  // A cut of a cell that cannot be cleared leaves its record: the user cut a cell.
  grid->Columns()->SetState(csCustomized);
  grid->Columns()->Items(0)->SetReadOnly(true);
  grid->SetSelectedIndex(0);
  SendMessage(h, WM_CUT, 0, 0);
  EXPECT_EQ(ClipboardText(), "P2");
  EXPECT_EQ(ds->RecordCount(), 6);
  EXPECT_EQ(F("Name")->AsString(), "P2");
  // The Delete command on that cell deletes the record, as the grid's Ctrl+Delete does.
  SendMessage(h, WM_CLEAR, 0, 0);
  EXPECT_EQ(ds->RecordCount(), 5);

  // Row mode: the selected records go.
  MultiSelect({});
  GoTo(1);
  grid->SelectedRows()->SetCurrentRowSelected(true);
  GoTo(4);
  grid->SelectedRows()->SetCurrentRowSelected(true);
  SendMessage(h, WM_CUT, 0, 0);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

TEST_F(DbGrid, ALaterDeleteNeverClearsTheCellOfTheRecordADragStartedFrom) {
  ShowPeople(6);
  HWND h = grid->Handle();
  GoTo(2);
  grid->SetSelectedIndex(1);
  // A drag picked up at record 2 and given up.
  PickUpCurrent();
  SimKeyDown(VK_ESCAPE);
  SimKeyUp(VK_ESCAPE);
  SimButtonUp();
  Application->ProcessMessages();
  ASSERT_FALSE(grid->Dragging());
  EXPECT_EQ(ctl->DragOriginColumn(), 1);
  SendMessage(h, WM_CLEAR, 0, 0);  // clears the drag's origin cell: record 2
  ds->Post();
  GoTo(5);
  SendMessage(h, WM_CLEAR, 0, 0);  // the current cell, not record 2's again
  EXPECT_TRUE(F("Qty")->IsNull());
  ds->Post();
  GoTo(2);
  EXPECT_TRUE(F("Qty")->IsNull());
  GoTo(3);
  EXPECT_EQ(Qty(), 3);
}

TEST_F(DbGrid, ADropFromAStringGridWritesTheCellUnderThePoint) {
  ShowPeople(6);
  strings->SetCells(1, 1, "42");
  strings->SetCells(2, 1, "many");
  const TRect qtyCell = grid->CellRect(2, 4);  // Qty of record 4
  struct {
    int col;
    bool wrote;
  } cases[] = {{2, false}, {1, true}};
  int setErrors = 0;
  ctl->OnDbSetError = [&](TObject*, Exception& E, bool SingleCell) {
    ++setErrors;
    EXPECT_TRUE(SingleCell);
    EXPECT_NE(std::string(E.Message()).find("many"), std::string::npos) << E.Message();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    SimClick(CellMiddle(strings, c.col, 1));
    Application->ProcessMessages();
    TRect r = strings->CellRect(c.col, 1);
    TPoint p = strings->ClientToScreen(TPoint{r.left, r.top + 5});
    SimMouseMove(POINT{p.x, p.y});
    SimButtonDown();
    SimMouseMove(POINT{p.x + 10, p.y + 3});
    SimMouseMove(CellMiddle(grid, 1, 4));
    SimMouseMove(CellMiddle(grid, 2, 4));
    Application->ProcessMessages();
    ASSERT_TRUE(strings->Dragging());
    EXPECT_EQ(ctl->LastFeedbackRect(), qtyCell);
    if (c.wrote) {
      // The grid with the drop frame around the cell, as a person sees it.
      const String png = String(KUV_BUILD_DIR) + "/db_grid_drop.png";
      ASSERT_TRUE(SaveWindowToPng(grid->Handle(), png));
    }
    SimButtonUp();  // no keys between grids: a move
    Application->ProcessMessages();
    if (ds->State() == dsEdit) ds->Post();
    GoTo(4);
    EXPECT_EQ(Qty(), c.wrote ? 42 : 4);
    EXPECT_EQ(strings->Cells(c.col, 1), c.wrote ? "" : "many") << "a drop that wrote nothing moves nothing";
  }
  EXPECT_EQ(setErrors, 1);
}

TEST_F(DbGrid, NoDropOntoTitlesReadOnlyCellsOrWhileRowsAreSelected) {
  ShowPeople(6);
  grid->Columns()->SetState(csCustomized);
  grid->Columns()->Items(0)->SetReadOnly(true);
  TGridCoord coord;
  auto middle = [&](int col, int row) {
    TRect r = grid->CellRect(col, row);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  EXPECT_TRUE(ctl->AcceptDrag(middle(2, 3), coord));
  EXPECT_EQ(coord.X, 2);
  EXPECT_FALSE(ctl->AcceptDrag(middle(2, 0), coord)) << "the titles";
  EXPECT_FALSE(ctl->AcceptDrag(middle(1, 3), coord)) << "a read-only column";
  EXPECT_FALSE(ctl->AcceptDrag(middle(0, 3), coord)) << "the indicator";
  EXPECT_EQ(coord.X, -1);
  MultiSelect({});
  grid->SelectedRows()->SetCurrentRowSelected(true);
  EXPECT_FALSE(ctl->AcceptDrag(middle(2, 3), coord)) << "rows selected";
  EXPECT_EQ(ctl->FeedbackRect(middle(2, 3)), grid->CellRect(2, 3)) << "the frame rectangle is still known";
}

TEST_F(DbGrid, RowsDraggedToAnotherProgramAndToAStringGrid) {
  ShowSQLitePeople(6);
  MultiSelect();
  grid->Columns()->SetState(csCustomized);
  grid->Columns()->Items(0)->SetVisible(false);  // ID
  Click(1, 2, VK_CONTROL);
  Click(1, 3, VK_CONTROL);
  ASSERT_EQ(SelectedQtys(), (std::vector<int>{2, 3}));
  SimKeyDown(VK_CONTROL);
  PickUpCurrent(true);
  SimKeyUp(VK_CONTROL);
  SimMouseMove(950, 150);  // off the application: an OLE drag
  SimMouseMove(1050, 150);
  SimMouseMove(1060, 160);
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(otherTarget->Sequence(), "DragEnter DragOver Drop");
  const std::string* text = FindReceived(otherTarget->Received(), CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text->c_str()),
            "Name\tQty\tPrice\tBorn\tMember\r\nP2\t2\t2.5\t1/3/2020\tTrue\r\nP3\t3\t3.75\t1/4/2020\tFalse\r\n");
  EXPECT_NE(FindReceived(otherTarget->Received(), static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Biff8"))), nullptr);
  EXPECT_EQ(ds->RecordCount(), 6) << "the other program copied";

  // The same rows dragged onto the string grid with Ctrl: a copy written from the drop cell.
  SimKeyDown(VK_CONTROL);
  PickUpCurrent(true);
  SimMouseMove(CellMiddle(strings, 1, 2));
  SimMouseMove(CellMiddle(strings, 1, 1));
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // Text carries the titles as its first line.
  EXPECT_EQ(strings->Cells(1, 1), "Name");
  EXPECT_EQ(strings->Cells(1, 2), "P2");
  EXPECT_EQ(strings->Cells(2, 3), "3");
  EXPECT_EQ(strings->Cells(3, 2), "2.5");
  EXPECT_EQ(ds->RecordCount(), 6);
}

TEST_F(DbGrid, TheWheelScrollsLinesOrPagesSmoothly) {
  ShowPeople(60);
  ctl->SetDbGridOptions({dgSmoothScroll});
  TPoint centre = grid->ClientToScreen(TPoint{200, 80});
  SimMouseMove(POINT{centre.x, centre.y});
  auto wheel = [&](int delta, bool ctrl = false) {
    if (ctrl) SimKeyDown(VK_CONTROL);
    SimWheel(delta);
    if (ctrl) SimKeyUp(VK_CONTROL);
    Application->ProcessMessages();
  };
  wheel(-120);
  EXPECT_EQ(Qty(), 2);
  wheel(-60);
  EXPECT_EQ(Qty(), 2) << "half a notch waits";
  wheel(-60);
  EXPECT_EQ(Qty(), 3);
  GoTo(10);
  const int row = grid->Row();
  wheel(-120, true);
  EXPECT_EQ(Qty(), 10 + grid->VisibleRowCount()) << "a page";
  EXPECT_EQ(grid->Row(), row) << "on the same screen row";
  wheel(120, true);
  EXPECT_EQ(Qty(), 10);
  EXPECT_EQ(grid->Row(), row);
  // Page down near the end stops at the last record.
  GoTo(57);
  SendMessage(grid->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(Qty(), 60);
  // The application's wheel handler has the first word.
  grid->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool& Handled) { Handled = true; };
  wheel(-120);
  EXPECT_EQ(Qty(), 60);
}

TEST_F(DbGrid, TheThumbReachesRecordsBeyondSixteenBits) {
  ShowPeople(40000);
  ctl->SetDbGridOptions({dgSmoothScroll});
  HWND h = grid->Handle();
  struct {
    int track;
    int qty;
  } cases[] = {{35000, 35000}, {1, 1}, {39990, 39990}, {50000, 40000}, {32767, 32767}};
  for (const auto& c : cases) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    si.nTrackPos = c.track;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    SendMessage(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<Word>(c.track & 0xFFFF)), 0);
    EXPECT_EQ(Qty(), c.qty) << "track position " << c.track;
  }
}

TEST_F(DbGrid, TheGridShowsItsValuesAndTitles) {
  ShowPeople(3);
  Application->ProcessMessages();
  grid->Invalidate();
  Application->ProcessMessages();
  const std::vector<COLORREF> pixels = GetWindowPixels(grid->Handle());
  const int width = grid->ClientWidth();
  // Dark (text) pixels inside a cell: left in the Name column, right in the Qty column.
  auto inkColumns = [&](const TRect& r) {
    std::vector<int> xs;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((pixels[static_cast<size_t>(y * width + x)] & 0xFF) < 128) xs.push_back(x - r.left);
    return xs;
  };
  for (int row : {0, 1}) {
    std::vector<int> name = inkColumns(grid->CellRect(1, row));
    ASSERT_FALSE(name.empty()) << "row " << row;
    EXPECT_LT(*std::min_element(name.begin(), name.end()), 6);
  }
  TRect qty = grid->CellRect(2, 2);
  std::vector<int> ink = inkColumns(qty);
  ASSERT_FALSE(ink.empty());
  EXPECT_GT(*std::max_element(ink.begin(), ink.end()), qty.right - qty.left - 6) << "numbers are right-aligned";
  EXPECT_GT(*std::min_element(ink.begin(), ink.end()), 6);
  ASSERT_TRUE(SaveWindowToPng(grid->Handle(), String(KUV_BUILD_DIR) + "/db_grid_values.png"));
}

}  // namespace
