/*
 * Presents one table of an SQLite database file as an in-memory dataset. Opening reads the column
 * declarations into field definitions, prepares the rowid-keyed update and delete statements, and
 * loads every row in IndexFieldNames order, each record keyed by its rowid. Each insert, update
 * and delete goes to the file at once, and an insert reads back the defaulted columns it left out.
 * Transaction and savepoint commands run through a small cache of prepared statements, and a
 * rollback re-reads the rows. Errors become ESQLiteError, whose message names the table and, for
 * constraint failures, the column and the constraint.
 */
#include "db/sqlite_dataset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "db/sql_text.h"
#include "rtl/codepage.h"

using namespace dbconsts;

namespace {

// An unsized text column (TEXT, VARCHAR): the file takes texts of any length, and so does the
// field (size 0: no limit).
constexpr int kUnsizedTextSize = 0;

using sqltext::AnsiToUtf8;
using sqltext::IsAscii;
using sqltext::Utf8ToAnsi;

// Only ASCII letters change, so bytes of 0x80 and above pass through whatever the code page.
String UpperAscii(String s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool Contains(const String& s, const char* part) { return s.find(part) != String::npos; }

// The size in a declared type such as VARCHAR(40), or 0.
int DeclaredSize(const String& type) {
  size_t open = type.find('(');
  if (open == String::npos) return 0;
  int n = 0;
  // Reads the first run of digits after '(': "DECIMAL(10,2)" gives 10, and "VARCHAR(x)" gives 0.
  for (size_t i = open + 1; i < type.size() && type[i] >= '0' && type[i] <= '9'; ++i) {
    n = n * 10 + (type[i] - '0');
    // A size above 2^24 counts as no size, which also keeps n from overflowing.
    if (n > 1 << 24) return 0;
  }
  return n;
}

// The tests run in order on substrings of the upper-cased type, so the earlier ones win where one
// word contains another.
TFieldType FieldTypeOfDeclared(const String& declared, int& size) {
  String t = UpperAscii(declared);
  size = 0;
  // A column declared with no type takes any value, so it is read as a blob.
  if (t.empty() || Contains(t, "BLOB")) return ftBlob;
  if (Contains(t, "BOOL")) return ftBoolean;
  if (Contains(t, "SMALLINT")) return ftSmallint;
  // BIGINT and INT8 are tested before INT, which both contain.
  if (Contains(t, "BIGINT") || Contains(t, "INT8")) return ftLargeint;
  if (Contains(t, "INT")) return ftInteger;
  // DATETIME and TIMESTAMP come before DATE and TIME, which they contain.
  if (Contains(t, "DATETIME") || Contains(t, "TIMESTAMP")) return ftDateTime;
  if (Contains(t, "DATE")) return ftDate;
  if (Contains(t, "TIME")) return ftTime;
  if (Contains(t, "CLOB") || Contains(t, "MEMO")) return ftMemo;
  // The N-prefixed names come before CHAR and TEXT, which they contain, and give wide strings.
  if (Contains(t, "NCHAR") || Contains(t, "NVARCHAR") || Contains(t, "NTEXT")) {
    size = DeclaredSize(t);
    if (size == 0) size = kUnsizedTextSize;
    return ftWideString;
  }
  if (Contains(t, "CHAR") || Contains(t, "TEXT")) {
    size = DeclaredSize(t);
    if (size == 0) size = kUnsizedTextSize;
    return ftString;
  }
  // The prefixes FLOA and DOUB catch FLOAT and DOUBLE PRECISION.
  if (Contains(t, "REAL") || Contains(t, "FLOA") || Contains(t, "DOUB")) return ftFloat;
  if (Contains(t, "DECIMAL")) return ftBCD;
  if (Contains(t, "MONEY") || Contains(t, "CURRENCY") || Contains(t, "NUMERIC")) return ftCurrency;
  // Any type not recognised above is read as unsized text.
  size = kUnsizedTextSize;
  return ftString;
}

// Writes V as Width decimal digits at Out.
char* PutDigits(char* out, unsigned v, int width) {
  // Fills from the right, so a short value gets leading zeros: v = 7 with width 2 gives "07".
  for (int i = width - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
  return out + width;
}

// Writes the ISO-8601 text of V for one of the three date kinds into Buf (written by hand:
// one is made per date stored); returns its length.
size_t IsoText(TFieldType type, TDateTime v, char (&buf)[32]) {
  // Writes "yyyy-mm-dd hh:nn:ss", with ".zzz" only when there are milliseconds; ftDate stops after
  // the date, and ftTime has no date part.
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  char* p = buf;
  if (type != ftTime) {
    // A year above 9999 gets five digits instead of four.
    p = PutDigits(p, y, y > 9999 ? 5 : 4);
    *p++ = '-';
    p = PutDigits(p, mo, 2);
    *p++ = '-';
    p = PutDigits(p, d, 2);
    if (type == ftDate) return static_cast<size_t>(p - buf);
    *p++ = ' ';
  }
  p = PutDigits(p, h, 2);
  *p++ = ':';
  p = PutDigits(p, mi, 2);
  *p++ = ':';
  p = PutDigits(p, s, 2);
  // Whole seconds leave out the fraction; ParseIso reads both forms.
  if (ms) {
    *p++ = '.';
    p = PutDigits(p, ms, 3);
  }
  return static_cast<size_t>(p - buf);
}

// Reads digits [count] at p; false when they are not there.
bool Digits(const String& s, size_t& p, int count, int& out) {
  // p advances past each digit read, so on failure it rests on the character that was not a digit.
  out = 0;
  for (int i = 0; i < count; ++i, ++p) {
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    out = out * 10 + (s[p] - '0');
  }
  return true;
}

// Accepts hh:mm, hh:mm:ss and hh:mm:ss.f with any number of fraction digits; only the first three
// count, because scale reaches 0.
bool ParseTimePart(const String& s, size_t& p, TDateTime& t) {
  int h, mi, sec = 0, ms = 0;
  if (!Digits(s, p, 2, h) || p >= s.size() || s[p++] != ':' || !Digits(s, p, 2, mi)) return false;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!Digits(s, p, 2, sec)) return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      // ".25" gives 2 * 100 + 5 * 10 = 250 milliseconds.
      int scale = 100;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        ms += (s[p] - '0') * scale;
        scale /= 10;
        ++p;
      }
    }
  }
  // A trailing Z is skipped, so the time is taken as written, with no shift.
  if (p < s.size() && s[p] == 'Z') ++p;
  return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(sec), static_cast<Word>(ms), t);
}

