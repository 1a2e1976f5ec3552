#include "ole/clipboard_formats.h"

#include <vector>

#include "rtl/sysutils.h"

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;

std::vector<String>& RegisteredNames() {
  static std::vector<String> names;
  return names;
}

}  // namespace

UINT RegisterClipboardFormatA(const String& name) {
  if (name.empty()) return 0;
  std::vector<String>& names = RegisteredNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return kFirstRegisteredFormat + static_cast<UINT>(i);
  if (names.size() >= 0x4000) return 0;
  names.push_back(name);
  return kFirstRegisteredFormat + static_cast<UINT>(names.size() - 1);
}

String GetClipboardFormatNameA(UINT format) {
  const std::vector<String>& names = RegisteredNames();
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names.size())
    return String();
  return names[format - kFirstRegisteredFormat];
}
