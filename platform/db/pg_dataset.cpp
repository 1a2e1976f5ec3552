/*
 * TPgDataSet keeps one PostgreSQL table in memory and writes each posted change back to it through
 * libpq. Connect opens the session and sets the text formats the reader expects.
 * InternalInitFieldDefs resolves the table, maps its columns to fields and reads its constraints.
 * LoadRecords reads every row along with its ctid, which StoreUpdate and StoreDelete use to find
 * the row again. Inside a transaction, each write runs under a savepoint through Write. Savepoint
 * statements wait in pending_ and are sent with the next statement by RunBatch. The writes_
 * counter tells Commit, Rollback and RollbackToSavepoint whether the in-memory rows must be read
 * again.
 */
#include "db/pg_dataset.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db/sql_text.h"
#include "rtl/codepage.h"

using namespace dbconsts;

namespace {

using sqltext::AnsiToUtf8;
using sqltext::Utf8ToAnsi;

// Overload for a null-terminated UTF-8 text; the length comes from strlen.
String Utf8ToAnsi(const char* s) { return Utf8ToAnsi(s, std::strlen(s)); }

// Unix time of 1899-12-30, day 0 of TDateTime.
constexpr double kUnixEpochDays = 25569.0;

// Writes v zero-padded into exactly width characters, from right to left, and returns the position
// after them. For example, v=7 with width 2 gives "07". Digits above the width are dropped.
char* PutDigits(char* out, unsigned v, int width) {
  for (int i = width - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
  return out + width;
}

// The server's text of a date, time or timestamp of one of the three field types.
String DateText(TFieldType type, TDateTime v) {
  // Produces "YYYY-MM-DD" for ftDate, "HH:MM:SS.mmm" for ftTime, and both joined by a space for
  // ftDateTime. For example, 2024-02-29 10:11:12.123 becomes "2024-02-29 10:11:12.123".
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  char buf[40];
  char* p = buf;
  if (type != ftTime) {
    // A year above 9999 gets five digits so that none is lost.
    p = PutDigits(p, y, y > 9999 ? 5 : 4);
    *p++ = '-';
    p = PutDigits(p, mo, 2);
    *p++ = '-';
    p = PutDigits(p, d, 2);
    if (type == ftDate) return String(buf, static_cast<size_t>(p - buf));
    *p++ = ' ';
  }
  p = PutDigits(p, h, 2);
  *p++ = ':';
  p = PutDigits(p, mi, 2);
  *p++ = ':';
  p = PutDigits(p, s, 2);
  *p++ = '.';
  p = PutDigits(p, ms, 3);
  return String(buf, static_cast<size_t>(p - buf));
}

// Reads exactly count decimal digits and advances p past each one. A non-digit, including the
// terminator, fails and leaves p at that character.
bool Digits(const char*& p, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++p) {
    if (*p < '0' || *p > '9') return false;
    out = out * 10 + (*p - '0');
  }
  return true;
}

// Reads the server's ISO text ("2024-02-29", "10:11:12.5", "2024-02-29 10:11:12.123456+01",
// "+05:30" offsets) into Value; Offset gets the zone offset in seconds when the text has one.
bool ParseServerDate(const char* s, TDateTime& value, bool& hasOffset, int& offset) {
  const char* p = s;
  TDateTime date = 0, time = 0;
  hasOffset = false;
  offset = 0;
  int y, mo, d;
  // Text starts with a date only when its fifth character is '-'. Otherwise the whole text is read
  // as a time of day, and date stays 0.
  if (std::strlen(s) >= 10 && s[4] == '-') {
    if (!Digits(p, 4, y) || *p++ != '-' || !Digits(p, 2, mo) || *p++ != '-' || !Digits(p, 2, d)) return false;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(mo), static_cast<Word>(d), date)) return false;
    if (*p == 0) {
      value = date;
      return true;
    }
    // A date followed by a time must have one space between them.
    if (*p++ != ' ') return false;
  }
  int h, mi, sec;
  if (!Digits(p, 2, h) || *p++ != ':' || !Digits(p, 2, mi) || *p++ != ':' || !Digits(p, 2, sec)) return false;
  int ms = 0;
  if (*p == '.') {
    ++p;
    // Milliseconds, the next digit rounding (up to 999: a date never rolls over here).
    for (int scale = 100; scale > 0 && *p >= '0' && *p <= '9'; scale /= 10, ++p) ms += (*p - '0') * scale;
    // For example, ".1235" gives 123 and then 124 because of the fourth digit. ".9996" stays at
    // 999.
    if (*p >= '5' && *p <= '9' && ms < 999) ++ms;
    while (*p >= '0' && *p <= '9') ++p;
  }
  // The offset may be "+01", "-03:30" or "+05:30:15". Its sign applies to the total number of
  // seconds, so "-03:30" gives -12600.
  if (*p == '+' || *p == '-') {
    int sign = *p++ == '-' ? -1 : 1, oh, om = 0, os = 0;
    if (!Digits(p, 2, oh)) return false;
    if (*p == ':') {
      ++p;
      if (!Digits(p, 2, om)) return false;
      if (*p == ':') {
        ++p;
        if (!Digits(p, 2, os)) return false;
      }
    }
    hasOffset = true;
    offset = sign * (oh * 3600 + om * 60 + os);
  }
  // Anything left over, such as a zone name, makes the text unreadable rather than silently
  // ignored.
  if (*p != 0) return false;
  if (!TryEncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(sec), static_cast<Word>(ms), time)) return false;
  // Before day 0, a TDateTime's fraction counts the other way, so the time is subtracted from the
  // negative date.
  value = date < 0 ? date - time : date + time;
  return true;
}

// A UTC wall-clock TDateTime to the local wall clock, and back (through the C library's zone).
TDateTime UtcToLocal(TDateTime utc) {
  // Converts days since 1899-12-30 into Unix seconds, rounded to whole milliseconds. floor keeps
  // the fraction non-negative for instants before 1970.
  double seconds = std::round((utc - kUnixEpochDays) * 86400.0 * 1000.0) / 1000.0;
  time_t whole = static_cast<time_t>(std::floor(seconds));
  double fraction = seconds - static_cast<double>(whole);
  tm local{};
  localtime_r(&whole, &local);
  TDateTime d, t;
  // When the local date cannot be encoded, the value is returned unchanged. A leap second 60 is
  // clamped to 59, and a fraction that rounds to 1000 ms wraps to 0.
  if (!TryEncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1), static_cast<Word>(local.tm_mday), d) ||
      !TryEncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min), static_cast<Word>(std::min(local.tm_sec, 59)),
                     static_cast<Word>(std::lround(fraction * 1000) % 1000), t))
    return utc;
  return d < 0 ? d - t : d + t;
}

