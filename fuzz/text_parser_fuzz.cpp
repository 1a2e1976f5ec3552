// The text parser over arbitrary bytes, as a clipboard block of exactly that size (no
// terminator guaranteed), then the parsed cells rendered back as text and as rich text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "formats/rtf_format.h"
#include "formats/text_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that reading past the block is caught.
  std::unique_ptr<char[]> block(new char[size ? size : 1]);
  if (size) std::memcpy(block.get(), data, size);
  ComPtr<IUnknown> parsed;
  TkuvTextParser().ParseText(block.get(), size, parsed);
  if (parsed) {
    ComPtr<IkuvCells> cells = parsed.As<IkuvCells>();
    if (!cells || cells->ColCount() < 1 || cells->RowCount() < 1) __builtin_trap();
    TkuvOutText text(nullptr);
    String s = text.GetString(parsed.get());
    TkuvOutRtf rtf(nullptr);
    String r = rtf.GetString(parsed.get());
    if (r.empty()) __builtin_trap();
  }
  ComPtr<IUnknown> plain = TkuvInText(nullptr).GetPlainText(block.get(), size);
  String w = UnicodeBlockToAnsi(block.get(), size);
  (void)w;
  return 0;
}
