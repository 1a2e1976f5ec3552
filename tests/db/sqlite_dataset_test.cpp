// The SQLite dataset against real database files: types, constraints, transactions,
// damaged and read-only files, awkward names and values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

#include "db/sqlite_dataset.h"
#include "support/locale_guard.h"
#include "support/temp_folder.h"

namespace {

// Every test gets a new temporary folder with its own data.db. Create and Query use raw
// connections of their own, separate from the dataset, so what they see is the file itself.
class SQLiteFile : public ::testing::Test {
 protected:
  // Creates the file with the statements, through a connection of its own.
  void Create(const char* sql) {
    // sqlite3_open creates the file when it is missing, and sqlite3_exec runs every statement of a
    // semicolon-separated script, so one call can build several tables and rows.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(db);
  }
  // One value from the file, read by another connection: what really is on disk.
  std::string Query(const char* sql) {
    sqlite3* db = nullptr;
    // Opening read-only guarantees the check itself cannot change the file.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string r = "<error>";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        // The length comes from sqlite3_column_bytes, so an embedded NUL does not cut the text
        // short. Numbers come back in SQLite's text form, such as "1.0" for the REAL 1, which the
        // CHECK test compares against.
        r = t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, 0))) : "<null>";
      } else if (rc == SQLITE_DONE) {
        r = "<none>";
      }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
  }
  TSQLiteDataSet* Open(const char* table) {
    // Each call replaces ds, destroying any earlier dataset, so one test can open several tables
    // in turn as ConflictClausesAreReportedAsTheFileHasThem does.
    ds = std::make_unique<TSQLiteDataSet>(nullptr);
    ds->SetDatabaseName(file);
    ds->SetTableName(table);
    ds->Open();
    return ds.get();
  }
  // The error a post raises, or "" when it posts.
  std::string PostError(const ESQLiteError** seen = nullptr) {
    // Only ESQLiteError is caught, so any other exception a post raises propagates and fails the
    // test.
    try {
      ds->Post();
    } catch (const ESQLiteError& e) {
      // The error is copied into the fixture because e dies with the catch block. seen then points
      // at that copy, which stays valid until the next PostError overwrites it.
      last = e;
      if (seen) *seen = &*last;
      return e.Message();
    }
    return "";
  }

  TempFolder folder;
  // Members are initialized in declaration order, so folder must stay declared above file, which
  // is built from it.
  std::string file = folder / "data.db";
  std::unique_ptr<TSQLiteDataSet> ds;
  std::optional<ESQLiteError> last;
};

TEST_F(SQLiteFile, FieldsFollowTheDeclaredColumnTypes) {
  Create(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, code VARCHAR(8) NOT NULL, note TEXT, wide NVARCHAR(5),"
      " qty INT, small SMALLINT, big BIGINT, price REAL, amount MONEY, exact DECIMAL(10,2), paid BOOLEAN,"
      " day DATE, at TIME, stamp DATETIME, memo CLOB, data BLOB, anything, defaulted TEXT NOT NULL DEFAULT 'x')");
  // The expected sizes show how the declared types map: VARCHAR(8) becomes an ftString of size 8,
  // an unsized TEXT has size 0, and "anything", declared with no type at all, becomes ftBlob.
  Open("t");
  struct Want {
    const char* name;
    TFieldType type;
    int size;
  } want[] = {{"id", ftLargeint, 0},     {"code", ftString, 8},     {"note", ftString, 0},
              {"wide", ftWideString, 5}, {"qty", ftInteger, 0},     {"small", ftSmallint, 0},
              {"big", ftLargeint, 0},    {"price", ftFloat, 0},     {"amount", ftCurrency, 0},
              {"exact", ftBCD, 4},       {"paid", ftBoolean, 0},    {"day", ftDate, 0},
              {"at", ftTime, 0},         {"stamp", ftDateTime, 0},  {"memo", ftMemo, 0},
              {"data", ftBlob, 0},       {"anything", ftBlob, 0},   {"defaulted", ftString, 0}};
  // Checking the count first makes an extra or missing column fail, not only a wrongly typed one.
  ASSERT_EQ(ds->FieldCount(), static_cast<int>(std::size(want)));
  for (const Want& w : want) {
    TField* f = ds->FieldByName(w.name);
    EXPECT_EQ(f->DataType(), w.type) << w.name;
    EXPECT_EQ(f->Size(), w.size) << w.name;
  }
  // The INTEGER PRIMARY KEY column is numbered by the file and so is read-only. NOT NULL without a
  // DEFAULT makes a field required, while NOT NULL with one does not.
  EXPECT_TRUE(ds->FieldByName("id")->ReadOnly());
  EXPECT_TRUE(ds->FieldByName("code")->Required());
  EXPECT_FALSE(ds->FieldByName("defaulted")->Required()) << "a default fills it";
}

