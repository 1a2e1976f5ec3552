// Block paste into a data-aware grid's dataset as a user does it: blocks with titles in another
// order, aliases or no titles, from text, another program's workbook and a cells block, into
// the in-memory dataset and a SQLite table; failed rows kept in the paste-errors dataset,
// corrected in a second grid and pasted again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "support/cells_block.h"
#include "support/dataset_fixtures.h"
#include "support/db_grid_fixture.h"
#include "db/dbgrids.h"
#include "formats/biff_formats.h"
#include "formats/text_formats.h"
#include "grids/cells_dataset.h"
#include "grids/db_grid.h"
#include "ole/clipboard.h"
#include "support/other_program.h"
#include "support/run_program.h"
#include "support/sqlite_query.h"
#include "support/temp_folder.h"
#include "vcl/forms.h"
#include "win/gdi.h"

namespace {

class DbGridPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    Application->ClearShownExceptions();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 700, 400);
    source = new TDataSource(form);
    grid = new TDBGrid(form);
    grid->SetName("DBGrid1");
    grid->SetParent(form);
    grid->SetBounds(10, 10, 600, 19 * 9);
    grid->SetDataSource(source);
    kuv = new TkuvDbGrid(form);
    kuv->SetControl(grid);
    kuv->OnDbSetError = [this](TObject*, Exception& e, bool single) {
      errors.push_back((single ? "single: " : "") + e.Message());
    };
    form->Show();
    Application->ProcessMessages();
  }
  // Shows the table "items" (or Table) of the SQLite file File in the grid, open.
  TSQLiteDataSet* OpenSQLiteItems(const std::string& File, const char* Table = "items") {
    auto* sq = new TSQLiteDataSet(form);
    sq->SetDatabaseName(File);
    sq->SetTableName(Table);
    ds = sq;
    source->SetDataSet(ds);
    ds->Open();
    return sq;
  }
  void TearDown() override {
    delete form;
    Application->ClearShownExceptions();
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }
  TDataSet* Show(TableMaker& maker, int n) {
    ds = maker.Make(form, n);
    source->SetDataSet(ds);
    ds->Open();
    Application->ProcessMessages();
    return ds;
  }
  // Name:Qty of every record, in order.
  std::string Table() {
    std::string s;
    TBookmarkStr keep = ds->Bookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
      s += ds->FieldByName("Name")->AsString() + ":" + ds->FieldByName("Qty")->AsString() + " ";
    ds->SetBookmark(keep);
    ds->EnableControls();
    return s;
  }
  // A second grid on the form showing Set, as an application shows the paste errors.
  TDBGrid* ShowInSecondGrid(TDataSet* Set) {
    auto* secondSource = new TDataSource(form);
    auto* second = new TDBGrid(form);
    second->SetParent(form);
    second->SetBounds(10, 200, 600, 150);
    secondSource->SetDataSet(Set);
    second->SetDataSource(secondSource);
    return second;
  }
  TkuvCellsDataSet* PasteErrors() {
    return reinterpret_cast<TkuvCellsDataSet*>(SendMessage(grid->Handle(), ZvGetPasteErrors, 0, 0));
  }

  TForm* form = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  TkuvDbGrid* kuv = nullptr;
  TDataSet* ds = nullptr;
  std::vector<std::string> errors;
  MemoryMaker memory;
  SQLiteMaker sqlite;
};

TEST_F(DbGridPasteTest, ColumnsMapByTitleThroughAliasesOrElseByPosition) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> block;
    const char* table;  // the rows added, Name:Qty
    const char* left;   // the cells left
  };
  const Case cases[] = {
      {"titles in another order, any case", {{"qty", "NAME"}, {"7", "Ann"}, {"8", "Bob"}}, "Ann:7 Bob:8 ", "qty,NAME;"},
      {"an alias", {{"Customer", "Qty"}, {"Cid", "9"}}, "Cid:9 ", "Customer,Qty;"},
      {"a title matching nothing: by position, first row is data",
       {{"Name", "Quantity"}, {"Dan", "3"}}, "Name: Dan: ", ""},
      {"no titles", {{"Eve", "4"}}, "Eve: ", ""},
  };
  kuv->TitleAliases()->Add("Customer=Name");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(memory, 0);
    // By position the second pasted column goes to the second grid column (the auto-increment
    // ID is read-only, so Name takes the first value only when mapped by title).
    ComPtr<IkuvCells> block = Block(c.block);
    kuv->PasteCells(block);
    std::string expected = c.table;
    if (std::string(c.what).find("position") != std::string::npos || std::string(c.what) == "no titles") {
      // ID (read-only, skipped) and Name: each row's second value is its name.
      expected.clear();
      for (auto& row : c.block) expected += row[1] + ": ";
    }
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(Rows(block), c.left) << "the stored rows are taken out of the cells";
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(grid->SelectedRows()->Count(), ds->RecordCount()) << "the pasted rows are selected";
    delete ds;
    ds = nullptr;
  }
}

