/*
 * Tests the text clipboard formats: parsing tab-separated text into cells, reading plain text and
 * UTF-16 blocks, rendering cells back to text, and the format components that move that text
 * through data objects and global memory. Table-driven cases pin down the parser, and a
 * byte-by-byte reference parse is checked against it on random texts. Rendering tests compare
 * GetString with the block that GetData fills, so both paths must agree byte for byte. The last
 * tests copy cells out through GetData, offer the bytes to SetData again and expect every string
 * back in its own cell.
 */
#include "formats/text_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "formats/rtf_format.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "support/cells_dump.h"
#include "support/locale_guard.h"

namespace {

// One parser case. The expected value uses the DumpCells form that ReferenceParse also builds:
// "WxH:", then rows split by " / " and cells by " | ", with "<>" for a cell that was never
// assigned.
struct ParseCase {
  const char* name;
  std::string text;
  const char* expected;
};

// The two phases of the parser, case by case.
const ParseCase kParseCases[] = {
    {"tab and CRLF", "a\tb\r\nc\r\n", "2x2: a | b / c | <>"},
    {"empty line kept", "a\n\nb", "1x3: a / <> / b"},
    {"CRLF CRLF", "a\r\n\r\n", "1x2: a / <>"},
    {"lone CR ends a line", "a\rb", "1x2: a / b"},
    {"CR LF CR", "a\r\r\nb", "1x3: a / <> / b"},
    {"LF at the very start", "\nA", "1x2: <> / A"},
    {"no empty row at the end", "a\r\n", "1x1: a"},
    {"quoted bare LF", "\"x\ny\"\tz", "2x1: x\\ny | z"},
    {"quoted CR LF belongs to the field", "\"x\r\ny\"", "1x1: x\\r\\ny"},
    {"quoted CR belongs to the field", "\"x\ry\"\nz", "1x2: x\\ry / z"},
    {"quote inside a field protects nothing", "a\"x\ny\"", "1x2: a\"x / y\""},
    {"doubled quote opens nothing", "\"\"\nb", "1x2:  / b"},
    {"two quotes give an empty string", "\"\"\tq", "2x1:  | q"},
    {"doubled quote inside", "\"a\"\"b\"", "1x1: a\"b"},
    {"single quotes", "'it''s'\tx", "2x1: it's | x"},
    {"a quote closed before more text is text", "\"ab\"cd", "1x1: \"ab\"cd"},
    {"unclosed quote is text", "\"abc", "1x1: \"abc"},
    {"unclosed quote protects nothing", "\"a\tb\nc", "2x2: \"a | b / c | <>"},
    {"apostrophes on lines of their own", "'70s\n'80s\n", "1x2: '70s / '80s"},
    {"apostrophe before a tab", "'70s\tx\n'y", "2x2: '70s | x / 'y | <>"},
    {"quote closed before text protects nothing", "\"a\"b\nc", "1x2: \"a\"b / c"},
    {"quoted text with inner quotes", "\"\"\"quoted\"\" word\"\tx", "2x1: \"quoted\" word | x"},
    {"quoted field closing at a line break", "'a\nb'\r\nc", "1x2: a\\nb / c"},
    {"closing quote is the last of an odd run", "\"a\"\"\"\tb", "2x1: a\" | b"},
    {"widest line decides the columns", "a\tb\tc\nd", "3x2: a | b | c / d | <> | <>"},
    {"empty fields stay unassigned", "\t\tx\n", "3x1: <> | <> | x"},
    {"a quoted tab belongs to the field", "\"a\tb\"", "1x1: a\\tb"},
    {"text stops at the first NUL", std::string("a\tb\0c\td", 7), "2x1: a | b"},
    {"only a line break", "\r\n", "1x1: <>"},
};

// The size is passed with the pointer, so the case with an embedded NUL reaches the parser whole
// and shows that it stops there itself.
TEST(TextParser, PhasesCaseByCase) {
  for (const ParseCase& c : kParseCases) {
    ComPtr<IUnknown> data;
    TkuvTextParser().ParseText(c.text.c_str(), c.text.size(), data);
    EXPECT_EQ(DumpCells(data.get()), c.expected) << c.name;
  }
}

// A quoted empty field ("") becomes an assigned varString holding "", while an unquoted empty
// field stays unassigned. The digits "12" also stay a string and are not converted, and the result
// is plain cells, not columnar ones.
TEST(TextParser, FieldsAreVarStringsAndEmptyQuotedFieldIsAString) {
  ComPtr<IUnknown> data;
  TkuvTextParser().ParseText("\"\"\t12", data);
  ComPtr<IkuvPropCells> cells = data.As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->GetValue(0, 0).VType(), varString);
  EXPECT_EQ(cells->GetValue(0, 0).AsString(), "");
  EXPECT_EQ(cells->GetValue(1, 0).VType(), varString);
  EXPECT_FALSE(data.As<IkuvColumnarCells>());
}

// The output starts out holding a table, so these checks show that ParseText clears it rather than
// leaving it alone. No text, empty text and text starting with NUL all give no data.
TEST(TextParser, NoDataForAbsentOrEmptyText) {
  ComPtr<IUnknown> data((new TkuvCells(1, 1))->AsUnknown());
  TkuvTextParser().ParseText(nullptr, data);
  EXPECT_FALSE(data);
  TkuvTextParser().ParseText("", data);
  EXPECT_FALSE(data);
  TkuvTextParser().ParseText("\0abc", 4, data);
  EXPECT_FALSE(data);
}