TDateTime LocalToUtc(TDateTime localTime) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(localTime, y, mo, d);
  DecodeTime(localTime, h, mi, s, ms);
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  // A tm_isdst of -1 lets mktime decide whether daylight saving applies at that local time.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  // The milliseconds are added back separately because tm has no field for them. For example, t=0
  // with ms=0 gives 25569.0.
  return static_cast<double>(t) / 86400.0 + kUnixEpochDays + ms / 86400000.0;
}

// "Key (a, b)=(1, 2) already exists." -> "a, b".
String KeyColumnsOfDetail(const String& detail) {
  // Skips "Key (", which is five characters, and takes the text up to ")=". Without either marker
  // the result is empty.
  size_t open = detail.find("Key (");
  if (open == String::npos) return {};
  open += 5;
  size_t close = detail.find(")=", open);
  if (close == String::npos) return {};
  String inner = detail.substr(open, close - open);
  // Expression keys ("lower(name)") are left as they are; quoted names lose their quotes.
  String r;
  for (char c : inner)
    if (c != '"') r += c;
  return r;
}

// Whether s is a table name as SQL writes it: up to three parts separated by dots, each an
// identifier ("name", name_2) or a quoted identifier ("Odd ""Name""").
bool IsQualifiedName(const String& s) {
  // Each pass of the outer loop reads one part and then expects either the end or a dot. So "a."
  // and "a.b.c.d" fail, while public."My ""T""" passes.
  size_t i = 0;
  int parts = 0;
  for (;;) {
    if (++parts > 3 || i >= s.size()) return false;
    if (s[i] == '"') {
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
          // Inside quotes, a doubled quote is an escaped quote, not the closing one.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else {
      // Bytes 0x80 and above are allowed so that multibyte UTF-8 names pass as identifier
      // characters.
      auto start = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; };
      auto rest = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '$'; };
      if (!start(static_cast<unsigned char>(s[i]))) return false;
      while (i < s.size() && rest(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i == s.size()) return true;
    if (s[i++] != '.') return false;
  }
}

// The text of an integer in base 10.
String Int64Text(int64_t v) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return String(buf, static_cast<size_t>(n));
}

}  // namespace

// Parameter texts of one statement, kept alive until it has run.
class TPgDataSet::TParams {
 public:
  // The three vectors stay parallel: entry i holds the text, whether it is null, and the libpq
  // format, where 1 means binary.
  void Add(String Text, bool Binary = false) {
    texts_.push_back(std::move(Text));
    nulls_.push_back(false);
    formats_.push_back(Binary ? 1 : 0);
  }
  void AddNull() {
    // A null keeps an empty text so that the indices stay aligned. Arrays later gives libpq a null
    // pointer for it.
    texts_.emplace_back();
    nulls_.push_back(true);
    formats_.push_back(0);
  }
  int Count() const { return static_cast<int>(texts_.size()); }
  // The statement runs as the prepared statement of this name (its text is not sent).
  void SetPrepared(String Name) { prepared_ = std::move(Name); }
  const String& Prepared() const { return prepared_; }
  // The arrays libpq takes; valid until the next Add.
  void Arrays(std::vector<const char*>& values, std::vector<int>& lengths) const {
    values.resize(texts_.size());
    lengths.resize(texts_.size());
    for (size_t i = 0; i < texts_.size(); ++i) {
      values[i] = nulls_[i] ? nullptr : texts_[i].data();
      lengths[i] = static_cast<int>(texts_[i].size());
    }
  }
  const int* Formats() const { return formats_.data(); }

 private:
  std::vector<String> texts_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;
  String prepared_;
};

namespace {

// PQexecParams, or PQexecPrepared for a prepared statement.
PGresult* ExecWith(PGconn* conn, const String& sql, int n, const char* const* values, const int* lengths,
                   const int* formats, const String& prepared) {
  // With no type array, the server infers each parameter's type from the statement. The final 0
  // asks for text results, which ColumnValue parses.
  if (!prepared.empty()) return PQexecPrepared(conn, prepared.c_str(), n, values, lengths, formats, 0);
  return PQexecParams(conn, sql.c_str(), n, nullptr, values, lengths, formats, 0);
}

int SendWith(PGconn* conn, const String& sql, int n, const char* const* values, const int* lengths, const int* formats,
             const String& prepared) {
  if (!prepared.empty()) return PQsendQueryPrepared(conn, prepared.c_str(), n, values, lengths, formats, 0);
  return PQsendQueryParams(conn, sql.c_str(), n, nullptr, values, lengths, formats, 0);
}

}  // namespace

TPgDataSet::TPgDataSet(TComponent* AOwner) : TCustomMemoryDataSet(AOwner) {}

// The dataset is closed first, and only then is the connection dropped.
TPgDataSet::~TPgDataSet() {
  Close();
  Disconnect();
}

void TPgDataSet::Publish(TPublisher<TPgDataSet>& p) {
  p.StrProp("ConnectionString", &TPgDataSet::ConnectionString, &TPgDataSet::SetConnectionString);
  p.StrProp("TableName", &TPgDataSet::TableName, &TPgDataSet::SetTableName);
  p.StrProp("IndexFieldNames", &TPgDataSet::IndexFieldNames, &TPgDataSet::SetIndexFieldNames);
  // LockTimeout is in milliseconds; the published default is 10000.
  p.IntProp("LockTimeout", &TPgDataSet::LockTimeout, &TPgDataSet::SetLockTimeout).Default(10000);
}

String TPgDataSet::QuoteIdentifier(const String& Name) { return sqltext::QuoteIdentifier(Name); }

void TPgDataSet::SetConnectionString(const String& Value) {
  // Setting the same string again is allowed even while active. A different one drops the
  // connection so that the next Connect uses it.
  if (Value == connectionString_) return;
  CheckInactive();
  Disconnect();
  connectionString_ = Value;
}

void TPgDataSet::SetTableName(const String& Value) {
  CheckInactive();
  tableName_ = Value;
  // Clears the field definitions so that the next open reads the new table's columns.
  FieldDefs().Clear();
}

void TPgDataSet::SetIndexFieldNames(const String& Value) {
  indexFieldNames_ = Value;
  // If the dataset is active, the rows are read again in the new order.
  if (Active()) Refresh();
}

void TPgDataSet::SetLockTimeout(int Value) {
  // Negative values become 0. When already connected the setting takes effect at once; Connect
  // applies it to every new session.
  lockTimeout_ = std::max(0, Value);
  if (conn_) ExecCommand("SET lock_timeout = " + Int64Text(lockTimeout_), "Cannot set the lock timeout of");
}

