/*
 * Implements ILockBytes on one global memory block. Reads and writes lock the block only for the
 * copy, and a write past the end first grows the block through SetSize. Growing may change the
 * handle, so the object keeps the latest one, and GetHGlobalFromILockBytes returns that handle. A
 * private class id answered by QueryInterface is how that function tells these objects from other
 * ILockBytes.
 */
#include "ole/hglobal_lockbytes.h"

#include <algorithm>
#include <cstring>

#include "ole/ole_errors.h"

namespace {

constexpr TGUID kHGlobalLockBytesClass = MakeGUID("{3E1C5A77-0B8D-4F29-A6C4-91D2E07B5F13}");

// A byte array in a global memory block; the size of the array is the block's size. Owned
// by its references; main thread only.
class THGlobalLockBytes : public TInterfaced<ILockBytes> {
 public:
  THGlobalLockBytes(HGLOBAL mem, bool deleteOnRelease) : mem_(mem), deleteOnRelease_(deleteOnRelease) {}
  ~THGlobalLockBytes() override {
    // Without deleteOnRelease the block outlives the object and stays the caller's to free.
    if (deleteOnRelease_) GlobalFree(mem_);
  }
  HGLOBAL Block() const { return mem_; }

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (object && iid == kHGlobalLockBytesClass) {
      *object = static_cast<ILockBytes*>(this);
      AddRef();
      return S_OK;
    }
    return TInterfaced<ILockBytes>::QueryInterface(iid, object);
  }

  HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    uint64_t size = GlobalSize(mem_);
    // An offset at or past the end reads nothing and still succeeds.
    if (offset >= size || count == 0) return S_OK;
    // Example: size 10, offset 8, count 5 copies 2 bytes.
    ULONG n = static_cast<ULONG>(std::min<uint64_t>(count, size - offset));
    auto* p = static_cast<const unsigned char*>(GlobalLock(mem_));
    if (!p) return STG_E_READFAULT;
    std::memcpy(buffer, p + offset, n);
    GlobalUnlock(mem_);
    if (read) *read = n;
    return S_OK;
  }

  HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (count == 0) return S_OK;
    // Example: a 4-byte array written with 2 bytes at offset 6 first grows to 8.
    uint64_t end = offset + count;
    if (end > GlobalSize(mem_)) {
      HRESULT hr = SetSize(end);
      if (FAILED(hr)) return hr;
    }
    auto* p = static_cast<unsigned char*>(GlobalLock(mem_));
    if (!p) return STG_E_WRITEFAULT;
    std::memcpy(p + offset, buffer, count);
    GlobalUnlock(mem_);
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Flush() override { return S_OK; }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    // Sizes beyond 32 bits are refused before any reallocation.
    if (size > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    if (size == GlobalSize(mem_)) return S_OK;
    // GMEM_MOVEABLE lets even a fixed block move, so the returned handle replaces mem_.
    HGLOBAL h = GlobalReAlloc(mem_, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
    if (!h) return E_OUTOFMEMORY;
    mem_ = h;
    return S_OK;
  }

  // Region locking is not offered, so both calls fail alike.
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize = GlobalSize(mem_);
    return S_OK;
  }

 private:
  HGLOBAL mem_;
  bool deleteOnRelease_;
};

}  // namespace

HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** lockBytes) {
  if (!lockBytes) return E_INVALIDARG;
  *lockBytes = nullptr;
  if (!mem) {
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!mem) return E_OUTOFMEMORY;
  } else if (GlobalFlags(mem) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  }
  auto* lb = new THGlobalLockBytes(mem, deleteOnRelease != 0);
  // The caller receives the object's one reference.
  lb->AddRef();
  *lockBytes = lb;
  return S_OK;
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* mem) {
  if (!mem) return E_INVALIDARG;
  *mem = nullptr;
  if (!lockBytes) return E_INVALIDARG;
  void* p = nullptr;
  // QueryInterface adds a reference, which is dropped once the handle is read; the object keeps
  // owning the block.
  if (FAILED(lockBytes->QueryInterface(kHGlobalLockBytesClass, &p)) || !p) return E_INVALIDARG;
  auto* lb = static_cast<THGlobalLockBytes*>(static_cast<ILockBytes*>(p));
  *mem = lb->Block();
  lb->Release();
  return S_OK;
}