bool ParseIso(const String& s, TDateTime& value) {
  size_t p = 0;
  TDateTime date = 0, time = 0;
  int y, mo, d;
  // A '-' at index 4 tells a date from a bare time; the size check makes s[4] and the separator
  // reads below stay inside the text.
  if (s.size() >= 10 && s[4] == '-') {
    if (!Digits(s, p, 4, y) || s[p++] != '-' || !Digits(s, p, 2, mo) || s[p++] != '-' || !Digits(s, p, 2, d)) return false;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(mo), static_cast<Word>(d), date)) return false;
    if (p < s.size()) {
      // Date and time are separated by a space or a 'T'.
      if (s[p] != ' ' && s[p] != 'T') return false;
      ++p;
      if (!ParseTimePart(s, p, time)) return false;
    }
  } else if (!ParseTimePart(s, p, time)) {
    return false;
  }
  // Anything left over, such as a zone offset "+02:00", makes the text unreadable, and the caller
  // reports it as a misfit.
  if (p != s.size()) return false;
  // Before the epoch the date part is negative and the time counts toward zero: day -1 at 06:00 is
  // -1 - 0.25 = -1.25.
  value = date < 0 ? date - time : date + time;
  return true;
}

// "t.col" -> "col".
String ColumnOfQualified(const String& s) {
  String r = Trim(s);
  // The text after the last dot is kept: "main.t.col" gives "col".
  size_t dot = r.rfind('.');
  return dot == String::npos ? r : r.substr(dot + 1);
}

