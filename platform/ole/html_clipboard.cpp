#include "ole/html_clipboard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The header is a few short lines; a block whose first lines are longer has none.
constexpr size_t kMaxHeaderBytes = 4096;

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An offset value: a decimal number, a leading minus allowed, blanks around it. Sets Value and
// returns true when it is one.
bool OffsetValue(std::string_view v, long long& Value) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  if (v.empty()) return false;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), Value);
  return ec == std::errc() && end == v.data() + v.size();
}

}  // namespace

void AppendHtmlFormatHeader(std::string& Out, size_t DocumentSize, size_t FragmentStart, size_t FragmentEnd) {
  static const char kHeader[] =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  char header[160];
  const size_t size =
      static_cast<size_t>(std::snprintf(header, sizeof header, kHeader, size_t{0}, size_t{0}, size_t{0}, size_t{0}));
  std::snprintf(header, sizeof header, kHeader, size, size + DocumentSize, size + FragmentStart, size + FragmentEnd);
  Out.append(header, size);
}

THtmlFormatHeader ReadHtmlFormatHeader(const char* P, size_t Size) {
  THtmlFormatHeader h;
  if (!P) Size = 0;
  const void* nul = Size ? std::memchr(P, 0, Size) : nullptr;
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - P) : Size;
  h.TextSize = n;
  // -1: not given; -2: given, but not a number.
  long long startHtml = -1, endHtml = -1, startFragment = -1, endFragment = -1;
  long long documentAt = std::numeric_limits<long long>::max();
  size_t pos = 0;
  while (pos < n && pos < kMaxHeaderBytes) {
    // The document starts where an offset read so far says, even when its first line looks
    // like one of the header's ("Note: ...").
    if (static_cast<long long>(pos) >= documentAt) break;
    const std::string_view rest(P + pos, n - pos);
    const size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.front() == '<') break;
    const std::string_view key = line.substr(0, colon);
    long long* target = key == "StartHTML"       ? &startHtml
                        : key == "EndHTML"       ? &endHtml
                        : key == "StartFragment" ? &startFragment
                        : key == "EndFragment"   ? &endFragment
                                                 : nullptr;
    if (target) {
      if (!OffsetValue(line.substr(colon + 1), *target) || *target < -1) *target = -2;
      // A start past this line is where the header ends at the latest.
      const long long lineEnd = static_cast<long long>(pos + (eol == std::string_view::npos ? line.size() : eol + 1));
      if ((target == &startHtml || target == &startFragment) && *target >= lineEnd)
        documentAt = std::min(documentAt, *target);
    } else if (key == "Version") {
      h.Found = true;
    } else {
      bool word = !key.empty();
      for (char c : key) word = word && IsLetter(c);
      if (!word) break;
    }
    if (eol == std::string_view::npos) {
      pos = n;
      break;
    }
    pos += eol + 1;
  }
  h.HeaderSize = pos;
  // A range [a, b) after the header, inside the text.
  const long long header = static_cast<long long>(pos), size = static_cast<long long>(n);
  auto range = [&](long long a, long long b) { return a >= header && a <= b && b <= size; };
  h.HasDocument = range(startHtml, endHtml);
  if (h.HasDocument) {
    h.StartHtml = static_cast<size_t>(startHtml);
    h.EndHtml = static_cast<size_t>(endHtml);
  }
  h.HasFragment = range(startFragment, endFragment);
  if (h.HasFragment) {
    h.StartFragment = static_cast<size_t>(startFragment);
    h.EndFragment = static_cast<size_t>(endFragment);
  }
  // The offsets given, in their order along the block.
  h.Sound = true;
  long long last = header;
  for (long long offset : {startHtml, startFragment, endFragment, endHtml}) {
    if (offset == -1) continue;
    if (offset < last) h.Sound = false;
    else last = offset;
  }
  h.Sound = h.Sound && last <= size;
  return h;
}
