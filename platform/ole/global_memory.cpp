/*
 * Implements global memory over one table that maps each handle to a Block holding its buffer,
 * size, capacity and lock count. Movable blocks get handles from an odd counter, while fixed
 * blocks are keyed by their buffer address, which GlobalReAlloc re-keys when the buffer moves.
 * Every call looks its handle up first, so unknown handles get the call's zero or null answer. The
 * table also sums live sizes against a limit set by tests, and each lock of a movable block bumps
 * a serial that GlobalLockSerial reports.
 */
#include "ole/global_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "rtl/large_memory.h"

namespace {

// Size is what callers see, while capacity is what the buffer holds, so a resize within capacity
// costs no copy.
struct Block {
  unsigned char* data = nullptr;  // from AllocBuffer, capacity bytes (at least 1)
  size_t size = 0;
  size_t capacity = 0;
  UINT flags = 0;
  unsigned lockCount = 0;
  uint64_t changes = 0;  // locks of a movable block since it was made
  bool movable = false;
};

struct Heap {
  std::unordered_map<uintptr_t, Block> blocks;
  // Steps by 2, so movable handles run 0x10001, 0x10003 and so on, and can never equal a fixed
  // block's address key.
  uintptr_t nextMovable = 0x10001;  // odd: malloc never returns odd addresses
  size_t inUse = 0;
  size_t limit = std::numeric_limits<size_t>::max();

  // Frees every buffer still in the table when the static heap is destroyed at exit.
  ~Heap() {
    for (auto& [h, b] : blocks) FreeBuffer(b.data, b.capacity);
  }
  Block* Find(HGLOBAL mem) {
    if (!mem) return nullptr;
    auto it = blocks.find(reinterpret_cast<uintptr_t>(mem));
    return it == blocks.end() ? nullptr : &it->second;
  }
  // Whether replacing oldSize bytes by newSize keeps the live total within limit, tested as a
  // subtraction so nothing overflows. Example: inUse 100, limit 150, resizing a 30-byte block to
  // 80 gives others 70, and 70 <= 150 - 80 passes.
  bool Budget(size_t oldSize, size_t newSize) const {
    size_t others = inUse - oldSize;
    return newSize <= limit && others <= limit - newSize;
  }
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Heap& heap = TheHeap();
  if (!heap.Budget(0, bytes)) return nullptr;
  size_t capacity = 0;
  void* p = AllocBuffer(bytes, capacity, (flags & GMEM_ZEROINIT) != 0);
  if (!p) return nullptr;
  Block b;
  b.data = static_cast<unsigned char*>(p);
  b.size = bytes;
  b.capacity = capacity;
  // GMEM_ZEROINIT is used only at allocation, so the stored flags keep just these two.
  b.flags = flags & (GMEM_MOVEABLE | GMEM_DDESHARE);
  b.movable = (flags & GMEM_MOVEABLE) != 0;
  uintptr_t handle;
  if (b.movable) {
    handle = heap.nextMovable;
    heap.nextMovable += 2;
  } else {
    handle = reinterpret_cast<uintptr_t>(p);
  }
  heap.blocks.emplace(handle, b);
  heap.inUse += bytes;
  return reinterpret_cast<HGLOBAL>(handle);
}

void* GlobalLock(HGLOBAL mem) {
  Block* b = TheHeap().Find(mem);
  if (!b) return nullptr;
  // The system keeps no count for fixed blocks; locking one just yields its address.
  if (b->movable && b->lockCount < 0xFF) ++b->lockCount;
  // The serial counts every lock, including those past the 255 cap on lockCount.
  if (b->movable) ++b->changes;
  return b->data;
}

uint64_t GlobalLockSerial(HGLOBAL mem) {
  Block* b = TheHeap().Find(mem);
  return b && b->movable ? b->changes : 0;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Block* b = TheHeap().Find(mem);
  // Fixed blocks and blocks not locked answer 0 and stay as they are.
  if (!b || !b->movable || b->lockCount == 0) return 0;
  --b->lockCount;
  return b->lockCount != 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Block* b = TheHeap().Find(mem);
  return b ? b->size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Heap& heap = TheHeap();
  Block* b = heap.Find(mem);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    // Only a fixed block can be made movable this way; the size stays.
    return mem;
  }
  if (!heap.Budget(b->size, bytes)) return nullptr;
  // A size within capacity stays in place with the same handle; only bytes beyond the old size are
  // zeroed.
  if (bytes <= b->capacity) {
    if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(b->data + b->size, 0, bytes - b->size);
    heap.inUse = heap.inUse - b->size + bytes;
    b->size = bytes;
    return mem;
  }
  // A movable block may move only while unlocked, and a fixed block only when the caller passes
  // GMEM_MOVEABLE.
  bool mayMove = b->movable ? b->lockCount == 0 : (flags & GMEM_MOVEABLE) != 0;
  if (!mayMove) return nullptr;
  // Movable blocks grow with room to spare, so that a stream growing by small writes does
  // not copy its block each time.
  size_t want = bytes;
  if (b->movable && b->capacity <= std::numeric_limits<size_t>::max() / 2)
    want = std::max(bytes, b->capacity + b->capacity / 2);
  size_t capacity = b->capacity;
  void* p = ReallocBuffer(b->data, capacity, want);
  // If the roomier buffer cannot be had, the exact size is tried before failing.
  if (!p && want != bytes) p = ReallocBuffer(b->data, capacity, bytes);
  if (!p) return nullptr;
  b->data = static_cast<unsigned char*>(p);
  if (flags & GMEM_ZEROINIT) std::memset(b->data + b->size, 0, bytes - b->size);
  heap.inUse = heap.inUse - b->size + bytes;
  b->size = bytes;
  b->capacity = capacity;
  if (b->movable) return mem;
  // A fixed block that moved gets its new address as its handle.
  Block moved = *b;
  heap.blocks.erase(reinterpret_cast<uintptr_t>(mem));
  heap.blocks.emplace(reinterpret_cast<uintptr_t>(p), moved);
  return p;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  Heap& heap = TheHeap();
  Block* b = heap.Find(mem);
  if (!b) return mem;
  FreeBuffer(b->data, b->capacity);
  heap.inUse -= b->size;
  heap.blocks.erase(reinterpret_cast<uintptr_t>(mem));
  return nullptr;
}

UINT GlobalFlags(HGLOBAL mem) {
  Block* b = TheHeap().Find(mem);
  if (!b) return GMEM_INVALID_HANDLE;
  // Fixed blocks always report a lock count of 0, since only movable ones count locks.
  return (b->flags & GMEM_DDESHARE) | (b->lockCount & GMEM_LOCKCOUNT);
}

HGLOBAL GlobalHandle(const void* data) {
  if (!data) return nullptr;
  // A linear scan; only the exact start of a block's data matches.
  for (auto& [h, b] : TheHeap().blocks)
    if (b.data == data) return reinterpret_cast<HGLOBAL>(h);
  return nullptr;
}

size_t GlobalBlockCount() { return TheHeap().blocks.size(); }

void SetGlobalMemoryLimit(size_t limit) { TheHeap().limit = limit; }

size_t GlobalMemoryInUse() { return TheHeap().inUse; }

HGLOBAL GlobalAllocCopy(const void* data, SIZE_T bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!h) return nullptr;
  // With zero bytes nothing is locked, and the unlock that follows finds no lock and changes
  // nothing.
  if (bytes) std::memcpy(GlobalLock(h), data, bytes);
  GlobalUnlock(h);
  return h;
}