TEST_F(DbGridPasteTest, RowsAreAppendedAtTheEndOrInsertedBeforeTheCurrentRecordInTheirOrder) {
  Show(memory, 3);
  ds->Last();
  ds->Next();
  ASSERT_TRUE(ds->Eof());
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "10"}, {"B", "11"}}));
  EXPECT_EQ(Table(), "R01:1 R02:2 R03:3 A:10 B:11 ");
  ds->First();
  ds->Next();
  kuv->PasteCells(Block({{"Name", "Qty"}, {"X", "20"}, {"Y", "21"}}));
  EXPECT_EQ(Table(), "R01:1 X:20 Y:21 R02:2 R03:3 A:10 B:11 ");
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R02") << "the record after the pasted rows";
  ASSERT_EQ(grid->SelectedRows()->Count(), 2) << "only this paste's rows";
  EXPECT_TRUE(grid->SelectedRows()->Compare(grid->SelectedRows()->Items(0), grid->SelectedRows()->Items(1)) < 0);

  // A 1 x 1 block equal to a title is a title row: nothing is added.
  kuv->PasteCells(Block({{"Qty"}}));
  EXPECT_EQ(ds->RecordCount(), 7);
}

TEST_F(DbGridPasteTest, ValuesAreWrittenByTypeOrAsText) {
  Show(memory, 0);
  kuv->SetBoolDisplayValues("Ja;Nein");
  auto* cells = new TkuvHeadedCells(5, 3);
  ComPtr<IkuvCells> block(cells->AsColumnar());
  const char* titles[] = {"Name", "Qty", "Member", "Price", "Born"};
  for (int c = 0; c < 5; ++c) cells->SetTitle(c, titles[c]);
  cells->SetValue(0, 0, Variant(int32_t{42}));      // integer into a string field: as text
  cells->SetValue(1, 0, Variant(String("17")));     // text into an integer field: converted
  cells->SetValue(2, 0, Variant(true));             // boolean into a boolean field
  cells->SetValue(3, 0, Variant(2.5));
  cells->SetValue(4, 0, Variant::Date(46000));
  cells->SetValue(0, 1, Variant(true));             // boolean into a string field: its text
  cells->SetValue(1, 1, Variant(String("many")));   // not a number: the row fails
  cells->SetValue(0, 2, Variant(String("Zed")));
  kuv->PasteCells(block);
  ASSERT_EQ(ds->RecordCount(), 2);
  ds->First();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "42");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 17);
  EXPECT_TRUE(ds->FieldByName("Member")->AsBoolean());
  EXPECT_EQ(ds->FieldByName("Price")->AsFloat(), 2.5);
  EXPECT_EQ(ds->FieldByName("Born")->AsDateTime(), 46000);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Zed");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'many' is not a valid integer value"), std::string::npos) << errors[0];
  ASSERT_EQ(block->RowCount(), 1);
  EXPECT_EQ(block->GetValue(0, 0).VType(), varBoolean) << "the failed row is kept as it was pasted";
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);
  pe->Open();
  EXPECT_EQ(pe->FieldByName("1")->DisplayText(), "Ja");
  EXPECT_EQ(pe->FieldByName("1")->DisplayLabel(), "Name") << "headed titles label the fields";
  ASSERT_EQ(kuv->LastPasteErrors().size(), 1u);
}

