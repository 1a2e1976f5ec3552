// Private to the runtime library: the Latin letters of U+00C0..U+017F as a base letter (or two
// for the ligatures) and an accent, for comparison without regard to accents at the first
// level and for the best-fit mapping to code pages that lack the accented letter.
#pragma once

#include <cstdint>

struct TLatinLetter {
  const char* base;  // "" for the two symbols (× ÷); "\x7F" for thorn, a letter after z
  uint8_t accent;    // 0 none, 1 acute, 2 grave, 3 circumflex, 4 diaeresis, 5 tilde, 6 ring,
                     // 7 cedilla, 8 stroke, 9 caron, 10 macron, 11 breve, 12 ogonek,
                     // 13 dot above, 14 double acute, 15 other
};

// The letter at c, or nullptr outside U+00C0..U+017F.
const TLatinLetter* LatinLetter(char16_t c);

// Simple one-to-one case mapping of the Latin, Greek and Cyrillic letters and the full-width
// forms; other characters map to themselves.
char16_t WideUpper(char16_t c);
char16_t WideLower(char16_t c);
