/*
 * Builds item ID lists and reads them back. MakeList lays out items from kind and name pairs,
 * ItemIDListOfRealPath splits a UTF-8 path into file-system items, and RealPathOfList joins those
 * items back into a path. The SHGetPathFromIDList pair then converts that path to the caller's
 * character set and hands it to CopyPath. ItemIDListSizeWithin and ReadCida check lists inside a
 * block of known size, so each CIDA offset and item count is checked against the block before it
 * is used.
 */
#include "shell/item_id_list.h"

#include <cstring>
#include <string>

#include "rtl/codepage.h"
#include "rtl/little_endian.h"
#include "shell/file_paths.h"

namespace {

// A list of the given items, each a kind byte and a name, allocated through the task
// allocator; nullptr when memory runs out.
LPITEMIDLIST MakeList(const std::vector<std::pair<BYTE, std::string>>& items) {
  // Two bytes go to the ending zero count, then each item takes two count bytes, the kind byte and
  // its name. So {kVirtualItem, "Computer"} needs 2 + 3 + 8 = 13 bytes with a cb of 11, and an
  // empty list is only the 2-byte terminator.
  size_t size = 2;
  for (const auto& item : items) size += 3 + item.second.size();
  auto* p = static_cast<uint8_t*>(CoTaskMemAlloc(size));
  if (!p) return nullptr;
  uint8_t* at = p;
  for (const auto& [kind, name] : items) {
    const uint16_t cb = static_cast<uint16_t>(3 + name.size());
    le::StoreU16(at, cb);
    at[2] = kind;
    std::memcpy(at + 3, name.data(), name.size());
    at += cb;
  }
  at[0] = at[1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(p);
}

// The real path of an absolute list, or false when an item is virtual or damaged.
bool RealPathOfList(LPCITEMIDLIST list, std::string& path) {
  if (!list) return false;
  path.clear();
  const auto* p = reinterpret_cast<const uint8_t*>(list);
  for (uint16_t cb; (cb = le::LoadU16(p)) != 0; p += cb) {
    // An item needs its count, its kind byte and at least one name byte. Any other kind, such as
    // the virtual computer item, has no path.
    if (cb < 4 || p[2] != kFileSystemItem) return false;
    path += '/';
    path.append(reinterpret_cast<const char*>(p + 3), cb - 3u);
  }
  if (path.empty()) path.push_back('/');  // (an assignment here trips GCC 12 -O3 -Wrestrict)
  return true;
}

// Copies S with its terminator into a MAX_PATH buffer; FALSE (buffer empty) when it does not fit.
template <class S, class C>
BOOL CopyPath(bool ok, const S& s, C* out) {
  if (!out) return FALSE;
  // A 259-character path fits in 260 with its terminator, and a 260-character one does not. On
  // failure the buffer is emptied, so callers never read old text.
  if (!ok || s.size() + 1 > MAX_PATH) {
    out[0] = 0;
    return FALSE;
  }
  std::memcpy(out, s.data(), s.size() * sizeof(C));
  out[s.size()] = 0;
  return TRUE;
}

}  // namespace

HRESULT SHGetMalloc(IMalloc** malloc) { return CoGetMalloc(1, malloc); }

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  // The list is set to null first, so it is null on every later failure.
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  if (folder == CSIDL_DESKTOP)
    *list = MakeList({});
  else if (folder == CSIDL_DRIVES)
    *list = MakeList({{kVirtualItem, "Computer"}});
  else
    return E_INVALIDARG;
  return *list ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, char* path) {
  std::string real;
  const bool ok = RealPathOfList(list, real);
  // The real UTF-8 path goes to wide and then to the ANSI code page. On failure an empty string is
  // passed, so CopyPath empties the buffer.
  return CopyPath(ok, ok ? WideToAnsi(WidePathOfReal(real)) : String(), path);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, char16_t* path) {
  std::string real;
  const bool ok = RealPathOfList(list, real);
  return CopyPath(ok, ok ? WidePathOfReal(real) : WideString(), path);
}

LPITEMIDLIST ItemIDListOfRealPath(const std::string& path) {
  std::vector<std::pair<BYTE, std::string>> items;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    // Empty components are skipped: "/home//a" gives two items and "/" gives none, which is the
    // desktop's empty list. "." and ".." are kept as plain names.
    if (slash > at) items.emplace_back(kFileSystemItem, path.substr(at, slash - at));
    at = slash + 1;
  }
  return MakeList(items);
}

size_t ItemIDListSizeWithin(const void* p, size_t available) {
  const auto* b = static_cast<const uint8_t*>(p);
  size_t at = 0;
  while (true) {
    // The value at never passes available, since each step adds at most available - at, so this
    // subtraction cannot wrap. Example: 10 bytes holding an item of cb 4 and then a zero count
    // give 6.
    if (available - at < 2) return 0;
    const uint16_t cb = le::LoadU16(b + at);
    if (cb == 0) return at + 2;
    // An item's count covers at least the count itself.
    if (cb < 2 || cb > available - at) return 0;
    at += cb;
  }
}

bool ReadCida(const void* block, size_t size, TItemIDListSpan& parent, std::vector<TItemIDListSpan>& items,
              std::string& problem) {
  items.clear();
  parent = TItemIDListSpan{};
  const auto* b = static_cast<const uint8_t*>(block);
  if (!b || size < 8) {
    problem = "the block of " + std::to_string(size) + " bytes is shorter than a header (8 bytes)";
    return false;
  }
  const uint32_t count = le::LoadU32(b);
  // The header is the count field plus count + 1 offsets, the parent's first, so count 2 needs 16
  // bytes. The 64-bit arithmetic keeps count + 2 from wrapping at the largest count.
  const uint64_t header = 4 * (uint64_t{count} + 2);
  if (header > size) {
    problem = std::to_string(count) + " items need a header of " + std::to_string(header) +
              " bytes, the block has " + std::to_string(size);
    return false;
  }
  items.reserve(count);
  for (uint32_t i = 0; i <= count; ++i) {
    const std::string what = i == 0 ? std::string("the parent folder") : "item " + std::to_string(i - 1);
    // Runs count + 1 times: index 0 is the parent, and index i is item i - 1.
    const uint32_t offset = le::LoadU32(b + 4 + 4 * size_t{i});
    // An offset inside the block leaves at least one byte for ItemIDListSizeWithin, which then
    // rejects any list that runs past the end.
    if (offset >= size) {
      problem = what + ": offset " + std::to_string(offset) + " lies past the end of the block (" +
                std::to_string(size) + " bytes)";
      // Spans already collected are dropped, so a failing call never returns part of a list.
      items.clear();
      return false;
    }
    const size_t listSize = ItemIDListSizeWithin(b + offset, size - offset);
    if (listSize == 0) {
      problem = what + ": the item list at offset " + std::to_string(offset) + " is not ended within the block (" +
                std::to_string(size) + " bytes)";
      items.clear();
      return false;
    }
    const TItemIDListSpan span{reinterpret_cast<const ITEMIDLIST*>(b + offset), listSize};
    if (i == 0)
      parent = span;
    else
      items.push_back(span);
  }
  return true;
}
