#include "rtl/large_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#define KUV_MAPPED_BUFFERS 1
#endif

namespace {

// Buffers of this size and more are mappings of their own.
constexpr size_t kMappedSize = size_t{2} << 20;
// Mappings are made in whole pages.
constexpr size_t kPage = 4096;

#if KUV_MAPPED_BUFFERS
// A mapping of n bytes (a multiple of kPage). No huge pages are asked for: they save faults in
// a process that keeps working, but a program started after another one has run waits for the
// system to find and clear whole 2 MB pages (measured: kuvclip convert of 65,000 x 10 cells
// to .xls run after the xlwt script took 0.066-0.139 s of processor time with huge pages, most
// of it in the system, against 0.067-0.090 s without).
void* MapBuffer(size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The last mappings freed, kept for the next large buffers: a program that frees one large
// buffer and then makes another (a stream copied into a file's block, a file read and its
// result written) gets pages already present, without a fault or the system clearing them.
// Shared by threads, hence the lock; never destroyed, so that buffers freed during the
// program's exit still find it.
class TSpareMappings {
 public:
  static constexpr size_t kCount = 2;
  static constexpr size_t kMaxSpare = size_t{64} << 20;  // at most two of these held unused

  static TSpareMappings& Instance() {
    static TSpareMappings* spares = new TSpareMappings;
    return *spares;
  }
  // Keeps P (Capacity bytes) when it is small enough, giving the smallest kept one back to
  // the system when all places are taken; false when the caller must unmap P.
  bool Keep(void* P, size_t Capacity) noexcept {
    if (Capacity > kMaxSpare) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    TSpare* place = &spares_[0];
    for (TSpare& s : spares_)
      if (s.capacity < place->capacity) place = &s;
    if (place->p) {
      if (place->capacity >= Capacity) return false;
      munmap(place->p, place->capacity);
    }
    *place = {P, Capacity};
    return true;
  }
  // A kept mapping of at least n bytes (the smallest that holds them, or the largest made
  // n bytes long), its capacity in Capacity; nil when none is kept.
  // Dirty: how many leading bytes hold old data (pages a grown spare gains are fresh zeros).
  void* Take(size_t n, size_t& Capacity, size_t& Dirty) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    TSpare* best = nullptr;
    for (TSpare& s : spares_) {
      if (!s.p) continue;
      const bool fits = s.capacity >= n;
      if (!best || (fits && (best->capacity < n || s.capacity < best->capacity)) ||
          (!fits && best->capacity < n && s.capacity > best->capacity))
        best = &s;
    }
    if (!best) return nullptr;
    TSpare s = std::exchange(*best, TSpare{});
    Dirty = s.capacity;
    if (s.capacity < n) {
      void* q = mremap(s.p, s.capacity, n, MREMAP_MAYMOVE);
      if (q == MAP_FAILED) {
        munmap(s.p, s.capacity);
        return nullptr;
      }
      s = {q, n};
    }
    Capacity = s.capacity;
    return s.p;
  }

 private:
  struct TSpare {
    void* p = nullptr;
    size_t capacity = 0;
  };
  std::mutex mutex_;
  TSpare spares_[kCount];
};
#endif

bool Mapped(size_t capacity) {
#if KUV_MAPPED_BUFFERS
  return capacity >= kMappedSize;
#else
  static_cast<void>(capacity);
  return false;
#endif
}

std::atomic<TBufferObserver> gObserver{nullptr};

void Observe(int64_t delta) {
  if (TBufferObserver observer = gObserver.load(std::memory_order_relaxed)) observer(delta);
}

size_t RoundUp(size_t n) { return n > SIZE_MAX - kPage ? 0 : (n + kPage - 1) & ~(kPage - 1); }

// A mapping of at least Size bytes; Zeroed tells whether it is zero (fresh from the system).
void* AllocMapping(size_t Size, size_t& Capacity, bool& Zeroed, size_t& Dirty) {
#if KUV_MAPPED_BUFFERS
  const size_t n = RoundUp(Size);
  if (!n) return nullptr;
  Dirty = 0;
  void* p = TSpareMappings::Instance().Take(n, Capacity, Dirty);
  Zeroed = !p;
  if (!p) {
    p = MapBuffer(n);
    Capacity = n;
  }
  if (p) Observe(static_cast<int64_t>(Capacity));
  return p;
#else
  static_cast<void>(Size);
  static_cast<void>(Capacity);
  static_cast<void>(Zeroed);
  static_cast<void>(Dirty);
  return nullptr;
#endif
}

}  // namespace

