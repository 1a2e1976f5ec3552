// Comparison and case mapping under the user's locale (US English): letters compare by base
// letter first, then by accent, then (for the case-sensitive form) lower case before upper
// case; punctuation sorts before digits and digits before letters; the hyphen and the
// apostrophe are ignored until everything else is equal, so that "coop" and "co-op" sort
// together ("word sort").
#include <algorithm>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/latin_letters.h"
#include "rtl/sysutils.h"

namespace {

// Indexed by code point minus 0xC0 over U+00C0..U+017F: the letters each character sorts as and
// its accent rank. An empty base (U+00D7, U+00F7) marks a non-letter, several letters a ligature,
// and \x7F thorn.
const TLatinLetter kLatin[] = {
    {"A", 2}, {"A", 1}, {"A", 3}, {"A", 5}, {"A", 4}, {"A", 6}, {"AE", 0}, {"C", 7},  // U+00C0
    {"E", 2}, {"E", 1}, {"E", 3}, {"E", 4}, {"I", 2}, {"I", 1}, {"I", 3}, {"I", 4},  // U+00C8
    {"D", 8}, {"N", 5}, {"O", 2}, {"O", 1}, {"O", 3}, {"O", 5}, {"O", 4}, {"", 0},  // U+00D0
    {"O", 8}, {"U", 2}, {"U", 1}, {"U", 3}, {"U", 4}, {"Y", 1}, {"\x7F", 0}, {"ss", 0},  // U+00D8
    {"a", 2}, {"a", 1}, {"a", 3}, {"a", 5}, {"a", 4}, {"a", 6}, {"ae", 0}, {"c", 7},  // U+00E0
    {"e", 2}, {"e", 1}, {"e", 3}, {"e", 4}, {"i", 2}, {"i", 1}, {"i", 3}, {"i", 4},  // U+00E8
    {"d", 8}, {"n", 5}, {"o", 2}, {"o", 1}, {"o", 3}, {"o", 5}, {"o", 4}, {"", 0},  // U+00F0
    {"o", 8}, {"u", 2}, {"u", 1}, {"u", 3}, {"u", 4}, {"y", 1}, {"\x7F", 0}, {"y", 4},  // U+00F8
    {"A", 10}, {"a", 10}, {"A", 11}, {"a", 11}, {"A", 12}, {"a", 12}, {"C", 1}, {"c", 1},  // U+0100
    {"C", 3}, {"c", 3}, {"C", 13}, {"c", 13}, {"C", 9}, {"c", 9}, {"D", 9}, {"d", 9},  // U+0108
    {"D", 8}, {"d", 8}, {"E", 10}, {"e", 10}, {"E", 11}, {"e", 11}, {"E", 13}, {"e", 13},  // U+0110
    {"E", 12}, {"e", 12}, {"E", 9}, {"e", 9}, {"G", 3}, {"g", 3}, {"G", 11}, {"g", 11},  // U+0118
    {"G", 13}, {"g", 13}, {"G", 7}, {"g", 7}, {"H", 3}, {"h", 3}, {"H", 8}, {"h", 8},  // U+0120
    {"I", 5}, {"i", 5}, {"I", 10}, {"i", 10}, {"I", 11}, {"i", 11}, {"I", 12}, {"i", 12},  // U+0128
    {"I", 13}, {"i", 15}, {"IJ", 0}, {"ij", 0}, {"J", 3}, {"j", 3}, {"K", 7}, {"k", 7},  // U+0130
    {"k", 15}, {"L", 1}, {"l", 1}, {"L", 7}, {"l", 7}, {"L", 9}, {"l", 9}, {"L", 15},  // U+0138
    {"l", 15}, {"L", 8}, {"l", 8}, {"N", 1}, {"n", 1}, {"N", 7}, {"n", 7}, {"N", 9},  // U+0140
    {"n", 9}, {"n", 15}, {"N", 15}, {"n", 15}, {"O", 10}, {"o", 10}, {"O", 11}, {"o", 11},  // U+0148
    {"O", 14}, {"o", 14}, {"OE", 0}, {"oe", 0}, {"R", 1}, {"r", 1}, {"R", 7}, {"r", 7},  // U+0150
    {"R", 9}, {"r", 9}, {"S", 1}, {"s", 1}, {"S", 3}, {"s", 3}, {"S", 7}, {"s", 7},  // U+0158
    {"S", 9}, {"s", 9}, {"T", 7}, {"t", 7}, {"T", 9}, {"t", 9}, {"T", 8}, {"t", 8},  // U+0160
    {"U", 5}, {"u", 5}, {"U", 10}, {"u", 10}, {"U", 11}, {"u", 11}, {"U", 6}, {"u", 6},  // U+0168
    {"U", 14}, {"u", 14}, {"U", 12}, {"u", 12}, {"W", 3}, {"w", 3}, {"Y", 3}, {"y", 3},  // U+0170
    {"Y", 4}, {"Z", 1}, {"z", 1}, {"Z", 13}, {"z", 13}, {"Z", 9}, {"z", 9}, {"s", 15},  // U+0178
};

}  // namespace

