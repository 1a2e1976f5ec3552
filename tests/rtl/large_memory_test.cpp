// Large buffers: contents kept and new bytes zero whichever kind of memory a buffer moves
// between (the C heap below 2 MB, mappings from 2 MB on), including bytes written, cut off and
// grown over again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "rtl/classes.h"
#include "rtl/large_memory.h"

namespace {

constexpr size_t kMB = size_t{1} << 20;

// True when the bytes [from, to) of b all equal v.
bool All(const TByteBuffer& b, size_t from, size_t to, char v) {
  return std::all_of(b.data() + from, b.data() + to, [v](char c) { return c == v; });
}

TEST(ByteBuffer, GrownBytesAreZeroAfterDirtyBytesWereCutOff) {
  // Each step: fill the whole buffer with 'x', cut it to Keep bytes, grow it to Grow bytes.
  struct {
    size_t first, keep, grow;
  } cases[] = {
      {10, 3, 20},                 // heap to heap
      {kMB, 100, 3 * kMB},         // heap to a fresh mapping (the heap bytes are copied)
      {4 * kMB, kMB, 6 * kMB},     // a mapping that grows
      {5 * kMB, 2 * kMB, 5 * kMB}, // a mapping that keeps its pages
      {3 * kMB, 10, 100},          // a mapping cut below the heap's size
  };
  for (const auto& c : cases) {
    TByteBuffer b;
    b.resize(c.first);
    ASSERT_TRUE(All(b, 0, c.first, '\0')) << c.first;
    std::memset(b.data(), 'x', b.size());
    b.resize(c.keep);
    b.resize(c.grow);
    ASSERT_EQ(b.size(), c.grow);
    EXPECT_TRUE(All(b, 0, c.keep, 'x')) << c.first << " " << c.keep << " " << c.grow;
    EXPECT_TRUE(All(b, c.keep, c.grow, '\0')) << c.first << " " << c.keep << " " << c.grow;
  }
}

TEST(LargeBuffer, FreedMappingsComeBackZeroWhenAskedAtAnySize) {
  // A mapping freed dirty may serve the next large buffer, smaller or larger: it is zero when
  // zero memory is asked for, and a byte buffer made on it starts zero either way.
  const size_t sizes[] = {3 * kMB, 2 * kMB, 7 * kMB + 5, 7 * kMB + 5, 100 * kMB, 3 * kMB};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    size_t capacity = 0;
    char* p = static_cast<char*>(AllocBuffer(sizes[i], capacity, true));
    ASSERT_NE(p, nullptr);
    ASSERT_GE(capacity, sizes[i]);
    EXPECT_TRUE(std::all_of(p, p + capacity, [](char c) { return c == 0; })) << sizes[i];
    std::memset(p, 'x', capacity);
    FreeBuffer(p, capacity);
    p = static_cast<char*>(AllocBuffer(sizes[i], capacity, false));
    ASSERT_NE(p, nullptr);
    std::memset(p, 'y', capacity);
    FreeBuffer(p, capacity);
    {
      // A byte buffer grown from the C heap into a mapping, over the dirty one just freed.
      TByteBuffer grown;
      grown.resize(100);
      std::memset(grown.data(), 'w', 100);
      grown.resize(sizes[i]);
      EXPECT_TRUE(All(grown, 0, 100, 'w')) << sizes[i];
      EXPECT_TRUE(All(grown, 100, sizes[i], '\0')) << sizes[i];
      std::memset(grown.data(), 'v', grown.size());
    }
    TByteBuffer b;
    b.resize(sizes[i]);
    EXPECT_TRUE(All(b, 0, sizes[i], '\0')) << sizes[i];
    std::memset(b.data(), 'z', b.size());
  }
}

