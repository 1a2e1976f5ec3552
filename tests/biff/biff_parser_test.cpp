/*
 * Exercises TkuvBiffParser on record streams made with BiffStream: each test writes a globals part
 * and a first worksheet, parses them from a memory stream and inspects the cells or the exception
 * raised. The tests cover how cell records become typed values through the XF and number format of
 * the cell, shared strings and CONTINUE records that split texts, 1904 dates, the DIMENSIONS
 * offset and size checks, and the messages and exception classes for damaged or unsupported input.
 * Parse is the single entry point; ParseError and ParseErrorClass wrap it to turn an exception
 * into its message or class name.
 */
#include "formats/biff_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "biff/biff_builder.h"
#include "biff/biff_test_util.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "support/peak_memory.h"
#include "rtl/sysutils.h"
#include "support/locale_guard.h"

namespace {

// Parses the whole stream from its start; the result is empty when ReadCells produced no data, as
// for a worksheet cut off before its EOF.
ComPtr<IkuvCells> Parse(const BiffStream& s) {
  TMemoryStream m;
  s.to(m);
  TkuvBiffParser parser(&m);
  ComPtr<IUnknown> data;
  parser.ReadCells(data);
  return data.As<IkuvCells>();
}

// The message of the exception that parsing raises, or "" when it raises none.
template <class E = Exception>
std::string ParseError(const BiffStream& s) {
  // Only exceptions of class E are caught; any other escapes to gtest and fails the test, which is
  // how a caller checks that the error is of that class.
  try {
    Parse(s);
  } catch (const E& e) {
    return e.Message();
  }
  return "";
}

// The class of the exception that parsing raises, or "" when it raises none.
std::string ParseErrorClass(const BiffStream& s) {
  // The base class is caught so that ClassName reports the class actually raised, EkuvBiffCorrupt
  // or EkuvError.
  try {
    Parse(s);
  } catch (const Exception& e) {
    return e.ClassName();
  }
  return "";
}

// A BIFF8 globals part with XF 0 General, XF 1 dates (14), XF 2 money (7), XF 3 a custom
// format 164 with the given text, and a worksheet with the given dimensions.
BiffStream Book8(const std::string& custom = "0.00", uint16_t rows = 1, uint16_t cols = 1) {
  // The FORMAT record defines format 164; the four XF records get indices 0 to 3 in order, so a
  // cell's XF index picks format 0, 14, 7 or 164. DIMENSIONS covers rows 0 up to rows and columns
  // 0 up to cols, the upper bounds exclusive; callers add the cells and the worksheet's EOF.
  BiffStream s;
  s.globals8()
      .rec(0x041E, Bytes().u16(164).cstr(custom))
      .xf(0)
      .xf(14)
      .xf(7)
      .xf(164)
      .eof()
      .sheet8()
      .dims8(0, rows, 0, cols);
  return s;
}

TEST(BiffParser, LabelAndNumberFillATwoByOneTable) {
  // One row, two columns: the LABEL at column 0 carries a wide string, the NUMBER at column 1 a
  // double under XF 0, which stays 2.5 because it is not whole.
  BiffStream s = Book8("0.00", 1, 2);
  s.rec(0x0204, Bytes().u16(0).u16(0).u16(0).wstr(u"x")).number(0, 1, 0, 2.5).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 2);
  EXPECT_EQ(cells->RowCount(), 1);
  EXPECT_TRUE(SameVariant(Variant("x"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant(2.5), cells->GetValue(1, 0)));
}

TEST(BiffParser, ACellWrittenAgainKeepsTheLastValue) {
  // Texts replaced by numbers and numbers by texts (the sanitizers see a replaced text that is
  // never released); cells written once around them are untouched.
  BiffStream s = Book8("0.00", 2, 2);
  s.rec(0x0204, Bytes().u16(0).u16(0).u16(0).wstr(u"first"))
      .number(0, 1, 0, 1.5)
      .number(0, 0, 0, 2.5)
      .rec(0x0204, Bytes().u16(0).u16(1).u16(0).wstr(u"second"))
      .rec(0x0204, Bytes().u16(1).u16(0).u16(0).wstr(u"\u00e9t\u00e9"))
      .rec(0x0204, Bytes().u16(1).u16(0).u16(0).wstr(u"third"))
      .number(1, 1, 0, 7)
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  // Cell (0, 0) goes from text to 1.5's neighbour value 2.5, so the number wins; (1, 0) is row 0,
  // column 1, first 1.5 and then the text second.
  EXPECT_TRUE(SameVariant(Variant(2.5), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("second"), cells->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant("third"), cells->GetValue(0, 1)));
  // 7.0 under the General XF comes back as a 32-bit integer because it is whole.
  EXPECT_TRUE(SameVariant(Variant(int32_t{7}), cells->GetValue(1, 1)));
}

struct NumberCase {
  const char* name;
  uint16_t xf;
  double value;
  Variant expected;
};

TEST(BiffParser, NumberTypedByItsCellFormat) {
  // XF 1 uses format 14, XF 2 format 7, XF 3 the custom 0.00 from Book8. Money is held in Currency
  // units of 1/10000: 0.03125 is 312.5 units and rounds to the even 312, 0.09375 is 937.5 and
  // rounds to 938. A whole number under General or a plain custom format becomes int32, but 3e10
  // does not fit 32 bits and stays a double.
  const NumberCase cases[] = {
      {"general integral", 0, 3.0, Variant(int32_t{3})},
      {"general fraction", 0, 2.5, Variant(2.5)},
      {"general beyond 32 bits", 0, 3e10, Variant(3e10)},
      {"date format 14", 1, 3.0, Variant::Date(3.0)},
      {"money format 7", 2, 3.0, Variant(Currency{30000})},
      {"money half down to even", 2, 0.03125, Variant(Currency{312})},
      {"money half up to even", 2, 0.09375, Variant(Currency{938})},
      {"custom plain 0.00", 3, 3.0, Variant(int32_t{3})},
  };
  for (const NumberCase& c : cases) {
    // A fresh stream per case, since each case writes cell (0, 0) of a 1×1 worksheet.
    BiffStream s = Book8();
    s.number(0, 0, c.xf, c.value).eof();
    ComPtr<IkuvCells> cells = Parse(s);
    ASSERT_TRUE(cells) << c.name;
    EXPECT_TRUE(SameVariant(c.expected, cells->GetValue(0, 0))) << c.name;
  }
}

struct FormatCase {
  const char* text;
  const char* currency;
  TkuvBiffFormatKind kind;
};

TEST(BiffParser, FormatTextsClassified) {
  // Under code page 1252 (the euro sign is 0x80).
  const FormatCase cases[] = {
      {"dd/mm/yyyy", "$", bfkDate},
      {"#,##0.00 $", "$", bfkMoney},
      {"0.00", "$", bfkPlain},
      {"h:mm", "$", bfkDate},
      {"#,##0.00 \x80", "\x80", bfkMoney},
      {"#,##0.00 \x80", "$", bfkMoney},  // a euro sign shown as text is money in any locale
      {"0.00 EUR", "EUR", bfkMoney},
      {"0.00 kr", "$", bfkPlain},
      {"General", "", bfkPlain},  // an empty symbol matches nothing
      {"$", "$", bfkPlain},       // money needs digits too
      // Sections, the text section and locale prefixes do not make a format numeric.
      {"yyyy-mm-dd;@", "$", bfkDate},
      {"yyyy-mm-dd hh:mm:ss;@", "$", bfkDate},
      {"[$-409]d-mmm-yy;@", "$", bfkDate},
      {"[$-F800]dddd, mmmm dd, yyyy", "$", bfkDate},
      {"[$-409]h:mm:ss AM/PM;@", "$", bfkDate},
      // Colours and conditions say nothing; a symbol in [$...] or in quotes means money.
      {"[Red]0.00", "$", bfkPlain},
      {"[>=100][Blue]#,##0;[Red]-#,##0", "$", bfkPlain},
      {"[$\x80-407] #,##0.00", "$", bfkMoney},
      {"#,##0.00 [$\x80-1]", "$", bfkMoney},
      {"[$$-409]#,##0.00;[RED]\\-[$$-409]#,##0.00", "$", bfkMoney},
      {"[$USD] #,##0.00", "$", bfkMoney},
      {"\"$\"#,##0.00_);(\"$\"#,##0.00)", "$", bfkMoney},
      {"#,##0.00 \"\x80\"", "$", bfkMoney},
      {"\\$#,##0", "$", bfkMoney},
      // Elapsed times and fractions of a second.
      {"[h]:mm:ss", "$", bfkDate},
      {"[mm]:ss", "$", bfkDate},
      {"[ss].00", "$", bfkDate},
      {"mm:ss.0", "$", bfkDate},
      {"hh:mm:ss.000", "$", bfkDate},
      // Quoted and escaped letters are text, not date letters.
      {"0.0 \"days\"", "$", bfkPlain},
      {"\"Day \"0", "$", bfkPlain},
      {"#,##0\\ \\m\\s", "$", bfkPlain},
      {"\"Summe\"", "$", bfkPlain},
      {"yyyy\\-mm\\-dd\\ hh:mm:ss", "$", bfkDate},
      // Widths and fills: the character after _ or * is not read.
      {"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", "$", bfkMoney},
      {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", "$", bfkPlain},
      {"#,##0_m", "$", bfkPlain},
      // Percentages, fractions and scientific formats are plain numbers.
      {"0.00%", "$", bfkPlain},
      {"# ?/?", "$", bfkPlain},
      {"0.00E+00", "$", bfkPlain},
      // As LibreOffice, Gnumeric and xlwt write them (see tests/data/biff/*_kinds.xls).
      {"mm/dd/yy", "$", bfkDate},
      {"hh:mm:ss\\ AM/PM", "$", bfkDate},
      {"yyyy-mmm-dd h:mm", "$", bfkDate},
      {"m/d/yyyy", "$", bfkDate},
      {"$#,##0.00_);[Red]($#,##0.00)", "$", bfkMoney},
      {"D-MMM-YY", "$", bfkDate},
      {"#,##0.0", "$", bfkPlain},
  };
  // The second argument is the currency symbol the text is compared with; under code page 1252 the
  // byte 0x80 in these texts is the euro sign.
  for (const FormatCase& c : cases)
    EXPECT_EQ(ClassifyBiffFormat(c.text, c.currency), c.kind) << c.text << " / " << c.currency;
}

TEST(BiffParser, CustomFormatsUseTheLocaleCurrencySymbol) {
  ComPtr<IkuvCells> cells;
  {
    // The classification happens while parsing, so Parse runs while the guard holds kr as the
    // locale's symbol; 12.5 becomes 125000 Currency units.
    FormatSettingsGuard settings;
    FormatSettings().CurrencyString = "kr";
    BiffStream s = Book8("#,##0.00 kr");
    s.number(0, 0, 3, 12.5).eof();
    cells = Parse(s);
  }
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant(Currency{125000}), cells->GetValue(0, 0)));