void* AllocBuffer(size_t Size, size_t& Capacity, bool Zero, bool* Zeroed) {
  if (Mapped(Size)) {
    bool zeroed = false;
    size_t dirty = 0;
    void* p = AllocMapping(Size, Capacity, zeroed, dirty);
    // Only a kept spare's old pages need clearing: a declared size far past them (a table
    // sized by a header) costs no more than the data written into it.
    if (p && Zero && !zeroed) std::memset(p, 0, std::min(dirty, Capacity));
    if (Zeroed) *Zeroed = p && (Zero || zeroed);
    return p;
  }
  const size_t n = Size ? Size : 1;
  void* p = Zero ? std::calloc(n, 1) : std::malloc(n);
  if (p) {
    Capacity = n;
    Observe(static_cast<int64_t>(n));
  }
  if (Zeroed) *Zeroed = p && Zero;
  return p;
}

void* ReallocBuffer(void* P, size_t& Capacity, size_t Size, bool* Zeroed) {
  if (Zeroed) *Zeroed = false;
  if (!P) return AllocBuffer(Size, Capacity, false, Zeroed);
  if (Mapped(Capacity) || Mapped(Size)) {
    if (Mapped(Capacity) && Size <= Capacity) return P;  // mapped buffers keep their pages
#if KUV_MAPPED_BUFFERS
    if (Mapped(Capacity)) {
      // The system extends the mapping, moving its pages without copying them; what it adds
      // is zero.
      const size_t n = RoundUp(Size);
      if (!n) return nullptr;
      void* q = mremap(P, Capacity, n, MREMAP_MAYMOVE);
      if (q == MAP_FAILED) return nullptr;
      Observe(static_cast<int64_t>(n) - static_cast<int64_t>(Capacity));
      Capacity = n;
      if (Zeroed) *Zeroed = true;
      return q;
    }
#endif
    size_t capacity = 0;
    void* q = AllocBuffer(Size, capacity, false, Zeroed);
    if (!q) return nullptr;
    std::memcpy(q, P, std::min(Capacity, Size));
    FreeBuffer(P, Capacity);
    Capacity = capacity;
    return q;
  }
  const size_t n = Size ? Size : 1;
  void* q = std::realloc(P, n);
  if (q) {
    Observe(static_cast<int64_t>(n) - static_cast<int64_t>(Capacity));
    Capacity = n;
  }
  return q;
}

void SetBufferObserver(TBufferObserver Observer) { gObserver.store(Observer); }

void FreeBuffer(void* P, size_t Capacity) noexcept {
  if (!P) return;
  Observe(-static_cast<int64_t>(Capacity));
#if KUV_MAPPED_BUFFERS
  if (Mapped(Capacity)) {
    if (!TSpareMappings::Instance().Keep(P, Capacity)) munmap(P, Capacity);
    return;
  }
#endif
  std::free(P);
}

// TByteBuffer

TByteBuffer::TByteBuffer(const TByteBuffer& o) {
  append(o.data_, o.size_);
}

TByteBuffer& TByteBuffer::operator=(const TByteBuffer& o) {
  if (this != &o) {
    TByteBuffer copy(o);
    *this = std::move(copy);
  }
  return *this;
}

TByteBuffer::TByteBuffer(TByteBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)), clean_(std::exchange(o.clean_, 0)) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& o) noexcept {
  if (this != &o) {
    FreeBuffer(data_, capacity_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    clean_ = std::exchange(o.clean_, 0);
  }
  return *this;
}

void TByteBuffer::reserve(size_t n) {
  if (n > capacity_) Grow(std::max(n, capacity_ + capacity_ / 2));
}

void TByteBuffer::Grow(size_t n) {
  size_t capacity = capacity_;
  bool zeroed = false;
  void* p = data_ ? ReallocBuffer(data_, capacity, n, &zeroed) : AllocBuffer(n, capacity, false, &zeroed);
  if (!p) throw std::bad_alloc();
  // The bytes it kept are as they were; the ones past the old capacity are zero only when
  // the memory came so.
  if (!zeroed) clean_ = capacity;
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

void TByteBuffer::Resize(size_t n) {
  if (n > size_) {
    reserve(n);
    if (clean_ > size_) std::memset(data_ + size_, 0, std::min(n, clean_) - size_);
    clean_ = std::max(clean_, n);
  }
  size_ = n;
}

void TByteBuffer::append(const void* p, size_t n) {
  if (!n) return;
  reserve(size_ + n);
  std::memcpy(data_ + size_, p, n);
  size_ += n;
  clean_ = std::max(clean_, size_);
}

void TByteBuffer::clear() noexcept {
  FreeBuffer(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = clean_ = 0;
}