TEST_F(SQLiteFile, ValuesAreStoredAsTheFileExpects) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, day DATE, at TIME, stamp DATETIME, paid BOOLEAN, amount MONEY, name TEXT)");
  Open("t");
  ds->Append();
  ds->FieldByName("day")->SetAsDateTime(EncodeDate(2024, 2, 29));
  ds->FieldByName("at")->SetAsDateTime(EncodeTime(13, 5, 9, 250));
  ds->FieldByName("stamp")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  ds->FieldByName("paid")->SetAsBoolean(true);
  // Currency holds ten-thousandths, so 123450000 is 12345, and the file stores it as the integer
  // 12345 shown in the expected text.
  ds->FieldByName("amount")->SetAsCurrency(Currency{123450000});
  ds->FieldByName("name")->SetAsString("caf\xe9");  // ANSI e-acute
  ds->Post();
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1) << "the file numbered the new row";
  EXPECT_EQ(Query("SELECT day || '|' || at || '|' || stamp || '|' || paid || '|' || amount FROM t"),
            "2024-02-29|13:05:09.250|1999-12-31 23:59:58|1|12345")
      << "a MONEY column has numeric affinity: a whole amount is stored as an integer";
  EXPECT_EQ(Query("SELECT name FROM t"), "caf\xc3\xa9") << "texts are UTF-8 in the file";
  EXPECT_EQ(Query("SELECT typeof(paid) FROM t"), "integer");

  // Closing and reopening reads every value back from the file, so the checks below test the
  // conversions in both directions.
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("day")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(ds->FieldByName("at")->AsDateTime(), EncodeTime(13, 5, 9, 250));
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "caf\xe9");
  EXPECT_EQ(ds->FieldByName("amount")->AsCurrency().Scaled, 123450000);
  EXPECT_TRUE(ds->FieldByName("paid")->AsBoolean());
}

TEST_F(SQLiteFile, QuotesNulsAndAwkwardTableNamesStayData) {
  // Doubled double quotes inside a quoted identifier stand for one quote, which is why the dataset
  // is given the name with plain quotes.
  Create("CREATE TABLE \"my \"\"odd\"\" table\" (id INTEGER PRIMARY KEY, \"first name\" TEXT, data BLOB)");
  Open("my \"odd\" table");
  // The value closes a quote and appends a DROP statement. The row count of 2 and the reopen below
  // show that it was stored as plain text and the table survived.
  const std::string evil = "Robert'); DROP TABLE \"my \"\"odd\"\" table\";--";
  // The length-taking constructor keeps the NUL; built from the literal alone, the string would
  // end after "a".
  const std::string withNul("a\0b'\"c", 6);
  ds->Append();
  ds->FieldByName("first name")->SetAsString(evil);
  {
    // The block destroys the blob stream before Post is called.
    std::unique_ptr<TStream> w(ds->CreateBlobStream(ds->FieldByName("data"), bmWrite));
    w->WriteBuffer(withNul.data(), static_cast<int64_t>(withNul.size()));
  }
  ds->Post();
  ds->Append();
  ds->FieldByName("first name")->SetAsString(withNul);
  ds->Post();
  EXPECT_EQ(Query("SELECT count(*) FROM \"my \"\"odd\"\" table\""), "2");
  EXPECT_EQ(Query("SELECT length(data) FROM \"my \"\"odd\"\" table\" WHERE id = 1"), "6");
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("first name")->AsString(), evil);
  EXPECT_EQ(static_cast<TBlobField*>(ds->FieldByName("data"))->AsBytes(), withNul);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("first name")->AsString(), withNul);
  EXPECT_TRUE(ds->Locate("first name", Variant(evil), {}));
}

