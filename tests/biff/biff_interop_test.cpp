// Workbooks checked against real peers: what the writer produces is read by xlrd, and what
// xlwt produced (tests/data/biff) is read here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "biff/biff_test_util.h"
#include "formats/biff_formats.h"
#include "formats/text_formats.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"
#include "support/compound_file_helpers.h"
#include "support/locale_guard.h"

namespace {

struct PeerCell {
  int ctype = 0;  // xlrd: 1 text, 2 number, 3 date, 4 boolean
  std::string value;
  std::string format;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  std::string p;
  while (std::getline(ss, p, '\t')) parts.push_back(p);
  return parts;
}

// What xlrd sees in the first sheet of a workbook file; sheet info under (-1, -1).
std::map<std::pair<int, int>, PeerCell> ReadWithXlrd(const std::string& path, int& nrows) {
  std::string command = "/usr/bin/python3 " KUV_TEST_DATA_DIR "/../biff/xlrd_dump.py " + path;
  std::map<std::pair<int, int>, PeerCell> cells;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return cells;
  std::string all;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  std::stringstream lines(all);
  std::string line;
  nrows = -1;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = Split(line);
    if (f.size() == 4 && f[0] == "sheets") {
      nrows = std::stoi(f[2]);
      continue;
    }
    if (f.size() < 4) continue;
    PeerCell c{std::stoi(f[2]), Unescape(f[3]), f.size() > 4 ? Unescape(f[4]) : ""};
    cells[{std::stoi(f[0]), std::stoi(f[1])}] = c;
  }
  return cells;
}

using PeerSheet = std::map<std::pair<int, int>, PeerCell>;

const PeerCell& At(const PeerSheet& sheet, int row, int col) {
  static const PeerCell empty;
  auto it = sheet.find({row, col});
  return it == sheet.end() ? empty : it->second;
}