// Null outside the table; callers still check base[0] for the non-letter entries.
const TLatinLetter* LatinLetter(char16_t c) {
  if (c < 0xC0 || c > 0x17F) return nullptr;
  return &kLatin[c - 0xC0];
}

// Latin Extended-A pairs cases as even upper, odd lower, except in U+0139..U+0148 and
// U+0179..U+017E where upper is odd: U+0101 gives U+0100, U+013A gives U+0139. Unlisted characters
// come back unchanged.
char16_t WideUpper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool isLower = oddUpper ? (c % 2 == 0) : (c % 2 == 1);
    return isLower ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : static_cast<char16_t>(c - 32);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && c % 2 == 1)
    return static_cast<char16_t>(c - 1);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

// Mirrors WideUpper: U+00D7 and the unassigned U+03A2 are skipped, U+0130 lowers to plain i.
char16_t WideLower(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool isUpper = oddUpper ? (c % 2 == 1) : (c % 2 == 0);
    return isUpper ? static_cast<char16_t>(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && c % 2 == 0)
    return static_cast<char16_t>(c + 1);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
  return c;
}

namespace {

// One collation element: the first-level weight (what the character is), the second (its
// accent) and the third (its case).
struct Element {
  // Symbols start at kSymbolBase, digits at kDigitBase, Latin letters at kLetterBase, other
  // letters at kOtherLetterBase, so this level alone puts punctuation before digits before
  // letters.
  uint32_t primary;
  // 0 plain, the table's rank when accented, 15 for f with hook and superscript digits,
  // kLigatureAccent in a ligature.
  uint8_t accent;
  // 1 for upper case, so lower case sorts first.
  uint8_t upper;
};

// The hyphens and apostrophes of a string with their positions, compared last.
struct Special {
  size_t position;
  char16_t ch;
  bool operator<(const Special& o) const {
    return position != o.position ? position < o.position : ch < o.ch;
  }
  bool operator==(const Special& o) const { return position == o.position && ch == o.ch; }
};

constexpr uint32_t kSymbolBase = 0x100;
constexpr uint32_t kDigitBase = 0x20000;
constexpr uint32_t kLetterBase = 0x20100;
// Latin letters use kLetterBase + 0..26, so Greek and Cyrillic letters follow thorn, in order of
// their lower-case code.
constexpr uint32_t kOtherLetterBase = 0x21000;
// Above every rank in the table (at most 15), so a ligature follows any accented letter with the
// same base.
constexpr uint8_t kLigatureAccent = 16;

// Case is folded here: 'a' and 'A' give 0x20100, 'z' 0x20119, thorn 0x2011A.
uint32_t LatinLetterWeight(char base) {
  char lower = base >= 'A' && base <= 'Z' ? static_cast<char>(base + 32) : base;
  if (lower == '\x7F') return kLetterBase + 26;  // thorn follows z
  return kLetterBase + static_cast<uint32_t>(lower - 'a');
}

// Punctuation and symbols keep their code order, except that the mathematical signs of ASCII
// follow the other ASCII punctuation, as the system sorts them.
uint32_t SymbolWeight(char16_t c) {
  // '+' gets 0x1AB, after '~' at 0x17E.
  if (c == u'+' || c == u'<' || c == u'=' || c == u'>') return kSymbolBase + 0x80 + c;
  return kSymbolBase + c;
}

// A letter only when its two case maps differ; caseless characters get symbol weights.
bool IsLetter(char16_t c) { return WideUpper(c) != WideLower(c); }

// The Latin table comes before IsLetter so accented letters share their base letter's weight.
// Example: Æ gives A and E, each with accent 16 and upper 1; ß gives s, s with upper 0, as
// WideLower leaves U+00DF unchanged.
void Elements(const WideString& s, std::vector<Element>& out, std::vector<Special>& specials) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;  // ignorable controls
    if (c >= 0x7F && c <= 0x9F) continue;
    if (c == u'-' || c == u'\'' || c == 0xAD) {
      specials.push_back({i, c});
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      out.push_back({kDigitBase + (c - u'0'), 0, 0});
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      out.push_back({LatinLetterWeight(static_cast<char>(c)), 0, c <= u'Z'});
    } else if (const TLatinLetter* l = LatinLetter(c); l && l->base[0]) {
      uint8_t upper = WideLower(c) != c;
      // A ligature sorts as its letters, after them at the accent level.
      uint8_t accent = l->base[1] ? kLigatureAccent : l->accent;
      for (const char* b = l->base; *b; ++b) out.push_back({LatinLetterWeight(*b), accent, upper});
    } else if (c == 0x192) {  // f with hook
      out.push_back({LatinLetterWeight('f'), 15, 0});
    } else if (IsLetter(c)) {
      out.push_back({kOtherLetterBase + WideLower(c), 0, static_cast<uint8_t>(WideLower(c) != c)});
    } else if (c == 0xB9 || c == 0xB2 || c == 0xB3) {  // superscript digits
      // U+00B2 and U+00B3 give two and three by their offset from 0xB0.
      out.push_back({kDigitBase + (c == 0xB9 ? 1u : c - 0xB0u), 15, 0});
    } else {
      out.push_back({SymbolWeight(c), 0, 0});
    }
  }
}

