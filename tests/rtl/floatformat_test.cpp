// Float and money formatting against the runtime's documented rules. Each row says which
// rule it pins down; values whose binary form is an exact tie (0.125, 2.5, 1234567.125) catch
// rounding half to even, and values just below a tie (2.675 is stored as 2.67499999...)
// catch rounding of a shortened decimal form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"

namespace {

// A text that lends room at its end, as the text writer's block does: what is written there
// without being committed must not show.
struct TRoomText {
  // The text so far. Bytes lent by Room and not yet committed sit at its end, filled with '#'.
  std::string s;
  // Lends n writable bytes after the current text. It records the current length in used, pads
  // with '#' so that bytes written but never committed would show in the result, and returns a
  // pointer to the first lent byte.
  char* Room(size_t n) {
    used = s.size();
    s.resize(used + n, '#');
    return s.data() + used;
  }
  // Keeps n of the lent bytes and drops the rest. For example, "x" followed by Room(24) and
  // Commit(3) leaves a text 4 bytes long.
  void Commit(size_t n) { s.resize(used + n); }
  void append(const char* p, size_t n) {
    s.resize(used = std::min(used, s.size()));
    s.append(p, n);
  }
  // Length of the text when Room last lent bytes, and the point Commit measures from.
  size_t used = 0;
};

// Fixture that resets the shared format settings around each test, since several tests load
// another locale or change a separator or currency pattern.
class FloatFormat : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultFormatSettings(); }
  void TearDown() override { SetDefaultFormatSettings(); }
};

struct PictureCase {
  const char* why;
  const char* format;
  double value;
  const char* expected;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.why; }

// Rows run under the default US settings, where ',' in a picture means grouping and '.' means the
// decimal point. For sections, -0.01 under "0.0;(0.0);zero" rounds to 0.0 at one decimal, so the
// zero section is chosen after rounding rather than from the raw sign.
const PictureCase kPictureCases[] = {
    {"exact tie rounds away from zero", "0.00", 0.125, "0.13"},
    {"negative tie rounds away from zero", "0", -2.5, "-3"},
    {"positive tie rounds away from zero", "0", 2.5, "3"},
    {"2.675 is stored just below the tie", "0.00", 2.675, "2.67"},
    {"129809.495 is stored just below the tie", ",0.00", 129809.495, "129,809.49"},
    {"carry through nines", "0.00", 9.995000001, "10.00"},
    {"thousands separator anywhere in the section", "#,##0.00", 1234567.891, "1,234,567.89"},
    {"thousands apply to zeros the picture adds", "0,000", 5, "0,005"},
    {"extra integer digits go to the first placeholder", "#", 1234567, "1234567"},
    {"literals between placeholders keep their place", "000-000", 123456, "123-456"},
    {"# shows nothing for zero", "#.##", 0, ""},
    {"no leading zero without a 0 placeholder", "#.##", 0.5, ".5"},
    {"no decimal point without fraction digits", "0.##", 1, "1"},
    {"optional decimals drop trailing zeros", "#,##0.###", 1234.5678, "1,234.568"},
    {"required decimals are kept", "0.000", 1.5, "1.500"},
    {"value below the last decimal rounds to zero", "0.000", 1e-10, "0.000"},
    {"E+ always shows the sign", "0.00E+00", 1234.5, "1.23E+03"},
    {"E+ with a negative exponent", "0.0E+00", 0.000123, "1.2E-04"},
    {"E- shows only a minus sign", "00.0E-0", 1234.5, "12.3E2"},
    {"lower-case e is kept", "0.0e-00", 0.0015, "1.5e-03"},
    {"scientific zero", "0.0E+0", 0, "0.0E+0"},
    {"second section for negatives, without a sign", "0;(0)", -12.3, "(12)"},
    {"empty second section uses the first with a sign", "0.0;;zero", -3.21, "-3.2"},
    {"third section for zero", "0.0;(0.0);zero", 0, "zero"},
    {"a value that rounds to zero takes the zero section", "0.0;(0.0);zero", -0.01, "zero"},
    {"rounded to zero without a zero section shows no sign", "0.0", -0.01, "0.0"},
    {"sign goes before leading literals", "$#,##0.00", -5, "-$5.00"},
    {"single-quoted literal", "'#'0", 7, "#7"},
    {"double-quoted literal", "\"abc\"0", 3, "abc3"},
    {"semicolon inside quotes is text", "0' ;x'", 4, "4 ;x"},
    {"empty picture is FloatToStr", "", 1.5, "1.5"},
};

