/*
 * Tests the compound-file directory code: the order of sibling names, the red-black trees built
 * over sibling entries, and the conversion of one entry to and from its fixed-size bytes.
 * BuildSiblingTree is given indices already in CompareNames order and returns the root index.
 * CheckSiblingTree then returns an empty string for a valid tree and a message otherwise.
 * ParseDirEntry uses the same empty-string-on-success convention, so every check here compares
 * against "".
 */
#include "ole/cfb_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ole/cfb_sectors.h"
#include "rtl/little_endian.h"

namespace {

using namespace cfb;

TEST(CfbDirectory, NamesOrderByLengthThenUpperCase) {
  struct Case {
    std::u16string a, b;
    int expected;
  };
  const Case cases[] = {
      {u"B", u"AA", -1},             // shorter first, whatever the letters
      {u"abc", u"ABC", 0},           // case does not count
      {u"Workbook", u"WORKBOOK", 0},
      {u"abd", u"ABC", 1},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},  // Latin-1 letters fold too
      {u"_", u"a", 1},               // 'a' compares as 'A' (0x41), below '_' (0x5F)
  };
  for (const Case& c : cases) {
    int got = CompareNames(c.a, c.b);
    // Only the sign of CompareNames is tested, so any magnitude passes; a result of 7 becomes 1
    // and -3 becomes -1.
    int sign = (got > 0) - (got < 0);
    EXPECT_EQ(sign, c.expected);
  }
}

TEST(CfbDirectory, SiblingTreesAreValidRedBlackTreesForEverySize) {
  // Sizes 0 through 300 include the empty tree and the single root as well as many larger shapes,
  // each built and checked from scratch.
  for (uint32_t n = 0; n <= 300; ++n) {
    std::vector<DirEntry> entries(n);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < n; ++i) {
      // Names of growing length and letter, so that the sorted order is the index order.
      entries[i].name = std::u16string(1 + i / 26, static_cast<char16_t>(u'A' + i % 26));
      entries[i].type = kStream;
      order.push_back(i);
    }
    // The order vector lists every index once, sorted by name, which is the input BuildSiblingTree
    // expects.
    uint32_t root = BuildSiblingTree(entries, order);
    EXPECT_EQ(CheckSiblingTree(entries, root), "") << "size " << n;
  }
}

TEST(CfbDirectory, CheckerFindsBrokenTrees) {
  std::vector<DirEntry> e(3);
  e[0].name = u"A";
  e[1].name = u"B";
  e[2].name = u"C";
  std::vector<uint32_t> order = {0, 1, 2};
  uint32_t root = BuildSiblingTree(e, order);
  ASSERT_EQ(CheckSiblingTree(e, root), "");
  auto broken = e;
  // The tree was valid a moment ago, so a red root alone must make the checker fail.
  broken[root].color = kRed;
  EXPECT_NE(CheckSiblingTree(broken, root), "");
  broken = e;
  // Swapping the names of the outer entries keeps the links and colours but puts the names out of
  // order.
  std::swap(broken[0].name, broken[2].name);
  EXPECT_NE(CheckSiblingTree(broken, root), "") << "out of order";
  broken = e;
  // Linking a child back to the root makes a cycle, which the checker must report and return from.
  broken[0].left = root;
  EXPECT_NE(CheckSiblingTree(broken, root), "") << "loop";
}

TEST(CfbDirectory, EntryRoundTripsThroughItsBytes) {
  DirEntry e;
  e.name = u"Workbook";
  e.type = kStream;
  e.color = kRed;
  e.left = 3;
  e.right = 7;
  e.child = kNoStream;
  e.clsid = MakeGUID("{00020820-0000-0000-C000-000000000046}");
  e.stateBits = 5;
  e.created = 0x01D0000012345678ull;
  e.modified = 0x01D0000087654321ull;
  e.start = 12;
  e.size = 4100;
  // Raw layout used below: the name length in bytes at 0x40, the object type at 0x42, and the high
  // half of the size at 0x7C.
  unsigned char raw[kDirEntrySize];
  SerializeDirEntry(e, raw);
  EXPECT_EQ(le::LoadU16(raw + 0x40), 18) << "8 units and the terminator, in bytes";
  DirEntry back;
  ASSERT_EQ(ParseDirEntry(raw, true, back), "");
  EXPECT_EQ(back.name, e.name);
  EXPECT_EQ(back.type, e.type);
  EXPECT_EQ(back.color, e.color);
  EXPECT_EQ(back.left, e.left);
  EXPECT_EQ(back.right, e.right);
  EXPECT_EQ(back.clsid, e.clsid);
  EXPECT_EQ(back.created, e.created);
  EXPECT_EQ(back.modified, e.modified);
  EXPECT_EQ(back.start, e.start);
  EXPECT_EQ(back.size, e.size);
  // Version 3 readers ignore the high half of the size, which some writers fill.
  le::StoreU32(raw + 0x7C, 0xDEADBEEF);
  ASSERT_EQ(ParseDirEntry(raw, true, back), "");
  // The high half is ignored, so the parsed size is still 4100.
  EXPECT_EQ(back.size, 4100u);
  raw[0x42] = 9;
  EXPECT_NE(ParseDirEntry(raw, true, back), "") << "unknown object type";
  // The valid type is restored so that only the name length is wrong in the next check.
  raw[0x42] = kStream;
  // 66 bytes is 33 UTF-16 units, more than the 64 bytes before offset 0x40 can hold.
  le::StoreU16(raw + 0x40, 66);
  EXPECT_NE(ParseDirEntry(raw, true, back), "") << "name longer than the field";
}

}  // namespace