  // After the guard restores the settings, a date custom format under the same XF still gives a
  // date.
  BiffStream d = Book8("dd/mm/yyyy");
  d.number(0, 0, 3, 40000).eof();
  EXPECT_TRUE(SameVariant(Variant::Date(40000), Parse(d)->GetValue(0, 0)));
}

// A column keeps its cells' number format as display formats only when one format shows
// every number of the column and a picture of the text formats shows it alike: dates and
// times, money in another currency than the locale's.
TEST(BiffParser, ColumnsKeepAFormatThatShowsAllTheirNumbers) {
  // Code page 1252 makes the euro sign the byte 0x80 in the expected texts, and locale 1033 makes
  // dollars the local currency, so a dollar column keeps no format.
  CodePageGuard page(1252);
  FormatSettingsGuard settings;
  ASSERT_TRUE(GetLocaleFormatSettings(1033, FormatSettings()));
  struct Case {
    const char* name;
    std::u16string custom;                           // format 164 (XF 3)
    std::vector<std::pair<uint16_t, double>> cells;  // XF and value of rows 0, 1 ...
    const char* text;                                // the column's "Text" display format; "-": none
  } cases[] = {
      {"euros", u"#,##0.00 [$\u20AC-407]", {{3, 1.5}, {3, 2}}, "#,##0.00 \"\x80\""},
      {"times", u"hh:mm", {{3, 0.5}, {3, 0.25}}, "hh\":\"nn"},
      {"dates", u"dd/mm/yyyy", {{3, 40000}}, "dd\"/\"mm\"/\"yyyy"},
      {"the locale's dollars", u"[$$-409]#,##0.00", {{3, 1.5}}, "-"},
      {"dates without a picture", u"[h]:mm", {{3, 40000}}, "-"},
      {"euros beside a plain number", u"#,##0.00 [$\u20AC-407]", {{3, 1.5}, {0, 2}}, "-"},
      {"euros beside dollars", u"#,##0.00 [$\u20AC-407]", {{3, 1.5}, {2, 2}}, "-"},
      {"times beside dates", u"hh:mm", {{3, 0.5}, {1, 40000}}, "-"},
  };
  for (const Case& c : cases) {
    BiffStream s;
    // The custom format is written as a wide string, so the FORMAT text holds a real euro sign;
    // DIMENSIONS spans one column and as many rows as the case has cells.
    s.globals8().rec(0x041E, Bytes().u16(164).wstr(c.custom)).xf(0).xf(14).xf(7).xf(164).eof().sheet8().dims8(
        0, static_cast<uint32_t>(c.cells.size()), 0, 1);
    for (size_t r = 0; r < c.cells.size(); ++r) s.number(static_cast<uint16_t>(r), 0, c.cells[r].first, c.cells[r].second);
    s.eof();
    ComPtr<IkuvCells> cells = Parse(s);
    ASSERT_TRUE(cells) << c.name;
    ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
    // When no column keeps a format, the parser returns cells that do not offer the columnar
    // interface at all.
    if (std::string(c.text) == "-") {
      EXPECT_FALSE(columnar) << c.name;
      continue;
    }
    ASSERT_TRUE(columnar) << c.name;
    EXPECT_EQ(VarToStr(columnar->GetDisplayFormat(0, "Text")), c.text) << c.name;
    // The Biff8 display format is the FORMAT text itself, converted to the ANSI code page.
    EXPECT_EQ(VarToStr(columnar->GetDisplayFormat(0, "Biff8")), WideToAnsi(c.custom)) << c.name;
  }
}

