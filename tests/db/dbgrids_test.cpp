// The data-aware grid driven as a user drives it: scripted keys, clicks, the scroll bar and
// the wheel, over the in-memory dataset and over a SQLite table.
#include "db/dbgrids.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/dataset_fixtures.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"
#include "win/gdi.h"
#include "win/input.h"

namespace {

class DBGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    ClearShownDialogs();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 700, 400);
    source = new TDataSource(form);
    grid = new TDBGrid(form);
    grid->SetParent(form);
    // Title row plus exactly 8 data rows of 18 + 1 pixels.
    grid->SetBounds(10, 10, 600, 19 * 9);
    grid->SetDataSource(source);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    ClearShownDialogs();
    Mouse->SetWheelScrollLines(3);
    ResetWindowSystem();
  }
  // Shows a dataset of n rows made by the maker.
  TDataSet* Show(TableMaker& maker, int n) {
    ds = maker.Make(form, n);
    source->SetDataSet(ds);
    ds->Open();
    grid->SetFocus();
    Application->ProcessMessages();
    return ds;
  }
  void Keys(std::initializer_list<Byte> keys) {
    for (Byte k : keys) SimKeyPress(k);
    Application->ProcessMessages();
  }
  void WithCtrl(Byte key) {
    SimKeyDown(VK_CONTROL);
    SimKeyPress(key);
    SimKeyUp(VK_CONTROL);
    Application->ProcessMessages();
  }
  void Click(int col, int row, Byte modifier = 0) {
    RECT r = grid->CellRect(col, row);
    if (modifier) SimKeyDown(modifier);
    SimClick(grid->ClientToScreen(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    if (modifier) SimKeyUp(modifier);
    Application->ProcessMessages();
  }
  int Qty() { return ds->FieldByName("Qty")->AsInteger(); }
  // The Qty of every selected row, in the list's order. Visits the records the way that puts
  // the grid's view back exactly: from the middle of the buffer window and back.
  std::vector<int> SelectedQtys() {
    std::vector<int> q;
    ds->DisableControls();
    int delta = (ds->BufferCount() - 1) / 2 - ds->ActiveRecord();
    ds->MoveBy(delta);
    TBookmarkStr keep = ds->Bookmark();
    for (int i = 0; i < grid->SelectedRows()->Count(); ++i) {
      ds->SetBookmark(grid->SelectedRows()->Items(i));
      q.push_back(Qty());
    }
    ds->SetBookmark(keep);
    ds->MoveBy(-delta);
    ds->EnableControls();
    return q;
  }

  TForm* form = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  TDataSet* ds = nullptr;
  MemoryMaker memory;
  SQLiteMaker sqlite;
};

TEST_F(DBGridTest, ColumnsAndRowsFollowTheDataSet) {
  Show(memory, 30);
  ASSERT_EQ(grid->Columns()->Count(), 7);
  EXPECT_EQ(grid->Columns()->State(), csDefault);
  EXPECT_EQ(grid->Columns()->Items(1)->Field(), ds->FieldByName("Name"));
  EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "Name");
  EXPECT_EQ(grid->Columns()->Items(2)->Alignment(), taRightJustify) << "from the numeric field";
  EXPECT_EQ(grid->ColCount(), 8);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(grid->ColWidths(0), IndicatorWidth);
  EXPECT_EQ(grid->DataLink()->BufferCount(), 8);
  EXPECT_EQ(ds->BufferCount(), 8);
  EXPECT_EQ(grid->RowCount(), 9);
  EXPECT_EQ(grid->VisibleRowCount(), 8);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  EXPECT_EQ(grid->SelectedField(), ds->FieldByName("ID"));
  grid->SetSelectedField(ds->FieldByName("Qty"));
  EXPECT_EQ(grid->Col(), 3);

  // A column set of the application's own is kept across reopening.
  ds->Close();
  EXPECT_EQ(grid->Columns()->Count(), 0) << "default columns go with the fields";
  EXPECT_EQ(grid->RowCount(), 2);
  auto* c = grid->Columns()->Add();
  c->SetFieldName("Qty");
  c->Title()->SetCaption("Quantity");
  EXPECT_EQ(grid->Columns()->State(), csCustomized);
  ds->Open();
  ASSERT_EQ(grid->Columns()->Count(), 1);
  EXPECT_EQ(grid->Columns()->Items(0)->Field(), ds->FieldByName("Qty"));
  EXPECT_EQ(grid->SelectedField(), ds->FieldByName("Qty"));
  EXPECT_EQ(GetStrProp(grid->Columns()->Items(0)->Title(), "Caption"), "Quantity");
  EXPECT_TRUE(GetOrdProp(grid->Columns()->Items(0), "Visible"));
}

