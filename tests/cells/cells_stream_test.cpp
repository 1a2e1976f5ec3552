/*
 * Tests the value block that WriteCellsValues and ReadCellsValues exchange, plus the hex text
 * conversions. The block holds one 16-byte record per cell, in row order. Each record has a
 * two-byte type code at offset 0 and an eight-byte little-endian payload at offset 8, and a
 * string's bytes follow its record. Record and StringRecord build these records by hand, and
 * StreamOf loads them into a rewound stream. This lets tests feed the reader blocks as other
 * writers lay them out, and damaged ones, and check exactly which record each cell came from.
 */
#include "cells/cells_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

// A value record as the block lays it out.
std::string Record(TVarType vt, uint64_t payload) {
  // Bytes 2 to 7 stay zero. The type code goes low byte first into bytes 0 and 1, and the payload
  // low byte first into bytes 8 to 15; a payload of 1 sets only byte 8.
  std::string r(16, '\0');
  for (int i = 0; i < 2; ++i) r[i] = static_cast<char>(vt >> (8 * i));
  for (int i = 0; i < 8; ++i) r[8 + i] = static_cast<char>(payload >> (8 * i));
  return r;
}
std::string StringRecord(int32_t len, const std::string& bytes) {
  // The payload is the length as a uint32, so -1 becomes 0xFFFFFFFF in the low four payload bytes
  // with the high four left zero.
  return Record(varString, static_cast<uint32_t>(len)) + bytes;
}

TMemoryStream* StreamOf(TMemoryStream& s, const std::string& bytes) {
  // Clears the stream and rewinds it, so the reader starts at the first record of exactly these
  // bytes.
  s.Clear();
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  return &s;
}

std::string BytesOf(TMemoryStream& s) { return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())); }

TEST(CellsValueBlock, EveryCarriedTypeRoundTrips) {
  const Variant values[] = {
      Variant(),
      Variant(int16_t(-2)),
      Variant(int32_t(123456789)),
      Variant(1.25f),
      Variant(-2.5e300),
      Variant(Currency{-123456}),
      Variant::Date(45000.75),
      Variant::Error(2042),
      Variant(true),
      Variant(false),
      Variant(uint8_t(200)),
      Variant(""),
      Variant(String("a\0b\xff", 4)),
      Variant(String(300, 'x')),
  };
  const Integer n = static_cast<Integer>(std::size(values));
  // Values fill two columns row by row, so 14 values need 7 rows; value i goes to column i % 2,
  // row i / 2, and value 5 lands at column 1, row 2.
  auto* cells = new TkuvCells(2, (n + 1) / 2);
  ComPtr<IkuvCells> keep(cells->AsCells());
  for (Integer i = 0; i < n; ++i) cells->SetValue(i % 2, i / 2, values[i]);
  TMemoryStream s;
  WriteCellsValues(&s, cells);
  s.SetPosition(0);
  auto* back = new TkuvCells(2, (n + 1) / 2);
  ComPtr<IkuvCells> keep2(back->AsCells());
  ReadCellsValues(&s, back);
  // The reader must consume exactly the block it was given, no more and no less.
  EXPECT_EQ(s.Position(), s.Size());
  for (Integer i = 0; i < n; ++i) {
    Variant v = back->GetValue(i % 2, i / 2);
    EXPECT_EQ(v.VType(), values[i].VType()) << i;
    EXPECT_EQ(v, values[i]) << i;
  }
}

TEST(CellsValueBlock, LayoutRowByRowWithStringBytesAfterTheirRecord) {
  auto* cells = new TkuvCells(2, 2);
  ComPtr<IkuvCells> keep(cells->AsCells());
  cells->SetValue(0, 0, Variant(int32_t(1)));
  cells->SetValue(1, 0, Variant("ab"));
  cells->SetValue(0, 1, Variant::Null());
  cells->SetValue(1, 1, Variant(true));
  TMemoryStream s;
  WriteCellsValues(&s, cells);
  // Each record follows the cell order row by row. True is stored with payload 0xFFFF, and the
  // null is written as an empty record.
  EXPECT_EQ(BytesOf(s), Record(varInteger, 1) + StringRecord(2, "ab") + Record(varEmpty, 0) + Record(varBoolean, 0xFFFF));
}

TEST(CellsValueBlock, WideStringsAndUnlistedIntegersAreCarriedAsListedTypes) {
  Variant shortInt, word, longWord, smallInt64, hugeInt64;
  // FromRaw builds variants of types the writer does not list; the raw shortint 0xFE is -2.
  ASSERT_TRUE(Variant::FromRaw(varShortInt, 0xFE, shortInt));
  ASSERT_TRUE(Variant::FromRaw(varWord, 65535, word));
  ASSERT_TRUE(Variant::FromRaw(varLongWord, 4000000000u, longWord));
  ASSERT_TRUE(Variant::FromRaw(varInt64, static_cast<uint64_t>(int64_t{-5}), smallInt64));
  ASSERT_TRUE(Variant::FromRaw(varInt64, static_cast<uint64_t>(int64_t{9007199254740993}), hugeInt64));
  struct {
    const char* name;
    Variant in;
    TVarType vt;
    Variant out;
  } cases[] = {
      {"wide string", Variant(u"caf\u00e9"), varString, Variant(WideToAnsi(u"caf\u00e9"))},
      {"shortint", shortInt, varInteger, Variant(int32_t(-2))},
      {"word", word, varInteger, Variant(int32_t(65535))},
      {"longword", longWord, varDouble, Variant(4000000000.0)},
      {"small int64", smallInt64, varDouble, Variant(-5.0)},
      {"huge int64", hugeInt64, varString, Variant("9007199254740993")},
  };
  for (auto& c : cases) {
    auto* cells = new TkuvCells(1, 1);
    ComPtr<IkuvCells> keep(cells->AsCells());
    cells->SetValue(0, 0, c.in);
    TMemoryStream s;
    WriteCellsValues(&s, cells);
    s.SetPosition(0);
    auto* back = new TkuvCells(1, 1);
    ComPtr<IkuvCells> keep2(back->AsCells());
    ReadCellsValues(&s, back);
    EXPECT_EQ(back->GetValue(0, 0).VType(), c.vt) << c.name;
    EXPECT_EQ(back->GetValue(0, 0), c.out) << c.name;
  }
}