// Builds an RK integer: the value shifted left two bits, bit 1 set for the integer kind, bit 0 for
// division by 100; for -5, 0xFFFFFFFB << 2 | 2 gives 0xFFFFFFEE. Only a 30-bit signed range
// survives the shift, so -(1 << 29) is the smallest value.
uint32_t RkInt(int32_t v, bool div100) {
  return static_cast<uint32_t>(v) << 2 | 2u | (div100 ? 1u : 0u);
}
// Builds an RK float from the upper 32 bits of the double, so the low mantissa bits are dropped
// and bit 1 stays clear; 1.5 has bits 0x3FF8000000000000, giving the RK 0x3FF80000. The values
// used below have those low bits zero and survive exactly.
uint32_t RkFloat(double d, bool div100) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return static_cast<uint32_t>(bits >> 32) | (div100 ? 1u : 0u);
}

struct RkCase {
  const char* name;
  uint16_t xf;
  uint32_t rk;
  Variant expected;
};

TEST(BiffParser, RkValuesDecoded) {
  // An integer of 150 with the divide flag gives 1.5 as a double; a float RK stays a double even
  // when whole (2.0), unlike a NUMBER, where 3.0 under General becomes an integer. In money
  // format, 1234 divided by 100 is 12.34, so 123400 units.
  const RkCase cases[] = {
      {"integer -5 in general format", 0, RkInt(-5, false), Variant(int32_t{-5})},
      {"integer kind in a date format is a date", 1, RkInt(45351, false), Variant::Date(45351)},
      {"integer kind in money format is money", 2, RkInt(-7, false), Variant(Currency{-70000})},
      {"float 1.5", 0, RkFloat(1.5, false), Variant(1.5)},
      {"integer 150 / 100", 0, RkInt(150, true), Variant(1.5)},
      {"float 150 / 100", 0, RkFloat(150, true), Variant(1.5)},
      {"float 2.0 stays double", 0, RkFloat(2.0, false), Variant(2.0)},
      {"float in a date format", 1, RkFloat(2.0, false), Variant::Date(2.0)},
      {"integer / 100 in money format", 2, RkInt(1234, true), Variant(Currency{123400})},
      {"largest negative integer", 0, RkInt(-(1 << 29), false), Variant(int32_t{-(1 << 29)})},
  };
  for (const RkCase& c : cases) {
    BiffStream s = Book8();
    s.rk(0, 0, c.xf, c.rk).eof();
    ComPtr<IkuvCells> cells = Parse(s);
    ASSERT_TRUE(cells) << c.name;
    EXPECT_TRUE(SameVariant(c.expected, cells->GetValue(0, 0))) << c.name;
  }
}

