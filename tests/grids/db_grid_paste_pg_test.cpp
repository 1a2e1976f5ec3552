// Block paste into a PostgreSQL table through the data-aware grid, as on SQLite: titles in
// another order and aliases, constraint failures with the server's reasons kept in the
// paste-errors dataset, corrected and pasted again, Cancel at the first error leaving the table
// exactly as it was, and a server that goes away in the middle of a paste.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "db/dbgrids.h"
#include "db/pg_dataset.h"
#include "grids/cells_dataset.h"
#include "grids/db_grid.h"
#include "ole/clipboard.h"
#include "support/cells_block.h"
#include "support/dataset_fixtures.h"
#include "support/pg_cluster.h"
#include "vcl/forms.h"

namespace {

// A table "items" on the test cluster with a key the server numbers, NOT NULL, UNIQUE and
// CHECK, shown in a data-aware grid with the package's controller.
class PgGridPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster = &RequirePgCluster();
    database = cluster->NewDatabase();
    cluster->Exec(database,
                  "CREATE TABLE items (\"ID\" serial PRIMARY KEY, \"Name\" text NOT NULL UNIQUE, \"Qty\" integer "
                  "CONSTRAINT qty_positive CHECK (\"Qty\" > 0), \"Price\" double precision, \"Born\" date);"
                  "INSERT INTO items (\"Name\", \"Qty\") VALUES ('Old', 1);");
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
    ds = new TPgDataSet(form);
    ds->SetConnectionString(cluster->ConnInfo(database));
    ds->SetTableName("items");
    source->SetDataSet(ds);
    form->Show();
    ds->Open();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    Application->ClearShownExceptions();
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }
  // Name:Qty of every row, read by another session: what the server holds.
  std::string Stored() {
    return cluster->Scalar(database,
                           "SELECT string_agg(\"Name\" || ':' || coalesce(\"Qty\"::text, ''), ' ' ORDER BY \"ID\") FROM items");
  }
  TkuvCellsDataSet* PasteErrors() {
    return reinterpret_cast<TkuvCellsDataSet*>(SendMessage(grid->Handle(), ZvGetPasteErrors, 0, 0));
  }

  PgCluster* cluster = nullptr;
  std::string database;
  TForm* form = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  TkuvDbGrid* kuv = nullptr;
  TPgDataSet* ds = nullptr;
  std::vector<std::string> errors;
};

TEST_F(PgGridPasteTest, TitlesInAnotherOrderAndAliasesFindTheirColumns) {
  kuv->TitleAliases()->Add("Article=Name");
  ds->Last();
  ds->Next();
  kuv->PasteCells(Block({{"qty", "ARTICLE", "Born"}, {"7", "Ann", "2024-02-29"}, {"8", "Bob", "~"}}));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Stored(), "Old:1 Ann:7 Bob:8");
  EXPECT_EQ(cluster->Scalar(database, "SELECT \"Born\" FROM items WHERE \"Name\" = 'Ann'"), "2024-02-29");
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(kuv->LastPastedCount(), 2);
}

TEST_F(PgGridPasteTest, ConstraintViolationsGoToThePasteErrorsAndAreCorrectedAndPastedAgain) {
  ds->Last();
  ds->Next();
  kuv->PasteCells(Block({{"Name", "Qty", "Price"},
                         {"Tea", "2", "1.5"},
                         {"~", "3", "1"},       // NOT NULL
                         {"Old", "4", "1"},     // UNIQUE
                         {"Jam", "0", "1"},     // CHECK
                         {"Oil", "5", "cheap"}, // type
                         {"Rye", "6", "2"}}));
  EXPECT_EQ(Stored(), "Old:1 Tea:2 Rye:6") << "stored, committed, nothing else";
  ASSERT_EQ(kuv->LastPasteErrors().size(), 4u);
  std::string reasons;
  for (const String& r : kuv->LastPasteErrors()) reasons += r + "\n";
  for (const char* what : {"'Name' must have a value", "column 'Name' violates the UNIQUE constraint",
                           "column 'Qty' violates the CHECK qty_positive constraint", "cheap"})
    EXPECT_NE(reasons.find(what), std::string::npos) << what << " in\n" << reasons;

  // The user corrects the failed rows in the paste-errors dataset and pastes them again.
  TkuvCellsDataSet* pe = PasteErrors();
  ASSERT_NE(pe, nullptr);
  pe->Open();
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
  auto* cells = new TkuvCells(3, pe->RecordCount());
  ComPtr<IkuvCells> again(cells->AsCells());
  int r = 0;
  for (pe->First(); !pe->Eof(); pe->Next(), ++r)
    for (int c = 0; c < 3; ++c) cells->SetValue(c, r, Variant(pe->Fields()[c]->Text()));
  kuv->PasteCells(again);
  EXPECT_EQ(Stored(), "Old:1 Tea:2 Rye:6 Salt:3 Oats:4 Jam:8 Oil:5");
  EXPECT_EQ(kuv->LastPastedCount(), 4);
  EXPECT_TRUE(kuv->LastPasteErrors().empty());
}

TEST_F(PgGridPasteTest, CancelAtTheFirstErrorLeavesTheTableAsItWas) {
  kuv->OnDbFirstPasteError = [](TObject*, bool&, bool& cancel) { cancel = true; };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}, {"Old", "3"}, {"C", "4"}}));
  EXPECT_EQ(Stored(), "Old:1");
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(PasteErrors(), nullptr);

  // Inside the application's own transaction the paste is a savepoint of it.
  ds->StartTransaction();
  kuv->PasteCells(Block({{"Name", "Qty"}, {"D", "1"}, {"Old", "3"}, {"E", "4"}}));
  EXPECT_TRUE(ds->InTransaction());
  ds->Commit();
  EXPECT_EQ(Stored(), "Old:1");
}

// The server goes away after two rows: the paste ends with a clear error, the server holds
// nothing of it (the transaction died with the connection) and no row is lost: the rows not
// committed are all in the paste errors.
TEST_F(PgGridPasteTest, AServerThatGoesAwayMidPasteLosesNoRowAndStoresNothingHalf) {
  ds->Last();
  ds->Next();
  int posts = 0;
  ds->AfterPost = [&](TDataSet*) {
    if (++posts == 2) {
      cluster->StopNow();
      cluster->Start();
    }
  };
  kuv->PasteCells(Block({{"Name", "Qty"}, {"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}));
  ds->AfterPost = nullptr;
  EXPECT_EQ(Stored(), "Old:1") << "nothing of the paste is half stored";
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  for (const TShownException& e : Application->ShownExceptions()) all += e.Message + "\n";
  EXPECT_NE(all.find("connection to the server was lost"), std::string::npos) << all;
  ASSERT_NE(PasteErrors(), nullptr);
  EXPECT_EQ(Rows(PasteErrors()->Cells()), "Name,Qty;A,1;B,2;C,3;D,4;") << "every row not committed is kept";
}

}  // namespace