// A workbook's numbers are doubles: into an integer field they are read as their text would
// be, whole ones stored and the others refused, and a field's own text handler still sees them.
TEST_F(DbGridPasteTest, NumbersIntoAnIntegerFieldAreReadAsTheirText) {
  Show(memory, 0);
  auto block = [](const std::vector<double>& qty) {
    auto* cells = new TkuvHeadedCells(2, static_cast<Integer>(qty.size()));
    ComPtr<IkuvCells> ref(cells->AsColumnar());
    cells->SetTitle(0, "Name");
    cells->SetTitle(1, "Qty");
    for (size_t r = 0; r < qty.size(); ++r) {
      cells->SetValue(0, static_cast<Integer>(r), Variant(String(1, static_cast<char>('A' + r))));
      cells->SetValue(1, static_cast<Integer>(r), Variant(qty[r]));
    }
    return ref;
  };
  kuv->PasteCells(block({12.0, 3.5, 1e20, -7.0, 3e9}));
  EXPECT_EQ(Table(), "A:12 D:-7 ");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("'3.5' is not a valid integer value"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("'1E20' is not a valid integer value"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("3000000000"), std::string::npos) << errors[2];

  std::vector<std::string> seen;
  ds->FieldByName("Qty")->OnSetText = [&](TField* f, const String& text) {
    seen.push_back(text);
    f->SetAsInteger(StrToInt(text) * 2);
  };
  kuv->PasteCells(block({5.0}));
  EXPECT_EQ(seen, std::vector<std::string>{"5"});
  EXPECT_EQ(Table(), "A:12 A:10 D:-7 ") << "inserted before the current record";
}

TEST_F(DbGridPasteTest, FailedRowsBecomeThePasteErrorsAndCancelUndoesThePaste) {
  Show(memory, 0);
  int firstAsked = 0, made = 0;
  kuv->OnDbFirstPasteError = [&](TObject*, bool&, bool&) { ++firstAsked; };
  kuv->OnDbPasteErrors = [&](TObject*) { ++made; };
  // The second and the last row fail (Name is required; Qty must be a number).
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"~", "2"}, {"C", "3"}, {"D", "four"}}));
  EXPECT_EQ(Table(), "A:1 C:3 ");
  EXPECT_EQ(grid->SelectedRows()->Count(), 2);
  EXPECT_EQ(firstAsked, 1) << "asked at the first failure only";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(errors.size(), 2u);
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->Name(), "DBGrid1_PasteErrors1");
  EXPECT_EQ(Rows(pe->Cells()), "Name,Qty;,2;D,four;") << "title row and failed rows, in pasted order";
  ASSERT_EQ(kuv->LastPasteErrors().size(), 2u);
  EXPECT_NE(kuv->LastPasteErrors()[0].find("Name"), std::string::npos) << kuv->LastPasteErrors()[0];

  // Not asked when the failing row is the last one.
  firstAsked = 0;
  kuv->PasteCells(Block({{"Name", "Qty"}, {"E", "5"}, {"F", "x"}}));
  EXPECT_EQ(firstAsked, 0);

  // Cancel at the first error deletes what this paste added and makes no paste-errors dataset.
  made = 0;
  kuv->OnDbFirstPasteError = [&](TObject*, bool& suppress, bool& cancel) {
    suppress = true;
    cancel = true;
  };
  std::string before = Table();
  kuv->PasteCells(Block({{"Name", "Qty"}, {"G", "7"}, {"H", "y"}, {"I", "9"}}));
  EXPECT_EQ(Table(), before);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);

  // A paste refused by OnDbBeforePaste changes nothing, not even the selected rows.
  grid->SelectedRows()->List()->Add(ds->Bookmark());
  kuv->OnDbBeforePaste = [](TObject*, const ComPtr<IkuvCells>&, bool& accept) { accept = false; };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"J", "1"}}));
  EXPECT_EQ(Table(), before);
  EXPECT_EQ(grid->SelectedRows()->Count(), 1);
}

TEST_F(DbGridPasteTest, AFailureAfterARowWasStoredEndsThePasteWithoutSkippingARow) {
  // A dataset without transactions cannot undo the stored row (see the SQLite case below).
  memory.Transactions = false;
  Show(memory, 0);
  // Once B is stored, moving on fails.
  int posts = 0;
  ds->AfterPost = [&](TDataSet*) { ++posts; };
  bool failed = false;
  ds->BeforeScroll = [&](TDataSet*) {
    if (posts == 2 && !failed) {
      failed = true;
      throw EDatabaseError("moving on failed");
    }
  };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}));
  // B was stored whole; C and D were not tried and are kept, not lost.
  EXPECT_EQ(Table(), "A:1 B:2 ");
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(Rows(pe->Cells()), "Name,Qty;C,3;D,4;");
  ASSERT_EQ(kuv->LastPasteErrors().size(), 2u);
  EXPECT_EQ(kuv->LastPastedCount(), 2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "moving on failed");

  // The same failure inside Post, after the record was stored.
  ds->BeforeScroll = nullptr;
  ds->AfterPost = [&](TDataSet*) {
    if (++posts == 4) throw EDatabaseError("told too late");
  };
  ds->Last();
  ds->Next();
  kuv->PasteCells(Block({{"Name", "Qty"}, {"E", "5"}, {"F", "6"}, {"G", "7"}}));
  EXPECT_EQ(Table(), "A:1 B:2 E:5 F:6 ");
  EXPECT_EQ(Rows(PasteErrors()->Cells()), "Name,Qty;G,7;");
}