TEST_F(DBGridTest, KeysMoveTheDataSetAndTheRowFollows) {
  Show(memory, 30);
  Keys({VK_DOWN, VK_DOWN, VK_DOWN});
  EXPECT_EQ(Qty(), 4);
  EXPECT_EQ(grid->Row(), 4);
  Keys({VK_NEXT});
  EXPECT_EQ(Qty(), 12);
  EXPECT_EQ(grid->Row(), 8) << "the window scrolled, the current row is the last visible";
  EXPECT_EQ(grid->DataLink()->ActiveRecord(), 7);
  Keys({VK_UP});
  EXPECT_EQ(Qty(), 11);
  EXPECT_EQ(grid->Row(), 7);
  WithCtrl(VK_END);
  EXPECT_EQ(Qty(), 30);
  EXPECT_EQ(grid->Row(), 8);
  WithCtrl(VK_HOME);
  EXPECT_EQ(Qty(), 1);
  EXPECT_EQ(grid->Row(), 1);
  Keys({VK_RIGHT, VK_RIGHT});
  EXPECT_EQ(grid->SelectedIndex(), 2);
  Keys({VK_END});
  EXPECT_EQ(grid->SelectedIndex(), 6);
  Keys({VK_HOME});
  EXPECT_EQ(grid->SelectedIndex(), 0);
}

TEST_F(DBGridTest, ClicksMoveAndSelectRows) {
  Show(memory, 30);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  Click(3, 5);
  EXPECT_EQ(Qty(), 5);
  EXPECT_EQ(grid->SelectedIndex(), 2);
  EXPECT_EQ(SelectedQtys(), std::vector<int>({5})) << "a plain click selects its row alone";
  Click(2, 3, VK_CONTROL);
  Click(2, 7, VK_CONTROL);
  EXPECT_EQ(SelectedQtys(), std::vector<int>({3, 5, 7})) << "in dataset order";
  Click(2, 5, VK_CONTROL);
  EXPECT_EQ(SelectedQtys(), std::vector<int>({3, 7})) << "Ctrl-click toggles";
  EXPECT_FALSE(grid->SelectedRows()->CurrentRowSelected());
  Click(2, 2, VK_CONTROL);
  Click(2, 6, VK_SHIFT);
  EXPECT_EQ(SelectedQtys(), std::vector<int>({2, 3, 4, 5, 6, 7})) << "Shift extends from the last Ctrl-click";
  EXPECT_EQ(Qty(), 6) << "the clicked record stays current";

  // Records deleted elsewhere leave the list on Refresh.
  ds->SetBookmark(grid->SelectedRows()->Items(0));
  ds->Delete();
  EXPECT_TRUE(grid->SelectedRows()->Refresh());
  EXPECT_EQ(grid->SelectedRows()->Count(), 5);
  Keys({VK_DOWN});
  EXPECT_EQ(grid->SelectedRows()->Count(), 0) << "moving without Shift clears the selection";
}

TEST_F(DBGridTest, TypingEditsAndEnterStoresTheTextWithoutPosting) {
  Show(memory, 5);
  grid->SetSelectedIndex(1);
  Keys({'Z', 'E', 'D'});
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(grid->InplaceEditor()->Text(), "zed");
  Keys({VK_RETURN});
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "zed");
  EXPECT_EQ(ds->State(), dsEdit) << "the record waits for the grid to post it";
  Keys({VK_DOWN});
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "zed");

  // The sequence another component uses: set the editor's text, EN_CHANGE, then Enter.
  grid->SetEditorMode(true);
  ASSERT_TRUE(grid->EditorMode());
  ASSERT_TRUE(grid->CanEditModify());
  grid->InplaceEditor()->SetText("Typed");
  HWND editor = grid->InplaceEditor()->Handle();
  SendMessage(grid->Handle(), WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), reinterpret_cast<LPARAM>(editor));
  SendMessage(grid->Handle(), WM_CHAR, '\r', 0);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Typed");
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Post();
}