TEST(CellsValueBlock, OtherWritersIntegerTypesAreStoredAsTheyAre) {
  // Other writers store the short integer, word, long word and 64-bit integer variants as
  // they hold them; the value lies in the record like that of the types written here.
  struct {
    const char* name;
    TVarType vt;
    uint64_t payload;
    String text;
  } cases[] = {
      {"shortint", varShortInt, 0xFE, "-2"},
      {"word", varWord, 0xFFFF, "65535"},
      {"longword", varLongWord, 4000000000u, "4000000000"},
      {"int64", varInt64, static_cast<uint64_t>(int64_t{-5}), "-5"},
      {"huge int64", varInt64, uint64_t{1} << 60, "1152921504606846976"},
  };
  for (auto& c : cases) {
    auto* cells = new TkuvCells(2, 1);
    ComPtr<IkuvCells> keep(cells->AsCells());
    TMemoryStream s;
    // The trailing integer record only reads as 7 if the first record took exactly 16 bytes.
    ReadCellsValues(StreamOf(s, Record(c.vt, c.payload) + Record(varInteger, 7)), cells);
    const Variant v = cells->GetValue(0, 0);
    EXPECT_EQ(v.VType(), c.vt) << c.name;
    EXPECT_EQ(VarToStr(v), c.text) << c.name;
    EXPECT_EQ(cells->GetValue(1, 0), Variant(int32_t(7))) << c.name << ": the next record is read in step";
  }
}

TEST(CellsValueBlock, DamagedBlocksRaiseReadErrors) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty block for two cells", ""},
      {"short record", Record(varInteger, 1) + std::string(15, '\0')},
      {"negative string length", StringRecord(-1, "") + Record(varEmpty, 0)},
      {"string past the data", StringRecord(17, std::string(16, 'x'))},
      {"huge string length", StringRecord(INT32_MAX, "abc") + Record(varEmpty, 0)},
      {"wide string", Record(varOleStr, 0x1234567812345678) + Record(varEmpty, 0)},
      {"dispatch", Record(varDispatch, 0x10) + Record(varEmpty, 0)},
      {"unknown", Record(varUnknown, 0x10) + Record(varEmpty, 0)},
      {"variant", Record(varVariant, 0) + Record(varEmpty, 0)},
      {"array", Record(varArray | varInteger, 0x10) + Record(varEmpty, 0)},
      {"by reference", Record(varByRef | varInteger, 0x10) + Record(varEmpty, 0)},
      {"unsigned 64-bit integer, not listed", Record(0x0015, 5) + Record(varEmpty, 0)},
      {"any", Record(varAny, 0) + Record(varEmpty, 0)},
      {"string by reference", Record(varByRef | varString, 0) + Record(varEmpty, 0)},
      {"nonsense code", Record(0xFFFF, 0) + Record(varEmpty, 0)},
  };
  for (auto& c : cases) {
    // Each table has two cells, so a block needs two whole records. "short record" is one record
    // plus 15 bytes, one byte short of the second, and "string past the data" declares 17 bytes
    // but supplies 16.
    auto* cells = new TkuvCells(1, 2);
    ComPtr<IkuvCells> keep(cells->AsCells());
    TMemoryStream s;
    EXPECT_THROW(ReadCellsValues(StreamOf(s, c.bytes), cells), EReadError) << c.name;
  }
}

TEST(CellsValueBlock, EmptyStringAndNullRecords) {
  auto* cells = new TkuvCells(2, 1);
  ComPtr<IkuvCells> keep(cells->AsCells());
  TMemoryStream s;
  // A zero-length string record yields an empty string of string type, while a null record reads
  // as empty.
  ReadCellsValues(StreamOf(s, StringRecord(0, "") + Record(varNull, 0)), cells);
  EXPECT_EQ(cells->GetValue(0, 0).VType(), varString);
  EXPECT_EQ(cells->GetValue(0, 0).AsString(), "");
  EXPECT_EQ(cells->GetValue(1, 0).VType(), varEmpty);
}

TEST(HexText, StreamToTextAndBack) {
  TMemoryStream s;
  StreamOf(s, std::string("\x00\xab", 2));
  // Digits are upper-case, two per byte. With count 0 at position 0 both bytes are converted;
  // after seeking to 1, count 1 converts only the second byte.
  EXPECT_EQ(StreamToText(&s, 0), "00AB");
  s.SetPosition(1);
  EXPECT_EQ(StreamToText(&s, 1), "AB");
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"00ab1", std::string("\x00\xab", 2)},
      {"00AB", std::string("\x00\xab", 2)},
      {"0g12", ""},
      {"12 34", "\x12"},
      {"7", ""},
      {"", ""},
  };
  for (auto& c : cases) {
    TMemoryStream out;
    TextToStream(c.text, &out);
    EXPECT_EQ(BytesOf(out), c.bytes) << c.text;
  }
}

}  // namespace