TEST_F(DbGridPasteTest, LookupFieldsAreSetByTheirDisplayedValueAndAnUnknownValueFailsTheRow) {
  auto* cities = new TMemoryDataSet(form);
  cities->FieldDefs().Add("Code", ftInteger);
  cities->FieldDefs().Add("City", ftString, 20);
  cities->Open();
  cities->AppendRecord({Variant(int32_t{1}), Variant(String("Oslo"))});
  cities->AppendRecord({Variant(int32_t{2}), Variant(String("Lima"))});
  ds = new TMemoryDataSet(form);
  ds->FieldDefs().Add("Name", ftString, 20);
  ds->FieldDefs().Add("CityCode", ftInteger);
  ds->Open();
  ds->Close();
  // Persistent fields: the data fields and the lookup.
  for (const char* n : {"Name", "CityCode"}) {
    TField* f = static_cast<TField*>(DefaultFieldClass(n == std::string("Name") ? ftString : ftInteger)->CreateComponent(form));
    f->SetFieldName(n);
    if (n == std::string("Name")) f->SetSize(20);
    f->SetDataSet(ds);
  }
  auto* city = new TStringField(form);
  city->SetFieldName("City");
  city->SetSize(20);
  city->SetFieldKind(fkLookup);
  city->SetKeyFields("CityCode");
  city->SetLookupDataSet(cities);
  city->SetLookupKeyFields("Code");
  city->SetLookupResultField("City");
  city->SetDataSet(ds);
  source->SetDataSet(ds);
  ds->Open();
  kuv->PasteCells(Block({{"Name", "City"}, {"Ann", "lima"}, {"Bob", "Paris"}}));
  ds->First();
  EXPECT_EQ(ds->FieldByName("CityCode")->AsInteger(), 2);
  EXPECT_EQ(ds->FieldByName("City")->AsString(), "Lima");
  EXPECT_EQ(ds->RecordCount(), 1) << "Paris is not a city of the lookup: the row fails";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Paris"), std::string::npos) << errors[0];
  ds->Edit();
  EXPECT_TRUE(kuv->SetLookupField(city, Variant(String("Os")), true));
  EXPECT_EQ(ds->FieldByName("CityCode")->AsInteger(), 1);
  ds->Cancel();
}

TEST_F(DbGridPasteTest, SingleCellsGoThroughTheGridsEditor) {
  Show(memory, 2);
  grid->SetSelectedIndex(2);  // Qty
  grid->SetFocus();
  kuv->PasteCells(Block({{"77"}}));
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsEdit) << "the grid posts it when the user moves on";
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 77);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 2);

  // A text the field refuses is reported, and nothing is left half typed.
  kuv->PasteCells(Block({{"abc"}}));
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 77);
  EXPECT_EQ(kuv->DragOriginColumn(), -1) << "a move whose drop failed keeps its source";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "single: 'abc' is not a valid integer value for field 'Qty'");
  EXPECT_TRUE(Application->ShownExceptions().empty()) << "reported through OnDbSetError only";
}

