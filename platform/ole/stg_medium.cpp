#include "ole/ole_interfaces.h"
#include "ole/ole_types.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  IUnknown* owner = medium->pUnkForRelease;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      // With an owner object the block is the owner's; releasing the owner frees it.
      if (!owner && medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE:
      // The file itself stays (there are no files on this platform); the name is task memory.
      if (!owner) CoTaskMemFree(medium->lpszFileName);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    default:
      break;
  }
  if (owner) owner->Release();
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

namespace {

// Task memory blocks with their sizes, so that IMalloc can answer GetSize and DidAlloc and
// a foreign pointer is never freed.
std::unordered_map<void*, size_t>& TaskBlocks() {
  static std::unordered_map<void*, size_t> blocks;
  return blocks;
}

class TTaskMalloc : public TInterfaced<IMalloc> {
 public:
  void* Alloc(SIZE_T bytes) override { return CoTaskMemAlloc(bytes); }
  void* Realloc(void* p, SIZE_T bytes) override { return CoTaskMemRealloc(p, bytes); }
  void Free(void* p) override { CoTaskMemFree(p); }
  SIZE_T GetSize(void* p) override {
    auto it = TaskBlocks().find(p);
    return it == TaskBlocks().end() ? static_cast<SIZE_T>(-1) : it->second;
  }
  int DidAlloc(void* p) override { return p && TaskBlocks().count(p) ? 1 : 0; }
  void HeapMinimize() override {}
};

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) TaskBlocks()[p] = bytes;
  return p;
}

void* CoTaskMemRealloc(void* p, SIZE_T bytes) {
  if (!p) return CoTaskMemAlloc(bytes);
  auto it = TaskBlocks().find(p);
  if (it == TaskBlocks().end()) return nullptr;
  void* q = std::realloc(p, bytes ? bytes : 1);
  if (!q) return nullptr;
  TaskBlocks().erase(it);
  TaskBlocks()[q] = bytes;
  return q;
}

void CoTaskMemFree(void* p) {
  if (!p) return;
  auto it = TaskBlocks().find(p);
  if (it == TaskBlocks().end()) return;
  TaskBlocks().erase(it);
  std::free(p);
}

LPOLESTR CoTaskMemStrDup(const WideString& s) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
  p[s.size()] = 0;
  return p;
}

HRESULT CoGetMalloc(DWORD context, IMalloc** malloc) {
  if (!malloc) return E_INVALIDARG;
  *malloc = nullptr;
  // MEMCTX_TASK (1) is the only context the platform still supports.
  if (context != 1) return E_INVALIDARG;
  static TTaskMalloc* shared = [] {
    auto* m = new TTaskMalloc;
    m->AddRef();  // the process keeps one reference for its lifetime
    return m;
  }();
  shared->AddRef();
  *malloc = shared;
  return S_OK;
}
