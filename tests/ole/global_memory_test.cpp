/*
 * Exercises the global memory handles: movable blocks with lock counts, fixed blocks whose handle
 * is their address, resizing, invalid handles, and an allocation budget. The fixture lifts the
 * budget after each test so that a limit set by one test cannot make later allocations fail.
 */
#include "ole/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Restores the allocation budget whatever a test does.
class GlobalMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { SetGlobalMemoryLimit(std::numeric_limits<size_t>::max()); }
};

TEST_F(GlobalMemoryTest, MovableBlockCountsLocksAndKeepsItsData) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 10u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0) << i;
  std::memcpy(p, "abcdefghij", 10);
  // A second lock returns the same address and raises the lock count to 2.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  // GlobalUnlock stays non-zero while locks remain and returns 0 once the count reaches zero.
  EXPECT_NE(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0) << "unlocking an unlocked block fails";
  EXPECT_EQ(std::memcmp(GlobalLock(h), "abcdefghij", 10), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemoryTest, FixedBlockHandleIsItsAddress) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemoryTest, FreedForeignAndZeroHandlesFailWithoutCrashing) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  int local = 0;
  // A freed handle, null, and a stack address that was never allocated here.
  HGLOBAL bad[] = {h, nullptr, &local};
  for (HGLOBAL b : bad) {
    EXPECT_EQ(GlobalLock(b), nullptr);
    EXPECT_EQ(GlobalUnlock(b), 0);
    EXPECT_EQ(GlobalSize(b), 0u);
    EXPECT_EQ(GlobalReAlloc(b, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFlags(b), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalFree(b), b) << "GlobalFree returns the handle it could not free";
  }
}

TEST_F(GlobalMemoryTest, ReAllocKeepsDataAndHandle) {
  HGLOBAL h = GlobalAllocCopy("xyz", 3);
  ASSERT_NE(h, nullptr);
  // Growing to 1 MiB keeps the handle and the first bytes; ZEROINIT clears the new tail, checked
  // at its last byte.
  HGLOBAL h2 = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(h2, h);
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  auto* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "xyz", 3), 0);
  EXPECT_EQ(p[(1 << 20) - 1], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 2, 0), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  GlobalFree(h);
}

TEST_F(GlobalMemoryTest, LockedMovableBlockCannotMove) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(h);
  // Growing a locked movable block fails, and its size and address stay as they were.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 22, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalLock(h), p) << "a failed resize leaves the block where it was";
  // Two unlocks match the two GlobalLock calls.
  GlobalUnlock(h);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST_F(GlobalMemoryTest, BudgetMakesAllocationsFail) {
  size_t before = GlobalBlockCount();
  // With 100 bytes of headroom, 101 fails, 100 fits, and growing that block by one fails without
  // changing it.
  SetGlobalMemoryLimit(GlobalMemoryInUse() + 100);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 101), nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 101, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  GlobalFree(h);
  EXPECT_EQ(GlobalBlockCount(), before);
}

}  // namespace
