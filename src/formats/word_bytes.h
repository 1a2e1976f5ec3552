// Bytes of a 64-bit word looked at eight at a time, for scanners and writers of text that skip
// plain bytes a word at a time.
#pragma once

#include <cstdint>

constexpr uint64_t kWordOnes = 0x0101010101010101u;
constexpr uint64_t kWordLows = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t kWordHighs = 0x8080808080808080u;

// The bytes of W equal to C, as the high bit of each byte (exact: no byte is marked by a borrow
// from its neighbour).
inline uint64_t WordBytesEqual(uint64_t w, char c) {
  const uint64_t x = w ^ (kWordOnes * static_cast<unsigned char>(c));
  return ~(((x & kWordLows) + kWordLows) | x | kWordLows);
}
