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
// A mapping of n bytes (a multiple of kPage). No huge pages are asked for: on virtual machines
// a fault of a fresh huge page can cost more than the 512 small faults it saves (measured:
// whole runs that convert a workbook took up to twice the time after another program had run).
void* MapBuffer(size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The last mapping freed, up to kMaxSpare bytes, kept for the next large buffer: a program
// that reads a file into one buffer and writes its result into another gets the second
// without a page fault per 4 KB (each costs microseconds on a virtual machine, more than
// clearing the page). Its pages are cleared when zero memory is asked for. Shared by threads,
// hence the lock; never destroyed, so that buffers freed during the program's exit still
// find it.
class TSpareMapping {
 public:
  static constexpr size_t kMaxSpare = size_t{64} << 20;

  static TSpareMapping& Instance() {
    static TSpareMapping* spare = new TSpareMapping;
    return *spare;
  }
  // Keeps P (Capacity bytes) when it is small enough; false when the caller must unmap it.
  // A mapping kept earlier is given back to the system.
  bool Keep(void* P, size_t Capacity) noexcept {
    if (Capacity > kMaxSpare) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (p_) munmap(p_, capacity_);
    p_ = P;
    capacity_ = Capacity;
    return true;
  }
  // The kept mapping made n bytes long (zero when Zero), or nil when none is kept (or it
  // cannot be resized).
  void* Take(size_t n, bool Zero) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!p_) return nullptr;
    void* p = p_;
    const size_t capacity = capacity_;
    p_ = nullptr;
    capacity_ = 0;
    if (n != capacity) {
      void* q = mremap(p, capacity, n, MREMAP_MAYMOVE);  // shrinking stays in place
      if (q == MAP_FAILED) {
        munmap(p, capacity);
        return nullptr;
      }
      p = q;
    }
    if (Zero) std::memset(p, 0, std::min(n, capacity));  // the rest, if it grew, is fresh
    return p;
  }

 private:
  std::mutex mutex_;
  void* p_ = nullptr;
  size_t capacity_ = 0;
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

}  // namespace

void* AllocBuffer(size_t Size, size_t& Capacity, bool Zero) {
#if KUV_MAPPED_BUFFERS
  if (Size >= kMappedSize) {
    const size_t n = RoundUp(Size);
    if (!n) return nullptr;
    void* p = TSpareMapping::Instance().Take(n, Zero);
    if (!p) p = MapBuffer(n);  // mappings come zeroed
    if (p) {
      Capacity = n;
      Observe(static_cast<int64_t>(n));
    }
    return p;
  }
#endif
  const size_t n = Size ? Size : 1;
  void* p = Zero ? std::calloc(n, 1) : std::malloc(n);
  if (p) {
    Capacity = n;
    Observe(static_cast<int64_t>(n));
  }
  return p;
}

void* ReallocBuffer(void* P, size_t& Capacity, size_t Size, bool Zero) {
  if (!P) return AllocBuffer(Size, Capacity, Zero && Size >= kMappedSize);
  if (Mapped(Capacity) || Size >= kMappedSize) {
    if (Mapped(Capacity) && Size <= Capacity) return P;  // mapped buffers keep their pages
#if KUV_MAPPED_BUFFERS
    if (Mapped(Capacity)) {
      const size_t n = RoundUp(Size);
      if (!n) return nullptr;
      void* q = mremap(P, Capacity, n, MREMAP_MAYMOVE);
      if (q == MAP_FAILED) return nullptr;
      Observe(static_cast<int64_t>(n) - static_cast<int64_t>(Capacity));
      Capacity = n;
      return q;
    }
#endif
    // A mapping the system extends is zero beyond what it had; a new one is zero only when
    // asked, as the last mapping freed may serve it.
    size_t capacity = 0;
    void* q = AllocBuffer(Size, capacity, Zero);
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
    if (!TSpareMapping::Instance().Keep(P, Capacity)) munmap(P, Capacity);
    return;
  }
#endif
  std::free(P);
}

void PrefaultBuffer(void* P, size_t Size) noexcept {
#if KUV_MAPPED_BUFFERS && defined(MADV_POPULATE_WRITE)
  // Only a mapping (whole pages from AllocBuffer) is handed to the system.
  if (P && Size >= kMappedSize && reinterpret_cast<uintptr_t>(P) % kPage == 0)
    madvise(P, RoundUp(Size), MADV_POPULATE_WRITE);  // a kernel without it says EINVAL: no harm
#else
  static_cast<void>(P);
  static_cast<void>(Size);
#endif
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
  // A mapping is asked for zero: what it holds beyond what it keeps is known to be zero.
  void* p = data_ ? ReallocBuffer(data_, capacity, n, true) : AllocBuffer(n, capacity, n >= kMappedSize);
  if (!p) throw std::bad_alloc();
  // Only a mapping made or extended by the system is known to be zero beyond what it keeps:
  // a mapping that grew keeps what was known, a fresh one holds the old buffer's bytes.
  const bool wasMapped = data_ && Mapped(capacity_);
  if (!Mapped(capacity))
    clean_ = capacity;
  else if (!wasMapped)
    clean_ = data_ ? capacity_ : 0;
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
