// "HTML Format" blocks as another program places them on the clipboard, through TkuvInHtml's
// SetData: the block as it came, or the input behind a header whose offsets the input chooses
// (sound, out of order, past the block, huge). Cells, nothing, or the runtime's Exception;
// never a read outside the block.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/html_format.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/html_clipboard.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInHtml* format = new TkuvInHtml(nullptr);
  FuzzedDataProvider in(data, size);
  std::string block;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      block = in.ConsumeRemainingBytesAsString();
      break;
    case 1: {
      // A sound header around the document, its fragment where the input says.
      const size_t a = in.ConsumeIntegral<uint16_t>(), b = in.ConsumeIntegral<uint16_t>();
      const std::string document = in.ConsumeRemainingBytesAsString();
      const size_t from = std::min(a, document.size()), to = std::min(std::max(from, b), document.size());
      AppendHtmlFormatHeader(block, document.size(), from, to);
      block += document;
      break;
    }
    default: {
      // Any numbers at all in the offset lines.
      const char* const keys[] = {"StartHTML", "EndHTML", "StartFragment", "EndFragment"};
      block = "Version:0.9\r\n";
      for (const char* key : keys)
        if (in.ConsumeBool())
          block += std::string(key) + ":" + std::to_string(in.ConsumeIntegral<int64_t>()) + "\r\n";
      block += in.ConsumeRemainingBytesAsString();
      break;
    }
  }
  auto* object = new TStandardDataObject;
  ComPtr<IDataObject> offered(object);
  object->Add(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format")), block);
  try {
    ComPtr<IUnknown> cells = format->SetData(offered);
    ComPtr<IkuvCells> c;
    if (Supports<IkuvCells>(cells.get(), &c) && (c->ColCount() < 0 || c->RowCount() < 0)) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
