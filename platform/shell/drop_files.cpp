#include "shell/drop_files.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/little_endian.h"

namespace {

// Where the names of a file list block lie: offset and length (in characters) of each. No
// names when the block is damaged.
struct TNames {
  const uint8_t* block = nullptr;
  size_t size = 0;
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

// Finds every name of the locked block of Size bytes. Each name must end within the block
// and the list must end with its empty name; anything else gives no names at all, so that a
// damaged list is never read past its end or taken for a shorter one.
TNames ReadNames(const uint8_t* block, size_t size) {
  TNames names;
  names.block = block;
  names.size = size;
  if (!block || size < sizeof(DROPFILES)) return names;
  const uint32_t first = le::LoadU32(block + offsetof(DROPFILES, pFiles));
  names.wide = le::LoadU32(block + offsetof(DROPFILES, fWide)) != 0;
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

// The names of the last block asked about. A caller asks for the count and then for each
// name in turn: the list is walked once, and the names found are used again while the block
// cannot have changed, instead of the list being walked again up to each name (50,000 names
// would take billions of steps). A movable block's bytes can change only through a lock; the
// names are kept when the block has been locked by nobody but DragQueryFile since they were
// found, and nobody else holds a lock now. A fixed block is read afresh each time.
struct TLastList {
  HDROP drop = nullptr;
  uint64_t serial = 0;  // the block's lock serial at the lock that found the names
  TNames names;
};

TLastList& LastList() {
  thread_local TLastList last;
  return last;
}

// Runs Use with the names of Drop as its bytes are now, the block locked meanwhile.
template <class F>
UINT WithNames(HDROP drop, F use) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
  if (!p) return 0;
  const size_t size = GlobalSize(drop);
  const uint64_t serial = GlobalLockSerial(drop);
  const bool onlyOurLock = (GlobalFlags(drop) & GMEM_LOCKCOUNT) == 1;
  TLastList& last = LastList();
  const bool unchanged = serial != 0 && onlyOurLock && last.drop == drop && last.serial + 1 == serial &&
                         last.names.block == p && last.names.size == size;
  if (!unchanged) last.names = ReadNames(p, size);
  last.drop = drop;
  // Kept only when nobody else could write the block between this call and the next.
  last.serial = onlyOurLock ? serial : 0;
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
  return WithNames(drop, [&](const TNames& names) -> UINT {
    if (file == kDragQueryFileCount) return static_cast<UINT>(names.Count());
    if (file >= names.Count()) return 0;
    return CopyName(names.Ansi(file), buffer, size);
  });
}

UINT DragQueryFileW(HDROP drop, UINT file, char16_t* buffer, UINT size) {
  return WithNames(drop, [&](const TNames& names) -> UINT {
    if (file == kDragQueryFileCount) return static_cast<UINT>(names.Count());
    if (file >= names.Count()) return 0;
    return CopyName(names.Wide(file), buffer, size);
  });
}