// Each block is allocated at its exact size with no terminator after it. The three cases are plain
// fields, a quoted pair closing on the block's last byte, and a lone CR as the last byte, which
// ends the only line without adding a row.
TEST(TextParser, StopsAtTheEndOfAnUnterminatedBlock) {
  // The block holds "a\tb" and no terminator; bytes after it must not be read.
  std::unique_ptr<char[]> block(new char[3]{'a', '\t', 'b'});
  ComPtr<IUnknown> data;
  TkuvTextParser().ParseText(block.get(), 3, data);
  EXPECT_EQ(DumpCells(data.get()), "2x1: a | b");
  std::unique_ptr<char[]> quoted(new char[2]{'"', '"'});
  TkuvTextParser().ParseText(quoted.get(), 2, data);
  EXPECT_EQ(DumpCells(data.get()), "1x1: ");
  std::unique_ptr<char[]> cr(new char[2]{'x', '\r'});
  TkuvTextParser().ParseText(cr.get(), 2, data);
  EXPECT_EQ(DumpCells(data.get()), "1x1: x");
}

// The two phases read byte by byte, as plainly as they are stated: the oracle for the parser,
// which skips a word at a time. Returns the table as DumpCells prints it.
String ReferenceParse(const std::string& text) {
  // The text ends at its first NUL, or at its size when there is none. find returns npos in that
  // case, and min turns that into the size.
  const size_t end = std::min(text.find('\0'), text.size());
  // Fields of each line: their values, or nothing for an empty field.
  std::vector<std::vector<std::pair<bool, String>>> rows;
  // Fields of the line being read, in the same form as the rows.
  std::vector<std::pair<bool, String>> row;
  // p is the read position. lineStart is where the current line began, and it decides whether the
  // bytes after the last line break form a row of their own.
  size_t p = 0, lineStart = 0;
  // Tab, LF and CR end a field. Only tab keeps the next field on the same line.
  auto isBreak = [&](size_t i) { return text[i] == '\t' || text[i] == '\n' || text[i] == '\r'; };
  while (true) {
    // One field from p.
    const size_t f = p;
    String value;
    bool quoted = false;
    // A field is read as quoted only when its first byte is a double or single quote. That same
    // character must close it.
    if (f < end && (text[f] == '"' || text[f] == '\'')) {
      const char q = text[f];
      String inner;
      size_t i = f + 1;
      while (i < end) {
        if (text[i] == q) {
          // A doubled quote stands for one quote character, and the scan goes on past both. For
          // example, "a""b" gives the inner text a"b.
          if (i + 1 < end && text[i + 1] == q) {
            inner += q;
            i += 2;
            continue;
          }
          break;
        }
        inner += text[i++];
      }
      // The quoted reading holds only if the closing quote is the last byte or a break follows it.
      // An unclosed quote (i == end), or one followed by more text such as "ab"cd, falls back to
      // reading the raw bytes from f, quotes included.
      if (i < end && (i + 1 == end || isBreak(i + 1))) {
        quoted = true;
        value = inner;
        // The field ends just after its closing quote, which puts p on the break or the end.
        p = i + 1;
      }
    }
    if (!quoted) {
      while (p < end && !isBreak(p)) ++p;
      value = text.substr(f, p - f);
    }
    // first records whether the field took any bytes. A quoted "" takes two bytes, so it is
    // assigned with an empty value, while an empty unquoted field is left unassigned.
    row.push_back({p > f, value});
    // At the end of the text the last line becomes a row only if it holds bytes. So "a\r\n" gives
    // one row, and an empty text gives none.
    if (p == end) {
      if (end > lineStart) rows.push_back(row);
      break;
    }
    // A tab starts the next field on the same line without ending the row.
    if (text[p] == '\t') {
      ++p;
      continue;
    }
    // A line ends at LF, at CR LF and at a CR on its own.
    p += text[p] == '\r' && p + 1 < end && text[p + 1] == '\n' ? 2 : 1;
    rows.push_back(row);
    row.clear();
    lineStart = p;
  }
  // No rows stands for the parser yielding no data. The random test expects DumpCells to print
  // "nil" for that.
  if (rows.empty()) return "nil";
  // The width is the widest line's field count, and at least one. Shorter lines are padded with
  // "<>" below.
  size_t w = 1;
  for (const auto& r : rows) w = std::max(w, r.size());
  String out = std::to_string(w) + "x" + std::to_string(rows.size()) + ":";
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r ? " / " : " ";
    // An empty line is a row of no fields.
    const bool emptyLine = rows[r].size() == 1 && !rows[r][0].first;
    for (size_t c = 0; c < w; ++c) {
      if (c) out += " | ";
      // A cell prints as "<>" when its line is empty, when the line has fewer fields than the
      // width, or when the field took no bytes. Otherwise it prints as a string value.
      if (emptyLine || c >= rows[r].size() || !rows[r][c].first)
        out += "<>";
      else
        out += DumpValue(Variant(rows[r][c].second));
    }
  }
  return out;
}

