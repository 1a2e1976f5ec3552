// Private to src/formats (the text engine): not part of the installed package.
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

// The bytes of W above Low and below High (0 <= Low < High <= 128), as the high bit of each
// byte (exact for each byte, as WordBytesEqual): one test for a range of control characters.
inline uint64_t WordBytesBetween(uint64_t w, unsigned Low, unsigned High) {
  const uint64_t low7 = w & kWordLows;
  return (kWordOnes * (127 + High) - low7) & ~w & (low7 + kWordOnes * (127 - Low)) & kWordHighs;
}
