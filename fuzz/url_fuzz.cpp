// Arbitrary link blocks offered to TkuvInURL (8-bit or, with "text/html", UTF-16 lines, and
// a file group for the title) and to TkuvInURLNetscape4: a link or nothing, never a read
// outside a block.
//
// Input: one byte (bit 0: "text/html" offered, bit 1: a file group offered), two bytes of
// the URL block's length, two of the group block's length, the two blocks, and the rest as
// the bookmark block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/url_formats.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInURL* url = new TkuvInURL(nullptr);
  static TkuvInURLNetscape4* bookmark = new TkuvInURLNetscape4(nullptr);
  if (size < 5) return 0;
  const char* p = reinterpret_cast<const char*>(data + 5);
  size_t left = size - 5;
  auto take = [&](size_t n) {
    n = std::min(n, left);
    std::string s(p, n);
    p += n;
    left -= n;
    return s;
  };
  const std::string urlBlock = take(static_cast<size_t>(data[1] | data[2] << 8));
  const std::string groupBlock = take(static_cast<size_t>(data[3] | data[4] << 8));
  const std::string bookmarkBlock = take(left);

  auto* object = new TStandardDataObject;
  ComPtr<IDataObject> offered(object);
  if (data[0] & 1) object->Add(static_cast<CLIPFORMAT>(url->HtmlFormat()), "<a href=x>x</a>");
  object->Add(static_cast<CLIPFORMAT>(url->ClipFormat()), urlBlock);
  if (data[0] & 2) object->Add(static_cast<CLIPFORMAT>(url->FileGroupDescriptorFormat()), groupBlock);
  object->Add(static_cast<CLIPFORMAT>(bookmark->ClipFormat()), bookmarkBlock);
  try {
    ComPtr<IUnknown> link = url->SetData(offered);
    link = bookmark->SetData(offered);
  } catch (const Exception&) {
  }
  return 0;
}