// The SQLite table of the paste tests: a key, NOT NULL, UNIQUE, CHECK and STRICT types.
struct ConstrainedTable {
  TempFolder folder;
  std::string file = folder / "shop.db";
  ConstrainedTable() {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE items (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Qty INTEGER "
                 "CONSTRAINT qty_positive CHECK (Qty > 0), Price REAL, Born TEXT) STRICT;"
                 "INSERT INTO items (Name, Qty) VALUES ('Old', 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Name:Qty of every row, read with the library itself.
  std::string Rows() const {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Name, Qty FROM items ORDER BY ID", -1, &st, nullptr);
    std::string s;
    while (sqlite3_step(st) == SQLITE_ROW)
      s += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ":" +
           (sqlite3_column_type(st, 1) == SQLITE_NULL ? "" : std::to_string(sqlite3_column_int(st, 1))) + " ";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
  }
};

TEST_F(DbGridPasteTest, SQLiteConstraintViolationsGoToThePasteErrorsAndAreCorrectedAndPastedAgain) {
  ConstrainedTable table;
  OpenSQLiteItems(table.file);
  ds->Last();
  ds->Next();
  kuv->PasteCells(Block({{"Name", "Qty", "Price"},
                         {"Tea", "2", "1.5"},
                         {"~", "3", "1"},       // NOT NULL
                         {"Old", "4", "1"},     // UNIQUE
                         {"Jam", "0", "1"},     // CHECK
                         {"Oil", "5", "cheap"}, // type
                         {"Rye", "6", "2"}}));
  EXPECT_EQ(table.Rows(), "Old:1 Tea:2 Rye:6 ") << "stored, committed, nothing else";
  ASSERT_EQ(kuv->LastPasteErrors().size(), 4u);
  std::string reasons;
  for (const String& r : kuv->LastPasteErrors()) reasons += r + "\n";
  for (const char* what : {"'Name' must have a value", "UNIQUE", "qty_positive", "cheap"})
    EXPECT_NE(reasons.find(what), std::string::npos) << what << " in\n" << reasons;

  // The user corrects the failed rows in a second grid and pastes them again.
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);
  TDBGrid* errorsGrid = ShowInSecondGrid(pe);
  pe->Open();
  EXPECT_EQ(errorsGrid->Columns()->Items(0)->Title()->Caption(), "Name");
  auto fix = [&](int recNo, const char* field, const char* text) {
    pe->SetRecNo(recNo);
    pe->Edit();
    pe->FieldByName(field)->SetText(text);
    pe->Post();
  };
  fix(2, "1", "Salt");
  fix(3, "1", "Oats");
  fix(4, "2", "8");
  fix(5, "3", "3.25");
  ComPtr<IkuvCells> again = Block({{"Name", "Qty", "Price"}});
  {
    // What copying the errors grid gives: its titles, then the corrected rows.
    auto* cells = new TkuvCells(3, pe->RecordCount());
    again = ComPtr<IkuvCells>(cells->AsCells());
    int r = 0;
    for (pe->First(); !pe->Eof(); pe->Next(), ++r)
      for (int c = 0; c < 3; ++c) cells->SetValue(c, r, Variant(pe->Fields()[c]->Text()));
  }
  kuv->PasteCells(again);
  EXPECT_EQ(table.Rows(), "Old:1 Tea:2 Rye:6 Salt:3 Oats:4 Jam:8 Oil:5 ");
  EXPECT_EQ(kuv->LastPastedCount(), 4);
  EXPECT_TRUE(kuv->LastPasteErrors().empty());
}

// A SQLite file of its own made with Sql.
struct SQLiteFileOf {
  TempFolder folder;
  std::string file = folder / "data.db";
  explicit SQLiteFileOf(const std::string& Sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // What another connection reads with Select: "|" between values, " " after each row.
  std::string Query(const std::string& Select) const { return QuerySQLiteFile(file, Select, " "); }
};

// Each conflict clause of a UNIQUE column, pasted into with a row that breaks it between two
// that do not: what the package reports, what the dataset shows and what the file holds.
TEST_F(DbGridPasteTest, SQLiteConflictClausesAreObeyedAndReportedTruthfully) {
  struct Case {
    const char* clause;
    int stored;
    const char* kept;  // the paste-errors rows
    const char* file;  // Name:Qty in ID order, also what the grid shows
  } cases[] = {
      {"ABORT", 2, "Name,Qty;Old,2;", "Old:1 A:1 B:3 "},
      {"FAIL", 2, "Name,Qty;Old,2;", "Old:1 A:1 B:3 "},
      {"IGNORE", 2, "Name,Qty;Old,2;", "Old:1 A:1 B:3 "},
      {"REPLACE", 3, "", "A:1 Old:2 B:3 "},
      // The clause rolls back the paste's transaction: A goes with it, B is not tried.
      {"ROLLBACK", 0, "Name,Qty;A,1;Old,2;B,3;", "Old:1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clause);
    errors.clear();
    kuv->FreeAndNilPasteErrors();
    SQLiteFileOf db(std::string("CREATE TABLE items (ID INTEGER PRIMARY KEY, Name TEXT UNIQUE ON CONFLICT ") +
                    c.clause + ", Qty INTEGER); INSERT INTO items (Name, Qty) VALUES ('Old', 1);");
    auto* sq = OpenSQLiteItems(db.file);
    ds->Last();
    ds->Next();
    kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"Old", "2"}, {"B", "3"}}));
    const std::string file = db.Query("SELECT Name || ':' || Qty FROM items ORDER BY ID");
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(Table(), file) << "the grid shows what the file holds";
    EXPECT_EQ(kuv->LastPastedCount(), c.stored);
    EXPECT_EQ(grid->SelectedRows()->Count(), c.stored);
    EXPECT_FALSE(sq->InTransaction());
    TkuvCellsDataSet* pe = PasteErrors();
    EXPECT_EQ(pe ? Rows(pe->Cells()) : "", c.kept);
    EXPECT_EQ(errors.size(), c.stored == 3 ? 0u : 1u);
    if (c.stored == 0) {
      ASSERT_EQ(kuv->LastPasteErrors().size(), 3u);
      EXPECT_NE(kuv->LastPasteErrors()[0].find("the transaction was rolled back"), std::string::npos)
          << kuv->LastPasteErrors()[0];
      // Nothing is left open: the next paste commits as usual.
      kuv->PasteCells(Block({{"Name", "Qty"}, {"C", "5"}}));
      EXPECT_EQ(kuv->LastPastedCount(), 1);
      EXPECT_EQ(db.Query("SELECT Name || ':' || Qty FROM items ORDER BY ID"), "Old:1 C:5 ");
      EXPECT_FALSE(sq->InTransaction());
    }
    source->SetDataSet(nullptr);
    delete sq;
  }
}