TEST_F(DBGridTest, EscapeCancelsAndBadTextKeepsTheEditorOpen) {
  Show(memory, 5);
  grid->SetSelectedIndex(2);  // Qty
  Keys({'7'});
  EXPECT_EQ(ds->State(), dsEdit);
  Keys({VK_ESCAPE});
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(Qty(), 1);

  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
  Keys({'X'});
  Keys({VK_RETURN});
  Application->OnException = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("'x' is not a valid integer value for field 'Qty'"), std::string::npos) << shown[0];
  EXPECT_TRUE(grid->EditorMode()) << "the user can correct the text";
  EXPECT_EQ(Qty(), 1);
  Keys({VK_ESCAPE});
  EXPECT_EQ(ds->State(), dsBrowse);

  // Read-only columns, fields and grids do not edit.
  grid->Columns()->Items(2)->SetReadOnly(true);
  Keys({'9'});
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsBrowse);
  grid->SetSelectedIndex(0);
  EXPECT_FALSE(grid->CanEditModify()) << "the auto-increment field is read-only";
  grid->SetSelectedIndex(1);
  grid->SetReadOnly(true);
  EXPECT_FALSE(grid->CanEditModify());
}

TEST_F(DBGridTest, LeavingTheGridDropsAnUntouchedNewRecord) {
  Show(memory, 3);
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(10, 300, 100, 20);
  Keys({VK_INSERT});
  EXPECT_EQ(ds->State(), dsInsert);
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 3);

  // A new record with a typed value stays.
  grid->SetFocus();
  grid->SetSelectedIndex(1);
  Keys({VK_INSERT, 'Q', VK_RETURN});
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(ds->State(), dsInsert);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "q");
}

TEST_F(DBGridTest, CtrlDeleteAsksThenDeletesTheCurrentOrSelectedRecords) {
  Show(memory, 10);
  Keys({VK_DOWN});
  ScriptMessageDlgAnswer(mrCancel);
  WithCtrl(VK_DELETE);
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].Message, "Delete record?");
  EXPECT_EQ(ds->RecordCount(), 10) << "No keeps the record";
  ScriptMessageDlgAnswer(mrOk);
  WithCtrl(VK_DELETE);
  EXPECT_EQ(ds->RecordCount(), 9);
  EXPECT_EQ(Qty(), 3);

  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  Click(1, 4, VK_CONTROL);
  Click(1, 6, VK_CONTROL);
  ScriptMessageDlgAnswer(mrOk);
  WithCtrl(VK_DELETE);
  EXPECT_EQ(ShownDialogs().back().Message, "Delete all selected records?");
  EXPECT_EQ(ds->RecordCount(), 7);
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);
  std::string left;
  for (ds->First(); !ds->Eof(); ds->Next()) left += std::to_string(Qty()) + " ";
  EXPECT_EQ(left, "1 3 4 6 8 9 10 ");

  grid->SetOptions(grid->Options() - TDBGridOptions{dgConfirmDelete});
  size_t asked = ShownDialogs().size();
  WithCtrl(VK_DELETE);
  EXPECT_EQ(ShownDialogs().size(), asked) << "without dgConfirmDelete nothing is asked";
  EXPECT_EQ(ds->RecordCount(), 6);
}

TEST_F(DBGridTest, ScrollBarShowsTheRecordAndItsThumbTakes32BitPositions) {
  Show(memory, 70000);
  HWND h = grid->Handle();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
  EXPECT_EQ(si.nMin, 1);
  EXPECT_EQ(si.nPage, 8u);
  EXPECT_EQ(si.nMax, 70000 + 8 - 1);
  EXPECT_EQ(si.nPos, 1);

  // Dragging the thumb to record 66,000: beyond what a 16-bit position can say.
  si.fMask = SIF_TRACKPOS;
  si.nTrackPos = 66000;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  SendMessage(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<Word>(66000 & 0xFFFF)), 0);
  EXPECT_EQ(Qty(), 66000);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 66000);

  // A line down shows one more record at the bottom.
  ds->First();
  SendMessage(h, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Qty(), 9);
  EXPECT_EQ(grid->Row(), 8);
  SendMessage(h, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(Qty(), 17);
  SendMessage(h, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Qty(), 70000);
  si.fMask = SIF_TRACKPOS;
  si.nTrackPos = 1;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  SendMessage(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), 0);
  EXPECT_EQ(Qty(), 1);
}

TEST_F(DBGridTest, WheelScrollsByTheSystemLineCount) {
  Show(memory, 40);
  Mouse->SetWheelScrollLines(3);
  SimMouseMove(grid->ClientToScreen(Point(100, 60)));
  SimWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(Qty(), 4);
  SimWheel(-60);
  Application->ProcessMessages();
  EXPECT_EQ(Qty(), 4) << "half a notch waits for the other half";
  SimWheel(-60);
  Application->ProcessMessages();
  EXPECT_EQ(Qty(), 7);
  SimWheel(120);
  Application->ProcessMessages();
  EXPECT_EQ(Qty(), 4);
  Mouse->SetWheelScrollLines(-1);
  SimWheel(-120);
  Application->ProcessMessages();
  EXPECT_EQ(Qty(), 12) << "a page per notch";
}

