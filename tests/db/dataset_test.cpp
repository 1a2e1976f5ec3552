// The dataset contract, run against the in-memory, the SQLite and the PostgreSQL dataset alike.
#include <algorithm>
#include <memory>

#include "rtl/classes.h"
#include "support/dataset_fixtures.h"

// The fixture is templated over a maker, so each test runs once per type in Makers. The tests
// expect record n to have ID n, Qty n and Name "R" followed by n in two digits; record 4 is R04
// with Qty 4.
template <class Maker>
class DataSetContract : public ::testing::Test {
 protected:
  // Each test gets a new owner. Datasets and fields created with it go away when the fixture is
  // destroyed.
  void SetUp() override { owner = std::make_unique<TComponent>(nullptr); }
  // Makes a dataset with the given number of rows and opens it, leaving the cursor on the first
  // record.
  TDataSet* Open(int rows) {
    TDataSet* ds = maker.Make(owner.get(), rows);
    ds->Open();
    return ds;
  }
  // The Name of every record in dataset order, leaving the cursor on the first.
  static std::vector<std::string> Names(TDataSet* ds) {
    std::vector<std::string> names;
    for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(ds->FieldByName("Name")->AsString());
    // The cursor is moved back to the first record so the caller's position does not depend on
    // this loop running to Eof.
    ds->First();
    return names;
  }

  Maker maker;
  std::unique_ptr<TComponent> owner;
};

using Makers = ::testing::Types<MemoryMaker, SQLiteMaker, PgMaker>;
TYPED_TEST_SUITE(DataSetContract, Makers);

TYPED_TEST(DataSetContract, NavigatesWithBofEofAndRecNo) {
  TDataSet* ds = this->Open(5);
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 1);
  // MoveBy returns how many records it actually moved: from record 1, +3 reaches record 4.
  EXPECT_EQ(ds->MoveBy(3), 3);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R04");
  EXPECT_EQ(ds->RecNo(), 4);
  // From record 4 only 1 step of 10 is possible. The cursor stays on record 5 (Qty 5) with Eof
  // set. Going back by 10 from there moves 4 steps to record 1.
  EXPECT_EQ(ds->MoveBy(10), 1);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 5);
  EXPECT_EQ(ds->MoveBy(-10), -4);
  EXPECT_TRUE(ds->Bof());
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 5);
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R02");
  // Both 0 and 99 lie outside 1..5, so the cursor stays on record 2.
  ds->SetRecNo(0);
  ds->SetRecNo(99);
  EXPECT_EQ(ds->RecNo(), 2) << "numbers outside 1..RecordCount are ignored";
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
}

TYPED_TEST(DataSetContract, EmptyDataSetIsBofAndEof) {
  TDataSet* ds = this->Open(0);
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof() && ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
  // With no record there is nothing to mark, so the bookmark is an empty string.
  EXPECT_TRUE(ds->Bookmark().empty());
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TYPED_TEST(DataSetContract, EditCancelPostAndMovingPostsThePendingEdit) {
  TDataSet* ds = this->Open(3);
  ds->Edit();
  EXPECT_EQ(ds->State(), dsEdit);
  ds->FieldByName("Name")->SetAsString("Changed");
  // Cancel throws away the unposted change, so Name reads R01 again.
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R01");

  ds->Edit();
  ds->FieldByName("Qty")->SetAsInteger(77);
  ds->Next();  // posts
  EXPECT_EQ(ds->State(), dsBrowse);
  // Closing and reopening re-reads from the store, which shows that the move really posted Qty 77.
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 77) << "the edit was posted, and kept";
}

TYPED_TEST(DataSetContract, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd) {
  TDataSet* ds = this->Open(3);
  // With the cursor on R02, Insert places the new record before it. Append always goes after R03.
  ds->Next();
  ds->Insert();
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("Name")->SetAsString("Ins");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Ins") << "the posted record is current";
  // The new record's ID must be greater than 3, the highest of the three existing IDs.
  EXPECT_GT(ds->FieldByName("ID")->AsInteger(), 3) << "the new record got its own key";
  ds->Append();
  ds->FieldByName("Name")->SetAsString("App");
  ds->Post();
  EXPECT_EQ(this->Names(ds), (std::vector<std::string>{"R01", "Ins", "R02", "R03", "App"}));
  EXPECT_EQ(ds->RecordCount(), 5);
}

