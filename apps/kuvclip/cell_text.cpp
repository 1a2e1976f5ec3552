/*
 * Turns variant cell values into readable text and back. A fixed table pairs each variant type
 * with a short name. Dates become ISO text that shows the time and milliseconds only when present,
 * money is printed from its scaled integer, and doubles get the fewest digits that read back
 * exactly. The parsers accept what the printers write and return false on malformed or
 * out-of-range text. CellDisplayText picks a printer by the variant's type and otherwise falls
 * back to VarToStr.
 */
#include "cell_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"

namespace {

struct TTypeName {
  TVarType Type;
  const char* Name;
};
constexpr TTypeName kTypeNames[] = {
    {varEmpty, "empty"},       {varNull, "null"},         {varSmallint, "smallint"},
    {varInteger, "integer"},   {varSingle, "single"},     {varDouble, "double"},
    {varCurrency, "money"},    {varDate, "date"},         {varOleStr, "widestring"},
    {varError, "error"},       {varBoolean, "boolean"},   {varShortInt, "shortint"},
    {varByte, "byte"},         {varWord, "word"},         {varLongWord, "longword"},
    {varInt64, "int64"},       {varString, "string"},
};

// Reads exactly Digits decimal digits at P into Out and moves P past them. On a short string or a
// non-digit it returns false, leaves P unchanged and leaves Out partly built. Callers keep P <=
// s.size(), so the subtraction cannot wrap.
bool ReadUnsigned(const std::string& s, size_t& p, size_t digits, unsigned& out) {
  if (s.size() - p < digits) return false;
  out = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = s[p + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  p += digits;
  return true;
}

}  // namespace

std::string CellTypeName(TVarType vt) {
  for (const TTypeName& t : kTypeNames)
    if (t.Type == vt) return t.Name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "type 0x%04X", vt);
  return buf;
}

bool CellTypeFromName(const std::string& name, TVarType& vt) {
  for (const TTypeName& t : kTypeNames)
    if (name == t.Name) {
      vt = t.Type;
      return true;
    }
  return false;
}

std::string DateText(TDateTime value) {
  Word y, m, d, hh, mm, ss, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, hh, mm, ss, ms);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", y, m, d);
  // The time part is written when any component is nonzero, so midnight prints as a bare date;
  // once written, it always includes seconds.
  if (hh || mm || ss || ms) n += std::snprintf(buf + n, sizeof buf - n, "T%02u:%02u:%02u", hh, mm, ss);
  // 13:45:00 with 250 ms gives "T13:45:00.250".
  if (ms) std::snprintf(buf + n, sizeof buf - n, ".%03u", ms);
  return buf;
}

bool ParseDateText(const std::string& s, TDateTime& value) {
  size_t p = 0;
  unsigned y, m, d, hh = 0, mm = 0, ss = 0, ms = 0;
  if (!ReadUnsigned(s, p, 4, y) || p >= s.size() || s[p++] != '-' || !ReadUnsigned(s, p, 2, m) ||
      p >= s.size() || s[p++] != '-' || !ReadUnsigned(s, p, 2, d))
    return false;
  // After the date, a 'T' or a space may start HH:MM, followed by optional :SS and then optional
  // .mmm.
  if (p < s.size()) {
    if (s[p] != 'T' && s[p] != ' ') return false;
    ++p;
    if (!ReadUnsigned(s, p, 2, hh) || p >= s.size() || s[p++] != ':' || !ReadUnsigned(s, p, 2, mm))
      return false;
    if (p < s.size()) {
      if (s[p++] != ':' || !ReadUnsigned(s, p, 2, ss)) return false;
      if (p < s.size()) {
        if (s[p++] != '.' || !ReadUnsigned(s, p, 3, ms)) return false;
      }
    }
    if (p != s.size()) return false;
  }
  TDateTime date, time;
  // Out-of-range fields such as month 13 or hour 25 are refused here, not by the reader.
  if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date) ||
      !TryEncodeTime(static_cast<Word>(hh), static_cast<Word>(mm), static_cast<Word>(ss),
                     static_cast<Word>(ms), time))
    return false;
  // Before 30 December 1899 the day count is negative and the time still counts forward.
  value = date >= 0 ? date + time : date - time;
  return true;
}