TEST(BiffParser, MulRkFillsConsecutiveColumns) {
  BiffStream s = Book8("0.00", 1, 6);
  // MULRK: row 0, first column 2, then one XF and RK per column, then a last column of 4, so three
  // entries fill columns 2 to 4; the middle entry's XF 1 makes 3.0 a date.
  s.rec(0x00BD, Bytes()
                    .u16(0)
                    .u16(2)
                    .u16(0).u32(RkInt(10, false))
                    .u16(1).u32(RkFloat(3.0, false))
                    .u16(0).u32(RkFloat(4.5, false))
                    .u16(4))
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(cells->GetValue(1, 0).IsEmpty());
  EXPECT_TRUE(SameVariant(Variant(int32_t{10}), cells->GetValue(2, 0)));
  EXPECT_TRUE(SameVariant(Variant::Date(3.0), cells->GetValue(3, 0)));
  EXPECT_TRUE(SameVariant(Variant(4.5), cells->GetValue(4, 0)));
  EXPECT_TRUE(cells->GetValue(5, 0).IsEmpty());
}

// Lays out a FORMULA record: row, column, XF, the eight-byte result, then two bytes of option
// flags, four more bytes and a formula length of zero, so no tokens follow.
Bytes Formula(uint16_t row, uint16_t col, uint16_t xf, Bytes result) {
  return Bytes().u16(row).u16(col).u16(xf).raw(result).u16(0).u32(0).u16(0);
}

TEST(BiffParser, FormulaResults) {
  BiffStream s = Book8("0.00", 1, 5);
  // A result starting with byte 0 and ending in 0xFFFF puts the text in the next STRING record; a
  // first byte of 1 is a boolean whose value is byte 2, of 2 an error, which leaves the cell
  // empty. A result not ending in 0xFFFF is a double, typed by the XF as a NUMBER is: 40000 under
  // XF 1 is a date, 6 under XF 0 an integer.
  s.rec(0x0006, Formula(0, 0, 0, Bytes().u8(0).fill(5, 0).u16(0xFFFF)))
      .rec(0x0207, Bytes().wstr(u"abc"))
      .rec(0x0006, Formula(0, 1, 0, Bytes().u8(1).u8(0).u8(1).fill(3, 0).u16(0xFFFF)))
      .rec(0x0006, Formula(0, 2, 0, Bytes().u8(2).u8(0).u8(7).fill(3, 0).u16(0xFFFF)))  // #DIV/0!
      .rec(0x0006, Formula(0, 3, 1, Bytes().f64(40000)))
      .rec(0x0006, Formula(0, 4, 0, Bytes().f64(6)))
      .rec(0x0207, Bytes().wstr(u"stray"))  // no pending text formula: ignored
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("abc"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant(true), cells->GetValue(1, 0)));
  EXPECT_TRUE(cells->GetValue(2, 0).IsEmpty());
  EXPECT_TRUE(SameVariant(Variant::Date(40000), cells->GetValue(3, 0)));
  EXPECT_TRUE(SameVariant(Variant(int32_t{6}), cells->GetValue(4, 0)));
}

TEST(BiffParser, BoolErrValuesAndErrors) {
  BiffStream s = Book8("0.00", 1, 4);
  // BOOLERR: a value byte, then a flag byte that is 0 for a boolean and 1 for an error code, which
  // leaves the cell empty. The fourth record carries one byte more than the eight the layout
  // needs, and the extra byte is ignored.
  s.rec(0x0205, Bytes().u16(0).u16(0).u16(0).u8(1).u8(0))
      .rec(0x0205, Bytes().u16(0).u16(1).u16(0).u8(0).u8(0))
      .rec(0x0205, Bytes().u16(0).u16(2).u16(0).u8(0x07).u8(1))      // #DIV/0!
      .rec(0x0205, Bytes().u16(0).u16(3).u16(0).u8(1).u8(0).u8(0))  // 9-byte record
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant(true), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant(false), cells->GetValue(1, 0)));
  EXPECT_TRUE(cells->GetValue(2, 0).IsEmpty());
  EXPECT_TRUE(SameVariant(Variant(true), cells->GetValue(3, 0)));
}

