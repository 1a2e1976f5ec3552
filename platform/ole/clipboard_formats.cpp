/*
 * Keeps the process-wide registry of named clipboard formats as a vector whose index, added to
 * 0xC000, is the format identifier. Registering a name scans the list case-insensitively and
 * returns an existing identifier before appending, so a name keeps the identifier it first got.
 * Lookups map an identifier back to its name, rejecting identifiers below 0xC000 or past the end
 * of the list.
 */
#include "ole/clipboard_formats.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kLastRegisteredFormat = 0xFFFF;

// Names in order of registration; the identifier is 0xC000 plus the index.
std::vector<std::string>& RegisteredNames() {
  static std::vector<std::string> names;
  return names;
}

// Lengths must match first. After that, only ASCII letters are folded to upper case and every
// other byte must match exactly, so "Rich Text" matches "RICH TEXT".
bool SameTextIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

UINT RegisterClipboardFormatA(const char* name) {
  if (!name || !*name) return 0;
  auto& names = RegisteredNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextIgnoringCase(names[i], name)) return kFirstRegisteredFormat + static_cast<UINT>(i);
  // Allows at most 0x4000 names, whose identifiers run from 0xC000 to 0xFFFF; each further new
  // name gets 0.
  if (kFirstRegisteredFormat + names.size() > kLastRegisteredFormat) return 0;
  names.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<UINT>(names.size() - 1);
}

int GetClipboardFormatNameA(UINT format, char* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // The buffer is emptied before the format is checked, so an unknown format leaves an empty
  // string in it.
  buffer[0] = 0;
  auto& names = RegisteredNames();
  // The lower-bound test comes first, so the unsigned subtraction that forms the index cannot
  // wrap.
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names.size()) return 0;
  const std::string& name = names[format - kFirstRegisteredFormat];
  // One byte is kept for the terminator: with maxCount 4 and the name "HTML Format", "HTM" is
  // copied and 3 is returned.
  size_t n = std::min(name.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

String GetClipboardFormatNameA(UINT format) {
  auto& names = RegisteredNames();
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names.size()) return String();
  return names[format - kFirstRegisteredFormat];
}
