// File lists as DragQueryFile reads them: both character sets, buffers of every size, and
// damaged blocks that must give no files at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtl/codepage.h"
#include "shell/drop_files.h"
#include "support/file_manager.h"

namespace {

// A block holding Bytes, freed with the object.
class TBlock {
 public:
  explicit TBlock(const std::string& bytes) : h_(GlobalAllocCopy(bytes.data(), bytes.size())) {}
  ~TBlock() { GlobalFree(h_); }
  HDROP get() const { return h_; }

 private:
  HGLOBAL h_;
};

// The count comes from kDragQueryFileCount and each length from a call without a buffer; the
// buffer gets one extra char for the terminator and is then cut to the length the copying call
// returns.
std::vector<std::string> NamesA(HDROP drop) {
  std::vector<std::string> names;
  const UINT n = DragQueryFileA(drop, kDragQueryFileCount, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    std::string name(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
    name.resize(DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size())));
    names.push_back(name);
  }
  return names;
}

TEST(DropFiles, AnsiAndWideListsReadInBothCharacterSets) {
  TBlock ansi(MakeDropFilesAnsi({"/tmp/a b.txt", "/tmp/caf\xE9"}));
  EXPECT_EQ(NamesA(ansi.get()), (std::vector<std::string>{"/tmp/a b.txt", "/tmp/caf\xE9"}));
  char16_t wide[32];
  // The 8-bit list read in UTF-16: 0xE9 comes back as U+00E9, and the length counts characters
  // without the terminator.
  EXPECT_EQ(DragQueryFileW(ansi.get(), 1, wide, 32), 9u);
  EXPECT_EQ(std::u16string(wide), u"/tmp/caf\u00E9");

  TBlock unicode(MakeDropFiles({u"/x/\u00E9t\u00E9", u"/x/\u0100"}));
  EXPECT_EQ(DragQueryFileA(unicode.get(), kDragQueryFileCount, nullptr, 0), 2u);
  // Lengths count UTF-16 units without the terminator: "/x/été" is 6.
  EXPECT_EQ(DragQueryFileW(unicode.get(), 0, nullptr, 0), 6u);
  EXPECT_EQ(NamesA(unicode.get())[0], "/x/\xE9t\xE9");
  EXPECT_EQ(NamesA(unicode.get())[1], "/x/A") << "the 8-bit form is the system's best fit";
}

TEST(DropFiles, ABufferTooSmallGetsTheNameCutAndTerminated) {
  TBlock drop(MakeDropFilesAnsi({"/abcdef"}));
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // With room for 4 the answer is 3 characters plus the terminator; buffer[4] still holding 'x'
  // shows nothing is written past the given size.
  EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, 4), 3u);
  EXPECT_STREQ(buffer, "/ab");
  EXPECT_EQ(buffer[4], 'x');
  // A size of zero writes nothing, and an index past the last name answers 0.
  EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, 0), 0u);
  EXPECT_EQ(DragQueryFileA(drop.get(), 1, buffer, 8), 0u) << "past the last name";
}

TEST(DropFiles, LongListsReadNameByNameInOrder) {
  std::vector<std::string> ansi;
  std::vector<std::u16string> wide;
  // The padding, i%7 characters for the 8-bit list and i%5 for the wide one, gives the names
  // varying lengths.
  for (int i = 0; i < 50000; ++i) {
    ansi.push_back("/files/" + std::string(static_cast<size_t>(i % 7), 'x') + std::to_string(i));
    wide.push_back(u"/f/\u00E9" + std::u16string(static_cast<size_t>(i % 5), u'y') + char16_t(u'0' + i % 10));
  }
  TBlock a(MakeDropFilesAnsi(ansi));
  EXPECT_EQ(NamesA(a.get()), ansi);
  TBlock w(MakeDropFiles(wide));
  // Asking backwards and alternating between two blocks means no answer can rest on where the
  // previous question left off.
  const UINT n = DragQueryFileW(w.get(), kDragQueryFileCount, nullptr, 0);
  ASSERT_EQ(n, wide.size());
  char16_t buffer[32];
  // Backwards as well as in order.
  for (UINT i = n; i-- > 0;) {
    ASSERT_EQ(DragQueryFileW(w.get(), i, buffer, 32), wide[i].size()) << i;
    ASSERT_EQ(std::u16string(buffer), wide[i]) << i;
  }
  // From two lists in turn.
  for (UINT i : {7u, 49999u, 0u, 12345u}) {
    EXPECT_EQ(DragQueryFileA(a.get(), i, nullptr, 0), ansi[i].size()) << i;
    EXPECT_EQ(DragQueryFileW(w.get(), i, nullptr, 0), wide[i].size()) << i;
  }
}