bool IsIdentChar(char c) {
  // Bytes of 0x80 and above count as identifier characters, so a name in UTF-8 or an 8-bit code
  // page is not split inside a letter.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

TSQLiteDataSet::TSQLiteDataSet(TComponent* AOwner) : TCustomMemoryDataSet(AOwner) {}

TSQLiteDataSet::~TSQLiteDataSet() {
  // Closing first finalizes the update and delete statements; Disconnect then finalizes the rest,
  // because sqlite3_close refuses to close while statements remain.
  Close();
  Disconnect();
}

void TSQLiteDataSet::Publish(TPublisher<TSQLiteDataSet>& p) {
  p.StrProp("DatabaseName", &TSQLiteDataSet::DatabaseName, &TSQLiteDataSet::SetDatabaseName);
  p.StrProp("TableName", &TSQLiteDataSet::TableName, &TSQLiteDataSet::SetTableName);
  p.StrProp("IndexFieldNames", &TSQLiteDataSet::IndexFieldNames, &TSQLiteDataSet::SetIndexFieldNames);
  p.IntProp("BusyTimeout", &TSQLiteDataSet::BusyTimeout, &TSQLiteDataSet::SetBusyTimeout).Default(1000);
}

String TSQLiteDataSet::QuoteIdentifier(const String& Name) { return sqltext::QuoteIdentifier(Name); }

void TSQLiteDataSet::SetDatabaseName(const String& Value) {
  // Setting the same name keeps the connection; a new name needs a closed dataset and drops the
  // connection, so the next Connect opens the new file.
  if (Value == databaseName_) return;
  CheckInactive();
  Disconnect();
  databaseName_ = Value;
}

void TSQLiteDataSet::SetTableName(const String& Value) {
  CheckInactive();
  tableName_ = Value;
  // Cleared so that no columns of the previous table remain until the new table is read.
  FieldDefs().Clear();
}

void TSQLiteDataSet::SetBusyTimeout(int Value) {
  busyTimeout_ = Value;
  // Applies at once to an open connection; Connect applies busyTimeout_ to later ones.
  if (db_) sqlite3_busy_timeout(db_, busyTimeout_);
}

void TSQLiteDataSet::SetIndexFieldNames(const String& Value) {
  indexFieldNames_ = Value;
  // Refresh reads the rows again in the new order.
  if (Active()) Refresh();
}

// ---- Errors ----

void TSQLiteDataSet::RaiseError(int rc, const String& Action) const {
  // With a connection, the extended code and the message describe the last failure on it; without
  // one, only rc and its generic text are known.
  int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
  String msg = db_ ? String(sqlite3_errmsg(db_)) : String(sqlite3_errstr(rc));
  String where = tableName_.empty() ? "'" + databaseName_ + "'" : "table '" + tableName_ + "'";
  // rc & 0xFF turns an extended code into its primary one, for example SQLITE_CONSTRAINT_UNIQUE
  // into SQLITE_CONSTRAINT.
  int primary = rc & 0xFF;
  String column, constraint, text;
  switch (primary) {
    case SQLITE_CONSTRAINT: {
      // SQLite's constraint messages put their detail after ": ", as in "UNIQUE constraint failed:
      // t.a, t.b".
      size_t colon = msg.find(": ");
      String detail = colon == String::npos ? String() : msg.substr(colon + 2);
      switch (ext) {
        case SQLITE_CONSTRAINT_PRIMARYKEY: constraint = "PRIMARY KEY"; break;
        case SQLITE_CONSTRAINT_UNIQUE: constraint = "UNIQUE"; break;
        case SQLITE_CONSTRAINT_NOTNULL: constraint = "NOT NULL"; break;
        case SQLITE_CONSTRAINT_FOREIGNKEY: constraint = "FOREIGN KEY"; break;
        case SQLITE_CONSTRAINT_CHECK: constraint = "CHECK"; break;
#ifdef SQLITE_CONSTRAINT_DATATYPE
        case SQLITE_CONSTRAINT_DATATYPE: constraint = "DATATYPE"; break;
#endif
        default: constraint = "constraint"; break;
      }
      // For these three kinds, the detail lists table-qualified columns; each is cut down to its
      // column name.
      if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_NOTNULL) {
        // "t.a, t.b"
        size_t start = 0;
        while (start < detail.size()) {
          size_t comma = detail.find(',', start);
          if (comma == String::npos) comma = detail.size();
          if (!column.empty()) column += ", ";
          column += ColumnOfQualified(detail.substr(start, comma - start));
          start = comma + 1;
        }
      } else if (constraint == "DATATYPE") {
        // "cannot store TEXT value in INTEGER column t.a"
        size_t sp = msg.rfind(' ');
        column = ColumnOfQualified(msg.substr(sp == String::npos ? 0 : sp + 1));
      } else if (constraint == "CHECK" && !detail.empty()) {
        constraint = "CHECK " + detail;
        // The columns the check names: its expression is the message itself for an unnamed
        // check, and follows the constraint's name in the table's SQL for a named one.
        String expr = detail + " " + CheckExpression(detail);
        // A field is listed when its name appears in expr as a whole word: in "price2 > 0",
        // "price" is followed by an identifier character, so it does not match.
        for (int i = 0; i < FieldDefs().Count(); ++i) {
          const String& n = FieldDefs().Items(i).Name();
          for (size_t at = expr.find(n); at != String::npos; at = expr.find(n, at + 1)) {
            bool left = at == 0 || !IsIdentChar(expr[at - 1]);
            bool right = at + n.size() >= expr.size() || !IsIdentChar(expr[at + n.size()]);
            if (left && right) {
              if (!column.empty()) column += ", ";
              column += n;
              // One whole-word match is enough, so each field is listed once.
              break;
            }
          }
        }
      }
      // Builds text such as "Cannot insert into table 't': column 'a' violates the UNIQUE
      // constraint (...)", or "the record" when no column is known.
      text = Action + " " + where + ": " +
             (column.empty() ? String("the record") : "column '" + column + "'") + " violates the " + constraint +
             " constraint (" + msg + ")";
      break;
    }
    case SQLITE_BUSY: case SQLITE_LOCKED:
      text = Action + " " + where + ": the database '" + databaseName_ + "' is locked by another connection (" + msg + ")";
      break;
    case SQLITE_READONLY:
      text = Action + " " + where + ": the database '" + databaseName_ + "' is read-only (" + msg + ")";
      break;
    case SQLITE_NOTADB: case SQLITE_CORRUPT:
      text = Action + " " + where + ": the database file '" + databaseName_ + "' is damaged or not a database (" + msg + ")";
      break;
    case SQLITE_CANTOPEN:
      text = "Cannot open the database file '" + databaseName_ + "' (" + msg + ")";
      break;
    default: text = Action + " " + where + ": " + msg; break;
  }
  // The component's name, when it has one, leads the message.
  if (!Name().empty()) text = Name() + ": " + text;
  // The primary code, the extended code, the columns and the constraint kind travel with the
  // exception, so callers can test them without parsing the text.
  throw ESQLiteError(text, primary, ext, column, constraint);
}

