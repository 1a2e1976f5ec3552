// The runtime library's formatting and conversion routines under the process locale.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "rtl/decimal_text.h"
#include "rtl/types.h"
#include "rtl/variant.h"

using LCID = uint32_t;

// The locale the formatting routines use. Default: US English (LCID 1033).
struct TFormatSettings {
  LCID Locale = 1033;
  Byte CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  Byte NegCurrFormat = 0;   // 0 "($1)" ... 15 "(1 $)", the platform's 16 patterns
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  Byte CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  String CurrencyString = "$";
  String ShortDateFormat = "M/d/yyyy";
  String LongDateFormat = "dddd, MMMM dd, yyyy";
  String TimeAMString = "AM";
  String TimePMString = "PM";
  String ShortTimeFormat = "h:mm AMPM";
  String LongTimeFormat = "h:mm:ss AMPM";
  String ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  String LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  String ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  String LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                            "Thursday", "Friday", "Saturday"};
  Word TwoDigitYearCenturyWindow = 0;
};

// The process locale; tests change it and restore it with SetDefaultFormatSettings.
TFormatSettings& FormatSettings();
void SetDefaultFormatSettings();
// The settings the system gives a locale: 1033 (US English), 2057 (UK English), 1031
// (German), 1036 (French); texts in the ANSI code page in force. False for other locales.
bool GetLocaleFormatSettings(LCID locale, TFormatSettings& settings);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

String FloatToStr(double value);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Room FloatGeneralShort may use at its buffer.
constexpr size_t kFloatGeneralShortRoom = 48;
// FloatToStrF(value, ffGeneral, precision, digits) written at buf, its length in k, for the
// values written in fixed notation from their shortest digits (most values); false otherwise.
bool FloatGeneralShort(double value, int precision, char* buf, size_t& k);
// A text that lends room at its end to be written in place: Room(n) gives n bytes there and
// Commit(k) counts the k of them written.
template <class TText>
concept RoomyText = requires(TText& t, size_t n) {
  { t.Room(n) } -> std::same_as<char*>;
  t.Commit(n);
};
// Appends FloatToStrF(value, ffGeneral, precision, digits) to out (a String, or any text with
// append(const char*, size_t)), for writers of many numbers.
template <class TText>
void AppendFloatGeneral(TText& out, double value, int precision, int digits) {
  size_t k = 0;
  if constexpr (RoomyText<TText>) {
    if (FloatGeneralShort(value, precision, out.Room(kFloatGeneralShortRoom), k)) {
      out.Commit(k);
      return;
    }
  } else {
    char buf[kFloatGeneralShortRoom];
    if (FloatGeneralShort(value, precision, buf, k)) {
      out.append(buf, k);
      return;
    }
  }
  const String s = FloatToStrF(value, ffGeneral, precision, digits);
  out.append(s.data(), s.size());
}
String FormatFloat(const String& format, double value);
String CurrToStr(Currency value);
String CurrToStrF(Currency value, TFloatFormat format, int digits);
String FormatCurr(const String& format, Currency value);

String FormatDateTime(const String& format, TDateTime value);
void DateTimeToString(String& result, const String& format, TDateTime value);
String DateTimeToStr(TDateTime value);
String DateToStr(TDateTime value);
String TimeToStr(TDateTime value);

