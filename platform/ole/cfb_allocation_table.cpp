/*
 * Walks and builds the chains of a compound file's allocation tables: Chain checks a chain while
 * collecting it, and AddRun and Mark write entries, padding the table with free entries as it
 * grows.
 */
#include "ole/cfb_allocation_table.h"

#include "ole/cfb_sectors.h"

namespace cfb {

std::string AllocationTable::Chain(uint32_t start, const uint64_t* count, uint32_t limit,
                                   std::vector<uint8_t>& claimed, std::vector<uint32_t>& out,
                                   const char* what) const {
  out.clear();
  uint32_t s = start;
  while (true) {
    // With a count the walk stops after exactly that many sectors, whatever the last entry points
    // to; a count of 0 returns an empty chain at once.
    if (count && out.size() == *count) return std::string();
    if (s == kEndOfChain) {
      if (!count) return std::string();
      return std::string(what) + " chain ends after " + std::to_string(out.size()) +
             " sectors (expected " + std::to_string(*count) + ")";
    }
    if (s >= limit || s >= entries.size())
      return std::string(what) + " chain names sector " + std::to_string(s) +
             " past the end (expected < " + std::to_string(std::min<size_t>(limit, entries.size())) +
             ")";
    // Claimed persists across calls, so this catches both a loop and two chains meeting.
    if (claimed[s])
      return std::string(what) + " chain reaches sector " + std::to_string(s) +
             " which is already in use (a loop or crossed chains)";
    claimed[s] = 1;
    out.push_back(s);
    s = entries[s];
  }
}

void AllocationTable::AddRun(uint32_t first, uint32_t n) {
  if (entries.size() < static_cast<size_t>(first) + n) entries.resize(first + n, kFreeSect);
  // E.g. first 4, n 3: entry 4 holds 5, entry 5 holds 6, entry 6 holds ENDOFCHAIN.
  for (uint32_t i = 0; i < n; ++i) entries[first + i] = i + 1 < n ? first + i + 1 : kEndOfChain;
}

void AllocationTable::Mark(uint32_t s, uint32_t value) {
  if (entries.size() <= s) entries.resize(s + 1, kFreeSect);
  entries[s] = value;
}

}  // namespace cfb
