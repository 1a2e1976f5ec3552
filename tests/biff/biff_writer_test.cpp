/*
 * Tests the BIFF8 workbook writer by writing cell tables into a memory stream, cutting the bytes
 * back into records and checking record counts and fields, then feeding the bytes to the parser to
 * see values come back with their types. Records splits a byte stream into Rec entries that keep
 * each header's offset, Only filters them by record code, Write and ReadBack wrap writer and
 * parser around a TMemoryStream, and Dump renders records for failure messages.
 * ExpectedPlainWorkbook builds the complete expected byte sequence so one test can compare byte
 * for byte; the last test checks the dump format itself.
 */
#include "formats/biff_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "biff/biff_builder.h"
#include "biff/biff_test_util.h"
#include "formats/biff_parser.h"
#include "formats/biff_records.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "support/locale_guard.h"
#include "vcl/graphics.h"

namespace {

// One record as cut by Records; U16 and U32 read little-endian from the body through at(), so an
// offset past the body throws std::out_of_range instead of reading past the vector.
struct Rec {
  uint16_t code;
  size_t offset;  // of the header in the stream
  std::vector<uint8_t> data;
  uint16_t U16(size_t off) const { return static_cast<uint16_t>(data.at(off) | data.at(off + 1) << 8); }
  uint32_t U32(size_t off) const { return U16(off) | static_cast<uint32_t>(U16(off + 2)) << 16; }
};

// Walks 4-byte headers (code, then body length, both low byte first) and stops once fewer than 4
// bytes remain; a length that runs past the stream is reported by the EXPECT inside the loop.
std::vector<Rec> Records(const std::vector<uint8_t>& s) {
  std::vector<Rec> out;
  size_t pos = 0;
  while (pos + 4 <= s.size()) {
    uint16_t code = static_cast<uint16_t>(s[pos] | s[pos + 1] << 8);
    size_t len = static_cast<size_t>(s[pos + 2] | s[pos + 3] << 8);
    EXPECT_LE(pos + 4 + len, s.size());
    out.push_back({code, pos, std::vector<uint8_t>(s.begin() + pos + 4, s.begin() + pos + 4 + len)});
    pos += 4 + len;
  }
  // Holds only when the last record ends exactly at the stream's end; one to three leftover bytes
  // end the loop early and fail here.
  EXPECT_EQ(pos, s.size());
  return out;
}

// Keeps stream order, so index 0 is the first record of that code, which the tests rely on when
// they index XF or FORMAT records.
std::vector<Rec> Only(const std::vector<Rec>& all, uint16_t code) {
  std::vector<Rec> out;
  for (const Rec& r : all)
    if (r.code == code) out.push_back(r);
  return out;
}

// The at zero bytes put the workbook at a nonzero stream position; they are dropped from the
// result, so every Rec offset is relative to the workbook's start.
std::vector<uint8_t> Write(const ComPtr<IkuvCells>& cells, TkuvBiffWriterOptions options = {},
                           int64_t at = 0) {
  TMemoryStream m;
  for (int64_t i = 0; i < at; ++i) m.WriteBuffer("\0", 1);
  TkuvBiffWriter(&m, options, cells).WriteWorkbook();
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return std::vector<uint8_t>(p + at, p + m.Size());
}

ComPtr<IkuvCells> ReadBack(const std::vector<uint8_t>& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TkuvBiffParser parser(&m);
  ComPtr<IUnknown> data;
  parser.ReadCells(data);
  return data.As<IkuvCells>();
}

// The last argument caps the data bytes printed per record, as the final test shows with a cap of
// 4.
std::string Dump(const std::vector<uint8_t>& bytes) {
  std::ostringstream out;
  DumpBiffRecords(bytes.data(), bytes.size(), out, 64);
  return out.str();
}

// The globals and worksheet of the fixed sequence, from the tables of the format, for a
// plain (not columnar) table; cells and dimensions given by the caller.
BiffStream ExpectedPlainWorkbook(uint32_t rows, uint16_t cols, const BiffStream& cells,
                                 uint32_t sheetBofPos) {
  // Height 200 is in twentieths of a point, 10 points, as 240 is 12 points in the font test; with
  // the 5-unit UTF-16 name the body is 16 + 2 * 5 = 26 bytes, 30 with its header, which is the
  // 5*30 in the size sum.
  Bytes font = Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(1).u8(0)
                   .u8(5).u8(1).units(u"Arial");
  BiffStream s;
  // Globals BOF: version 0x0600 with type 5, against type 0x10 for the worksheet BOF below; the
  // body is 2 + 2 + 8 + 1 + 3 = 16 bytes, 20 with its header.
  s.rec(0x0809, Bytes().u16(0x0600).u16(5).fill(8, 0).u8(6).fill(3, 0))
      .rec(0x0042, Bytes().u16(1200))
      .rec(0x0161, Bytes().u16(0))
      .rec(0x003D, Bytes().u16(0).u16(0).u16(1).u16(1).u16(0x38).u16(0).u16(0).u16(1).u16(600));
  for (int i = 0; i < 5; ++i) s.rec(0x0031, font);
  const std::pair<uint16_t, std::string> formats[] = {
      {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
      {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
      {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
      {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
      {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
      {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
      {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
      {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"}};
  // Each FORMAT record is 4 header + 2 index + 3 string-header bytes plus the text, the 8 * 9 in
  // formatsSize; checking these lengths keeps that hand sum in step with the strings.
  const size_t counts[] = {23, 28, 29, 34, 50, 41, 58, 49};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(formats[i].second.size(), counts[i]);
    s.rec(0x041E, Bytes().u16(formats[i].first).cstr(formats[i].second));
  }
  // Each XF body is 2 + 2 + 2 + 1 + 11 + 1 + 1 = 20 bytes, 24 with its header; fifteen style XFs
  // come first, so the single cell XF gets index 15, the XF the expected cells use.
  Bytes styleXF = Bytes().u16(0).u16(0).u16(0xFFF5).u8(0x20).fill(11, 0).u8(0xC0).u8(0x20);
  Bytes cellXF = Bytes().u16(0).u16(0).u16(0x0001).u8(0x20).fill(11, 0).u8(0xC0).u8(0x20);
  for (int i = 0; i < 15; ++i) s.rec(0x00E0, styleXF);
  s.rec(0x00E0, cellXF)
      .rec(0x0293, Bytes().u16(0x8000).u8(0).u8(0xFF))
      .rec(0x0085, Bytes().u32(sheetBofPos).u16(0).u8(3).u8(0).raw("kuv"))
      .rec(0x008C, Bytes().u16(1).u16(1))
      .rec(0x00FC, Bytes().u32(0).u32(0))
      .rec(0x00FF, Bytes().u16(8))
      .eof()
      .rec(0x0809, Bytes().u16(0x0600).u16(0x10).fill(8, 0).u8(6).fill(3, 0))
      .rec(0x0200, Bytes().u32(0).u32(rows).u16(0).u16(cols).u16(0))
      .raw(Bytes());
  // The caller's cell records are spliced in after DIMENSIONS by copying all bytes into a fresh
  // stream, so the closing 0x023E record and EOF follow them.
  std::vector<uint8_t> all = s.bytes();
  all.insert(all.end(), cells.bytes().begin(), cells.bytes().end());
  BiffStream out;
  Bytes b;
  for (uint8_t x : all) b.u8(x);
  out.raw(b)
      .rec(0x023E, Bytes().u16(0x06B6).fill(4, 0).u16(4).fill(10, 0))
      .eof();
  return out;
}

TEST(BiffWriter, PlainTableIsTheFixedSequenceByteForByte) {
  ComPtr<TkuvCells> cells = new TkuvCells(3, 1);
  cells->SetValue(0, 0, Variant(1.5));
  cells->SetValue(1, 0, Variant(true));
  cells->SetValue(2, 0, Variant("ab"));
  std::vector<uint8_t> got = Write(cells->AsCells());
  BiffStream cellRecords;
  // Cell records are row, column, XF; SetValue takes column first, so the boolean of column 1 is
  // written at row 0, column 1 with value 1 and an error flag 0.
  cellRecords.number(0, 0, 15, 1.5)
      .rec(0x0205, Bytes().u16(0).u16(1).u16(15).u8(1).u8(0))
      .rec(0x0204, Bytes().u16(0).u16(2).u16(15).wstr(u"ab"));
  // Globals: 20 + 6 + 6 + 22 + 5*30 + formats + 16*24 + 8 + 15 + 8 + 12 + 6 + 4.
  size_t formatsSize = 8 * 9 + 23 + 28 + 29 + 34 + 50 + 41 + 58 + 49;
  // 20 + 6 + 6 + 22 + 150 = 204, formats 72 + 312 = 384, XFs 384, then 8 + 15 + 8 + 12 + 6 + 4:
  // the worksheet BOF lands at byte 1025.
  uint32_t sheetBof = static_cast<uint32_t>(20 + 6 + 6 + 22 + 150 + formatsSize + 384 + 8 + 15 +
                                            8 + 12 + 6 + 4);
  std::vector<uint8_t> expected = ExpectedPlainWorkbook(1, 3, cellRecords, sheetBof).bytes();
  EXPECT_EQ(got, expected) << "got:\n" << Dump(got) << "expected:\n" << Dump(expected);
}

TEST(BiffWriter, SingleColumnarCellHasOneColumnXFAndNoTitles) {
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(1, 1);
  cells->SetTitle(0, "never written");
  cells->SetValue(0, 0, Variant(int32_t{4}));
  // Fifteen style XFs, the default cell XF 15 and one column XF 16 make 17; the title is never
  // written as a LABEL, the integer goes out as NUMBER with XF 16, and DIMENSIONS ends at row 1.
  std::vector<Rec> recs = Records(Write(cells->AsCells()));
  EXPECT_EQ(Only(recs, 0x00E0).size(), 17u);
  EXPECT_TRUE(Only(recs, 0x0204).empty());
  ASSERT_EQ(Only(recs, 0x0203).size(), 1u);
  EXPECT_EQ(Only(recs, 0x0203)[0].U16(4), 16);
  EXPECT_EQ(Only(recs, 0x0200)[0].U32(4), 1u);
}

TEST(BiffWriter, HeadedTableWithFontAndAlignment) {
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(2, 1);
  cells->SetTitle(0, "Name");
  cells->SetTitle(1, "Sum");
  cells->SetAlignment(0, taCenter);
  cells->SetAlignment(1, taRightJustify);
  TFont font;
  font.SetName("Courier New");
  font.SetSize(12);
  font.SetPitch(fpFixed);
  font.SetCharset(0);
  cells->SetFont(&font);
  cells->SetValue(0, 0, Variant("x"));
  cells->SetValue(1, 0, Variant(2.5));
  TkuvBiffWriterOptions options;
  options.CopyAlignment = true;
  options.CopyFont = true;
  std::vector<Rec> recs = Records(Write(cells->AsCells(), options));

  std::vector<Rec> fonts = Only(recs, 0x0031);
  ASSERT_EQ(fonts.size(), 5u);
  const Rec& f1 = fonts[1];
  // "Courier New" is 11 UTF-16 units after a 16-byte fixed part.
  EXPECT_EQ(f1.data.size(), 16u + 2 * 11);
  EXPECT_EQ(f1.U16(0), 240);   // 12 points
  EXPECT_EQ(f1.data[11], 1);   // fixed pitch
  EXPECT_EQ(f1.data[12], 0);   // charset
  EXPECT_EQ(f1.data[14], 11);  // name length
  EXPECT_EQ(fonts[0].data, fonts[2].data);

  std::vector<Rec> xfs = Only(recs, 0x00E0);
  // 19 XFs: default 15, column XFs 16 and 17 carrying the copied font 1 and centre (0x22) or right
  // (0x23) alignment, and XF 18 used by the title row in row 0.
  ASSERT_EQ(xfs.size(), 19u);
  struct { size_t xf; uint16_t font, format; uint8_t align; } want[] = {
      {15, 0, 0, 0x20}, {16, 1, 0, 0x22}, {17, 1, 0, 0x23}, {18, 1, 0x31, 0x22}};
  for (auto& w : want) {
    EXPECT_EQ(xfs[w.xf].U16(0), w.font) << w.xf;
    EXPECT_EQ(xfs[w.xf].U16(2), w.format) << w.xf;
    EXPECT_EQ(xfs[w.xf].data[6], w.align) << w.xf;
  }
  EXPECT_EQ(Only(recs, 0x0200)[0].U32(4), 2u);
  std::vector<Rec> labels = Only(recs, 0x0204);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].U16(0), 0);
  EXPECT_EQ(labels[0].U16(4), 18);
  EXPECT_EQ(labels[2].U16(0), 1);  // the value x in row 1
  EXPECT_EQ(Only(recs, 0x0203)[0].U16(0), 1);
  EXPECT_EQ(Only(recs, 0x0203)[0].U16(4), 17);

  // Without the options, the column XFs use font 0 and general alignment.
  recs = Records(Write(cells->AsCells()));
  xfs = Only(recs, 0x00E0);
  EXPECT_EQ(xfs[16].U16(0), 0);
  EXPECT_EQ(xfs[16].data[6], 0x20);
  EXPECT_EQ(xfs[18].U16(0), 0);
  EXPECT_EQ(xfs[18].data[6], 0x22);
}

TEST(BiffWriter, ColumnFormatsFromTheDisplayStyle) {
  ComPtr<TkuvColumnarCells> cells = new TkuvColumnarCells(5, 1);
  cells->SetDisplayFormat(0, "Biff8", Variant("dd/mm/yyyy"));
  cells->SetDisplayFormat(1, "Biff8", Variant(int32_t{14}));
  cells->SetDisplayFormat(2, "Biff8", Variant("dd/mm/yyyy"));
  cells->SetDisplayFormat(3, "Biff8", Variant(WSEuroPostfix));
  cells->SetDisplayFormat(4, "Text", Variant("0.00"));
  std::vector<Rec> recs = Records(Write(cells->AsCells()));
  std::vector<Rec> formats = Only(recs, 0x041E);
  // Eight built-in formats, then custom numbers from 164; the repeated "dd/mm/yyyy" reuses 164,
  // built-in 14 needs no record, and the "Text" style is ignored, leaving its column at format 0.
  ASSERT_EQ(formats.size(), 11u);
  EXPECT_EQ(formats[8].U16(0), 164);
  EXPECT_EQ(formats[8].U16(2), 10);
  EXPECT_EQ(formats[8].data[4], 0);
  EXPECT_EQ(formats[9].U16(0), 165);
  EXPECT_EQ(formats[10].U16(0), 166);
  EXPECT_EQ(formats[10].data[4], 1);
  EXPECT_EQ(formats[10].data.size(), 5 + 2 * WSEuroPostfix.size());
  // WSEuroPostfix is written with flag 1 as UTF-16, 2 bytes per unit after the 5-byte head, and
  // its unit 11 is the euro sign.
  EXPECT_EQ(formats[10].U16(5 + 2 * 11), 0x20AC);  // the euro sign
  std::vector<Rec> xfs = Only(recs, 0x00E0);
  const uint16_t want[] = {164, 14, 165, 166, 0};
  for (size_t c = 0; c < 5; ++c) EXPECT_EQ(xfs[16 + c].U16(2), want[c]) << c;
}

// Money and dates whose column's format does not show them get a cell format that does, so
// that every cell keeps its type; numbers keep the column's format, as the column asks.
TEST(BiffWriter, EachCellGetsTheFormatItsValueNeeds) {
  // Fixes the locale settings for the whole test, since the money format text checked at the end
  // follows them.
  FormatSettingsGuard keep;
  ASSERT_TRUE(GetLocaleFormatSettings(1033, FormatSettings()));
  struct Row {
    Variant value;
    uint16_t format;  // of the cell's XF
  };
  struct Case {
    const char* name;
    Variant columnFormat;  // "Biff8"; Unassigned for none
    std::vector<Row> rows;
  };
  // The kinds' formats are numbered after the column's own: 164 for a custom column format.
  const Case cases[] = {
      {"a mixed column without a format",
       Variant(),
       {{Variant(int32_t{3}), 0}, {Variant::Date(45351), 164}, {Variant(Currency{42000}), 165}, {Variant(2.5), 0},
        {Variant::Date(45351.5), 166}, {Variant::Date(0.25), 167}, {Variant::Date(45352), 164}}},
      {"whole dates in a date-time column",
       Variant("yyyy-mm-dd hh:mm"),
       {{Variant::Date(45351.5), 164}, {Variant::Date(45351), 165}, {Variant(int32_t{7}), 164}}},
      {"times of day in a date column", Variant(int32_t{14}), {{Variant::Date(45351), 14}, {Variant::Date(0.5), 164}}},
      {"money in a money column", Variant(int32_t{7}), {{Variant(Currency{10000}), 7}, {Variant::Date(1000), 164}}},
      {"date-times in a date column", Variant("dd/mm/yyyy"), {{Variant::Date(45351.5), 164}}},
  };
  // In the mixed column: the integer and 2.5 keep format 0, while the first date takes 164, money
  // 165, the date-time 166, the time 167, and the later whole date reuses 164; kinds are numbered
  // by first appearance after the column's own formats.
  for (const Case& c : cases) {
    ComPtr<TkuvColumnarCells> cells = new TkuvColumnarCells(1, static_cast<Integer>(c.rows.size()));
    if (!c.columnFormat.IsEmpty()) cells->SetDisplayFormat(0, "Biff8", c.columnFormat);
    for (size_t r = 0; r < c.rows.size(); ++r) cells->SetValue(0, static_cast<Integer>(r), c.rows[r].value);
    const std::vector<uint8_t> bytes = Write(cells->AsCells());
    std::vector<Rec> recs = Records(bytes);
    std::vector<Rec> xfs = Only(recs, 0x00E0);
    std::vector<Rec> numbers = Only(recs, 0x0203);
    ASSERT_EQ(numbers.size(), c.rows.size()) << c.name;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const uint16_t xf = numbers[r].U16(4);
      ASSERT_LT(xf, xfs.size()) << c.name << " row " << r;
      EXPECT_EQ(xfs[xf].U16(2), c.rows[r].format) << c.name << " row " << r;
    }
    // Read back, every cell has its type again.
    ComPtr<IkuvCells> back = ReadBack(bytes);
    ASSERT_TRUE(back) << c.name;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const Variant& want = c.rows[r].value;
      const Variant got = back->GetValue(0, static_cast<Integer>(r));
      // Only dates and money are compared, as those are the kinds whose type depends on the cell's
      // format.
      if (want.VType() == varDate || want.VType() == varCurrency) {
        EXPECT_TRUE(SameVariant(want, got)) << c.name << " row " << r;
      }
    }
  }
  // The kinds' formats: dates, date-times and times of day as ISO shows them, money as the
  // locale's.
  ComPtr<TkuvCells> plain = new TkuvCells(4, 1);
  plain->SetValue(0, 0, Variant::Date(45351));
  plain->SetValue(1, 0, Variant(Currency{10000}));
  plain->SetValue(2, 0, Variant::Date(45351.5));
  plain->SetValue(3, 0, Variant::Date(0.5));
  std::vector<Rec> recs = Records(Write(plain->AsCells()));
  std::vector<Rec> formats = Only(recs, 0x041E);
  // Eight built-in formats plus the four kinds numbered 164 to 167 in the order their columns meet
  // them.
  ASSERT_EQ(formats.size(), 12u);
  const char* texts[] = {"yyyy-mm-dd", "[$$-409]#,##0.00", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(formats[8 + i].U16(0), 164 + i);
    // Skipping 5 bytes (index, length, flag) leaves the text as single bytes, so these formats are
    // written 8-bit.
    EXPECT_EQ(std::string(formats[8 + i].data.begin() + 5, formats[8 + i].data.end()), texts[i]);
  }
  // A table without columns: XF 15 for the rest, the kinds' XFs after it.
  std::vector<Rec> xfs = Only(recs, 0x00E0);
  // Fifteen style XFs, XF 15 and one XF per kind, with no column XFs; the four NUMBERs use XFs 16
  // to 19 in column order.
  ASSERT_EQ(xfs.size(), 20u);
  std::vector<Rec> numbers = Only(recs, 0x0203);
  for (size_t c = 0; c < 4; ++c) EXPECT_EQ(numbers[c].U16(4), 16 + c);
}

TEST(BiffWriter, EightBitFormatTextOutsideAsciiIsWrittenAsUtf16) {
  ComPtr<TkuvColumnarCells> cells = new TkuvColumnarCells(1, 1);
  std::vector<Rec> formats;
  {
    // With UTF-8 as the code page the three bytes form one euro sign; "#,##0.00 " is 9 units, so
    // the euro is unit 9 of the UTF-16 text.
    CodePageGuard utf8(CP_UTF8);
    cells->SetDisplayFormat(0, "Biff8", Variant("#,##0.00 \xE2\x82\xAC"));  // the euro sign
    formats = Only(Records(Write(cells->AsCells())), 0x041E);
  }
  ASSERT_EQ(formats.size(), 9u);
  EXPECT_EQ(formats[8].data[4], 1);
  EXPECT_EQ(formats[8].U16(5 + 2 * 9), 0x20AC);
}

TEST(BiffWriter, TextsAndBooleans) {
  ComPtr<TkuvCells> cells = new TkuvCells(4, 1);
  cells->SetValue(0, 0, Variant(false));
  cells->SetValue(1, 0, Variant("one\r\ntwo\rthree\n"));
  cells->SetValue(2, 0, Variant(u"wide \u0416"));
  cells->SetValue(3, 0, Variant::Null());
  std::vector<Rec> recs = Records(Write(cells->AsCells()));
  std::vector<Rec> b = Only(recs, 0x0205);
  ASSERT_EQ(b.size(), 1u);
  // BOOLERR bytes 6 and 7: value 0 for false and flag 0 for a boolean, not an error.
  EXPECT_EQ(b[0].data[6], 0);
  EXPECT_EQ(b[0].data[7], 0);
  ComPtr<IkuvCells> back = ReadBack(Write(cells->AsCells()));
  ASSERT_TRUE(back);
  // A CR LF pair comes back as LF, while a lone CR and a trailing LF stay as written.
  EXPECT_TRUE(SameVariant(Variant("one\ntwo\rthree\n"), back->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant(WideToAnsi(u"wide \u0416")), back->GetValue(2, 0)));
  EXPECT_TRUE(back->GetValue(3, 0).IsEmpty());
  // Only the two texts become LABELs; the null cell writes no record and reads back empty.
  EXPECT_EQ(Only(recs, 0x0204).size(), 2u);
}

TEST(BiffWriter, TextsOfEveryLengthComeBackWithTheirLineBreaksAndLetters) {
  // Short texts are checked and widened a word at a time: a CR LF or a letter beyond ASCII at
  // any place of a text of any length must still take the long way, and every byte of a plain
  // text must reach its record.
  const std::string euro = WideToAnsi(u"\u20AC");
  // For n from 0 to 20: the plain text when not empty, and for each of n + 1 places one CR LF and
  // one euro variant, 20 + 2 * 231 = 482 cases in all.
  std::vector<std::pair<std::string, std::string>> cases;  // written, read back
  for (size_t n = 0; n <= 20; ++n) {
    std::string ascii;
    for (size_t i = 0; i < n; ++i) ascii += static_cast<char>(i % 2 ? 'a' + i : 'Z' - i);
    if (n > 0) cases.push_back({ascii, ascii});
    for (size_t at = 0; at <= n; ++at) {
      std::string crlf = ascii, lf = ascii, letter = ascii;
      crlf.insert(at, "\r\n");
      lf.insert(at, "\n");
      letter.insert(at, euro);
      cases.push_back({crlf, lf});
      cases.push_back({letter, letter});
    }
  }
  ComPtr<TkuvCells> cells = new TkuvCells(1, static_cast<Integer>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i)
    cells->SetValue(0, static_cast<Integer>(i), Variant(cases[i].first));
  ComPtr<IkuvCells> back = ReadBack(Write(cells->AsCells()));
  ASSERT_TRUE(back);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Variant v = back->GetValue(0, static_cast<Integer>(i));
    EXPECT_TRUE(SameVariant(Variant(cases[i].second), v)) << i << ": " << cases[i].first;
  }
}

TEST(BiffWriter, BoundSheetPointsAtTheWorksheetBof) {
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(2, 2);
  // With 37 bytes before the workbook, the BOUNDSHEET value must be the sheet BOF's offset plus
  // 37, an absolute stream position.
  for (int64_t at : {0, 37}) {
    TMemoryStream m;
    for (int64_t i = 0; i < at; ++i) m.WriteBuffer("z", 1);
    TkuvBiffWriter(&m, {}, cells->AsCells()).WriteWorkbook();
    const auto* p = static_cast<const uint8_t*>(m.Memory());
    std::vector<Rec> recs = Records(std::vector<uint8_t>(p + at, p + m.Size()));
    std::vector<Rec> bofs = Only(recs, 0x0809);
    ASSERT_EQ(bofs.size(), 2u);
    EXPECT_EQ(Only(recs, 0x0085)[0].U32(0), bofs[1].offset + static_cast<size_t>(at)) << at;
  }
}

TEST(BiffWriter, TablesBeyondTheWorksheetLimitsAreRefused) {
  // A column limit of 256 and a row limit of 65536; a headed table adds a title row, so headed 1 x
  // 65536 needs 65537 rows and fails while headed 2 x 65535 fits.
  struct { Integer cols, rows; bool headed; bool ok; } cases[] = {
      {256, 1, false, true},  {257, 1, false, false}, {1, 65536, false, true},
      {1, 65536, true, false}, {1, 65537, false, false}, {2, 65535, true, true},
  };
  for (auto& c : cases) {
    ComPtr<IkuvCells> cells;
    if (c.headed)
      cells = (new TkuvHeadedCells(c.cols, c.rows))->AsCells();
    else
      cells = (new TkuvCells(c.cols, c.rows))->AsCells();
    TMemoryStream m;
    std::string message;
    try {
      TkuvBiffWriter(&m, {}, cells).WriteWorkbook();
    } catch (const Exception& e) {
      message = e.Message();
    }
    if (c.ok) {
      EXPECT_EQ(message, "") << c.cols << "x" << c.rows;
    } else {
      EXPECT_NE(message.find("does not fit a BIFF8 worksheet"), std::string::npos) << message;
      // The size check is refused before anything is written, leaving the stream empty.
      EXPECT_EQ(m.Size(), 0) << "nothing written";
    }
  }
}

WideString LongText(size_t n, char16_t first) {
  WideString s;
  // Cycles through 26 units starting at first, so the text depends only on its length and first
  // unit.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(first + i % 26));
  return s;
}

TEST(BiffWriter, LongTextsGoThroughTheSharedStringTable) {
  const size_t lengths[] = {255, 256, 300, 5000, 20000, 32767, 40000};
  ComPtr<TkuvCells> cells = new TkuvCells(std::size(lengths), 1);
  for (size_t i = 0; i < std::size(lengths); ++i)
    cells->SetValue(static_cast<Integer>(i), 0, Variant(WideToAnsi(LongText(lengths[i], u'a'))));
  std::vector<uint8_t> bytes = Write(cells->AsCells());
  std::vector<Rec> recs = Records(bytes);
  // Only the 255-unit text stays a LABEL; the six longer ones become LABELSST records pointing at
  // string indices 0 to 5 in column order.
  EXPECT_EQ(Only(recs, 0x0204).size(), 1u);
  std::vector<Rec> sstCells = Only(recs, 0x00FD);
  ASSERT_EQ(sstCells.size(), 6u);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(sstCells[i].U32(6), i);
  // No record body may exceed 8224 bytes, so the long strings must be split across CONTINUE
  // records.
  for (const Rec& r : recs) EXPECT_LE(r.data.size(), 8224u);

  ComPtr<IkuvCells> back = ReadBack(bytes);
  ASSERT_TRUE(back);
  for (size_t i = 0; i < std::size(lengths); ++i) {
    // 40000 units come back cut to 32767, the longest text kept.
    size_t n = std::min<size_t>(lengths[i], 32767);
    EXPECT_TRUE(SameVariant(Variant(WideToAnsi(LongText(n, u'a'))),
                            back->GetValue(static_cast<Integer>(i), 0)))
        << lengths[i];
  }
}

TEST(BiffWriter, ExtSstPointsAtEveryBucketsFirstString) {
  // 40 texts of 3000 units: several CONTINUE records, 5 buckets of 8.
  const size_t count = 40;
  ComPtr<TkuvCells> cells = new TkuvCells(1, count);
  for (size_t i = 0; i < count; ++i)
    cells->SetValue(0, static_cast<Integer>(i), Variant(WideToAnsi(LongText(3000, u'A' + i % 20))));
  std::vector<uint8_t> bytes = Write(cells->AsCells());
  std::vector<Rec> recs = Records(bytes);
  std::vector<Rec> ext = Only(recs, 0x00FF);
  ASSERT_EQ(ext.size(), 1u);
  // Eight strings per bucket give 5 buckets, each 8 bytes: stream position, offset within its
  // record, and a reserved word.
  EXPECT_EQ(ext[0].U16(0), 8);
  ASSERT_EQ(ext[0].data.size(), 2u + 8 * 5);
  // Rows i and i + 20 hold identical texts, yet both the total and the unique count are 40, so
  // equal texts are not merged into one entry.
  EXPECT_EQ(Only(recs, 0x00FC)[0].U32(0), count);
  EXPECT_EQ(Only(recs, 0x00FC)[0].U32(4), count);
  for (size_t b = 0; b < 5; ++b) {
    uint32_t pos = ext[0].U32(2 + 8 * b);
    uint16_t inRecord = ext[0].U16(6 + 8 * b);
    // The record holding that position starts inRecord bytes before it and is SST or CONTINUE.
    const Rec* holder = nullptr;
    for (const Rec& r : recs)
      if (r.offset <= pos && pos < r.offset + 4 + r.data.size()) holder = &r;
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->code == 0x00FC || holder->code == 0x003C);
    EXPECT_EQ(pos - holder->offset, inRecord);
    // A string header of 3000 UTF-16 units starts there.
    EXPECT_EQ(bytes[pos] | bytes[pos + 1] << 8, 3000);
    EXPECT_EQ(bytes[pos + 2], 1);
    // Bucket b starts with string 8b, whose first unit is 'A' + 8b % 20.
    EXPECT_EQ(bytes[pos + 3], 'A' + (b * 8) % 20);
  }
  ComPtr<IkuvCells> back = ReadBack(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SameVariant(Variant(WideToAnsi(LongText(3000, u'A' + 39 % 20))), back->GetValue(0, 39)));
}

TEST(BiffWriter, ValuesComeBackThroughTheReaderWithTheirTypes) {
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(6, 2);
  const char* titles[] = {"Int", "Real", "Date", "Money", "Flag", "Text"};
  for (int c = 0; c < 6; ++c) cells->SetTitle(c, titles[c]);
  cells->SetDisplayFormat(2, "Biff8", Variant("dd/mm/yyyy"));
  cells->SetDisplayFormat(3, "Biff8", Variant(int32_t{7}));
  cells->SetValue(0, 0, Variant(int32_t{42}));
  cells->SetValue(1, 0, Variant(0.25));
  cells->SetValue(2, 0, Variant::Date(45000.5));
  cells->SetValue(3, 0, Variant(Currency{123456}));
  cells->SetValue(4, 0, Variant(true));
  cells->SetValue(5, 0, Variant("hello"));
  cells->SetValue(0, 1, Variant(int16_t{-7}));
  cells->SetValue(3, 1, Variant(int32_t{5}));
  ComPtr<IkuvCells> back = ReadBack(Write(cells->AsCells()));
  ASSERT_TRUE(back);
  // Three rows: the titles in row 0, then the two data rows.
  ASSERT_EQ(back->RowCount(), 3);
  for (int c = 0; c < 6; ++c) EXPECT_TRUE(SameVariant(Variant(titles[c]), back->GetValue(c, 0)));
  EXPECT_TRUE(SameVariant(Variant(int32_t{42}), back->GetValue(0, 1)));
  EXPECT_TRUE(SameVariant(Variant(0.25), back->GetValue(1, 1)));
  EXPECT_TRUE(SameVariant(Variant::Date(45000.5), back->GetValue(2, 1)));
  EXPECT_TRUE(SameVariant(Variant(Currency{123456}), back->GetValue(3, 1)));
  EXPECT_TRUE(SameVariant(Variant(true), back->GetValue(4, 1)));
  EXPECT_TRUE(SameVariant(Variant("hello"), back->GetValue(5, 1)));
  // An int16 comes back as int32, and the integer 5 in the money column comes back as Currency
  // 50000, that is 5 in units of 1/10000.
  EXPECT_TRUE(SameVariant(Variant(int32_t{-7}), back->GetValue(0, 2)));
  EXPECT_TRUE(SameVariant(Variant(Currency{50000}), back->GetValue(3, 2)));
  EXPECT_TRUE(back->GetValue(5, 2).IsEmpty());
}

TEST(BiffRecords, DumpPrintsOneLinePerRecord) {
  BiffStream s;
  s.globals8().number(1, 2, 3, 1.0).raw(Bytes().u16(0x0204).u16(50).u16(1));
  std::ostringstream out;
  DumpBiffRecords(s.bytes().data(), s.bytes().size(), out, 4);
  // BOF at 0 with 16 bytes puts NUMBER at 0x14 = 20, and its 14 bytes put the next header at 38 =
  // 0x26; that record claims 50 bytes with only 2 left, so it is reported as truncated.
  EXPECT_EQ(out.str(),
            "00000000: 0809 BOF        len    16  00 06 05 00 ...\n"
            "00000014: 0203 NUMBER     len    14  01 00 02 00 ...\n"
            "00000026: 0204 LABEL      len    50  truncated (2 data bytes left)\n");
}

}  // namespace
