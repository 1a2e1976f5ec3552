// Code pages: the exact 1252 table, UTF-8 with replacement of invalid input, and the
// wide-to-ANSI conversion with best fit, the default character and the used-default flag.
#include "rtl/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "rtl/exceptions.h"

namespace {

class CodePage : public ::testing::Test {
 protected:
  // Restores page 1252 after every test, so a test that changes the ANSI page cannot leak it into
  // the next one, even when it fails midway.
  void TearDown() override { SetACP(1252); }
};

TEST_F(CodePage, Page1252HighBlockMapsExactly) {
  // 0x80..0x9F as the page defines them; the five undefined bytes map to the C1 controls.
  const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Every byte becomes one UTF-16 unit and converts back to the same byte without the default
  // character. Bytes outside 0x80..0x9F map to the equal code point.
  for (int b = 0; b < 256; ++b) {
    String s(1, static_cast<char>(b));
    WideString w = AnsiToWide(s, 1252);
    ASSERT_EQ(w.size(), 1u);
    char16_t want = b >= 0x80 && b < 0xA0 ? expected[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(static_cast<int>(w[0]), static_cast<int>(want)) << "byte " << b;
    // Starts true so the check proves that the call clears the flag.
    bool usedDefault = true;
    EXPECT_EQ(WideToAnsi(w, 1252, '?', &usedDefault), s) << "byte " << b;
    EXPECT_FALSE(usedDefault) << "byte " << b;
  }
}

TEST_F(CodePage, WideToAnsiUsesBestFitThenTheDefaultCharacter) {
  struct Case {
    const char* why;
    WideString text;
    DWORD flags;
    const char* expected;
    bool usedDefault;
  } cases[] = {
      {"in the page", u"\u20AC5 caf\u00E9", 0, "\x80" "5 caf\xE9", false},
      {"accented letter the page lacks fits its base letter", u"\u0100\u0142", 0, "Al", false},
      {"full-width forms fit ASCII", u"\uFF21\uFF42", 0, "Ab", false},
      {"no best fit when asked", u"\u0100", WC_NO_BEST_FIT_CHARS, "#", true},
      {"no fit: the default character", u"a\u4E2Db", 0, "a#b", true},
      {"a surrogate pair is one character", u"\U0001F600", 0, "#", true},
      {"C1 controls not in the page", u"\u0080", 0, "#", true},
  };
  for (const auto& c : cases) {
    // Starts opposite to the expected flag, so the call must write it either way.
    bool usedDefault = !c.usedDefault;
    // Using '#' as the default character keeps it apart from any '?' in the text.
    EXPECT_EQ(WideToAnsiEx(c.text, 1252, c.flags, '#', &usedDefault), c.expected) << c.why;
    EXPECT_EQ(usedDefault, c.usedDefault) << c.why;
  }
}

TEST_F(CodePage, Utf8RoundTripsAndReplacesInvalidInput) {
  WideString text = u"A\u00E9\u20AC\U0001F600";
  String utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(WideToUtf8(text), utf8);
  EXPECT_EQ(Utf8ToWide(utf8), text);
  struct Case {
    const char* why;
    String bytes;
    WideString expected;
  } cases[] = {
      {"stray continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"truncated sequence then ASCII", "\xE2\x82" "x", u"\uFFFDx"},
      {"truncated at the end", "x\xF0\x9F\x98", u"x\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // A truncated sequence becomes a single U+FFFD, while each byte that cannot belong to a valid
  // sequence becomes its own; for example, the three bytes of an encoded surrogate give three.
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.expected) << c.why;
  bool usedDefault = false;
  // An unpaired high surrogate sent to UTF-8 becomes the replacement character's encoding and sets
  // usedDefault.
  EXPECT_EQ(WideToAnsi(u"x\xD800y", CP_UTF8, '?', &usedDefault), "x\xEF\xBF\xBDy");
  EXPECT_TRUE(usedDefault);
}

TEST_F(CodePage, ValidUtf8IsWhatComesBackFromUtf16ByteForByte) {
  const std::pair<String, bool> cases[] = {
      {"", true}, {"plain ASCII over more than one word", true}, {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBD", true}, {"\xF4\x8F\xBF\xBF", true}, {"\xED\x9F\xBF", true},
      {"a\x80", false}, {"\xC0\xAF", false}, {"\xC1\xBF", false}, {"\xED\xA0\x80", false},
      {"\xE0\x9F\xBF", false}, {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false}, {"12345678\xE2\x82", false}, {"\xE2\x82x", false},
      {"\xC3\xA9\xC3", false},
  };
  // Fixed cases first, covering the limits of each sequence length, overlong forms, surrogates,
  // values past the last code point and truncations.
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes.data(), bytes.size()), valid) << bytes;
  // Against the round trip itself, over random bytes around the sequences' limits: short
  // texts, then longer ones of mostly ASCII, read in blocks, with the odd sequence anywhere.
  const unsigned char alphabet[] = {'a', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // A fixed-seed linear congruential generator makes the 30000 texts the same on every run. The
  // first 20000 are 0 to 12 bytes drawn from the alphabet; the rest are 20 to 80 bytes, where
  // about one byte in 24 comes from the alphabet and the others are 'x'.
  uint32_t seed = 1;
  for (int i = 0; i < 30000; ++i) {
    const bool mostlyAscii = i >= 20000;
    String bytes(static_cast<size_t>(mostlyAscii ? 20 + i % 61 : i % 13), ' ');
    for (char& ch : bytes) {
      seed = seed * 1103515245u + 12345u;
      ch = mostlyAscii && (seed >> 8) % 24 != 0 ? 'x' : static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    // Valid UTF-8 is exactly what survives decoding and re-encoding unchanged, since invalid input
    // is replaced.
    EXPECT_EQ(IsValidUtf8(bytes.data(), bytes.size()), WideToUtf8(Utf8ToWide(bytes)) == bytes) << i;
  }
}

TEST_F(CodePage, TheAnsiPageIsSettable) {
  EXPECT_EQ(GetACP(), 1252u);
  // Without a page argument the conversions use the current ANSI page.
  EXPECT_EQ(AnsiToWide("\x80"), u"\u20AC");
  SetACP(CP_UTF8);
  EXPECT_EQ(AnsiToWide("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(WideToAnsi(u"\u20AC"), "\xE2\x82\xAC");
  // An explicit page overrides the current one in either direction.
  EXPECT_EQ(AnsiToWide("\x80", 1252), u"\u20AC");
  EXPECT_EQ(AnsiToWide("\x80", 28591), u"\u0080");
  // Pages 437 and 932 are refused with EConvertError, both when set as the ANSI page and when
  // named in a conversion.
  EXPECT_THROW(SetACP(437), EConvertError);
  EXPECT_THROW(AnsiToWide("x", 932), EConvertError);
}

TEST_F(CodePage, TheLocaleNamesThePage) {
  const struct {
    const char* locale;
    UINT page;
  } cases[] = {
      {"C.UTF-8", CP_UTF8},          {"C.utf8", CP_UTF8},
      {"en_US.UTF-8", CP_UTF8},      {"pl_PL.utf8@latin", CP_UTF8},
      {"en_US.ISO-8859-1", 28591},   {"de_DE.iso88591@euro", 28591},
      {"xx_XX.CP1252", 1252},        {"C", 1252},
      {"POSIX", 1252},               {"", 1252},
      {"xx_XX.KOI8-R", 1252},        {"xx_XX", 1252},
  };
  // The charset after the dot decides, whatever its case and dashes, and an @ modifier is ignored.
  // Locales with no charset or an unknown one fall back to 1252.
  for (const auto& c : cases) EXPECT_EQ(AnsiCodePageOfLocale(c.locale), c.page) << '"' << c.locale << '"';
  const struct {
    const char* charset;
    UINT page;
  } charsets[] = {{"UTF-8", CP_UTF8}, {"utf8", CP_UTF8}, {"ISO-8859-1", 28591}, {"ISO_8859-1", 28591},
                  {"CP1252", 1252},   {"ANSI_X3.4-1968", 1252}, {nullptr, 1252}};
  // A null charset falls back to 1252, and so does the ASCII name.
  for (const auto& c : charsets)
    EXPECT_EQ(AnsiCodePageOfCharset(c.charset), c.page) << (c.charset ? c.charset : "(nil)");
}

// Sets the locale variables for as long as it lives; the old values come back after it.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lcAll, const char* lcCtype, const char* lang) {
    Set("LC_ALL", lcAll);
    Set("LC_CTYPE", lcCtype);
    Set("LANG", lang);
  }
  ~LocaleEnvironment() {
    // Each variable goes back to its old value, or is removed if it had none.
    for (auto& [name, value] : saved_)
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1); else unsetenv(name.c_str());
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    // Whether the variable existed is kept apart from its value, since an empty value and an unset
    // variable are different.
    saved_.emplace_back(name, std::pair<bool, std::string>(old != nullptr, old ? old : ""));
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST_F(CodePage, TheProcessTakesThePageOfItsLocaleVariables) {
  const struct {
    const char* why;
    const char *lcAll, *lcCtype, *lang;
    UINT page;
  } cases[] = {
      {"LANG alone", nullptr, nullptr, "C.UTF-8", CP_UTF8},
      {"an 8-bit locale", nullptr, nullptr, "en_US.ISO-8859-1", 28591},
      {"the C locale", nullptr, nullptr, "C", 1252},
      {"nothing set", nullptr, nullptr, nullptr, 1252},
      {"LC_CTYPE before LANG", nullptr, "C.UTF-8", "C", CP_UTF8},
      {"LC_ALL before both", "en_US.ISO-8859-1", "C.UTF-8", "C.UTF-8", 28591},
      {"an empty variable counts as unset", "", nullptr, "C.UTF-8", CP_UTF8},
  };
  for (const auto& c : cases) {
    // Sets all three variables, unsetting those given as null, and restores them at the end of
    // each pass. LC_ALL wins over LC_CTYPE, which wins over LANG, and an empty value is skipped as
    // if unset.
    LocaleEnvironment env(c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(AnsiCodePageOfProcess(), c.page) << c.why;
  }
}

}  // namespace