TYPED_TEST(DataSetContract, CancelledInsertAddsNothing) {
  TDataSet* ds = this->Open(2);
  // The cursor is on R02 before Insert, and after Cancel it returns there.
  ds->Last();
  ds->Insert();
  ds->FieldByName("Name")->SetAsString("Gone");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R02");
  EXPECT_EQ(ds->RecordCount(), 2);
}

TYPED_TEST(DataSetContract, DeleteMovesToTheNextRecordOrThePriorAtTheEnd) {
  TDataSet* ds = this->Open(3);
  ds->Next();
  // Deleting R02 moves to the next record, R03. Deleting R03, now last, moves back to R01.
  // Deleting R01 leaves the dataset empty.
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R03");
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R01");
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
}

TYPED_TEST(DataSetContract, BookmarksSurviveInsertsAndDeletesAndCompareInDatasetOrder) {
  TDataSet* ds = this->Open(5);
  // Bookmarks taken here: b2 on R02, b4 on R04 and b5 on R05.
  ds->MoveBy(1);
  TBookmarkStr b2 = ds->Bookmark();
  ds->MoveBy(2);
  TBookmarkStr b4 = ds->Bookmark();
  ds->Last();
  TBookmarkStr b5 = ds->Bookmark();

  // Insert a record before R02 and delete R03: the bookmarks still find their records.
  ds->SetBookmark(b2);
  // "New" goes in before R02. Prior from R04 still reaches R03, which is then bookmarked and
  // deleted.
  ds->Insert();
  ds->FieldByName("Name")->SetAsString("New");
  ds->Post();
  TBookmarkStr bNew = ds->Bookmark();
  ds->SetBookmark(b4);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R03");
  TBookmarkStr b3 = ds->Bookmark();
  ds->Delete();

  ds->First();
  ds->SetBookmark(b4);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R04");
  ds->SetBookmark(b2);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R02");
  EXPECT_TRUE(ds->BookmarkValid(b2));
  EXPECT_FALSE(ds->BookmarkValid(b3));
  // The bookmark of a deleted record is invalid, and going to it throws.
  EXPECT_THROW(ds->SetBookmark(b3), EDatabaseError);

  // Comparisons follow dataset order: -1, 0 or 1. An empty bookmark sorts after any real one, and
  // two empty ones are equal.
  EXPECT_EQ(ds->CompareBookmarks(bNew, b2), -1) << "the inserted record comes first";
  EXPECT_EQ(ds->CompareBookmarks(b5, b4), 1);
  EXPECT_EQ(ds->CompareBookmarks(b4, b4), 0);
  EXPECT_EQ(ds->CompareBookmarks(b4, ""), -1);
  EXPECT_EQ(ds->CompareBookmarks("", ""), 0);
}

TYPED_TEST(DataSetContract, BufferWindowScrollsLikeTheDataLinksExpect) {
  TDataSet* ds = this->Open(20);
  TDataSource src(nullptr);
  RecordingLink link;
  // The link asks for 5 buffers, and the dataset's BufferCount follows it once the link is active.
  link.SetBufferCount(5);
  link.SetDataSource(&src);
  src.SetDataSet(ds);
  ASSERT_TRUE(link.Active());
  EXPECT_EQ(ds->BufferCount(), 5);
  EXPECT_EQ(link.RecordCount(), 5);
  EXPECT_EQ(link.ActiveRecord(), 0);

  // Inside the window only the active record moves; past its end the window scrolls.
  link.Clear();
  EXPECT_EQ(ds->MoveBy(4), 4);
  EXPECT_EQ(link.ActiveRecord(), 4);
  EXPECT_EQ(link.Scrolls, std::vector<int>({0}));
  link.Clear();
  // The cursor goes from record 5 in row 4 to record 7. The window scrolls by 2 and the active row
  // stays 4, so the window now holds records 3 to 7.
  EXPECT_EQ(ds->MoveBy(2), 2);
  EXPECT_EQ(link.ActiveRecord(), 4);
  EXPECT_EQ(link.Scrolls, std::vector<int>({2})) << "the link's rows moved up by two";
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 7);

  // Every row of the window holds consecutive records: R03 .. R07.
  int saved = link.ActiveRecord();
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 3 + row) << "row " << row;
  }
  // The active row is restored so the next MoveBy starts from record 7.
  link.SetActiveRecord(saved);

  // Back up to the window's top, then one further: the window scrolls the other way.
  EXPECT_EQ(ds->MoveBy(-4), -4);
  EXPECT_EQ(link.ActiveRecord(), 0);
  link.Clear();
  EXPECT_EQ(ds->MoveBy(-1), -1);
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_EQ(link.Scrolls, std::vector<int>({-1}));
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 2);

  // Going to a bookmark centres its record in the window.
  ds->Last();
  EXPECT_EQ(link.ActiveRecord(), 4);
  ds->MoveBy(-10);
  TBookmarkStr b = ds->Bookmark();
  ds->First();
  ds->SetBookmark(b);
  EXPECT_EQ(ds->ActiveRecord(), 2);
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 10);
  src.SetDataSet(nullptr);
  EXPECT_FALSE(link.Active());
}