TEST_F(SQLiteFile, ConstraintFailuresNameColumnAndConstraintAndChangeNothing) {
  Create(
      "CREATE TABLE p (id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT NOT NULL DEFAULT 'n',"
      " price REAL CONSTRAINT price_positive CHECK (price > 0));"
      "CREATE TABLE s (id INTEGER PRIMARY KEY, qty INTEGER) STRICT;"
      "INSERT INTO p (code, price) VALUES ('A', 1);");
  Open("p");
  struct Case {
    const char* label;
    std::function<void(TDataSet*)> fill;
    const char* column;
    const char* constraint;
  } cases[] = {
      {"unique", [](TDataSet* d) { d->FieldByName("code")->SetAsString("A"); }, "code", "UNIQUE"},
      {"not null", [](TDataSet* d) { d->FieldByName("name")->Clear(), d->FieldByName("code")->SetAsString("B"); }, "name",
       "NOT NULL"},
      {"check", [](TDataSet* d) { d->FieldByName("price")->SetAsFloat(-5); }, "price", "CHECK price_positive"},
  };
  for (const Case& c : cases) {
    ds->Append();
    // The loop sets name on every new record so that only the case's own fill can break a
    // constraint.
    ds->FieldByName("name")->SetAsString("x");
    c.fill(ds.get());
    const ESQLiteError* e = nullptr;
    std::string msg = PostError(&e);
    ASSERT_NE(e, nullptr) << c.label;
    EXPECT_EQ(e->ColumnName(), c.column) << c.label;
    EXPECT_EQ(e->ConstraintName(), c.constraint) << c.label;
    EXPECT_NE(msg.find("column '" + std::string(c.column) + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.constraint), std::string::npos) << msg;
    // After each failure the insert must still be open, and Cancel must leave only the seeded 'A'
    // row.
    EXPECT_EQ(ds->State(), dsInsert) << "a failed post keeps the insert open: " << c.label;
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 1) << c.label;
  }
  EXPECT_EQ(Query("SELECT count(*) FROM p"), "1");

  // An update that fails leaves the record as it was, in the file and in the dataset.
  ds->First();
  ds->Edit();
  // A price of 0 breaks CHECK (price > 0). After Cancel, both the dataset and the file must still
  // hold 1.
  ds->FieldByName("price")->SetAsFloat(0);
  EXPECT_NE(PostError(), "");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("price")->AsFloat(), 1.0);
  EXPECT_EQ(Query("SELECT price FROM p"), "1.0");

  // OnPostError decides: abort turns the failure into a silent EAbort.
  ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& a) { a = daAbort; };
  ds->Edit();
  ds->FieldByName("price")->SetAsFloat(-1);
  EXPECT_THROW(ds->Post(), EAbort);
  ds->Cancel();

  // A STRICT table refuses a value of the wrong type: the column is named.
  ds->Close();
  ds->SetTableName("s");
  ds->Open();
  ds->Append();
  ds->FieldByName("qty")->SetAsInteger(1);
  ds->Post();
  // A plain ExecSQL must run on the open table; the bound text "many" in the next statement is
  // what STRICT refuses.
  ds->ExecSQL("UPDATE s SET qty = 2");
  try {
    ds->ExecSQL("INSERT INTO s (qty) VALUES (?)", {Variant("many")});
    FAIL();
  } catch (const ESQLiteError& e) {
    EXPECT_EQ(e.ColumnName(), "qty");
    // A type refusal is reported under the constraint name DATATYPE, with the column named.
    EXPECT_EQ(e.ConstraintName(), "DATATYPE");
  }
}

