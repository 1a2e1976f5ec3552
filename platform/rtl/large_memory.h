// Memory for large buffers: a table's values, a workbook, a compound file, a block of global
// memory. From 2 MB on, a buffer is mapped from the system on its own, so that growing it
// remaps instead of copying and freeing it gives its pages back at once.
// Smaller buffers come from the C heap. The caller keeps the capacity it was given and passes
// it back: it tells the two kinds apart.
//
// What it is for: copying a large table moves hundreds of megabytes through a few buffers,
// and each fresh 4 KB page of the C heap costs a fault when it is first written. Who uses it: the
// memory stream (TMemoryStream, TByteBuffer), the variants of a cells table, the streams of a
// compound file, global memory blocks and the BIFF writer's record blocks. Nothing else should:
// ordinary objects belong on the C++ heap.
#pragma once

#include <cstddef>
#include <cstdint>

// At least Size bytes (zeroed when Zero); Capacity receives the usable size. Nil when there is
// no memory.
void* AllocBuffer(size_t Size, size_t& Capacity, bool Zero = false);
// Grows or shrinks P (of Capacity bytes) to at least Size bytes, keeping the first
// min(Size, Capacity) bytes; bytes beyond them are undefined, except that when Zero is asked a
// buffer of 2 MB or more (a mapping) is zero beyond the Capacity it had. Nil, with P untouched,
// when there is no memory.
void* ReallocBuffer(void* P, size_t& Capacity, size_t Size, bool Zero = false);
void FreeBuffer(void* P, size_t Capacity) noexcept;
// Makes the pages of P (a buffer of at least Size bytes from AllocBuffer) present at once, for
// a caller about to write most of it: one call instead of a fault per 4 KB page, which costs
// microseconds on a virtual machine. Nothing for a buffer from the C heap, or where the system
// cannot.
void PrefaultBuffer(void* P, size_t Size) noexcept;

// Called with every change of the bytes held in these buffers (plus on allocation, minus on
// release), for programs that account for their memory; none by default.
using TBufferObserver = void (*)(int64_t Delta);
void SetBufferObserver(TBufferObserver Observer);

// A growable byte string on those buffers: what a memory stream or a stream of a compound file
// holds.
class TByteBuffer {
 public:
  TByteBuffer() = default;
  TByteBuffer(const TByteBuffer& o);
  TByteBuffer& operator=(const TByteBuffer& o);
  TByteBuffer(TByteBuffer&& o) noexcept;
  TByteBuffer& operator=(TByteBuffer&& o) noexcept;
  ~TByteBuffer() { FreeBuffer(data_, capacity_); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  // New bytes are zero (written only where the pages are not fresh from the system).
  void resize(size_t n) {
    // Inline for the commonest case, growing into room known to be zero: writers of many
    // small records grow their buffer once per record.
    if (n > size_ && n <= capacity_ && clean_ <= size_) {
      size_ = clean_ = n;
      return;
    }
    Resize(n);
  }
  // Room for n bytes without reallocating; grows by half again at least, so that appends and
  // resizes in small steps stay linear.
  void reserve(size_t n);
  void append(const void* p, size_t n);
  void clear() noexcept;  // empty, memory given back

 private:
  // Makes room for n bytes (n > capacity_).
  void Grow(size_t n);
  void Resize(size_t n);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t clean_ = 0;  // the bytes from here to capacity_ are known to be zero (fresh pages)
};
