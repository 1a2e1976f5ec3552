// TkuvInHtml over arbitrary bytes: the header, the fragment and the table reader must give
// cells, nothing, or the runtime's Exception for a limit, and never read past the block; the
// cells read are written as HTML and read back in the same shape.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/html_format.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the block is caught.
  std::unique_ptr<char[]> block(new char[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  TkuvInHtml format(nullptr);
  try {
    ComPtr<IUnknown> cells = format.ParseBlock(block.get(), size);
    ComPtr<IkuvCells> c;
    if (Supports<IkuvCells>(cells.get(), &c)) {
      // What was read is written and read again with the same shape.
      String html = TkuvOutHtml(nullptr).GetString(cells.get());
      ComPtr<IUnknown> again = format.ParseBlock(html.data(), html.size());
      ComPtr<IkuvCells> a;
      if (!Supports<IkuvCells>(again.get(), &a) || a->ColCount() != c->ColCount() ||
          a->RowCount() != c->RowCount())
        __builtin_trap();
    }
  } catch (const Exception&) {
  }
  return 0;
}