TEST(BiffParser, OnlyTheFirstWorksheetIsRead) {
  BiffStream s = Book8();
  // A second worksheet with its own BOF, DIMENSIONS and a different value follows the first EOF;
  // only the first worksheet's 1 appears.
  s.number(0, 0, 0, 1).eof().sheet8().dims8(0, 1, 0, 1).number(0, 0, 0, 2).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant(int32_t{1}), cells->GetValue(0, 0)));
}

TEST(BiffParser, DimensionsOffsetTheTable) {
  BiffStream s;
  // DIMENSIONS rows 3 up to 5 and columns 2 up to 4 give a 2×2 table based at row 3, column 2, so
  // the NUMBER at row 4, column 3 lands in table cell (1, 1).
  s.globals8().xf(0).eof().sheet8().dims8(3, 5, 2, 4).number(4, 3, 0, 7).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 2);
  EXPECT_EQ(cells->RowCount(), 2);
  EXPECT_TRUE(SameVariant(Variant(int32_t{7}), cells->GetValue(1, 1)));
}

TEST(BiffParser, Biff5Workbook) {
  BiffStream s;
  // The BIFF5 FORMAT record holds a one-byte length and 8-bit characters; XF 1 refers to it, so
  // 36526 comes back as a date, and the STRING after the formula uses a 16-bit count without a
  // flags byte.
  s.globals5()
      .rec(0x041E, Bytes().u16(164).u8(10).raw("dd/mm/yyyy"))
      .xf(0)
      .xf(164)
      .eof()
      .sheet5()
      .dims5(0, 1, 0, 3)
      .rec(0x0204, Bytes().u16(0).u16(0).u16(0).str5("caf\xE9"))
      .number(0, 1, 1, 36526)
      .rec(0x0006, Formula(0, 2, 0, Bytes().u8(0).fill(5, 0).u16(0xFFFF)))
      .rec(0x0207, Bytes().str5("five"))
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("caf\xE9"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant::Date(36526), cells->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant("five"), cells->GetValue(2, 0)));
}

TEST(BiffParser, StreamStartingWithAWorksheetIsReadAsBiff5) {
  BiffStream s;
  // No globals: the first BOF is the worksheet's, of version 0x0500, and its texts are read in the
  // BIFF5 layout without a flags byte.
  s.sheet5().dims5(0, 1, 0, 1).rec(0x0204, Bytes().u16(0).u16(0).u16(0).str5("ab")).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("ab"), cells->GetValue(0, 0)));
}

// Shared strings: the SST in the globals, LABELSST cells in the worksheet.
BiffStream WithSst(const Bytes& sstData, uint16_t cols, std::vector<uint32_t> refs,
                   std::vector<Bytes> continues = {}) {
  BiffStream s;
  // The SST follows the XF in the globals, its CONTINUE records right after it; the worksheet then
  // holds one LABELSST per reference, in row 0, column c taking refs[c].
  s.globals8().xf(0).rec(0x00FC, sstData);
  for (const Bytes& c : continues) s.rec(0x003C, c);
  s.eof().sheet8().dims8(0, 1, 0, cols);
  for (uint16_t c = 0; c < refs.size(); ++c)
    s.rec(0x00FD, Bytes().u16(0).u16(c).u16(0).u32(refs[c]));
  s.eof();
  return s;
}

TEST(BiffParser, SharedStringsFillLabelSstCells) {
  // Total count 3, unique count 2; string 0 is compressed, string 1 wide. References 1, 0, 1 put
  // the second string in columns 0 and 2; wide texts are converted to the ANSI code page, hence
  // WideToAnsi in the expectations.
  BiffStream s = WithSst(Bytes().u32(3).u32(2).cstr("alpha").wstr(u"\u0392eta"), 3, {1, 0, 1});
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant(WideToAnsi(u"\u0392eta")), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("alpha"), cells->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant(WideToAnsi(u"\u0392eta")), cells->GetValue(2, 0)));
}

TEST(BiffParser, SharedStringSplitAcrossContinueChangesWidth) {
  // "abcdef": three 8-bit characters in the SST, the rest in UTF-16 after a restated flags
  // byte in the CONTINUE; then a string whose header starts the second CONTINUE.
  Bytes sst = Bytes().u32(2).u32(2).u16(6).u8(0).raw("abc");
  // The CONTINUE restates a flags byte, here 1 for UTF-16, before the remaining characters.
  Bytes cont1 = Bytes().u8(1).units(u"d\u00E9f");
  // The second string starts its own CONTINUE with a full header, and no extra flags byte precedes
  // it.
  Bytes cont2 = Bytes().cstr("next");
  ComPtr<IkuvCells> cells;
  {
    // Under UTF-8 the é from the UTF-16 part comes out as two bytes.
    CodePageGuard utf8(CP_UTF8);
    cells = Parse(WithSst(sst, 2, {0, 1}, {cont1, cont2}));
  }
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("abcd\xC3\xA9" "f"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("next"), cells->GetValue(1, 0)));
}