// Another connection reading the file when the paste commits: the commit waits its busy
// timeout, then the whole paste is undone and every row kept with the reason; the application
// hears of it and later pastes commit.
TEST_F(DbGridPasteTest, SQLiteCommitThatAReaderBlocksLosesNoRow) {
  ConstrainedTable table;
  auto* sq = OpenSQLiteItems(table.file);
  sq->SetBusyTimeout(20);
  ds->Last();
  ds->Next();
  int made = 0;
  kuv->OnDbPasteErrors = [&](TObject*) { ++made; };
  sqlite3* reader = nullptr;
  sqlite3_open(table.file.c_str(), &reader);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM items;", nullptr, nullptr, nullptr), SQLITE_OK);
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(kuv->LastPastedCount(), 0);
  EXPECT_FALSE(sq->InTransaction());
  EXPECT_EQ(Table(), "Old:1 ") << "the dataset shows none of the undone rows";
  EXPECT_EQ(grid->SelectedRows()->Count(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("is locked"), std::string::npos) << errors[0];
  EXPECT_EQ(made, 1);
  ASSERT_NE(PasteErrors(), nullptr);
  EXPECT_EQ(Rows(PasteErrors()->Cells()), "Name,Qty;A,1;B,2;");
  ASSERT_EQ(kuv->LastPasteErrors().size(), 2u);
  for (const String& reason : kuv->LastPasteErrors()) EXPECT_NE(reason.find("is locked"), std::string::npos) << reason;
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(table.Rows(), "Old:1 ");

  kuv->PasteCells(Block({{"Name", "Qty"}, {"C", "3"}}));
  EXPECT_EQ(kuv->LastPastedCount(), 1);
  EXPECT_FALSE(sq->InTransaction());
  EXPECT_EQ(table.Rows(), "Old:1 C:3 ");
}

// A block that leaves columns out stores their DEFAULTs, and the grid shows them.
TEST_F(DbGridPasteTest, SQLiteColumnsLeftOutOfTheBlockGetTheirDefaults) {
  SQLiteFileOf db("CREATE TABLE items (ID INTEGER PRIMARY KEY, Name TEXT, Status TEXT NOT NULL DEFAULT 'new', "
                  "Qty INTEGER DEFAULT 1)");
  OpenSQLiteItems(db.file);
  kuv->PasteCells(Block({{"Name"}, {"A"}, {"B"}}));
  EXPECT_EQ(kuv->LastPastedCount(), 2);
  EXPECT_TRUE(kuv->LastPasteErrors().empty());
  EXPECT_EQ(db.Query("SELECT Name, Status, Qty FROM items ORDER BY ID"), "A|new|1 B|new|1 ");
  ds->First();
  EXPECT_EQ(ds->FieldByName("Status")->AsString(), "new");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 1);
}

