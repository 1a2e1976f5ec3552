// Spreadsheet number formats for money and times: the locale's money format, the currency a
// format shows, and the pictures the text formats show such values with.
#include "formats/number_formats.h"

#include <gtest/gtest.h>

#include "rtl/codepage.h"
#include "support/locale_guard.h"

namespace {

// Each locale's money format carries the symbol and the locale's hexadecimal id in a [$symbol-id]
// tag: 1033 is 0x409, 1031 is 0x407, 2057 is 0x809; the German format puts the tag after the
// number.
TEST(NumberFormats, LocaleMoneyFormatFollowsTheLocale) {
  CodePageGuard page(1252);
  FormatSettingsGuard keep;
  struct Case {
    LCID locale;
    const char* expected;
  } cases[] = {
      {1033, "[$$-409]#,##0.00"},
      {1031, "#,##0.00 [$\x80-407]"},
      {2057, "[$\xA3-809]#,##0.00"},
  };
  for (const Case& c : cases) {
    // Loads the locale's settings into FormatSettings(), which LocaleMoneyFormat then reads.
    ASSERT_TRUE(GetLocaleFormatSettings(c.locale, FormatSettings())) << c.locale;
    EXPECT_EQ(LocaleMoneyFormat(), c.expected) << c.locale;
  }
}

// The symbol is found in a [$symbol-id] tag, a quoted string or a backslash escape; the picture
// keeps the first section only, with the symbol quoted on its side and padding like _) or a * fill
// reduced to one space, e.g. "[$CHF-807] #,##0.00" gives "\"CHF\" #,##0.00".
TEST(NumberFormats, CurrencyAndPictureOfMoneyFormats) {
  CodePageGuard page(1252);
  FormatSettingsGuard keep;
  ASSERT_TRUE(GetLocaleFormatSettings(1033, FormatSettings()));
  struct Case {
    const char* format;
    const char* symbol;
    const char* picture;
  } cases[] = {
      {"#,##0.00 [$\x80-407]", "\x80", "#,##0.00 \"\x80\""},
      {"[$\x80-2] * #,##0.00; [$\x80-2] * -#,##0.00", "\x80", "\"\x80\" #,##0.00"},
      {"#,##0.00 [$\x80-1]", "\x80", "#,##0.00 \"\x80\""},
      {"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", "$", "\"$\"#,##0.00"},
      {"[$$-409]#,##0.00", "$", "\"$\"#,##0.00"},
      {"#,##0 \\\x80", "\x80", "#,##0 \"\x80\""},
      {"0.0\"\xA3\"", "\xA3", "0.0\"\xA3\""},
      {"[$CHF-807] #,##0.00", "CHF", "\"CHF\" #,##0.00"},
      // No symbol: a locale alone, plain numbers, dates.
      {"[$-409]#,##0.00", "", ""},
      {"0.00", "", ""},
      {"dd/mm/yyyy", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurrencySymbolOfFormat(c.format), c.symbol) << c.format;
    EXPECT_EQ(MoneyPictureOf(c.format), c.picture) << c.format;
  }
}

// Pictures quote each literal, write minutes as nn (mm next to h or ss), AM/PM as ampm, letters in
// lower case, and drop locale tags and @ sections; in these cases the time picture is empty for
// formats with a date part.
TEST(NumberFormats, DateAndTimePictures) {
  struct Case {
    const char* format;
    const char* date;  // DatePictureOf
    const char* time;  // TimePictureOf
  } cases[] = {
      {"h:mm", "h\":\"nn", "h\":\"nn"},
      {"hh:mm:ss", "hh\":\"nn\":\"ss", "hh\":\"nn\":\"ss"},
      {"h:mm:ss AM/PM", "h\":\"nn\":\"ss\" \"ampm", "h\":\"nn\":\"ss\" \"ampm"},
      {"[$-409]h:mm:ss AM/PM;@", "h\":\"nn\":\"ss\" \"ampm", "h\":\"nn\":\"ss\" \"ampm"},
      {"mm:ss", "nn\":\"ss", "nn\":\"ss"},
      {"dd/mm/yyyy", "dd\"/\"mm\"/\"yyyy", ""},
      {"D-MMM-YY", "d\"-\"mmm\"-\"yy", ""},
      {"[$-409]d-mmm-yy;@", "d\"-\"mmm\"-\"yy", ""},
      {"yyyy-mm-dd hh:mm", "yyyy\"-\"mm\"-\"dd\" \"hh\":\"nn", ""},
      {"yyyy\\-mm\\-dd", "yyyy\"-\"mm\"-\"dd", ""},
      {"mmmm yyyy", "mmmm\" \"yyyy", ""},
      // What no picture shows alike: elapsed times, fractions of a second, digits.
      {"[h]:mm:ss", "", ""},
      {"mm:ss.0", "", ""},
      {"0.00", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatePictureOf(c.format), c.date) << c.format;
    EXPECT_EQ(TimePictureOf(c.format), c.time) << c.format;
  }
}

}  // namespace