TEST(BiffParser, SharedStringHeaderEndingAtTheBoundaryRestatesFlags) {
  // The string's header fills the SST record; its characters start the CONTINUE, after a
  // flags byte that switches to 8-bit characters.
  Bytes sst = Bytes().u32(1).u32(1).u16(3).u8(1);
  // Read with the SST header's flags 1, these bytes would be taken as UTF-16 units; the restated
  // flags 0 makes them three 8-bit characters.
  Bytes cont = Bytes().u8(0).raw("xyz");
  ComPtr<IkuvCells> cells = Parse(WithSst(sst, 1, {0}, {cont}));
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("xyz"), cells->GetValue(0, 0)));
}

TEST(BiffParser, FormattingRunsAndExtensionDataAreSkipped) {
  // flags 0x0D: UTF-16, runs (count 2) and extension data (5 bytes) after the characters.
  Bytes sst = Bytes()
                  .u32(2)
                  .u32(2)
                  .u16(2).u8(0x0D).u16(2).u32(5).units(u"hi").fill(8, 0xAA).fill(5, 0xBB)
                  .u16(2).u8(0x08).u16(1).raw("ok").fill(4, 0xCC);
  ComPtr<IkuvCells> cells = Parse(WithSst(sst, 2, {0, 1}));
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("hi"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("ok"), cells->GetValue(1, 0)));
}

TEST(BiffParser, RunsSplitAcrossContinueAreSkippedWithoutAFlagsByte) {
  // Two runs make 8 bytes after the character: 3 in the SST, 5 in the CONTINUE. A CONTINUE that
  // splits the runs has no flags byte, so its first byte is run data, and the next string begins
  // at cstr("b").
  Bytes sst = Bytes().u32(2).u32(2).u16(1).u8(0x08).u16(2).raw("a").fill(3, 0xAA);
  Bytes cont = Bytes().fill(5, 0xAA).cstr("b");
  ComPtr<IkuvCells> cells = Parse(WithSst(sst, 2, {0, 1}, {cont}));
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("a"), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("b"), cells->GetValue(1, 0)));
}

TEST(BiffParser, SstCountsAreNotTrustedAsSizes) {
  // A total count of 0 and a unique count beyond the strings present: both tolerated.
  ComPtr<IkuvCells> cells = Parse(WithSst(Bytes().u32(0).u32(1000000).cstr("one"), 1, {0}));
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("one"), cells->GetValue(0, 0)));
}

TEST(BiffParser, Biff8TextsOutsideAsciiAreConverted) {
  // Compressed text is Latin-1; wide text is UTF-16, whatever the ANSI code page can hold.
  BiffStream s = Book8("0.00", 1, 3);
  // The compressed form holds é as the single byte 0xE9; the wide forms hold é and the euro sign
  // as UTF-16 units.
  s.rec(0x0204, Bytes().u16(0).u16(0).u16(0).cstr("caf\xE9"))
      .rec(0x0204, Bytes().u16(0).u16(1).u16(0).wstr(u"caf\u00e9"))
      .rec(0x0204, Bytes().u16(0).u16(2).u16(0).wstr(u"\u20ac5"))
      .eof();
  ComPtr<IkuvCells> utf8;
  {
    CodePageGuard page(CP_UTF8);
    utf8 = Parse(s);
  }
  ASSERT_TRUE(utf8);
  EXPECT_TRUE(SameVariant(Variant("caf\xC3\xA9"), utf8->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant("caf\xC3\xA9"), utf8->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant("\xE2\x82\xAC" "5"), utf8->GetValue(2, 0)));
  // Parsed again outside the guard, under the tests' usual ANSI code page, the compressed text
  // comes back as the single byte 0xE9.
  EXPECT_TRUE(SameVariant(Variant("caf\xE9"), Parse(s)->GetValue(0, 0)));
}

TEST(BiffParser, LabelContinuedInContinueRecordsIsWhole) {
  // A BIFF5 writer's LABEL of 3000 characters: 2080 data bytes, the rest in a CONTINUE.
  std::string text(3000, 'q');
  text[0] = 'A';
  text[2999] = 'Z';
  // Row, column, XF and the 16-bit count take 8 bytes, so 2072 characters fill the LABEL and the
  // other 928 go to the CONTINUE, with no flags byte in BIFF5.
  Bytes label = Bytes().u16(0).u16(0).u16(0).u16(3000).raw(text.substr(0, 2072));
  BiffStream s;
  s.globals5().xf(0).eof().sheet5().dims5(0, 1, 0, 1).rec(0x0204, label)
      .rec(0x003C, Bytes().raw(text.substr(2072))).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant(text), cells->GetValue(0, 0)));
}

TEST(BiffParser, Biff8LabelContinuedRestatesFlags) {
  // Count 5 and flags 1, but only 2 UTF-16 units here; the CONTINUE restates flags 0 and holds the
  // last 3 as 8-bit characters.
  Bytes label = Bytes().u16(0).u16(0).u16(0).u16(5).u8(1).units(u"ab");
  BiffStream s = Book8();
  s.rec(0x0204, label).rec(0x003C, Bytes().u8(0).raw("cde")).eof();
  EXPECT_TRUE(SameVariant(Variant("abcde"), Parse(s)->GetValue(0, 0)));
}