// The documented workflow with default settings: paste, correct the failed rows in a grid
// showing the paste errors, Select All, Copy, and Paste into the main grid again. Exactly the
// corrected rows are stored; the title record of the paste errors is not.
TEST_F(DbGridPasteTest, SQLiteCorrectedRowsCopiedFromThePasteErrorsGridArePastedAlone) {
  SQLiteFileOf db("CREATE TABLE items (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Unit TEXT NOT NULL);"
                  "INSERT INTO items (Name, Unit) VALUES ('Old', 'box');");
  OpenSQLiteItems(db.file);
  AddDefaultFormats(kuv);
  ds->Last();
  ds->Next();
  kuv->PasteCells(Block({{"Name", "Unit"}, {"Tea", "bag"}, {"Old", "jar"}, {"Jam", "~"}}));
  ASSERT_EQ(kuv->LastPastedCount(), 1);
  EXPECT_EQ(errors.size(), 2u);
  errors.clear();
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);

  TDBGrid* errorsGrid = ShowInSecondGrid(pe);
  errorsGrid->SetOptions(errorsGrid->Options() + TDBGridOptions{dgMultiSelect});
  auto* errorsKuv = new TkuvDbGrid(form);
  AddDefaultFormats(errorsKuv);
  errorsKuv->SetControl(errorsGrid);
  pe->Open();
  ASSERT_EQ(pe->RecordCount(), 3) << "the title row and the two failed rows";
  pe->SetRecNo(2);
  pe->Edit();
  pe->FieldByName("1")->SetText("Oats");
  pe->Post();
  pe->SetRecNo(3);
  pe->Edit();
  pe->FieldByName("2")->SetText("tin");
  pe->Post();
  errorsGrid->SetFocus();
  SendMessage(errorsGrid->Handle(), EM_SETSEL, 0, -1);
  SendMessage(errorsGrid->Handle(), WM_COPY, 0, 0);
  grid->SetFocus();
  ds->Last();
  ds->Next();
  SendMessage(grid->Handle(), WM_PASTE, 0, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(kuv->LastPastedCount(), 2);
  EXPECT_EQ(db.Query("SELECT Name || ':' || Unit FROM items ORDER BY ID"), "Old:box Tea:bag Oats:jar Jam:tin ");
}

TEST_F(DbGridPasteTest, SQLiteCancelAtTheFirstErrorLeavesTheTableAsItWas) {
  ConstrainedTable table;
  auto* sq = OpenSQLiteItems(table.file);
  kuv->OnDbFirstPasteError = [](TObject*, bool&, bool& cancel) { cancel = true; };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}, {"Old", "3"}, {"C", "4"}}));
  EXPECT_EQ(table.Rows(), "Old:1 ");
  EXPECT_FALSE(sq->InTransaction());
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(PasteErrors(), nullptr);

  // Inside the application's own transaction the paste is a savepoint of it.
  sq->StartTransaction();
  kuv->PasteCells(Block({{"Name", "Qty"}, {"D", "1"}, {"Old", "3"}, {"E", "4"}}));
  EXPECT_TRUE(sq->InTransaction());
  sq->Commit();
  EXPECT_EQ(table.Rows(), "Old:1 ");
}

TEST_F(DbGridPasteTest, SQLiteUndoesARowWhosePasteFailedAfterItWasStored) {
  ConstrainedTable table;
  auto* sq = OpenSQLiteItems(table.file);
  ds->Last();
  ds->Next();
  int posts = 0;
  bool failed = false;
  ds->AfterPost = [&](TDataSet*) { ++posts; };
  ds->BeforeScroll = [&](TDataSet*) {
    if (posts == 2 && !failed) {
      failed = true;
      throw EDatabaseError("moving on failed");
    }
  };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}, {"C", "3"}}));
  EXPECT_EQ(table.Rows(), "Old:1 A:1 ") << "B is rolled back to its savepoint, not half kept";
  EXPECT_FALSE(sq->InTransaction());
  ASSERT_NE(PasteErrors(), nullptr);
  EXPECT_EQ(Rows(PasteErrors()->Cells()), "Name,Qty;B,2;C,3;");
  ASSERT_EQ(kuv->LastPasteErrors().size(), 2u);
  EXPECT_EQ(kuv->LastPasteErrors()[0], "moving on failed");
  EXPECT_EQ(grid->SelectedRows()->Count(), 1);
}