class FormatFloatTable : public FloatFormat, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(FormatFloatTable, FollowsThePicture) {
  const PictureCase& c = GetParam();
  EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Rules, FormatFloatTable, ::testing::ValuesIn(kPictureCases));

// After locale 1031 is loaded, the same picture writes '.' for grouping and ',' for decimals.
// Setting ThousandSeparator to a space afterwards already shows in the next call.
TEST_F(FloatFormat, PictureUsesTheLocaleSeparators) {
  ASSERT_TRUE(GetLocaleFormatSettings(1031, FormatSettings()));
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), "1.234.567,89");
  EXPECT_EQ(FloatToStr(-0.5), "-0,5");
  FormatSettings().ThousandSeparator = ' ';
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1), "1 234,5");
}

struct FloatToStrCase {
  const char* why;
  double value;
  const char* expected;
};

void PrintTo(const FloatToStrCase& c, std::ostream* os) { *os << c.why; }

// FloatToStr writes general format with 15 significant digits. It stays in fixed notation up to 15
// integer digits and down to 0.0001. Beyond that it writes an exponent with no '+' and no leading
// zeros. 1234567890123456 has 16 digits, so it rounds to 1.23456789012346E15.
const FloatToStrCase kFloatToStrCases[] = {
    {"zero", 0, "0"},
    {"negative zero shows no sign", -0.0, "0"},
    {"integral values have no decimal point", 100, "100"},
    {"15 significant digits hide the binary error", 0.1, "0.1"},
    {"15 digits, last one rounded", 2.0 / 3, "0.666666666666667"},
    {"15 integer digits still fixed", 123456789012345.0, "123456789012345"},
    {"16 integer digits switch to exponent", 1234567890123456.0, "1.23456789012346E15"},
    {"exponent has no plus sign and no padding", 1e20, "1E20"},
    {"0.0001 is still fixed", 0.0001, "0.0001"},
    {"smaller values use the exponent", 1e-6, "1E-6"},
    {"negative values", -1.5, "-1.5"},
    {"large exponents", 1.5e300, "1.5E300"},
};

class FloatToStrTable : public FloatFormat, public ::testing::WithParamInterface<FloatToStrCase> {};

TEST_P(FloatToStrTable, UsesGeneralFormatWith15Digits) {
  const FloatToStrCase& c = GetParam();
  EXPECT_EQ(FloatToStr(c.value), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Rules, FloatToStrTable, ::testing::ValuesIn(kFloatToStrCases));

TEST_F(FloatFormat, GeneralTextOfAtMost15DigitsIsAsThePrintfOne) {
  // In the fixed range a value of at most 15 significant digits is written as the C library's
  // %.15g writes it: checked on integers, values of one to four decimals and near 10^15.
  std::mt19937_64 rnd(16);
  // Makes a random value with the given number of decimals. It takes a signed integer below 10^15
  // in size and, half the time, keeps only its low eight digits with their sign. Dividing by
  // 10^decimals then leaves at most 15 significant digits. The division is not exact in binary,
  // which is why shortest15 filters afterwards.
  auto decimal = [&](int decimals) {
    const double scale[] = {1, 10, 100, 1000, 10000};
    const int64_t m = static_cast<int64_t>(rnd() % 2000000000000000) - 1000000000000000;
    return static_cast<double>(m % (rnd() % 2 ? 100000000 : 1000000000000000)) / scale[decimals];
  };
  std::vector<double> values = {999999999999999.0, 99999999999999.9, 0.001, 0.0015, 0.3, 0.1 + 0.2,
                                2.675, 1e14, 123456789012.345, 5e-4, 1000000000000000.0};
  for (int i = 0; i < 40000; ++i) {
    values.push_back(decimal(i % 5));
  }
  // Values whose shortest form has at most 15 digits, where no rounding rule is involved.
  auto shortest15 = [](double v) {
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific).ptr;
    const char* begin = buf;
    return std::count_if(begin, std::find(begin, end, 'e'), [](char c) { return c != '.'; }) <= 15;
  };
  for (double v : values) {
    // Keeps values in [0.001, 1e15) whose shortest form fits in 15 digits. Outside that range the
    // two write exponents differently, for example 1e+15 against 1E15.
    if (!(std::fabs(v) >= 0.001 && std::fabs(v) < 1e15) || !shortest15(v)) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", v);
    // The same digits are checked through three routes: appending to a String, writing into room
    // lent by TRoomText, and FloatToStrF. In the second route, bytes written but not committed
    // would show as '#'.
    String appended = "x";
    AppendFloatGeneral(appended, v, 15, 0);
    ASSERT_EQ(appended, String("x") + expected) << v;
    TRoomText room{"x"};
    AppendFloatGeneral(room, v, 15, 0);
    ASSERT_EQ(room.s, String("x") + expected) << v;
    ASSERT_EQ(FloatToStrF(v, ffGeneral, 15, 0), expected) << v;
  }
}

