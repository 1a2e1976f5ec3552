/*
 * Converts between the datasets' 8-bit ANSI text and UTF-8, doubles quotes inside identifiers, and
 * turns a semicolon-separated IndexFieldNames list into an ORDER BY list, raising through the
 * caller's component for an unknown field.
 */
#include "db/sql_text.h"

#include "db/db_consts.h"
#include "rtl/codepage.h"

namespace sqltext {

bool IsAscii(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

String AnsiToUtf8(const String& s) {
  // ASCII is the same in both encodings, so such text is returned without a round trip through
  // wide text.
  if (IsAscii(s.data(), s.size())) return s;
  return WideToUtf8(AnsiToWide(s));
}

String Utf8ToAnsi(const char* s, size_t n) {
  if (IsAscii(s, n)) return String(s, n);
  return WideToAnsi(Utf8ToWide(s, n));
}

String QuoteIdentifier(const String& Name) {
  String r = "\"";
  for (char c : Name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

String OrderBy(const String& Names, const TFieldDefs& Defs, TComponent* Component,
               const std::function<String(int)>& QuotedColumn) {
  String order;
  size_t start = 0;
  while (start < Names.size()) {
    size_t semi = Names.find(';', start);
    if (semi == String::npos) semi = Names.size();
    String part = Trim(Names.substr(start, semi - start));
    start = semi + 1;
    if (part.empty()) continue;
    bool desc = false;
    // More than five characters are needed so a bare name is never stripped to nothing; "price
    // desc" matches case-insensitively.
    if (part.size() > 5 && AnsiSameText(part.substr(part.size() - 5), " DESC")) {
      desc = true;
      part = Trim(part.substr(0, part.size() - 5));
    }
    const int index = Defs.IndexOf(part);
    if (index < 0) DatabaseErrorFmt(dbconsts::SFieldNotFound, {part}, Component);
    order += (order.empty() ? "" : ", ") + QuotedColumn(index) + (desc ? " DESC" : "");
  }
  return order;
}

}  // namespace sqltext
