#include "ole/global_memory.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct GlobalBlock {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

// Live blocks by handle; the handle is the block's own address.
std::unordered_map<HGLOBAL, GlobalBlock*>& Blocks() {
  static std::unordered_map<HGLOBAL, GlobalBlock*> blocks;
  return blocks;
}

GlobalBlock* Find(HGLOBAL mem) {
  auto it = Blocks().find(mem);
  return it == Blocks().end() ? nullptr : it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  auto* block = new (std::nothrow) GlobalBlock;
  if (!block) return nullptr;
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  Blocks()[block] = block;
  return block;
}

void* GlobalLock(HGLOBAL mem) {
  GlobalBlock* block = Find(mem);
  if (!block) return nullptr;
  ++block->locks;
  // A zero-sized block still yields a distinct non-nil address.
  return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* block = Find(mem);
  if (!block || block->locks == 0) return 0;
  return --block->locks > 0;
}

size_t GlobalSize(HGLOBAL mem) {
  GlobalBlock* block = Find(mem);
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  GlobalBlock* block = Find(mem);
  if (!block) return mem;
  Blocks().erase(mem);
  delete block;
  return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT) {
  GlobalBlock* block = Find(mem);
  if (!block) return nullptr;
  try {
    block->bytes.resize(bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return mem;
}

size_t GlobalBlockCount() { return Blocks().size(); }
