// Datasets with the same small table, in memory, in a SQLite file and on a PostgreSQL server
// (the test program's private cluster), and a data link that records what it is told.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/memory_dataset.h"
#include "db/pg_dataset.h"
#include "db/sqlite_dataset.h"
#include "support/pg_cluster.h"
#include "support/temp_folder.h"

// The columns every fixture table has: ID (auto-increment), Name (string 20, required), Qty
// (integer), Price (float), Born (date), Member (boolean), Notes (memo).
struct TableMaker {
  virtual ~TableMaker() = default;
  // A closed dataset over a table of Rows records named R01, R02 ... with Qty = row number.
  virtual TDataSet* Make(TComponent* Owner, int Rows) = 0;
};

inline void AddRows(TDataSet* ds, int rows) {
  for (int i = 1; i <= rows; ++i) {
    ds->Append();
    ds->FieldByName("Name")->SetAsString(i < 10 ? "R0" + std::to_string(i) : "R" + std::to_string(i));
    ds->FieldByName("Qty")->SetAsInteger(i);
    ds->FieldByName("Price")->SetAsFloat(i * 1.5);
    ds->Post();
  }
}

// An in-memory table without transactions, as many datasets are.
class TMemoryDataSetWithoutTransactions : public TMemoryDataSet {
 public:
  using TMemoryDataSet::TMemoryDataSet;
  bool HasTransactions() const override { return false; }
};

struct MemoryMaker : TableMaker {
  bool Transactions = true;
  TDataSet* Make(TComponent* Owner, int Rows) override {
    TMemoryDataSet* ds = Transactions ? new TMemoryDataSet(Owner) : new TMemoryDataSetWithoutTransactions(Owner);
    ds->FieldDefs().Add("ID", ftAutoInc);
    ds->FieldDefs().Add("Name", ftString, 20, true);
    ds->FieldDefs().Add("Qty", ftInteger);
    ds->FieldDefs().Add("Price", ftFloat);
    ds->FieldDefs().Add("Born", ftDate);
    ds->FieldDefs().Add("Member", ftBoolean);
    ds->FieldDefs().Add("Notes", ftMemo);
    ds->FieldDefs().Items(0).SetReadOnly(true);
    ds->Open();
    AddRows(ds, Rows);
    ds->Close();
    return ds;
  }
};

struct SQLiteMaker : TableMaker {
  TempFolder folder;
  int made = 0;
  TDataSet* Make(TComponent* Owner, int Rows) override {
    auto* ds = new TSQLiteDataSet(Owner);
    std::string file = folder / ("t" + std::to_string(++made) + ".db");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE people (ID INTEGER PRIMARY KEY, Name VARCHAR(20) NOT NULL, Qty INTEGER, "
                 "Price REAL, Born DATE, Member BOOLEAN, Notes CLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ds->SetDatabaseName(file);
    ds->SetTableName("people");
    ds->Open();
    AddRows(ds, Rows);
    ds->Close();
    return ds;
  }
};

// The test cluster, or an exception saying why there is none (a test that needs it fails).
inline PgCluster& RequirePgCluster() {
  PgCluster* cluster = PgCluster::Shared();
  if (!cluster) throw std::runtime_error("no PostgreSQL test cluster: " + PgCluster::Error());
  return *cluster;
}

// Each maker has a database of its own on the test cluster, and a table per dataset made.
struct PgMaker : TableMaker {
  std::string database;
  int made = 0;
  TDataSet* Make(TComponent* Owner, int Rows) override {
    PgCluster& cluster = RequirePgCluster();
    if (database.empty()) {
      database = cluster.NewDatabase();
      cluster.Exec(database, "CREATE DOMAIN memo AS text");
    }
    const std::string table = "people" + std::to_string(++made);
    cluster.Exec(database, "CREATE TABLE " + table +
                               " (\"ID\" serial PRIMARY KEY, \"Name\" varchar(20) NOT NULL, \"Qty\" integer, "
                               "\"Price\" double precision, \"Born\" date, \"Member\" boolean, \"Notes\" memo)");
    auto* ds = new TPgDataSet(Owner);
    ds->SetConnectionString(cluster.ConnInfo(database));
    ds->SetTableName(table);
    ds->Open();
    AddRows(ds, Rows);
    ds->Close();
    return ds;
  }
};

// A data link that keeps a log of its notifications.
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> Log;
  std::vector<int> Scrolls;
  void Clear() {
    Log.clear();
    Scrolls.clear();
  }

 protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  void DataSetScrolled(int Distance) override {
    Log.push_back("scrolled");
    Scrolls.push_back(Distance);
  }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "browsing"); }
  void RecordChanged(TField* Field) override { Log.push_back(Field ? "field " + Field->FieldName() : "record"); }
  void UpdateData() override { Log.push_back("update"); }
  void CheckBrowseMode() override { Log.push_back("check"); }
};