TEST_F(SQLiteFile, TransactionsAndSavepointsUndoWhatTheyCover) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  Open("t");
  ds->StartTransaction();
  EXPECT_TRUE(ds->InTransaction());
  for (const char* n : {"a", "b"}) {
    ds->Append();
    ds->FieldByName("name")->SetAsString(n);
    ds->Post();
  }
  // The savepoint name contains a space. Rolling back to it must also remove row c from the
  // dataset's records, not only from the file.
  ds->Savepoint("row c");
  ds->Append();
  ds->FieldByName("name")->SetAsString("c");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->RollbackToSavepoint("row c");
  EXPECT_EQ(ds->RecordCount(), 2) << "the savepoint undid one row";
  // The savepoint is released before Commit, and the file must then hold exactly a and b.
  ds->ReleaseSavepoint("row c");
  ds->Commit();
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(Query("SELECT group_concat(name) FROM t"), "a,b");

  ds->StartTransaction();
  ds->First();
  // Inside the second transaction the first row is deleted and the next one edited. Rollback must
  // bring back both rows and their names, in the dataset and in the file.
  ds->Delete();
  ds->Edit();
  ds->FieldByName("name")->SetAsString("changed");
  ds->Post();
  ds->Rollback();
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->First();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "a");
  ds->Next();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "b");
  EXPECT_EQ(Query("SELECT group_concat(name) FROM t"), "a,b");
  // Commit with no open transaction throws rather than doing nothing.
  EXPECT_THROW(ds->Commit(), ESQLiteError) << "no transaction is open";
}

TEST_F(SQLiteFile, IndexFieldNamesOrderTheRows) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INT); INSERT INTO t (name, n) VALUES ('b', 1), ('a', 2), ('c', 2);");
  ds = std::make_unique<TSQLiteDataSet>(nullptr);
  ds->SetDatabaseName(file);
  ds->SetTableName("t");
  // Fields are separated by ';', each optionally followed by DESC. The rows with n = 2 come first,
  // sorted by name, then b with n = 1: "acb".
  ds->SetIndexFieldNames("n DESC;name");
  ds->Open();
  std::string order;
  for (ds->First(); !ds->Eof(); ds->Next()) order += ds->FieldByName("name")->AsString();
  EXPECT_EQ(order, "acb");
  // Changing the order while open takes effect at once: First now yields 'a'. An unknown field
  // name throws.
  ds->SetIndexFieldNames("name");
  ds->First();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "a");
  EXPECT_THROW(ds->SetIndexFieldNames("nope"), EDatabaseError);
}

