// Memory for large buffers: a table's values, a workbook, a compound file, a block of global
// memory. From 2 MB on, a buffer is mapped from the system on its own, so that growing it remaps
// instead of copying; the last mappings freed are kept for the next large buffers, whose pages
// are then present already. Smaller buffers come from the C heap. The caller keeps the capacity
// it was given and passes it back: it tells the two kinds apart.
//
// What it is for: copying a large table moves hundreds of megabytes through a few buffers,
// and each fresh 4 KB page costs a fault when it is first written (microseconds on a virtual
// machine). Who uses it: the memory stream (TMemoryStream, TByteBuffer), the variants of a cells
// table, the streams of a compound file, global memory blocks and the BIFF writer's record
// blocks. Nothing else should: ordinary objects belong on the C++ heap.
#pragma once

#include <cstddef>
#include <cstdint>

// At least Size bytes (zeroed when Zero); Capacity receives the usable size, Zeroed (when
// given) whether all of it is zero. Nil when there is no memory.
void* AllocBuffer(size_t Size, size_t& Capacity, bool Zero = false, bool* Zeroed = nullptr);
// Grows or shrinks P (of Capacity bytes) to at least Size bytes, keeping the first
// min(Size, Capacity) bytes; Zeroed (when given) tells whether the bytes past the old Capacity
// are zero. Nil, with P untouched, when there is no memory.
void* ReallocBuffer(void* P, size_t& Capacity, size_t Size, bool* Zeroed = nullptr);
void FreeBuffer(void* P, size_t Capacity) noexcept;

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
