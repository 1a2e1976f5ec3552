// kuvclip run as a user runs it: exit codes, what it prints and the files it writes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "rtl/codepage.h"
#include "support/compound_file_helpers.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

const std::string kKuvclip = std::string(KUV_BUILD_DIR) + "/apps/kuvclip/kuvclip";

// A typed table in the layout kuvclip writes, so that a round trip gives the same bytes.
// Only types a BIFF8 worksheet keeps: text, integers, doubles with a fraction, dates (with
// and without a time), money, truth values and empty cells.
const char* const kTypedJson =
    "{\n"
    "  \"rows\": [\n"
    "    [\"Tea \xE6\x8A\xB9\xE8\x8C\xB6\", {\"date\": \"2024-02-29\"}, {\"money\": \"3.20\"}, 12, 2.5, true],\n"
    "    [\"caf\xC3\xA9\", {\"date\": \"1899-12-30T06:00:00\"}, {\"money\": \"-0.0001\"}, -7, 1e-07, false],\n"
    "    [null, {\"date\": \"2026-12-13T23:59:59\"}, null, 2147483647, -1234.5678, null]\n"
    "  ]\n"
    "}\n";

// A headed table with column layout, as .kuvcells keeps it.
const char* const kHeadedJson =
    "{\n"
    "  \"columns\": [\n"
    "    {\"title\": \"Item\", \"width\": 160, \"alignment\": \"left\"},\n"
    "    {\"title\": \"Price\", \"width\": 64, \"alignment\": \"right\"},\n"
    "    {\"title\": \"Sold\", \"width\": 0, \"alignment\": \"center\"}\n"
    "  ],\n"
    "  \"rows\": [\n"
    "    [\"Tea\", {\"money\": \"4.20\"}, {\"date\": \"2026-01-05\"}],\n"
    "    [\"line\\nbreak\\ttab\", {\"smallint\": -3}, {\"byte\": 200}],\n"
    "    [{\"single\": 1.5}, {\"error\": 2015}, \"\xE2\x82\xAC\"]\n"
    "  ]\n"
    "}\n";

const char* const kTsvCrLf = "Item\tPrice\tDate\r\nTea \xE6\x8A\xB9\xE8\x8C\xB6\t4.20 \xE2\x82\xAC\t2026-01-05\r\n\tempty first\t\r\n";

class KuvclipTest : public ::testing::Test {
 protected:
  ProgramResult Run(std::vector<std::string> args) { return RunProgram(kKuvclip, args); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir / name;
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }
  // The names in the folder, to see that no temporary file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.Path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  // Each row of a workbook's first sheet as xlrd reads it: cells as type:value:Format (a
  // Python expression of the workbook b and the cell c), apart by |.
  static ProgramResult XlrdRows(const std::string& path, const std::string& format) {
    return RunProgram("/usr/bin/python3",
                      {"-c",
                       "import sys, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                       "s = b.sheet_by_index(0)\n"
                       "for r in range(s.nrows):\n"
                       "  print('|'.join('%d:%r:%s' % (c.ctype, c.value, " + format + ") for c in s.row(r)))\n",
                       path});
  }
  // IN -> MID -> OUT with kuvclip convert; OUT's bytes.
  std::string RoundTrip(const std::string& in, const std::string& mid, const std::string& out) {
    ProgramResult a = Run({"--codepage", "65001", "convert", in, dir / mid});
    EXPECT_EQ(a.ExitCode, 0) << a.Errors;
    ProgramResult b = Run({"--codepage", "65001", "convert", dir / mid, dir / out});
    EXPECT_EQ(b.ExitCode, 0) << b.Errors;
    return ReadWholeFile(dir / out);
  }

  TempFolder dir;
};

TEST_F(KuvclipTest, JsonThroughAWorkbookKeepsTypesAndValues) {
  std::string in = Write("typed.json", kTypedJson);
  EXPECT_EQ(RoundTrip(in, "typed.xls", "back.json"), kTypedJson);
}

// A column that mixes dates, money and plain numbers keeps every cell typed in a workbook.
TEST_F(KuvclipTest, MixedColumnsThroughAWorkbookKeepEveryType) {
  const char* const mixed =
      "{\n"
      "  \"rows\": [\n"
      "    [{\"date\": \"2024-01-01\"}, {\"money\": \"4.20\"}],\n"
      "    [3, {\"date\": \"2024-02-29T13:45:00\"}],\n"
      "    [{\"money\": \"-1.50\"}, 2.5],\n"
      "    [{\"date\": \"1899-12-30T06:00:00\"}, true]\n"
      "  ]\n"
      "}\n";
  std::string in = Write("mixed.json", mixed);
  EXPECT_EQ(RoundTrip(in, "mixed.xls", "back.json"), mixed);
}

