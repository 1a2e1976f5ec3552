// Parsing numbers, Format, and the plain string routines.
#include "rtl/sysutils.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

namespace {

// Tests change the global FormatSettings, such as the decimal separator or a locale, so every test
// starts and ends with the defaults and no test leaks its settings into the next.
class SysUtils : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultFormatSettings(); }
  void TearDown() override { SetDefaultFormatSettings(); }
};

// Succeeds only when the call raises EConvertError with exactly this message. A different message,
// or no exception at all, becomes a failure that names both texts; other exception types
// propagate.
template <class F>
::testing::AssertionResult RaisesConvertError(F call, const String& message) {
  try {
    call();
  } catch (const EConvertError& e) {
    if (e.Message() == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << e.Message() << "\", expected \"" << message << '"';
  }
  return ::testing::AssertionFailure() << "raised nothing, expected \"" << message << '"';
}

TEST_F(SysUtils, StrToIntAcceptsWhatValAccepts) {
  // Both $ and 0x start hexadecimal. Leading blanks and one sign are accepted, but trailing blanks
  // are not. Decimal text must fit 32 bits, while eight hex digits wrap to the bit pattern.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},
      {"  -17", true, -17},
      {"+8", true, 8},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"$FFFFFFFF", true, -1},  // hexadecimal is the bit pattern
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"12 ", false, 0},  // trailing blanks are not allowed
      {"1.0", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
  };
  for (const auto& c : cases) {
    // v is checked only after a successful parse; its contents after a failure are not tested.
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
  EXPECT_TRUE(RaisesConvertError([] { StrToInt("4x"); }, "'4x' is not a valid integer value"));
  // The 64-bit parse accepts the most negative value, whose magnitude alone would not fit.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
}

TEST_F(SysUtils, StrToFloatUsesTheLocaleDecimalSeparator) {
  // Unlike integers, floats allow blanks on both sides, a missing integer or fraction part, and an
  // exponent. A lone point, a bare e or trailing text fail.
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},
      {" -2.25e3 ", true, -2250},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"1E-2", true, 0.01},
      {"1,000", false, 0},  // no thousand separators
      {"1e", false, 0},
      {".", false, 0},
      {"abc", false, 0},
      {"1.5x", false, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
  EXPECT_TRUE(RaisesConvertError([] { StrToFloat("1.5.2"); }, "'1.5.2' is not a valid floating point value"));
  // FormatSettings gives access to the global settings, so this change holds for later parses
  // until TearDown restores the defaults, and the point is then refused.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_TRUE(RaisesConvertError([] { StrToFloat("1.5"); }, "'1.5' is not a valid floating point value"));
}

TEST_F(SysUtils, StrToCurrRoundsToTenThousandths) {
  // Scaled is the value times 10000, with ties rounded to even. -0.00015 is -1.5 units and gives
  // -2, 0.00025 is 2.5 and gives 2, and 0.000251 is above the tie and gives 3. INT64_MAX is the
  // largest amount, so 922337203685478 whole units overflow and raise.
  struct Case {
    const char* text;
    int64_t scaled;
  } cases[] = {
      {"1.5", 15000},
      {"-0.00015", -2},          // ties go to even
      {"0.00025", 2},
      {"0.000251", 3},
      {"922337203685477.5807", INT64_MAX},
      {"1e3", 10000000},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToCurr(c.text).Scaled, c.scaled) << c.text;
  EXPECT_TRUE(RaisesConvertError([] { StrToCurr("922337203685478"); },
                                 "'922337203685478' is not a valid floating point value"));
}

