// The runtime's locale, integer and floating-point parsing, Format, and the plain (ASCII)
// string routines. Float formatting lives in floatformat.cpp, dates in datetime.cpp and the
// locale-aware comparison and case mapping in collation.cpp.
#include "rtl/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

// A function-local static holds the single settings object for the process; it is built on the
// first call, and every routine that reads FormatSettings() sees changes made through the returned
// reference.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
// Assigns a freshly default-constructed TFormatSettings over the shared object instead of
// replacing it, so references obtained earlier from FormatSettings() stay valid.
void SetDefaultFormatSettings() { FormatSettings() = TFormatSettings(); }

namespace {

// One row of kLocales, with the texts kept in UTF-16. They are converted to the ANSI code page
// only when GetLocaleFormatSettings copies them into a TFormatSettings.
struct LocaleData {
  LCID lcid;
  const char16_t* currency;
  Byte currencyFormat, negCurrFormat;
  char16_t thousand, decimal, date, time, list;
  const char16_t* shortDate;
  const char16_t* longDate;
  const char16_t* am;
  const char16_t* pm;
  const char16_t* shortTime;
  const char16_t* longTime;
  const char16_t* shortMonths[12];
  const char16_t* longMonths[12];
  const char16_t* shortDays[7];
  const char16_t* longDays[7];
};

// The settings of the locales the stand-in knows, as the system reports them.
const LocaleData kLocales[] = {
    {1033, u"$", 0, 0, u',', u'.', u'/', u':', u',', u"M/d/yyyy", u"dddd, MMMM dd, yyyy", u"AM",
     u"PM", u"h:mm AMPM", u"h:mm:ss AMPM",
     {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
     {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August",
      u"September", u"October", u"November", u"December"},
     {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
     {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"}},
    {2057, u"\u00A3", 0, 1, u',', u'.', u'/', u':', u',', u"dd/MM/yyyy", u"dd MMMM yyyy", u"AM",
     u"PM", u"HH:mm", u"HH:mm:ss",
     {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"},
     {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August",
      u"September", u"October", u"November", u"December"},
     {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
     {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"}},
    {1031, u"\u20AC", 3, 8, u'.', u',', u'.', u':', u';', u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"",
     u"", u"HH:mm", u"HH:mm:ss",
     {u"Jan", u"Feb", u"M\u00E4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"},
     {u"Januar", u"Februar", u"M\u00E4rz", u"April", u"Mai", u"Juni", u"Juli", u"August",
      u"September", u"Oktober", u"November", u"Dezember"},
     {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"}},
    {1036, u"\u20AC", 3, 8, u'\u00A0', u',', u'/', u':', u';', u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"", u"", u"HH:mm", u"HH:mm:ss",
     {u"janv.", u"f\u00E9vr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"ao\u00FBt", u"sept.",
      u"oct.", u"nov.", u"d\u00E9c."},
     {u"janvier", u"f\u00E9vrier", u"mars", u"avril", u"mai", u"juin", u"juillet", u"ao\u00FBt",
      u"septembre", u"octobre", u"novembre", u"d\u00E9cembre"},
     {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."},
     {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"}},
};

// Converts one UTF-16 character to the ANSI code page. The result is '?' whenever the conversion
// yields anything other than exactly one byte.
char AnsiChar(char16_t c) {
  String s = WideToAnsi(WideString(1, c));
  return s.size() == 1 ? s[0] : '?';
}

}  // namespace

// Searches kLocales linearly by LCID. A match is built up in the local s and assigned to settings
// only at the end, so settings is left untouched when the locale is not listed and false is
// returned.
bool GetLocaleFormatSettings(LCID locale, TFormatSettings& settings) {
  for (const LocaleData& d : kLocales) {
    if (d.lcid != locale) continue;
    TFormatSettings s;
    s.Locale = d.lcid;
    s.CurrencyString = WideToAnsi(d.currency);
    s.CurrencyFormat = d.currencyFormat;
    s.NegCurrFormat = d.negCurrFormat;
    // The table has no column for this, so every listed locale gets two currency decimals.
    s.CurrencyDecimals = 2;
    // The separators are single ANSI chars; AnsiChar turns any that cannot be one byte into '?'.
    s.ThousandSeparator = AnsiChar(d.thousand);
    s.DecimalSeparator = AnsiChar(d.decimal);
    s.DateSeparator = AnsiChar(d.date);
    s.TimeSeparator = AnsiChar(d.time);
    s.ListSeparator = AnsiChar(d.list);
    s.ShortDateFormat = WideToAnsi(d.shortDate);
    s.LongDateFormat = WideToAnsi(d.longDate);
    s.TimeAMString = WideToAnsi(d.am);
    s.TimePMString = WideToAnsi(d.pm);
    s.ShortTimeFormat = WideToAnsi(d.shortTime);
    s.LongTimeFormat = WideToAnsi(d.longTime);
    for (int i = 0; i < 12; ++i) {
      s.ShortMonthNames[i] = WideToAnsi(d.shortMonths[i]);
      s.LongMonthNames[i] = WideToAnsi(d.longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
      s.ShortDayNames[i] = WideToAnsi(d.shortDays[i]);
      s.LongDayNames[i] = WideToAnsi(d.longDays[i]);
    }
    settings = s;
    return true;
  }
  return false;
}

// Integers

String IntToStr(int64_t value) { return std::to_string(value); }

// Works on the two's-complement bit pattern, so a negative value prints all 16 digits: -1 gives
// "FFFFFFFFFFFFFFFF". Digits are prepended four bits at a time, and the do-while makes zero print
// as "0".
String IntToHex(int64_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  uint64_t v = static_cast<uint64_t>(value);
  String out;
  do {
    out.insert(out.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v);
  // digits only pads with leading zeros and never truncates: IntToHex(255, 1) gives "FF" and
  // IntToHex(255, 4) gives "00FF".
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<size_t>(digits) - out.size(), '0');
  return out;
}

namespace {

// The runtime's Val for integers: leading blanks, an optional sign, decimal digits or '$' /
// '0x' and hexadecimal digits, nothing after. Hexadecimal may fill the whole unsigned range.
bool ValInteger(const String& s, int64_t minValue, int64_t maxValue, uint64_t hexMax,
                int64_t& out) {
  // Only the space character counts as a leading blank here, and no blank may follow the digits.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Fails when no digit follows the sign and prefix, so "", "-", "$" and "0x" are all rejected.
  if (i >= s.size()) return false;
  uint64_t magnitude = 0;
  // A negative decimal may reach one more than maxValue. For the Integer range the limit is
  // 2147483648, computed as -(min + 1) + 1 so that negating the minimum never overflows.
  const uint64_t limit = hex ? hexMax
                             : (negative ? static_cast<uint64_t>(-(minValue + 1)) + 1
                                         : static_cast<uint64_t>(maxValue));
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    uint64_t base = hex ? 16 : 10;
    // Tests for overflow before multiplying: magnitude * base + d fits under limit exactly when
    // magnitude <= (limit - d) / base. For "2147483648" against 2147483647, the last step has
    // magnitude 214748364 and d 8, and (2147483647 - 8) / 10 = 214748363, so the text is rejected.
    if (magnitude > (limit - static_cast<uint64_t>(d)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(d);
  }
  // For the 32-bit range the magnitude is reinterpreted as an int32, so "$FFFFFFFF" becomes -1
  // before any sign is applied.
  if (hex) {
    // Hexadecimal gives the bit pattern: $FFFFFFFF is -1 as an Integer.
    int64_t v = hexMax == 0xFFFFFFFFu ? static_cast<int32_t>(static_cast<uint32_t>(magnitude))
                                      : static_cast<int64_t>(magnitude);
    out = negative ? -v : v;
    return true;
  }
  // Negates in unsigned arithmetic so that a magnitude of 2^63, which is allowed for a negative
  // Int64, comes out as INT64_MIN.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

[[noreturn]] void InvalidInteger(const String& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(const String& s, int32_t& value) {
  int64_t v;
  // Uses the Integer range, with hexadecimal allowed up to $FFFFFFFF; ValInteger maps such values
  // to their negative bit-pattern equivalents.
  if (!ValInteger(s, INT32_MIN, INT32_MAX, 0xFFFFFFFFu, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}
bool TryStrToInt64(const String& s, int64_t& value) {
  return ValInteger(s, INT64_MIN, INT64_MAX, UINT64_MAX, value);
}
int32_t StrToInt(const String& s) {
  int32_t v;
  // InvalidInteger throws, so v is read here only after a successful parse.
  if (!TryStrToInt(s, v)) InvalidInteger(s);
  return v;
}
int64_t StrToInt64(const String& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) InvalidInteger(s);
  return v;
}
int32_t StrToIntDef(const String& s, int32_t def) {
  int32_t v;
  // Any text that TryStrToInt rejects, including an empty string or an out-of-range number, yields
  // def.
  return TryStrToInt(s, v) ? v : def;
}
int64_t StrToInt64Def(const String& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

// Floating point and money

namespace {

// A number in the runtime's text form: blanks, sign, digits, the locale's decimal separator,
// digits, an exponent; blanks after. Thousand separators are not accepted.
struct ScannedNumber {
  bool negative = false;
  String digits;  // significant digits, leading zeros removed
  long exponent = 0;  // value = 0.digits x 10^exponent
};

// The decimal separator comes from the current FormatSettings. Under a locale whose separator is
// ',', "1.5" stops scanning at '.', and the trailing-text check then rejects it.
bool ScanNumberText(const String& s, ScannedNumber& out) {
  const char sep = FormatSettings().DecimalSeparator;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  String mantissa;
  long pointAt = -1;
  bool anyDigit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      mantissa += c;
    } else if (c == sep && pointAt < 0) {
      pointAt = static_cast<long>(mantissa.size());
    } else {
      break;
    }
  }
  // At least one digit is required, so "." and "E5" fail, while ".5" and "5." are accepted.
  if (!anyDigit) return false;
  if (pointAt < 0) pointAt = static_cast<long>(mantissa.size());
  long exp10 = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    // An exponent marker must be followed by a digit, so "1e" and "1e+" fail.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (exp10 < 100000) exp10 = exp10 * 10 + (s[i] - '0');
    if (expNegative) exp10 = -exp10;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  // Anything other than blanks left after the number fails the whole scan.
  if (i != s.size()) return false;
  size_t lead = 0;
  while (lead < mantissa.size() && mantissa[lead] == '0') ++lead;
  out.digits = mantissa.substr(lead);
  // For example, "012.50" gives mantissa "01250", pointAt 3 and lead 1, hence digits "1250" and
  // exponent 2. Trailing zeros are then stripped to "125", giving 0.125 x 10^2 = 12.5. An all-zero
  // mantissa leaves digits empty.
  out.exponent = pointAt - static_cast<long>(lead) + exp10;
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  return true;
}

[[noreturn]] void InvalidFloat(const String& s) {
  throw EConvertError("'" + s + "' is not a valid floating point value");
}

}  // namespace

bool TryStrToFloat(const String& s, double& value) {
  ScannedNumber n;
  if (!ScanNumberText(s, n)) return false;
  // Empty digits mean the text was zero; the sign is kept, so "-0" gives -0.0.
  if (n.digits.empty()) {
    value = n.negative ? -0.0 : 0.0;
    return true;
  }
  // Rebuilds the value in the fixed text form "0.<digits>e<exponent>", with '.' as the point, so
  // strtod never sees the locale's separator.
  String text = (n.negative ? "-0." : "0.") + n.digits + "e" + std::to_string(n.exponent);
  double v = std::strtod(text.c_str(), nullptr);
  // Overflow to infinity is rejected, but an underflow to zero is accepted.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const String& s) {
  double v;
  if (!TryStrToFloat(s, v)) InvalidFloat(s);
  return v;
}

double StrToFloatDef(const String& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

// The Currency is held as a count of ten-thousandths. keep is the number of leading digits that
// form that count. For "12.345678", digits is "12345678" and exponent 2, so keep is 6, scaled is
// 123456, and the next digit '7' rounds it up to 123457 (12.3457).
bool TryStrToCurr(const String& s, Currency& value) {
  ScannedNumber n;
  if (!ScanNumberText(s, n)) return false;
  // Ten-thousandths: the digits up to exponent + 4, rounded to nearest with ties to even, as
  // the processor stores the scaled value.
  long keep = n.exponent + 4;
  // More than 19 digits cannot fit in the 64-bit scaled value, so the text is rejected.
  if (keep > 19) return false;
  uint64_t scaled = 0;
  for (long i = 0; i < keep; ++i) {
    // Digits beyond those given read as zeros: "12" (digits "12", exponent 2, keep 6) gives
    // 120000.
    char d = i < static_cast<long>(n.digits.size()) ? n.digits[static_cast<size_t>(i)] : '0';
    scaled = scaled * 10 + static_cast<uint64_t>(d - '0');
  }
  if (keep >= 0 && static_cast<size_t>(keep) < n.digits.size()) {
    char next = n.digits[static_cast<size_t>(keep)];
    bool more = static_cast<size_t>(keep) + 1 < n.digits.size();
    // Exact ties go to even. "0.00015" has digits "15" and keep 1, so scaled 1 is odd and becomes
    // 2. "0.00005" has keep 0, so scaled 0 is even and stays 0.
    if (next > '5' || (next == '5' && (more || (scaled & 1)))) ++scaled;
  } else if (keep < 0) {
    // A negative keep means the value lies below half a ten-thousandth, so it becomes zero.
    scaled = 0;
  }
  // A negative result may reach 2^63, so the lowest Currency value is reachable.
  uint64_t limit = n.negative ? 9223372036854775808ull : 9223372036854775807ull;
  if (scaled > limit) return false;
  value.Scaled = n.negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled);
  return true;
}

Currency StrToCurr(const String& s) {
  Currency c;
  if (!TryStrToCurr(s, c)) InvalidFloat(s);
  return c;
}

// Format

namespace {

[[noreturn]] void FormatInvalid(const String& format) {
  throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}
[[noreturn]] void FormatMissing(const String& format) {
  throw EConvertError("No argument for format '" + format + "'");
}

String Pad(String text, int width, bool left) {
  if (width > static_cast<int>(text.size())) {
    size_t n = static_cast<size_t>(width) - text.size();
    if (left)
      text.append(n, ' ');
    else
      text.insert(0, n, ' ');
  }
  return text;
}

String ZeroExtend(String digits, int precision) {
  if (precision > static_cast<int>(digits.size()))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return digits;
}

}  // namespace

String Format(const String& format, std::initializer_list<TVarRec> args) {
  // Keeps pointers into args, which stay alive for the whole call; next indexes this list.
  std::vector<const TVarRec*> list;
  for (const TVarRec& a : args) list.push_back(&a);
  String out;
  size_t next = 0;  // the argument the next specifier takes
  size_t i = 0;
  const size_t n = format.size();
  auto takeArg = [&]() -> const TVarRec& {
    if (next >= list.size()) FormatMissing(format);
    return *list[next++];
  };
  // A count written in digits or as '*' (taken from an Integer argument); -1 when absent.
  auto readCount = [&]() -> int {
    // A '*' consumes an Integer argument as the count, before the argument that is formatted.
    if (i < n && format[i] == '*') {
      ++i;
      const TVarRec& a = takeArg();
      if (a.kind != TVarRec::vtInteger) FormatInvalid(format);
      return static_cast<int>(a.i);
    }
    if (i >= n || !std::isdigit(static_cast<unsigned char>(format[i]))) return -1;
    int v = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
      // Caps a written count at 2^20, so a long run of digits cannot overflow int.
      v = std::min(v * 10 + (format[i] - '0'), 1 << 20);
      ++i;
    }
    return v;
  };
  while (i < n) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    // "%%" emits one '%' and consumes no argument.
    if (i < n && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    bool left = false;
    int width = -1, precision = -1;
    // "%[index:][-][width][.prec]type": a leading count followed by ':' is the index.
    int first = readCount();
    // An index repositions next, so "%1:s %0:s" swaps its two arguments, and later specifiers
    // continue from there. "%:s" restarts at argument 0.
    if (i < n && format[i] == ':') {
      ++i;
      next = static_cast<size_t>(std::max(first, 0));
      first = -1;
    }
    // '-' is looked for only when the first count was absent or was an index. So "%-5d"
    // left-aligns, while in "%5d" the first count itself is the width.
    if (first < 0) {
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      width = readCount();
    } else {
      width = first;
    }
    if (i < n && format[i] == '.') {
      ++i;
      precision = readCount();
      // A '.' with no count after it means precision 0.
      if (precision < 0) precision = 0;
    }
    // A format that ends after '%' and its counts has no type, which is invalid.
    if (i >= n) FormatInvalid(format);
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(format[i++])));
    // The value is taken after any '*' arguments, so "%*d" consumes the width argument first and
    // then the number.
    const TVarRec& a = takeArg();
    bool integral = a.kind == TVarRec::vtInteger || a.kind == TVarRec::vtInt64;
    String text;
    switch (type) {
      case 'D':
        if (!integral) FormatInvalid(format);
        // The magnitude is built with unsigned negation, so INT64_MIN prints correctly. The sign
        // goes on after zero-extension, so Format("%.3d", {-5}) gives "-005".
        text = std::to_string(a.i < 0 ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i));
        text = ZeroExtend(text, precision);
        if (a.i < 0) text.insert(text.begin(), '-');
        break;
      case 'U':
        if (!integral) FormatInvalid(format);
        // An Integer argument is read as 32-bit unsigned, so -1 prints as 4294967295; an Int64
        // argument is read as 64-bit unsigned.
        text = ZeroExtend(std::to_string(a.kind == TVarRec::vtInteger
                                             ? static_cast<uint64_t>(static_cast<uint32_t>(a.i))
                                             : static_cast<uint64_t>(a.i)),
                          precision);
        break;
      case 'X':
        if (!integral) FormatInvalid(format);
        // Precision sets the minimum number of hex digits; an Integer argument is shown as its
        // 32-bit pattern, so -1 gives "FFFFFFFF".
        text = IntToHex(a.kind == TVarRec::vtInteger ? static_cast<int64_t>(static_cast<uint32_t>(a.i)) : a.i,
                        std::max(precision, 0));
        break;
      case 'E': case 'F': case 'G': case 'N': case 'M': {
        if (a.kind != TVarRec::vtExtended) FormatInvalid(format);
        // Default precisions: 15 significant digits for 'E' and 'G', CurrencyDecimals for 'M', and
        // 2 decimals for 'F' and 'N'.
        if (type == 'E')
          text = FloatToStrF(a.d, ffExponent, precision < 0 ? 15 : precision, 3);
        else if (type == 'G')
          text = FloatToStrF(a.d, ffGeneral, precision < 0 ? 15 : precision, 0);
        else if (type == 'M')
          text = FloatToStrF(a.d, ffCurrency, 18,
                             precision < 0 ? FormatSettings().CurrencyDecimals : precision);
        else
          text = FloatToStrF(a.d, type == 'F' ? ffFixed : ffNumber, 18, precision < 0 ? 2 : precision);
        break;
      }
      case 'P':
        if (a.kind != TVarRec::vtPointer) FormatInvalid(format);
        // A pointer prints as at least 8 hexadecimal digits.
        text = IntToHex(static_cast<int64_t>(reinterpret_cast<uintptr_t>(a.ptr)), 8);
        break;
      case 'S':
        if (a.kind != TVarRec::vtString) FormatInvalid(format);
        // For strings, precision is a maximum length: "%.2s" of "abc" gives "ab".
        text = precision >= 0 && static_cast<size_t>(precision) < a.s.size()
                   ? a.s.substr(0, static_cast<size_t>(precision))
                   : a.s;
        break;
      default:
        FormatInvalid(format);
    }
    // Width only pads, on the right when '-' was given and on the left otherwise; it never
    // truncates.
    out += Pad(std::move(text), width, left);
  }
  return out;
}

// Plain string routines

static int CompareBytes(const String& a, const String& b, bool fold) {
  // Compares bytes, folding only ASCII a-z when fold is set. The result is the difference of the
  // first unequal bytes, so "abc" against "ABD" gives 'C' - 'D' = -1. Otherwise the shorter string
  // sorts first.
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
int CompareText(const String& a, const String& b) { return CompareBytes(a, b, true); }
int CompareStr(const String& a, const String& b) { return CompareBytes(a, b, false); }
bool SameText(const String& a, const String& b) { return CompareText(a, b) == 0; }
bool AnsiSameText(const String& a, const String& b) { return AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(const String& a, const String& b) { return AnsiCompareStr(a, b) == 0; }
// Only ASCII letters change; bytes above 127 are left as they are.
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
// Embedded quotes are doubled: it's becomes 'it''s', wrapped in single quotes.
String QuotedStr(const String& s) {
  String r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}
String AnsiQuotedStr(const String& s, char quote) {
  String r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += quote;
  }
  return r + quote;
}
// An identifier is ASCII letters, digits and underscores, with no digit first; an empty string is
// never valid.
bool IsValidIdent(const String& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags) {
  const bool ignoreCase = (flags & rfIgnoreCase) != 0, replaceAll = (flags & rfReplaceAll) != 0;
  // An empty pattern returns s unchanged, since find would otherwise match at every position.
  if (oldPattern.empty()) return s;
  // With rfIgnoreCase, the search runs on uppercased copies, and the positions it finds are used
  // to copy the unmatched text from the original s.
  String hay = ignoreCase ? AnsiUpperCase(s) : s;
  String needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  String out;
  size_t pos = 0;
  while (true) {
    size_t at = hay.find(needle, pos);
    if (at == String::npos) break;
    out.append(s, pos, at - pos);
    out += newPattern;
    // The search resumes after the match, so matches never overlap: replacing every "aa" in "aaa"
    // with "b" gives "ba".
    pos = at + oldPattern.size();
    if (!replaceAll) break;
  }
  out.append(s, pos, String::npos);
  return out;
}
