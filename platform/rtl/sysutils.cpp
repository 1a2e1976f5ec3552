// Interim implementations; the runtime formatting rules are completed in this file.
#include "rtl/sysutils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
void SetDefaultFormatSettings() { FormatSettings() = TFormatSettings(); }

static String Localize(String s) {
  for (char& c : s)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  return s;
}

String FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  char buf[400];
  switch (format) {
    case ffFixed: case ffNumber: case ffCurrency:
      std::snprintf(buf, sizeof buf, "%.*f", digits, value);
      break;
    case ffExponent:
      std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
      break;
    default:
      std::snprintf(buf, sizeof buf, "%.*G", precision, value);
  }
  return Localize(buf);
}

String FormatFloat(const String&, double value) { return FloatToStr(value); }
String CurrToStr(Currency value) { return FloatToStr(value.ToDouble()); }
String CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return FloatToStrF(value.ToDouble(), format, 19, digits);
}
String FormatCurr(const String& format, Currency value) {
  return FormatFloat(format, value.ToDouble());
}

String FormatDateTime(const String&, TDateTime value) { return DateTimeToStr(value); }
void DateTimeToString(String& result, const String& format, TDateTime value) {
  result = FormatDateTime(format, value);
}
String DateTimeToStr(TDateTime value) {
  Word y, m, d;
  DecodeDate(value, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u/%u/%u", m, d, y);
  return buf;
}
String DateToStr(TDateTime value) { return DateTimeToStr(value); }
String TimeToStr(TDateTime value) {
  Word h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u:%02u:%02u", h, n, s);
  return buf;
}

String IntToStr(int64_t value) { return std::to_string(value); }
String IntToHex(int64_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

bool TryStrToInt(const String& s, int32_t& value) {
  String t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(t.c_str(), &end, 10);
  if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}
int32_t StrToInt(const String& s) {
  int32_t v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}
int64_t StrToInt64(const String& s) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}
int32_t StrToIntDef(const String& s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}
bool TryStrToFloat(const String& s, double& value) {
  String t = Trim(s);
  for (char& c : t)
    if (c == FormatSettings().DecimalSeparator) c = '.';
  if (t.empty()) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return *end == 0;
}
double StrToFloat(const String& s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}
bool TryStrToCurr(const String& s, Currency& value) {
  double d;
  if (!TryStrToFloat(s, d)) return false;
  value = Currency::FromDouble(d);
  return true;
}
Currency StrToCurr(const String& s) { return Currency::FromDouble(StrToFloat(s)); }
bool TryStrToDateTime(const String&, TDateTime&) { return false; }
TDateTime StrToDateTime(const String& s) {
  TDateTime d;
  if (!TryStrToDateTime(s, d)) throw EConvertError("'" + s + "' is not a valid date and time");
  return d;
}
TDateTime StrToDate(const String& s) { return StrToDateTime(s); }
TDateTime StrToTime(const String& s) { return StrToDateTime(s); }

bool IsLeapYear(Word y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

static const Word kDaysInMonth[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                         {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const Word* days = kDaysInMonth[IsLeapYear(year)];
  if (day < 1 || day > days[month - 1]) return false;
  int dd = day;
  for (int i = 0; i < month - 1; ++i) dd += days[i];
  int y = year - 1;
  value = y * 365 + y / 4 - y / 100 + y / 400 + dd - 693594;
  return true;
}
TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}
bool TryEncodeTime(Word h, Word m, Word s, Word ms, TDateTime& value) {
  if (h >= 24 || m >= 60 || s >= 60 || ms >= 1000) return false;
  value = (h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}
TDateTime EncodeTime(Word h, Word m, Word s, Word ms) {
  TDateTime v;
  if (!TryEncodeTime(h, m, s, ms, v)) throw EConvertError("Invalid argument to time encode");
  return v;
}
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  int64_t t = static_cast<int64_t>(std::trunc(value)) + 693593;  // days since 1/1/0001 - 1
  if (t <= 0) {
    year = month = day = 0;
    return;
  }
  const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
  --t;
  int64_t y = 1;
  y += (t / d400) * 400;
  t %= d400;
  int64_t i = t / d100;
  int64_t dd = t % d100;
  if (i == 4) {
    i = 3;
    dd += d100;
  }
  y += i * 100;
  y += (dd / d4) * 4;
  dd %= d4;
  i = dd / 365;
  dd %= 365;
  if (i == 4) {
    i = 3;
    dd += 365;
  }
  y += i;
  year = static_cast<Word>(y);
  const Word* days = kDaysInMonth[IsLeapYear(year)];
  month = 1;
  while (dd >= days[month - 1]) {
    dd -= days[month - 1];
    ++month;
  }
  day = static_cast<Word>(dd + 1);
}
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  double f = std::fabs(value - std::trunc(value));
  int64_t ms = std::llround(f * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}
int DayOfWeek(TDateTime value) {
  int64_t d = static_cast<int64_t>(std::trunc(value));
  return static_cast<int>(((d - 1) % 7 + 7) % 7) + 1;
}

String Format(const String& format, std::initializer_list<TVarRec> args) {
  String out;
  auto it = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i >= format.size()) break;
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (c == '%') {
      out += '%';
      continue;
    }
    if (it == args.end())
      throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
    const TVarRec& a = *it++;
    if (c == 's') out += a.kind == TVarRec::vtString ? a.s : IntToStr(a.i);
    else if (c == 'd') out += IntToStr(a.i);
    else if (c == 'x') out += IntToHex(a.i, 0);
    else out += a.kind == TVarRec::vtExtended ? FloatToStr(a.d) : IntToStr(a.i);
  }
  return out;
}

static int Cmp(const String& a, const String& b, bool fold) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (fold) {
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
    }
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}
int CompareText(const String& a, const String& b) { return Cmp(a, b, true); }
int CompareStr(const String& a, const String& b) { return Cmp(a, b, false); }
bool SameText(const String& a, const String& b) { return CompareText(a, b) == 0; }
static char16_t FoldWide(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
int AnsiCompareText(const String& a, const String& b) {
  WideString x = AnsiToWide(a), y = AnsiToWide(b);
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    int p = FoldWide(x[i]), q = FoldWide(y[i]);
    if (p != q) return p - q;
  }
  return static_cast<int>(x.size()) - static_cast<int>(y.size());
}
int AnsiCompareStr(const String& a, const String& b) { return CompareStr(a, b); }
bool AnsiSameText(const String& a, const String& b) { return AnsiCompareText(a, b) == 0; }
String UpperCase(const String& s) {
  String r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}
String LowerCase(const String& s) {
  String r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}
String AnsiUpperCase(const String& s) { return UpperCase(s); }
String AnsiLowerCase(const String& s) { return LowerCase(s); }
String TrimLeft(const String& s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}
String TrimRight(const String& s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return s.substr(0, n);
}
String Trim(const String& s) { return TrimLeft(TrimRight(s)); }
String QuotedStr(const String& s) {
  String r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}
bool IsValidIdent(const String& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) {
    return alpha(c) || std::isdigit(static_cast<unsigned char>(c));
  });
}
