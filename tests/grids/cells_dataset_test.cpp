// The paste-errors dataset over a cells table: its fields, cursor, bookmarks and blob streams,
// and the failed rows shown and corrected in a data-aware grid.
#include "grids/cells_dataset.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/dbgrids.h"
#include "transfer/controller.h"
#include "vcl/forms.h"
#include "win/input.h"

namespace {

// Each test gets a form holding a grid and a data source, and a dataset over a 3 by 4 cells table
// whose boolean texts are Yes and No. The dataset's owner is the grid, and the grid and source are
// created with the form as owner, so TearDown deletes only the form.
class CellsDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    ClearShownDialogs();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 600, 300);
    grid = new TDBGrid(form);
    grid->SetName("DBGrid1");
    grid->SetParent(form);
    grid->SetBounds(10, 10, 500, 19 * 6);
    source = new TDataSource(form);
    form->Show();
    // A title row and three failed rows: text, a boolean, an empty and a null cell.
    cells = new TkuvCells(3, 4);
    const char* titles[] = {"Name", "Qty", "Paid"};
    for (int c = 0; c < 3; ++c) cells->SetValue(c, 0, Variant(String(titles[c])));
    // SetValue takes the column first, then the row. Row 0 holds the titles and rows 1 to 3 the
    // failed rows. Cell (2, 3) is never set, which makes it the empty cell, and (1, 3) is the
    // explicit null.
    cells->SetValue(0, 1, Variant(String("Anne")));
    cells->SetValue(1, 1, Variant(String("x")));
    cells->SetValue(2, 1, Variant(true));
    cells->SetValue(0, 2, Variant(String("Bob")));
    cells->SetValue(1, 2, Variant(7));
    cells->SetValue(2, 2, Variant(false));
    cells->SetValue(0, 3, Variant(String("Cid")));
    cells->SetValue(1, 3, Variant::Null());
    ref = ComPtr<IkuvCells>(cells->AsCells());
    ds = new TkuvCellsDataSet(grid, ref);
    ds->SetTrueText("Yes");
    ds->SetFalseText("No");
  }
  void TearDown() override {
    delete form;
    ClearShownDialogs();
    ResetWindowSystem();
  }
  String Cell(int c, int r) { return VarToStr(ref->GetValue(c, r)); }
  // Null (the cells hand a stored null out as Empty).
  bool Blank(int c, int r) {
    Variant v = ref->GetValue(c, r);
    return v.IsNull() || v.IsEmpty();
  }
  // The dataset goes on the source and the source on the grid before Open, so the grid builds its
  // columns from the opened fields. Focus and one message pass let the grid paint and take
  // simulated keys.
  void Show() {
    source->SetDataSet(ds);
    grid->SetDataSource(source);
    ds->Open();
    grid->SetFocus();
    Application->ProcessMessages();
  }

  TForm* form = nullptr;
  TDBGrid* grid = nullptr;
  TDataSource* source = nullptr;
  TkuvCells* cells = nullptr;
  ComPtr<IkuvCells> ref;
  TkuvCellsDataSet* ds = nullptr;
};

// The name is the grid's name, "_PasteErrors" and the smallest free number. Freeing the second
// dataset frees 2 again, so the temporary below gets 2 as well.
TEST_F(CellsDataSetTest, OneMemoFieldPerColumnAndOneRecordPerRow) {
  EXPECT_EQ(ds->Name(), "DBGrid1_PasteErrors1");
  EXPECT_EQ(ds->Owner(), grid);
  auto second = std::make_unique<TkuvCellsDataSet>(grid, ref);
  EXPECT_EQ(second->Name(), "DBGrid1_PasteErrors2") << "the smallest number not in use";
  second.reset();
  EXPECT_EQ(TkuvCellsDataSet(grid, ref).Name(), "DBGrid1_PasteErrors2");

  ds->SetTitles({"Name", "", "Paid"});
  ds->Open();
  // There is one memo field per cells column, named by its 1-based column number, and one record
  // per cells row, the title row included: 3 fields and 4 records.
  ASSERT_EQ(ds->FieldCount(), 3);
  EXPECT_EQ(ds->RecordCount(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ds->Fields()[i]->FieldName(), IntToStr(i + 1));
    EXPECT_EQ(ds->Fields()[i]->DataType(), ftMemo);
  }
  EXPECT_EQ(ds->Fields()[0]->DisplayLabel(), "Name") << "the pasted titles label the fields";
  EXPECT_EQ(ds->Fields()[1]->DisplayLabel(), "2");

  // Texts as the grid shows them: booleans in the grid's words, empty and null as nothing.
  std::string all;
  // Trace: the title row gives Name|Qty|Paid, Anne's row shows true as Yes and Bob's shows false
  // as No. Cid's null (1, 3) and never-set (2, 3) cells both read as null with empty text.
  for (ds->First(); !ds->Eof(); ds->Next())
    for (TField* f : ds->Fields()) all += f->DisplayText() + (f->IsNull() ? "~|" : "|");
  EXPECT_EQ(all, "Name|Qty|Paid|Anne|x|Yes|Bob|7|No|Cid|~|~|");
  EXPECT_EQ(ds->FieldByName("2")->AsString(), "") << "the last row's null";

  // Records cannot be added; values are written through texts and streams only.
  EXPECT_THROW(ds->Append(), EAbort);
  EXPECT_THROW(ds->Insert(), EAbort);
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Edit();
  int32_t n = 5;
  EXPECT_THROW(ds->SetFieldData(ds->Fields()[0], &n), EDatabaseError);
  ds->Cancel();

  ds->Close();
  TkuvCellsDataSet none(nullptr, nullptr);
  EXPECT_EQ(none.Name(), "_PasteErrors1");
  EXPECT_THROW(none.Open(), EDatabaseError);
}

