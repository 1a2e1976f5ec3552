// TPgDataSet: a table of a PostgreSQL server as a dataset, through libpq.
//
// The connection is given as a URI ("postgresql://user@host/db") or a conninfo string
// ("host=... dbname=..."); libpq's own sources (PGPASSWORD, ~/.pgpass, the environment) fill
// what it leaves out. The password never appears in the dataset's messages: they name the
// database, host and user only (ConnectionDescription).
//
// TableName is a table name as SQL writes it: `items`, `sales.items`, `"Odd Name"`; an exact
// name that only matches quoted (`Odd Name`) is found too. Rows are read when the dataset opens,
// in primary-key order (or IndexFieldNames), and every insert, update and delete goes to the
// server at once with every value bound as a parameter and every identifier quoted. A row is
// found again by its physical address (ctid), so an update or delete of a row that another
// session changed meanwhile affects nothing and fails ("changed by another user").
//
// Field types follow the catalog:
//   smallint, integer, bigint         ftSmallint, ftInteger, ftLargeint; a serial or identity
//                                     integer is ftAutoInc; GENERATED ALWAYS is read-only
//   numeric(p,s)                      ftBCD when s <= 4 and p - s <= 14, else ftFloat
//   real, double precision            ftFloat
//   money                             ftCurrency (read and written as numeric, whatever the
//                                     server's lc_monetary)
//   text, varchar(n), char(n)         ftString, of size n characters (0: any length)
//   uuid, json, jsonb, other types    ftString in the server's text form
//   boolean                           ftBoolean
//   date, time, timestamp             ftDate, ftTime, ftDateTime
//   timestamptz                       ftDateTime in the local time zone
//   bytea                             ftBlob
//   a domain named memo or clob       ftMemo (CREATE DOMAIN memo AS text)
//   other domains                     as their base type
// An insert writes only the fields that were assigned (a field cleared on purpose is written
// as NULL), so that column defaults, serial and identity columns fill the others; the stored
// row is read back into the record.
//
// A failed insert, update or delete leaves the open transaction as it was (the server itself
// would refuse every statement after it until a rollback).
//
// Transactions: StartTransaction / Commit / Rollback, and named savepoints inside them (a
// savepoint outside a transaction starts one, which releasing it commits). Setting and
// releasing a savepoint travel with the next statement, in one round trip (libpq's pipeline
// mode). Rolling back re-reads the rows when a write happened since the point rolled back to.
// LockTimeout bounds the wait for a row another session holds. Errors of the server become
// EPgError (an EDatabaseError) whose message names the table, and for constraint failures
// the column and the constraint, in the server's diagnostic fields.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "db/memory_dataset.h"

struct pg_conn;
struct pg_result;

class EPgError : public EDatabaseError {
 public:
  EPgError(String Message, String SqlState, String ColumnName, String ConstraintName, bool ConnectionLost)
      : EDatabaseError(std::move(Message)), sqlState_(std::move(SqlState)), columnName_(std::move(ColumnName)),
        constraintName_(std::move(ConstraintName)), connectionLost_(ConnectionLost) {}
  const char* ClassName() const override { return "EPgError"; }
  // The server's five-character SQLSTATE ("23505"); empty when the error is the client's.
  const String& SqlState() const { return sqlState_; }
  // The column (or columns, separated by ", ") a constraint failure names; may be empty.
  const String& ColumnName() const { return columnName_; }
  // "UNIQUE", "PRIMARY KEY", "NOT NULL", "CHECK name", "FOREIGN KEY" or "EXCLUDE" for a
  // constraint failure; empty for other errors.
  const String& ConstraintName() const { return constraintName_; }
  // The connection to the server is gone; whatever the open transaction held is undone.
  bool ConnectionLost() const { return connectionLost_; }

 private:
  String sqlState_;
  String columnName_;
  String constraintName_;
  bool connectionLost_;
};

class TPgDataSet : public TCustomMemoryDataSet {
  KUV_CLASS(TPgDataSet, TCustomMemoryDataSet)
 public:
  explicit TPgDataSet(TComponent* AOwner);
  ~TPgDataSet() override;
  static void Publish(TPublisher<TPgDataSet>& p);

