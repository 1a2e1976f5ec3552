// Dates and times: encoding, decoding, FormatDateTime's specifiers and the parsing of the
// locale's short date and time forms.
#include <cctype>
#include <cmath>
#include <ctime>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// Milliseconds in one day; a TDateTime's fraction times this gives the time of day, and
// TryEncodeTime divides by it to get that fraction back.
constexpr int64_t kMSecsPerDay = 86400000;
// Days from 1 January 0001 (day 1) to 30 December 1899, the zero of TDateTime.
constexpr int64_t kDateDelta = 693594;

// Row 0 is a common year and row 1 a leap year, picked by indexing with the bool from IsLeapYear.
const Word kDaysInMonth[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// The day number (1 = 1 January 0001) and milliseconds into the day of a value. The time of
// day counts forward from midnight even before 1899 (-1.25 is 29 December 1899, 6:00), and a
// time that rounds to a full day moves to the next midnight.
void SplitDateTime(TDateTime value, int64_t& day, int64_t& msec) {
  // A value far outside the calendar (or not a number) is no day at all: day 0, which
  // decodes to zeros, instead of a conversion that overflows.
  if (!(std::fabs(value) < 1e9)) {
    day = msec = 0;
    return;
  }
  // trunc rounds toward zero and the fraction is taken as its absolute value, so 2.5 gives day
  // 693596 (1 January 1900) and 43200000 ms (12:00).
  double whole = std::trunc(value);
  day = static_cast<int64_t>(whole) + kDateDelta;
  msec = std::llround(std::fabs(value - whole) * static_cast<double>(kMSecsPerDay));
  // A fraction such as 0.99999999999 scales to 86399999.9999, which rounds to 86400000, so it
  // becomes midnight of the next day instead of an out-of-range time.
  if (msec >= kMSecsPerDay) {
    msec -= kMSecsPerDay;
    ++day;
  }
}

void DecodeDay(int64_t day, Word& year, Word& month, Word& dayOfMonth) {
  // 3652059 is 9999 * 365 + 2499 - 99 + 24, the day number of 31 December 9999; day 0 from a
  // rejected value also lands here.
  if (day <= 0 || day > 3652059) {
    year = month = dayOfMonth = 0;
    return;
  }
  // The days in 400 Gregorian years, in a century without its 400th-year leap day, and in four
  // years with one leap day.
  const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
  int64_t t = day - 1;
  int64_t y = 1 + (t / d400) * 400;
  t %= d400;
  int64_t i = t / d100;
  int64_t d = t % d100;
  // The quotient reaches 4 only on the last day of a 400-year cycle. For day 146097, t is 146096,
  // so i is capped at 3 and d becomes 36524; the four-year step below then gives year 400 and d =
  // 365, which is 31 December.
  if (i == 4) {
    i = 3;
    d += d100;
  }
  y += i * 100;
  y += (d / d4) * 4;
  d %= d4;
  i = d / 365;
  d %= 365;
  // As above, i is 4 only on the 366th day of a four-year cycle's leap year, which stays in that
  // year as d = 365.
  if (i == 4) {
    i = 3;
    d += 365;
  }
  y += i;
  year = static_cast<Word>(y);
  const Word* days = kDaysInMonth[IsLeapYear(year)];
  month = 1;
  // d is the zero-based day of the year here; whole months are subtracted until it falls inside
  // one.
  while (d >= days[month - 1]) {
    d -= days[month - 1];
    ++month;
  }
  dayOfMonth = static_cast<Word>(d + 1);
}

}  // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(Word y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const Word* days = kDaysInMonth[IsLeapYear(year)];
  if (day < 1 || day > days[month - 1]) return false;
  int64_t dd = day;
  // dd becomes the one-based day of the year.
  for (int i = 0; i < month - 1; ++i) dd += days[i];
  int64_t y = year - 1;
  // The days of all whole years before this one, with their leap days, plus dd, shifted so 30
  // December 1899 is 0. For that date, y = 1898 gives 692770 + 474 - 18 + 4 = 693230 and dd = 364,
  // which sums to 693594, and subtracting kDateDelta leaves 0.
  value = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dd - kDateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

