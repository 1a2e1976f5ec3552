/*
 * Converts GUIDs to and from their braced upper-case registry text, using the compile-time parser
 * at run time and raising on malformed text.
 */
#include "rtl/guid.h"

#include <cstdio>

#include "rtl/exceptions.h"

String GUIDToString(const TGUID& g) {
  // The formatted text is always 38 characters, so with its terminator it fits in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2,
                g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

TGUID StringToGUID(const String& s) {
  bool ok = false;
  TGUID g = guid_detail::Parse(s.data(), s.size(), ok);
  if (!ok) throw EConvertError("'" + s + "' is not a valid GUID value");
  return g;
}

bool IsEqualGUID(const TGUID& a, const TGUID& b) { return a == b; }
