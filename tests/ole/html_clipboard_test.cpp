// The header of "HTML Format" blocks: written with exact offsets, and read back with every
// offset checked against the block, whatever another program wrote.
#include "ole/html_clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDocument = "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>";
const size_t kFragmentStart = kDocument.find("<b>");
const size_t kFragmentEnd = kDocument.find("<!--EndFragment");

// The block as it is written: header, document, NUL.
std::string Written() {
  std::string block;
  AppendHtmlFormatHeader(block, kDocument.size(), kFragmentStart, kFragmentEnd);
  return block + kDocument + std::string(1, '\0');
}

// Block with the value of Key's line replaced by Value (of the same length, so that the
// header keeps its size).
std::string With(std::string block, const std::string& key, const std::string& value) {
  const size_t at = block.find(key + ":") + key.size() + 1;
  block.replace(at, block.find('\r', at) - at, value);
  return block;
}

TEST(HtmlClipboard, WrittenHeaderReadsBackExactly) {
  const std::string block = Written();
  const size_t header = block.find("<html>");
  EXPECT_EQ(header, 105u) << "ten digits for every offset";
  const THtmlFormatHeader h = ReadHtmlFormatHeader(block.data(), block.size());
  EXPECT_TRUE(h.Found);
  EXPECT_TRUE(h.Sound);
  EXPECT_EQ(h.HeaderSize, header);
  EXPECT_EQ(h.TextSize, block.size() - 1) << "the text ends at the NUL";
  ASSERT_TRUE(h.HasDocument);
  EXPECT_EQ(block.substr(h.StartHtml, h.EndHtml - h.StartHtml), kDocument);
  ASSERT_TRUE(h.HasFragment);
  EXPECT_EQ(block.substr(h.StartFragment, h.EndFragment - h.StartFragment), "<b>x</b>");
}

// Found by fuzzing: a document whose first line reads like a header line ("c::::") was taken
// for more header, and the offsets that framed it then lay inside the header.
TEST(HtmlClipboard, DocumentStartsWhereTheOffsetsSayEvenWhenItLooksLikeHeader) {
  for (const std::string document : {"c:::::::::::::::::::", "Note: the table follows\r\n<table></table>"}) {
    std::string block;
    AppendHtmlFormatHeader(block, document.size(), 0, document.size());
    const size_t header = block.size();
    block += document;
    const THtmlFormatHeader h = ReadHtmlFormatHeader(block.data(), block.size());
    EXPECT_TRUE(h.Sound) << document;
    EXPECT_EQ(h.HeaderSize, header) << document;
    ASSERT_TRUE(h.HasFragment) << document;
    EXPECT_EQ(block.substr(h.StartFragment, h.EndFragment - h.StartFragment), document);
  }
}

TEST(HtmlClipboard, EachOffsetCheckedAgainstTheBlock) {
  const std::string good = Written();
  std::string cutAtNul = good;
  cutAtNul[cutAtNul.find("</body>")] = '\0';
  std::string noVersion = good;
  noVersion.erase(0, noVersion.find('\n') + 1);
  struct Case {
    const char* why;
    std::string block;
    bool found, sound, document, fragment;
  } cases[] = {
      {"as written", good, true, true, true, true},
      {"document not given",
       With(With(good, "StartHTML", "-1"), "EndHTML", "-1"), true, true, false, true},
      {"blanks around the numbers", With(good, "StartHTML", "  00000105"), true, true, true, true},
      {"document past the text", With(good, "EndHTML", "9999999999"), true, false, false, true},
      {"document beginning in the header", With(good, "StartHTML", "0000000000"), true, false, false, true},
      {"fragment ending before it begins", With(good, "EndFragment", "0000000110"), true, false, true, false},
      {"fragment outside the document", With(good, "EndHTML", "0000000140"), true, false, true, true},
      {"an offset that is no number", With(good, "StartFragment", "000000012x"), true, false, true, false},
      {"an offset below -1", With(good, "StartFragment", "-000000007"), true, false, true, false},
      {"text ending at a NUL inside the document", cutAtNul, true, false, false, true},
      // Offsets are read all the same (here the fragment's still lie in the text): callers ask for
      // Found.
      {"no Version line", noVersion, false, false, false, true},
      {"plain HTML", kDocument, false, true, false, false},
      {"key lines longer than a header's", "Comment:" + std::string(5000, 'x') + "\r\n" + good, false, true, false,
       false},
      {"a line that is no key line ends the header", "Version:0.9\r\nsome text\r\nStartFragment:0\r\n", true, true,
       false, false},
      {"empty block", std::string(), false, true, false, false},
  };
  for (const Case& c : cases) {
    const THtmlFormatHeader h = ReadHtmlFormatHeader(c.block.data(), c.block.size());
    EXPECT_EQ(h.Found, c.found) << c.why;
    if (c.found) {
      EXPECT_EQ(h.Sound, c.sound) << c.why;
    }
    EXPECT_EQ(h.HasDocument, c.document) << c.why;
    EXPECT_EQ(h.HasFragment, c.fragment) << c.why;
    EXPECT_LE(h.HeaderSize, h.TextSize) << c.why;
    EXPECT_LE(h.TextSize, c.block.size()) << c.why;
    EXPECT_TRUE(!h.HasDocument || (h.StartHtml >= h.HeaderSize && h.EndHtml <= h.TextSize)) << c.why;
    EXPECT_TRUE(!h.HasFragment || (h.StartFragment >= h.HeaderSize && h.EndFragment <= h.TextSize)) << c.why;
  }
  EXPECT_FALSE(ReadHtmlFormatHeader(nullptr, 10).Found) << "no block";
}

}  // namespace