TEST_F(KuvclipTest, CellsFileKeepsTypesTitlesWidthsAndAlignments) {
  std::string in = Write("headed.json", kHeadedJson);
  EXPECT_EQ(RoundTrip(in, "headed.kuvcells", "back.json"), kHeadedJson);
}

TEST_F(KuvclipTest, TextThroughEachFormatComesBackAsItWas) {
  std::string in = Write("table.tsv", kTsvCrLf);
  for (const char* mid : {"mid.kuvcells", "mid.xls", "mid.txt", "mid.json"})
    EXPECT_EQ(RoundTrip(in, mid, "back.tsv"), kTsvCrLf) << "through " << mid;
}

TEST_F(KuvclipTest, LargeFilesAreWrittenWholeToTheLastByte) {
  // Files of megabytes go from the block to the disk in aligned pieces and their tails the
  // usual way: every byte must arrive, whatever the size's remainder.
  std::string text;
  // About 2.5 MB in 40,000 rows (a worksheet holds 65,536).
  for (int r = 0; text.size() < (size_t{5} << 20) / 2; ++r)
    text += "row " + std::to_string(r) + "\t" + std::to_string(r * 7919 % 100003) +
            "\tcaf\xC3\xA9 au lait, th\xC3\xA9 vert et chocolat chaud\r\n";
  const std::string last = "\tend\t.\r\n";
  // Sizes of a whole number of 4096-byte blocks, one byte more and one byte less.
  const size_t whole = (4096 - (text.size() + last.size()) % 4096) % 4096;
  for (size_t tail : {whole, whole + 1, whole + 4095}) {
    std::string table = text + std::string(tail, 'x') + last;
    SCOPED_TRACE(table.size());
    std::string in = Write("big.tsv", table);
    // Sizes and the first differing byte, not megabytes of text, when they differ.
    auto expectTable = [&](const std::string& got) {
      EXPECT_EQ(got.size(), table.size());
      const auto diff = std::mismatch(got.begin(), got.end(), table.begin(), table.end());
      EXPECT_EQ(diff.first - got.begin(), static_cast<std::ptrdiff_t>(std::min(got.size(), table.size())));
    };
    expectTable(RoundTrip(in, "big.xls", "back.tsv"));
    ASSERT_EQ(Run({"--codepage", "65001", "convert", in, dir / "copy.txt"}).ExitCode, 0);
    expectTable(ReadWholeFile(dir / "copy.txt"));
  }
}