TEST(BiffInterop, XlrdReadsTheWritersWorkbook) {
  auto utf8 = std::make_unique<CodePageGuard>(CP_UTF8);  // texts below are UTF-8, as xlrd prints them
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(8, 3);
  const char* titles[] = {"Int", "Real", "Date", "Dollars", "Euros", "Flag", "Text", "Long"};
  for (int c = 0; c < 8; ++c) cells->SetTitle(c, titles[c]);
  cells->SetDisplayFormat(2, "Biff8", Variant("dd/mm/yyyy"));
  cells->SetDisplayFormat(3, "Biff8", Variant(int32_t{7}));
  cells->SetDisplayFormat(4, "Biff8", Variant(WSEuroPostfix));
  std::string longText;
  for (int i = 0; i < 20000; ++i) longText.push_back(static_cast<char>('a' + i % 26));
  cells->SetValue(0, 0, Variant(int32_t{42}));
  cells->SetValue(1, 0, Variant(-0.125));
  cells->SetValue(2, 0, Variant::Date(45351));
  cells->SetValue(3, 0, Variant(Currency{12345000}));
  cells->SetValue(4, 0, Variant(Currency{9999}));
  cells->SetValue(5, 0, Variant(true));
  cells->SetValue(6, 0, Variant("caf\xC3\xA9 \xD0\x96"));
  cells->SetValue(7, 0, Variant(longText));
  cells->SetValue(0, 1, Variant(int16_t{-3}));
  cells->SetValue(5, 1, Variant(false));
  cells->SetValue(6, 1, Variant("two\r\nlines"));
  cells->SetValue(2, 2, Variant::Date(36525.5));

  TkuvOutBiff8 out(nullptr);
  STGMEDIUM medium;
  ASSERT_EQ(out.GetData(ComPtr<IUnknown>(cells->AsUnknown()), out.FormatEtc(), medium, false), S_OK);
  utf8.reset();
  std::string path = std::string(KUV_BUILD_DIR) + "/biff_interop_writer.xls";
  {
    std::ofstream f(path, std::ios::binary);
    f << GlobalBytes(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  int nrows = 0;
  auto got = ReadWithXlrd(path, nrows);
  EXPECT_EQ(nrows, 4);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(At(got, 0, c).ctype, 1) << c;
    EXPECT_EQ(At(got, 0, c).value, titles[c]);
  }
  struct Want {
    int row, col, ctype;
    std::string value;
  } wants[] = {
      {1, 0, 2, "42.0"},      {1, 1, 2, "-0.125"},  {1, 2, 3, "45351.0"},
      {1, 3, 2, "1234.5"},    {1, 4, 2, "0.9999"},  {1, 5, 4, "1"},
      {1, 6, 1, "caf\xC3\xA9 \xD0\x96"}, {1, 7, 1, longText},
      {2, 0, 2, "-3.0"},      {2, 5, 4, "0"},       {2, 6, 1, "two\nlines"},
      {3, 2, 3, "36525.5"},
  };
  for (const Want& w : wants) {
    const PeerCell& c = At(got, w.row, w.col);
    EXPECT_EQ(c.ctype, w.ctype) << w.row << "," << w.col;
    EXPECT_EQ(c.value, w.value) << w.row << "," << w.col;
  }
  EXPECT_EQ(At(got, 1, 2).format, "dd/mm/yyyy");
  EXPECT_NE(At(got, 1, 3).format.find("$"), std::string::npos) << At(got, 1, 3).format;
  EXPECT_NE(At(got, 1, 4).format.find("\xE2\x82\xAC"), std::string::npos) << At(got, 1, 4).format;
  EXPECT_EQ(At(got, 3, 0).ctype, 0);
}

// A peer's workbook (tests/data/biff) offered on the clipboard as "Biff8" (or "Biff5") and
// read back.
ComPtr<IkuvCells> ReadFixture(const char* name, bool biff5 = false) {
  std::ifstream f(std::string(KUV_TEST_DATA_DIR) + "/biff/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << f.rdbuf();
  EXPECT_GT(bytes.str().size(), 512u) << name;
  std::unique_ptr<TkuvInBiff> in;
  if (biff5)
    in = std::make_unique<TkuvInBiff5>(nullptr);
  else
    in = std::make_unique<TkuvInBiff8>(nullptr);
  auto* object = new TStandardDataObject;
  object->Add(in->FormatEtc().cfFormat, bytes.str());
  return in->SetData(ComPtr<IDataObject>(object)).As<IkuvCells>();
}

// zheBytes: the bytes of the letter U+0416 in the code page the fixture was read under.
void CheckXlwtTypes(const ComPtr<IkuvCells>& cells, size_t zheBytes) {
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 10);
  EXPECT_EQ(cells->RowCount(), 5);
  const char* titles[] = {"int", "float", "date", "stamp", "time", "dollars", "euros", "bool",
                          "text", "formula"};
  for (int c = 0; c < 10; ++c) EXPECT_TRUE(SameVariant(Variant(titles[c]), cells->GetValue(c, 0)));
  struct Want {
    int row, col;
    Variant value;
  } wants[] = {
      // xlwt writes whole numbers as RK integers, whole-day dates and amounts too.
      {1, 0, Variant(int32_t{42})},
      {2, 0, Variant(int32_t{-5})},
      {3, 0, Variant(3e10)},
      {1, 1, Variant(3.25)},
      {2, 1, Variant(-0.001)},
      {3, 1, Variant(1e-300)},
      {1, 2, Variant::Date(45351)},  // 29 February 2024
      {2, 2, Variant::Date(61)},     // 1 March 1900
      {3, 2, Variant::Date(1463)},   // 2 January 1904
      {1, 3, Variant::Date(36525 + 23.5 / 24)},
      {2, 3, Variant::Date(36526)},
      {1, 4, Variant::Date(6.25 / 24)},
      {2, 4, Variant::Date(0.75)},
      {1, 5, Variant(Currency{12345000})},
      {2, 5, Variant(Currency{-2500})},
      {3, 5, Variant(Currency{50000})},
      {1, 6, Variant(Currency{999900})},
      {2, 6, Variant(Currency{0})},
      {1, 7, Variant(true)},
      {2, 7, Variant(false)},
      {1, 8, Variant("shared")},
      {3, 8, Variant("shared")},
  };
  for (const Want& w : wants)
    EXPECT_TRUE(SameVariant(w.value, cells->GetValue(w.col, w.row))) << w.row << "," << w.col;
  // xlwt stores formulas without a cached result (an empty text result): nothing to show.
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(cells->GetValue(9, r).IsEmpty()) << r;
  // The long text crosses the shared string table's CONTINUE records and changes width there.
  Variant longText = cells->GetValue(8, 4);
  ASSERT_EQ(longText.VType(), varString);
  EXPECT_EQ(longText.AsString().size(), 9000 + 5000 * zheBytes);
  EXPECT_EQ(longText.AsString().substr(0, 3), "ABC");
  EXPECT_EQ(longText.AsString()[8999], static_cast<char>('A' + 8999 % 26));
}

TEST(BiffInterop, XlwtWorkbookReadWithTypes) {
  ComPtr<IkuvCells> cells;
  {
    CodePageGuard utf8(CP_UTF8);
    cells = ReadFixture("xlwt_types.xls");
  }
  CheckXlwtTypes(cells, 2);
  EXPECT_TRUE(SameVariant(Variant("caf\xC3\xA9 \xD0\x96\xE2\x82\xAC"), cells->GetValue(8, 2)));
  Variant longText = cells->GetValue(8, 4);
  EXPECT_EQ(longText.AsString().substr(9000, 2), "\xD0\x96");
}

TEST(BiffInterop, Xlwt1904WorkbookGivesTheSameDates) {
  CheckXlwtTypes(ReadFixture("xlwt_types_1904.xls"), WideToAnsi(u"\u0416").size());
}

// A workbook's euros stay euros and its dates and times show as the workbook shows them: the
// columns keep display formats that show them so in the text formats ("Text") and in
// workbooks written again ("Biff8"). Money in the locale's own currency needs none.
TEST(BiffInterop, CurrenciesAndTimesOfAWorkbookStayAsItShowsThem) {
  CodePageGuard page(1252);
  FormatSettingsGuard keep;
  struct Case {
    LCID locale;
    int column;  // of xlwt_types.xls
    const char* text;
    const char* biff;
    int row;
    const char* shown;  // that row's cell as text
  } cases[] = {
      {1033, 6, "#,##0.00 \"\x80\"", "#,##0.00 [$\x80-1]", 1, "99.99 \x80"},
      {1033, 4, "h\":\"nn", "h:mm", 2, "18:00"},
      {1033, 5, "", "", 1, "$1,234.50"},
      {1033, 2, "dd\"/\"mm\"/\"yyyy", "dd/mm/yyyy", 1, "29/02/2024"},
      {1033, 3, "yyyy\"-\"mm\"-\"dd\" \"hh\":\"nn", "yyyy-mm-dd hh:mm", 1, "1999-12-31 23:30"},
      // Under a euro locale the euros are the locale's money, the dollars are not.
      {1031, 6, "", "", 1, "99,99 \x80"},
      {1031, 5, "\"$\"#,##0.00", "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", 1, "$1.234,50"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(GetLocaleFormatSettings(c.locale, FormatSettings()));
    ComPtr<IkuvCells> cells = ReadFixture("xlwt_types.xls");
    ASSERT_TRUE(cells);
    ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
    ASSERT_TRUE(columnar) << c.locale << ": a workbook with euros or times gives columnar cells";
    EXPECT_EQ(VarToStr(columnar->GetDisplayFormat(c.column, "Text")), c.text) << c.locale << " column " << c.column;
    EXPECT_EQ(VarToStr(columnar->GetDisplayFormat(c.column, "Biff8")), c.biff) << c.locale << " column " << c.column;
    TkuvOutText out(nullptr);
    const String text = out.GetString(cells.get());
    // Row R of the table is line R + 1 of the text; the column is field C of the line.
    size_t at = 0;
    for (int r = 0; r < c.row; ++r) at = text.find("\r\n", at) + 2;
    for (int f = 0; f < c.column; ++f) at = text.find('\t', at) + 1;
    EXPECT_EQ(text.substr(at, text.find_first_of("\t\r", at) - at), c.shown) << c.locale << " column " << c.column;
  }
}

// Number formats as the peers write them for the kinds of value named in column A: kinds.csv
// read by Gnumeric (BIFF8 and BIFF5) and LibreOffice Calc, and xlwt's formats as users give
// them. Each value in column B must come back with the type its kind has.
TEST(BiffInterop, PeerNumberFormatsGiveDatesAndMoney) {
  const struct {
    const char* file;
    bool biff5;
    int rows;
  } books[] = {
      {"gnumeric_kinds.xls", false, 13},
      {"gnumeric_kinds_biff5.xls", true, 13},
      {"libreoffice_kinds.xls", false, 13},
      {"xlwt_kinds.xls", false, 15},
  };
  for (const auto& book : books) {
    ComPtr<IkuvCells> cells = ReadFixture(book.file, book.biff5);
    ASSERT_TRUE(cells) << book.file;
    ASSERT_EQ(cells->RowCount(), book.rows) << book.file;
    for (Integer r = 1; r < cells->RowCount(); ++r) {
      const String kind = VarToStr(cells->GetValue(0, r));
      const TVarType vt = cells->GetValue(1, r).VType();
      const char* where = kind.c_str();
      if (kind == "date" || kind == "datetime" || kind == "time")
        EXPECT_EQ(vt, varDate) << book.file << " row " << r << ": " << where;
      else if (kind == "money")
        EXPECT_EQ(vt, varCurrency) << book.file << " row " << r << ": " << where;
      else if (kind == "percent" || kind == "number")
        EXPECT_TRUE(vt == varDouble || vt == varInteger) << book.file << " row " << r << ": " << where << " type " << vt;
      else
        ADD_FAILURE() << book.file << " row " << r << ": unknown kind " << kind;
    }
  }
}

// Gnumeric's BIFF5 keeps its 8-bit texts in code page 1252 (its CODEPAGE record): they must
// come out right in the ANSI code page, whichever it is.
TEST(BiffInterop, GnumericBiff5TextsInTheWorkbookCodePage) {
  const char16_t* texts[] = {u"text", u"\u00C4pfel", u"Gr\u00F6\u00DFe", u"caf\u00E9",
                             u"na\u00EFve \u00ABx\u00BB", u"x\u20ACy", u"plain",
                             u"\u00D1and\u00FA", u"\u00BD \u00FF", u"x", u"y", u"z", u"end"};
  const UINT acp = GetACP();
  for (UINT page : {1252u, 65001u}) {
    SetACP(page);
    ComPtr<IkuvCells> cells = ReadFixture("gnumeric_kinds_biff5.xls", true);
    ASSERT_TRUE(cells) << page;
    ASSERT_EQ(cells->RowCount(), 13) << page;
    for (Integer r = 0; r < 13; ++r)
      EXPECT_TRUE(SameVariant(Variant(WideToAnsi(texts[r])), cells->GetValue(2, r))) << page << " row " << r;
    SetACP(acp);
  }
}

}  // namespace