// Returns the first parenthesised group after the constraint's name in the table's CREATE
// statement, counting nesting so "(a > (b + 1))" comes back whole; the result is empty on any
// failure.
String TSQLiteDataSet::CheckExpression(const String& ConstraintName) const {
  if (!db_ || ConstraintName.empty()) return {};
  sqlite3_stmt* s = nullptr;
  // A failure yields an empty result instead of raising, because this runs while another error is
  // being built.
  if (sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return {};
  }
  String table = AnsiToUtf8(tableName_);
  sqlite3_bind_text(s, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  String sql;
  if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
    sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  size_t at = sql.find(AnsiToUtf8(ConstraintName));
  if (at == String::npos) return {};
  size_t open = sql.find('(', at);
  if (open == String::npos) return {};
  int depth = 0;
  for (size_t i = open; i < sql.size(); ++i) {
    if (sql[i] == '(') ++depth;
    // The returned text includes both outer parentheses and is converted back to ANSI.
    if (sql[i] == ')' && --depth == 0) return Utf8ToAnsi(sql.data() + open, i - open + 1);
  }
  return {};
}

// ---- Connection ----

void TSQLiteDataSet::Connect() {
  // Connecting twice does nothing, so every operation can call Connect first.
  if (db_) return;
  if (databaseName_.empty()) DatabaseError("No database file name given", this);
  // A ReadOnly dataset opens the file read-only; without SQLITE_OPEN_CREATE a missing file is not
  // created, and opening it fails.
  int flags = (ReadOnly() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  // sqlite3_open_v2 takes the file name in UTF-8.
  String path = AnsiToUtf8(databaseName_);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The handle can exist even after a failed open; its message is read before it is closed.
    String msg = db_ ? String(sqlite3_errmsg(db_)) : String(sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    String text = "Cannot open the database file '" + databaseName_ + "' (" + msg + ")";
    throw ESQLiteError(Name().empty() ? text : Name() + ": " + text, rc & 0xFF, rc, "", "");
  }
  // Extended codes let RaiseError tell UNIQUE, NOT NULL and the other constraint kinds apart.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeout_);
  // This catches a file that SQLite opened read-only, such as a write-protected one, even when
  // ReadOnly() is false.
  fileReadOnly_ = sqlite3_db_readonly(db_, "main") == 1;
  // Reading the schema here tells a damaged file at once, not at the first statement.
  sqlite3_stmt* probe = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(probe);
  sqlite3_finalize(probe);
  if (rc != SQLITE_ROW) {
    // RaiseError always throws; catching lets the handle close and db_ return to null before the
    // error travels on.
    try {
      RaiseError(rc, "Cannot open");
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
}

void TSQLiteDataSet::Disconnect() {
  // Statements are finalized before the close, since sqlite3_close fails while any remain.
  FinalizeStatements();
  FinalizeCachedStatements();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void TSQLiteDataSet::FinalizeStatements() {
  // sqlite3_finalize accepts null, so statements that were never made need no check.
  FinalizeInsertStatements();
  sqlite3_finalize(update_);
  sqlite3_finalize(delete_);
  update_ = delete_ = nullptr;
}

void TSQLiteDataSet::FinalizeInsertStatements() {
  for (TInsertStatement& i : inserts_) {
    sqlite3_finalize(i.Insert);
    sqlite3_finalize(i.ReadBack);
  }
  inserts_.clear();
}

void TSQLiteDataSet::FinalizeCachedStatements() {
  for (const TCachedStatement& c : cached_) sqlite3_finalize(c.Stmt);
  cached_.clear();
}

sqlite3_stmt* TSQLiteDataSet::Prepare(const String& SQL) const {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, SQL.c_str(), static_cast<int>(SQL.size()), &s, nullptr);
  // RaiseError throws, so a caller receives a statement only when preparation succeeded.
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    RaiseError(rc, "Cannot prepare a statement for");
  }
  return s;
}

// Reuses a prepared transaction or savepoint command, looked up by verb and, for savepoints, by
// name; the name is quoted into the text because SQLite cannot bind an identifier as a parameter.
void TSQLiteDataSet::ExecPrepared(const char* Verb, const String* Name, const char* Action) {
  Connect();
  sqlite3_stmt* s = nullptr;
  for (const TCachedStatement& c : cached_)
    if (c.Named == (Name != nullptr) && std::strcmp(c.Verb, Verb) == 0 && (!Name || c.Name == *Name)) {
      s = c.Stmt;
      break;
    }
  if (!s) {
    // A handful of statements in practice; an application naming many savepoints only
    // prepares again.
    constexpr size_t kMaxCached = 16;
    // At 16 entries the whole cache is finalized, not just one entry.
    if (cached_.size() >= kMaxCached) FinalizeCachedStatements();
    s = Prepare(Name ? String(Verb) + " " + QuoteIdentifier(AnsiToUtf8(*Name)) : String(Verb));
    cached_.push_back({Verb, Name != nullptr, Name ? *Name : String(), s});
  }
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) RaiseError(rc, Action);
}

// Runs each statement of SQL in turn; sqlite3_prepare_v2 moves tail to the start of the next
// statement.
void TSQLiteDataSet::ExecSQL(const String& SQL, const std::vector<Variant>& Params) {
  Connect();
  String utf8 = AnsiToUtf8(SQL);
  const char* tail = utf8.c_str();
  const char* end = tail + utf8.size();
  size_t next = 0;
  while (tail < end) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &s, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(s);
      RaiseError(rc, "Cannot run SQL on");
    }
    // Whitespace or a comment alone prepares to a null statement, which is skipped.
    if (!s) continue;
    // Params are used in order across statements: for "…?…; …?…", the second statement starts at
    // Params[1]. Parameters left over stay NULL, and each value is bound by its own Variant type.
    for (int i = 1; i <= sqlite3_bind_parameter_count(s) && next < Params.size(); ++i) BindValue(s, i, nullptr, Params[next++]);
    // The rows of a SELECT are stepped through and dropped.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) RaiseError(rc, "Cannot run SQL on");
  }
}

// ---- Transactions ----

void TSQLiteDataSet::StartTransaction() { ExecPrepared("BEGIN", nullptr, "Cannot start a transaction on"); }

void TSQLiteDataSet::Commit() {
  // CheckBrowseMode runs before COMMIT, so the dataset leaves edit or insert state before the
  // transaction ends.
  if (Active()) CheckBrowseMode();
  ExecPrepared("COMMIT", nullptr, "Cannot commit");
}

void TSQLiteDataSet::Rollback() {
  // An edit in progress is cancelled rather than posted, because the rollback would undo it.
  if (Active()) Cancel();
  ExecPrepared("ROLLBACK", nullptr, "Cannot roll back");
  ReloadAfterRollback();
}

// Builds the error with RaiseError and catches it. When a transaction was open before the write
// and autocommit is back on now, the failure ended the transaction: the records are refreshed and
// "; the transaction was rolled back" is added to the message.
void TSQLiteDataSet::RaiseWriteError(int rc, const char* Action, bool WasInTransaction) {
  try {
    RaiseError(rc, Action);
  } catch (const ESQLiteError& e) {
    if (!WasInTransaction || InTransaction()) throw;
    // The conflict clause (ON CONFLICT ROLLBACK) ended the transaction: what it covered is
    // gone from the file, and so from the records.
    if (Active()) InternalRefresh();
    throw ESQLiteError(e.Message() + "; the transaction was rolled back", e.ErrorCode(), e.ExtendedErrorCode(),
                       e.ColumnName(), e.ConstraintName());
  }
}

// sqlite3_get_autocommit returns 0 exactly while a transaction is open.
bool TSQLiteDataSet::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

