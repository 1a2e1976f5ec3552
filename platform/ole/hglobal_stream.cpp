/*
 * Implements IStream on a global memory block held in a SharedBlock, which a stream and its clones
 * share while each keeps its own position. Reads, writes and CopyTo lock the block only for each
 * copy. A write past the end grows the block through SetSize, which may change the handle, so the
 * new handle is stored in the shared block where every clone sees it. GetHGlobalFromStream
 * recognises these streams by a private class id, and CreateStreamOnBytes wraps a new copy of
 * bytes whose block is freed with the last stream.
 */
#include "ole/hglobal_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ole/ole_errors.h"
#include "ole/stream_rules.h"

namespace {

// The block shared by a stream and its clones; frees it with the last of them when asked to.
struct SharedBlock {
  HGLOBAL mem = nullptr;
  bool deleteOnRelease = false;
  // Runs when the last stream or clone holding the shared_ptr goes away.
  ~SharedBlock() {
    if (deleteOnRelease) GlobalFree(mem);
  }
};

constexpr TGUID kHGlobalStreamClass = MakeGUID("{7A0B8F3E-5C21-4D6A-9E47-2B1D3C5E8F60}");

// A seekable stream over a global memory block. Owned by its references; main thread only;
// no call re-enters.
class THGlobalStream : public TInterfaced<IStream> {
 public:
  explicit THGlobalStream(std::shared_ptr<SharedBlock> block) : block_(std::move(block)) {}

  HGLOBAL Block() const { return block_->mem; }

  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    // A private id lets GetHGlobalFromStream recognise streams of this kind.
    if (object && iid == kHGlobalStreamClass) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    return TInterfaced<IStream>::QueryInterface(iid, object);
  }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    uint64_t size = GlobalSize(block_->mem);
    ULONG n = 0;
    // A position past the end, reached by Seek, reads nothing and succeeds. Example: size 10,
    // position 8, count 5 reads 2.
    if (pos_ < size) n = static_cast<ULONG>(std::min<uint64_t>(count, size - pos_));
    if (n) {
      auto* data = static_cast<unsigned char*>(GlobalLock(block_->mem));
      if (!data) return STG_E_READFAULT;
      std::memcpy(buffer, data + pos_, n);
      GlobalUnlock(block_->mem);
    }
    pos_ += n;
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!count) return S_OK;
    // Example: size 4, position 10, count 2 grows the block to 12, with bytes 4 to 9 zeroed by
    // SetSize.
    uint64_t end = pos_ + count;
    if (end > GlobalSize(block_->mem)) {
      HRESULT hr = SetSize(end);
      if (FAILED(hr)) return hr;
    }
    auto* data = static_cast<unsigned char*>(GlobalLock(block_->mem));
    if (!data) return STG_E_WRITEFAULT;
    std::memcpy(data + pos_, buffer, count);
    GlobalUnlock(block_->mem);
    pos_ = end;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    // The target is worked out from the current position and the block's size.
    HRESULT hr = StreamSeekTarget(pos_, GlobalSize(block_->mem), move, origin, pos_);
    if (FAILED(hr)) return hr;
    if (newPosition) *newPosition = pos_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    // Sizes that the stream rules refuse fail before any reallocation.
    if (HRESULT hr = CheckStreamSize(newSize); FAILED(hr)) return hr;
    if (newSize == GlobalSize(block_->mem)) return S_OK;
    // Grown bytes are zeros, so that a write past the end never shows a gap of old memory.
    HGLOBAL h = GlobalReAlloc(block_->mem, static_cast<SIZE_T>(newSize), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!h) return E_OUTOFMEMORY;
    // Stored in the shared block so that clones use the moved handle too.
    block_->mem = h;
    return S_OK;
  }

  HRESULT CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override {
    if (read) *read = 0;
    if (written) *written = 0;
    if (!dest) return STG_E_INVALIDPOINTER;
    uint64_t size = GlobalSize(block_->mem);
    // Only the bytes between the position and the end are copied, and none once the position is
    // past the end.
    uint64_t n = pos_ < size ? std::min<uint64_t>(count, size - pos_) : 0;
    // Copied through a buffer of its own so that copying a stream onto itself is safe.
    std::string chunk;
    uint64_t done = 0, put = 0;
    while (done < n) {
      // Steps of at most 1 MiB; for example, 3 MiB goes in three steps.
      ULONG step = static_cast<ULONG>(std::min<uint64_t>(n - done, 1u << 20));
      chunk.resize(step);
      ULONG got = 0;
      HRESULT hr = Read(chunk.data(), step, &got);
      if (FAILED(hr)) return hr;
      ULONG w = 0;
      hr = dest->Write(chunk.data(), got, &w);
      // Counts are updated before the write result is checked, so a failure still reports what was
      // copied.
      done += got;
      put += w;
      if (read) *read = done;
      if (written) *written = put;
      if (FAILED(hr)) return hr;
      // A short read means the end was reached, so copying stops.
      if (got < step) break;
    }
    return S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize = GlobalSize(block_->mem);
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    // The clone shares the block, so writes through either are seen by both; it starts at the same
    // position and moves on its own after that.
    auto* c = new THGlobalStream(block_);
    c->pos_ = pos_;
    c->AddRef();
    *stream = c;
    return S_OK;
  }

 private:
  std::shared_ptr<SharedBlock> block_;
  uint64_t pos_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  if (!mem) {
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!mem) return E_OUTOFMEMORY;
  } else if (GlobalFlags(mem) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  }
  // A fresh SharedBlock per call, so streams made separately over one handle do not share it.
  auto block = std::make_shared<SharedBlock>();
  block->mem = mem;
  block->deleteOnRelease = deleteOnRelease != 0;
  auto* s = new THGlobalStream(std::move(block));
  s->AddRef();
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* mem) {
  if (!mem) return E_INVALIDARG;
  *mem = nullptr;
  if (!stream) return E_INVALIDARG;
  void* p = nullptr;
  if (FAILED(stream->QueryInterface(kHGlobalStreamClass, &p)) || !p) return E_INVALIDARG;
  auto* s = static_cast<THGlobalStream*>(static_cast<IStream*>(p));
  *mem = s->Block();
  // Drops the reference that QueryInterface added; the handle remains owned by the stream.
  s->Release();
  return S_OK;
}

ComPtr<IStream> CreateStreamOnBytes(const void* data, size_t size) {
  HGLOBAL h = GlobalAllocCopy(data, size);
  if (!h) return nullptr;
  ComPtr<IStream> s;
  // The stream is made to free the block, and if creation fails the block is freed here instead.
  if (FAILED(CreateStreamOnHGlobal(h, 1, s.Put()))) {
    GlobalFree(h);
    return nullptr;
  }
  return s;
}