TEST_F(SQLiteFile, DamagedMissingAndLockedFilesGiveClearErrors) {
  // Not a database at all.
  std::string junk(4096, '\x5a');
  ASSERT_TRUE(WriteWholeFile(file, junk));
  try {
    Open("t");
    FAIL();
  } catch (const ESQLiteError& e) {
    EXPECT_NE(std::string(e.Message()).find("damaged or not a database"), std::string::npos) << e.Message();
  }
  // ds was already made when Open threw, so it can still be asked whether it is active.
  EXPECT_FALSE(ds->Active());

  // A missing file is not made anew.
  std::string missing = folder / "missing.db";
  ds = std::make_unique<TSQLiteDataSet>(nullptr);
  ds->SetDatabaseName(missing);
  ds->SetTableName("t");
  EXPECT_THROW(ds->Open(), ESQLiteError);
  // ReadWholeFile returning "" shows that the failed Open did not create the missing file.
  EXPECT_EQ(ReadWholeFile(missing), "");

  // A table that is not there.
  std::remove(file.c_str());
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  ds = std::make_unique<TSQLiteDataSet>(nullptr);
  ds->SetDatabaseName(file);
  ds->SetTableName("nope");
  EXPECT_THROW(ds->Open(), EDatabaseError);

  // Another connection holds the write lock: the post fails with a clear error, changes nothing.
  Open("t");
  // A busy timeout of 0 makes the post fail at once while the other connection holds the lock,
  // instead of waiting.
  ds->SetBusyTimeout(0);
  ds->Close();
  ds->Disconnect();
  ds->Open();
  sqlite3* other = nullptr;
  sqlite3_open(file.c_str(), &other);
  // BEGIN EXCLUSIVE on the second connection takes the lock that every write by the dataset needs.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ds->Append();
  ds->FieldByName("name")->SetAsString("x");
  std::string msg = PostError();
  EXPECT_NE(msg.find("locked"), std::string::npos) << msg;
  EXPECT_EQ(ds->State(), dsInsert);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The record is still in insert mode after the failure, so the same Post can simply be repeated
  // once the lock is released.
  EXPECT_EQ(PostError(), "") << "once the lock is gone the same post goes through";
  EXPECT_EQ(Query("SELECT count(*) FROM t"), "1");
}

TEST_F(SQLiteFile, ReadOnlyDatabaseRefusesChanges) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t (name) VALUES ('a');");
  ds = std::make_unique<TSQLiteDataSet>(nullptr);
  ds->SetDatabaseName(file);
  ds->SetTableName("t");
  ds->SetReadOnly(true);
  ds->Open();
  EXPECT_FALSE(ds->CanModify());
  EXPECT_FALSE(ds->FieldByName("name")->CanModify());
  try {
    ds->Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.Message()), "Cannot modify a read-only dataset");
  }
  // ExecSQL is refused too, so raw SQL cannot change the file either; the count and the shown
  // value stay as they were.
  EXPECT_THROW(ds->ExecSQL("DELETE FROM t"), ESQLiteError);
  EXPECT_EQ(Query("SELECT count(*) FROM t"), "1");
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "a");
}

TEST_F(SQLiteFile, StoredValuesThatDoNotFitTheirColumnAreReported) {
  // The column's integer affinity keeps the text 'lots' as stored text, and opening the table must
  // then name both the value and its column.
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, day DATE); INSERT INTO t (qty, day) VALUES ('lots', '2024-01-01');");
  try {
    Open("t");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("'lots' of column 'qty'"), std::string::npos) << e.Message();
  }
}

// A new record writes only the fields that were given a value: the others get the column's
// DEFAULT, which the record then shows; a field set to null explicitly stays null.
TEST_F(SQLiteFile, ColumnDefaultsFillTheFieldsNobodySet) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, status TEXT NOT NULL DEFAULT 'new', "
         "qty INTEGER DEFAULT 1, note TEXT)");
  Open("t");
  EXPECT_FALSE(ds->FieldByName("status")->Required());
  ds->Append();
  ds->FieldByName("name")->SetAsString("a");
  EXPECT_EQ(PostError(), "");
  EXPECT_EQ(ds->FieldByName("status")->AsString(), "new");
  EXPECT_EQ(ds->FieldByName("qty")->AsInteger(), 1);
  EXPECT_TRUE(ds->FieldByName("note")->IsNull());
  // The values follow column order: id, name, status, qty. The empty Variants for id and status
  // leave those columns to the file, so status gets 'new'.
  ds->AppendRecord({Variant(), Variant(String("b")), Variant(), Variant(int32_t{5})});
  ds->Append();
  ds->FieldByName("name")->SetAsString("c");
  // Clearing qty explicitly writes a NULL instead of the DEFAULT 1, giving "c:new:null" below.
  ds->FieldByName("qty")->Clear();
  EXPECT_EQ(PostError(), "");
  ds->Append();
  // An Append with nothing set posts a row made only of defaults and nulls, the "-:new:1" in the
  // expected text.
  EXPECT_EQ(PostError(), "") << "a record with no field set is all defaults";
  EXPECT_EQ(Query("SELECT group_concat(ifnull(name, '-') || ':' || status || ':' || ifnull(qty, 'null'), ' ') FROM t"),
            "a:new:1 b:new:5 c:new:null -:new:1");
  ds->Close();
  ds->Open();
  ds->Last();
  EXPECT_EQ(ds->FieldByName("qty")->AsInteger(), 1);
}