TEST(TextParser, AgreesWithTheBytewiseReadingOnRandomTexts) {
  // Short texts: breaks, quotes and other control characters at every offset of the eight-byte
  // words the parser reads at once. Long texts: mostly plain fields, where the parser takes
  // 64 bytes at a time until a field starts with a quote, with CR LF pairs and quotes (inside
  // fields and opening them) falling on every offset of those blocks.
  const std::string dense = {'a', 'b', '\t', '\t', '\n', '\r', '"', '\'', '\x01', '\v', '\x0c', '\x0e', '\x89', '\0'};
  // Forty plain letters against a few tabs, line breaks and quotes keep most fields long and
  // unquoted.
  const std::string sparse = std::string(40, 'x') + std::string(8, '\t') + "\n\n\r\r\r\n\n\x0e\"'";
  struct {
    const std::string& alphabet;
    size_t maxLength;
    int count;
  } kinds[] = {{dense, 40, 20000}, {sparse, 400, 3000}};
  // The fixed seed makes every run draw the same texts, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const auto& kind : kinds) {
    for (int i = 0; i < kind.count; ++i) {
      // Lengths run from zero to one below maxLength, so the empty text is drawn too.
      std::string text(random() % kind.maxLength, ' ');
      // Every other short text has no NUL, so that it is read to its end.
      const size_t letters = kind.alphabet.size() - (&kind.alphabet == &dense && i % 2 ? 1 : 0);
      for (char& c : text) c = kind.alphabet[random() % letters];
      ComPtr<IUnknown> data;
      TkuvTextParser().ParseText(text.data(), text.size(), data);
      // The failing text is printed through DumpValue, so its control characters show up in the
      // message.
      ASSERT_EQ(DumpCells(data.get()), ReferenceParse(text)) << DumpValue(Variant(text));
    }
  }
}

// Plain text keeps tabs and line breaks inside one cell. An empty string counted with its
// terminator gives one assigned empty varString cell, and a two-byte block with no terminator is
// read to its end and no further.
TEST(PlainText, WholeTextAsOneCell) {
  EXPECT_EQ(DumpCells(TkuvInText(nullptr).GetPlainText("a\tb\nc", 5).get()), "1x1: a\\tb\\nc");
  ComPtr<IUnknown> empty = TkuvInText(nullptr).GetPlainText("", 1);
  EXPECT_EQ(DumpCells(empty.get()), "1x1: ");
  EXPECT_EQ(empty.As<IkuvCells>()->GetValue(0, 0).VType(), varString);
  std::unique_ptr<char[]> block(new char[2]{'h', 'i'});
  EXPECT_EQ(DumpCells(TkuvInText(nullptr).GetPlainText(block.get(), 2).get()), "1x1: hi");
}

// The size is in bytes. sizeof text includes the terminator, 4 bytes are two UTF-16 units, and 3
// bytes are one whole unit plus a stray byte that is dropped. The text also stops at the first NUL
// unit.
TEST(UnicodeBlock, StopsAtNulAndAtBlockEnd) {
  const char16_t text[] = u"ab\u00e9\u4e2d";
  EXPECT_EQ(UnicodeBlockToAnsi(text, sizeof text), WideToAnsi(u"ab\u00e9\u4e2d"));
  EXPECT_EQ(UnicodeBlockToAnsi(text, 4), "ab");
  // An odd byte at the end of the block is no character.
  EXPECT_EQ(UnicodeBlockToAnsi(text, 3), "a");
  const char16_t nul[] = {u'x', 0, u'y', 0};
  EXPECT_EQ(UnicodeBlockToAnsi(nul, sizeof nul), "x");
}

// Cells built for the rendering tests.
ComPtr<IkuvCells> Table(Integer cols, Integer rows, std::initializer_list<Variant> values) {
  auto* cells = new TkuvCells(cols, rows);
  // The reference is taken before any value is set, so the cells are owned by keep from the start.
  ComPtr<IkuvCells> keep(cells->AsCells());
  Integer i = 0;
  for (const Variant& v : values) {
    cells->SetValue(i % cols, i / cols, v);
    ++i;
  }
  return keep;
}

// A lone cell is written bare. Every other table ends each row, the last one included, with CR LF,
// and unassigned cells leave empty fields between tabs. A table with no rows gives an empty
// string.
TEST(TextRendering, SingleCellHasNoLineBreak) {
  TkuvOutText r(nullptr);
  EXPECT_EQ(r.GetString(Table(1, 1, {Variant("only")}).get()), "only");
  EXPECT_EQ(r.GetString(Table(1, 2, {Variant("a"), Variant("b")}).get()), "a\r\nb\r\n");
  EXPECT_EQ(r.GetString(Table(2, 2, {Variant("a"), Variant(), Variant(), Variant("d")}).get()),
            "a\t\r\n\td\r\n");
  EXPECT_EQ(r.GetString(Table(3, 0, {}).get()), "");
}

// The titles are written as the first line. A title with a line break is wrapped in double quotes
// with its inner quotes doubled, just like a value.
TEST(TextRendering, TitleLineAndQuotedTitle) {
  auto* cells = new TkuvHeadedCells(2, 1);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  cells->SetTitle(0, "Name");
  cells->SetTitle(1, "Two\nlines \"x\"");
  cells->SetValue(0, 0, Variant("Apple"));
  cells->SetValue(1, 0, Variant(int32_t(-3)));
  TkuvOutText r(nullptr);
  EXPECT_EQ(r.GetString(cells->AsUnknown()), "Name\t\"Two\nlines \"\"x\"\"\"\r\nApple\t-3\r\n");
}

// SafeStr wraps text in double quotes, doubling the inner ones, when the text holds a tab, CR or
// LF or begins with either quote. A leading apostrophe is not doubled, because the wrapping quote
// is a double quote. Other text passes through unchanged, quotes inside it included, and so does
// the empty string.
TEST(TextRendering, SafeStrQuotesWhatTheParserWouldSplitOrUnquote) {
  TkuvOutText r(nullptr);
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"plain \"q\"", "plain \"q\""},  {"it's", "it's"},
               {"a\tb", "\"a\tb\""},          {"a\rb", "\"a\rb\""},
               {"\"\n", "\"\"\"\n\""},      {"'70s", "\"'70s\""},
               {"\"q\" w", "\"\"\"q\"\" w\""}, {"", ""}};
  for (auto c : cases) EXPECT_EQ(r.SafeStr(c.in), c.out) << c.in;
  // Only varString values pass through SafeStr.
  EXPECT_EQ(r.ValueToText(Variant(u"w\nx"), ""), "w\nx");
  EXPECT_EQ(r.ValueToText(Variant("s\nx"), "ignored"), "\"s\nx\"");
}

