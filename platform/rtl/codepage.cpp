#include "rtl/codepage.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/latin_letters.h"

namespace {

// The page in force: the process's locale's until SetACP chooses another.
UINT& Acp() {
  static UINT acp = AnsiCodePageOfProcess();
  return acp;
}

// Code page 1252 at 0x80..0x9F. The five bytes the page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same value, as the system maps them, so that they
// survive a round trip.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char16_t From1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : b; }

// The 1252 byte of c, or -1 when the page lacks it.
int To1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] == c) return 0x80 + i;
  return -1;
}

// The system's best-fit replacement in 1252 for a character the page lacks, or -1.
int BestFit1252(char16_t c) {
  if (const TLatinLetter* l = LatinLetter(c); l && l->base[0] && l->base[1] == 0 &&
                                              l->base[0] != '\x7F')
    return l->base[0];
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF00 + 0x20;  // full-width ASCII
  switch (c) {
    case 0x2002: case 0x2003: case 0x2009: return ' ';
    case 0x2010: case 0x2011: return '-';
    case 0x2032: return '\'';
    case 0x2033: return '"';
    case 0x2212: return '-';
    default: return -1;
  }
}

UINT Resolve(UINT codePage) {
  if (codePage == CP_ACP) codePage = Acp();
  if (!IsValidCodePage(codePage))
    throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
  return codePage;
}


// The UTF-8 bytes of a character (1 to 4) written at Out.
inline size_t PutUtf8(char* out, uint32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The code point of the UTF-16 text at S[i] (a pair of surrogates is one, and i moves past its
// second half); a lone surrogate is U+FFFD and sets Replaced.
inline uint32_t NextCodePoint(const char16_t* s, size_t n, size_t& i, bool* replaced) {
  uint32_t cp = s[i];
  if (cp >= 0xD800 && cp < 0xE000) {
    if (cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else {
      cp = 0xFFFD;  // a lone surrogate
      if (replaced) *replaced = true;
    }
  }
  return cp;
}

// Two passes, the length first, so that a large text is written once into a string of its size.
// True when the four units at S are all ASCII.
inline bool FourAscii(const char16_t* s) {
  uint64_t w;
  std::memcpy(&w, s, sizeof w);
  return (w & 0xFF80FF80FF80FF80u) == 0;
}

String EncodeUtf8(const char16_t* s, size_t n, bool* replaced) {
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (n - i >= 4 && FourAscii(s + i)) {
      bytes += 4;
      i += 3;
      continue;
    }
    const uint32_t cp = NextCodePoint(s, n, i, nullptr);
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  String out(bytes, '\0');
  char* p = out.data();
  for (size_t i = 0; i < n; ++i) {
    if (n - i >= 4 && FourAscii(s + i)) {
      for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(s[i + k]);
      p += 4;
      i += 3;
      continue;
    }
    if (s[i] < 0x80) {
      *p++ = static_cast<char>(s[i]);
      continue;
    }
    p += PutUtf8(p, NextCodePoint(s, n, i, replaced));
  }
  return out;
}

constexpr uint64_t kHighBits = 0x8080808080808080u;

// The sequence a byte above 0x7F begins: its length and the allowed range of its second byte
// (which excludes overlong forms, surrogates and code points past U+10FFFF); false for a byte
// that begins none.
inline bool LeadByte(unsigned char c, size_t& len, unsigned char& lo, unsigned char& hi) {
  lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  return true;
}

// True when the eight bytes at s[i] are all ASCII (the caller checks that eight are left).
inline bool AsciiWord(const char* s, size_t i) {
  uint64_t w;
  std::memcpy(&w, s + i, sizeof w);
  return (w & kHighBits) == 0;
}

// True when the 32 bytes at s[i] are all ASCII (the caller checks that 32 are left).
inline bool AsciiBlock(const char* s, size_t i) {
  uint64_t w[4];
  std::memcpy(w, s + i, sizeof w);
  return ((w[0] | w[1] | w[2] | w[3]) & kHighBits) == 0;
}

// Reads the sequence that begins with the byte above 0x7F at s[i]: its code point and its
// length. False for a broken or truncated sequence, with Length the bytes read of it (at
// least one), which a decoder replaces by one U+FFFD.
inline bool ReadUtf8Sequence(const char* s, size_t n, size_t i, uint32_t& cp, size_t& length) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t len;
  unsigned char lo, hi;
  if (!LeadByte(c, len, lo, hi)) {
    length = 1;
    return false;
  }
  cp = c & (0x7Fu >> len);
  size_t k = 1;
  for (; k < len && i + k < n; ++k) {
    unsigned char cc = byte(i + k);
    if (k == 1 ? (cc < lo || cc > hi) : (cc < 0x80 || cc > 0xBF)) break;
    cp = (cp << 6) | (cc & 0x3F);
  }
  length = k;
  return k == len;
}

// Decodes UTF-8 as the system does, handing each UTF-16 unit to Emit: a broken or truncated
// sequence becomes one U+FFFD for what was read of it. Plain ASCII is taken a block or a word
// at a time.
template <class Emit>
void DecodeUtf8(const char* s, size_t n, Emit&& emit) {
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    if (n - i >= 32 && AsciiBlock(s, i)) {
      for (int k = 0; k < 32; ++k) emit(static_cast<char16_t>(byte(i + k)));
      i += 32;
      continue;
    }
    if (n - i >= 8 && AsciiWord(s, i)) {
      for (int k = 0; k < 8; ++k) emit(static_cast<char16_t>(byte(i + k)));
      i += 8;
      continue;
    }
    if (byte(i) < 0x80) {
      emit(static_cast<char16_t>(byte(i)));
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t length = 0;
    const bool whole = ReadUtf8Sequence(s, n, i, cp, length);
    i += length;
    if (!whole) {
      emit(u'\uFFFD');
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      emit(static_cast<char16_t>(cp));
    }
  }
}

}  // namespace

bool IsValidUtf8(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (n - i >= 32 && AsciiBlock(s, i)) {
      i += 32;
    } else if (n - i >= 8 && AsciiWord(s, i)) {
      i += 8;
    } else if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      uint32_t cp = 0;
      size_t length = 0;
      if (!ReadUtf8Sequence(s, n, i, cp, length)) return false;
      i += length;
    }
  }
  return true;
}

