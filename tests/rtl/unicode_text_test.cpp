// Text files with a UTF-16 byte order mark read as UTF-8, and the faults that make them no
// text.
#include "rtl/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The UTF-16 units of Text with the byte order mark of the given order before them.
std::string Utf16File(const std::u16string& text, bool little) {
  // FF FE marks little-endian and FE FF marks big-endian, and each unit's two bytes then follow in
  // that same order.
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes += little ? lo : hi;
    bytes += little ? hi : lo;
  }
  return bytes;
}

// Only a two-byte mark selects UTF-16. Everything else counts as UTF-8, including a UTF-8 mark, a
// lone FF byte and an empty file.
TEST(UnicodeTextFiles, TheMarkNamesTheEncoding) {
  const struct {
    std::string bytes;
    TTextFileEncoding encoding;
  } cases[] = {{"\xFF\xFE" "a\0", TTextFileEncoding::Utf16LE}, {"\xFE\xFF", TTextFileEncoding::Utf16BE},
               {"\xEF\xBB\xBF" "a", TTextFileEncoding::Utf8}, {"ab", TTextFileEncoding::Utf8},
               {"\xFF", TTextFileEncoding::Utf8},         {"", TTextFileEncoding::Utf8}};
  for (const auto& c : cases) EXPECT_EQ(TextFileEncodingOf(c.bytes.data(), c.bytes.size()), c.encoding) << c.bytes;
}

TEST(UnicodeTextFiles, Utf16OfEitherOrderBecomesUtf8) {
  // The text holds two-, three- and four-byte UTF-8 characters. The last is a surrogate pair in
  // UTF-16, so both units must be combined into one character.
  const std::u16string text = u"a\tStra\u00DFe\r\n\u6F22\U0001F600";
  const std::string utf8 = "a\tStra\xC3\x9F" "e\r\n\xE6\xBC\xA2\xF0\x9F\x98\x80";
  for (bool little : {true, false}) {
    const std::string file = Utf16File(text, little);
    String out;
    std::string error;
    ASSERT_TRUE(Utf16FileToUtf8(file.data(), file.size(), out, error)) << error;
    EXPECT_EQ(out, utf8) << (little ? "LE" : "BE");
    // A file holding only the mark converts to empty text and succeeds.
    const std::string markOnly = Utf16File(u"", little);
    ASSERT_TRUE(Utf16FileToUtf8(markOnly.data(), markOnly.size(), out, error)) << error;
    EXPECT_EQ(out, "");
  }
}

TEST(UnicodeTextFiles, BytesThatAreNoUtf16TextAreRefusedSayingWhere) {
  // Byte positions count the two-byte mark. In a\xD800b the lone unit follows a and starts at byte
  // 4. The odd size is the mark plus two units plus one byte, 7.
  const struct {
    const char* why;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no mark", "ab", "no UTF-16 byte order mark"},
      {"odd size", Utf16File(u"ab", true) + "x", "UTF-16 text of an odd number of bytes (7)"},
      {"lone high surrogate", Utf16File(u"a\xD800" u"b", true), "a lone UTF-16 surrogate at byte 4"},
      {"lone low surrogate at the end", Utf16File(u"ab\xDC00", false), "a lone UTF-16 surrogate at byte 6"},
      {"NUL character", Utf16File(std::u16string(u"a\0b", 3), true), "NUL character at byte 4"},
  };
  for (const auto& c : cases) {
    // out starts non-empty, so the test shows that a refused file leaves it empty rather than
    // partly converted.
    String out = "old";
    std::string error;
    EXPECT_FALSE(Utf16FileToUtf8(c.bytes.data(), c.bytes.size(), out, error)) << c.why;
    EXPECT_EQ(error, c.error) << c.why;
    EXPECT_EQ(out, "") << c.why;
  }
}

}  // namespace
