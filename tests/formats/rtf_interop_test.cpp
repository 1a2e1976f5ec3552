// The RTF output read by real RTF readers (LibreOffice Writer and unrtf): they must see a table
// with every cell, escaped characters restored, row by row in order, under either code page.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/rtf_format.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "support/rtf_table.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "vcl/graphics.h"

namespace {

// Runs unrtf over the RTF file and returns its text output (empty when it could not run).
String RunUnrtf(const String& rtfPath) {
  String cmd = "unrtf --text '" + rtfPath + "' 2>/dev/null";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return String();
  String out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// The lines unrtf writes for table rows: the text after its header, one row per line, cells
// preceded by tabs.
std::vector<String> TableLines(const String& text) {
  std::vector<String> lines;
  std::istringstream in(text);
  String line;
  bool body = false;
  while (std::getline(in, line)) {
    if (line.rfind("-----", 0) == 0) {
      body = true;
      continue;
    }
    if (body && !line.empty()) lines.push_back(line);
  }
  return lines;
}

// The table rows unrtf reads from the RTF of cells (see TableLines); empty when it could
// not run.
std::vector<String> UnrtfTableLines(IUnknown* cells, const char* name, String& text) {
  const String path = String(KUV_BUILD_DIR) + "/" + name;
  {
    std::ofstream f(path, std::ios::binary);
    f << TkuvOutRtf(nullptr).GetString(cells);
  }
  text = RunUnrtf(path);
  std::remove(path.c_str());
  return TableLines(text);
}

TEST(RtfInterop, UnrtfReadsTheCellsInOrder) {
  ComPtr<TkuvHeadedCells> cells = ArialHeadedTable({"Name", "Price", "Note"}, {64, 100, 80}, 2);
  cells->SetAlignment(1, taRightJustify);
  cells->SetValue(0, 0, Variant("Apple"));
  cells->SetValue(1, 0, Variant(1.5));
  cells->SetValue(2, 0, Variant("a\\b {c}"));
  cells->SetValue(0, 1, Variant("Pear"));
  cells->SetValue(1, 1, Variant(int32_t(12)));
  cells->SetValue(2, 1, Variant("last"));

  String text;
  std::vector<String> lines = UnrtfTableLines(cells->AsUnknown(), "rtf_interop_test.rtf", text);
  ASSERT_FALSE(text.empty()) << "unrtf did not run (install the unrtf package)";
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "\tName\tPrice\tNote");
  EXPECT_EQ(lines[1], "\tApple\t1.5\ta\\b {c}");
  EXPECT_EQ(lines[2], "\tPear\t12\tlast");
}

TEST(RtfInterop, UnrtfReadsBracesAndBackslashesThatDisplayFormatsWrite) {
  auto* cells = new TkuvColumnarCells(2, 2);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetValue(0, 0, Variant(true));
  cells->SetValue(0, 1, Variant(false));
  cells->SetDisplayFormat(0, "Text", Variant("ok{yes};no}"));
  cells->SetValue(1, 0, Variant(2.5));
  cells->SetValue(1, 1, Variant("after"));
  cells->SetDisplayFormat(1, "Text", Variant("0.0\" }a\\b{\""));

  String text;
  std::vector<String> lines = UnrtfTableLines(cells->AsUnknown(), "rtf_interop_formats_test.rtf", text);
  ASSERT_FALSE(text.empty()) << "unrtf did not run (install the unrtf package)";
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0], "\tok{yes}\t2.5 }a\\b{");
  EXPECT_EQ(lines[1], "\tno}\tafter");
}

using Table = std::vector<std::vector<String>>;

// The tables rtf_tables.py printed, by document name; cell texts in UTF-8, line breaks as LF.
std::map<String, Table> ReadTables(const String& output) {
  std::map<String, Table> tables;
  std::istringstream in(output);
  String line;
  Table* table = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      table = &tables[line.substr(3)];
      continue;
    }
    if (!table) continue;
    std::vector<String> row(1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        row.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char n = line[++i];
        row.back() += n == 'n' ? '\n' : n == 't' ? '\t' : n;
      } else {
        row.back() += line[i];
      }
    }
    table->push_back(row);
  }
  return tables;
}

String Show(const Table& t) {
  String out;
  for (const auto& row : t) {
    for (const String& cell : row) out += "[" + cell + "]";
    out += "\n";
  }
  return out;
}

// A table from text (no column widths) and a headed columnar table in the platform's default
// charset, rendered under one code page. Expected cell texts are UTF-8.
struct RtfCase {
  String name;
  String rtf;
  Table expected;
};