TEST_F(SysUtils, FormatSpecifiers) {
  struct Case {
    const char* format;
    std::vector<TVarRec> args;
    const char* expected;
  };
  // %.3d pads digits with zeros after the sign, and %x writes negatives as 32-bit uppercase hex.
  // %f defaults to two decimals, and 0.25 rounds away to 0.3. %e defaults to 15 significant digits
  // with a three-digit exponent. %n adds thousands separators, and %m writes negatives in
  // parentheses. * takes a width or precision from the next argument. n: picks an argument by
  // index, and later specifiers continue after it.
  const Case cases[] = {
      {"%d|%5d|%-5d|%.3d|%.3d", {-5, 42, 7, 5, -5}, "-5|   42|7    |005|-005"},
      {"%x %.4x %X", {255, 10, -1}, "FF 000A FFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%s|%6s|%-6s|%.2s", {"abc", "ab", "ab", "xyz"}, "abc|    ab|ab    |xy"},
      {"%f %.1f %8.3f", {1.005, 0.25, 3.14159}, "1.00 0.3    3.142"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.0001234}, "-1.23E-004"},
      {"%g %g", {0.5, 1234567.0}, "0.5 1234567"},
      {"%n %.0n", {1234567.891, 999.5}, "1,234,567.89 1,000"},
      {"%m", {-3.0}, "($3.00)"},
      {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2.3"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%% %s", {"done"}, "100% done"},
      {"%D %S", {3, "x"}, "3 x"},
  };
  // Format takes a braced list, so the vector is spread by its size; the default branch handles
  // six arguments, the most any case has.
  for (const Case& c : cases) {
    std::vector<TVarRec> args = c.args;
    String result;
    switch (args.size()) {
      case 1: result = Format(c.format, {args[0]}); break;
      case 2: result = Format(c.format, {args[0], args[1]}); break;
      case 3: result = Format(c.format, {args[0], args[1], args[2]}); break;
      case 4: result = Format(c.format, {args[0], args[1], args[2], args[3]}); break;
      case 5: result = Format(c.format, {args[0], args[1], args[2], args[3], args[4]}); break;
      default: result = Format(c.format, {args[0], args[1], args[2], args[3], args[4], args[5]});
    }
    EXPECT_EQ(result, c.expected) << c.format;
  }
  // %p writes eight hex digits.
  EXPECT_EQ(Format("%p", {static_cast<const void*>(nullptr)}), "00000000");
}

TEST_F(SysUtils, FormatMismatchesRaise) {
  EXPECT_TRUE(RaisesConvertError([] { Format("%d", {1.5}); },
                                 "Format '%d' invalid or incompatible with argument"));
  EXPECT_TRUE(RaisesConvertError([] { Format("%f", {1}); },
                                 "Format '%f' invalid or incompatible with argument"));
  EXPECT_TRUE(RaisesConvertError([] { Format("%s", {1}); },
                                 "Format '%s' invalid or incompatible with argument"));
  EXPECT_TRUE(RaisesConvertError([] { Format("%q", {1}); },
                                 "Format '%q' invalid or incompatible with argument"));
  // Too few arguments raise their own message, naming the whole format string; a lone % at the end
  // counts as an invalid specifier.
  EXPECT_TRUE(RaisesConvertError([] { Format("%s %s", {"a"}); }, "No argument for format '%s %s'"));
  EXPECT_TRUE(RaisesConvertError([] { Format("%d%", {1}); },
                                 "Format '%d%' invalid or incompatible with argument"));
}

TEST_F(SysUtils, FormatUsesTheLocaleForFloats) {
  // These settings, loaded into the global ones, use a comma for decimals and a dot for thousands,
  // as the expected text shows.
  ASSERT_TRUE(GetLocaleFormatSettings(1031, FormatSettings()));
  EXPECT_EQ(Format("%.2f|%n", {1.5, 1234.5}), "1,50|1.234,50");
}

TEST_F(SysUtils, PlainComparisonAndCaseAreAsciiOnly) {
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  // Only ASCII letters are folded, so accented letters keep their case in UpperCase and LowerCase,
  // and the comparisons keep them distinct.
  EXPECT_NE(CompareText("\xE9", "\xC9"), 0);  // é and É differ for the plain comparison
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
  EXPECT_EQ(UpperCase("abc\xE9"), "ABC\xE9");
  EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
  EXPECT_TRUE(SameText("Key", "KEY"));
}

TEST_F(SysUtils, SmallStringHelpers) {
  EXPECT_EQ(Trim("  \tx y\r\n"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"x\"", '"'), "\"say \"\"x\"\"\"");
  EXPECT_TRUE(IsValidIdent("_Name1"));
  EXPECT_FALSE(IsValidIdent("1Name"));
  EXPECT_FALSE(IsValidIdent("a-b"));
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", rfReplaceAll), "a::b::c");
  // With no flags only the first match is replaced; rfIgnoreCase lets XX match both Xx and xX.
  EXPECT_EQ(StringReplace("a.b.c", ".", "", 0), "ab.c");
  EXPECT_EQ(StringReplace("Xx-xX", "XX", "y", rfReplaceAll | rfIgnoreCase), "y-y");
}

}  // namespace