TEST_F(KuvclipTest, HtmlTablesInAndOut) {
  // Written as HTML and read back, every type comes back through the typed values.
  std::string in = Write("typed.json", kTypedJson);
  EXPECT_EQ(RoundTrip(in, "typed.html", "back.json"), kTypedJson);
  const std::string html = ReadWholeFile(dir / "typed.html");
  EXPECT_EQ(html.rfind("<html>", 0), 0u) << html.substr(0, 80);
  EXPECT_NE(html.find("<td sdval=\"12\" sdnum=\"1033;\">12</td>"), std::string::npos) << html;
  // A page's table with spans and entities, offered as a browser offers it.
  std::string page = Write("page.htm",
                           "<!DOCTYPE html><html><body><p>Prices</p><table>"
                           "<tr><th>Item</th><th>Price</th></tr>"
                           "<tr><td rowspan=2>Tea &amp; cake</td><td>4</td></tr><tr><td>5</td></tr>"
                           "</table></body></html>");
  ProgramResult r = Run({"--codepage", "65001", "convert", page, dir / "page.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "page.json"),
            "{\n  \"columns\": [\n    {\"title\": \"Item\", \"width\": 32, \"alignment\": \"left\"},\n"
            "    {\"title\": \"Price\", \"width\": 32, \"alignment\": \"left\"}\n  ],\n"
            "  \"rows\": [\n    [\"Tea & cake\", \"4\"],\n    [null, \"5\"]\n  ]\n}\n");
  ProgramResult f = Run({"formats", page});
  ASSERT_EQ(f.ExitCode, 0) << f.Errors;
  EXPECT_NE(f.Output.find("TkuvInHtml                HTML Format"), std::string::npos) << f.Output;
}

TEST_F(KuvclipTest, RichTextIsATableInTheCodePage) {
  std::string in = Write("table.tsv", kTsvCrLf);
  ProgramResult r = Run({"--codepage", "65001", "convert", in, dir / "out.rtf"});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  std::string rtf = ReadWholeFile(dir / "out.rtf");
  // A table row with cell boundaries, its letters above 127 as Unicode escapes (the text is
  // UTF-8 under code page 65001).
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg65001\\uc1\r\n", 0), 0u) << rtf;
  EXPECT_NE(rtf.find("\\cellx975\\cellx1950\\cellx2925\\ql \r\n"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\intbl Tea \\u25273\\'3f\\u-31946\\'3f\\cell 4.20 \\u8364\\'3f\\cell 2026-01-05\\cell \\row"),
            std::string::npos)
      << rtf;
}

TEST_F(KuvclipTest, ShowPrintsTypesPropertiesAndColumnLayout) {
  std::string in = Write("headed.json", kHeadedJson);
  ProgramResult r = Run({"--codepage", "65001", "show", in});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Output,
            in + ": TkuvHeadedCells, 3 columns x 3 rows\n"
            "property CompName = kuvInCells\n"
            "column 1: title \"Item\", width 160, left\n"
            "column 2: title \"Price\", width 64, right\n"
            "column 3: title \"Sold\", width 0, center\n"
            "   Item              Price          Sold\n"
            "1  Tea               4.20 (money)   2026-01-05 (date)\n"
            "2  line\\nbreak\\ttab  -3 (smallint)  200 (byte)\n"
            "3  1.5 (single)      2015 (error)   \xE2\x82\xAC\n");
}

TEST_F(KuvclipTest, ShowOfTextNamesTheFormatThatReadIt) {
  std::string in = Write("table.tsv", kTsvCrLf);
  ProgramResult r = Run({"--codepage", "65001", "show", in});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  // Under UTF-8 the 8-bit text is read first: it holds the file's own bytes.
  EXPECT_NE(r.Output.find(": TkuvCells, 3 columns x 3 rows\nproperty CompName = kuvInText\n"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("3  (empty)   empty first  (empty)\n"), std::string::npos) << r.Output;

  ProgramResult plain = Run({"--codepage", "65001", "--plain", "show", in});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Errors;
  EXPECT_NE(plain.Output.find("TkuvCells, 1 column x 1 row\n"), std::string::npos) << plain.Output;
}

TEST_F(KuvclipTest, FormatsListsOfferAcceptanceAndOutgoingFormats) {
  std::string in = Write("table.tsv", kTsvCrLf);
  ProgramResult r = Run({"--codepage", "1252", "formats", in});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  const std::string& out = r.Output;
  EXPECT_NE(out.find("offered for " + in + ":\n  CF_UNICODETEXT\n  CF_TEXT\n"), std::string::npos) << out;
  size_t unicode = out.find("TkuvInUnicodeText");
  size_t text = out.find("TkuvInText ");
  ASSERT_NE(unicode, std::string::npos) << out;
  ASSERT_NE(text, std::string::npos) << out;
  EXPECT_LT(out.find("TkuvInCells"), unicode);
  EXPECT_EQ(out.find("accepts, chosen"), out.find("accepts", unicode)) << out;
  EXPECT_NE(out.find("accepts\n", text), std::string::npos) << out;
  EXPECT_NE(out.find("TkuvInHDrop               (not part of kuvclip)"), std::string::npos) << out;
  EXPECT_NE(out.find("offered on the clipboard after copying the result:\n  Biff8\n  Rich Text Format\n"
                     "  CF_UNICODETEXT\n  CF_TEXT\n  KuvCells\n"),
            std::string::npos)
      << out;
}

TEST_F(KuvclipTest, WorkbooksAreOfferedByTheirStream) {
  std::string json = Write("t.json", kTypedJson);
  ASSERT_EQ(Run({"convert", json, dir / "t.xls"}).ExitCode, 0);
  ProgramResult r = Run({"formats", dir / "t.xls"});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_NE(r.Output.find("offered for " + (dir / "t.xls") + ":\n  Biff8\n"), std::string::npos) << r.Output;
  ProgramResult biff5 = Run({"--format", "Biff5", "show", dir / "t.xls"});
  EXPECT_EQ(biff5.ExitCode, 1);
  EXPECT_EQ(biff5.Errors, "kuvclip: " + (dir / "t.xls") + ": cannot be offered as Biff5 (only as Biff8)\n");
}

TEST_F(KuvclipTest, Biff5WorkbooksAreOfferedAsBiff5) {
  using namespace std::string_literals;
  std::string book;
  auto rec = [&](uint16_t code, std::string data) {
    book += static_cast<char>(code & 0xFF);
    book += static_cast<char>(code >> 8);
    book += static_cast<char>(data.size() & 0xFF);
    book += static_cast<char>(data.size() >> 8);
    book += data;
  };
  rec(0x0809, "\x00\x05\x05\x00\x00\x00\x00\x00"s);  // BIFF5 globals
  rec(0x000A, "");
  rec(0x0809, "\x00\x05\x10\x00\x00\x00\x00\x00"s);  // worksheet
  rec(0x0200, "\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"s);
  rec(0x0204, "\x00\x00\x00\x00\x00\x00\x03\x00old"s);
  rec(0x000A, "");
  std::string in = Write("old.xls", BuildCompoundFile({{"Book", book}}));
  ProgramResult r = Run({"--trace", "show", in});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_NE(r.Errors.find("trace: offered on the clipboard: Biff5 ("), std::string::npos) << r.Errors;
  EXPECT_NE(r.Errors.find("trace: paste: TkuvInBiff5 accepts it first"), std::string::npos) << r.Errors;
  EXPECT_EQ(r.Output, in + ": TkuvCells, 1 column x 1 row\nproperty CompName = kuvInBiff5\n   1\n1  old\n");
}

// Peers: a workbook xlwt wrote reads with its types, and xlrd reads ours with its types.
TEST_F(KuvclipTest, WorkbooksOfPeersAndForPeers) {
  const std::string xlwt = std::string(KUV_TEST_DATA_DIR) + "/biff/xlwt_types.xls";
  ProgramResult shown = Run({"--codepage", "65001", "show", xlwt});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Errors;
  for (const char* expected :
       {"TkuvColumnarCells, 10 columns x 5 rows\nproperty CompName = kuvInBiff8\n",
        // Dates, times and euros keep the workbook's formats; dollars are the locale's money.
        "column 3: width 32, left, Text format dd\"/\"mm\"/\"yyyy, Biff8 format dd/mm/yyyy\n",
        "column 5: width 32, left, Text format h\":\"nn, Biff8 format h:mm\n",
        "column 6: width 32, left\n",
        "column 7: width 32, left, Text format #,##0.00 \"\xE2\x82\xAC\", Biff8 format #,##0.00 [$\xE2\x82\xAC-1]\n",
        "2  42 (integer) ",
        " 2024-02-29 (date) ", " 1999-12-31T23:30:00 (date) ", " 1234.50 (money) ", " 99.99 (money) ",
        " true (boolean) ", " caf\xC3\xA9 \xD0\x96\xE2\x82\xAC"})
    EXPECT_NE(shown.Output.find(expected), std::string::npos) << expected << "\n" << shown.Output;

  std::string json = Write("t.json", "[[\"Tea\", {\"date\": \"2024-02-29\"}, {\"money\": \"3.20\"}, 12, 2.5, true]]");
  ASSERT_EQ(Run({"convert", json, dir / "t.xls"}).ExitCode, 0);
  // Cell type, value and number format index of each cell, as xlrd sees them.
  ProgramResult xlrd = XlrdRows(dir / "t.xls", "b.xf_list[c.xf_index].format_key");
  ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Errors;
  // Text; a date (45351 = 29 Feb 2024) under the custom format 164; money under the locale's
  // money format 165; numbers; a truth value.
  EXPECT_EQ(xlrd.Output, "1:'Tea':0|3:45351.0:164|2:3.2:165|2:12.0:0|2:2.5:0|4:1:0\n");
}

// A workbook made from text holds what a spreadsheet program reads from that text: numbers,
// money (with its currency) and dates typed, titles and other texts as they are.
TEST_F(KuvclipTest, TextFilesBecomeTypedWorkbooks) {
  std::string in = Write("prices.tsv",
                         "Item\tPrice\tValid from\tCount\tCode\tMixed\r\n"
                         "Tea\t4.20 \xE2\x82\xAC\t2026-01-05\t12\t007\t1.5\r\n"
                         "Cake\t18.90 \xE2\x82\xAC\t2026-02-01 13:45\t-3\t010\t2026-01-05\r\n");
  ASSERT_EQ(Run({"--codepage", "65001", "convert", in, dir / "prices.xls"}).ExitCode, 0);
  ProgramResult xlrd = XlrdRows(dir / "prices.xls", "b.format_map[b.xf_list[c.xf_index].format_key].format_str");
  ASSERT_EQ(xlrd.ExitCode, 0) << xlrd.Errors;
  // Money keeps the euro it was written with (its title shares the column's cell format); a
  // column of dates and date-times is no column of one kind and stays text, as do codes with
  // leading zeros and a mixed column.
  EXPECT_EQ(xlrd.Output,
            "1:'Item':General|1:'Price':#,##0.00 [$\xE2\x82\xAC-409]|1:'Valid from':General|1:'Count':General|1:'Code':General|1:'Mixed':General\n"
            "1:'Tea':General|2:4.2:#,##0.00 [$\xE2\x82\xAC-409]|1:'2026-01-05':General|2:12.0:General|1:'007':General|1:'1.5':General\n"
            "1:'Cake':General|2:18.9:#,##0.00 [$\xE2\x82\xAC-409]|1:'2026-02-01 13:45':General|2:-3.0:General|1:'010':General|1:'2026-01-05':General\n");
  // Through the workbook and back the text is what it was.
  ASSERT_EQ(Run({"--codepage", "65001", "convert", dir / "prices.xls", dir / "back.tsv"}).ExitCode, 0);
  EXPECT_EQ(ReadWholeFile(dir / "back.tsv"), ReadWholeFile(in));
}

TEST_F(KuvclipTest, FormatOptionChoosesTheClipboardFormat) {
  std::string in = Write("table.tsv", "caf\xC3\xA9\t\xE6\x8A\xB9\r\n");
  // For OUT: read CF_TEXT, 8-bit text in code page 1252, which lacks the second character.
  ProgramResult r = Run({"--codepage", "1252", "--format", "CF_TEXT", "convert", in, dir / "out.txt"});
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "out.txt"), "caf\xC3\xA9\t?\r\n");
  EXPECT_NE(r.Errors.find("warning: " + in + ": characters outside code page 1252 became '?'"),
            std::string::npos)
      << r.Errors;
  // For IN: only CF_TEXT offered, and under UTF-8 the 8-bit text format reads it (the
  // clipboard makes Unicode text of it too, which a Western page would read first).
  ProgramResult t = Run({"--codepage", "65001", "--trace", "--format", "CF_TEXT", "convert", in, dir / "out.xls"});
  ASSERT_EQ(t.ExitCode, 0) << t.Errors;
  EXPECT_NE(t.Errors.find("trace: offered on the clipboard: CF_TEXT ("), std::string::npos) << t.Errors;
  EXPECT_NE(t.Errors.find("trace: paste: TkuvInText accepts it first"), std::string::npos) << t.Errors;
  EXPECT_NE(t.Errors.find("trace: rendered: Biff8 ("), std::string::npos) << t.Errors;
}

