// Little-endian numbers in byte buffers: the fixed-size fields of binary formats (file
// structures, record streams, clipboard blocks), read and written the same on any host and at
// any alignment. The caller checks that the bytes are there; these only move them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

namespace detail {

// V with its bytes in little-endian order (unchanged on a little-endian host).
template <class U>
constexpr U ToLittle(U v) {
  if constexpr (std::endian::native == std::endian::little || sizeof(U) == 1) {
    return v;
  } else {
    U r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) {
      r = static_cast<U>(r << 8 | (v & 0xFF));
      v = static_cast<U>(v >> 8);
    }
    return r;
  }
}

template <class U>
inline U LoadBits(const void* p) {
  U v;
  std::memcpy(&v, p, sizeof v);
  return ToLittle(v);
}

template <class U>
inline void StoreBits(void* p, U v) {
  v = ToLittle(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace detail

inline uint16_t LoadU16(const void* p) { return detail::LoadBits<uint16_t>(p); }
inline uint32_t LoadU32(const void* p) { return detail::LoadBits<uint32_t>(p); }
inline uint64_t LoadU64(const void* p) { return detail::LoadBits<uint64_t>(p); }
inline int16_t LoadI16(const void* p) { return static_cast<int16_t>(LoadU16(p)); }
inline int32_t LoadI32(const void* p) { return static_cast<int32_t>(LoadU32(p)); }
inline int64_t LoadI64(const void* p) { return static_cast<int64_t>(LoadU64(p)); }
// IEEE 754 single and double precision.
inline float LoadF32(const void* p) { return std::bit_cast<float>(LoadU32(p)); }
inline double LoadF64(const void* p) { return std::bit_cast<double>(LoadU64(p)); }

inline void StoreU16(void* p, uint16_t v) { detail::StoreBits(p, v); }
inline void StoreU32(void* p, uint32_t v) { detail::StoreBits(p, v); }
inline void StoreU64(void* p, uint64_t v) { detail::StoreBits(p, v); }
inline void StoreI16(void* p, int16_t v) { StoreU16(p, static_cast<uint16_t>(v)); }
inline void StoreI32(void* p, int32_t v) { StoreU32(p, static_cast<uint32_t>(v)); }
inline void StoreI64(void* p, int64_t v) { StoreU64(p, static_cast<uint64_t>(v)); }
inline void StoreF32(void* p, float v) { StoreU32(p, std::bit_cast<uint32_t>(v)); }
inline void StoreF64(void* p, double v) { StoreU64(p, std::bit_cast<uint64_t>(v)); }

// An unsigned number of Size bytes (1 to 8), for formats whose field width varies.
inline uint64_t LoadUN(const void* p, size_t size) {
  const auto* b = static_cast<const unsigned char*>(p);
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return v;
}
// The low Size bytes (1 to 8) of V.
inline void StoreUN(void* p, uint64_t v, size_t size) {
  auto* b = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Appends to a byte container (std::vector<uint8_t>, std::string ...).
template <class Bytes>
inline void AppendU8(Bytes& out, uint8_t v) {
  out.push_back(static_cast<typename Bytes::value_type>(v));
}
template <class Bytes>
inline void AppendU16(Bytes& out, uint16_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  StoreU16(out.data() + at, v);
}
template <class Bytes>
inline void AppendU32(Bytes& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  StoreU32(out.data() + at, v);
}

}  // namespace le
