/*
 * Tests for the le helpers, which read and write fixed-width little-endian integers and IEEE
 * floats through byte pointers. Loads are checked at an odd offset. Stores are checked inside a
 * prefilled buffer to show they touch only their own width. The append helpers are checked on both
 * byte vectors and std::string. LoadUN and StoreUN take a byte count, so a 3-byte field is checked
 * alongside the fixed widths.
 */
#include "rtl/little_endian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Bytes 01 02 ... 09 at an odd offset, so that every load is unaligned.
struct Buffer {
  // Byte 0 is filler that no load reads; at() starts one past it, so every load sees 0x01 as its
  // lowest byte.
  uint8_t bytes[16] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  const uint8_t* at() const { return bytes + 1; }
};

TEST(LittleEndian, LoadsTakeTheLowByteFirstAtAnyAlignment) {
  Buffer b;
  EXPECT_EQ(le::LoadU16(b.at()), 0x0201u);
  EXPECT_EQ(le::LoadU32(b.at()), 0x04030201u);
  EXPECT_EQ(le::LoadU64(b.at()), 0x0807060504030201ull);
  EXPECT_EQ(le::LoadUN(b.at(), 3), 0x030201u);
  EXPECT_EQ(le::LoadUN(b.at(), 8), 0x0807060504030201ull);
  // 0xFE followed by all-ones bytes is -2 in two's complement at every width, so each signed load
  // must keep the sign.
  const uint8_t negative[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(le::LoadI16(negative), -2);
  EXPECT_EQ(le::LoadI32(negative), -2);
  EXPECT_EQ(le::LoadI64(negative), -2);
}

TEST(LittleEndian, FloatingPointFieldsAreIeeeBitPatterns) {
  // The bytes are listed lowest first, so the sign and exponent bits of the double sit in the last
  // two bytes.
  const uint8_t onePointFive[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(le::LoadF64(onePointFive), 1.5);
  const uint8_t minusTwo[4] = {0, 0, 0, 0xC0};
  EXPECT_EQ(le::LoadF32(minusTwo), -2.0f);
  uint8_t out[8] = {};
  le::StoreF64(out, 1.5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(onePointFive, onePointFive + 8));
  le::StoreF32(out, -2.0f);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(minusTwo, minusTwo + 4));
}

TEST(LittleEndian, StoresWriteOnlyTheirWidthAndReadBack) {
  uint8_t out[12];
  std::fill(std::begin(out), std::end(out), 0xAA);
  le::StoreU16(out + 1, 0x1234);
  le::StoreU32(out + 3, 0x89ABCDEF);
  // StoreUN keeps only the 3 low bytes of 0x0102030405 and writes 05 04 03, so out[10] and out[11]
  // keep their 0xAA.
  le::StoreUN(out + 7, 0x0102030405ull, 3);
  const std::vector<uint8_t> expected{0xAA, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x05, 0x04, 0x03, 0xAA, 0xAA};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), expected);

  uint8_t wide[9] = {};
  le::StoreI64(wide + 1, -3);
  EXPECT_EQ(le::LoadI64(wide + 1), -3);
  // wide[0] is still zero, so StoreI64 wrote nothing before its offset.
  EXPECT_EQ(wide[0], 0);
  le::StoreI32(wide, -70000);
  EXPECT_EQ(le::LoadI32(wide), -70000);
  le::StoreU64(wide, 0xFEDCBA9876543210ull);
  EXPECT_EQ(wide[0], 0x10);
  EXPECT_EQ(wide[7], 0xFE);
}

TEST(LittleEndian, AppendsGrowByteVectorsAndStrings) {
  std::vector<uint8_t> v{0x7F};
  le::AppendU8(v, 0x80);
  le::AppendU16(v, 0x0809);
  le::AppendU32(v, 0x11223344);
  EXPECT_EQ(v, (std::vector<uint8_t>{0x7F, 0x80, 0x09, 0x08, 0x44, 0x33, 0x22, 0x11}));
  std::string s;
  le::AppendU32(s, 20);
  le::AppendU16(s, 0xFFFE);
  // The string is built with an explicit length of 6 so that its embedded zero bytes are kept.
  EXPECT_EQ(s, std::string("\x14\0\0\0\xFE\xFF", 6));
}

}  // namespace