TEST_F(KuvclipTest, TextUnderUtf8IsTheSameFromEitherTextFormat) {
  // Text files are written from CF_TEXT under UTF-8 unless a format is asked for: the bytes
  // must be those of CF_UNICODETEXT, also for cells whose 8-bit text is not UTF-8 (written
  // under 1252).
  std::string in = Write("table.tsv", "caf\xC3\xA9\t\xE6\x8A\xB9\r\nplain\t\xF0\x9F\x98\x80\r\n");
  ProgramResult latin = Run({"--codepage", "1252", "convert", in, dir / "latin.kuvcells"});
  ASSERT_EQ(latin.ExitCode, 0) << latin.Errors;
  const std::pair<std::string, std::string> cases[] = {
      {in, "caf\xC3\xA9\t\xE6\x8A\xB9\r\nplain\t\xF0\x9F\x98\x80\r\n"},
      {dir / "latin.kuvcells", "caf\xEF\xBF\xBD\t?\r\nplain\t?\r\n"},
  };
  for (const auto& [source, text] : cases) {
    ProgramResult a = Run({"--codepage", "65001", "convert", source, dir / "a.txt"});
    ProgramResult b = Run({"--codepage", "65001", "--format", "CF_UNICODETEXT", "convert", source, dir / "b.txt"});
    ASSERT_EQ(a.ExitCode, 0) << a.Errors;
    ASSERT_EQ(b.ExitCode, 0) << b.Errors;
    EXPECT_EQ(ReadWholeFile(dir / "a.txt"), text) << source;
    EXPECT_EQ(ReadWholeFile(dir / "b.txt"), text) << source;
  }
}