TEST(BiffParser, DateMode1904ShiftsDates) {
  BiffStream s;
  // DATEMODE 1 selects the 1904 system, whose serials are moved onto the 1900 system by 1462 days:
  // 2 gives 1464, the RK integer 100 gives 1562 and the RK float 1.0 gives 1463.
  s.globals8().rec(0x0022, Bytes().u16(1)).xf(0).xf(14).eof().sheet8().dims8(0, 1, 0, 4)
      .number(0, 0, 1, 2)
      .rk(0, 1, 1, RkInt(100, false))
      .rk(0, 2, 1, RkFloat(1.0, false))
      .number(0, 3, 1, 0.25)  // a time of day stays one
      .eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  // 3 January 1904.
  EXPECT_TRUE(SameVariant(Variant::Date(1464), cells->GetValue(0, 0)));
  EXPECT_TRUE(SameVariant(Variant::Date(1562), cells->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant::Date(1463), cells->GetValue(2, 0)));
  EXPECT_TRUE(SameVariant(Variant::Date(0.25), cells->GetValue(3, 0)));
}

TEST(BiffParser, EndsWithoutDataWhenTheWorksheetHasNoEof) {
  BiffStream s = Book8();
  // The worksheet never ends: parsing reaches the end of the stream and returns no cells instead
  // of raising.
  s.number(0, 0, 0, 1);
  EXPECT_FALSE(Parse(s));
  BiffStream partialHeader = Book8();
  // A stream ending after two bytes of a four-byte header also counts as an end, not as damage; in
  // the next test the header is complete and the data short.
  partialHeader.raw(Bytes().u16(0x0203));
  EXPECT_FALSE(Parse(partialHeader));
}

TEST(BiffParser, CellsBeforeDimensionsAreIgnored) {
  BiffStream s;
  // The NUMBER comes before DIMENSIONS, so no table exists yet and the value is dropped rather
  // than raising a coordinate error.
  s.globals8().xf(0).eof().sheet8().number(0, 0, 0, 9).dims8(0, 1, 0, 1).eof();
  ComPtr<IkuvCells> cells = Parse(s);
  ASSERT_TRUE(cells);
  EXPECT_TRUE(cells->GetValue(0, 0).IsEmpty());
}

struct ErrorCase {
  const char* name;
  BiffStream stream;
  const char* message;
  bool damaged;  // raised as EkuvBiffCorrupt
};

TEST(BiffParser, ErrorsWithTheirMessagesAndWhetherTheDataIsDamaged) {
  // The messages count the four header bytes: 8225 data bytes are reported as 8229, one over the
  // largest BIFF8 record of 8224 data bytes; BIFF5 allows 2080 and, before any BOF, 16. An
  // unsupported version raises plain EkuvError, the damaged cases EkuvBiffCorrupt.
  std::vector<ErrorCase> cases;
  cases.push_back({"globals of BIFF4 (not supported, not damaged)",
                   BiffStream().rec(0x0809, Bytes().u16(0x0400).u16(5).fill(4, 0)), "Wrong BIFF version",
                   false});
  cases.push_back({"record over the BIFF8 capacity",
                   Book8().rec(0x0204, Bytes().fill(8225, 0)),
                   "BIFF record 8229 bytes in length exceeds buffer capacity", true});
  cases.push_back({"record over the BIFF5 capacity",
                   BiffStream().globals5().rec(0x00E0, Bytes().fill(2081, 0)),
                   "BIFF record 2085 bytes in length exceeds buffer capacity", true});
  cases.push_back({"handled record over 16 bytes before the BOF",
                   BiffStream().rec(0x00E0, Bytes().fill(17, 0)),
                   "BIFF record 21 bytes in length exceeds buffer capacity", true});
  cases.push_back({"CONTINUE over the capacity",
                   Book8().rec(0x0204, Bytes().u16(0).u16(0).u16(0).u16(5000).u8(1))
                       .rec(0x003C, Bytes().fill(8300, 0)),
                   "BIFF record 8304 bytes in length exceeds buffer capacity", true});
  cases.push_back({"cell outside the dimensions", Book8().number(0, 1, 0, 1).eof(),
                   "Invalid coordinate, Col=1, Row=0, ColCount=1, RowCount=1", true});
  // RK and LABELSST records of ten bytes take the reading loop's short way: same errors.
  cases.push_back({"RK outside the dimensions",
                   Book8().rec(0x027E, Bytes().u16(3).u16(0).u16(0).u32(0x00000402)).eof(),
                   "Invalid coordinate, Col=0, Row=3, ColCount=1, RowCount=1", true});
  cases.push_back({"LABELSST of a string the SST lacks", WithSst(Bytes().u32(1).u32(1).cstr("a"), 1, {1}),
                   "Corrupt BIFF record LABELSST (0x00FD, 10 bytes): shared string 1 not in a table of 1",
                   true});
  // DIMENSIONS rows 1 up to 3 and columns 1 up to 3 make a 2×2 table based at (1, 1); the NUMBER
  // at row 0, column 1 maps to row -1, column 0, as the message reports.
  cases.push_back({"cell before the dimensions",
                   Book8().rec(0x0200, Bytes().u32(1).u32(3).u16(1).u16(3).u16(0)).number(0, 1, 0, 1).eof(),
                   "Invalid coordinate, Col=0, Row=-1, ColCount=2, RowCount=2", true});
  for (ErrorCase& c : cases) {
    EXPECT_EQ(ParseError(c.stream), c.message) << c.name;
    EXPECT_EQ(ParseErrorClass(c.stream), c.damaged ? "EkuvBiffCorrupt" : "EkuvError") << c.name;
  }
}