int Sign(long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Equal over the common length puts the shorter sequence first; returns -1, 0 or 1.
template <class T, class Key>
int CompareBy(const std::vector<T>& a, const std::vector<T>& b, Key key) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    long d = static_cast<long>(key(a[i])) - static_cast<long>(key(b[i]));
    if (d) return Sign(d);
  }
  return Sign(static_cast<long>(a.size()) - static_cast<long>(b.size()));
}

// Each level covers the whole string before the next, so "Ae" sorts before "aé" on accent despite
// its capital. "coop" against "co-op": equal elements, specials none against {2, '-'}, so -1.
int Collate(const WideString& a, const WideString& b, bool ignoreCase) {
  std::vector<Element> ea, eb;
  std::vector<Special> sa, sb;
  Elements(a, ea, sa);
  Elements(b, eb, sb);
  if (int r = CompareBy(ea, eb, [](const Element& e) { return e.primary; })) return r;
  if (int r = CompareBy(ea, eb, [](const Element& e) { return e.accent; })) return r;
  if (!ignoreCase)
    if (int r = CompareBy(ea, eb, [](const Element& e) { return e.upper; })) return r;
  if (sa == sb) return 0;
  if (std::lexicographical_compare(sa.begin(), sa.end(), sb.begin(), sb.end())) return -1;
  return 1;
}

bool IsAscii(const String& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Maps each character of an ANSI string; a character whose mapping the page cannot hold in the
// same number of bytes stays as it is.
String MapAnsi(const String& s, char16_t (*map)(char16_t)) {
  // Every supported page keeps ASCII as the same single bytes and the case maps keep ASCII within
  // ASCII, so bytes are mapped in place.
  if (IsAscii(s)) {
    String r = s;
    for (char& c : r) c = static_cast<char>(map(static_cast<char16_t>(c)));
    return r;
  }
  WideString w = AnsiToWide(s);
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < w.size(); ++i) {
    // A high surrogate and the unit after it are copied unchanged, as the maps work on single
    // units.
    size_t n = (w[i] >= 0xD800 && w[i] < 0xDC00 && i + 1 < w.size()) ? 2 : 1;
    WideString original = w.substr(i, n);
    String before = WideToAnsi(original);
    if (n == 1) {
      WideString mapped(1, map(w[i]));
      bool usedDefault = false;
      // Without best fit a missing character sets usedDefault. Under 1252 ÿ becomes U+0178, byte
      // 0x9F; under 28591 it stays ÿ; under UTF-8 ı (two bytes) stays, not I.
      String after = WideToAnsiEx(mapped, CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
      out += !usedDefault && after.size() == before.size() ? after : before;
    } else {
      out += before;
    }
    i += n - 1;
  }
  return out;
}

}  // namespace

// Both strings are decoded in the ANSI page in force; Text skips the case level, Str uses it.
int AnsiCompareText(const String& a, const String& b) { return Collate(AnsiToWide(a), AnsiToWide(b), true); }
int AnsiCompareStr(const String& a, const String& b) { return Collate(AnsiToWide(a), AnsiToWide(b), false); }
String AnsiUpperCase(const String& s) { return MapAnsi(s, WideUpper); }
String AnsiLowerCase(const String& s) { return MapAnsi(s, WideLower); }
int WideCompareText(const WideString& a, const WideString& b) { return Collate(a, b, true); }
int WideCompareStr(const WideString& a, const WideString& b) { return Collate(a, b, false); }
// Unit by unit, so the length never changes and surrogates pass through.
WideString WideUpperCase(const WideString& s) {
  WideString r = s;
  for (char16_t& c : r) c = WideUpper(c);
  return r;
}
WideString WideLowerCase(const WideString& s) {
  WideString r = s;
  for (char16_t& c : r) c = WideLower(c);
  return r;
}