TEST_F(KuvclipTest, TextUnderUtf8IsReadTheSameFromEitherTextFormat) {
  // convert reads text in from CF_TEXT under UTF-8 unless a format is asked for: the table
  // must be the one CF_UNICODETEXT gives, cell for cell.
  const std::string texts[] = {
      "caf\xC3\xA9\t\xE6\x8A\xB9\r\nplain\t\xF0\x9F\x98\x80\r\n",
      "\xEF\xBB\xBFwith mark\tx\ny\t\n",
      "\"quoted\ttab\"\t'70s\t\"unclosed\r\n\"a \"\"b\"\"\"\t\t\tlast\r",
      "one\r\rtwo\n\nthree",
      "a long field of more than twelve bytes\tshort\tabcdefghijkl\tabcdefghijklm\n",
  };
  for (const std::string& text : texts) {
    std::string in = Write("table.tsv", text);
    ProgramResult a = Run({"--codepage", "65001", "--trace", "convert", in, dir / "a.kuvcells"});
    ProgramResult b = Run({"--codepage", "65001", "--format", "CF_UNICODETEXT", "convert", in,
                           dir / "b.kuvcells"});
    ASSERT_EQ(a.ExitCode, 0) << a.Errors;
    ASSERT_EQ(b.ExitCode, 0) << b.Errors;
    EXPECT_NE(a.Errors.find("trace: paste: TkuvInText accepts it first"), std::string::npos) << a.Errors;
    EXPECT_EQ(ReadWholeFile(dir / "a.kuvcells"), ReadWholeFile(dir / "b.kuvcells")) << text;
  }
}

