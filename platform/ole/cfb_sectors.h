// The special sector numbers of the compound file's allocation tables and the directory's
// "no entry" link (private to the reader and writer).
#pragma once

#include <cstdint>

namespace cfb {

// Special sector numbers of the allocation tables.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;  // highest sector number that names a sector
constexpr uint32_t kDifSect = 0xFFFFFFFC;     // sector holds DIFAT entries
constexpr uint32_t kFatSect = 0xFFFFFFFD;     // sector holds FAT entries
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;  // last sector of a chain
constexpr uint32_t kFreeSect = 0xFFFFFFFF;    // unallocated sector
// "No entry" in the directory's sibling and child links.
constexpr uint32_t kNoStream = 0xFFFFFFFF;

}  // namespace cfb