TEST(BiffParser, StreamEndingInsideARecordIsDamageAndAReadError) {
  BiffStream s = Book8();
  // The NUMBER header promises 14 bytes but only 6 follow; the exception is both EkuvBiffCorrupt
  // and EReadError, so either catch gets Stream read error.
  s.raw(Bytes().u16(0x0203).u16(14).u16(0).u16(0));
  EXPECT_EQ(ParseError<EkuvBiffCorrupt>(s), "Stream read error");
  EXPECT_EQ(ParseError<EReadError>(s), "Stream read error");
}

TEST(BiffParser, RecordsThatLieGiveTheReadersError) {
  std::vector<std::pair<const char*, BiffStream>> cases;
  // Each record is too short for what it declares or points outside what exists; the check is that
  // the message starts with Corrupt BIFF record.
  cases.push_back({"NUMBER without its value", Book8().rec(0x0203, Bytes().u16(0).u16(0).u16(0).u32(0))});
  cases.push_back({"LABEL count past the data",
                   Book8().rec(0x0204, Bytes().u16(0).u16(0).u16(0).u16(40).u8(1).units(u"ab"))});
  cases.push_back({"LABEL runs past the data",
                   Book8().rec(0x0204, Bytes().u16(0).u16(0).u16(0).u16(1).u8(8).u16(9).raw("a"))});
  // Row 0, first column 0, one entry and a last column of 100: 101 columns would need 101 entries.
  cases.push_back({"MULRK with more columns than entries",
                   Book8("0.00", 1, 200).rec(0x00BD, Bytes().u16(0).u16(0).u16(0).u32(2).u16(100))});
  cases.push_back({"MULRK last column before the first",
                   Book8().rec(0x00BD, Bytes().u16(0).u16(5).u16(0).u32(2).u16(1))});
  cases.push_back({"SST string past the data",
                   WithSst(Bytes().u32(1).u32(1).u16(50).u8(0).raw("abc"), 1, {0})});
  cases.push_back({"LABELSST beyond the table", WithSst(Bytes().u32(1).u32(1).cstr("a"), 1, {1})});
  cases.push_back({"RK without its number", Book8().rec(0x027E, Bytes().u16(0).u16(0).u16(0).u16(0))});
  // 70000 rows exceed the 65536 of a BIFF8 worksheet.
  cases.push_back({"DIMENSIONS beyond a worksheet",
                   BiffStream().globals8().eof().sheet8().dims8(0, 70000, 0, 1)});
  // Found by fuzzing: a first row past the worksheet made the size overflow into a table of
  // billions of cells.
  cases.push_back({"DIMENSIONS first row beyond a worksheet",
                   BiffStream().globals8().eof().sheet8().dims8(0xD6000000u, 10, 0, 1)});
  cases.push_back({"DIMENSIONS first column beyond a worksheet",
                   BiffStream().globals8().eof().sheet8().dims8(0, 1, 300, 1)});
  // Only 8 of the 14 bytes DIMENSIONS needs in BIFF8.
  cases.push_back({"DIMENSIONS too short",
                   BiffStream().globals8().eof().sheet8().rec(0x0200, Bytes().u32(0).u32(1))});
  // Only the version word of the BOF, without its type.
  cases.push_back({"BOF too short", BiffStream().rec(0x0809, Bytes().u16(0x0600))});
  for (auto& [name, stream] : cases) {
    std::string message = ParseError<EkuvBiffCorrupt>(stream);
    EXPECT_EQ(message.rfind("Corrupt BIFF record", 0), 0u) << name << ": " << message;
  }
}

// A worksheet of two cells whose DIMENSIONS span the whole sheet (16 million cells) gets its
// table, but pays only for the pages its cells touch, not for the declared size.
TEST(BiffParser, DimensionsOfTheWholeSheetCostOnlyTheCellsWritten) {
  BiffStream s;
  // 65536 rows and 256 columns, about 16.8 million cells, with values only in the first and the
  // last cell.
  s.globals8().xf(0).eof().sheet8().dims8(0, 65536, 0, 256).number(0, 0, 0, 1).number(65535, 255, 0, 2).eof();
  // Inside the measured callable a failed check ends the process with status 3 instead of using a
  // gtest assertion.
  const size_t grown = PeakMemoryGrowthKiB([&] {
    ComPtr<IkuvCells> cells = Parse(s);
    if (!cells || cells->RowCount() != 65536 || cells->ColCount() != 256) _exit(3);
  });
  // 16 MiB is less than one byte per declared cell, so the table cannot have been allocated at its
  // declared size.
  EXPECT_LT(grown, 16u * 1024) << "KiB";
}

// Streams found by fuzzing, kept under tests/data/biff and named for their fault.
TEST(BiffParser, FuzzFoundStreamsGiveTheReadersError) {
  for (const char* name : {"dimensions_first_row_overflow.wb"}) {
    std::ifstream f(std::string(KUV_TEST_DATA_DIR) + "/biff/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << name;
    // The file's bytes are wrapped unchanged into the stream, with no BOF or record added by the
    // builder.
    std::string message = ParseError<EkuvBiffCorrupt>(BiffStream().raw(Bytes().raw(bytes)));
    EXPECT_EQ(message.rfind("Corrupt BIFF record DIMENSIONS", 0), 0u) << name << ": " << message;
  }
}

}  // namespace
