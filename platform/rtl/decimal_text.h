// The decimal text of an integer written at a buffer: the digits std::to_chars gives, two at a
// step, with 32-bit arithmetic for the values that fit (most of a table's numbers), where the
// library's 64-bit division by 100 costs several times as much.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Room WriteDecimal may use: a sign and the 20 digits of the largest 64-bit value.
constexpr size_t kDecimalRoom = 21;

namespace decimal_text {

inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                       100000, 1000000, 10000000, 100000000, 1000000000};

// The count of decimal digits of V (1 for 0).
inline int Length32(uint32_t v) {
  v |= 1;  // 0 has one digit, as 1 has; no power of ten lies between an even V and V + 1
  // The bit length times 1233 / 4096 (just above log10(2)): the digits, or one too many.
  const int t = ((32 - __builtin_clz(v)) * 1233) >> 12;
  return t + 1 - (v < kPowers[t]);
}

}  // namespace decimal_text

// Writes V's digits at P and returns the end.
inline char* WriteDecimal(char* p, uint64_t v) {
  if (v > UINT32_MAX) return std::to_chars(p, p + kDecimalRoom, v).ptr;
  uint32_t u = static_cast<uint32_t>(v);
  char* const end = p + decimal_text::Length32(u);
  char* q = end;
  while (u >= 100) {
    const uint32_t pair = u % 100;
    u /= 100;
    q -= 2;
    std::memcpy(q, decimal_text::kPairs + 2 * pair, 2);
  }
  if (u >= 10)
    std::memcpy(q - 2, decimal_text::kPairs + 2 * u, 2);
  else
    q[-1] = static_cast<char>('0' + u);
  return end;
}

// Writes V's text (a minus sign first when negative) at P and returns the end.
inline char* WriteDecimal(char* p, int64_t v) {
  if (v < 0) {
    *p++ = '-';
    return WriteDecimal(p, uint64_t{0} - static_cast<uint64_t>(v));
  }
  return WriteDecimal(p, static_cast<uint64_t>(v));
}
