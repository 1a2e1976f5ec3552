// Locale-aware comparison and case mapping of ANSI strings (code page 1252 and UTF-8).
#include <gtest/gtest.h>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"

namespace {

// Fixture that sets the ANSI code page back to 1252 after every test, so a test that switches to
// UTF-8 cannot change how later tests read their byte strings.
class Collation : public ::testing::Test {
 protected:
  void TearDown() override { SetACP(1252); }
};

// Reduces a comparison result to -1, 0 or 1, because the compare functions are checked only for
// their sign; for example Sign(-7) is -1 and Sign(0) is 0.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// One row of the comparison table: two strings, the expected sign of the case-insensitive and the
// case-sensitive comparison, and the reason printed when the row fails.
struct CompareCase {
  const char* why;
  const char* a;
  const char* b;
  int text;  // sign of AnsiCompareText
  int str;   // sign of AnsiCompareStr
};

// Lets googletest name a failing parameter by its reason instead of printing the struct's bytes.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.why; }

// Strings in code page 1252.
const CompareCase kCases[] = {
    {"case is ignored by the Text form", "abc", "ABC", 0, -1},
    {"lower case sorts before upper case", "a", "A", 0, -1},
    {"letters before case", "a", "B", -1, -1},
    {"ASCII order would put B before a", "B", "a", 1, 1},
    {"accents count after the base letters", "\xE9t\xE9", "ete", 1, 1},
    {"base letters decide before accents", "\xE9tb", "eta", 1, 1},
    {"accented upper and lower case are equal in Text", "\xC9T\xC9", "\xE9t\xE9", 0, 1},
    {"the 1252 extras fold case too", "\x8A\x8C\x9F", "\x9A\x9C\xFF", 0, 1},  // Š Œ Ÿ / š œ ÿ
    {"punctuation before digits", "!", "0", -1, -1},
    {"digits before letters", "9", "a", -1, -1},
    {"digits compare as characters", "10", "9", -1, -1},
    {"a prefix sorts first", "ab", "abc", -1, -1},
    {"the hyphen is ignored until the rest is equal", "co-op", "coop", 1, 1},
    {"so co-op sorts among the co- words", "co-op", "cop", -1, -1},
    {"the apostrophe likewise", "can't", "cant", 1, 1},
    {"ligature \xE6 is ae", "\xE6on", "aeon", 1, 1},
    {"ligature \xE6 before af", "\xE6", "af", -1, -1},
    {"sharp s is ss", "Stra\xDF" "e", "strasse", 1, 1},
    {"thorn follows z", "\xFE", "z", 1, 1},
    {"equal", "same", "same", 0, 0},
};

class CompareTable : public Collation, public ::testing::WithParamInterface<CompareCase> {};

// Checks four things for each row: the Text sign, that swapping the arguments flips that sign, the
// Str sign, and that AnsiSameText is true exactly when the Text sign is zero. The Str comparison
// is checked in one direction only.
TEST_P(CompareTable, OrdersAsTheLocaleDoes) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(Sign(AnsiCompareText(c.a, c.b)), c.text) << c.why;
  EXPECT_EQ(Sign(AnsiCompareText(c.b, c.a)), -c.text) << c.why << " (reversed)";
  EXPECT_EQ(Sign(AnsiCompareStr(c.a, c.b)), c.str) << c.why;
  EXPECT_EQ(AnsiSameText(c.a, c.b), c.text == 0) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Rules, CompareTable, ::testing::ValuesIn(kCases));

// Case mapping in code page 1252 must reach letters outside ASCII. The bytes that the expected
// text repeats unchanged are characters that stay as they are.
TEST_F(Collation, AnsiCaseMappingCoversThe1252Letters) {
  EXPECT_EQ(AnsiUpperCase("\xE9t\xE9 \xFF\x9A\x9C\x9E \xDF\xB5"), "\xC9T\xC9 \x9F\x8A\x8C\x8E \xDF\xB5");
  EXPECT_EQ(AnsiLowerCase("\xC9T\xC9 \x9F\x8A\x8C\x8E \xD7"), "\xE9t\xE9 \xFF\x9A\x9C\x9E \xD7");
}

// With the code page switched to UTF-8, case mapping and case-insensitive comparison work on whole
// multi-byte characters. The fixture puts 1252 back afterwards.
TEST_F(Collation, Utf8PageComparesAndMapsCharacters) {
  SetACP(CP_UTF8);
  EXPECT_EQ(AnsiUpperCase("\xC3\xA9t\xC3\xA9 \xD0\xB4"), "\xC3\x89T\xC3\x89 \xD0\x94");  // été д
  EXPECT_EQ(AnsiCompareText("\xC3\xA9T\xC3\xA9", "\xC3\x89t\xC3\x89"), 0);
  // Even in the case-insensitive comparison the unaccented word sorts first, as it does under the
  // 1252 table.
  EXPECT_LT(AnsiCompareText("ete", "\xC3\xA9t\xC3\xA9"), 0);
  // A mapping that would change the byte length keeps the character (dotless i, 2 bytes).
  EXPECT_EQ(AnsiUpperCase("\xC4\xB1"), "\xC4\xB1");
}

// The UTF-16 forms are checked without changing the code page. CompareStr still puts the
// lower-case letter before the upper-case one.
TEST_F(Collation, WideForms) {
  EXPECT_EQ(WideUpperCase(u"\u00E9\u0101\u03B1"), u"\u00C9\u0100\u0391");
  EXPECT_EQ(WideLowerCase(u"\u0178\u0130"), u"\u00FFi");
  EXPECT_EQ(WideCompareText(u"\u0105", u"\u0104"), 0);
  EXPECT_LT(WideCompareStr(u"\u0105", u"\u0104"), 0);
}

}  // namespace