TEST_F(KuvclipTest, CodePageFollowsTheLocale) {
  // One cell: the text formats write a single cell without a line break.
  std::string in = Write("table.tsv", "\xE6\x8A\xB9\xE8\x8C\xB6\r\n");
  const char* old = getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  ProgramResult utf8 = Run({"convert", in, dir / "utf8.txt"});
  setenv("LC_ALL", "C", 1);
  ProgramResult ansi = Run({"convert", in, dir / "ansi.txt"});
  // Named but maybe not installed: the name's charset still chooses the page.
  setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  ProgramResult latin1 = Run({"convert", in, dir / "latin1.txt"});
  if (old) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
  ASSERT_EQ(utf8.ExitCode, 0) << utf8.Errors;
  EXPECT_EQ(utf8.Errors, "");
  EXPECT_EQ(ReadWholeFile(dir / "utf8.txt"), "\xE6\x8A\xB9\xE8\x8C\xB6");
  ASSERT_EQ(ansi.ExitCode, 0) << ansi.Errors;
  EXPECT_NE(ansi.Errors.find("code page 1252"), std::string::npos) << ansi.Errors;
  EXPECT_EQ(ReadWholeFile(dir / "ansi.txt"), "??");
  ASSERT_EQ(latin1.ExitCode, 0) << latin1.Errors;
  EXPECT_NE(latin1.Errors.find("code page 28591"), std::string::npos) << latin1.Errors;
}

// Bad input: one line on stderr naming the file and the problem, exit code 1, and OUT left
// as it was (here: absent, or its old contents).
// Text files as spreadsheet programs save them ("Unicode text": UTF-16 with its byte order
// mark, either order) and UTF-8 with a mark read as the same table as plain UTF-8.
TEST_F(KuvclipTest, UnicodeTextFilesWithAByteOrderMark) {
  const std::u16string table = u"Stra\u00DFe\t\u0141\u00F3d\u017A\r\n\u6F22\u5B57\t\U0001F600\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t u : table) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  const std::string utf8 = WideToUtf8(table);
  ASSERT_EQ(Run({"--codepage", "65001", "convert", Write("plain.txt", utf8), dir / "plain.kuvcells"}).ExitCode, 0);
  const std::string expected = ReadWholeFile(dir / "plain.kuvcells");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"utf16le.txt", le}, {"utf16be.txt", be}, {"utf8bom.txt", "\xEF\xBB\xBF" + utf8}};
  for (const auto& c : cases) {
    ProgramResult r = Run({"--codepage", "65001", "convert", Write(c.name, c.bytes), dir / "out.kuvcells"});
    ASSERT_EQ(r.ExitCode, 0) << c.name << ": " << r.Errors;
    EXPECT_EQ(ReadWholeFile(dir / "out.kuvcells"), expected) << c.name;
    ProgramResult text = Run({"--codepage", "65001", "convert", dir / c.name, dir / "out.txt"});
    ASSERT_EQ(text.ExitCode, 0) << c.name << ": " << text.Errors;
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), utf8) << c.name;
  }
}