// A descendant that overrides the conversion sees every cell, strings included.
class TUpperText : public TkuvOutText {
 public:
  TUpperText() : TkuvOutText(nullptr) {}
  // Upper-cases whatever the base conversion gives. The expected output then shows which cells
  // GetString sends through ValueToText.
  String ValueToText(const Variant& Value, const String& Fmt) override {
    String s = TkuvOutText::ValueToText(Value, Fmt);
    // The cast to unsigned char keeps toupper away from negative char values, which it does not
    // accept.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
};
class TBracketText : public TkuvOutText {
 public:
  TBracketText() : TkuvOutText(nullptr) {}
  // Replaces the built-in quoting with brackets, which makes visible which cells reach SafeStr.
  String SafeStr(const String& S) override { return "[" + S + "]"; }
};

// The bracket case shows that only string cells reach SafeStr, since the number 3 and the empty
// cell are not bracketed. It also shows that the override's result is used instead of the built-in
// quoting, since "x\ny" is left unquoted. The Unicode format's GetString gives the same text as
// the eight-bit one.
TEST(TextRendering, OverridesSeeEveryCell) {
  ComPtr<IkuvCells> cells = Table(2, 2, {Variant("ab"), Variant(int32_t(3)), Variant(), Variant("x\ny")});
  EXPECT_EQ(TkuvOutText(nullptr).GetString(cells.get()), "ab\t3\r\n\t\"x\ny\"\r\n");
  EXPECT_EQ(TkuvOutUnicodeText(nullptr).GetString(cells.get()), "ab\t3\r\n\t\"x\ny\"\r\n");
  EXPECT_EQ(TUpperText().GetString(cells.get()), "AB\t3\r\n\t\"X\nY\"\r\n");
  EXPECT_EQ(TBracketText().GetString(cells.get()), "[ab]\t3\r\n\t[x\ny]\r\n");
}

TEST(TextRendering, OwnCellsAreWrittenAsValueToTextWritesEachValue) {
  // Our own cells' common values are written straight into the text: the same text, cell by
  // cell, as the conversion gives them, in a column with a display format and one without.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Variant values[] = {Variant(1.5), Variant(-0.0), Variant(0.0), Variant(1e20), Variant(1.5e-7),
                            Variant(123456789012345678.0), Variant(0.1 + 0.2), Variant(-2.675), Variant(nan),
                            Variant(int32_t(INT32_MIN)), Variant(int32_t(7)), Variant(Currency{12345}),
                            Variant::Date(45000.25), Variant(true), Variant::Null(), Variant(), Variant("'q"),
                            Variant("plain"), Variant(""), Variant("twelve bytes"), Variant("thirteen byte"),
                            Variant("\ttab first"), Variant("tab last 12\t"), Variant("line\nfeed"),
                            Variant("carriage 12\r"), Variant("\"dq"), Variant("a longer text\twith a tab")};
  const Integer rows = static_cast<Integer>(std::size(values));
  auto* cells = new TkuvColumnarCells(2, rows);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  // Only column 1 gets a display format, under the "Text" style, so each value is written both
  // with and without a format.
  cells->SetDisplayFormat(1, "Text", Variant("0.000"));
  TkuvOutText r(nullptr);
  String expected;
  for (Integer row = 0; row < rows; ++row) {
    const Variant& v = values[static_cast<size_t>(row)];
    cells->SetValue(0, row, v);
    cells->SetValue(1, row, v);
    // A stored Null is expected to read back as an empty value, so the expected text converts an
    // empty Variant for it.
    const Variant read = v.IsNull() ? Variant() : v;
    // Each expected row is column 0 converted with no format, a tab, column 1 converted with
    // "0.000", and CR LF.
    expected += r.ValueToText(read, "") + "\t" + r.ValueToText(read, "0.000") + "\r\n";
  }
  EXPECT_EQ(r.GetString(cells->AsUnknown()), expected);
  // The same text where it is rendered straight into the clipboard block.
  STGMEDIUM medium{};
  // The last argument false asks GetData for a new block, unlike the true used by the GetHere
  // test, which writes into a block the caller supplies.
  ASSERT_EQ(r.GetData(ComPtr<IUnknown>(cells->AsUnknown()), r.FormatEtc(), medium, false), S_OK);
  const char* block = static_cast<const char*>(GlobalLock(medium.hGlobal));
  // The block's whole size is compared, so it must hold exactly the text and one terminating NUL.
  EXPECT_EQ(String(block, GlobalSize(medium.hGlobal)), expected + '\0');
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
}