TYPED_TEST(DataSetContract, DataLinksSeeStateFieldAndDisabledControls) {
  // The dataset is made but not opened, so the link stays inactive until Open sends "active".
  TDataSet* ds = this->maker.Make(this->owner.get(), 3);
  TDataSource src(nullptr);
  src.SetDataSet(ds);
  RecordingLink link;
  link.SetDataSource(&src);
  EXPECT_FALSE(link.Active());
  ds->Open();
  EXPECT_EQ(link.Log, std::vector<std::string>({"active"}));

  link.Clear();
  // Edit on the link puts the dataset into edit mode. The expected log shows check and state
  // events around each change, a field event for Qty, update before the post, and a final changed.
  EXPECT_TRUE(link.Edit());
  ds->FieldByName("Qty")->SetAsInteger(5);
  ds->Post();
  EXPECT_EQ(link.Log, std::vector<std::string>(
                          {"check", "editing", "record", "field Qty", "update", "check", "browsing", "changed"}));

  // Disabled controls hear nothing; enabling again tells them once, with nesting.
  link.Clear();
  // Disabling is counted: after two disables, one enable still keeps the link silent. The second
  // enable sends a single "changed" for both moves.
  ds->DisableControls();
  ds->DisableControls();
  ds->Next();
  ds->Next();
  ds->EnableControls();
  EXPECT_TRUE(link.Log.empty());
  ds->EnableControls();
  EXPECT_EQ(link.Log, std::vector<std::string>({"changed"}));

  // A read-only link does not start editing.
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), dsBrowse);
  link.SetReadOnly(false);
  // With AutoEdit off on the data source, the link cannot start editing either.
  src.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());

  link.Clear();
  ds->Close();
  EXPECT_EQ(link.Log, std::vector<std::string>({"inactive"}));
}

TYPED_TEST(DataSetContract, DataSourceCanBeRepointed) {
  TDataSet* a = this->Open(2);
  TDataSet* b = this->Open(4);
  TDataSource src(nullptr);
  RecordingLink link;
  link.SetDataSource(&src);
  src.SetDataSet(a);
  EXPECT_EQ(a->DataSourceCount(), 1);
  link.Clear();
  // Repointing takes the source off a and onto b. The link hears inactive, then active.
  src.SetDataSet(b);
  EXPECT_EQ(a->DataSourceCount(), 0);
  EXPECT_EQ(b->DataSources(0), &src);
  EXPECT_EQ(link.Log, std::vector<std::string>({"inactive", "active"}));
  EXPECT_EQ(link.DataSet()->RecordCount(), 4);
  // Freeing b directly clears the source's dataset, and the link goes inactive.
  delete b;
  EXPECT_EQ(src.DataSet(), nullptr) << "a freed dataset leaves its data sources";
  EXPECT_FALSE(link.Active());
}

