#include "ole/html_clipboard.h"

#include <cstdio>

void AppendHtmlFormatHeader(std::string& Out, size_t DocumentSize, size_t FragmentStart, size_t FragmentEnd) {
  static const char kHeader[] =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  char header[160];
  const size_t size =
      static_cast<size_t>(std::snprintf(header, sizeof header, kHeader, size_t{0}, size_t{0}, size_t{0}, size_t{0}));
  std::snprintf(header, sizeof header, kHeader, size, size + DocumentSize, size + FragmentStart, size + FragmentEnd);
  Out.append(header, size);
}