// Non-finite values skip the picture and print as text, keeping the sign of negative infinity.
TEST_F(FloatFormat, NonFiniteValues) {
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

// Whichever route AppendFloatGeneral takes for a value, its output must match FloatToStr exactly.
// This covers a denormal, negative zero and NaN.
TEST_F(FloatFormat, AppendedNumbersAreTheirStringsWhateverTheWay) {
  // Values the short way writes and values it hands to the general one (exponents, 16-17
  // digits, non-finite), into a String and into room lent by the text.
  for (double v : {123.456, -0.5, 1e20, 1.0 / 3, 1e-7, -0.0, 5e-324, std::numeric_limits<double>::quiet_NaN()}) {
    String appended = "x";
    TRoomText room{"x"};
    AppendFloatGeneral(appended, v, 15, 0);
    AppendFloatGeneral(room, v, 15, 0);
    EXPECT_EQ(appended, "x" + FloatToStr(v)) << v;
    EXPECT_EQ(room.s, "x" + FloatToStr(v)) << v;
  }
  // Integers as std::to_chars writes them, around every power of ten and of two.
  std::vector<int64_t> ints = {0, INT64_MIN, INT64_MAX, int64_t{UINT32_MAX}, int64_t{UINT32_MAX} + 1};
  // p runs from 1 to 10^17. The bound ends the loop at 10^18, before a further multiplication
  // could pass INT64_MAX.
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10) ints.insert(ints.end(), {p - 1, p, p + 1, -p});
  // k stops at 62, so the shift never reaches the sign bit. INT64_MIN is already in the list.
  for (int k = 0; k < 63; ++k) ints.insert(ints.end(), {(int64_t{1} << k) - 1, int64_t{1} << k, -(int64_t{1} << k)});
  for (int64_t v : ints) {
    char buf[24];
    const std::string expected(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    String appended = "x";
    TRoomText room{"x"};
    AppendInt(appended, v);
    AppendInt(room, v);
    EXPECT_EQ(appended, "x" + expected);
    EXPECT_EQ(room.s, "x" + expected);
  }
}

struct FloatToStrFCase {
  const char* why;
  double value;
  TFloatFormat format;
  int precision, digits;
  const char* expected;
};

void PrintTo(const FloatToStrFCase& c, std::ostream* os) { *os << c.why; }

// Precision caps the significant digits, and Digits sets the decimals or the minimum exponent
// digits. 1234.5678 at precision 4 becomes 1235, and Digits 2 then adds ".00". ffExponent always
// writes the exponent's sign and pads it to Digits: 0.00012 with 3 and 0 gives 1.20E-4.
const FloatToStrFCase kFloatToStrFCases[] = {
    {"exponent keeps trailing zeros, sign and padding", 1234.5, ffExponent, 4, 2, "1.235E+03"},
    {"exponent of a small value", 0.00012, ffExponent, 3, 0, "1.20E-4"},
    {"exponent of zero", 0, ffExponent, 3, 2, "0.00E+00"},
    {"fixed rounds to the digits", 1234.5678, ffFixed, 6, 2, "1234.57"},
    {"fixed is limited by the precision", 1234.5678, ffFixed, 4, 2, "1235.00"},
    {"fixed tie rounds away from zero", -0.125, ffFixed, 15, 2, "-0.13"},
    {"fixed with no digits", 2.5, ffFixed, 15, 0, "3"},
    {"number groups thousands", 1234567.125, ffNumber, 15, 2, "1,234,567.13"},
    {"number below a thousand", -999.5, ffNumber, 15, 0, "-1,000"},
    {"general drops trailing zeros", 1.50, ffGeneral, 15, 0, "1.5"},
    {"general with a small precision switches to exponent", 12345, ffGeneral, 3, 0, "1.23E4"},
    {"general exponent digits are a minimum", 12345, ffGeneral, 3, 2, "1.23E04"},
    {"currency with the default US pattern", 1234.5, ffCurrency, 15, 2, "$1,234.50"},
    {"negative currency in parentheses", -1234.5, ffCurrency, 15, 2, "($1,234.50)"},
};

class FloatToStrFTable : public FloatFormat, public ::testing::WithParamInterface<FloatToStrFCase> {};

TEST_P(FloatToStrFTable, FollowsTheFormat) {
  const FloatToStrFCase& c = GetParam();
  EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Rules, FloatToStrFTable, ::testing::ValuesIn(kFloatToStrFCases));

// CurrencyFormat picks one of four positive patterns and NegCurrFormat one of sixteen negative
// ones. The pattern at index i is the string at position i of each array, all with the default '$'
// symbol.
TEST_F(FloatFormat, CurrencyPatternsPlaceSignAndSymbol) {
  // The platform's positive patterns 0..3 and negative patterns 0..15.
  const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
  const char* negative[] = {"($1.50)", "-$1.50", "$-1.50", "$1.50-", "(1.50$)", "-1.50$",
                            "1.50-$",  "1.50$-", "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-",
                            "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  for (Byte i = 0; i < 4; ++i) {
    FormatSettings().CurrencyFormat = i;
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2), positive[i]) << "CurrencyFormat " << int(i);
  }
  for (Byte i = 0; i < 16; ++i) {
    FormatSettings().NegCurrFormat = i;
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2), negative[i]) << "NegCurrFormat " << int(i);
  }
}