std::string MoneyText(Currency value) {
  // Ten-thousandths as a decimal, without going through a double.
  uint64_t mag = value.Scaled < 0 ? 0 - static_cast<uint64_t>(value.Scaled)
                                  : static_cast<uint64_t>(value.Scaled);
  std::string digits = std::to_string(mag / 10000);
  std::string frac = std::to_string(mag % 10000);
  // The fraction is padded to four digits, then trailing zeros are trimmed down to two. Scaled
  // 125000 gives "12" and "5000", so "12.50"; Scaled -1 gives "-0.0001".
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
  return (value.Scaled < 0 ? "-" : "") + digits + "." + frac;
}

bool ParseMoneyText(const std::string& s, Currency& value) {
  size_t p = 0;
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  uint64_t whole = 0;
  size_t intDigits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    whole = whole * 10 + static_cast<uint64_t>(s[p++] - '0');
    // 922337203685477 is the integer part of INT64_MAX / 10000, so whole * 10000 below cannot
    // overflow.
    if (whole > 922337203685477ull) return false;  // beyond money's range
    ++intDigits;
  }
  uint64_t frac = 0;
  size_t fracDigits = 0;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Text with a fifth decimal is refused rather than rounded.
      if (++fracDigits > 4) return false;
      frac = frac * 10 + static_cast<uint64_t>(s[p++] - '0');
    }
  }
  // "", "-" and "." fail, while "5." and ".5" pass.
  if (p != s.size() || intDigits + fracDigits == 0) return false;
  // Scales the fraction to ten-thousandths: ".5" gives 5000.
  for (size_t i = fracDigits; i < 4; ++i) frac *= 10;
  uint64_t scaled = whole * 10000 + frac;
  // The same limit holds for both signs, so -922337203685477.5808 is refused.
  if (scaled > static_cast<uint64_t>(INT64_MAX)) return false;
  value.Scaled = negative ? -static_cast<int64_t>(scaled) : static_cast<int64_t>(scaled);
  return true;
}

std::string DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[40];
  // Keeps the first of 15, 16 or 17 significant digits that strtod maps back to the same value;
  // 0.1 stops at 15 as "0.1".
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  std::string out = buf;
  // %g prints 3.0 as "3", so ".0" is added to give "3.0".
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

bool ParseDoubleText(const std::string& s, double& value) {
  if (s == "NaN") {
    value = std::nan("");
    return true;
  }
  if (s == "Infinity" || s == "-Infinity") {
    value = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(s.c_str(), &end);
  // The whole text must be consumed, must not set ERANGE, and must be finite, so "1e999" and "inf"
  // fail. ParseDoubleText may overwrite Value even when it returns false.
  return end == s.c_str() + s.size() && errno != ERANGE && std::isfinite(value);
}

std::string AnsiToUtf8(const String& s) { return WideToUtf8(AnsiToWide(s)); }

String Utf8ToAnsi(const std::string& s, bool* lost) {
  bool usedDefault = false;
  // WC_NO_BEST_FIT_CHARS stops look-alike substitution, so each unmappable character becomes '?'
  // and is reported. Lost is only ever set, never cleared, so it can gather over several calls.
  String out = WideToAnsiEx(Utf8ToWide(s), CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
  if (lost && usedDefault) *lost = true;
  return out;
}

std::string CellDisplayText(const Variant& v) {
  switch (v.VType()) {
    case varEmpty: case varNull: return "";
    case varString: return AnsiToUtf8(v.AsString());
    case varOleStr: return WideToUtf8(v.AsOleStr());
    case varDate: return DateText(v.AsDate());
    case varCurrency: return MoneyText(v.AsCurrency());
    case varDouble: return DoubleText(v.AsDouble());
    // A single is widened to double, and DoubleText prints the widened value.
    case varSingle: return DoubleText(v.AsSingle());
    case varBoolean: return v.AsBoolean() ? "true" : "false";
    case varError: return std::to_string(v.AsError());
    default:
      try {
        return AnsiToUtf8(VarToStr(v));
      } catch (const std::exception&) {
        return "?";
      }
  }
}