bool TryEncodeTime(Word h, Word m, Word s, Word ms, TDateTime& value) {
  // Word is unsigned, so only the upper bounds need checking.
  if (h >= 24 || m >= 60 || s >= 60 || ms >= 1000) return false;
  value = (h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(Word h, Word m, Word s, Word ms) {
  TDateTime v;
  if (!TryEncodeTime(h, m, s, ms, v)) throw EConvertError("Invalid argument to time encode");
  return v;
}

// fileDate packs the date in its high 16 bits (years since 1980 in bits 9-15, month in 5-8, day in
// 0-4) and the time in its low 16 bits (hour in 11-15, minutes in 5-10, seconds halved in 0-4). A
// field out of range throws EConvertError from EncodeDate or EncodeTime.
TDateTime FileDateToDateTime(Integer fileDate) {
  const auto date = static_cast<Word>(static_cast<uint32_t>(fileDate) >> 16);
  const auto time = static_cast<Word>(fileDate);
  return EncodeDate(static_cast<Word>((date >> 9) + 1980), (date >> 5) & 15, date & 31) +
         EncodeTime(time >> 11, (time >> 5) & 63, static_cast<Word>((time & 31) * 2), 0);
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
  int64_t d, ms;
  SplitDateTime(value, d, ms);
  DecodeDay(d, year, month, day);
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
  int64_t d, ms;
  SplitDateTime(value, d, ms);
  // ms is below 86400000, so the hour is at most 23.
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

int DayOfWeek(TDateTime value) {
  int64_t d, ms;
  // 1 is Sunday and 7 is Saturday: value 0 is day 693594, 693594 % 7 is 6, so it gives 7. Adding 7
  // keeps a negative day's remainder in 0..6, and a rejected value (day 0) gives 1.
  SplitDateTime(value, d, ms);
  // Day 1 (1 January 0001) was a Monday.
  return static_cast<int>(d % 7 + 7) % 7 + 1;
}

// Formatting

namespace {

// Pads with zeros to at least digits but never cuts, so Number(2024, 2) stays "2024".
String Number(unsigned value, int digits) {
  String s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// word must be written in upper case, since only the characters of s are converted; a word running
// past the end of s does not match.
bool StartsWithNoCase(const String& s, size_t at, const char* word) {
  for (size_t k = 0; word[k]; ++k)
    if (at + k >= s.size() ||
        std::toupper(static_cast<unsigned char>(s[at + k])) != static_cast<unsigned char>(word[k]))
      return false;
  return true;
}

// Decodes the value once, then appends the text for each specifier to out_. Specifiers standing
// for whole formats call Append again on the locale's format.
class DateTimeFormatter {
 public:
  explicit DateTimeFormatter(TDateTime value) : value_(value) {
    DecodeDate(value, year_, month_, day_);
    DecodeTime(value, hour_, min_, sec_, msec_);
  }

  void Append(const String& fmt) {
    // Specifiers that stand for whole formats (c, ddddd, t...) may nest only once.
    if (level_ >= 2) return;
    // The top-level call runs at level 1 and a nested format at level 2, so a 'c' or 't' inside a
    // locale format is dropped.
    ++level_;
    const TFormatSettings& fs = FormatSettings();
    char lastToken = ' ';
    size_t i = 0;
    while (i < fmt.size()) {
      const char starter = fmt[i++];
      // Only letters update lastToken, so in "hh:mm" the ':' does not break the h-m link.
      char token = static_cast<char>(std::toupper(static_cast<unsigned char>(starter)));
      if (token >= 'A' && token <= 'Z') {
        // m right after h means minutes.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // Consumes the run of the exact same character, so "dD" counts as two single d specifiers.
      auto count = [&]() {
        int n = 1;
        while (i < fmt.size() && fmt[i] == starter) {
          ++n;
          ++i;
        }
        return n;
      };
      switch (token) {
        case 'Y':
          // y and yy give two digits; yyy and longer give four.
          if (count() <= 2)
            out_ += Number(year_ % 100u, 2);
          else
            out_ += Number(year_, 4);
          break;
        case 'M': {
          int n = count();
          // m and mm are numbers, mmm the short name and longer runs the long name. A month of 0,
          // from a rejected value, shows no name.
          if (n <= 2)
            out_ += Number(month_, n);
          else if (month_ >= 1)
            out_ += n == 3 ? fs.ShortMonthNames[month_ - 1] : fs.LongMonthNames[month_ - 1];
          break;
        }
        case 'D': {
          int n = count();
          int dow = DayOfWeek(value_);
          if (n <= 2)
            out_ += Number(day_, n);
          else if (n == 3)
            out_ += fs.ShortDayNames[dow - 1];
          else if (n == 4)
            out_ += fs.LongDayNames[dow - 1];
          else
            Append(n == 5 ? fs.ShortDateFormat : fs.LongDateFormat);
          break;
        }
        case 'H': {
          int n = count();
          unsigned h = hour_;
          // The scan starts after the whole h run, at the next specifier.
          if (Uses12HourClock(fmt, i)) {
            // 0 shows as 12 and 13 as 1.
            h %= 12;
            if (h == 0) h = 12;
          }
          out_ += Number(h, n == 1 ? 1 : 2);
          break;
        }
        case 'N':
          out_ += Number(min_, count() == 1 ? 1 : 2);
          break;
        case 'S':
          out_ += Number(sec_, count() == 1 ? 1 : 2);
          break;
        case 'Z':
          out_ += Number(msec_, count() == 1 ? 1 : 3);
          break;
        case 'T':
          Append(count() == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
          break;
        case 'C':
          // The run is consumed so "cc" acts once. The time is added only when hours, minutes or
          // seconds are nonzero; milliseconds alone do not count.
          count();
          Append(fs.ShortDateFormat);
          if (hour_ != 0 || min_ != 0 || sec_ != 0) {
            out_ += ' ';
            Append(fs.LongTimeFormat);
          }
          break;
        case 'A': {
          // Index of the 'a' just read, since the run was not consumed.
          size_t at = i - 1;
          if (StartsWithNoCase(fmt, at, "AM/PM")) {
            // Shown in the case the format writes it.
            out_ += fmt.substr(hour_ >= 12 ? at + 3 : at, 2);
            i = at + 5;
          } else if (StartsWithNoCase(fmt, at, "A/P")) {
            out_ += fmt[hour_ >= 12 ? at + 2 : at];
            i = at + 3;
          } else if (StartsWithNoCase(fmt, at, "AMPM")) {
            // Unlike the two forms above, this one uses the locale's strings.
            out_ += hour_ < 12 ? fs.TimeAMString : fs.TimePMString;
            i = at + 4;
          } else {
            out_ += starter;
          }
          break;
        }
        case '/':
          // A separator of 0 writes nothing.
          if (fs.DateSeparator) out_ += fs.DateSeparator;
          break;
        case ':':
          if (fs.TimeSeparator) out_ += fs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // An unterminated quote takes the rest of the format as literal text.
          size_t end = fmt.find(starter, i);
          if (end == String::npos) end = fmt.size();
          out_ += fmt.substr(i, end - i);
          // Steps past the closing quote when there is one.
          i = end < fmt.size() ? end + 1 : end;
          break;
        }
        default:
          out_ += starter;
      }
    }
    --level_;
  }

  // Moves the text out, so call this once, after Append.
  String Result() { return std::move(out_); }

 private:
  // An h uses the 12-hour clock when the next of "h" or "a" after it, outside quotes, starts
  // am/pm, a/p or ampm.
  static bool Uses12HourClock(const String& fmt, size_t from) {
    char quote = 0;
    for (size_t p = from; p < fmt.size(); ++p) {
      char c = fmt[p];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == 'h' || c == 'H') {
        // Another h comes first, so this h keeps the 24-hour clock: in "h:nn hh:nn am/pm" only the
        // second h is 12-hour.
        return false;
      } else if (c == 'a' || c == 'A') {
        return StartsWithNoCase(fmt, p, "AM/PM") || StartsWithNoCase(fmt, p, "A/P") ||
               StartsWithNoCase(fmt, p, "AMPM");
      }
    }
    return false;
  }

  TDateTime value_;
  Word year_, month_, day_, hour_, min_, sec_, msec_;
  // The current nesting depth of Append.
  int level_ = 0;
  String out_;
};

}  // namespace

void DateTimeToString(String& result, const String& format, TDateTime value) {
  DateTimeFormatter f(value);
  // An empty format means "C": the short date, plus the long time when the time is not midnight.
  f.Append(format.empty() ? String("C") : format);
  result = f.Result();
}

String FormatDateTime(const String& format, TDateTime value) {
  String s;
  DateTimeToString(s, format, value);
  return s;
}

String DateTimeToStr(TDateTime value) { return FormatDateTime("", value); }
// ddddd expands to ShortDateFormat and tt to LongTimeFormat.
String DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
String TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

// Parsing

namespace {

enum TDateOrder { doMDY, doDMY, doYMD };

// The order of day, month and year in the short date format.
TDateOrder DateOrder(const String& format) {
  // The first of d, y or m decides, so "yyyy/mm/dd" is year-month-day; a format with none of them
  // gives month-day-year.
  for (char c : format) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'D': return doDMY;
      case 'Y': return doYMD;
      case 'M': return doMDY;
      default: break;
    }
  }
  return doMDY;
}

// Reads a date or time from left to right, each step skipping spaces first. It holds a reference
// to the string, which must outlive it.
class Scanner {
 public:
  explicit Scanner(const String& s) : s_(s) {}

  bool AtEnd() const { return pos_ >= s_.size(); }
  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // Up to four digits, after blanks.
  bool Number(Word& value, int& length) {
    Blanks();
    size_t start = pos_;
    unsigned n = 0;
    // Reading stops once the value reaches 1000, so "12345" gives 1234 with length 4 and leaves
    // "5". Leading zeros are read but add nothing, and length counts them.
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && n < 1000)
      n = n * 10 + static_cast<unsigned>(s_[pos_++] - '0');
    length = static_cast<int>(pos_ - start);
    value = static_cast<Word>(n);
    return length > 0;
  }
  bool Char(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Symbol(const String& word) {
    // An empty locale string never matches, rather than matching everywhere.
    if (word.empty()) return false;
    Blanks();
    if (AnsiCompareText(word, s_.substr(pos_, word.size())) != 0) return false;
    pos_ += word.size();
    return true;
  }

  bool Date(TDateTime& value) {
    const TFormatSettings& fs = FormatSettings();
    TDateOrder order = DateOrder(fs.ShortDateFormat);
    Word n1, n2, n3, y, m, d;
    int l1, l2, l3;
    // At least two numbers joined by the date separator are required.
    if (!(Number(n1, l1) && Char(fs.DateSeparator) && Number(n2, l2))) return false;
    if (Char(fs.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      int yearLength;
      switch (order) {
        case doDMY: y = n3, m = n2, d = n1, yearLength = l3; break;
        case doYMD: y = n1, m = n2, d = n3, yearLength = l1; break;
        default: y = n3, m = n1, d = n2, yearLength = l3; break;
      }
      // The year's written length decides: "05" has length 2 and is widened, "0005" has length 4
      // and is year 5.
      if (yearLength <= 2) {
        // Two-digit years fall in the current century, or in the window of years before the
        // current one that TwoDigitYearCenturyWindow gives.
        int current = CurrentYear();
        // With a current year of 2030 and a window of 50, century is 1980. 85 becomes 1985 and is
        // kept, while 10 becomes 1910, below 1980, so it moves on to 2010. A window of 0 always
        // keeps the current century.
        int century = current - fs.TwoDigitYearCenturyWindow;
        int full = y + century / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && full < century) full += 100;
        y = static_cast<Word>(full);
      }
    } else {
      // With only two numbers the year is the current one, and a year-first order reads them as
      // month then day.
      y = static_cast<Word>(CurrentYear());
      if (order == doDMY)
        d = n1, m = n2;
      else
        m = n1, d = n2;
    }
    // A trailing separator is allowed and skipped.
    Char(fs.DateSeparator);
    Blanks();
    return TryEncodeDate(y, m, d, value);
  }

  bool Time(TDateTime& value) {
    const TFormatSettings& fs = FormatSettings();
    // The am/pm marker may come before the numbers or after them; the locale string is tried
    // before the English one.
    int baseHour = -1;
    if (Symbol(fs.TimeAMString) || Symbol("AM"))
      baseHour = 0;
    else if (Symbol(fs.TimePMString) || Symbol("PM"))
      baseHour = 12;
    Word hour, min = 0, sec = 0, msec = 0;
    int length;
    // Only the hour is required; minutes, seconds and milliseconds default to 0.
    if (!Number(hour, length)) return false;
    if (Char(fs.TimeSeparator)) {
      if (!Number(min, length)) return false;
      if (Char(fs.TimeSeparator)) {
        if (!Number(sec, length)) return false;
        if (Char(fs.DecimalSeparator) && !Number(msec, length)) return false;
      }
    }
    if (baseHour < 0) {
      if (Symbol(fs.TimeAMString) || Symbol("AM"))
        baseHour = 0;
      else if (Symbol(fs.TimePMString) || Symbol("PM"))
        baseHour = 12;
    }
    if (baseHour >= 0) {
      // A 12-hour hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour = static_cast<Word>(hour + baseHour);
    }
    Blanks();
    return TryEncodeTime(hour, min, sec, msec, value);
  }

 private:
  static int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The year is taken in UTC, not local time.
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
  }

  const String& s_;
  size_t pos_ = 0;
};

}  // namespace

bool TryStrToDate(const String& s, TDateTime& value) {
  Scanner scan(s);
  TDateTime d;
  // The whole string must be read, and value is left unchanged on failure.
  if (!scan.Date(d) || !scan.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(const String& s, TDateTime& value) {
  Scanner scan(s);
  TDateTime t;
  if (!scan.Time(t) || !scan.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(const String& s, TDateTime& value) {
  Scanner scan(s);
  // t starts at 0 so that a date alone gives midnight.
  TDateTime d, t = 0;
  if (scan.Date(d) && (scan.AtEnd() || (scan.Time(t) && scan.AtEnd()))) {
    // For a day before 1899 the time is subtracted, so the fraction still counts forward from
    // midnight, as SplitDateTime reads it: day -2 at 6:00 becomes -2.25.
    value = d >= 0 ? d + t : d - t;
    return true;
  }
  // A time alone is a time on day zero.
  return TryStrToTime(s, value);
}

TDateTime StrToDateTime(const String& s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) throw EConvertError("'" + s + "' is not a valid date and time");
  return v;
}

TDateTime StrToDate(const String& s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) throw EConvertError("'" + s + "' is not a valid date");
  return v;
}

TDateTime StrToTime(const String& s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) throw EConvertError("'" + s + "' is not a valid time");
  return v;
}
