#include "ole/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ole/clipboard_formats.h"

TEST(GlobalMemory, BlockKeepsItsSizeAndBytesAndRefusesStaleHandles) {
  size_t before = GlobalBlockCount();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 5u);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcde", 5);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(std::memcmp(GlobalLock(h), "abcde", 5), 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalBlockCount(), before);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, ReleaseStgMediumFreesTheBlockAndClearsTheMedium) {
  size_t before = GlobalBlockCount();
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 10);
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalBlockCount(), before);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_EQ(m.hGlobal, nullptr);
}

TEST(ClipboardFormats, NamesRegisterOnceWithoutRegardToCase) {
  UINT a = RegisterClipboardFormatA("Test Format One");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("test format one"), a);
  EXPECT_NE(RegisterClipboardFormatA("Test Format Two"), a);
  EXPECT_EQ(GetClipboardFormatNameA(a), "Test Format One");
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT), "");
}