  // A URI or conninfo string.
  const String& ConnectionString() const { return connectionString_; }
  void SetConnectionString(const String& Value);
  // "database 'd' on host 'h' as user 'u'": the connection without its password.
  String ConnectionDescription() const;
  const String& TableName() const { return tableName_; }
  void SetTableName(const String& Value);
  // Field names separated by ";" that order the rows; a name may end in " DESC".
  const String& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const String& Value);
  // Milliseconds a statement waits for a lock another session holds before failing (0:
  // no limit).
  int LockTimeout() const { return lockTimeout_; }
  void SetLockTimeout(int Value);

  // Connects without opening the dataset (for DDL and transactions before Open).
  void Connect();
  void Disconnect();
  bool Connected() const { return conn_ != nullptr; }
  // Runs the application's own SQL text; Params are bound to $1, $2 ... (then it must be one
  // statement).
  void ExecSQL(const String& SQL, const std::vector<Variant>& Params = {});

  bool HasTransactions() const override { return true; }
  void StartTransaction() override;
  void Commit() override;
  // Undoes the transaction and re-reads the rows.
  void Rollback() override;
  bool InTransaction() const override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  // Undoes everything since the savepoint (which stays open) and re-reads the rows.
  void RollbackToSavepoint(const String& Name) override;

  // Quotes an identifier for SQL text: "a ""b""".
  static String QuoteIdentifier(const String& Name);

 protected:
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool GetCanModify() const override;
  void LoadRecords() override;
  void StoreInsert(std::vector<Variant>& Values, int64_t& Key) override;
  void StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>& NewValues) override;
  void StoreDelete(int64_t Key, const std::vector<Variant>& Values) override;

 private:
  // What the catalog says of one column beyond its field definition.
  struct TColumn {
    String Quoted;          // the quoted name, UTF-8
    bool TimeZone = false;  // timestamptz: shown in the local time zone
    bool Money = false;     // money: read and written as numeric
    bool Defaulted = false;  // a default, serial or identity fills it when no value is given
    bool Generated = false;  // written by the server only
  };
  // A constraint of the table: its kind and its columns.
  struct TConstraint {
    char Type;  // pg_constraint.contype: p, u, c, f, x
    String Columns;
  };
  class TParams;
  using TResultPtr = std::unique_ptr<pg_result, void (*)(pg_result*)>;

  [[noreturn]] void RaiseError(const pg_result* Result, const String& Action) const;
  [[noreturn]] void RaiseClientError(const String& Text) const;
  // Raises the lost-connection error for Action when the server dropped the connection.
  void CheckConnection(const char* Action) const;
  // Runs one statement; a failure raises with Action ("Cannot insert into").
  TResultPtr Exec(const String& SQL, const TParams* Params, const char* Action);
  // Runs statements of our own text without parameters.
  void ExecCommand(const String& SQL, const char* Action);
  // A statement whose answer nobody waits for (savepoints): it is sent with the next one.
  void Defer(String SQL, const char* Action);
  void FlushPending();
  TResultPtr RunBatch(const String* SQL, const TParams* Params, const char* Action);
  // Runs a write; inside a transaction its failure undoes the statement only.
  TResultPtr Write(const String& SQL, const TParams* Params, const char* Action);
  String Where() const;
  // The select list of every column (money read as numeric).
  String SelectList() const;
  void ReadRow(const pg_result* Result, int Row, int FirstColumn, std::vector<Variant>& Values) const;
  Variant ColumnValue(const pg_result* Result, int Row, int Column, int Field) const;
  void BindValue(TParams& Params, int Field, const Variant& Value) const;
  // The prepared INSERT ... RETURNING of the columns Assigned, made on first use.
  String InsertStatement(const std::vector<bool>& Assigned);
  size_t SavepointIndex(const String& Name) const;
  void ReloadIfWrittenSince(long Writes);

  String connectionString_;
  String tableName_;
  String indexFieldNames_;
  int lockTimeout_ = 10000;
  pg_conn* conn_ = nullptr;
  String qualified_;  // "schema"."table", UTF-8
  String shownTable_;  // schema.table as the messages show it
  unsigned tableOid_ = 0;
  std::vector<TColumn> columns_;
  std::unordered_map<std::string, TConstraint> constraints_;
  String primaryKeyOrder_;
  // The row address of each record, by record key.
  std::unordered_map<int64_t, String> ctids_;
  int64_t nextKey_ = 1;
  // Writes done through this dataset, and the count at each open savepoint: rolling back
  // to a point after which nothing was written has nothing to re-read.
  long writes_ = 0;
  long writesAtStart_ = 0;
  struct TSavepointMark {
    String Name;
    long Writes;
    bool StartedTransaction;
  };
  std::vector<TSavepointMark> savepoints_;
  struct TPending {
    String SQL;
    const char* Action;
  };
  std::vector<TPending> pending_;
  std::map<std::vector<bool>, String> insertStatements_;
  long statements_ = 0;
};