// Booleans take the text before the semicolon for true and the text after it for false. Without a
// semicolon, false gives "" and true gives the whole format. Currency is scaled by 10000, so
// Currency{25000} is formatted as 2.5. A smallint ignores the format, and empty and Null values
// give "".
TEST(TextRendering, ValueToTextByTypeAndDisplayFormat) {
  TkuvOutText r(nullptr);
  struct {
    const char* name;
    Variant value;
    const char* fmt;
    String expected;
  } cases[] = {
      {"integer", Variant(int32_t(-42)), "", "-42"},
      {"integer with format", Variant(int32_t(7)), "0.00", FormatFloat("0.00", 7)},
      {"double", Variant(1.5), "", "1.5"},
      {"double general 15", Variant(1.0 / 3.0), "", FloatToStrF(1.0 / 3.0, ffGeneral, 15, 0)},
      {"double with format", Variant(2.25), "#.#", FormatFloat("#.#", 2.25)},
      {"currency with format", Variant(Currency{25000}), "0.0", FormatFloat("0.0", 2.5)},
      {"date", Variant::Date(36526.5), "", VarToStr(Variant::Date(36526.5))},
      {"date with format", Variant::Date(36526.5), "yyyy", FormatDateTime("yyyy", 36526.5)},
      {"boolean", Variant(true), "", VarToStr(Variant(true))},
      {"boolean true", Variant(true), "Yes;No", "Yes"},
      {"boolean false", Variant(false), "Yes;No", "No"},
      {"boolean false without semicolon", Variant(false), "Yes", ""},
      {"boolean true without semicolon", Variant(true), "Yes", "Yes"},
      {"boolean empty true text", Variant(true), ";No", ""},
      {"smallint ignores format", Variant(int16_t(5)), "0.00", "5"},
      {"empty", Variant(), "0.00", ""},
      {"null", Variant::Null(), "", ""},
  };
  for (auto& c : cases) EXPECT_EQ(r.ValueToText(c.value, c.fmt), c.expected) << c.name;
}

// The boolean text is cut to 255 characters. Three hundred T's give 255, false with no semicolon
// gives "", and the false part after "y;" is cut the same way.
TEST(TextRendering, BooleanTextsAreAtMost255Characters) {
  TkuvOutText r(nullptr);
  String longTrue(300, 'T');
  EXPECT_EQ(r.ValueToText(Variant(true), longTrue), String(255, 'T'));
  EXPECT_EQ(r.ValueToText(Variant(false), longTrue), "");
  EXPECT_EQ(r.ValueToText(Variant(false), "y;" + String(300, 'F')), String(255, 'F'));
}

TEST(TextRendering, CurrencyUsesTheLocaleDecimals) {
  TkuvOutText r(nullptr);
  // The guard restores the global format settings when the test ends, so changing the currency
  // decimals does not leak into other tests.
  FormatSettingsGuard settings;
  FormatSettings().CurrencyDecimals = 3;
  // 123450000 scaled by 10000 is 12345.0, which is expected in currency form with the three
  // decimals just set.
  String text = r.ValueToText(Variant(Currency{123450000}), "");
  String expected = FloatToStrF(12345.0, ffCurrency, 15, 3);
  EXPECT_EQ(text, expected);
}

// Display formats are chosen by the renderer's style name. Under the default "Text" style, column
// 0 uses "Y;N" and column 1, whose format is stored under "Biff8", falls back to the plain
// True/False text. After SetDisplayStyle("biff8") it is the other way round, so the lower-case
// style name still finds "Biff8". DisplayFormat reports the last transfer's format and "" for a
// column without one, or beyond the last column.
TEST(TextRendering, DisplayFormatsComeFromTheStyle) {
  auto* cells = new TkuvColumnarCells(2, 2);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetDisplayFormat(0, "Text", Variant("Y;N"));
  cells->SetDisplayFormat(1, "Biff8", Variant("B;b"));
  cells->SetValue(0, 0, Variant(true));
  cells->SetValue(1, 0, Variant(false));
  cells->SetValue(0, 1, Variant(false));
  cells->SetValue(1, 1, Variant(true));
  TkuvOutText r(nullptr);
  EXPECT_EQ(r.GetString(cells->AsUnknown()), "Y\tFalse\r\nN\tTrue\r\n");
  EXPECT_EQ(r.DisplayFormat(0), "Y;N");
  EXPECT_EQ(r.DisplayFormat(1), "");
  EXPECT_EQ(r.DisplayFormat(2), "");
  r.SetDisplayStyle("biff8");
  EXPECT_EQ(r.GetString(cells->AsUnknown()), "True\tb\r\nFalse\tB\r\n");
  // Plain cells carry no display formats; the last transfer's are forgotten.
  r.GetString(Table(2, 2, {}).get());
  EXPECT_EQ(r.DisplayFormat(1), "");
}

// Both text formats write a link as its anchor, and no data gives an empty string.
TEST(TextRendering, LinkAsItsAnchorAndOtherDataAsNothing) {
  auto* link = new TkuvLink;
  ComPtr<IkuvLink> keep(link);
  link->SetAnchor("http://example.org/");
  link->SetText("Example");
  TkuvOutText text(nullptr);
  TkuvOutUnicodeText unicode(nullptr);
  EXPECT_EQ(text.GetString(link), "http://example.org/");
  EXPECT_EQ(unicode.GetString(link), "http://example.org/");
  EXPECT_EQ(text.GetString(nullptr), "");
}

// BufferSize counts the terminator, so "abc" needs 4. With room for 4, "abcdef" is cut to "abc"
// plus NUL and the fifth byte stays untouched. A size of 0 writes nothing at all.
TEST(TextMedium, EightBitBufferTruncatesAndTerminates) {
  TkuvOutText r(nullptr);
  EXPECT_EQ(r.BufferSize("abc"), 4);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  r.StringToBuffer(buf, "abcdef", 4);
  EXPECT_EQ(std::string(buf, 5), std::string("abc\0x", 5));
  r.StringToBuffer(buf, "ab", 8);
  EXPECT_STREQ(buf, "ab");
  buf[0] = 'x';
  r.StringToBuffer(buf, "ab", 0);
  EXPECT_EQ(buf[0], 'x');
}