std::vector<RtfCase> RenderCases(UINT page) {
  const UINT acp = GetACP();
  SetACP(page);
  std::vector<RtfCase> cases;
  const String tag = IntToStr(page);
  {
    const std::u16string text =
        u"Fruit\tNote\tPrice\r\n\u00C4pfel\ta\\b {c}\t1,50 \u20AC\r\nBirne\t\"two\nlines\"\tna\u00EFve}\r\n";
    ComPtr<IUnknown> data;
    TkuvTextParser().ParseText(WideToAnsi(text).c_str(), data);
    cases.push_back({"text_" + tag, TkuvOutRtf(nullptr).GetString(data.get()),
                     {{"Fruit", "Note", "Price"},
                      {WideToUtf8(u"\u00C4pfel"), "a\\b {c}", WideToUtf8(u"1,50 \u20AC")},
                      {"Birne", "two\nlines", WideToUtf8(u"na\u00EFve}")}}});
  }
  {
    auto* cells = new TkuvHeadedCells(3, 2);
    ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(10);
    font.SetCharset(DEFAULT_CHARSET);
    cells->SetFont(&font);
    const std::u16string titles[] = {u"Name", u"Gr\u00F6\u00DFe {cm}", u"Preis \u20AC"};
    for (int c = 0; c < 3; ++c) {
      cells->SetTitle(c, WideToAnsi(titles[c]));
      cells->SetWidth(c, 90);
    }
    cells->SetAlignment(2, taRightJustify);
    cells->SetValue(0, 0, Variant(WideToAnsi(u"Cr\u00E8me\\br\u00FBl\u00E9e")));
    cells->SetValue(1, 0, Variant(int32_t{12}));
    cells->SetValue(2, 0, Variant(1.5));
    cells->SetValue(0, 1, Variant(WideToAnsi(u"\u00DCber {x}")));
    cells->SetValue(1, 1, Variant("\\"));
    cells->SetValue(2, 1, Variant(2.25));
    cases.push_back({"headed_" + tag, TkuvOutRtf(nullptr).GetString(cells->AsUnknown()),
                     {{"Name", WideToUtf8(titles[1]), WideToUtf8(titles[2])},
                      {WideToUtf8(u"Cr\u00E8me\\br\u00FBl\u00E9e"), "12", "1.5"},
                      {WideToUtf8(u"\u00DCber {x}"), "\\", "2.25"}}});
  }
  SetACP(acp);
  return cases;
}

// Both readers on the same documents: a table from text and a headed columnar table, with
// non-ASCII letters, braces, backslashes and a line break, under code pages 1252 and 65001.
TEST(RtfInterop, WriterAndUnrtfReadTheTables) {
  TempFolder folder;
  std::vector<RtfCase> cases;
  for (UINT page : {1252u, 65001u})
    for (RtfCase& c : RenderCases(page)) cases.push_back(std::move(c));
  std::vector<std::string> files;
  for (const RtfCase& c : cases) {
    for (char ch : c.rtf) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << c.name << ": RTF is 7-bit text";
    files.push_back(folder / (c.name + ".rtf"));
    std::ofstream(files.back(), std::ios::binary) << c.rtf;
  }
  const std::string script = KUV_TEST_DATA_DIR "/../formats/rtf_tables.py";
  // One Writer run for all documents, with a profile of its own.
  std::vector<std::string> writerArgs{script, "writer", folder / "profile", folder.Path()};
  writerArgs.insert(writerArgs.end(), files.begin(), files.end());
  const ProgramResult writer = RunProgram("/usr/bin/python3", writerArgs);
  ASSERT_EQ(writer.ExitCode, 0) << "LibreOffice Writer did not convert the documents "
                                   "(install libreoffice-writer-nogui): " << writer.Errors;
  std::vector<std::string> unrtfArgs{script, "unrtf"};
  unrtfArgs.insert(unrtfArgs.end(), files.begin(), files.end());
  const ProgramResult unrtf = RunProgram("/usr/bin/python3", unrtfArgs);
  ASSERT_EQ(unrtf.ExitCode, 0) << "unrtf did not read the documents (install unrtf): " << unrtf.Errors;

  const std::map<String, Table> byWriter = ReadTables(writer.Output);
  const std::map<String, Table> byUnrtf = ReadTables(unrtf.Output);
  for (const RtfCase& c : cases) {
    ASSERT_TRUE(byWriter.count(c.name)) << writer.Output;
    EXPECT_EQ(byWriter.at(c.name), c.expected) << c.name << " in Writer:\n" << Show(byWriter.at(c.name)) << c.rtf;
    ASSERT_TRUE(byUnrtf.count(c.name)) << unrtf.Output;
    // unrtf writes an escaped character (a letter above 127, a backslash or a brace) that
    // opens a cell before the cell's start, its own quirk: such cells are compared without
    // their first character, which Writer checks.
    const Table& got = byUnrtf.at(c.name);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name << " in unrtf:\n" << Show(got) << c.rtf;
    for (size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].size(), c.expected[r].size()) << c.name << " row " << r << " in unrtf:\n" << Show(got);
      for (size_t col = 0; col < got[r].size(); ++col) {
        String want = c.expected[r][col];
        String cell = got[r][col];
        if (!want.empty() && (static_cast<unsigned char>(want[0]) >= 0x80 || String("\\{}").find(want[0]) != String::npos)) {
          want = WideToUtf8(Utf8ToWide(want).substr(1));
          if (cell.size() >= want.size()) cell = cell.substr(cell.size() - want.size());
        }
        EXPECT_EQ(cell, want) << c.name << " row " << r << " col " << col << " in unrtf:\n" << Show(got);
      }
    }
  }
}

}  // namespace