TYPED_TEST(DataSetContract, LocateAndLookupFields) {
  TDataSet* ds = this->Open(12);
  // A case-insensitive search for "r11" finds R11 (Qty 11). The same search without options fails
  // and leaves the cursor where it is.
  EXPECT_TRUE(ds->Locate("Name", Variant("r11"), {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 11);
  EXPECT_FALSE(ds->Locate("Name", Variant("r11"), {}));
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 11) << "a failed search does not move";
  // A partial key matches the first name that starts with "R0", which is R01.
  EXPECT_TRUE(ds->Locate("Name", Variant("R0"), {loPartialKey}));
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 1);
  EXPECT_TRUE(ds->Locate("Qty", Variant(int32_t{7}), {}));
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R07");

  // A lookup field over a small memory table of codes.
  TMemoryDataSet codes(nullptr);
  codes.FieldDefs().Add("Code", ftInteger);
  codes.FieldDefs().Add("Label", ftString, 10);
  codes.Open();
  codes.AppendRecord({Variant(int32_t{3}), Variant("three")});
  codes.AppendRecord({Variant(int32_t{4}), Variant("four")});
  codes.First();
  // The dataset is closed so that fields can be created from every FieldDef, and the lookup field
  // joins them before Open.
  ds->Close();
  for (int i = 0; i < ds->FieldDefs().Count(); ++i)
    ds->FieldDefs().Items(i).CreateField(this->owner.get(), ds);
  auto* look = new TStringField(this->owner.get());
  look->SetFieldName("QtyLabel");
  look->SetFieldKind(fkLookup);
  // Each record's Qty is matched with codes' Code, and codes' Label is the result.
  look->SetKeyFields("Qty");
  look->SetLookupDataSet(&codes);
  look->SetLookupKeyFields("Code");
  look->SetLookupResultField("Label");
  look->SetDataSet(ds);
  ds->Open();
  // Record 3 has Qty 3, giving "three", and record 4 gives "four". Record 5 has Qty 5, with no
  // Code to match, so the field is null.
  ds->SetRecNo(3);
  EXPECT_EQ(look->AsString(), "three");
  ds->Next();
  EXPECT_EQ(look->DisplayText(), "four");
  ds->Next();
  EXPECT_TRUE(look->IsNull());
  EXPECT_EQ(codes.FieldByName("Code")->AsInteger(), 3) << "looking up does not move the lookup dataset";

  ds->Edit();
  // Setting the label finds Code 3 and writes it into Qty. "nine" has no matching row, so setting
  // it throws.
  look->SetAsString("three");
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 3) << "setting a lookup field sets its key";
  EXPECT_THROW(look->SetAsString("nine"), EDatabaseError);
  ds->Cancel();
  // Locate searches the lookup field too: "FOUR" maps to Qty 4, which is R04.
  EXPECT_TRUE(ds->Locate("QtyLabel", Variant("FOUR"), {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "R04");
  ds->Close();
}

TYPED_TEST(DataSetContract, FailedPostKeepsTheEditAndErrorEventsDecide) {
  TDataSet* ds = this->Open(2);
  // The appended record has no Name, so Post throws, and the record stays in insert mode with Qty
  // 3.
  ds->Append();
  ds->FieldByName("Qty")->SetAsInteger(3);
  try {
    ds->Post();
    FAIL() << "a null required field must not post";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("Field 'Name' must have a value"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ds->State(), dsInsert) << "the insert stays open for correction";
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 3);
  // The 21-character text is refused, so Name is still null afterwards.
  EXPECT_THROW(ds->FieldByName("Name")->SetAsString(std::string(21, 'x')), EDatabaseError)
      << "a text longer than the field is refused, not cut";
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
  EXPECT_THROW(ds->FieldByName("ID")->SetAsInteger(9), EDatabaseError) << "auto-increment keys are read-only";
  ds->FieldByName("Name")->SetAsString("OK");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 3);

  // OnValidate refuses a value before it is stored.
  ds->FieldByName("Qty")->OnValidate = [](TField* f) {
    if (f->AsInteger() < 0) DatabaseError("negative");
  };
  ds->Edit();
  EXPECT_THROW(ds->FieldByName("Qty")->SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 3);
  ds->Cancel();

  // A refusal before the delete leaves the record.
  ds->BeforeDelete = [](TDataSet*) { DatabaseError("refused"); };
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  EXPECT_EQ(ds->RecordCount(), 3);
}

TYPED_TEST(DataSetContract, MemoFieldsReadAndWriteThroughBlobStreams) {
  TDataSet* ds = this->Open(1);
  auto* memo = static_cast<TBlobField*>(ds->FieldByName("Notes"));
  EXPECT_TRUE(memo->IsNull());
  // DisplayText reads "(memo)" while the memo is null and "(MEMO)" once it holds data, as checked
  // after the reopen.
  EXPECT_EQ(memo->DisplayText(), "(memo)");
  std::unique_ptr<TStream> r(ds->CreateBlobStream(memo, bmRead));
  // Reading zero bytes from the empty memo returns 0. The read stream is destroyed before the
  // dataset is used again.
  EXPECT_EQ(r->Read(nullptr, 0), 0);
  r.reset();
  EXPECT_THROW(ds->CreateBlobStream(memo, bmWrite), EDatabaseError) << "writing needs edit mode";
  ds->Edit();
  {
    std::unique_ptr<TStream> w(ds->CreateBlobStream(memo, bmWrite));
    w->WriteBuffer("line 1\r\nline 2", 14);
  }
  EXPECT_TRUE(memo->Modified());
  ds->Post();
  ds->Close();
  ds->Open();
  // The field is looked up again after reopening rather than reusing the pointer taken before
  // Close.
  memo = static_cast<TBlobField*>(ds->FieldByName("Notes"));
  EXPECT_EQ(memo->AsString(), "line 1\r\nline 2");
  EXPECT_EQ(memo->DisplayText(), "(MEMO)");
  EXPECT_EQ(memo->Text(), "line 1\r\nline 2");
  // A write that is cancelled leaves the stored text as it was.
  ds->Edit();
  {
    std::unique_ptr<TStream> w(ds->CreateBlobStream(memo, bmWrite));
    w->WriteBuffer("gone", 4);
  }
  // The unposted write already shows in the field, and Cancel brings the stored text back.
  EXPECT_EQ(memo->AsString(), "gone");
  ds->Cancel();
  EXPECT_EQ(memo->AsString(), "line 1\r\nline 2");
}