TEST_F(KuvclipTest, BadInputIsOneLineAndNoPartialOutput) {
  std::string tsv = Write("ok.tsv", "a\tb\r\n");
  std::string json = Write("ok.json", kTypedJson);
  ASSERT_EQ(Run({"convert", json, dir / "good.xls"}).ExitCode, 0);
  std::string workbook = ReadWholeFile(dir / "good.xls");
  // The globals BOF of a BIFF8 workbook stream; version 7 is no BIFF version.
  const std::string bof("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
  size_t at = workbook.find(bof);
  ASSERT_NE(at, std::string::npos);
  std::string wrongVersion = workbook;
  wrongVersion[at + 5] = 7;
  std::string cellsBlock = "TPF0\x10TkuvCellsWrapper\x00\x08" "ColCount\x03";
  std::string wide257 = "[[";
  for (int i = 0; i < 257; ++i) wide257 += i ? ",1" : "1";
  wide257 += "]]";

  struct Case {
    const char* name;
    std::string in;   // file name in the folder (written when bytes are given)
    std::string bytes;
    std::string out;  // file name in the folder
    std::string error;  // the line after "kuvclip: <IN or OUT path>: "
    bool errorNamesOut;
  };
  const Case cases[] = {
      {"missing", "missing.tsv", "", "o.xls", "No such file or directory", false},
      {"unknown in", "table.csv", "a,b\n", "o.xls", "unknown extension .csv (expected .txt, .tsv, .xls, .kuvcells, .rtf, .json, .html or .htm)", false},
      {"unknown out", "ok.tsv", "", "o.ods", "unknown extension .ods (expected .txt, .tsv, .xls, .kuvcells, .rtf, .json, .html or .htm)", true},
      {"rtf in", "in.rtf", "{\\rtf1}", "o.txt", "rich text is an output format only (the package reads no RTF)", false},
      {"not utf8", "latin1.txt", "caf\xE9\r\n", "o.xls", "not UTF-8 text (byte 0xE9 at offset 3)", false},
      {"nul", "nul.txt", std::string("a\0b", 3), "o.xls", "NUL character at byte 1 (not a text file)", false},
      {"odd UTF-16", "odd.txt", std::string("\xFF\xFE" "a\0b", 5), "o.xls", "UTF-16 text of an odd number of bytes (5)", false},
      {"lone surrogate", "lone.txt", std::string("\xFF\xFE" "a\0\x00\xD8", 6), "o.xls", "a lone UTF-16 surrogate at byte 4", false},
      {"UTF-16 NUL", "nul16.txt", std::string("\xFE\xFF\0a\0\0", 6), "o.xls", "NUL character at byte 4", false},
      {"empty text", "empty.txt", "", "o.xls", "holds no table (TkuvInText made nothing of it)", false},
      {"no compound file", "junk.xls", "this is not a workbook", "o.json", "not a workbook (no compound file)", false},
      {"no workbook stream", "other.xls", BuildCompoundFile({{"Other", "x"}}), "o.json", "not a workbook (no Workbook or Book stream)", false},
      {"damaged compound file", "cut.xls", workbook.substr(0, 700), "o.json", "damaged workbook: ", false},
      {"wrong BIFF version", "v7.xls", wrongVersion, "o.json", "damaged workbook: Wrong BIFF version", false},
      {"damaged cells", "bad.kuvcells", cellsBlock, "o.json", "damaged cells block: ", false},
      {"bad json", "bad.json", "{\"rows\": [[1,]]}", "o.xls", "not valid JSON: line 1, column 14: unexpected character ']'", false},
      {"deep json", "deep.json", std::string(70, '[') + std::string(70, ']'), "o.xls", "not valid JSON: line 1, column 66: nesting deeper than 64 levels", false},
      {"unknown type", "type.json", "[[{\"percent\": 5}]]", "o.xls", "row 1, column 1: unknown cell type \"percent\"", false},
      {"row too long", "long.json", "{\"columns\": [{}], \"rows\": [[1, 2]]}", "o.xls", "row 1: has 2 cells but the table has 1 columns", false},
      {"bad money", "money.json", "[[{\"money\": \"1.23456\"}]]", "o.xls", "row 1, column 1: money must be a decimal with at most 4 decimals, like \"12.50\"", false},
      {"too wide", "wide.json", wide257, "o.xls", "cannot hold the table as Biff8: kuvOutBiff8: A table of 1 rows and 257 columns does not fit a BIFF8 worksheet", true},
      {"error value", "error.json", "[[1, {\"error\": 2015}]]", "o.xls", "cannot hold the table: row 1, column 2 holds a value of type error, which a BIFF8 worksheet has no record for", true},
      {"int64", "int64.json", "[[{\"int64\": \"5\"}]]", "o.kuvcells", "row 1, column 1: the cells format does not carry int64 values", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = dir / c.in;
    if (!c.bytes.empty() || c.in == "empty.txt") Write(c.in, c.bytes);
    std::string out = dir / c.out;
    Write(c.out, "old contents");
    ProgramResult r = Run({"--codepage", "65001", "convert", in, out});
    EXPECT_EQ(r.ExitCode, 1);
    std::string prefix = "kuvclip: " + (c.errorNamesOut ? out : in) + ": " + c.error;
    EXPECT_EQ(r.Errors.substr(0, prefix.size()), prefix) << r.Errors;
    EXPECT_EQ(r.Errors.find('\n'), r.Errors.size() - 1) << r.Errors;
    EXPECT_EQ(r.Output, "");
    EXPECT_TRUE(ReadWholeFile(out) == "old contents") << ReadWholeFile(out).size() << " bytes";
  }
  for (const std::string& name : Entries()) EXPECT_EQ(name.find(".kuvclip-"), std::string::npos) << name;
}

TEST_F(KuvclipTest, WrongCommandLinesExitWithUsage) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"cut", "a.tsv"}, {"show"}, {"convert", "a.tsv"}, {"--codepage", "437", "show", "a.tsv"},
      {"--codepage", "x", "show", "a.tsv"}, {"--bogus", "show", "a.tsv"}, {"show", "a.tsv", "--format"}};
  for (const auto& args : lines) {
    ProgramResult r = Run(args);
    EXPECT_EQ(r.ExitCode, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.Errors.rfind("kuvclip: ", 0), 0u) << r.Errors;
    EXPECT_NE(r.Errors.find("usage: kuvclip"), std::string::npos);
  }
  EXPECT_EQ(Run({"--help"}).ExitCode, 0);
}