TEST_F(DbGridPasteTest, AnotherProgramsWorkbookAndTextArePastedThroughTheClipboard) {
  TempFolder folder;
  std::string xls = folder / "book.xls";
  ProgramResult made = RunProgram("/usr/bin/python3", {"-c",
                                   "import xlwt,sys\n"
                                   "b=xlwt.Workbook();s=b.add_sheet('S')\n"
                                   "for r,row in enumerate([('Qty','Name'),(5,'Wb1'),(6.0,'Wb2')]):\n"
                                   "  [s.write(r,c,v) for c,v in enumerate(row)]\n"
                                   "b.save(sys.argv[1])\n",
                                   xls});
  ASSERT_EQ(made.ExitCode, 0) << "python3-xlwt is needed: " << made.Errors;
  Show(memory, 0);
  (new TkuvInBiff8(form))->SetController(kuv);
  (new TkuvInUnicodeText(form))->SetController(kuv);
  std::ifstream in(xls, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  PlaceOtherProgramData({{MakeFormatEtc(RegisterClipboardFormatA("Biff8")), bytes}});
  grid->SetFocus();
  SendMessage(grid->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Table(), "Wb1:5 Wb2:6 ");
  ds->Last();
  ds->Next();

  std::u16string tsv = u"Name\tQty\r\nTx1\t7\r\n";
  PlaceOtherProgramData({{MakeFormatEtc(CF_UNICODETEXT),
                          std::string(reinterpret_cast<const char*>(tsv.c_str()), (tsv.size() + 1) * sizeof(char16_t))}});
  SendMessage(grid->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Table(), "Wb1:5 Wb2:6 Tx1:7 ");
}

TEST_F(DbGridPasteTest, ThePasteErrorsDatasetIsReplacedKeptOrFreedAsItsViewersGo) {
  Show(memory, 0);
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "x"}}));
  TkuvCellsDataSet* first = PasteErrors();
  ASSERT_NE(first, nullptr);

  // Shown in another window's grid.
  auto* other = new TForm(nullptr);
  auto* otherSource = new TDataSource(other);
  auto* otherGrid = new TDBGrid(other);
  otherGrid->SetParent(other);
  otherGrid->SetDataSource(otherSource);
  otherSource->SetDataSet(first);
  first->Open();
  other->Show();

  // Kept: the old rows stay, and the lost rows are counted.
  int lost = -1, made = 0;
  kuv->OnDbPasteErrorsLocked = [](TObject*, bool& replace) { replace = false; };
  kuv->OnDbPasteErrorsLost = [&](TObject*, Integer n) { lost = n; };
  kuv->OnDbPasteErrors = [&](TObject*) { ++made; };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"B", "y"}, {"C", "z"}}));
  EXPECT_EQ(PasteErrors(), first);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(lost, 2);

  // Replaced: the other grid shows the new rows without being re-linked.
  kuv->OnDbPasteErrorsLocked = nullptr;
  kuv->PasteCells(Block({{"Name", "Qty"}, {"D", "w"}}));
  TkuvCellsDataSet* second = PasteErrors();
  ASSERT_NE(second, first);
  EXPECT_EQ(otherSource->DataSet(), second);
  EXPECT_TRUE(second->Active());
  EXPECT_EQ(otherGrid->Columns()->Items(0)->Field()->DataSet(), second);
  Application->ProcessMessages();  // the old one is freed once its message comes back
  EXPECT_EQ(grid->FindComponent("DBGrid1_PasteErrors1"), nullptr);

  // A foreign pointer in the deferred message is not freed.
  SendMessage(grid->Handle(), ZvDeferFreePasteErrors, reinterpret_cast<WPARAM>(otherSource), 0);
  EXPECT_EQ(otherSource->DataSet(), second);

  // Closing the window that shows it releases it.
  delete other;
  second->Next();
  Application->ProcessMessages();
  EXPECT_EQ(PasteErrors(), nullptr);
  EXPECT_EQ(grid->ComponentCount(), 0) << "freed, not only forgotten";

  // Deleting the last failed row makes the dataset no longer handed out.
  kuv->PasteCells(Block({{"Name", "Qty"}, {"E", "v"}}));
  TkuvCellsDataSet* third = PasteErrors();
  ASSERT_NE(third, nullptr);
  third->Open();
  third->SetRecNo(2);
  third->Delete();
  EXPECT_EQ(PasteErrors(), third) << "the title row is left";
  third->Delete();
  EXPECT_EQ(PasteErrors(), nullptr);
  delete grid;  // the grid goes first: its datasets go with it, and nothing is freed twice
  grid = nullptr;
  Application->ProcessMessages();
}

}  // namespace
