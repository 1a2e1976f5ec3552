#include "shell/drop_files.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "rtl/codepage.h"

namespace {

// Where the names of a file list block lie: offset and length (in characters) of each. No
// names when the block is damaged.
struct TNames {
  const uint8_t* block = nullptr;
  size_t size = 0;
  uint32_t first = 0;  // offset of the first name, as the header gives it
  bool wide = false;
  std::vector<std::pair<size_t, size_t>> spans;
  size_t Count() const { return spans.size(); }
  String Ansi(size_t i) const {
    const auto [at, n] = spans[i];
    if (!wide) return String(reinterpret_cast<const char*>(block + at), n);
    return WideToAnsi(Wide(i));
  }
  WideString Wide(size_t i) const {
    const auto [at, n] = spans[i];
    if (!wide) return AnsiToWide(String(reinterpret_cast<const char*>(block + at), n));
    WideString name(n, u'\0');
    std::memcpy(name.data(), block + at, n * 2);
    return name;
  }
};

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Finds every name of the locked block of Size bytes. Each name must end within the block
// and the list must end with its empty name; anything else gives no names at all, so that a
// damaged list is never read past its end or taken for a shorter one.
TNames ReadNames(const uint8_t* block, size_t size) {
  TNames names;
  names.block = block;
  names.size = size;
  if (!block || size < sizeof(DROPFILES)) return names;
  const uint32_t first = ReadU32(block + offsetof(DROPFILES, pFiles));
  names.first = first;
  names.wide = ReadU32(block + offsetof(DROPFILES, fWide)) != 0;
  if (first < sizeof(DROPFILES) || first > size) return names;
  const size_t unit = names.wide ? 2 : 1;
  size_t at = first;
  while (true) {
    size_t end = at;
    if (names.wide) {
      while (end + 2 <= size && (block[end] | block[end + 1]) != 0) end += 2;
      if (end + 2 > size) end = size;
    } else {
      const void* nul = at < size ? std::memchr(block + at, 0, size - at) : nullptr;
      end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - block) : size;
    }
    if (end >= size) {
      names.spans.clear();
      return names;
    }
    if (end == at) return names;
    names.spans.emplace_back(at, (end - at) / unit);
    at = end + unit;
  }
}

// Whether name I of Names is still a whole name in the block's bytes as they are now: the
// header unchanged, and the name a run of nonzero characters after the previous name's
// terminator (or at the first offset), ended by its own. Its span lies in the block.
bool StillHolds(const TNames& names, size_t i) {
  const uint8_t* block = names.block;
  if (ReadU32(block + offsetof(DROPFILES, pFiles)) != names.first ||
      (ReadU32(block + offsetof(DROPFILES, fWide)) != 0) != names.wide)
    return false;
  const auto [at, n] = names.spans[i];
  if (!names.wide) {
    if (i > 0 && block[at - 1] != 0) return false;
    return block[at + n] == 0 && !std::memchr(block + at, 0, n);
  }
  if (i > 0 && (block[at - 2] | block[at - 1]) != 0) return false;
  for (size_t k = 0; k <= n; ++k)
    if (((block[at + 2 * k] | block[at + 2 * k + 1]) != 0) != (k < n)) return false;
  return true;
}

// The names of the last block asked about. A caller asks for the count and then for each
// name in turn: the list is walked once for the count, and each name is then found by its
// index and checked in place, instead of the list being walked again up to it.
struct TLastList {
  HDROP drop = nullptr;
  TNames names;
};

TLastList& LastList() {
  thread_local TLastList last;
  return last;
}

// Runs Use with the names of Drop, the block locked meanwhile. The names are found afresh for
// the count, for another block, for an index past the names found, and when the block's
// bytes no longer hold the name asked for.
template <class F>
UINT WithNames(HDROP drop, UINT file, F use) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
  if (!p) return 0;
  const size_t size = GlobalSize(drop);
  TLastList& last = LastList();
  const bool same = last.drop == drop && last.names.block == p && last.names.size == size;
  if (!same || file >= last.names.Count() || !StillHolds(last.names, file)) {
    last.drop = drop;
    last.names = ReadNames(p, size);
  }
  const UINT result = use(static_cast<const TNames&>(last.names));
  GlobalUnlock(drop);
  return result;
}

template <class S, class C>
UINT CopyName(const S& name, C* buffer, UINT size) {
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  const size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n * sizeof(C));
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

}  // namespace

UINT DragQueryFileA(HDROP drop, UINT file, char* buffer, UINT size) {
  return WithNames(drop, file, [&](const TNames& names) -> UINT {
    if (file == kDragQueryFileCount) return static_cast<UINT>(names.Count());
    if (file >= names.Count()) return 0;
    return CopyName(names.Ansi(file), buffer, size);
  });
}

UINT DragQueryFileW(HDROP drop, UINT file, char16_t* buffer, UINT size) {
  return WithNames(drop, file, [&](const TNames& names) -> UINT {
    if (file == kDragQueryFileCount) return static_cast<UINT>(names.Count());
    if (file >= names.Count()) return 0;
    return CopyName(names.Wide(file), buffer, size);
  });
}