// RecNo is 1-based over all four records, so record 2 is Anne's row behind the title row. The
// values 0, 5 and -1 are ignored and keep the record at 4.
TEST_F(CellsDataSetTest, RecNoMovesWithinTheRecordsAndIgnoresOthers) {
  ds->Open();
  ds->SetRecNo(4);
  EXPECT_EQ(ds->RecNo(), 4);
  EXPECT_EQ(ds->FieldByName("1")->AsString(), "Cid");
  for (int bad : {0, 5, -1}) {
    ds->SetRecNo(bad);
    EXPECT_EQ(ds->RecNo(), 4) << bad;
  }
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("1")->AsString(), "Anne");
  ds->Last();
  EXPECT_TRUE(ds->Eof() || ds->RecNo() == 4);
  ds->First();
  EXPECT_EQ(ds->RecNo(), 1);
}

// Bookmarks follow rows, not positions. After Anne's row goes, Cid's row moves up from cells row 3
// to 2 and its bookmark still reaches it. An empty bookmark compares after any other one: it gives
// 1 as the first argument and -1 as the second.
TEST_F(CellsDataSetTest, BookmarksNameTheSameRowsWhileOthersAreDeleted) {
  ds->Open();
  ds->SetRecNo(2);
  TBookmarkStr anne = ds->Bookmark();
  ds->SetRecNo(3);
  TBookmarkStr bob = ds->Bookmark();
  ds->SetRecNo(4);
  TBookmarkStr cid = ds->Bookmark();
  EXPECT_EQ(ds->CompareBookmarks(anne, cid), -1);
  EXPECT_EQ(ds->CompareBookmarks(cid, anne), 1);
  EXPECT_EQ(ds->CompareBookmarks(TBookmarkStr(), anne), 1);
  EXPECT_EQ(ds->CompareBookmarks(anne, TBookmarkStr()), -1);

  // Deleting the selected rows one after the other deletes those rows, not their neighbours.
  ds->SetBookmark(anne);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(anne));
  ASSERT_TRUE(ds->BookmarkValid(cid));
  ds->SetBookmark(cid);
  EXPECT_EQ(ds->FieldByName("1")->AsString(), "Cid");
  ds->Delete();
  ASSERT_EQ(ref->RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), "Name");
  EXPECT_EQ(Cell(0, 1), "Bob");
  ds->SetBookmark(bob);
  EXPECT_EQ(ds->FieldByName("1")->AsString(), "Bob");
  EXPECT_THROW(ds->SetBookmark(anne), EDatabaseError);
}