void TSQLiteDataSet::Savepoint(const String& Name) {
  if (Active()) CheckBrowseMode();
  // Outside a transaction, SQLite's SAVEPOINT also begins one.
  ExecPrepared("SAVEPOINT", &Name, "Cannot set a savepoint on");
}

void TSQLiteDataSet::ReleaseSavepoint(const String& Name) {
  if (Active()) CheckBrowseMode();
  ExecPrepared("RELEASE SAVEPOINT", &Name, "Cannot release a savepoint on");
}

void TSQLiteDataSet::RollbackToSavepoint(const String& Name) {
  if (Active()) Cancel();
  // SQLite keeps the savepoint open after rolling back to it.
  ExecPrepared("ROLLBACK TO SAVEPOINT", &Name, "Cannot roll back to a savepoint on");
  ReloadAfterRollback();
}

void TSQLiteDataSet::ReloadAfterRollback() {
  // Re-reads every row, so the records match what the rollback left in the file; nothing is done
  // while the dataset is closed.
  if (!Active()) return;
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

// ---- Opening ----

void TSQLiteDataSet::InternalInitFieldDefs() {
  Connect();
  FieldDefs().Clear();
  rowIdField_ = -1;
  hasDefault_.clear();
  if (tableName_.empty()) DatabaseError("No table name given", this);
  sqlite3_stmt* s = Prepare("PRAGMA table_info(" + QuoteIdentifier(AnsiToUtf8(tableName_)) + ")");
  int pkCount = 0, pkIndex = -1;
  String pkType;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    auto text = [&](int c) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      return t ? Utf8ToAnsi(t, static_cast<size_t>(sqlite3_column_bytes(s, c))) : String();
    };
    String name = text(1), declared = text(2);
    bool notNull = sqlite3_column_int(s, 3) != 0;
    // A NULL dflt_value means the column has no default.
    bool hasDefault = sqlite3_column_type(s, 4) != SQLITE_NULL;
    // pk is the column's 1-based position in the primary key, and 0 for the other columns.
    int pk = sqlite3_column_int(s, 5);
    int size;
    TFieldType type = FieldTypeOfDeclared(declared, size);
    if (pk > 0) {
      ++pkCount;
      pkIndex = FieldDefs().Count();
      pkType = UpperAscii(Trim(declared));
    }
    // A field is required only when the column is NOT NULL and has no default, since an insert
    // leaves a defaulted column to the file.
    FieldDefs().Add(name, type, size, notNull && !hasDefault);
    hasDefault_.push_back(hasDefault);
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) RaiseError(rc, "Cannot read the columns of");
  if (FieldDefs().Count() == 0) DatabaseErrorFmt("Table '%s' not found in '%s'", {tableName_, databaseName_}, this);
  // Only a single-column primary key declared exactly INTEGER aliases the rowid; INT or BIGINT
  // keys are ordinary columns.
  if (pkCount == 1 && pkType == "INTEGER") {
    // The rowid itself: the file numbers it, with 64-bit numbers.
    TFieldDef& d = FieldDefs().Items(pkIndex);
    // The field is not required, since an insert that leaves it Null lets the file number the row.
    FieldDefs().Items(pkIndex) = TFieldDef(d.Name(), ftLargeint, 0, false, d.FieldNo());
    FieldDefs().Items(pkIndex).SetReadOnly(true);
    rowIdField_ = pkIndex;
  }
  // A REPLACE conflict clause (in the table or one of its indexes) lets a write delete other
  // rows, which the records must then follow.
  hasReplace_ = false;
  // COLLATE NOCASE on tbl_name finds the SQL of the table and of its indexes whatever the case of
  // the name; automatic indexes have no SQL and are left out.
  s = Prepare("SELECT upper(sql) FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL");
  String table = AnsiToUtf8(tableName_);
  sqlite3_bind_text64(s, 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    if (const unsigned char* t = sqlite3_column_text(s, 0))
      if (std::strstr(reinterpret_cast<const char*>(t), "REPLACE")) hasReplace_ = true;
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) RaiseError(rc, "Cannot read the schema of");
}

void TSQLiteDataSet::InternalOpen() {
  Connect();
  // The columns are read again at each open, so a table that changed shows its current columns.
  InternalInitFieldDefs();
  // Statements for writing, made once.
  FinalizeStatements();
  String table = QuoteIdentifier(AnsiToUtf8(tableName_));
  String sets;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    String q = QuoteIdentifier(AnsiToUtf8(FieldDefs().Items(i).Name()));
    // The rowid field stays out of SET; it is the key in the WHERE clause.
    if (i != rowIdField_) {
      if (!sets.empty()) sets += ", ";
      sets += q + " = ?";
    }
  }
  writable_ = !fileReadOnly_ && !ReadOnly();
  if (writable_) {
    // A table whose only column is the rowid has nothing to SET and gets no update statement, so
    // StoreUpdate reports it as read-only.
    if (!sets.empty()) update_ = Prepare("UPDATE " + table + " SET " + sets + " WHERE rowid = ?");
    delete_ = Prepare("DELETE FROM " + table + " WHERE rowid = ?");
  }
  TCustomMemoryDataSet::InternalOpen();
}

void TSQLiteDataSet::InternalClose() {
  TCustomMemoryDataSet::InternalClose();
  FinalizeStatements();
}

bool TSQLiteDataSet::GetCanModify() const { return !ReadOnly() && !fileReadOnly_; }

