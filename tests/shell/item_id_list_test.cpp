// Item ID lists over real paths: special folders, paths of lists, and CIDA blocks read with
// every offset and count checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtl/codepage.h"
#include "shell/file_paths.h"
#include "shell/item_id_list.h"
#include "support/shell_blocks.h"

namespace {

// The raw bytes of a list, terminator included, using the size ItemIDListSizeWithin reports when
// it may look at most 65536 bytes into the list.
std::string Bytes(LPCITEMIDLIST list) {
  size_t size = ItemIDListSizeWithin(list, 1 << 16);
  return std::string(reinterpret_cast<const char*>(list), size);
}


TEST(ItemIDList, SpecialFoldersAndTheirPaths) {
  ComPtr<IMalloc> malloc;
  ASSERT_EQ(SHGetMalloc(malloc.Put()), S_OK);
  LPITEMIDLIST desktop = nullptr, computer = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  // The desktop's list is only the two-byte zero terminator, with no items before it.
  EXPECT_EQ(Bytes(desktop), std::string(2, '\0'));
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(desktop, path));
  EXPECT_STREQ(path, "/");
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
  // A folder without a file system path makes the call fail, and the buffer is left as an empty
  // string, as the next check shows.
  EXPECT_FALSE(SHGetPathFromIDListA(computer, path)) << "a virtual folder has no path";
  EXPECT_STREQ(path, "");
  // DidAlloc answering 1 shows the list came from the shell allocator, so it is freed through that
  // same allocator.
  EXPECT_EQ(malloc->DidAlloc(desktop), 1);
  malloc->Free(desktop);
  malloc->Free(computer);
  // Another CSIDL value is refused with E_INVALIDARG.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x0005, &desktop), E_INVALIDARG);
}

TEST(ItemIDList, PathsInBothCharacterSetsAndTheirLimit) {
  // Components are UTF-8. The wide path carries the non-BMP character as a surrogate pair. The
  // narrow path maps é to its code page 1252 byte and turns the unmappable character into '?'.
  const std::string list = MakeItemIDList({"home", "caf\xC3\xA9", "\xF0\x9F\x98\x80.txt"});
  auto* p = reinterpret_cast<LPCITEMIDLIST>(list.data());
  char16_t wide[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(p, wide));
  EXPECT_EQ(std::u16string(wide), u"/home/caf\u00E9/\U0001F600.txt");
  char narrow[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(p, narrow));
  EXPECT_STREQ(narrow, "/home/caf\xE9/?.txt") << "through code page 1252";

  // One component of MAX_PATH - 2 characters, plus the leading '/' and the NUL, fills MAX_PATH
  // exactly. One character more no longer fits, so the narrow call fails.
  const std::string fits = MakeItemIDList({std::string(MAX_PATH - 2, 'a')});
  const std::string tooLong = MakeItemIDList({std::string(MAX_PATH - 1, 'a')});
  EXPECT_TRUE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(fits.data()), narrow));
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(tooLong.data()), narrow));
}

TEST(ItemIDList, AWellFormedArrayGivesEveryList) {
  const std::string parent = MakeItemIDList({"tmp"}), a = MakeItemIDList({"a"}), b = MakeItemIDList({"b c"});
  // The block is a count, the parent's offset, then one offset per item, all 32-bit, followed by
  // the lists. The header takes 4 * (count + 2) bytes, so with 2 items the parent starts at 16.
  std::string block = U32Bytes(2) + U32Bytes(16) + U32Bytes(16 + uint32_t(parent.size())) +
                      U32Bytes(16 + uint32_t(parent.size() + a.size())) + parent + a + b;
  TItemIDListSpan par;
  std::vector<TItemIDListSpan> items;
  std::string problem;
  ASSERT_TRUE(ReadCida(block.data(), block.size(), par, items, problem)) << problem;
  // The parent span covers exactly the parent list's bytes, terminator included.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(par.list), par.size), parent);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[1].list), items[1].size), b);
}

TEST(ItemIDList, DamagedArraysSayWhatIsWrong) {
  const std::string list = MakeItemIDList({"a"});
  // The header sizes in the messages are 4 * (count + 2), worked out without 32-bit wrap:
  // 0xFFFFFFFF items give 17179869188, not a small number. The list here is 6 bytes long, as the
  // 14-byte blocks show.
  struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"no header", U32Bytes(0), "the block of 4 bytes is shorter than a header (8 bytes)"},
      {"count beyond the block", U32Bytes(0x40000000) + U32Bytes(8) + list,
       "1073741824 items need a header of 4294967304 bytes, the block has 14"},
      {"count that wraps", U32Bytes(0xFFFFFFFF) + U32Bytes(8) + list, "4294967295 items need a header of 17179869188 bytes, the block has 14"},
      {"parent past the end", U32Bytes(0) + U32Bytes(14) + list, "the parent folder: offset 14 lies past the end of the block (14 bytes)"},
      {"item past the end", U32Bytes(1) + U32Bytes(12) + U32Bytes(99) + list,
       "item 0: offset 99 lies past the end of the block (18 bytes)"},
      {"item running past the end", U32Bytes(1) + U32Bytes(12) + U32Bytes(12) + list.substr(0, 4) + std::string("\x40\x00", 2),
       "the parent folder: the item list at offset 12 is not ended within the block (18 bytes)"},
      {"item count of one", U32Bytes(0) + U32Bytes(8) + std::string("\x01\x00\x00\x00", 4),
       "the parent folder: the item list at offset 8 is not ended within the block (12 bytes)"},
      {"list without terminator", U32Bytes(0) + U32Bytes(8) + list.substr(0, list.size() - 1),
       "the parent folder: the item list at offset 8 is not ended within the block (13 bytes)"},
  };
  // Each case must fail with its exact message and must leave items empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TItemIDListSpan par;
    std::vector<TItemIDListSpan> items;
    std::string problem;
    EXPECT_FALSE(ReadCida(c.bytes.data(), c.bytes.size(), par, items, problem));
    EXPECT_EQ(problem, c.problem);
    EXPECT_TRUE(items.empty());
  }
}

}  // namespace