// The German settings put the symbol after the amount with a space. Format's %m uses the same
// currency settings.
TEST_F(FloatFormat, GermanCurrencyUsesTheLocale) {
  ASSERT_TRUE(GetLocaleFormatSettings(1031, FormatSettings()));
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "-1.234,50 \x80");  // € in 1252
  EXPECT_EQ(Format("%m", {2.0}), "2,00 \x80");
}

// Currency holds an integer scaled by 10^4, so 12345 is 1.2345. CurrToStr shows every nonzero
// decimal. Two fixed decimals round ties away from zero: -50 (-0.005) gives -0.01, and 125
// (0.0125) gives 0.01. A double cannot hold the 19 digits of INT64_MAX, so that row's texts must
// be exact.
TEST_F(FloatFormat, MoneyIsExact) {
  struct Case {
    int64_t scaled;
    const char* str;
    const char* fixed2;
    const char* picture;
  } cases[] = {
      {12345, "1.2345", "1.23", "1.23"},
      {-12345, "-1.2345", "-1.23", "(1.23)"},
      {125, "0.0125", "0.01", "0.01"},
      {-50, "-0.005", "-0.01", "(0.01)"},
      {INT64_MAX, "922337203685477.5807", "922337203685477.58", "922337203685477.58"},
      {0, "0", "0.00", "nil"},
  };
  for (const Case& c : cases) {
    Currency v{c.scaled};
    EXPECT_EQ(CurrToStr(v), c.str);
    EXPECT_EQ(CurrToStrF(v, ffFixed, 2), c.fixed2) << c.str;
    EXPECT_EQ(FormatCurr("0.00;(0.00);nil", v), c.picture) << c.str;
  }
}

}  // namespace