void TSQLiteDataSet::LoadRecords() {
  String table = QuoteIdentifier(AnsiToUtf8(tableName_));
  // rowid is result column 0 and becomes the record's key; the fields follow from column 1.
  String sql = "SELECT rowid";
  for (int i = 0; i < FieldDefs().Count(); ++i) sql += ", " + QuoteIdentifier(AnsiToUtf8(FieldDefs().Items(i).Name()));
  sql += " FROM " + table;
  String order = sqltext::OrderBy(indexFieldNames_, FieldDefs(), this,
                                  [&](int i) { return QuoteIdentifier(AnsiToUtf8(FieldDefs().Items(i).Name())); });
  // rowid is the last sort key, so rows that are equal on IndexFieldNames keep a fixed order: "a;b
  // DESC" gives ORDER BY "a", "b" DESC, rowid.
  sql += " ORDER BY " + (order.empty() ? String("rowid") : order + ", rowid");
  sqlite3_stmt* s = Prepare(sql);
  int rc;
  int n = FieldDefs().Count();
  // ColumnValue can raise on a misfit value, so the statement is finalized before the error
  // travels on.
  try {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      int64_t rowid = sqlite3_column_int64(s, 0);
      std::vector<Variant> values(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = ColumnValue(s, i + 1, FieldDefs().Items(i), rowid);
      AddLoadedRecord(rowid, std::move(values));
    }
  } catch (...) {
    sqlite3_finalize(s);
    throw;
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) RaiseError(rc, "Cannot read");
}

Variant TSQLiteDataSet::ColumnValue(sqlite3_stmt* Stmt, int Column, const TFieldDef& Def, int64_t RowId) const {
  // The stored value's storage class decides, not the declared type, because SQLite lets any
  // column hold any type; a value that cannot become the field's type goes to misfit.
  int type = sqlite3_column_type(Stmt, Column);
  if (type == SQLITE_NULL) return Variant::Null();
  auto text = [&] {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Column));
    return String(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(Stmt, Column)));
  };
  // misfit ends in DatabaseErrorFmt, which names the value, column, rowid and field type; its
  // Variant result type only lets it stand in the return statements.
  auto misfit = [&](const String& shown) -> Variant {
    DatabaseErrorFmt("Value '%s' of column '%s' (rowid %s) does not fit a field of type %s",
                     {shown, Def.Name(), IntToStr(RowId), FieldTypeName(Def.DataType())}, const_cast<TSQLiteDataSet*>(this));
  };
  switch (Def.DataType()) {
    case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: {
      String t = text();
      return Variant(Utf8ToAnsi(t.data(), t.size()));
    }
    case ftWideString: return Variant(Utf8ToWide(text()));
    case ftBlob: {
      const void* p = sqlite3_column_blob(Stmt, Column);
      // A zero-length blob gives a null pointer, which becomes an empty string.
      return Variant(String(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(Stmt, Column))));
    }
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
      // Only INTEGER storage fits an integer field: a REAL 1.0 or the text '1' is a misfit.
      if (type != SQLITE_INTEGER) return misfit(text());
      int64_t v = sqlite3_column_int64(Stmt, Column);
      if (Def.DataType() == ftLargeint) {
        Variant r;
        Variant::FromRaw(varInt64, static_cast<uint64_t>(v), r);
        return r;
      }
      // The bounds are -32768..32767 for ftSmallint, 0..65535 for ftWord and the 32-bit range
      // otherwise; 70000 in an ftSmallint field is a misfit.
      int64_t lo = Def.DataType() == ftSmallint ? INT16_MIN : Def.DataType() == ftWord ? 0 : INT32_MIN;
      int64_t hi = Def.DataType() == ftSmallint ? INT16_MAX : Def.DataType() == ftWord ? UINT16_MAX : INT32_MAX;
      if (v < lo || v > hi) return misfit(IntToStr(v));
      return Variant(static_cast<int32_t>(v));
    }
    case ftBoolean: {
      // Any nonzero number is true, 0.5 included.
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return Variant(sqlite3_column_double(Stmt, Column) != 0);
      // The text forms TRUE, T and 1, or FALSE, F and 0, are compared without regard to case.
      String t = UpperAscii(text());
      if (t == "TRUE" || t == "T" || t == "1") return Variant(true);
      if (t == "FALSE" || t == "F" || t == "0") return Variant(false);
      return misfit(text());
    }
    case ftFloat: case ftCurrency:
      if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return misfit(text());
      return Variant(sqlite3_column_double(Stmt, Column));
    case ftBCD:
      if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return misfit(text());
      // ftBCD goes through a double into Currency.
      return Variant(Currency::FromDouble(sqlite3_column_double(Stmt, Column)));
    case ftDate: case ftTime: case ftDateTime: {
      TDateTime d;
      // A date must be text that ParseIso reads; a number stored as a date is a misfit.
      if (type != SQLITE_TEXT || !ParseIso(text(), d)) return misfit(text());
      return Variant::Date(d);
    }
    default: return misfit(text());
  }
}

// ---- Writing ----

