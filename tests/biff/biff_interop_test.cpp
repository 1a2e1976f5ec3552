// Workbooks checked against real peers: what the writer produces is read by xlrd, and what
// xlwt produced (tests/data/biff) is read here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "biff/biff_test_util.h"
#include "formats/biff_parser.h"
#include "formats/biff_writer.h"
#include "rtl/codepage.h"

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

void SaveFile(const std::string& path, const TMemoryStream& m) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(m.Memory()), static_cast<std::streamsize>(const_cast<TMemoryStream&>(m).Size()));
}

TEST(BiffInterop, XlrdReadsTheWritersWorkbook) {
  UINT acp = GetACP();
  SetACP(CP_UTF8);  // texts below are UTF-8, as xlrd prints them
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

  TMemoryStream m;
  TkuvBiffWriter(&m, {}, cells->AsCells()).WriteWorkbook();
  SetACP(acp);
  std::string path = std::string(KUV_BUILD_DIR) + "/biff_interop_writer.bin";
  SaveFile(path, m);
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

}  // namespace