String TPgDataSet::ConnectionDescription() const {
  char* error = nullptr;
  // Only the listed keywords are collected, so a password never reaches the text. hostaddr fills
  // host only while host is still empty. A typical result is "database 'sales' on
  // 'localhost:5432'".
  PQconninfoOption* options = PQconninfoParse(connectionString_.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "a database whose connection string cannot be read";
  }
  String db, host, user, port;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::strcmp(o->keyword, "dbname") == 0) db = o->val;
    else if (std::strcmp(o->keyword, "host") == 0) host = o->val;
    else if (std::strcmp(o->keyword, "hostaddr") == 0 && host.empty()) host = o->val;
    else if (std::strcmp(o->keyword, "user") == 0) user = o->val;
    else if (std::strcmp(o->keyword, "port") == 0) port = o->val;
  }
  PQconninfoFree(options);
  // A dbname may itself be a connection string; it is not shown then (it may hold a password).
  if (db.find('=') != String::npos || db.find("://") != String::npos) db.clear();
  String r = "database '" + (db.empty() ? String("(default)") : db) + "'";
  if (!host.empty()) r += " on '" + host + (port.empty() ? String() : ":" + port) + "'";
  if (!user.empty()) r += " as user '" + user + "'";
  return r;
}

// ---- Errors ----

String TPgDataSet::Where() const {
  // Names the resolved schema.table once the table has been found, the name as given before that,
  // and the connection when no table is set.
  return tableName_.empty() ? ConnectionDescription() : "table '" + (shownTable_.empty() ? tableName_ : shownTable_) + "'";
}

void TPgDataSet::RaiseClientError(const String& Text) const {
  String text = Name().empty() ? Text : Name() + ": " + Text;
  // A client-side error carries no SQLSTATE, column or kind, and is never marked as a lost
  // connection.
  throw EPgError(text, "", "", "", false);
}

void TPgDataSet::RaiseError(const pg_result* Result, const String& Action) const {
  // Reads one diagnostic field as ANSI text, or returns empty when there is no result or no such
  // field.
  auto field = [&](int code) -> String {
    const char* v = Result ? PQresultErrorField(Result, code) : nullptr;
    return v ? Utf8ToAnsi(v) : String();
  };
  String state = field(PG_DIAG_SQLSTATE);
  String primary = field(PG_DIAG_MESSAGE_PRIMARY);
  String detail = field(PG_DIAG_MESSAGE_DETAIL);
  String column = field(PG_DIAG_COLUMN_NAME);
  String constraint = field(PG_DIAG_CONSTRAINT_NAME);
  // Without a SQLSTATE the error is libpq's own: the connection failed under it.
  bool lost = !conn_ || PQstatus(conn_) == CONNECTION_BAD || state.empty() || state.rfind("08", 0) == 0 ||
              state == "57P01" || state == "57P02" || state == "57P03";
  if (primary.empty()) {
    String m = conn_ ? Utf8ToAnsi(PQerrorMessage(conn_)) : String("not connected");
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    primary = m.empty() ? String("unknown error") : m;
  }
  String where = Where();
  String kind, text;
  // Class 23 covers integrity violations: 23505 unique, 23502 not null, 23514 check, 23503 foreign
  // key, 23P01 exclusion. The kind and columns are filled from constraints_ when the server names
  // a known constraint, and otherwise from the detail text.
  if (state.size() == 5 && state.rfind("23", 0) == 0) {
    // constraints_ is keyed by the server's UTF-8 names, so the name is converted back before the
    // lookup.
    auto known = constraints_.find(AnsiToUtf8(constraint));
    const TConstraint* c = known == constraints_.end() ? nullptr : &known->second;
    if (state == "23505") {
      kind = c && c->Type == 'p' ? "PRIMARY KEY" : "UNIQUE";
      if (column.empty()) column = c ? c->Columns : KeyColumnsOfDetail(detail);
    } else if (state == "23502") {
      kind = "NOT NULL";
    } else if (state == "23514") {
      kind = constraint.empty() ? String("CHECK") : "CHECK " + constraint;
      if (column.empty() && c) column = c->Columns;
    } else if (state == "23503") {
      kind = "FOREIGN KEY";
      if (column.empty()) column = c ? c->Columns : KeyColumnsOfDetail(detail);
    } else if (state == "23P01") {
      kind = "EXCLUDE";
      if (column.empty() && c) column = c->Columns;
    } else {
      kind = "constraint";
    }
    text = Action + " " + where + ": " + (column.empty() ? String("the record") : "column '" + column + "'") +
           " violates the " + kind + " constraint (" + primary + (detail.empty() ? String() : " " + detail) + ")";
  } else if (state == "55P03") {
    text = Action + " " + where + ": the row is locked by another session (waited " + Int64Text(lockTimeout_) +
           " ms) (" + primary + ")";
  } else if (state == "40P01" || state == "40001") {
    text = Action + " " + where + ": the change conflicts with another session (" + primary + ")";
  } else if (lost) {
    text = Action + " " + where + ": the connection to the server was lost; the open transaction was undone (" +
           primary + ")";
  } else {
    // An example of the result is "Cannot update table 'public.t': column 'qty': <server
    // message>".
    text = Action + " " + where + ": " + (column.empty() ? String() : "column '" + column + "': ") + primary;
  }
  if (!Name().empty()) text = Name() + ": " + text;
  // EPgError carries the state, column and kind separately, so callers can act on them without
  // parsing the text.
  throw EPgError(text, state, column, kind, lost);
}

// ---- Connection ----

void TPgDataSet::Connect() {
  if (conn_) return;
  if (connectionString_.empty()) DatabaseError("No connection string given", this);
  // The string is expanded as it is (URI or conninfo), and libpq adds what it reads from
  // elsewhere (PGPASSWORD, ~/.pgpass); only the client encoding is ours.
  const char* keys[] = {"dbname", "client_encoding", "fallback_application_name", nullptr};
  // The client encoding is forced to UTF8, which is why every text crossing libpq goes through
  // AnsiToUtf8 or Utf8ToAnsi.
  const char* values[] = {connectionString_.c_str(), "UTF8", "kuvamo", nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    String msg = conn_ ? Utf8ToAnsi(PQerrorMessage(conn_)) : String("out of memory");
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    PQfinish(conn_);
    conn_ = nullptr;
    RaiseClientError("Cannot connect to " + ConnectionDescription() + " (" + msg + ")");
  }
  // The text forms the reader expects, whatever the server's or the user's defaults.
  try {
    // ISO/YMD dates match ParseServerDate. extra_float_digits 3 makes floats round-trip through
    // strtod. Hex bytea is what PQunescapeBytea reads back in ColumnValue.
    ExecCommand("SET DateStyle = ISO, YMD; SET IntervalStyle = postgres; SET extra_float_digits = 3; "
                "SET bytea_output = hex",
                "Cannot set up the session of");
    SetLockTimeout(lockTimeout_);
  } catch (...) {
    // A session whose setup failed is not kept; the next Connect starts over.
    Disconnect();
    throw;
  }
}

