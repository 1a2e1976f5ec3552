// Dates and times: the serial numbers of the platform's dates, FormatDateTime's specifiers
// and the parsing of the locale's short forms.
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// Fixture that resets the shared format settings before and after every test. Several tests change
// the locale or ShortDateFormat, and formatting and parsing read those settings.
class DateTime : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultFormatSettings(); }
  void TearDown() override { SetDefaultFormatSettings(); }
};

// Serials count days from 1899-12-30 as day zero, so 1900-01-01 is 2 and negative serials reach
// back to year 1. Each row is checked both ways through EncodeDate and DecodeDate. DayOfWeek runs
// from 1 on Sunday to 7 on Saturday.
TEST_F(DateTime, SerialNumbersMatchThePlatformCalendar) {
  struct Case {
    Word y, m, d;
    double serial;
    int dayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 7},        // day zero, a Saturday
      {1899, 12, 29, -1, 6},
      {1900, 1, 1, 2, 2},
      {1900, 3, 1, 61, 5},         // 1900 is not a leap year
      {2000, 2, 29, 36585, 3},     // 2000 is
      {2003, 1, 2, 37623, 5},
      {1, 1, 1, -693593, 2},
      {9999, 12, 31, 2958465, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    Word y, m, d;
    DecodeDate(c.serial, y, m, d);
    // Packs the date into one number such as 20000229, so that a mismatch shows in a single
    // comparison.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
    EXPECT_EQ(DayOfWeek(c.serial), c.dayOfWeek) << c.serial;
  }
}

// Values past year 9999 or before year 1, and NaN, must decode to zero for all three parts. The
// parts start at 1, so a call that leaves them untouched fails the sum check.
TEST_F(DateTime, ValuesFarOutsideTheCalendarDecodeToZeros) {
  for (double v : {4.4e32, -1e300, std::nan("")}) {
    Word y = 1, m = 1, d = 1;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y + m + d, 0) << v;
  }
}

// The Try forms return false for an impossible date or time, and the plain forms raise
// EConvertError. 1900-02-29 fails because 1900 is not a leap year, and hour 24 is out of range.
TEST_F(DateTime, InvalidPartsRaise) {
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(2001, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  try {
    EncodeDate(2001, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
}

TEST_F(DateTime, TimeOfDayCountsForwardBefore1899AndRoundsToMilliseconds) {
  Word h, n, s, ms;
  // The fraction of a negative serial counts forward from midnight: -1.25 is 1899-12-29 at 06:00,
  // so h*100+n is 600.
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(h * 100 + n, 600);
  DecodeTime(EncodeTime(13, 14, 15, 16), h, n, s, ms);
  EXPECT_EQ((std::vector<int>{h, n, s, ms}), (std::vector<int>{13, 14, 15, 16}));
  // A time a hair before midnight rounds to the next day's midnight, date included.
  Word y, m, d;
  // 0.9999999999 of a day is about 0.0000086 ms short of midnight. Rounding to whole milliseconds
  // carries into the next day, so the date becomes 3 January and every time part is 0.
  TDateTime almost = EncodeDate(2003, 1, 2) + 0.9999999999;
  DecodeDate(almost, y, m, d);
  DecodeTime(almost, h, n, s, ms);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(h + n + s + ms, 0);
}

struct FormatCase {
  const char* why;
  const char* format;
  const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.why; }

// Thursday 2 January 2003, 15:04:05.006.
const FormatCase kFormatCases[] = {
    {"day and month without and with zeros", "d/m/yy dd/mm/yyyy", "2/1/03 02/01/2003"},
    {"day and month names", "ddd dddd mmm mmmm", "Thu Thursday Jan January"},
    {"y and yyy are two and four digits", "y yyy", "03 2003"},
    {"short and long date formats", "ddddd|dddddd", "1/2/2003|Thursday, January 02, 2003"},
    {"24-hour clock without am/pm", "h:n:s hh:nn:ss", "15:4:5 15:04:05"},
    {"m after h is minutes", "h:m hh:mm", "15:4 15:04"},
    {"m after h across a quoted text", "h 'h' mm", "15 h 04"},
    {"m not after h is the month", "m h", "1 15"},
    {"milliseconds", "z zzz", "6 006"},
    {"am/pm keeps the format's case", "h am/pm H AM/PM h Am/Pm", "3 pm 3 PM 3 Pm"},
    {"a/p is one letter", "hh a/p", "03 p"},
    {"ampm uses the locale's strings", "h ampm", "3 PM"},
    {"an h before another h stays 24-hour", "h h am/pm", "15 3 pm"},
    {"t and tt", "t|tt", "3:04 PM|3:04:05 PM"},
    {"c is date and long time", "c", "1/2/2003 3:04:05 PM"},
    {"separators come from the locale", "yyyy/mm/dd hh:nn", "2003/01/02 15:04"},
    {"quoted text is literal", "\"dd\" 'mm' dd", "dd mm 02"},
    {"unknown letters are literal", "xd", "x2"},
};

class FormatDateTimeTable : public DateTime, public ::testing::WithParamInterface<FormatCase> {};

// Every row formats the same moment, 2 January 2003 at 15:04:05.006, under the default US settings
// the fixture sets.
TEST_P(FormatDateTimeTable, FollowsTheSpecifiers) {
  const FormatCase& c = GetParam();
  TDateTime value = EncodeDate(2003, 1, 2) + EncodeTime(15, 4, 5, 6);
  EXPECT_EQ(FormatDateTime(c.format, value), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Rules, FormatDateTimeTable, ::testing::ValuesIn(kFormatCases));

// Hours 0 and 12 both show as 12 on the twelve-hour clock, and only am/pm tells them apart.
TEST_F(DateTime, MidnightAndNoonOnTheTwelveHourClock) {
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 5, 0, 0)), "12:05 am");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 5, 0, 0)), "12:05 pm");
}