void TSQLiteDataSet::BindValue(sqlite3_stmt* Stmt, int Index, const TFieldDef* Def, const Variant& Value) const {
  int rc = SQLITE_OK;
  // Both Null and Empty bind SQL NULL.
  if (Value.IsNull() || Value.IsEmpty()) {
    rc = sqlite3_bind_null(Stmt, Index);
  } else {
    TFieldType t = Def ? Def->DataType() : ftUnknown;
    // Without a field definition, as in ExecSQL, the Variant's type chooses: integers and booleans
    // bind as 64-bit integers, floats and currency as doubles, dates as ISO text, and everything
    // else as text.
    if (!Def) {
      switch (Value.VType()) {
        case varSmallint: case varInteger: case varByte: case varInt64: case varBoolean: t = ftLargeint; break;
        case varSingle: case varDouble: case varCurrency: t = ftFloat; break;
        case varDate: t = ftDateTime; break;
        default: t = ftString;
      }
    }
    switch (t) {
      case ftBlob: case ftGraphic: case ftTypedBinary: case ftBytes: case ftVarBytes: {
        const std::string_view s = Value.AsStringView();
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
        rc = sqlite3_bind_blob64(Stmt, Index, s.data(), s.size(), SQLITE_TRANSIENT);
        break;
      }
      case ftWideString: {
        String s = WideToUtf8(VarToWideStr(Value));
        rc = sqlite3_bind_text64(Stmt, Index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        rc = sqlite3_bind_int64(Stmt, Index, VarAsInteger(Value));
        break;
      case ftLargeint:
        // A varInt64 keeps its exact 64-bit value; other types go through a double, which drops
        // any fraction.
        rc = sqlite3_bind_int64(Stmt, Index, Value.VType() == varInt64 ? static_cast<int64_t>(Value.RawPayload())
                                              : Value.VType() == varBoolean ? (Value.AsBoolean() ? 1 : 0)
                                                                            : static_cast<int64_t>(VarAsDouble(Value)));
        break;
      case ftBoolean: rc = sqlite3_bind_int(Stmt, Index, VarAsBoolean(Value) ? 1 : 0); break;
      // Currency and BCD values are stored as doubles.
      case ftFloat: case ftCurrency: case ftBCD: rc = sqlite3_bind_double(Stmt, Index, VarAsDouble(Value)); break;
      case ftDate: case ftTime: case ftDateTime: {
        // The text stays in a buffer of this parameter until it is bound again (the buffers
        // for all of the statement's parameters are made at once, so that none moves).
        if (isoTexts_.size() < static_cast<size_t>(Index))
          isoTexts_.resize(static_cast<size_t>(std::max(Index, sqlite3_bind_parameter_count(Stmt))));
        // Index is 1-based, so parameter k uses buffer k - 1.
        char(&buf)[32] = isoTexts_[static_cast<size_t>(Index) - 1].Text;
        size_t n = IsoText(t, VarAsDate(Value), buf);
        rc = sqlite3_bind_text(Stmt, Index, buf, static_cast<int>(n), SQLITE_STATIC);
        break;
      }
      default: {
        // A varString's text can be bound without a copy; any other type is first converted into
        // converted.
        const bool own = Value.VType() == varString;
        String converted;
        const std::string_view s = own ? Value.AsStringView() : std::string_view(converted = VarToStr(Value));
        if (IsAscii(s.data(), s.size())) {
          // Value (and so its own text, which may lie in the variant itself) outlives the step:
          // the file copies it when the row is written.
          rc = sqlite3_bind_text64(Stmt, Index, s.data(), s.size(), own ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
          // Non-ASCII text is converted to UTF-8 and copied by SQLite.
          String u = AnsiToUtf8(String(s));
          rc = sqlite3_bind_text64(Stmt, Index, u.data(), u.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
      }
    }
  }
  // The error names the table, like every other error of the dataset.
  if (rc != SQLITE_OK) RaiseError(rc, "Cannot bind a value for");
}

namespace {
// Runs a bound statement to its end and resets it, whatever happens.
int StepAndReset(sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  // Clearing sets every parameter back to NULL, so no bound buffer is used after the step and a
  // later binding never reuses an old value.
  sqlite3_clear_bindings(s);
  return rc;
}
}  // namespace

// Keyed by the Assigned mask: inserts that assign the same fields share one prepared INSERT and,
// when any left-out column has a default, one SELECT that reads those values back by rowid.
TSQLiteDataSet::TInsertStatement& TSQLiteDataSet::InsertStatement(const std::vector<bool>& Assigned) {
  for (TInsertStatement& i : inserts_)
    if (i.Assigned == Assigned) return i;
  // One per set of assigned columns: a paste or a form fills the same columns row after row.
  constexpr size_t kMaxInsertStatements = 16;
  // At 16 entries all of them are finalized, so references returned by earlier calls are no longer
  // valid.
  if (inserts_.size() >= kMaxInsertStatements) FinalizeInsertStatements();
  String table = QuoteIdentifier(AnsiToUtf8(tableName_));
  String cols, marks, readBack;
  for (size_t i = 0; i < Assigned.size(); ++i) {
    String q = QuoteIdentifier(AnsiToUtf8(FieldDefs().Items(static_cast<int>(i)).Name()));
    if (Assigned[i]) {
      // The comma operator extends both lists in one statement.
      if (!cols.empty()) cols += ", ", marks += ", ";
      cols += q;
      marks += "?";
    } else if (hasDefault_[i]) {
      readBack += (readBack.empty() ? "" : ", ") + q;
    }
  }
  TInsertStatement entry{Assigned, nullptr, nullptr};
  // With no assigned columns, DEFAULT VALUES lets every column take its default.
  entry.Insert = Prepare(cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                      : "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")");
  if (!readBack.empty()) {
    try {
      entry.ReadBack = Prepare("SELECT " + readBack + " FROM " + table + " WHERE rowid = ?");
    } catch (...) {
      // The insert statement is finalized before the error travels on, since no entry holds it
      // yet.
      sqlite3_finalize(entry.Insert);
      throw;
    }
  }
  inserts_.push_back(std::move(entry));
  return inserts_.back();
}

void TSQLiteDataSet::StoreInsert(std::vector<Variant>& Values, int64_t& Key) {
  if (!writable_) DatabaseError(SDataSetReadOnly, this);
  const size_t n = static_cast<size_t>(FieldDefs().Count());
  // Only the fields that were given a value (Null included) are written, so that the
  // column's DEFAULT fills the others.
  std::vector<bool> assigned(n);
  for (size_t i = 0; i < n; ++i)
    assigned[i] = !Values[i].IsEmpty() && !(static_cast<int>(i) == rowIdField_ && Values[i].IsNull());
  TInsertStatement& statement = InsertStatement(assigned);
  sqlite3_stmt* insert = statement.Insert;
  try {
    int k = 1;
    for (size_t i = 0; i < n; ++i)
      if (assigned[i]) BindValue(insert, k++, &FieldDefs().Items(static_cast<int>(i)), Values[i]);
  } catch (...) {
    // After a failed binding, the statement is reset and its bindings are cleared, so its next use
    // starts clean.
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    throw;
  }
  // Recorded before the step, so RaiseWriteError can tell whether the failure ended a transaction.
  const bool wasInTransaction = InTransaction();
  int rc = StepAndReset(insert);
  if (rc != SQLITE_DONE) RaiseWriteError(rc, "Cannot insert into", wasInTransaction);
  // A conflict clause IGNORE (or a trigger's RAISE(IGNORE)) skips the row without an error:
  // the last rowid then belongs to an earlier row.
  if (sqlite3_changes(db_) == 0)
    throw ESQLiteError((Name().empty() ? String() : Name() + ": ") + "Cannot insert into table '" + tableName_ +
                           "': the table ignored the row (a constraint whose conflict clause is IGNORE)",
                       SQLITE_CONSTRAINT, SQLITE_CONSTRAINT, "", "IGNORE");
  Key = sqlite3_last_insert_rowid(db_);
  for (size_t i = 0; i < n; ++i)
    if (!assigned[i]) Values[i] = Variant::Null();
  // The rowid field receives the key the file assigned.
  if (rowIdField_ >= 0) Variant::FromRaw(varInt64, static_cast<uint64_t>(Key), Values[static_cast<size_t>(rowIdField_)]);
  if (statement.ReadBack) ReadDefaults(statement, Key, Values);
  // Added is 1 because the file already counts the new row, while the records do not yet hold it.
  if (hasReplace_) FollowReplacedRows(1);
}

void TSQLiteDataSet::ReadDefaults(const TInsertStatement& Statement, int64_t Key, std::vector<Variant>& Values) {
  sqlite3_stmt* s = Statement.ReadBack;
  sqlite3_bind_int64(s, 1, Key);
  if (sqlite3_step(s) == SQLITE_ROW) {
    // c walks the read-back columns in the same order InsertStatement listed them.
    int c = 0;
    for (size_t i = 0; i < Values.size(); ++i) {
      if (Statement.Assigned[i] || !hasDefault_[i]) continue;
      try {
        Values[i] = ColumnValue(s, c, FieldDefs().Items(static_cast<int>(i)), Key);
      } catch (const EDatabaseError&) {
        // The row is stored: a default that does not fit its field (reported when the table is
        // read again) must not make the insert look failed, which would have it pasted twice.
      }
      // c still advances after a failure, so the following columns keep their positions.
      ++c;
    }
  }
  // The reset lets the statement run again; the key is bound afresh each time.
  sqlite3_reset(s);
}

// Compares the table's row count with the records and, only on a mismatch, reads every rowid and
// removes the records whose row is gone. For example, with 10 records and an insert that replaced
// 2 rows, the file holds 9 rows against the 11 expected.
void TSQLiteDataSet::FollowReplacedRows(int Added) {
  String table = QuoteIdentifier(AnsiToUtf8(tableName_));
  sqlite3_stmt* s = Prepare("SELECT count(*) FROM " + table);
  int rc = sqlite3_step(s);
  int64_t count = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  if (rc != SQLITE_ROW) RaiseError(rc, "Cannot count the rows of");
  if (count == RecordsInList() + Added) return;
  // REPLACE deleted rows that conflicted with the one written: drop them from the records.
  std::unordered_set<int64_t> present;
  s = Prepare("SELECT rowid FROM " + table);
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) present.insert(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) RaiseError(rc, "Cannot read");
  std::vector<int64_t> gone;
  for (int i = 0; i < RecordsInList(); ++i)
    if (!present.count(RecordAt(i).Key)) gone.push_back(RecordAt(i).Key);
  for (int64_t key : gone) RemoveRecord(key);
}

void TSQLiteDataSet::StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>& NewValues) {
  (void)OldValues;
  // No update statement exists for a read-only dataset or for a table with only a rowid column.
  if (!update_) DatabaseError(SDataSetReadOnly, this);
  int n = FieldDefs().Count(), k = 1;
  try {
    for (int i = 0; i < n; ++i)
      if (i != rowIdField_) BindValue(update_, k++, &FieldDefs().Items(i), NewValues[static_cast<size_t>(i)]);
    // A failed key binding is reported as SQLITE_MISUSE.
    if (sqlite3_bind_int64(update_, k, Key) != SQLITE_OK) RaiseError(SQLITE_MISUSE, "Cannot bind a value for");
  } catch (...) {
    sqlite3_reset(update_);
    sqlite3_clear_bindings(update_);
    throw;
  }
  const bool wasInTransaction = InTransaction();
  int rc = StepAndReset(update_);
  if (rc != SQLITE_DONE) RaiseWriteError(rc, "Cannot update", wasInTransaction);
  // Zero changes means no row had this rowid.
  if (sqlite3_changes(db_) == 0) DatabaseError("Record not found or changed by another user", this);
  if (hasReplace_) FollowReplacedRows(0);
}

void TSQLiteDataSet::StoreDelete(int64_t Key, const std::vector<Variant>& Values) {
  (void)Values;
  if (!delete_) DatabaseError(SDataSetReadOnly, this);
  sqlite3_bind_int64(delete_, 1, Key);
  const bool wasInTransaction = InTransaction();
  int rc = StepAndReset(delete_);
  // A delete that matched no row raises nothing here.
  if (rc != SQLITE_DONE) RaiseWriteError(rc, "Cannot delete from", wasInTransaction);
}