uint32_t CodePointAt(const char16_t* s, size_t n, size_t& i, bool* replaced) {
  const uint32_t cp = NextCodePoint(s, n, i, replaced);
  ++i;
  return cp;
}

void AppendUtf8(String& out, uint32_t cp) {
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, cp));
}

size_t AnsiCharCount(const char* s, size_t n) {
  if (Acp() != CP_UTF8) return n;
  size_t count = 0, i = 0;
  while (i < n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      uint32_t cp = 0;
      size_t length = 0;
      ReadUtf8Sequence(s, n, i, cp, length);
      i += length;
    }
    ++count;
  }
  return count;
}

UINT GetACP() { return Acp(); }

void SetACP(UINT codePage) {
  if (codePage == CP_ACP || !IsValidCodePage(codePage))
    throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
  Acp() = codePage;
}

UINT AnsiCodePageOfCharset(const char* charset) {
  // Compared without case, hyphens and underscores: "UTF-8", "utf8", "ISO_8859-1", "iso88591".
  std::string name;
  for (const char* c = charset ? charset : ""; *c; ++c)
    if (*c != '-' && *c != '_') name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (name == "utf8") return CP_UTF8;
  if (name == "iso88591" || name == "latin1" || name == "l1") return 28591;
  return 1252;
}

UINT AnsiCodePageOfLocale(const char* name) {
  if (!name || !*name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return 1252;
  // The installed locale knows its charset; "en_US" alone is ISO-8859-1 on most systems.
  if (locale_t loc = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
    const UINT page = AnsiCodePageOfCharset(nl_langinfo_l(CODESET, loc));
    freelocale(loc);
    return page;
  }
  // A locale named but not installed still says what the user's text is: language_TERRITORY
  // .charset@modifier.
  const char* dot = std::strchr(name, '.');
  if (!dot) return 1252;
  const char* at = std::strchr(dot, '@');
  return AnsiCodePageOfCharset(std::string(dot + 1, at ? at : dot + std::strlen(dot)).c_str());
}

UINT AnsiCodePageOfProcess() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return AnsiCodePageOfLocale(value);
  }
  return 1252;
}

bool IsValidCodePage(UINT codePage) {
  return codePage == 1252 || codePage == 28591 || codePage == CP_UTF8;
}

WideString Utf8ToWide(const String& s) { return Utf8ToWide(s.data(), s.size()); }

WideString Utf8ToWide(const char* s, size_t n) {
  WideString out(n, u'\0');
  char16_t* p = out.data();
  DecodeUtf8(s, n, [&p](char16_t u) { *p++ = u; });
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

String WideToUtf8(const WideString& s) { return EncodeUtf8(s.data(), s.size(), nullptr); }

String WideToUtf8(const char16_t* s, size_t n) { return EncodeUtf8(s, n, nullptr); }

WideString AnsiToWide(const String& s, UINT codePage) {
  codePage = Resolve(codePage);
  if (codePage == CP_UTF8) return Utf8ToWide(s);
  WideString out(s.size(), u'\0');
  AnsiToWideInto(s.data(), s.size(), out.data(), out.size(), codePage);
  return out;
}

size_t AnsiToWideInto(const char* s, size_t n, char16_t* out, size_t room, UINT codePage) {
  codePage = Resolve(codePage);
  if (!out) room = 0;
  if (codePage == CP_UTF8) {
    size_t units = 0;
    if (room)
      DecodeUtf8(s, n, [&](char16_t u) {
        if (units < room) out[units] = u;
        ++units;
      });
    else
      DecodeUtf8(s, n, [&](char16_t) { ++units; });
    return units;
  }
  for (size_t i = 0; i < std::min(n, room); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    out[i] = codePage == 1252 ? From1252(b) : static_cast<char16_t>(b);
  }
  return n;
}

String WideToAnsiEx(const WideString& s, UINT codePage, DWORD flags, char defaultChar,
                    bool* usedDefault) {
  return WideToAnsiEx(s.data(), s.size(), codePage, flags, defaultChar, usedDefault);
}

String WideToAnsiEx(const char16_t* s, size_t n, UINT codePage, DWORD flags, char defaultChar,
                    bool* usedDefault) {
  codePage = Resolve(codePage);
  if (usedDefault) *usedDefault = false;
  if (codePage == CP_UTF8) return EncodeUtf8(s, n, usedDefault);
  const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
  String out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    int b = codePage == 1252 ? To1252(c) : (c <= 0xFF ? c : -1);
    if (b < 0 && bestFit) b = BestFit1252(c);
    if (b < 0) {
      // A surrogate pair is one character and gets one default character.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) ++i;
      out += defaultChar;
      if (usedDefault) *usedDefault = true;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

String WideToAnsi(const WideString& s, UINT codePage, char defaultChar, bool* usedDefault) {
  return WideToAnsiEx(s, codePage, 0, defaultChar, usedDefault);
}