void TPgDataSet::Disconnect() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  // Savepoints, waiting statements and prepared insert names all belong to the server session, so
  // they are dropped with it.
  savepoints_.clear();
  pending_.clear();
  insertStatements_.clear();
}

TPgDataSet::TResultPtr TPgDataSet::Exec(const String& SQL, const TParams* Params, const char* Action) {
  Connect();
  // Statements still waiting go out in the same round trip, ahead of this one.
  if (!pending_.empty()) return RunBatch(&SQL, Params, Action);
  std::vector<const char*> values;
  std::vector<int> lengths;
  if (Params) Params->Arrays(values, lengths);
  PGresult* r = ExecWith(conn_, SQL, Params ? Params->Count() : 0, values.data(), lengths.data(),
                         Params ? Params->Formats() : nullptr, Params ? Params->Prepared() : String());
  TResultPtr result(r, &PQclear);
  ExecStatusType status = PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // Once the connection is broken, the server session and its savepoints are gone.
    if (PQstatus(conn_) == CONNECTION_BAD) savepoints_.clear();
    RaiseError(r, Action);
  }
  return result;
}

void TPgDataSet::ExecCommand(const String& SQL, const char* Action) {
  Connect();
  if (!pending_.empty()) {
    // Our own statements that may wait are single ones: they go with the waiting ones.
    RunBatch(&SQL, nullptr, Action);
    return;
  }
  // PQexec without parameters accepts several statements separated by semicolons; Connect and
  // Write rely on this.
  TResultPtr r(PQexec(conn_, SQL.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (PQstatus(conn_) == CONNECTION_BAD) savepoints_.clear();
    RaiseError(r.get(), Action);
  }
}

// Nothing is sent here. The statement waits for the next Exec, ExecCommand or FlushPending, and
// failures are reported with the Action stored alongside it.
void TPgDataSet::Defer(String SQL, const char* Action) { pending_.push_back({std::move(SQL), Action}); }

void TPgDataSet::FlushPending() {
  if (conn_ && !pending_.empty()) RunBatch(nullptr, nullptr, nullptr);
}

TPgDataSet::TResultPtr TPgDataSet::Write(const String& SQL, const TParams* Params, const char* Action) {
  Connect();
  if (!InTransaction()) return Exec(SQL, Params, Action);
  // On this server a failed statement spoils the whole transaction; a dataset's failed post
  // must leave it as it was. The statement runs under a savepoint that its failure rolls back
  // to: the caller's own when nothing was written since it was set (a block write's savepoint
  // per row), else one of its own.
  const bool own = savepoints_.empty() || savepoints_.back().Writes != writes_;
  // The savepoint is deferred, so it reaches the server in the same batch as the statement.
  if (own) Defer("SAVEPOINT kuv_statement", Action);
  try {
    TResultPtr r = Exec(SQL, Params, Action);
    if (own) Defer("RELEASE SAVEPOINT kuv_statement", Action);
    return r;
  } catch (const EPgError& e) {
    // After a lost connection there is no session left to roll back in.
    if (e.ConnectionLost()) throw;
    // The caller needs the statement's error; should undoing it fail too, the transaction
    // stays spoilt and its commit fails.
    try {
      if (own)
        ExecCommand("ROLLBACK TO SAVEPOINT kuv_statement; RELEASE SAVEPOINT kuv_statement", Action);
      else
        ExecCommand("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(AnsiToUtf8(savepoints_.back().Name)), Action);
    } catch (const EPgError&) {
    }
    throw;
  }
}

// The statements waiting in pending_, and SQL after them when given, sent at once in libpq's
// pipeline mode and answered together: one round trip to the server instead of one each. The
// first that fails is raised with its own Action; the server skips the rest.
TPgDataSet::TResultPtr TPgDataSet::RunBatch(const String* SQL, const TParams* Params, const char* Action) {
  // The queue is emptied before anything is sent, so the statements are never sent twice, even
  // when this raises.
  std::vector<TPending> batch;
  batch.swap(pending_);
  TResultPtr failed(nullptr, &PQclear), last(nullptr, &PQclear);
  const char* failedAction = nullptr;
  const size_t queries = batch.size() + (SQL ? 1 : 0);
  // Keeps only the first failed result, and the main statement's first successful one. Every other
  // result, including those the server aborted after a failure, is freed at once.
  auto keep = [&](PGresult* r, size_t i) {
    const ExecStatusType st = PQresultStatus(r);
    const bool main = SQL && i == batch.size();
    if (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR || st == PGRES_BAD_RESPONSE) {
      if (!failed) {
        failed.reset(r);
        failedAction = main ? Action : batch[i].Action;
        return;
      }
    } else if (main && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && !last) {
      last.reset(r);
      return;
    }
    PQclear(r);
  };
  if (PQenterPipelineMode(conn_) == 1) {
    bool sent = true;
    for (const TPending& p : batch)
      sent = sent && PQsendQueryParams(conn_, p.SQL.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    std::vector<const char*> values;
    std::vector<int> lengths;
    if (Params) Params->Arrays(values, lengths);
    if (SQL)
      sent = sent && SendWith(conn_, *SQL, Params ? Params->Count() : 0, values.data(), lengths.data(),
                              Params ? Params->Formats() : nullptr, Params ? Params->Prepared() : String()) == 1;
    // The sync ends the pipeline: the server answers everything sent before it and then reports
    // the sync itself.
    sent = sent && PQpipelineSync(conn_) == 1;
    if (sent) {
      // Each query's results end with a null; then the sync's own result.
      for (size_t i = 0; i < queries; ++i)
        while (PGresult* r = PQgetResult(conn_)) keep(r, i);
      // Drains what is left up to the sync result. The loop gives up after two empty reads or when
      // the connection is no longer usable.
      for (int nulls = 0; nulls < 2 && PQstatus(conn_) == CONNECTION_OK;) {
        PGresult* r = PQgetResult(conn_);
        if (!r) {
          ++nulls;
          continue;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
      }
    }
    PQexitPipelineMode(conn_);
    // A send that failed has no result to report. RaiseError then falls back to libpq's connection
    // message under the main statement's or the first queued statement's Action.
    if (!sent && !failed) failedAction = SQL ? Action : batch.front().Action;
  } else {
    // Without pipeline mode (a connection that cannot enter it), one after the other.
    for (size_t i = 0; i < batch.size() && !failed; ++i) keep(PQexec(conn_, batch[i].SQL.c_str()), i);
    if (SQL && !failed) {
      std::vector<const char*> values;
      std::vector<int> lengths;
      if (Params) Params->Arrays(values, lengths);
      keep(ExecWith(conn_, *SQL, Params ? Params->Count() : 0, values.data(), lengths.data(),
                    Params ? Params->Formats() : nullptr, Params ? Params->Prepared() : String()),
           batch.size());
    }
  }
  if (failed || failedAction) {
    if (PQstatus(conn_) == CONNECTION_BAD) savepoints_.clear();
    RaiseError(failed.get(), failedAction ? failedAction : Action);
  }
  // The main statement returned neither an error nor a usable result, which happens, for example,
  // when the pipeline broke before its answer.
  if (SQL && !last) {
    if (PQstatus(conn_) == CONNECTION_BAD) savepoints_.clear();
    RaiseError(nullptr, Action);
  }
  return last;
}

void TPgDataSet::ExecSQL(const String& SQL, const std::vector<Variant>& Params) {
  Connect();
  String utf8 = AnsiToUtf8(SQL);
  // The counter is raised before running, so a rollback reloads the rows even if this statement
  // changed nothing that was read.
  ++writes_;
  if (Params.empty()) {
    // PQexec does not take part in RunBatch, so waiting savepoints are sent first to keep them
    // ahead of this text.
    FlushPending();
    // Several statements may follow one another in the application's text.
    TResultPtr r(PQexec(conn_, utf8.c_str()), &PQclear);
    ExecStatusType status = PQresultStatus(r.get());
    // Text that is only whitespace or comments gives PGRES_EMPTY_QUERY, which is accepted.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) RaiseError(r.get(), "Cannot run SQL on");
    return;
  }
  TParams params;
  // A field index of -1 makes BindValue choose the text form from each Variant's own type.
  for (const Variant& v : Params) BindValue(params, -1, v);
  Exec(utf8, &params, "Cannot run SQL on");
}

// ---- Transactions ----

bool TPgDataSet::InTransaction() const {
  if (!conn_) return false;
  PGTransactionStatusType s = PQtransactionStatus(conn_);
  // PQTRANS_ACTIVE means a command is running, and INERROR means the transaction failed but is
  // still open. Both count as inside a transaction.
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void TPgDataSet::StartTransaction() {
  Connect();
  if (InTransaction()) RaiseClientError("Cannot start a transaction on " + Where() + ": a transaction is already active");
  ExecCommand("BEGIN", "Cannot start a transaction on");
  savepoints_.clear();
  // writesAtStart_ lets Commit and Rollback tell whether anything written since BEGIN must be read
  // again.
  writesAtStart_ = writes_;
}

void TPgDataSet::CheckConnection(const char* Action) const {
  if (conn_ && PQstatus(conn_) == CONNECTION_BAD)
    throw EPgError((Name().empty() ? String() : Name() + ": ") + Action + " " + Where() +
                       ": the connection to the server was lost; the open transaction was undone",
                   "08006", "", "", true);
}

void TPgDataSet::Commit() {
  if (Active()) CheckBrowseMode();
  CheckConnection("Cannot commit");
  if (!InTransaction()) RaiseClientError("Cannot commit " + Where() + ": no transaction is active");
  // A transaction that a failed statement left aborted answers COMMIT with ROLLBACK: that is
  // a failure to commit, never a success.
  const bool aborted = PQtransactionStatus(conn_) == PQTRANS_INERROR;
  // Exec also sends any waiting RELEASE statements, in the same batch and ahead of the COMMIT.
  TResultPtr r = Exec("COMMIT", nullptr, "Cannot commit");
  savepoints_.clear();
  const char* tag = PQcmdStatus(r.get());
  if (aborted || (tag && std::strcmp(tag, "ROLLBACK") == 0)) {
    // The server undid every write since BEGIN, so the in-memory rows are read again before the
    // error is raised.
    ReloadIfWrittenSince(writesAtStart_);
    RaiseClientError("Cannot commit " + Where() + ": the transaction had failed and was rolled back");
  }
}

void TPgDataSet::Rollback() {
  if (Active()) Cancel();
  CheckConnection("Cannot roll back");
  if (!InTransaction()) RaiseClientError("Cannot roll back " + Where() + ": no transaction is active");
  ExecCommand("ROLLBACK", "Cannot roll back");
  savepoints_.clear();
  ReloadIfWrittenSince(writesAtStart_);
}

size_t TPgDataSet::SavepointIndex(const String& Name) const {
  // Searches from the newest entry, so with duplicate names the most recent savepoint is found, as
  // the server does.
  for (size_t i = savepoints_.size(); i-- > 0;)
    if (savepoints_[i].Name == Name) return i;
  RaiseClientError("No savepoint named '" + Name + "' on " + Where());
}

void TPgDataSet::Savepoint(const String& Name) {
  if (Active()) CheckBrowseMode();
  Connect();
  // Releasing a savepoint flagged as StartedTransaction commits; see ReleaseSavepoint.
  const bool starts = !InTransaction();
  if (starts) {
    // A savepoint outside a transaction starts one, which releasing it commits.
    ExecCommand("BEGIN", "Cannot start a transaction on");
    savepoints_.clear();
    writesAtStart_ = writes_;
  }
  // Sent with the next statement: a block write sets one for every row.
  Defer("SAVEPOINT " + QuoteIdentifier(AnsiToUtf8(Name)), "Cannot set a savepoint on");
  // The entry stores writes_ so that Write can tell whether the next statement may roll back to
  // this savepoint.
  savepoints_.push_back({Name, writes_, starts});
}

void TPgDataSet::ReleaseSavepoint(const String& Name) {
  if (Active()) CheckBrowseMode();
  size_t i = SavepointIndex(Name);
  if (savepoints_[i].StartedTransaction) {
    Commit();
    return;
  }
  Defer("RELEASE SAVEPOINT " + QuoteIdentifier(AnsiToUtf8(Name)), "Cannot release a savepoint on");
  // Drops this savepoint and every newer one, as the server's RELEASE does.
  savepoints_.resize(i);
}

void TPgDataSet::RollbackToSavepoint(const String& Name) {
  if (Active()) Cancel();
  size_t i = SavepointIndex(Name);
  // Runs at once, after any waiting statements, including this savepoint's own SAVEPOINT if it has
  // not been sent yet.
  ExecCommand("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(AnsiToUtf8(Name)), "Cannot roll back to a savepoint on");
  // The savepoint itself survives ROLLBACK TO, so only the newer entries are removed.
  savepoints_.resize(i + 1);
  ReloadIfWrittenSince(savepoints_[i].Writes);
}

void TPgDataSet::ReloadIfWrittenSince(long Writes) {
  // When writes_ equals the stored count, nothing the server undid was written by this dataset,
  // and the rows in memory stay as they are.
  if (!Active() || writes_ == Writes) return;
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

// ---- Opening ----

void TPgDataSet::InternalInitFieldDefs() {
  Connect();
  FieldDefs().Clear();
  columns_.clear();
  constraints_.clear();
  // The columns may have changed since the statements were prepared: new ones are made.
  insertStatements_.clear();
  if (tableName_.empty()) DatabaseError("No table name given", this);
  // The name is parsed by the server as SQL writes it; failing that, it is taken as the exact
  // name of a table on the search path.
  TParams name;
  // to_regclass returns NULL for an unknown name, which yields no row rather than an error. For
  // example, "public.orders" is parsed into schema and table, while Order Lines is only tried
  // through quote_ident as one exact name.
  name.Add(AnsiToUtf8(tableName_));
  const char* lookup =
      "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.oid = to_regclass($1)";
  const char* exact =
      "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.oid = to_regclass(quote_ident($1))";
  // The server refuses to parse a name that is not SQL (to_regclass raises then), so only a
  // name of SQL's form is parsed; any name is also tried as it is.
  TResultPtr t = IsQualifiedName(tableName_) ? Exec(lookup, &name, "Cannot find") : TResultPtr(nullptr, &PQclear);
  if (!t || PQntuples(t.get()) != 1) t = Exec(exact, &name, "Cannot find");
  if (PQntuples(t.get()) != 1)
    RaiseClientError("Table '" + tableName_ + "' not found in " + ConnectionDescription());
  tableOid_ = static_cast<unsigned>(std::strtoul(PQgetvalue(t.get(), 0, 0), nullptr, 10));
  String schema = PQgetvalue(t.get(), 0, 1), relation = PQgetvalue(t.get(), 0, 2);
  // qualified_ is used in SQL and shownTable_ in messages.
  qualified_ = QuoteIdentifier(schema) + "." + QuoteIdentifier(relation);
  shownTable_ = Utf8ToAnsi(schema.c_str()) + "." + Utf8ToAnsi(relation.c_str());

  TParams oid;
  oid.Add(Int64Text(tableOid_));
  // Domains are reduced to their base type and typmod, and a domain's NOT NULL counts. A default
  // of nextval( marks a serial column. A domain named memo or clob becomes a memo field.
  TResultPtr r = Exec(
      "SELECT a.attname, b.typname, CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END, "
      "a.attnotnull OR (t.typtype = 'd' AND t.typnotnull), a.atthasdef, a.attidentity, a.attgenerated, "
      "coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
      "t.typtype = 'd' AND lower(t.typname) IN ('memo', 'clob') "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "JOIN pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
      "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      &oid, "Cannot read the columns of");
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    String type = PQgetvalue(r.get(), i, 1);
    const int typmod = std::atoi(PQgetvalue(r.get(), i, 2));
    const bool notNull = PQgetvalue(r.get(), i, 3)[0] == 't';
    const bool hasDefault = PQgetvalue(r.get(), i, 4)[0] == 't';
    const char identity = PQgetvalue(r.get(), i, 5)[0];
    const char generated = PQgetvalue(r.get(), i, 6)[0];
    const bool serial = PQgetvalue(r.get(), i, 7)[0] == 't';
    const bool memo = PQgetvalue(r.get(), i, 8)[0] == 't';
    TColumn col;
    col.Quoted = QuoteIdentifier(PQgetvalue(r.get(), i, 0));
    col.Defaulted = hasDefault || identity != 0 || generated != 0;
    // The server numbers serial and identity columns: their fields are read-only, like every
    // dataset's auto-increment key.
    const bool numbered = identity != 0 || serial;
    col.Generated = numbered || generated != 0;
    int size = 0;
    TFieldType ft;
    if (memo) ft = ftMemo;
    else if (type == "int2") ft = ftSmallint;
    else if (type == "int4") ft = numbered ? ftAutoInc : ftInteger;
    else if (type == "int8") ft = ftLargeint;
    else if (type == "float4" || type == "float8") ft = ftFloat;
    else if (type == "numeric") {
      // A numeric(p,s) typmod is ((p << 16) | s) + 4. For example, numeric(10,2) has typmod
      // 655366, giving precision 10 and scale 2; 8 integer digits are at most 14, so it becomes
      // ftBCD of size 2. numeric(20,2), or an unconstrained numeric with typmod -1, becomes
      // ftFloat.
      const int precision = typmod >= 4 ? ((typmod - 4) >> 16) & 0xFFFF : 0;
      const int scale = typmod >= 4 ? (typmod - 4) & 0xFFFF : -1;
      ft = typmod >= 4 && scale <= 4 && precision - scale <= 14 ? ftBCD : ftFloat;
      if (ft == ftBCD) size = scale;
    } else if (type == "money") {
      ft = ftCurrency;
      col.Money = true;
    } else if (type == "bool") ft = ftBoolean;
    else if (type == "date") ft = ftDate;
    else if (type == "time") ft = ftTime;
    else if (type == "timestamp") ft = ftDateTime;
    else if (type == "timestamptz") {
      ft = ftDateTime;
      col.TimeZone = true;
    } else if (type == "bytea") ft = ftBlob;
    else {
      ft = ftString;
      // A varchar(30) has typmod 34, so its size is 30. Text and unconstrained types keep size 0.
      if ((type == "varchar" || type == "bpchar") && typmod >= 4) size = typmod - 4;
    }
    // A column is required only when it is NOT NULL and has no default, identity or generation.
    TFieldDef& def = FieldDefs().Add(Utf8ToAnsi(PQgetvalue(r.get(), i, 0)), ft, size, notNull && !col.Defaulted);
    def.SetReadOnly(col.Generated);
    columns_.push_back(std::move(col));
  }
  if (FieldDefs().Count() == 0) RaiseClientError("Table '" + tableName_ + "' has no columns");

  // Constraints by name, to name the columns of a failure the server reports by constraint.
  TResultPtr k = Exec(
      "SELECT c.conname, c.contype, coalesce(array_to_string(ARRAY(SELECT a.attname FROM unnest(c.conkey) WITH "
      "ORDINALITY AS u(n, o) JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = u.n ORDER BY u.o), ', '), '') "
      "FROM pg_constraint c WHERE c.conrelid = $1::oid",
      &oid, "Cannot read the constraints of");
  primaryKeyOrder_.clear();
  for (int i = 0; i < PQntuples(k.get()); ++i) {
    TConstraint c{PQgetvalue(k.get(), i, 1)[0], Utf8ToAnsi(PQgetvalue(k.get(), i, 2))};
    if (c.Type == 'p') {
      size_t start = 0;
      const String& cols = c.Columns;
      // The primary key's names are split again and quoted. They become the final ORDER BY terms
      // in LoadRecords.
      while (start < cols.size()) {
        size_t comma = cols.find(", ", start);
        if (comma == String::npos) comma = cols.size();
        if (!primaryKeyOrder_.empty()) primaryKeyOrder_ += ", ";
        primaryKeyOrder_ += QuoteIdentifier(AnsiToUtf8(cols.substr(start, comma - start)));
        start = comma + 2;
      }
    }
    // The map is keyed by the raw UTF-8 constraint name, which RaiseError looks up.
    constraints_.emplace(PQgetvalue(k.get(), i, 0), std::move(c));
  }
}

void TPgDataSet::InternalOpen() {
  Connect();
  // The columns are read again at each open, so a changed table is noticed.
  InternalInitFieldDefs();
  TCustomMemoryDataSet::InternalOpen();
}

void TPgDataSet::InternalClose() {
  TCustomMemoryDataSet::InternalClose();
  ctids_.clear();
  // A connection the server dropped is made again at the next open.
  if (conn_ && PQstatus(conn_) == CONNECTION_BAD) Disconnect();
}

bool TPgDataSet::GetCanModify() const { return !ReadOnly(); }

String TPgDataSet::SelectList() const {
  // The row's ctid comes first, so the data columns start at result column 1. Money is read as
  // numeric because money's text depends on the server's locale formatting.
  String list = "ctid::text";
  for (const TColumn& c : columns_) list += ", " + (c.Money ? c.Quoted + "::numeric" : c.Quoted);
  return list;
}

void TPgDataSet::LoadRecords() {
  ctids_.clear();
  String order = sqltext::OrderBy(indexFieldNames_, FieldDefs(), this,
                                  [&](int i) { return columns_[static_cast<size_t>(i)].Quoted; });
  // The primary key follows any index fields, so rows with equal index values still come in a
  // fixed order. Without either, the order is by ctid.
  if (!primaryKeyOrder_.empty()) order += (order.empty() ? "" : ", ") + primaryKeyOrder_;
  String sql = "SELECT " + SelectList() + " FROM " + qualified_ + " ORDER BY " + (order.empty() ? String("ctid") : order);
  TResultPtr r = Exec(sql, nullptr, "Cannot read");
  const int rows = PQntuples(r.get());
  const size_t n = static_cast<size_t>(FieldDefs().Count());
  ctids_.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    std::vector<Variant> values(n);
    ReadRow(r.get(), i, 1, values);
    // Keys keep rising across loads and inserts, so a key is never reused for another row while
    // ctids_ maps it to its row.
    const int64_t key = nextKey_++;
    ctids_.emplace(key, PQgetvalue(r.get(), i, 0));
    AddLoadedRecord(key, std::move(values));
  }
}

void TPgDataSet::ReadRow(const pg_result* Result, int Row, int FirstColumn, std::vector<Variant>& Values) const {
  for (int i = 0; i < FieldDefs().Count(); ++i) Values[static_cast<size_t>(i)] = ColumnValue(Result, Row, FirstColumn + i, i);
}

Variant TPgDataSet::ColumnValue(const pg_result* Result, int Row, int Column, int Field) const {
  if (PQgetisnull(Result, Row, Column)) return Variant::Null();
  const char* text = PQgetvalue(Result, Row, Column);
  const size_t length = static_cast<size_t>(PQgetlength(Result, Row, Column));
  const TFieldDef& def = FieldDefs().Items(Field);
  auto misfit = [&]() -> Variant {
    DatabaseErrorFmt("Value '%s' of column '%s' does not fit a field of type %s",
                     {Utf8ToAnsi(text, length), def.Name(), FieldTypeName(def.DataType())}, const_cast<TPgDataSet*>(this));
  };
  switch (def.DataType()) {
    // The whole text must be consumed and must fit. Large integers are kept as 64 bits, and every
    // other integer type must fit 32 bits.
    case ftSmallint: case ftInteger: case ftAutoInc: case ftLargeint: {
      char* end = nullptr;
      errno = 0;
      const long long v = std::strtoll(text, &end, 10);
      if (end == text || *end != 0 || errno != 0) return misfit();
      if (def.DataType() == ftLargeint) {
        Variant r;
        Variant::FromRaw(varInt64, static_cast<uint64_t>(v), r);
        return r;
      }
      if (v < INT32_MIN || v > INT32_MAX) return misfit();
      return Variant(static_cast<int32_t>(v));
    }
    case ftBoolean: return Variant(text[0] == 't');
    case ftFloat: case ftCurrency: case ftBCD: {
      char* end = nullptr;
      const double v = std::strtod(text, &end);
      if (end == text || *end != 0) return misfit();
      if (def.DataType() != ftBCD) return Variant(v);
      // The Currency type's range ends near 922337203685477.58, so larger values do not fit.
      if (!(std::fabs(v) < 922337203685477.0)) return misfit();
      return Variant(Currency::FromDouble(v));
    }
    case ftDate: case ftTime: case ftDateTime: {
      TDateTime d;
      bool hasOffset;
      int offset;
      if (!ParseServerDate(text, d, hasOffset, offset)) return misfit();
      // Subtracting the offset gives UTC. For example, "2024-02-29 10:00:00+01" becomes 09:00 UTC,
      // which is then turned into local wall-clock time.
      if (columns_[static_cast<size_t>(Field)].TimeZone && hasOffset) d = UtcToLocal(d - offset / 86400.0);
      return Variant::Date(d);
    }
    case ftBlob: {
      size_t n = 0;
      // Decodes the bytea text into raw bytes, which are copied into the Variant and then freed.
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      if (!bytes) return misfit();
      Variant v(String(reinterpret_cast<const char*>(bytes), n));
      PQfreemem(bytes);
      return v;
    }
    default: return Variant(Utf8ToAnsi(text, length));
  }
}

// ---- Writing ----

void TPgDataSet::BindValue(TParams& Params, int Field, const Variant& Value) const {
  // Both null and unassigned values are sent as SQL NULL.
  if (Value.IsNull() || Value.IsEmpty()) {
    Params.AddNull();
    return;
  }
  TFieldType t = ftUnknown;
  bool zone = false;
  if (Field >= 0) {
    t = FieldDefs().Items(Field).DataType();
    zone = columns_[static_cast<size_t>(Field)].TimeZone;
  } else {
    switch (Value.VType()) {
      case varSmallint: case varInteger: case varByte: case varInt64: t = ftLargeint; break;
      case varBoolean: t = ftBoolean; break;
      case varSingle: case varDouble: t = ftFloat; break;
      case varCurrency: t = ftBCD; break;
      case varDate: t = ftDateTime; break;
      case varOleStr: t = ftWideString; break;
      default: t = ftString;
    }
  }
  switch (t) {
    case ftBlob: case ftGraphic: case ftTypedBinary: case ftBytes: case ftVarBytes:
      // Blobs are sent in binary format, so their bytes go unescaped with an explicit length.
      Params.Add(String(Value.AsStringView()), true);
      break;
    case ftWideString: Params.Add(WideToUtf8(VarToWideStr(Value))); break;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: Params.Add(Int64Text(VarAsInteger(Value))); break;
    case ftLargeint:
      // An int64 is kept exact, a boolean becomes 1 or 0, and other values pass through double and
      // are truncated toward zero.
      Params.Add(Int64Text(Value.VType() == varInt64 ? static_cast<int64_t>(Value.RawPayload())
                           : Value.VType() == varBoolean ? (Value.AsBoolean() ? 1 : 0)
                                                         : static_cast<int64_t>(VarAsDouble(Value))));
      break;
    case ftBoolean: Params.Add(VarAsBoolean(Value) ? "t" : "f"); break;
    case ftFloat: case ftCurrency: {
      char buf[40];
      // %.17g prints enough digits for the server to read back the same double.
      int n = std::snprintf(buf, sizeof buf, "%.17g", VarAsDouble(Value));
      Params.Add(String(buf, static_cast<size_t>(n)));
      break;
    }
    case ftBCD: {
      // The exact scaled value: four decimals.
      const int64_t scaled = VarAsCurrency(Value).Scaled;
      // Scaled is the value times 10000, and the magnitude is taken unsigned so that the most
      // negative value does not overflow. For example, -12345 becomes "-1.2345".
      const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
      char buf[40];
      int n = std::snprintf(buf, sizeof buf, "%s%llu.%04llu", scaled < 0 ? "-" : "",
                            static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
      Params.Add(String(buf, static_cast<size_t>(n)));
      break;
    }
    case ftDate: case ftTime: case ftDateTime:
      // A local time goes out as UTC with "+00", so the server stores the same instant whatever
      // its session time zone.
      if (zone) Params.Add(DateText(ftDateTime, LocalToUtc(VarAsDate(Value))) + "+00");
      else Params.Add(DateText(t, VarAsDate(Value)));
      break;
    default: {
      if (Value.VType() == varString) Params.Add(AnsiToUtf8(String(Value.AsStringView())));
      else Params.Add(AnsiToUtf8(VarToStr(Value)));
    }
  }
}

String TPgDataSet::InsertStatement(const std::vector<bool>& Assigned) {
  // Statements are cached by which columns are assigned. The same pattern reuses its prepared
  // statement, and a new pattern prepares another.
  auto known = insertStatements_.find(Assigned);
  if (known != insertStatements_.end()) return known->second;
  String cols, marks;
  int n = 0;
  for (size_t i = 0; i < Assigned.size(); ++i) {
    if (!Assigned[i]) continue;
    if (!cols.empty()) cols += ", ", marks += ", ";
    cols += columns_[i].Quoted;
    marks += '$';
    marks += Int64Text(++n);
    // The parameter is sent as numeric text and cast to money on the server, matching how
    // SelectList reads it back.
    if (columns_[i].Money) marks += "::numeric::money";
  }
  // With no assigned column, every column takes its default. RETURNING sends the stored row back,
  // ctid first, including the values the server filled in.
  String sql = "INSERT INTO " + qualified_ + (cols.empty() ? String(" DEFAULT VALUES") : " (" + cols + ") VALUES (" + marks + ")") +
               " RETURNING " + SelectList();
  // Prepared once per connection and set of columns: the server parses and plans it once.
  // (Preparing is no part of the transaction: the statements waiting to be sent stay waiting.)
  Connect();
  String name = "kuv_insert_" + Int64Text(++statements_);
  // PQprepare goes to the server directly, bypassing pending_.
  TResultPtr r(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) RaiseError(r.get(), "Cannot prepare an insert into");
  insertStatements_.emplace(Assigned, name);
  return name;
}

void TPgDataSet::StoreInsert(std::vector<Variant>& Values, int64_t& Key) {
  if (ReadOnly()) DatabaseError(SDataSetReadOnly, this);
  TParams params;
  std::vector<bool> assigned(static_cast<size_t>(FieldDefs().Count()));
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TColumn& c = columns_[static_cast<size_t>(i)];
    const Variant& v = Values[static_cast<size_t>(i)];
    // A field nobody assigned leaves its column to the column's default.
    if (c.Generated || v.IsEmpty()) continue;
    BindValue(params, i, v);
    assigned[static_cast<size_t>(i)] = true;
  }
  params.SetPrepared(InsertStatement(assigned));
  // The SQL text is empty because the statement runs by its prepared name.
  TResultPtr r = Write(String(), &params, "Cannot insert into");
  ++writes_;
  if (PQntuples(r.get()) != 1) RaiseClientError("Cannot insert into " + Where() + ": the server stored no row");
  // The in-memory record takes the server's stored values, including defaults and generated
  // numbers.
  ReadRow(r.get(), 0, 1, Values);
  Key = nextKey_++;
  ctids_[Key] = PQgetvalue(r.get(), 0, 0);
}

void TPgDataSet::StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>& NewValues) {
  (void)OldValues;
  if (ReadOnly()) DatabaseError(SDataSetReadOnly, this);
  auto at = ctids_.find(Key);
  if (at == ctids_.end()) DatabaseError(SRecordNotFound, this);
  String sets;
  TParams params;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TColumn& c = columns_[static_cast<size_t>(i)];
    if (c.Generated) continue;
    // Every non-generated column is written, not only the changed ones. The parameter numbers
    // follow params.Count after each bind.
    BindValue(params, i, NewValues[static_cast<size_t>(i)]);
    if (!sets.empty()) sets += ", ";
    sets += c.Quoted + " = $" + Int64Text(params.Count()) + (c.Money ? "::numeric::money" : "");
  }
  // A table whose columns are all generated has nothing to set, so no statement is sent.
  if (sets.empty()) return;
  params.Add(at->second);
  // An UPDATE gives the row a new ctid, which RETURNING reports so that the stored one can be
  // replaced.
  String sql = "UPDATE " + qualified_ + " SET " + sets + " WHERE ctid = $" + Int64Text(params.Count()) + "::tid RETURNING ctid::text";
  TResultPtr r = Write(sql, &params, "Cannot update");
  // No row back means the ctid no longer matches, because the row was deleted or changed since it
  // was read.
  if (PQntuples(r.get()) != 1) DatabaseError("Record not found or changed by another user", this);
  ++writes_;
  at->second = PQgetvalue(r.get(), 0, 0);
}

void TPgDataSet::StoreDelete(int64_t Key, const std::vector<Variant>& Values) {
  (void)Values;
  if (ReadOnly()) DatabaseError(SDataSetReadOnly, this);
  auto at = ctids_.find(Key);
  if (at == ctids_.end()) DatabaseError(SRecordNotFound, this);
  TParams params;
  params.Add(at->second);
  TResultPtr r = Write("DELETE FROM " + qualified_ + " WHERE ctid = $1::tid", &params, "Cannot delete from");
  // PQcmdTuples gives the count of deleted rows as text. Anything other than "1" means the row was
  // not found by its ctid.
  if (std::strcmp(PQcmdTuples(r.get()), "1") != 0) DatabaseError("Record not found or changed by another user", this);
  ++writes_;
  ctids_.erase(at);
}