// Row ids are 64-bit: a table past 2^31 - 1 opens, and new rows get and show their ids.
TEST_F(SQLiteFile, RowIdsPast32BitsAreStoredShownAndOpen) {
  // 2147483647 is the largest 32-bit signed integer, so the next id the file hands out,
  // 2147483648, needs 64 bits.
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (2147483647, 'last 32-bit');");
  Open("t");
  ds->Append();
  ds->FieldByName("name")->SetAsString("next");
  EXPECT_EQ(PostError(), "");
  EXPECT_EQ(ds->FieldByName("id")->AsLargeInt(), int64_t{2147483648});
  EXPECT_EQ(ds->FieldByName("id")->AsString(), "2147483648");
  // The bookmark is taken before the reopen and still finds the row afterwards.
  TBookmarkStr next = ds->Bookmark();
  EXPECT_EQ(Query("SELECT id FROM t WHERE name = 'next'"), "2147483648");
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->SetBookmark(next);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "next");
  // A 32-bit variant must still find the 64-bit id column's row.
  EXPECT_TRUE(ds->Locate("id", Variant(int32_t{2147483647}), {}));
  // The row comes from ExecSQL, outside the records, so Refresh is needed before Last can show it.
  ds->ExecSQL("INSERT INTO t VALUES (9007199254740993, 'big')");
  ds->Refresh();
  ds->Last();
  EXPECT_EQ(ds->FieldByName("id")->AsString(), "9007199254740993") << "beyond a double's exact integers too";
}

// An unsized TEXT takes any length; VARCHAR(n) counts characters, also under code page 65001.
TEST_F(SQLiteFile, TextLengthsAreCountedAsTheSchemaDeclaresThem) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT, code VARCHAR(5))");
  // The guard keeps code page 65001 in force for the rest of the test, so characters and bytes
  // differ: the umlaut string is five characters in ten bytes.
  CodePageGuard utf8(CP_UTF8);
  Open("t");
  const std::string longText(100000, 'x');
  const std::string umlauts = "\xc3\x84\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9";  // five characters, ten bytes
  ds->Append();
  ds->FieldByName("body")->SetAsString(longText);
  ds->FieldByName("code")->SetAsString(umlauts);
  EXPECT_EQ(PostError(), "");
  EXPECT_EQ(Query("SELECT length(body) || ' ' || length(code) FROM t"), "100000 5");
  ds->Append();
  try {
    // The six-character text is refused by SetAsString itself, before any post, which is why the
    // record only needs Cancel.
    ds->FieldByName("code")->SetAsString(umlauts + "x");
    FAIL() << "six characters in VARCHAR(5)";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("Value of 6 characters is too long"), std::string::npos) << e.Message();
  }
  ds->Cancel();
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("body")->AsString().size(), longText.size());
  EXPECT_EQ(ds->FieldByName("code")->AsString(), umlauts);
}