// Sizes are in bytes, with two per unit and the terminator included: "" needs 2 and "ab" needs 6.
// Seven bytes hold three whole units, so "abcd" is cut to "ab" plus the terminator and the fourth
// unit stays untouched.
TEST(TextMedium, UnicodeBufferTruncatesAndTerminates) {
  TkuvOutUnicodeText r(nullptr);
  EXPECT_EQ(r.BufferSize(""), 2);
  EXPECT_EQ(r.BufferSize("ab"), 6);
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  r.StringToBuffer(buf, "", 2);
  EXPECT_EQ(buf[0], 0);
  r.StringToBuffer(buf, "abcd", 7);  // three whole units: two characters and the terminator
  EXPECT_EQ(std::u16string(buf, 3), std::u16string(u"ab\0", 3));
  EXPECT_EQ(buf[3], u'x');
  // The ANSI text is converted through the code page.
  std::u16string out(8, u'x');
  String s = WideToAnsi(u"\u00e9t\u00e9");
  // A buffer sized by BufferSize for the ANSI text holds its UTF-16 conversion and the terminator.
  r.StringToBuffer(out.data(), s, r.BufferSize(s));
  EXPECT_EQ(out.substr(0, 4), std::u16string(u"\u00e9t\u00e9\0", 4));
}

}  // namespace

