/*
 * Tests the "HTML Format" clipboard support. TkuvOutHtml writes a cell table or a link as a block
 * with a Version/StartHTML/EndHTML/StartFragment/EndFragment header, and TkuvInHtml and
 * ParseHtmlTable read HTML back into cell tables. Render goes through GetData and copies the
 * global memory out, as a consumer does; Paste offers bytes to a TkuvInHtml on a
 * TStandardDataObject; ReadHtml parses markup directly, with no header. The tests cover header
 * offsets, escaping, round trips of typed values under code pages 1252 and UTF-8, browser and Calc
 * markup, and the limits on nesting and spans. The fixture resets the code page to 1252 after each
 * test.
 */
#include "formats/html_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "ole/html_clipboard.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "support/cells_dump.h"
#include "support/peak_memory.h"

namespace {

// The block TkuvOutHtml renders for Data through GetData, as a consumer receives it.
std::string Render(TkuvOutHtml& format, IUnknown* data) {
  FORMATETC fe = format.FormatEtc();
  STGMEDIUM medium{};
  EXPECT_EQ(format.GetData(ComPtr<IUnknown>(data), fe, medium, false), S_OK);
  // The copy takes all GlobalSize bytes of the handle, so it keeps the trailing zero that
  // HeaderOffsetsFrameTheDocumentAndTheTable checks for.
  std::string bytes(static_cast<const char*>(GlobalLock(medium.hGlobal)), GlobalSize(medium.hGlobal));
  GlobalUnlock(medium.hGlobal);
  // The medium is released only after the bytes have been copied out of the locked memory.
  ReleaseStgMedium(&medium);
  return bytes;
}

// Another program offers Bytes as "HTML Format"; a TkuvInHtml named HtmlIn pastes it.
ComPtr<IUnknown> Paste(const std::string& bytes) {
  TkuvInHtml in(nullptr);
  in.SetName("HtmlIn");
  auto* object = new TStandardDataObject;
  // The data object uses the pasting component's own clipboard format id, so the offer matches
  // what SetData looks for.
  object->Add(in.FormatEtc().cfFormat, bytes);
  return in.SetData(ComPtr<IDataObject>(object));
}

ComPtr<IUnknown> ReadHtml(const std::string& html) { return ParseHtmlTable(html.data(), html.size()); }

long long HeaderValue(const std::string& block, const std::string& key) {
  size_t at = block.find(key + ":");
  if (at == std::string::npos) return -1;
  // Each header value is a 10-digit field after "Key:"; for example, "StartHTML:0000000105" gives
  // 105. A missing key gives -1.
  return std::stoll(block.substr(at + key.size() + 1, 10));
}

class HtmlFormat : public ::testing::Test {
 protected:
  void TearDown() override { SetACP(1252); }
};

// A headed, columnar table of every kind of value.
ComPtr<IkuvHeadedCells> KindsTable() {
  // The constructor takes columns first, then rows, the same order as SetValue(col, row): four
  // columns, three rows.
  auto* cells = new TkuvHeadedCells(4, 3);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  cells->SetTitle(0, "Name & <kind>");
  cells->SetTitle(1, "Amount");
  cells->SetTitle(2, "When");
  cells->SetTitle(3, "Flag");
  cells->SetWidth(0, 120);
  cells->SetWidth(1, 80);
  cells->SetAlignment(1, taRightJustify);
  cells->SetAlignment(2, taCenter);
  cells->SetValue(0, 0, Variant("Fish & \"Chips\" <b>'s"));
  cells->SetValue(1, 0, Variant(int32_t{42}));
  cells->SetValue(2, 0, Variant::Date(45351));  // 29 February 2024
  cells->SetValue(3, 0, Variant(true));
  cells->SetValue(0, 1, Variant("first line\nsecond line"));
  cells->SetValue(1, 1, Variant(-1.25));
  // The fraction .5729166667 of a day is 13.75 hours, that is 13:45 on the same date.
  cells->SetValue(2, 1, Variant::Date(45351.5729166667));
  cells->SetValue(3, 1, Variant(false));
  cells->SetValue(0, 2, Variant("ends with a line feed\n"));
  // Currency is scaled by 10000, so 12345000 is 1234.5, which is the sdval expected below.
  cells->SetValue(1, 2, Variant(Currency{12345000}));
  return keep;
}

TEST_F(HtmlFormat, HeaderOffsetsFrameTheDocumentAndTheTable) {
  TkuvOutHtml out(nullptr);
  ComPtr<IkuvHeadedCells> table = KindsTable();
  const std::string bytes = Render(out, table.get());
  ASSERT_FALSE(bytes.empty());
  // The block ends in one zero byte that the offsets leave out, so EndHTML is checked against the
  // size without it.
  EXPECT_EQ(bytes.back(), '\0');
  const std::string block = bytes.substr(0, bytes.size() - 1);
  EXPECT_EQ(block.rfind("Version:0.9\r\nStartHTML:", 0), 0u) << block.substr(0, 120);
  const long long startHtml = HeaderValue(block, "StartHTML"), endHtml = HeaderValue(block, "EndHTML");
  const long long startFragment = HeaderValue(block, "StartFragment");
  const long long endFragment = HeaderValue(block, "EndFragment");
  EXPECT_EQ(block.substr(static_cast<size_t>(startHtml), 6), "<html>");
  EXPECT_EQ(endHtml, static_cast<long long>(block.size()));
  EXPECT_EQ(block.substr(static_cast<size_t>(startFragment), 7), "<table ");
  // Going back 8 characters from EndFragment takes in "</table>", so EndFragment points right at
  // the "<!--EndFragment-->" comment.
  EXPECT_EQ(block.substr(static_cast<size_t>(endFragment) - 8), "</table><!--EndFragment-->\r\n</body>\r\n</html>\r\n");
  const THtmlFormatHeader header = ReadHtmlFormatHeader(bytes.data(), bytes.size());
  EXPECT_TRUE(header.Found && header.Sound && header.HasFragment && header.HasDocument);
  // The header reader must find the same fragment offsets that the writer put in.
  EXPECT_EQ(static_cast<long long>(header.StartFragment), startFragment);
  EXPECT_EQ(static_cast<long long>(header.EndFragment), endFragment);
  // Titles as <th>, escaped texts, line feeds as <br>, typed values for Calc.
  EXPECT_NE(block.find("<th>Name &amp; &lt;kind&gt;</th>"), std::string::npos);
  EXPECT_NE(block.find(">Fish &amp; &quot;Chips&quot; &lt;b&gt;&#39;s</td>"), std::string::npos);
  EXPECT_NE(block.find(">first line<br>second line</td>"), std::string::npos);
  EXPECT_NE(block.find("<col width=\"120\"><col width=\"80\">"), std::string::npos);
  EXPECT_NE(block.find("<td align=\"right\" sdval=\"42\" sdnum=\"1033;\">42</td>"), std::string::npos);
  EXPECT_NE(block.find(" sdval=\"45351\" sdnum=\"1033;0;YYYY-MM-DD\">"), std::string::npos);
  EXPECT_NE(block.find(" sdval=\"1\" sdnum=\"1033;0;BOOLEAN\">True</td>"), std::string::npos) << block;
  EXPECT_NE(block.find(" sdval=\"1234.5\" sdnum=\"1033;0;[$$-409]#,##0.00\">"), std::string::npos);
}

TEST_F(HtmlFormat, EscapesMarkupCharactersAndLineBreaks) {
  const struct {
    const char* text;
    const char* html;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"x\r\ny\rz\nw", "x<br>y<br>z<br>w"},
      {"end\n", "end<br><br>"},
      {"end\r\n", "end<br><br>"},
      {"\r\n", "<br><br>"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
  String out = "<td>";
  // The length argument limits how much of the text is appended, and the escaped text goes after
  // what out already holds.
  AppendHtmlEscaped(out, "1<2", 3);
  EXPECT_EQ(out, "<td>1&lt;2");
}

// Written and pasted back: values with their types, titles, alignments, widths, texts with
// characters that need escaping and line feeds, under a single-byte page and under UTF-8.
TEST_F(HtmlFormat, RoundTripKeepsTypesTitlesAndLayout) {
  // 65001 is CP_UTF8; the same table must survive a round trip under a single-byte page and under
  // UTF-8.
  for (UINT cp : {1252u, 65001u}) {
    SCOPED_TRACE(cp);
    SetACP(cp);
    ComPtr<IkuvHeadedCells> table = KindsTable();
    // Converted under the active page: under 1252, each of these characters, € included, is one
    // byte; under UTF-8, they are multi-byte sequences.
    const String cafe = WideToAnsi(u"Caf\u00e9 \u00abZo\u00eb\u00bb \u20ac");
    TkuvHeadedCells* own = dynamic_cast<TkuvHeadedCells*>(table.get());
    // Cell (3,2) is empty in KindsTable; filling it here leaves (2,2) as the only empty cell.
    own->SetValue(3, 2, Variant(cafe));
    TkuvOutHtml out(nullptr);
    ComPtr<IUnknown> back = Paste(Render(out, table.get()));
    ComPtr<IkuvHeadedCells> headed;
    ASSERT_TRUE(Supports<IkuvHeadedCells>(back.get(), &headed)) << DumpCells(back.get());
    ASSERT_EQ(headed->ColCount(), 4);
    ASSERT_EQ(headed->RowCount(), 3);
    EXPECT_EQ(headed->GetTitle(0), "Name & <kind>");
    EXPECT_EQ(headed->GetTitle(3), "Flag");
    EXPECT_EQ(headed->GetAlignment(0), taLeftJustify);
    EXPECT_EQ(headed->GetAlignment(1), taRightJustify);
    EXPECT_EQ(headed->GetAlignment(2), taCenter);
    EXPECT_EQ(headed->GetWidth(0), 120);
    EXPECT_EQ(headed->GetWidth(1), 80);
    struct Want {
      int col, row;
      Variant value;
    } wants[] = {
        {0, 0, Variant("Fish & \"Chips\" <b>'s")},
        {1, 0, Variant(int32_t{42})},
        {2, 0, Variant::Date(45351)},
        {3, 0, Variant(true)},
        {0, 1, Variant("first line\nsecond line")},
        {1, 1, Variant(-1.25)},
        {2, 1, Variant::Date(45351.5729166667)},
        {3, 1, Variant(false)},
        {0, 2, Variant("ends with a line feed\n")},
        {1, 2, Variant(Currency{12345000})},
        {2, 2, Variant()},
        {3, 2, Variant(cafe)},
    };
    for (const Want& w : wants) {
      Variant got = headed->GetValue(w.col, w.row);
      // Both the Variant type and the text are compared, so a number read back as a string would
      // fail even though its text matches.
      EXPECT_EQ(got.VType(), w.value.VType()) << w.col << "," << w.row << ": " << DumpValue(got);
      EXPECT_EQ(VarToStr(got), VarToStr(w.value)) << w.col << "," << w.row;
    }
    ComPtr<IkuvPropCells> props;
    ASSERT_TRUE(Supports<IkuvPropCells>(back.get(), &props));
    // The pasted table carries the name of the component that read it.
    EXPECT_EQ(VarToStr(props->GetProperty("CompName")), "HtmlIn");
  }
}

TEST_F(HtmlFormat, DisplayFormatsGiveTheShownTexts) {
  auto* cells = new TkuvColumnarCells(3, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetValue(0, 0, Variant(1234.5));
  cells->SetValue(1, 0, Variant(true));
  cells->SetValue(2, 0, Variant::Date(45351));
  // Each column gets its own display format; for a truth value, the part before ";" is the text
  // shown for true.
  cells->SetDisplayFormat(0, "Text", Variant("#,##0.00"));
  cells->SetDisplayFormat(1, "Text", Variant("Yes & so;No"));
  cells->SetDisplayFormat(2, "Text", Variant("dd/mm/yyyy"));
  TkuvOutHtml out(nullptr);
  // TableHtml gives only the table markup, with no clipboard header, so ReadHtml can parse it
  // directly.
  const String table = out.TableHtml(cells->AsCells());
  EXPECT_NE(table.find(">1,234.50</td>"), String::npos) << table;
  EXPECT_NE(table.find(">Yes &amp; so</td>"), String::npos) << table;
  EXPECT_NE(table.find(">29/02/2024</td>"), String::npos) << table;
  // The typed values stay what they are.
  ComPtr<IUnknown> back = ReadHtml(table);
  EXPECT_EQ(DumpCells(back.get()), "3x1: " + DumpValue(Variant(1234.5)) + " | " + DumpValue(Variant(true)) + " | " +
                                       DumpValue(Variant::Date(45351)));
}

// A page's table as a browser offers it: spans, entities, titles, markup inside cells.
struct BrowserCase {
  const char* name;
  const char* html;
  const char* expected;
};

// In each expectation, "CxR:" gives columns by rows, " | " separates cells, " / " separates rows,
// "<>" is an empty cell and "\n" is a line feed. A spanned value stays in its first cell and
// leaves the rest empty, and short rows are padded.
const BrowserCase kBrowserCases[] = {
    {"colspan and rowspan keep the value in the first cell",
     "<table><tr><td colspan=2 rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d<td>e<td>f</table>",
     "3x3: a | <> | b / <> | <> | c / d | e | f"},
    {"entities decoded", "<table><tr><td>&lt;&amp;&gt; &quot;x&quot; &#39;&#x41;&#66; caf&eacute; &euro;</td></tr></table>",
     "1x1: <&> \"x\" 'AB caf\xe9 \x80"},
    {"whitespace collapsed as shown", "<table><tr><td>\n  a \t b\r\n  </td><td> <b>x</b> <i>y</i> </td></tr></table>",
     "2x1: a b | x y"},
    {"br and blocks give lines", "<table><tr><td>one<br>two<br/> <p>three</p><div>four</div>five</td></tr></table>",
     "1x1: one\\ntwo\\nthree\\nfour\\nfive"},
    {"a last br shows no line", "<table><tr><td>a<br></td><td><br></td><td>b<br><br></td></tr></table>",
     "3x1: a | <> | b\\n"},
    {"scripts and styles are no text", "<table><tr><td>a<script>var x = '<td>';</script><style>td{}</style>b</td></tr></table>",
     "1x1: ab"},
    {"tables nested in a cell read as text",
     "<table><tr><td>out<table><tr><td>in1</td><td>in2</td></tr><tr><td>in3</td></tr></table>after</td><td>z</td></tr></table>",
     "2x1: out\\nin1 in2\\nin3\\nafter | z"},
    {"only the first table", "<p>intro</p><table><tr><td>1st</td></tr></table><table><tr><td>2nd</td></tr></table>",
     "1x1: 1st"},
    {"rows cut out of a table", "<tr><td>a</td><td>b</td></tr><tr><td>c</td></tr>", "2x2: a | b / c | <>"},
    {"row headers stay values", "<table><tr><th>x</th><td>1</td></tr></table>", "2x1: x | b"},
    {"rowspan beyond the last row is cut", "<table><tr><td rowspan=9>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
     "2x2: a | b / <> | c"},
    {"rowspan 0 spans the rest", "<table><tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table>",
     "2x3: a | b / <> | c / <> | d"},
    {"bad spans count as one", "<table><tr><td colspan=x>a</td><td colspan=-3>b</td><td colspan=0>c</td></tr></table>",
     "3x1: a | b | c"},
    {"uppercase tags", "<TABLE><TR><TD>A</TD><TD>B</TD></TR></TABLE>", "2x1: A | B"},
    {"captions are no cells", "<table><caption>Cap</caption><tr><td>a</td></tr></table>", "1x1: a"},
};

TEST_F(HtmlFormat, BrowserTablesCaseByCase) {
  for (const BrowserCase& c : kBrowserCases) {
    ComPtr<IUnknown> data = ReadHtml(c.html);
    String expected = c.expected;
    // The 1 beside a <th> is read as the text "1", so this case's expectation is built from
    // DumpValue of that string.
    if (std::strcmp(c.name, "row headers stay values") == 0) expected = "2x1: x | " + DumpValue(Variant("1"));
    EXPECT_EQ(DumpCells(data.get()), expected) << c.name;
  }
}

TEST_F(HtmlFormat, HeaderRowsBecomeTitles) {
  ComPtr<IUnknown> data = ReadHtml(
      "<table><thead><tr><th colspan=2>Fruit</th><th>Price</th></tr></thead>"
      "<tbody><tr><td>Apple</td><td>red</td><td align=right>1</td></tr></tbody></table>");
  ComPtr<IkuvHeadedCells> headed;
  ASSERT_TRUE(Supports<IkuvHeadedCells>(data.get(), &headed)) << DumpCells(data.get());
  EXPECT_EQ(headed->GetTitle(0), "Fruit");
  // A title spanning two columns goes to the first one, and the second column's title is empty.
  EXPECT_EQ(headed->GetTitle(1), "");
  EXPECT_EQ(headed->GetTitle(2), "Price");
  // The alignment comes from the body cell's align attribute.
  EXPECT_EQ(headed->GetAlignment(2), taRightJustify);
  EXPECT_EQ(DumpCells(data.get()), "3x1: Apple | red | 1");
  // Rows of <th> without <thead> are titles too; a table of texts only is plain cells.
  ComPtr<IUnknown> plain = ReadHtml("<table><tr><th>A</th></tr><tr><td>x</td></tr></table>");
  ASSERT_TRUE(Supports<IkuvHeadedCells>(plain.get(), &headed));
  EXPECT_EQ(headed->GetTitle(0), "A");
  ComPtr<IkuvColumnarCells> columnar;
  EXPECT_FALSE(Supports<IkuvColumnarCells>(ReadHtml("<table><tr><td>x</td></tr></table>").get(), &columnar));
}

TEST_F(HtmlFormat, FragmentChosenByTheHeader) {
  // The header frames the second table: only it is read.
  const std::string before = "<html><body><table><tr><td>outside</td></tr></table><!--StartFragment-->";
  const std::string fragment = "<table><tr><td>inside</td></tr></table>";
  const std::string after = "<!--EndFragment--></body></html>";
  auto block = [&](long long startFragmentShift) {
    // Every header field is ten digits wide, so a first pass with zeros measures the header's
    // length. The second pass then fills in offsets that count that length.
    char header[200];
    const int headerSize = std::snprintf(header, sizeof header,
                                         "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\n"
                                         "EndFragment:%010d\r\n",
                                         0, 0, 0, 0);
    const long long start = headerSize + static_cast<long long>(before.size());
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010lld\r\nEndFragment:%010lld\r\n",
                  headerSize, static_cast<int>(headerSize + before.size() + fragment.size() + after.size()),
                  start + startFragmentShift, start + static_cast<long long>(fragment.size()));
    return std::string(header) + before + fragment + after + std::string(1, '\0');
  };
  EXPECT_EQ(DumpCells(Paste(block(0)).get()), "1x1: inside");
  // Offsets out of order or past the text: no usable header, the whole block is read.
  EXPECT_EQ(DumpCells(Paste(block(1000)).get()), "1x1: outside");
  std::string broken = block(0);
  // EndHTML is made to point far beyond the block, so the header cannot be used, and the first
  // table in the whole text is read.
  broken.replace(broken.find("EndHTML:") + 8, 10, "9999999999");
  EXPECT_EQ(DumpCells(Paste(broken).get()), "1x1: outside");
  // No table, nothing at all: no data.
  EXPECT_EQ(DumpCells(Paste("Version:0.9\r\n<p>just text</p>").get()), "nil");
  EXPECT_EQ(DumpCells(Paste(std::string(1, '\0')).get()), "nil");
  EXPECT_EQ(DumpCells(ReadHtml("<table></table>").get()), "nil");
}

TEST_F(HtmlFormat, LimitsGiveErrorsNotCrashes) {
  std::string deep;
  // 2000 nested elements inside a cell must raise an Exception rather than exhaust the stack.
  for (int i = 0; i < 2000; ++i) deep += "<div>";
  EXPECT_THROW(ReadHtml("<table><tr><td>" + deep + "x</td></tr></table>"), Exception);
  // Spans that would make a table of over a million cells from a few kilobytes.
  std::string wide = "<table>";
  // 600 rows of 2 × 1000 columns make 600 × 2000 = 1.2 million cells, which is over the
  // million-cell limit.
  for (int i = 0; i < 600; ++i) wide += "<tr><td colspan=1000>x</td><td colspan=1000>y</td></tr>";
  EXPECT_THROW(ReadHtml(wide + "</table>"), Exception);
  std::string tall = "<table><tr>";
  for (int i = 0; i < 20; ++i) tall += "<td colspan=1000 rowspan=65534>x</td>";
  // The spans end with the table's one row: 20,000 columns are more than a worksheet has.
  EXPECT_THROW(ReadHtml(tall + "</tr></table>"), Exception);
  // A date's value beyond the calendar stays a number; a value that is no number gives the text.
  EXPECT_EQ(DumpCells(ReadHtml("<table><tr><td sdval=\"4.4e32\" sdnum=\"1033;0;YYYY-MM-DD\">x</td>"
                               "<td sdval=\"1e999\" sdnum=\"1033;\">big</td><td sdval=\"\">t</td></tr></table>")
                          .get()),
            "3x1: " + DumpValue(Variant(4.4e32)) + " | big | t");
  // Damaged markup still gives what a browser would show.
  EXPECT_EQ(DumpCells(ReadHtml("<table><tr><td>a<td>b</tr><tr><td>c&#xFFFFFFFF;&bogus;<").get()),
            "2x2: a | b / c&bogus; | <>");
}

// Calc writes an error cell as sdval 0 beside the error's text: the cell is the text. A cell
// with the value 0 shown as 0, or shown as a text that only starts like an error, stays 0.
TEST_F(HtmlFormat, ErrorCellsStayTheirTexts) {
  const char* const errors[] = {"#DIV/0!", "#N/A", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#NULL!"};
  for (const char* e : errors) {
    const std::string html = std::string("<table><tr><td sdval=\"0\" sdnum=\"1033;\">") + e +
                             "</td><td sdval=\"0\" sdnum=\"1033;0;0.00\">" + e + "</td></tr></table>";
    // The error text wins whether Calc's number format is plain or "0.00".
    EXPECT_EQ(DumpCells(ReadHtml(html).get()), std::string("2x1: ") + e + " | " + e) << e;
  }
  // A cell showing 0 stays the number 0, and "#N/A more" is no exact error text, so it also stays
  // 0.
  EXPECT_EQ(DumpCells(ReadHtml("<table><tr><td sdval=\"0\" sdnum=\"1033;\">0</td>"
                               "<td sdval=\"0\" sdnum=\"1033;\">#N/A more</td></tr></table>")
                          .get()),
            "2x1: " + DumpValue(Variant(int32_t{0})) + " | " + DumpValue(Variant(int32_t{0})));
}

// Calc writes a truth value as 1 or 0 in a plain number format beside its text TRUE or
// FALSE; a 1 shown as 1, or as a text that does not say its value, stays a number.
TEST_F(HtmlFormat, TruthValuesShownAsTruthValuesAreTruthValues) {
  // From left to right: 1 shown as TRUE and 0 as FALSE become truth values; 1 shown as 1, 1 shown
  // as FALSE and 2 shown as TRUE stay integers.
  EXPECT_EQ(DumpCells(ReadHtml("<table><tr><td sdval=\"1\" sdnum=\"1033;\">TRUE</td>"
                               "<td sdval=\"0\" sdnum=\"1033;\">FALSE</td>"
                               "<td sdval=\"1\" sdnum=\"1033;\">1</td>"
                               "<td sdval=\"1\" sdnum=\"1033;\">FALSE</td>"
                               "<td sdval=\"2\" sdnum=\"1033;\">TRUE</td></tr></table>")
                          .get()),
            "5x1: " + DumpValue(Variant(true)) + " | " + DumpValue(Variant(false)) + " | " +
                DumpValue(Variant(int32_t{1})) + " | " + DumpValue(Variant(int32_t{1})) + " | " +
                DumpValue(Variant(int32_t{2})));
}

// A span's declared size is paid for only up to the cells a document of its length may make:
// a thousand empty rows under one span make a table of a million cells (16 MB), five thousand
// are refused before the table is made.
TEST_F(HtmlFormat, SpansCostNoMoreThanTheDocumentsLimit) {
  for (int rows : {1000, 5000}) {
    std::string doc = "<table><tr><td colspan=1000 rowspan=65534>x</td></tr>";
    // For 1000 rows, the span covers 1000 columns × 1000 rows, a million cells; 5000 rows would
    // need five million.
    for (int i = 1; i < rows; ++i) doc += "<tr></tr>";
    doc += "</table>";
    const size_t grown = PeakMemoryGrowthKiB([&] {
      try {
        // The exception for 5000 rows is expected and swallowed, because the test measures only
        // memory.
        ReadHtml(doc);
      } catch (const Exception&) {
      }
    });
    // 48 × 1024 KiB is 48 MiB, three times the 16 MB table.
    EXPECT_LT(grown, 48u * 1024) << rows << " rows, KiB";
  }
}

// LibreOffice Calc's own HTML of a workbook (tests/data/html): typed values from sdval and
// sdnum, merged cells, line breaks, escaped texts.
TEST_F(HtmlFormat, LibreOfficeCalcHtmlReadWithTypes) {
  std::ifstream f(std::string(KUV_TEST_DATA_DIR) + "/html/calc_kinds.html", std::ios::binary);
  std::ostringstream bytes;
  bytes << f.rdbuf();
  // An unread file would give an empty stream, so this fails early with a clear size check.
  ASSERT_GT(bytes.str().size(), 1000u);
  ComPtr<IUnknown> data = ReadHtml(bytes.str());
  ComPtr<IkuvColumnarCells> cells;
  ASSERT_TRUE(Supports<IkuvColumnarCells>(data.get(), &cells)) << DumpCells(data.get());
  ASSERT_EQ(cells->ColCount(), 3);
  ASSERT_EQ(cells->RowCount(), 10);
  EXPECT_EQ(cells->GetWidth(0), 85);
  EXPECT_EQ(cells->GetWidth(2), 85);
  struct Want {
    int col, row;
    Variant value;
  } wants[] = {
      {0, 0, Variant("Kind")},
      {1, 1, Variant(int32_t{42})},
      {2, 1, Variant("Fish & Chips <b>")},
      {1, 2, Variant(-1.25)},
      {2, 2, Variant("Caf\xe9 \xabZo\xeb\xbb")},
      {1, 3, Variant::Date(45351)},
      {2, 3, Variant("first line\nsecond line")},
      {1, 4, Variant::Date(45351.5729166667)},
      {2, 4, Variant()},
      {1, 5, Variant(Currency{12345000})},
      {2, 5, Variant("spaced out")},
      {1, 6, Variant(Currency{99900})},
      {2, 6, Variant("\x80")},
      {1, 7, Variant(true)},
      {2, 7, Variant(false)},
      {1, 8, Variant("two by two")},
      {2, 8, Variant()},
      {0, 9, Variant("below")},
      {1, 9, Variant()},
  };
  for (const Want& w : wants) {
    Variant got = cells->GetValue(w.col, w.row);
    EXPECT_EQ(got.VType(), w.value.VType()) << w.col << "," << w.row << ": " << DumpValue(got);
    EXPECT_EQ(VarToStr(got), VarToStr(w.value)) << w.col << "," << w.row;
  }
  EXPECT_EQ(cells->GetAlignment(0), taLeftJustify);
}

TEST_F(HtmlFormat, LinkAsAnAnchor) {
  auto* link = new TkuvLink;
  ComPtr<IkuvLink> keep(link);
  // The & inside the address must come out as &amp; in the href attribute.
  link->SetAnchor("https://example.org/?a=1&b=2");
  link->SetText("Example");
  TkuvOutHtml out(nullptr);
  const std::string block = Render(out, link);
  EXPECT_NE(block.find("<!--StartFragment--><a href=\"https://example.org/?a=1&amp;b=2\">Example</a><!--EndFragment-->"),
            std::string::npos)
      << block;
}

}  // namespace
