// A dataset over one table of a SQLite database file.
//
// Opening reads the table's declared columns into field definitions and its rows, in rowid
// order or ordered by IndexFieldNames, into memory; inserts, updates and deletes go to the
// file at once through prepared statements, every value bound as a parameter and every
// identifier quoted. Bookmarks are rowids. Field types follow the declared column types:
//   INTEGER PRIMARY KEY              ftLargeint, read-only (the rowid, numbered by the file)
//   ...INT... (SMALLINT, BIGINT)     ftInteger (ftSmallint, ftLargeint)
//   REAL, FLOAT, DOUBLE              ftFloat
//   MONEY, CURRENCY, NUMERIC         ftCurrency; DECIMAL ftBCD
//   BOOL, BOOLEAN                    ftBoolean, stored as 0 / 1
//   DATE, TIME, DATETIME, TIMESTAMP  ftDate, ftTime, ftDateTime, stored as ISO-8601 text
//   CHAR(n), VARCHAR(n), TEXT(n)     ftString of size n (characters); TEXT without a size:
//                                    size 0, any length
//   NCHAR(n), NVARCHAR(n)            ftWideString
//   CLOB, MEMO                       ftMemo
//   BLOB or no type                  ftBlob
// 8-bit texts are converted between the ANSI code page and the file's UTF-8.
//
// A new record writes only the fields that were given a value, so that the columns' DEFAULTs
// fill the others (and are read back into the record). A row that the table's conflict clause
// IGNOREs fails the post; rows that a REPLACE deleted leave the records too.
//
// Transactions: TDataSet's (StartTransaction / Commit / Rollback, named savepoints inside
// them). Rolling back re-reads the rows; so does a conflict clause ROLLBACK, which ends the
// transaction by itself. A commit waits up to BusyTimeout for readers of other connections.
// Errors of the file become ESQLiteError (an EDatabaseError) with a message naming the table,
// and for constraint failures the column and constraint.
#pragma once

#include "db/memory_dataset.h"

struct sqlite3;
struct sqlite3_stmt;

class ESQLiteError : public EDatabaseError {
 public:
  ESQLiteError(String Message, int ErrorCode, int ExtendedErrorCode, String ColumnName, String ConstraintName)
      : EDatabaseError(std::move(Message)), errorCode_(ErrorCode), extendedErrorCode_(ExtendedErrorCode),
        columnName_(std::move(ColumnName)), constraintName_(std::move(ConstraintName)) {}
  const char* ClassName() const override { return "ESQLiteError"; }
  int ErrorCode() const { return errorCode_; }
  int ExtendedErrorCode() const { return extendedErrorCode_; }
  // The column (or columns, separated by ", ") a constraint failure names; may be empty.
  const String& ColumnName() const { return columnName_; }
  // "UNIQUE", "PRIMARY KEY", "NOT NULL", "CHECK" (with the check's name), "FOREIGN KEY" or
  // "DATATYPE"; empty for other errors.
  const String& ConstraintName() const { return constraintName_; }

 private:
  int errorCode_;
  int extendedErrorCode_;
  String columnName_;
  String constraintName_;
};

class TSQLiteDataSet : public TCustomMemoryDataSet {
  KUV_CLASS(TSQLiteDataSet, TCustomMemoryDataSet)
 public:
  explicit TSQLiteDataSet(TComponent* AOwner);
  ~TSQLiteDataSet() override;
  static void Publish(TPublisher<TSQLiteDataSet>& p);

  // The database file; it must exist (a mistyped name never makes a new, empty database).
  const String& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const String& Value);
  const String& TableName() const { return tableName_; }
  void SetTableName(const String& Value);
  // Field names separated by ";" that order the rows; a name may end in " DESC".
  const String& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const String& Value);
  // Milliseconds to wait for another connection's lock before failing.
  int BusyTimeout() const { return busyTimeout_; }
  void SetBusyTimeout(int Value);

  // Opens the file without the dataset (for DDL and transactions before Open).
  void Connect();
  void Disconnect();
  bool Connected() const { return db_ != nullptr; }
  // Runs statements of the application's own SQL text, with Params bound to its "?"s.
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
  [[noreturn]] void RaiseError(int rc, const String& Action) const;
  // RaiseError for a failed write; when the failure ended the transaction that was open
  // (WasInTransaction), the records are read again first and the message says so.
  [[noreturn]] void RaiseWriteError(int rc, const char* Action, bool WasInTransaction);
  struct TInsertStatement {
    std::vector<bool> Assigned;  // the fields the statement writes
    sqlite3_stmt* Insert;
    sqlite3_stmt* ReadBack;  // the defaulted fields it leaves out, by rowid; nil when none
  };
  TInsertStatement& InsertStatement(const std::vector<bool>& Assigned);
  void FinalizeInsertStatements();
  // Fills the fields an insert left to their DEFAULT from the stored row.
  void ReadDefaults(const TInsertStatement& Statement, int64_t Key, std::vector<Variant>& Values);
  // After a write on a table with a REPLACE conflict clause: drops the records of rows the
  // write deleted (Added: the rows the write itself added, not yet in the records).
  void FollowReplacedRows(int Added);
  // The parenthesised expression of a named CHECK constraint in the table's SQL, or "".
  String CheckExpression(const String& ConstraintName) const;
  sqlite3_stmt* Prepare(const String& SQL) const;
  // Runs Verb, or Verb followed by the quoted Name, through a statement prepared once per
  // connection (transaction and savepoint statements, which a block write runs for every row).
  void ExecPrepared(const char* Verb, const String* Name, const char* Action);
  // Binds Value (of the column Def, or by its own type when Def is nil) to parameter Index.
  // Value must stay unchanged until the statement has run: its text is not copied.
  void BindValue(sqlite3_stmt* Stmt, int Index, const TFieldDef* Def, const Variant& Value) const;
  Variant ColumnValue(sqlite3_stmt* Stmt, int Column, const TFieldDef& Def, int64_t RowId) const;
  void FinalizeStatements();
  void FinalizeCachedStatements();
  void ReloadAfterRollback();

  String databaseName_;
  String tableName_;
  String indexFieldNames_;
  int busyTimeout_ = 1000;
  sqlite3* db_ = nullptr;
  bool fileReadOnly_ = false;
  int rowIdField_ = -1;  // index of the INTEGER PRIMARY KEY definition, or -1
  std::vector<bool> hasDefault_;  // per field definition: the column declares a DEFAULT
  bool hasReplace_ = false;
  bool writable_ = false;
  std::vector<TInsertStatement> inserts_;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  struct TIsoText {
    char Text[32];
  };
  mutable std::vector<TIsoText> isoTexts_;  // date texts bound to parameter 1, 2, ...
  struct TCachedStatement {
    const char* Verb;
    bool Named;
    String Name;
    sqlite3_stmt* Stmt;
  };
  std::vector<TCachedStatement> cached_;  // ExecPrepared's statements
};