TEST_F(DBGridTest, DataSetClosedOrRepointedUnderTheGrid) {
  Show(memory, 10);
  Keys({VK_DOWN});
  ds->Close();
  EXPECT_FALSE(grid->DataLink()->Active());
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_EQ(grid->SelectedField(), nullptr);
  Keys({VK_DOWN, VK_RIGHT});  // nothing to move, nothing breaks
  Application->ProcessMessages();

  TMemoryDataSet other(nullptr);
  other.FieldDefs().Add("Code", ftString, 4);
  other.Open();
  other.AppendRecord({Variant("a")});
  other.AppendRecord({Variant("b")});
  source->SetDataSet(&other);
  ASSERT_EQ(grid->Columns()->Count(), 1);
  EXPECT_EQ(grid->SelectedField(), other.FieldByName("Code"));
  EXPECT_EQ(grid->RowCount(), 3) << "two records and the titles";
  EXPECT_EQ(other.BufferCount(), 8);
  source->SetDataSet(nullptr);
  EXPECT_EQ(grid->Columns()->Count(), 0);
  delete source;
  source = nullptr;
  EXPECT_EQ(grid->DataSource(), nullptr);
}

TEST_F(DBGridTest, PaintedGridShowsTitlesIndicatorAndSelectedRows) {
  Show(memory, 20);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  Click(2, 3, VK_CONTROL);
  Click(2, 5, VK_CONTROL);
  Application->ProcessMessages();
  auto px = GetWindowPixels(grid->Handle());
  int w = grid->ClientWidth();
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y * w + x)]; };
  RECT title = grid->CellRect(2, 0), sel = grid->CellRect(3, 3), plain = grid->CellRect(3, 4),
       ind = grid->CellRect(0, 5);
  EXPECT_EQ(at(title.left + 2, title.top + 2), RGB(212, 208, 200));
  EXPECT_EQ(at(sel.left + 2, sel.top + 2), RGB(10, 36, 106)) << "a selected row is highlighted across";
  EXPECT_EQ(at(plain.left + 2, plain.top + 2), RGB(255, 255, 255));
  EXPECT_EQ(at(sel.left - 1, sel.top + 2), RGB(160, 160, 160)) << "column lines";
  // The indicator of the current record carries the mark.
  int marks = 0;
  for (int y = ind.top; y < ind.bottom; ++y)
    for (int x = ind.left; x < ind.right; ++x) marks += at(x, y) == RGB(0, 0, 0);
  EXPECT_GT(marks, 5);
  RECT other = grid->CellRect(0, 4);
  for (int y = other.top; y < other.bottom; ++y)
    for (int x = other.left; x < other.right; ++x) ASSERT_NE(at(x, y), RGB(0, 0, 0)) << "only the current row is marked";
  EXPECT_TRUE(SaveWindowToPng(grid->Handle(), String(KUV_BUILD_DIR) + "/db_grid.png"));
}

TEST_F(DBGridTest, OverASQLiteTableEditsPostToTheFile) {
  Show(sqlite, 12);
  Keys({VK_NEXT});
  EXPECT_EQ(Qty(), 9);
  grid->SetSelectedIndex(1);
  Keys({'N', 'E', 'W', VK_RETURN, VK_UP});
  EXPECT_EQ(ds->State(), dsBrowse);
  auto* lite = static_cast<TSQLiteDataSet*>(ds);
  ds->Close();
  ds->Open();
  ASSERT_TRUE(ds->Locate("Qty", Variant(int32_t{9}), {}));
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "new");
  EXPECT_TRUE(lite->Active());

  // A failing post (the name is required) keeps the record for the user to correct.
  std::vector<std::string> shown;
  Application->OnException = [&](TObject*, const std::exception& e) { shown.push_back(e.what()); };
  grid->SetSelectedIndex(1);
  Keys({'A', VK_BACK, VK_RETURN, VK_DOWN});
  Application->OnException = nullptr;
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("Field 'Name' must have a value"), std::string::npos) << shown[0];
  EXPECT_EQ(ds->State(), dsEdit);
  Keys({VK_ESCAPE});
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "new");
}

}  // namespace
