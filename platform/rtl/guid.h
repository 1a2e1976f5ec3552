// GUIDs as the platform lays them out, with the registry text form both ways.
#pragma once

#include <cstdint>
#include <cstring>

#include "rtl/types.h"

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};

  friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.D4[i] != b.D4[i]) return false;
    return true;
  }
};
static_assert(sizeof(TGUID) == 16);

using GUID = TGUID;
using IID = TGUID;
using CLSID = TGUID;
using REFIID = const TGUID&;

namespace guid_detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; ok is false for any other shape.
constexpr TGUID Parse(const char* s, size_t n, bool& ok) {
  TGUID g{};
  ok = false;
  if (n != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
      s[24] != '-')
    return g;
  auto hex = [&](int from, int count, bool& good) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
      int d = HexDigit(s[from + i]);
      if (d < 0) good = false;
      v = v * 16 + static_cast<uint64_t>(d < 0 ? 0 : d);
    }
    return v;
  };
  bool good = true;
  g.D1 = static_cast<uint32_t>(hex(1, 8, good));
  g.D2 = static_cast<uint16_t>(hex(10, 4, good));
  g.D3 = static_cast<uint16_t>(hex(15, 4, good));
  g.D4[0] = static_cast<uint8_t>(hex(20, 2, good));
  g.D4[1] = static_cast<uint8_t>(hex(22, 2, good));
  for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2, good));
  ok = good;
  return g;
}
}  // namespace guid_detail

// A GUID from its registry text form at compile time, for interface and class ids.
template <size_t N>
consteval TGUID MakeGUID(const char (&text)[N]) {
  bool ok = false;
  TGUID g = guid_detail::Parse(text, N - 1, ok);
  if (!ok) throw "malformed GUID literal";
  return g;
}

constexpr TGUID GUID_NULL{};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
String GUIDToString(const TGUID& g);
// Raises EConvertError when the text is not a GUID in registry form.
TGUID StringToGUID(const String& s);
bool IsEqualGUID(const TGUID& a, const TGUID& b);
