// An allocation table of a compound file: the FAT over the file's sectors, or the mini FAT
// over the mini stream's 64-byte sectors. Entry i holds the number of the sector that
// follows sector i in its chain, or one of the special values of cfb_sectors.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfb {

class AllocationTable {
 public:
  std::vector<uint32_t> entries;

  // Collects the chain that starts at Start: Count sectors when Count is given, otherwise
  // up to ENDOFCHAIN. Each sector must name one of Limit existing sectors and must not be
  // claimed yet (Claimed has one flag per sector and is updated), so loops and chains that
  // cross each other are found. Returns an empty string, or what is wrong.
  std::string Chain(uint32_t start, const uint64_t* count, uint32_t limit,
                    std::vector<uint8_t>& claimed, std::vector<uint32_t>& out,
                    const char* what) const;

  // Appends a chain of N consecutive sectors starting at First, ended by ENDOFCHAIN.
  void AddRun(uint32_t first, uint32_t n);
  // Marks sector S with a special value (FATSECT, DIFSECT).
  void Mark(uint32_t s, uint32_t value);
};

}  // namespace cfb