String IntToStr(int64_t value);
// Appends IntToStr(value) to out (as AppendFloatGeneral's).
template <class TText>
void AppendInt(TText& out, int64_t value) {
  if constexpr (RoomyText<TText>) {
    char* p = out.Room(kDecimalRoom);
    out.Commit(static_cast<size_t>(WriteDecimal(p, value) - p));
  } else {
    char buf[kDecimalRoom];
    out.append(buf, static_cast<size_t>(WriteDecimal(buf, value) - buf));
  }
}
String IntToHex(int64_t value, int digits);
// Raise EConvertError ("'abc' is not a valid integer value") on bad input.
int32_t StrToInt(const String& s);
int64_t StrToInt64(const String& s);
int32_t StrToIntDef(const String& s, int32_t def);
int64_t StrToInt64Def(const String& s, int64_t def);
bool TryStrToInt(const String& s, int32_t& value);
bool TryStrToInt64(const String& s, int64_t& value);
// Raise EConvertError ("'abc' is not a valid floating point value") on bad input.
// Leading and trailing blanks are allowed; the decimal separator is the locale's and thousand
// separators are not accepted.
double StrToFloat(const String& s);
double StrToFloatDef(const String& s, double def);
bool TryStrToFloat(const String& s, double& value);
Currency StrToCurr(const String& s);
bool TryStrToCurr(const String& s, Currency& value);
// Raise EConvertError ("'abc' is not a valid date and time") on bad input.
// Dates follow the order of ShortDateFormat with DateSeparator; times are h:n[:s[.z]] with
// TimeSeparator and an optional AM/PM. StrToDate raises "'x' is not a valid date", StrToTime
// "'x' is not a valid time".
TDateTime StrToDateTime(const String& s);
TDateTime StrToDate(const String& s);
TDateTime StrToTime(const String& s);
bool TryStrToDateTime(const String& s, TDateTime& value);
bool TryStrToDate(const String& s, TDateTime& value);
bool TryStrToTime(const String& s, TDateTime& value);

TDateTime EncodeDate(Word year, Word month, Word day);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value);
// The date-time of a DOS file stamp: the date in the high word, the time in the low word.
// EConvertError for a stamp that names no date or time (month 0, 25 o'clock ...).
TDateTime FileDateToDateTime(Integer fileDate);
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
int DayOfWeek(TDateTime value);  // 1 = Sunday
bool IsLeapYear(Word year);

// One argument of Format: integers, floating point, strings.
struct TVarRec {
  enum Kind { vtInteger, vtInt64, vtExtended, vtString, vtPointer } kind;
  int64_t i = 0;
  double d = 0;
  String s;
  const void* ptr = nullptr;
  TVarRec(int v) : kind(vtInteger), i(v) {}
  TVarRec(unsigned v) : kind(vtInt64), i(v) {}
  TVarRec(long v) : kind(vtInt64), i(v) {}
  TVarRec(unsigned long v) : kind(vtInt64), i(static_cast<int64_t>(v)) {}
  TVarRec(long long v) : kind(vtInt64), i(v) {}
  TVarRec(unsigned long long v) : kind(vtInt64), i(static_cast<int64_t>(v)) {}
  TVarRec(double v) : kind(vtExtended), d(v) {}
  TVarRec(const String& v) : kind(vtString), s(v) {}
  TVarRec(const char* v) : kind(vtString), s(v ? v : "") {}
  TVarRec(const void* v) : kind(vtPointer), ptr(v) {}
};
// The runtime's Format: %s %d %u %x %e %f %g %n %m %p with index, width and precision;
// raises EConvertError ("Format '%s' invalid or incompatible with argument") on a mismatch.
String Format(const String& format, std::initializer_list<TVarRec> args);

// Comparison and case without regard to the locale's accents (CompareText, UpperCase) and
// with it (AnsiCompareText, AnsiUpperCase) for the ANSI code page.
int CompareText(const String& a, const String& b);
int CompareStr(const String& a, const String& b);
bool SameText(const String& a, const String& b);
int AnsiCompareText(const String& a, const String& b);
int AnsiCompareStr(const String& a, const String& b);
bool AnsiSameText(const String& a, const String& b);
bool AnsiSameStr(const String& a, const String& b);
String UpperCase(const String& s);
String LowerCase(const String& s);
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);
// The same comparisons and case mappings for wide strings.
int WideCompareText(const WideString& a, const WideString& b);
int WideCompareStr(const WideString& a, const WideString& b);
WideString WideUpperCase(const WideString& s);
WideString WideLowerCase(const WideString& s);
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);
String QuotedStr(const String& s);
String AnsiQuotedStr(const String& s, char quote);
enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags);
bool IsValidIdent(const String& s);