TYPED_TEST(DataSetContract, ClosedDataSetRefusesWork) {
  // The dataset is made but never opened. Navigation and Edit throw, and no fields exist yet.
  TDataSet* ds = this->maker.Make(this->owner.get(), 1);
  try {
    ds->First();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("closed dataset"), std::string::npos);
  }
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  EXPECT_EQ(ds->FindField("Name"), nullptr) << "default fields exist while open";
}

// Transactions are asked of the dataset itself; both datasets have them.
TYPED_TEST(DataSetContract, TransactionsAndSavepointsUndoWhatTheyCover) {
  TDataSet* ds = this->Open(2);
  ASSERT_TRUE(ds->HasTransactions());
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_THROW(ds->Commit(), EDatabaseError) << "no transaction is open";

  ds->StartTransaction();
  EXPECT_TRUE(ds->InTransaction());
  // With this added row the dataset holds R01, R02, R01.
  AddRows(ds, 1);  // "R01" again, Qty 1
  // This savepoint covers the edit of the first record, the delete of the last one, and the insert
  // made after the inner savepoint.
  ds->Savepoint("before edits");
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Changed");
  ds->Post();
  ds->Last();
  ds->Delete();
  ds->Savepoint("inner");
  ds->Append();
  ds->FieldByName("Name")->SetAsString("Inner");
  ds->Post();
  EXPECT_EQ(this->Names(ds), (std::vector<std::string>{"Changed", "R02", "Inner"}));
  // Rolling back to the outer savepoint undoes everything after it, including the later
  // savepoint's work. The transaction stays open.
  ds->RollbackToSavepoint("before edits");
  EXPECT_EQ(this->Names(ds), (std::vector<std::string>{"R01", "R02", "R01"}))
      << "the edit, the delete and the inner savepoint's insert are undone, in their places";
  EXPECT_TRUE(ds->InTransaction()) << "the savepoint stays";
  ds->Append();
  ds->FieldByName("Name")->SetAsString("Kept");
  ds->Post();
  // Releasing the savepoint keeps its work. The commit then ends the transaction, and the reopen
  // shows four records.
  ds->ReleaseSavepoint("before edits");
  ds->Commit();
  EXPECT_FALSE(ds->InTransaction());
  ds->Close();
  ds->Open();
  EXPECT_EQ(this->Names(ds), (std::vector<std::string>{"R01", "R02", "R01", "Kept"})) << "committed for good";

  // A rollback restores deleted records where they were and ends the transaction; a pending
  // edit is cancelled first.
  ds->StartTransaction();
  // R02 and then the first R01 are deleted, and an edit to Qty 99 is left pending. The rollback
  // cancels the edit and brings both records back in place.
  ds->Next();
  ds->Delete();
  ds->First();
  ds->Delete();
  ds->Edit();
  ds->FieldByName("Qty")->SetAsInteger(99);
  ds->Rollback();
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(this->Names(ds), (std::vector<std::string>{"R01", "R02", "R01", "Kept"}));
  ds->First();
  EXPECT_EQ(ds->FieldByName("Qty")->AsInteger(), 1);

  // A savepoint outside a transaction starts one, and releasing it commits.
  ds->Savepoint("alone");
  EXPECT_TRUE(ds->InTransaction());
  ds->Delete();
  ds->ReleaseSavepoint("alone");
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_THROW(ds->RollbackToSavepoint("alone"), EDatabaseError) << "released savepoints are gone";
}
