// Little-endian field access for the compound file structures (private to the reader and
// writer).
#pragma once

#include <cstdint>
#include <cstring>

namespace cfb {

inline uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const unsigned char* p) {
  return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}
inline void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put64(unsigned char* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Special sector numbers of the allocation tables.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;  // highest sector number that names a sector
constexpr uint32_t kDifSect = 0xFFFFFFFC;     // sector holds DIFAT entries
constexpr uint32_t kFatSect = 0xFFFFFFFD;     // sector holds FAT entries
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;  // last sector of a chain
constexpr uint32_t kFreeSect = 0xFFFFFFFF;    // unallocated sector
// "No entry" in the directory's sibling and child links.
constexpr uint32_t kNoStream = 0xFFFFFFFF;

}  // namespace cfb