TEST(DropFiles, ABlockChangedBetweenQuestionsIsReadAsItIsNow) {
  TBlock drop(MakeDropFilesAnsi({"/a", "/bbb", "/c"}));
  ASSERT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 3u);
  // The header takes the first 20 bytes, so "/a" and its zero fill 20 to 22 and "/bbb" starts at
  // 23.
  auto* bytes = static_cast<char*>(GlobalLock(drop.get()));
  // "/bbb" becomes "/b": the list now ends after it ("/b", zero, zero).
  std::memcpy(bytes + 20 + 3, "/b\0\0", 4);
  GlobalUnlock(drop.get());
  char buffer[16];
  EXPECT_EQ(DragQueryFileA(drop.get(), 1, buffer, sizeof buffer), 2u);
  EXPECT_STREQ(buffer, "/b");
  EXPECT_EQ(DragQueryFileA(drop.get(), 2, buffer, sizeof buffer), 0u) << "the list ends after /b now";
  // The count is read again from the block, not remembered from before.
  EXPECT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 2u);
  // Its terminator overwritten: the list no longer ends in the block and holds no names.
  bytes = static_cast<char*>(GlobalLock(drop.get()));
  std::memset(bytes + 20, 'z', GlobalSize(drop.get()) - 20);
  GlobalUnlock(drop.get());
  EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, sizeof buffer), 0u);
}

// A name the cached walk found is not answered once the list ends before it, whether the
// program rewrote the block between questions or holds it locked throughout.
TEST(DropFiles, ANameLeftBehindTheListsNewEndIsNotAnswered) {
  char buffer[16];
  {
    TBlock drop(MakeDropFilesAnsi({"/a", "/bbb", "/c"}));
    ASSERT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 3u);
    ASSERT_EQ(DragQueryFileA(drop.get(), 2, buffer, sizeof buffer), 2u);
    auto* bytes = static_cast<char*>(GlobalLock(drop.get()));
    bytes[20 + 3] = '\0';  // "/a", zero, zero: "/bbb" and "/c" lie after the list's end
    GlobalUnlock(drop.get());
    // After a name was found at index 2, shortening the list must still hide it: the earlier walk
    // is not trusted past the new end.
    EXPECT_EQ(DragQueryFileA(drop.get(), 2, buffer, sizeof buffer), 0u);
    EXPECT_EQ(DragQueryFileA(drop.get(), 1, buffer, sizeof buffer), 0u);
    EXPECT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 1u);
  }
  {
    TBlock drop(MakeDropFilesAnsi({"/a", "/bbb", "/c"}));
    auto* bytes = static_cast<char*>(GlobalLock(drop.get()));
    ASSERT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 3u);
    std::memcpy(bytes + 20, "/x\0\0", 4);
    // The block stays locked through the questions, and the changed contents are still what is
    // answered.
    EXPECT_EQ(DragQueryFileA(drop.get(), 2, buffer, sizeof buffer), 0u) << "written under the program's own lock";
    EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "/x");
    GlobalUnlock(drop.get());
  }
  {
    // A fixed block is written through its handle without a lock.
    const std::string list = MakeDropFilesAnsi({"/a", "/bbb", "/c"});
    // For GMEM_FIXED the handle is the memory's address, so the bytes are copied straight into it.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, list.size());
    std::memcpy(fixed, list.data(), list.size());
    ASSERT_EQ(DragQueryFileA(fixed, kDragQueryFileCount, nullptr, 0), 3u);
    static_cast<char*>(fixed)[20 + 3] = '\0';
    EXPECT_EQ(DragQueryFileA(fixed, 2, buffer, sizeof buffer), 0u);
    GlobalFree(fixed);
  }
}

TEST(DropFiles, DamagedBlocksHoldNoFiles) {
  const std::string good = MakeDropFilesAnsi({"/a", "/b"});
  std::string pastEnd = good;
  // The first header field is the offset of the first name: 100 lies past this block's end, 8
  // inside the 20-byte header.
  pastEnd[0] = 100;
  std::string intoHeader = good;
  intoHeader[0] = 8;
  const std::string wide = MakeDropFiles({u"/a"});
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shorter than the header", good.substr(0, 19)},
      {"first name past the end", pastEnd},
      {"first name inside the header", intoHeader},
      {"last name not ended", good.substr(0, good.size() - 3)},
      {"list not ended", good.substr(0, good.size() - 1)},
      {"wide list not ended", wide.substr(0, wide.size() - 2)},
      {"wide list with an odd byte at its end", wide.substr(0, wide.size() - 1)},
      {"empty block", std::string()},
  };
  // Cutting 3 bytes leaves the last name "/" without its zero, cutting 1 leaves out the list's
  // closing zero; for the wide list 2 bytes remove its final zero character and 1 leaves an odd
  // byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBlock drop(c.bytes);
    char buffer[16] = "unchanged";
    EXPECT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileW(drop.get(), kDragQueryFileCount, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, sizeof buffer), 0u);
    // The buffer keeps its text, so a damaged block writes not even a terminator.
    EXPECT_STREQ(buffer, "unchanged");
  }
  // A null handle counts as no files.
  EXPECT_EQ(DragQueryFileA(nullptr, kDragQueryFileCount, nullptr, 0), 0u);
}

}  // namespace