// A value with no time part prints only the date, while a single second past midnight brings in
// the long time. Serial 0.5 is noon on day zero.
TEST_F(DateTime, DateTimeToStrOmitsAMidnightTime) {
  EXPECT_EQ(DateTimeToStr(EncodeDate(2003, 1, 2)), "1/2/2003");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2003, 1, 2) + EncodeTime(0, 0, 1, 0)), "1/2/2003 12:00:01 AM");
  EXPECT_EQ(DateTimeToStr(0.5), "12/30/1899 12:00:00 PM");
  EXPECT_EQ(DateToStr(EncodeDate(2003, 1, 2) + 0.5), "1/2/2003");
  EXPECT_EQ(TimeToStr(EncodeDate(2003, 1, 2) + 0.5), "12:00:00 PM");
}

// Loads locale 1031's settings into the shared FormatSettings. DateTimeToStr, the long date names
// and StrToDate's day-month order all follow them.
TEST_F(DateTime, GermanLocale) {
  ASSERT_TRUE(GetLocaleFormatSettings(1031, FormatSettings()));
  TDateTime value = EncodeDate(2003, 3, 2) + EncodeTime(15, 4, 5, 0);
  EXPECT_EQ(DateTimeToStr(value), "02.03.2003 15:04:05");
  EXPECT_EQ(FormatDateTime("dddddd", value), "Sonntag, 2. M\xE4rz 2003");
  EXPECT_EQ(StrToDate("2.3.2003"), EncodeDate(2003, 3, 2));
}

struct ParseCase {
  const char* text;
  double expected;  // -1e9: invalid
};

// Each text goes through TryStrToDateTime. Rows marked bad must return false. The others must
// return true with a value within 1e-9 of a day (about 86 microseconds). Times are written as
// fractions of a day: 3:04 PM is 904 of 1440 minutes. The ISO text fails under the default
// month/day/year format with '/'.
TEST_F(DateTime, StrToDateTimeReadsTheShortForms) {
  const double bad = -1e9;
  const double jan2 = 37623;
  const ParseCase cases[] = {
      {"1/2/2003", jan2},
      {" 1 / 2 / 2003 ", jan2},
      {"1/2/03", jan2},  // two-digit years fall in the current century
      {"1/2/2003 3:04 PM", jan2 + (15 * 60 + 4) / 1440.0},
      {"1/2/2003 15:04:05", jan2 + (15 * 3600 + 4 * 60 + 5) / 86400.0},
      {"1/2/2003 12:00 am", jan2},
      {"1/2/2003 12:00 pm", jan2 + 0.5},
      {"3:04 PM", (15 * 60 + 4) / 1440.0},  // a time alone
      {"2/30/2003", bad},
      {"1/2/2003 13:00 PM", bad},
      {"1/2/2003 x", bad},
      {"2003-01-02", bad},
      {"", bad},
  };
  for (const ParseCase& c : cases) {
    TDateTime v = bad;
    bool ok = TryStrToDateTime(c.text, v);
    EXPECT_EQ(ok, c.expected != bad) << '"' << c.text << '"';
    // Compares the value only when the row was expected to parse and did, so a mismatch already
    // reported is not reported again.
    if (ok && c.expected != bad) {
      EXPECT_NEAR(v, c.expected, 1e-9) << '"' << c.text << '"';
    }
  }
}

// The order of day, month and year comes from ShortDateFormat, and the separator from
// DateSeparator. Under dd/MM/yyyy, "2/1/2003" is 2 January, serial 37623.
TEST_F(DateTime, DateOrderFollowsTheShortDateFormat) {
  FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  EXPECT_EQ(StrToDate("2/1/2003"), 37623);
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(StrToDate("2003-01-02"), 37623);
}

// The raising forms quote the whole input in their message. StrToDate rejects a text with a time
// part, and StrToTime rejects hour 25.
TEST_F(DateTime, ConversionErrorsNameTheText) {
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { StrToDateTime("soon"); }, "'soon' is not a valid date and time"},
      {[] { StrToDate("1/2/2003 3:00"); }, "'1/2/2003 3:00' is not a valid date"},
      {[] { StrToTime("25:00"); }, "'25:00' is not a valid time"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE rather than FAIL, so that the loop goes on to the remaining cases.
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
