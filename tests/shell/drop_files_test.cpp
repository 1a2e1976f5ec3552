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
  EXPECT_EQ(DragQueryFileW(ansi.get(), 1, wide, 32), 9u);
  EXPECT_EQ(std::u16string(wide), u"/tmp/caf\u00E9");

  TBlock unicode(MakeDropFiles({u"/x/\u00E9t\u00E9", u"/x/\u0100"}));
  EXPECT_EQ(DragQueryFileA(unicode.get(), kDragQueryFileCount, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileW(unicode.get(), 0, nullptr, 0), 6u);
  EXPECT_EQ(NamesA(unicode.get())[0], "/x/\xE9t\xE9");
  EXPECT_EQ(NamesA(unicode.get())[1], "/x/A") << "the 8-bit form is the system's best fit";
}

TEST(DropFiles, ABufferTooSmallGetsTheNameCutAndTerminated) {
  TBlock drop(MakeDropFilesAnsi({"/abcdef"}));
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, 4), 3u);
  EXPECT_STREQ(buffer, "/ab");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, 0), 0u);
  EXPECT_EQ(DragQueryFileA(drop.get(), 1, buffer, 8), 0u) << "past the last name";
}

TEST(DropFiles, DamagedBlocksHoldNoFiles) {
  const std::string good = MakeDropFilesAnsi({"/a", "/b"});
  std::string pastEnd = good;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBlock drop(c.bytes);
    char buffer[16] = "unchanged";
    EXPECT_EQ(DragQueryFileA(drop.get(), kDragQueryFileCount, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileW(drop.get(), kDragQueryFileCount, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileA(drop.get(), 0, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "unchanged");
  }
  EXPECT_EQ(DragQueryFileA(nullptr, kDragQueryFileCount, nullptr, 0), 0u);
}

}  // namespace