// The text formats as components of the format model: their settings, SetData over another
// program's data object and GetData into global memory, as a controller would call them.
namespace {

// Copies the whole block as GlobalSize reports it, so any bytes after a terminator are visible to
// the comparisons.
std::string BlockBytes(HGLOBAL h) {
  void* p = GlobalLock(h);
  std::string bytes(static_cast<const char*>(p), GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

// The UTF-16 units as raw bytes, two per unit in memory order. A terminator is present only if it
// is part of s.
std::string Utf16Bytes(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// A data object offering the bytes under a single clipboard format. The reference is held before
// Add, so the object is owned from the start.
ComPtr<IDataObject> Offering(CLIPFORMAT format, const std::string& bytes) {
  auto* obj = new TStandardDataObject;
  ComPtr<IDataObject> keep(obj);
  obj->Add(format, bytes);
  return keep;
}

TEST(TextFormatComponents, ConstructorSettings) {
  TkuvInText inText(nullptr);
  TkuvInUnicodeText inUnicode(nullptr);
  TkuvOutText outText(nullptr);
  TkuvOutUnicodeText outUnicode(nullptr);
  TkuvOutRtf outRtf(nullptr);
  EXPECT_EQ(inText.FormatName(), "CF_TEXT");
  EXPECT_EQ(inText.ClipFormat(), CF_TEXT);
  EXPECT_EQ(inText.PasteSpecialName(), "Text");
  EXPECT_EQ(inText.PasteSpecialResult(), "text");
  EXPECT_FALSE(inText.PlainText());
  EXPECT_EQ(inUnicode.FormatName(), "CF_UNICODETEXT");
  EXPECT_EQ(inUnicode.ClipFormat(), CF_UNICODETEXT);
  EXPECT_EQ(inUnicode.PasteSpecialName(), "Unicode Text");
  EXPECT_EQ(inUnicode.PasteSpecialResult(), "text");
  EXPECT_EQ(outText.FormatName(), "CF_TEXT");
  EXPECT_EQ(outText.DisplayStyle(), "Text");
  EXPECT_EQ(outUnicode.ClipFormat(), CF_UNICODETEXT);
  EXPECT_EQ(outUnicode.DisplayStyle(), "Text");
  EXPECT_EQ(outRtf.FormatName(), "Rich Text Format");
  EXPECT_EQ(outRtf.ClipFormat(), RegisterClipboardFormatA("Rich Text Format"));
  EXPECT_EQ(outRtf.DisplayStyle(), "Text");
  // All five formats use the content aspect and global memory.
  for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{&inText, &inUnicode, &outText, &outUnicode, &outRtf}) {
    EXPECT_EQ(f->FormatAspect(), DVASPECT_CONTENT);
    EXPECT_EQ(f->FormatTymed(), TYMED_HGLOBAL);
  }
  EXPECT_EQ(TkuvFormat::Direction(TkuvInUnicodeText::StaticClass()), dIn);
  EXPECT_EQ(TkuvFormat::Direction(TkuvOutRtf::StaticClass()), dOut);
}

// The global block count taken before is expected again once the result is released, so parsing a
// block leaves none of its own behind. The component's name reaches the cells as their CompName
// property.
TEST(TextFormatComponents, InTextParsesAnUnterminatedBlockAndNamesItself) {
  const size_t blocks = GlobalBlockCount();
  TkuvInText format(nullptr);
  format.SetName("PasteText");
  ComPtr<IUnknown> data = format.SetData(Offering(CF_TEXT, "a\tb\r\nc"));
  EXPECT_EQ(DumpCells(data.get()), "2x2: a | b / c | <>");
  EXPECT_EQ(data.As<IkuvPropCells>()->GetProperty("CompName").AsString(), "PasteText");
  data = nullptr;
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

// A block starting with NUL, or an empty block, gives no data. In plain-text mode the text stops
// at the first NUL, a block of only NUL gives one empty cell, and an unnamed component still sets
// CompName as a string.
TEST(TextFormatComponents, InTextPlainTextAndEmptyText) {
  TkuvInText format(nullptr);
  EXPECT_FALSE(format.SetData(Offering(CF_TEXT, std::string("\0xyz", 4))));
  EXPECT_FALSE(format.SetData(Offering(CF_TEXT, "")));
  format.SetPlainText(true);
  ComPtr<IUnknown> data = format.SetData(Offering(CF_TEXT, std::string("a\tb\nc\0junk", 10)));
  EXPECT_EQ(DumpCells(data.get()), "1x1: a\\tb\\nc");
  data = format.SetData(Offering(CF_TEXT, std::string("\0", 1)));
  EXPECT_EQ(DumpCells(data.get()), "1x1: ");
  EXPECT_EQ(data.As<IkuvPropCells>()->GetProperty("CompName").VType(), varString);
}

// Only CF_TEXT is read, so an offer of Unicode text alone gives nothing. No data object gives
// nothing too.
TEST(TextFormatComponents, InTextWithoutItsFormatYieldsNothing) {
  TkuvInText format(nullptr);
  EXPECT_FALSE(format.SetData(Offering(CF_UNICODETEXT, Utf16Bytes(u"x"))));
  EXPECT_FALSE(format.SetData(nullptr));
}

// The UTF-16 text is converted to the ANSI code page and then parsed like CF_TEXT. In plain-text
// mode it stops at the first NUL unit.
TEST(TextFormatComponents, InUnicodeTextConvertsToTheAnsiPage) {
  TkuvInUnicodeText format(nullptr);
  format.SetName("PasteUnicode");
  // No terminator: the text ends with the block.
  ComPtr<IUnknown> data = format.SetData(Offering(CF_UNICODETEXT, Utf16Bytes(u"caf\u00e9\tx\r\n\u4e2d")));
  EXPECT_EQ(DumpCells(data.get()), "2x2: " + WideToAnsi(u"caf\u00e9") + " | x / " + WideToAnsi(u"\u4e2d") + " | <>");
  EXPECT_EQ(data.As<IkuvPropCells>()->GetProperty("CompName").AsString(), "PasteUnicode");
  format.SetPlainText(true);
  data = format.SetData(Offering(CF_UNICODETEXT, Utf16Bytes(std::u16string(u"a\nb\0c", 5))));
  EXPECT_EQ(DumpCells(data.get()), "1x1: a\\nb");
}

// Cell (1, 1) is left unassigned, so it is written as an empty field before the final line break.
ComPtr<IUnknown> TwoByTwo() {
  auto* cells = new TkuvCells(2, 2);
  ComPtr<IUnknown> keep(cells->AsUnknown());
  cells->SetValue(0, 0, Variant("a"));
  cells->SetValue(1, 0, Variant(int32_t(1)));
  cells->SetValue(0, 1, Variant("\xe9"));
  return keep;
}

// Ten bytes: "a\t1\r\n" is five, the second row's byte, tab and CR LF are four, and the terminator
// is one.
TEST(TextFormatComponents, OutTextAllocatesExactlyTheTextAndItsTerminator) {
  TkuvOutText format(nullptr);
  STGMEDIUM medium;
  ASSERT_EQ(format.GetData(TwoByTwo(), format.FormatEtc(), medium, false), S_OK);
  EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(BlockBytes(medium.hGlobal), std::string("a\t1\r\n\xe9\t\r\n\0", 10));
  ReleaseStgMedium(&medium);
}

TEST(TextFormatComponents, OutTextBlockHoldsTheRenderedTextAndItsTerminator) {
  // The block is written as the text is made: the same bytes as the rendered text, for a
  // single cell, a few rows and a table whose text outgrows the block many times.
  const Variant values[] = {Variant("x\ny"), Variant(1.5), Variant(int32_t(-7)), Variant(String("a\0b", 3)),
                            Variant(), Variant::Date(45000.25), Variant("'q"), Variant(true)};
  // Twenty thousand rows give a text many times larger than any small starting block.
  for (Integer rows : {1, 3, 20000}) {
    SCOPED_TRACE(rows);
    // A single row gets a single column, so the bare lone-cell rule is covered too.
    const Integer cols = rows == 1 ? 1 : 3;
    auto* cells = new TkuvHeadedCells(cols, rows);
    ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
    if (cols > 1) {
      cells->SetTitle(0, "Name");
      cells->SetTitle(2, "tab\there");
      cells->SetDisplayFormat(1, "Text", Variant("0.00"));
    }
    for (Integer r = 0; r < rows; ++r)
      for (Integer c = 0; c < cols; ++c) cells->SetValue(c, r, values[static_cast<size_t>(r * 5 + c) % std::size(values)]);
    TkuvOutText format(nullptr);
    const String text = format.GetString(cells->AsUnknown());
    STGMEDIUM medium;
    ASSERT_EQ(format.GetData(ComPtr<IUnknown>(cells->AsUnknown()), format.FormatEtc(), medium, false), S_OK);
    EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(BlockBytes(medium.hGlobal), text + '\0');
    ReleaseStgMedium(&medium);
  }
}

// Two rows of UTF-16 and a terminator. A table with no rows gives a block holding only the
// two-byte terminator.
TEST(TextFormatComponents, OutUnicodeTextWritesUtf16) {
  TkuvOutUnicodeText format(nullptr);
  STGMEDIUM medium;
  ASSERT_EQ(format.GetData(TwoByTwo(), format.FormatEtc(), medium, false), S_OK);
  EXPECT_EQ(BlockBytes(medium.hGlobal), Utf16Bytes(std::u16string(u"a\t1\r\n\u00e9\t\r\n\0", 10)));
  ReleaseStgMedium(&medium);
  auto* empty = new TkuvCells(3, 0);
  ComPtr<IUnknown> keep(empty->AsUnknown());
  ASSERT_EQ(format.GetData(keep, format.FormatEtc(), medium, false), S_OK);
  EXPECT_EQ(BlockBytes(medium.hGlobal), std::string(2, '\0'));
  ReleaseStgMedium(&medium);
}

// Copied as text and pasted back, every string comes back as it was, in its own cell: quotes
// leading, trailing and inside, of both kinds, tabs and line breaks.
TEST(TextFormatComponents, StringsRoundTripThroughBothTextFormats) {
  const char* values[] = {
      "'70s",          "\"quoted\" word", "it's",      "say \"hi\"", "end'",        "end\"",
      "\"",            "'",               "''",        "\"\"",       "'a'",         "\"a\"",
      "a\tb",          "\ttab first",     "line\nfeed", "cr\rlf\r\n", "\"\n\"",     "'x\ty'",
      "plain",         "caf\xe9",         "\"'mixed'\"", " lead",    "trail ",      "a\"\"b",
  };
  const Integer count = static_cast<Integer>(std::size(values));
  // Every value once in each column, so that each stands before a tab and at a line end.
  auto* cells = new TkuvCells(3, count);
  ComPtr<IUnknown> keep(cells->AsUnknown());
  for (Integer r = 0; r < count; ++r)
    for (Integer c = 0; c < 3; ++c) cells->SetValue(c, r, Variant(values[(r + c) % count]));
  TkuvOutText outText(nullptr);
  TkuvOutUnicodeText outUnicode(nullptr);
  TkuvInText inText(nullptr);
  TkuvInUnicodeText inUnicode(nullptr);
  struct {
    const char* name;
    TkuvOutText* out;
    TkuvInText* in;
  } ways[] = {{"text", &outText, &inText}, {"unicode text", &outUnicode, &inUnicode}};
  for (const auto& way : ways) {
    STGMEDIUM medium;
    ASSERT_EQ(way.out->GetData(keep, way.out->FormatEtc(), medium, false), S_OK) << way.name;
    const std::string bytes = BlockBytes(medium.hGlobal);
    ReleaseStgMedium(&medium);
    // The bytes are offered under the output format's own clipboard format and parsed back with
    // the matching input format.
    ComPtr<IkuvCells> back = way.in->SetData(Offering(way.out->FormatEtc().cfFormat, bytes)).As<IkuvCells>();
    ASSERT_TRUE(back) << way.name;
    ASSERT_EQ(back->ColCount(), 3) << way.name;
    ASSERT_EQ(back->RowCount(), count) << way.name;
    for (Integer r = 0; r < count; ++r)
      for (Integer c = 0; c < 3; ++c)
        EXPECT_EQ(DumpValue(back->GetValue(c, r)), DumpValue(cells->GetValue(c, r)))
            << way.name << " at " << c << "," << r;
  }
}

// With the last argument true, GetData writes into the caller's block without growing it. Four
// bytes hold "a\t1" and its terminator, and seven bytes hold three UTF-16 units ("a", tab,
// terminator) while the odd last byte keeps its fill.
TEST(TextFormatComponents, GetHereTruncatesAndTerminates) {
  struct {
    const char* name;
    TkuvOutText* format;
    size_t blockSize;
    std::string expected;
  } cases[] = {
      {"text", new TkuvOutText(nullptr), 4, std::string("a\t1\0", 4)},
      {"unicode", new TkuvOutUnicodeText(nullptr), 7, Utf16Bytes(std::u16string(u"a\t\0", 3)) + '\x55'},
  };
  for (auto& c : cases) {
    std::unique_ptr<TkuvOutText> owned(c.format);
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, c.blockSize);
    std::memset(GlobalLock(medium.hGlobal), 0x55, c.blockSize);
    GlobalUnlock(medium.hGlobal);
    ASSERT_EQ(c.format->GetData(TwoByTwo(), c.format->FormatEtc(), medium, true), S_OK) << c.name;
    EXPECT_EQ(BlockBytes(medium.hGlobal), c.expected) << c.name;
    ReleaseStgMedium(&medium);
  }
}

// The medium is left uninitialised, and GetData is expected to clear its tymed and handle when it
// refuses a format. The three refused requests are the wrong clipboard format, a stream medium and
// the icon aspect.
TEST(TextFormatComponents, WrongFormatEtcLeavesTheMediumAlone) {
  TkuvOutText format(nullptr);
  STGMEDIUM medium;
  const FORMATETC asked[] = {MakeFormatEtc(CF_UNICODETEXT), MakeFormatEtc(CF_TEXT, TYMED_ISTREAM),
                             MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, -1, DVASPECT_ICON)};
  for (const FORMATETC& fe : asked) {
    EXPECT_EQ(format.GetData(TwoByTwo(), fe, medium, false), DV_E_FORMATETC);
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    EXPECT_EQ(medium.hGlobal, nullptr);
  }
}

// RTF for a link is a block holding a single NUL byte.
TEST(TextFormatComponents, RtfForLinksIsAnEmptyDocument) {
  TkuvOutRtf format(nullptr);
  auto* link = new TkuvLink;
  ComPtr<IUnknown> keep(static_cast<IkuvLink*>(link));
  link->SetAnchor("http://example.org/");
  STGMEDIUM medium;
  ASSERT_EQ(format.GetData(keep, format.FormatEtc(), medium, false), S_OK);
  EXPECT_EQ(BlockBytes(medium.hGlobal), std::string(1, '\0'));
  ReleaseStgMedium(&medium);
}

}  // namespace
