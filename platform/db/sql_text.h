// Text the SQL datasets (SQLite, PostgreSQL) send to their database and read back: 8-bit ANSI
// text as UTF-8 and back, quoted identifiers, and the ORDER BY list of IndexFieldNames.
// Private to the datasets' sources.
#pragma once

#include <functional>

#include "db/fields.h"

namespace sqltext {

bool IsAscii(const char* s, size_t n);
String AnsiToUtf8(const String& s);
String Utf8ToAnsi(const char* s, size_t n);
// Quotes an identifier for SQL text: "a ""b""".
String QuoteIdentifier(const String& Name);
// The ORDER BY list of Names ("a;b DESC"), each a field definition of Defs, given as
// QuotedColumn(index of its definition) and DESC when asked; EDatabaseError (naming Component)
// for a name that is not a field. "" for no names.
String OrderBy(const String& Names, const TFieldDefs& Defs, TComponent* Component,
               const std::function<String(int)>& QuotedColumn);

}  // namespace sqltext