TEST_F(CellsDataSetTest, BlobStreamsReadAndWriteTheCell) {
  ds->Open();
  ds->SetRecNo(2);
  auto* qty = static_cast<TBlobField*>(ds->FieldByName("2"));
  auto* paid = static_cast<TBlobField*>(ds->FieldByName("3"));
  {
    // A read stream on Paid of Anne's row holds the displayed text Yes, three bytes long, and
    // refuses writes.
    std::unique_ptr<TStream> s(ds->CreateBlobStream(paid, bmRead));
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "Yes");
    // Seeks are clamped to the range [0, 3]: -10 from the current position gives 0, 99 from the
    // start gives 3, and -1 from the end gives 2.
    EXPECT_EQ(s->Seek(-10, soCurrent), 0);
    EXPECT_EQ(s->Seek(99, soBeginning), 3);
    EXPECT_EQ(s->Seek(-1, soEnd), 2);
    EXPECT_THROW(s->Write("a", 1), EDatabaseError);
  }
  EXPECT_THROW(ds->CreateBlobStream(qty, bmWrite), EDatabaseError) << "not editing";

  ds->Edit();
  {
    // Trace: the stream starts as x, and writing yz at the end gives xyz. Writing Q at position 1
    // cuts what follows, giving xQ, which reaches the cell when the stream is freed.
    std::unique_ptr<TStream> s(ds->CreateBlobStream(qty, bmReadWrite));
    s->Seek(0, soEnd);
    s->Write("yz", 2);
    s->Seek(1, soBeginning);
    s->Write("Q", 1);
  }
  EXPECT_EQ(Cell(1, 1), "xQ") << "a write cuts the text after it; written back when the stream goes";
  EXPECT_TRUE(qty->Modified());
  {
    // A write stream starts empty and refuses reads. Freed without a write, it leaves the cell
    // null.
    std::unique_ptr<TStream> s(ds->CreateBlobStream(qty, bmWrite));
    char buf[2];
    EXPECT_THROW(s->Read(buf, 2), EDatabaseError);
  }
  EXPECT_TRUE(Blank(1, 1)) << "an empty write stores null";
  paid->SetAsString("maybe");
  EXPECT_EQ(ref->GetValue(2, 1).VType(), varString) << "the typed text replaces the boolean";
  EXPECT_EQ(Cell(2, 1), "maybe");
  ds->Post();
}

// The grid opens on the title record, so Down reaches Anne's row. Typing 12 into Qty and pressing
// Enter stores the text 12, and the final Down moves on to Bob's row.
TEST_F(CellsDataSetTest, AGridShowsTheRowsAndTheUserCorrectsAndDeletesThem) {
  Show();
  ASSERT_EQ(grid->Columns()->Count(), 3);
  EXPECT_TRUE(ds->HadDataSources());
  Application->ProcessMessages();

  // Type over Anne's quantity; empty Bob's name.
  SimKeyPress(VK_DOWN);
  grid->SetSelectedIndex(1);
  for (Byte k : std::initializer_list<Byte>{'1', '2', VK_RETURN, VK_DOWN}) SimKeyPress(k);
  Application->ProcessMessages();
  EXPECT_EQ(Cell(1, 1), "12");
  EXPECT_EQ(ref->GetValue(1, 1).VType(), varString);
  grid->SetSelectedIndex(0);
  grid->SetEditorMode(true);
  // The EN_CHANGE notification tells the grid that the editor's text changed, as typing would,
  // before Enter ends the edit.
  grid->InplaceEditor()->SetText("");
  SendMessage(grid->Handle(), WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), reinterpret_cast<LPARAM>(grid->InplaceEditor()->Handle()));
  SendMessage(grid->Handle(), WM_CHAR, '\r', 0);
  ds->Post();
  EXPECT_TRUE(Blank(0, 2));
  EXPECT_EQ(ds->FieldByName("1")->DisplayText(), "");

  // Ctrl+Delete without confirmation removes the current row from the cells.
  grid->SetOptions(grid->Options() - TDBGridOptions{dgConfirmDelete});
  SimKeyDown(VK_CONTROL);
  SimKeyPress(VK_DELETE);
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  ASSERT_EQ(ref->RowCount(), 3);
  EXPECT_EQ(Cell(0, 2), "Cid");
}

// The grid's window procedure is wrapped to record ZvFreePasteErrors requests and passes every
// message on. The dataset asks, with itself as WParam, on a cursor move only after a data source
// has shown it and then let it go, and moving further does not ask again.
TEST_F(CellsDataSetTest, AsksItsOwnerToFreeItOnceNothingShowsIt) {
  std::vector<WPARAM> asked;
  TWndMethod old = grid->WindowProc;
  grid->WindowProc = [&](TMessage& m) {
    if (m.Msg == ZvFreePasteErrors) asked.push_back(m.WParam);
    old(m);
  };
  ds->Open();
  ds->Next();
  EXPECT_TRUE(asked.empty()) << "never shown yet";
  source->SetDataSet(ds);
  ds->Next();
  source->SetDataSet(nullptr);
  ds->First();
  ds->Next();
  ASSERT_EQ(asked.size(), 1u) << "asked once";
  EXPECT_EQ(asked[0], reinterpret_cast<WPARAM>(ds));
  grid->WindowProc = old;
}

}  // namespace