// What kuvclip says about itself: every command, option, file kind and exit code.
TEST_F(KuvclipTest, HelpListsCommandsOptionsFileKindsAndExitCodes) {
  ProgramResult help = Run({"--help"});
  ASSERT_EQ(help.ExitCode, 0) << help.Errors;
  EXPECT_EQ(help.Errors, "");
  for (const char* part :
       {"  show ", "  convert ", "  formats ", "  copy ", "  paste ", "  db-paste ", "  db-copy ", "  help ",
        "--format NAME", "--clipboard", "--plain", "--errors FILE", "--trace", "--codepage N", "--version",
        ".txt .tsv", ".xls", ".kuvcells", ".json", ".rtf", ".html .htm", "exit codes:",
        "  0  done", "  1  a file", "  2  a wrong command line", "  3  db-paste"})
    EXPECT_NE(help.Output.find(part), std::string::npos) << part;
  ProgramResult command = Run({"help"});
  EXPECT_EQ(command.ExitCode, 0);
  EXPECT_EQ(command.Output, help.Output);
}

TEST_F(KuvclipTest, HelpOfOneCommandTellsItsUsageOptionsAndExitCodes) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Says;
    std::string NotSays;
  };
  const Case cases[] = {
      {{"help", "db-paste"},
       {"usage: kuvclip [options] db-paste IN DB TABLE [--errors FILE]\n", "--errors FILE", "3 some rows failed"},
       "db-copy DB"},
      {{"convert", "--help"}, {"usage: kuvclip [options] convert IN OUT\n", "--plain", "2 a wrong command line"}, "--errors"},
      {{"help", "show"}, {"usage: kuvclip [options] show FILE\n", "\n       kuvclip [options] show --clipboard\n"}, "convert IN"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.Args);
    EXPECT_EQ(r.ExitCode, 0) << ::testing::PrintToString(c.Args);
    for (const std::string& part : c.Says) EXPECT_NE(r.Output.find(part), std::string::npos) << part << "\n" << r.Output;
    EXPECT_EQ(r.Output.find(c.NotSays), std::string::npos) << c.NotSays << "\n" << r.Output;
  }
}

TEST_F(KuvclipTest, VersionIsOneLine) {
  ProgramResult r = Run({"--version"});
  EXPECT_EQ(r.ExitCode, 0);
  ASSERT_EQ(r.Output.rfind("kuvclip ", 0), 0u) << r.Output;
  const std::string version = r.Output.substr(8);
  EXPECT_TRUE(version.size() >= 4 && isdigit(static_cast<unsigned char>(version[0])) &&
              version.find('.') != std::string::npos && version.find('\n') == version.size() - 1)
      << r.Output;
}

// A mistyped command or option is answered with the nearest right one; a word near none with
// the list of commands, or the option alone.
TEST_F(KuvclipTest, MistakesNameTheNearestCommandOrOption) {
  struct Case {
    std::vector<std::string> Args;
    std::string FirstLine;
  };
  const Case cases[] = {
      {{"shwo", "a.tsv"}, "kuvclip: unknown command \"shwo\" (did you mean \"show\"?)"},
      {{"conver", "a.tsv", "b.xls"}, "kuvclip: unknown command \"conver\" (did you mean \"convert\"?)"},
      {{"db_paste", "a.tsv", "s.db", "t"}, "kuvclip: unknown command \"db_paste\" (did you mean \"db-paste\"?)"},
      {{"help", "fromats"}, "kuvclip: unknown command \"fromats\" (did you mean \"formats\"?)"},
      {{"cut", "a.tsv"},
       "kuvclip: unknown command \"cut\" (show, convert, formats, copy, paste, db-paste, db-copy, help)"},
      {{"--plian", "show", "a.tsv"}, "kuvclip: unknown option --plian (did you mean --plain?)"},
      {{"--fromat=CF_TEXT", "show", "a.tsv"}, "kuvclip: unknown option --fromat (did you mean --format?)"},
      {{"show", "a.tsv", "--clipbaord"}, "kuvclip: unknown option --clipbaord (did you mean --clipboard?)"},
      {{"--bogus", "show", "a.tsv"}, "kuvclip: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Errors.substr(0, r.Errors.find('\n')), c.FirstLine);
    EXPECT_NE(r.Errors.find("kuvclip --help lists"), std::string::npos) << r.Errors;
  }
}

}  // namespace
