#include "formats/rtf_format.h"

#include <gtest/gtest.h>

#include "rtl/codepage.h"
#include "support/rtf_table.h"
#include "vcl/graphics.h"

namespace {

// Each line ends in CR LF, the last one included, as the writer's output does.
String Lines(std::initializer_list<const char*> lines) {
  String out;
  for (const char* l : lines) out += String(l) + "\r\n";
  return out;
}

TEST(RtfFormat, WorkedExampleByteForByte) {
  // Boundaries add width × 15 + 15 twips per column: 64 px gives 975, then 100 px adds 1515 for
  // 2490; \fs20 counts half-points, so 10 points.
  ComPtr<TkuvHeadedCells> cells = ArialHeadedTable({"Name", "Price"}, {64, 100}, 1);
  cells->SetAlignment(0, taRightJustify);
  cells->SetValue(0, 0, Variant("Apple"));
  cells->SetValue(1, 0, Variant(1.5));
  ASSERT_EQ(GetACP(), 1252u);
  TkuvOutRtf rtf(nullptr);
  EXPECT_EQ(rtf.GetString(cells->AsUnknown()),
            Lines({"{\\rtf1\\ansi\\ansicpg1252",
                   "\\deff0{\\fonttbl\\f0\\fnil\\fcharset0 Arial;}",
                   "\\trowd\\trgaph30\\trrh0\\pard\\b0\\f0\\fs20\\cellx975\\cellx2490\\qc ",
                   "\\intbl Name\\cell Price\\cell \\row",
                   "\\trowd\\trgaph30\\trrh0\\pard\\b0\\f0\\fs20\\cellx975\\cellx2490\\ql ",
                   "\\intbl \\qr Apple\\cell \\ql 1.5\\cell \\row",
                   "}"}));
}

// A lone cell is written as a plain paragraph with no table row; its braces are still escaped.
TEST(RtfFormat, SingleCellIsAParagraph) {
  auto* cells = new TkuvColumnarCells(1, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetValue(0, 0, Variant("a{b}"));
  TkuvOutRtf rtf(nullptr);
  EXPECT_EQ(rtf.GetString(cells->AsUnknown()), Lines({"{\\rtf1\\ansi\\ansicpg1252", "a\\{b\\}", "}"}));
}

TEST(RtfFormat, PlainCellsHaveDefaultBoundariesAndNoFontOrAlignment) {
  // A table row needs cell boundaries: 64 pixels a column (975 twips with the gap).
  auto* cells = new TkuvCells(2, 2);
  ComPtr<IkuvCells> keep(cells->AsCells());
  cells->SetValue(0, 0, Variant("a"));
  cells->SetValue(1, 0, Variant(int32_t(2)));
  cells->SetValue(0, 1, Variant("c\\d"));
  TkuvOutRtf rtf(nullptr);
  EXPECT_EQ(rtf.GetString(keep.get()),
            Lines({"{\\rtf1\\ansi\\ansicpg1252", "\\trowd\\trgaph30\\trrh0\\pard\\b0\\cellx975\\cellx1950\\ql ",
                   "\\intbl a\\cell 2\\cell \\row", "\\intbl c\\\\d\\cell \\cell \\row", "}"}));
}

TEST(RtfFormat, DefaultCharsetIsTheAnsiPagesAndHighCharactersAreEscaped) {
  auto* cells = new TkuvColumnarCells(2, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  TFont font;
  font.SetName("Arial");
  font.SetSize(10);
  font.SetCharset(DEFAULT_CHARSET);
  cells->SetFont(&font);
  const UINT acp = GetACP();
  struct {
    UINT page;
    const char* start;
    const char* cells;
  } cases[] = {
      {1252, "{\\rtf1\\ansi\\ansicpg1252\r\n", "\\intbl \\ql \\'c4pfel \\'80\\cell \\ql x\\line y\\cell \\row"},
      {65001, "{\\rtf1\\ansi\\ansicpg65001\\uc1\r\n",
       "\\intbl \\ql \\u196\\'3fpfel \\u8364\\'3f\\cell \\ql x\\line y\\cell \\row"},
  };
  for (const auto& c : cases) {
    SetACP(c.page);
    // WideToAnsi encodes in the page just set, so the same letters are one byte under 1252 and
    // several under UTF-8.
    cells->SetValue(0, 0, Variant(WideToAnsi(u"\u00C4pfel \u20AC")));
    cells->SetValue(1, 0, Variant("x\r\ny"));
    String doc = TkuvOutRtf(nullptr).GetString(cells->AsUnknown());
    // The page is put back before any assertion, so a failing ASSERT cannot leave it changed.
    SetACP(acp);
    EXPECT_EQ(doc.rfind(c.start, 0), 0u) << doc;
    EXPECT_NE(doc.find("\\fcharset0 Arial;}"), String::npos) << c.page << ": " << doc;
    EXPECT_NE(doc.find(c.cells), String::npos) << c.page << ": " << doc;
    for (char ch : doc) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << c.page << ": " << doc;
  }
  // Characters beyond the first plane are two escapes (a surrogate pair); units from 0x8000 on
  // are negative numbers.
  SetACP(CP_UTF8);
  cells->SetValue(0, 0, Variant(WideToAnsi(u"\U0001F600\uFFFD")));
  String doc = TkuvOutRtf(nullptr).GetString(cells->AsUnknown());
  SetACP(acp);
  // U+1F600 is the pair D83D DE00, and each unit is written as a signed 16-bit number: 0xD83D −
  // 65536 = −10179, 0xDE00 − 65536 = −8704, 0xFFFD − 65536 = −3.
  EXPECT_NE(doc.find("\\u-10179\\'3f\\u-8704\\'3f\\u-3\\'3f"), String::npos) << doc;
}

TEST(RtfFormat, BoundariesAreCumulativeAndZeroWidthAdvances15) {
  auto* cells = new TkuvColumnarCells(4, 0);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetWidth(0, 0);
  cells->SetWidth(1, 1);
  cells->SetWidth(2, 10);
  cells->SetAlignment(3, taCenter);  // width of column 3 stays 0 once the array exists
  TkuvOutRtf rtf(nullptr);
  String doc = rtf.GetString(cells->AsUnknown());
  // With no rows only the row definition is written; widths 0, 1, 10, 0 give 15, 15 + 30 = 45, 45
  // + 165 = 210, 210 + 15 = 225.
  EXPECT_NE(doc.find("\\fs16\\cellx15\\cellx45\\cellx210\\cellx225\\ql \r\n}"), String::npos) << doc;
  // Widths never set default to 32 pixels: 480 twips.
  auto* fresh = new TkuvColumnarCells(2, 0);
  ComPtr<IkuvColumnarCells> keep2(fresh->AsColumnar());
  // Two unset widths: 32 × 15 + 15 = 495, then 990.
  EXPECT_NE(rtf.GetString(fresh->AsUnknown()).find("\\cellx495\\cellx990\\ql "), String::npos);
}

TEST(RtfFormat, TitlesAndValuesEscapedWhateverWroteTheirText) {
  // Display formats write any text: a brace or backslash they write is escaped like a string's
  // (an unescaped one would unbalance the document or start a control word).
  auto* cells = new TkuvHeadedCells(3, 2);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  cells->SetTitle(0, "{t}\\");
  cells->SetValue(0, 0, Variant("line\r\nbreak \xe9"));
  cells->SetValue(1, 0, Variant(true));
  // A Boolean's display format has a true and a false section: row 0 (true) shows "{y}", row 1
  // (false) shows "n\".
  cells->SetDisplayFormat(1, "Text", Variant("{y};n\\"));
  cells->SetValue(2, 0, Variant(2.5));
  // Both 2.5 and 7 show as "0.0" plus the quoted " {\", whose brace and backslash must be escaped.
  cells->SetDisplayFormat(2, "Text", Variant("0.0\" {\\\""));
  cells->SetValue(1, 1, Variant(false));
  cells->SetValue(2, 1, Variant(int32_t(7)));
  TkuvOutRtf rtf(nullptr);
  String doc = rtf.GetString(cells->AsUnknown());
  EXPECT_NE(doc.find("\\intbl \\{t\\}\\\\\\cell \\cell \\cell \\row"), String::npos) << doc;
  EXPECT_NE(doc.find("\\intbl \\ql line\\line break \\'e9\\cell \\ql \\{y\\}\\cell \\ql 2.5 \\{\\\\\\cell \\row"),
            String::npos)
      << doc;
  EXPECT_NE(doc.find("\\intbl \\ql \\cell \\ql n\\\\\\cell \\ql 7.0 \\{\\\\\\cell \\row"), String::npos) << doc;
}

TEST(RtfFormat, BackslashStr) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"a\\b", "a\\\\b"}, {"{x}", "\\{x\\}"}, {"\\{", "\\\\\\{"}, {"\t\"'", "\t\"'"},
               {"a\r\nb\nc\rd", "a\\line b\\line c\\line d"}, {"\xe9", "\xe9"}};
  // Only backslash, braces and line breaks change; CR LF, LF and CR each become one \line, while
  // tabs, quotes and high bytes pass through.
  for (auto c : cases) EXPECT_EQ(BackslashStr(c.in), c.out) << c.in;
}

TEST(RtfFormat, LinksAndOtherDataGiveNothing) {
  auto* link = new TkuvLink;
  ComPtr<IkuvLink> keep(link);
  link->SetAnchor("http://example.org/");
  TkuvOutRtf rtf(nullptr);
  EXPECT_EQ(rtf.GetString(link), "");
  EXPECT_EQ(rtf.GetString(nullptr), "");
}

}  // namespace