// Conflict clauses: IGNORE refuses the post (the row is not there), REPLACE's deleted row leaves
// the records, ROLLBACK ends the transaction and the records show the file again.
TEST_F(SQLiteFile, ConflictClausesAreReportedAsTheFileHasThem) {
  Create("CREATE TABLE i (id INTEGER PRIMARY KEY, name TEXT UNIQUE ON CONFLICT IGNORE);"
         "CREATE TABLE r (id INTEGER PRIMARY KEY, name TEXT UNIQUE ON CONFLICT REPLACE, qty INT);"
         "CREATE TABLE b (id INTEGER PRIMARY KEY, name TEXT UNIQUE ON CONFLICT ROLLBACK);"
         "INSERT INTO i (name) VALUES ('a'); INSERT INTO r (name, qty) VALUES ('a', 1), ('b', 2);"
         "INSERT INTO b (name) VALUES ('a');");
  Open("i");
  ds->Append();
  ds->FieldByName("name")->SetAsString("a");
  // Under IGNORE the file skips the row without failing the statement, yet the post is still
  // reported as failed and the record stays in insert mode.
  EXPECT_NE(PostError().find("ignored the row"), std::string::npos);
  EXPECT_EQ(ds->State(), dsInsert) << "the record is still being edited, not shown as stored";
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(Query("SELECT count(*) FROM i"), "1");

  Open("r");
  ds->Append();
  ds->FieldByName("name")->SetAsString("a");
  ds->FieldByName("qty")->SetAsInteger(3);
  // Under REPLACE the old 'a' row is deleted and the new one stored, so the records and the file
  // both become "b2 a3", with the new row last.
  EXPECT_EQ(PostError(), "");
  EXPECT_EQ(ds->RecordCount(), 2) << "the replaced row is gone from the records";
  std::string shown;
  for (ds->First(); !ds->Eof(); ds->Next()) shown += ds->FieldByName("name")->AsString() + ds->FieldByName("qty")->AsString() + " ";
  EXPECT_EQ(shown, "b2 a3 ");
  EXPECT_EQ(Query("SELECT group_concat(name || qty, ' ') FROM r"), "b2 a3");

  Open("b");
  ds->StartTransaction();
  ds->Append();
  ds->FieldByName("name")->SetAsString("new");
  ds->Post();
  ds->Append();
  ds->FieldByName("name")->SetAsString("a");
  // ON CONFLICT ROLLBACK ends the whole transaction, so the earlier "new" row goes too, and
  // InTransaction is false afterwards.
  EXPECT_NE(PostError().find("the transaction was rolled back"), std::string::npos) << last->Message();
  EXPECT_FALSE(ds->InTransaction());
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 1) << "the row the rollback took is no longer shown";
  EXPECT_EQ(Query("SELECT group_concat(name) FROM b"), "a");
}

// A commit that other connections' readers keep from finishing fails with a clear error and
// leaves the transaction open, to be rolled back or tried again.
TEST_F(SQLiteFile, ACommitBlockedByAReaderFailsAndCanBeRolledBackOrRetried) {
  Create("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t (name) VALUES ('a');");
  Open("t");
  // A 20 ms busy timeout makes Commit give up quickly while the reader holds its lock.
  ds->SetBusyTimeout(20);
  sqlite3* reader = nullptr;
  sqlite3_open(file.c_str(), &reader);
  // The open read transaction on the other connection keeps holding the file, so the dataset's
  // Commit cannot finish.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  ds->StartTransaction();
  ds->Append();
  ds->FieldByName("name")->SetAsString("b");
  ds->Post();
  try {
    ds->Commit();
    FAIL() << "the reader holds the file";
  } catch (const ESQLiteError& e) {
    EXPECT_NE(std::string(e.Message()).find("is locked"), std::string::npos) << e.Message();
  }
  // The failed Commit leaves the transaction open, so once the reader commits, the same Commit
  // goes through.
  EXPECT_TRUE(ds->InTransaction());
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  ds->Commit();
  EXPECT_EQ(Query("SELECT group_concat(name) FROM t"), "a,b");

  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  ds->StartTransaction();
  ds->Append();
  ds->FieldByName("name")->SetAsString("c");
  ds->Post();
  // The second time the blocked transaction is rolled back instead: row c leaves the records, and
  // the file keeps only a and b.
  EXPECT_THROW(ds->Commit(), ESQLiteError);
  ds->Rollback();
  EXPECT_FALSE(ds->InTransaction());
  EXPECT_EQ(ds->RecordCount(), 2);
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(Query("SELECT group_concat(name) FROM t"), "a,b");
}

}  // namespace