TEST(LargeBuffer, ZeroedTellsWhetherTheNewBytesAreZero) {
  // Whatever serves a buffer (a dirty mapping freed before, fresh pages), memory said to be
  // zero is zero: fresh or asked-for memory, and what the system adds to a growing mapping.
  size_t capacity = 0;
  bool zeroed = true;
  char* p = static_cast<char*>(AllocBuffer(6 * kMB, capacity, false, &zeroed));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', capacity);
  FreeBuffer(p, capacity);
  p = static_cast<char*>(AllocBuffer(5 * kMB, capacity, false, &zeroed));
  ASSERT_NE(p, nullptr);
  if (zeroed) {
    EXPECT_TRUE(std::all_of(p, p + capacity, [](char c) { return c == 0; }));
  }
  std::memset(p, 'y', capacity);
  const size_t before = capacity;
  p = static_cast<char*>(ReallocBuffer(p, capacity, before + 3 * kMB, &zeroed));
  ASSERT_NE(p, nullptr);
  ASSERT_GE(capacity, before + 3 * kMB);
  EXPECT_TRUE(std::all_of(p, p + before, [](char c) { return c == 'y'; }));
  if (zeroed) {
    EXPECT_TRUE(std::all_of(p + before, p + capacity, [](char c) { return c == 0; }));
  }
  std::memset(p, 'z', capacity);
  FreeBuffer(p, capacity);
  p = static_cast<char*>(AllocBuffer(3 * kMB, capacity, true, &zeroed));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(zeroed);
  EXPECT_TRUE(std::all_of(p, p + capacity, [](char c) { return c == 0; }));
  FreeBuffer(p, capacity);
}

TEST(ByteBuffer, ResizesOverReusedDirtyMappingsGiveZeros) {
  // Buffers made and freed in turn, larger and smaller, each filled before it goes: whatever
  // mapping serves the next one, the bytes a resize adds are zero and appended bytes are kept.
  const size_t sizes[] = {9 * kMB, 3 * kMB, 12 * kMB, 2 * kMB + 1, 9 * kMB};
  for (size_t size : sizes) {
    TByteBuffer b;
    b.append("head", 4);
    b.resize(size / 2);
    b.resize(size);
    ASSERT_EQ(b.size(), size);
    EXPECT_EQ(std::string(b.data(), 4), "head") << size;
    EXPECT_TRUE(All(b, 4, size, '\0')) << size;
    std::memset(b.data(), 'd', b.size());
    TByteBuffer other;
    other.resize(size / 3);
    EXPECT_TRUE(All(other, 0, size / 3, '\0')) << size;
    std::memset(other.data(), 'e', other.size());
  }
}

TEST(ByteBuffer, AppendsAcrossTheMappingSizeAndCopiesAndMoves) {
  TByteBuffer b;
  std::string expected;
  for (int i = 0; expected.size() < 5 * kMB; ++i) {
    std::string piece(1000 + i % 7, static_cast<char>('a' + i % 26));
    b.append(piece.data(), piece.size());
    expected += piece;
  }
  ASSERT_EQ(std::string(b.data(), b.size()), expected);
  TByteBuffer copy(b);
  TByteBuffer moved(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(std::string(copy.data(), copy.size()), expected);
  EXPECT_EQ(std::string(moved.data(), moved.size()), expected);
  copy.clear();
  EXPECT_EQ(copy.size(), 0u);
}

TEST(MemoryStream, WritesPastTheEndLeaveZerosAndSizeIsExact) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(3 * kMB);
  m.WriteBuffer("z", 1);
  ASSERT_EQ(m.Size(), static_cast<int64_t>(3 * kMB + 1));
  const char* p = static_cast<const char*>(m.Memory());
  EXPECT_EQ(std::string(p, 3), "abc");
  EXPECT_TRUE(std::all_of(p + 3, p + 3 * kMB, [](char c) { return c == 0; }));
  EXPECT_EQ(p[3 * kMB], 'z');
  // Overwriting inside and past the end in one write.
  m.SetPosition(3 * kMB - 1);
  m.WriteBuffer("12", 2);
  EXPECT_EQ(m.Size(), static_cast<int64_t>(3 * kMB + 1));
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()) + 3 * kMB - 1, 2), "12");
  // Made smaller, then grown or written past its end: the old bytes do not come back.
  m.SetSize(2);
  m.SetSize(10);
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 10), std::string("ab") + std::string(8, '\0'));
  m.SetPosition(0);
  m.WriteBuffer("abcdefgh", 8);
  m.SetSize(2);
  m.SetPosition(6);
  m.WriteBuffer("q", 1);
  EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 7), std::string("ab") + std::string(4, '\0') + "q");
}

}  // namespace
