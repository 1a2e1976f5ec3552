// Arbitrary compound files offered as "Biff5" to TkuvInBiff5, which reads their "Book"
// stream: a table, nothing, or one of the OLE, stream or reader exceptions; never a read
// outside the data, and the medium released.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/biff_formats.h"
#include "ole/data_object.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInBiff5* format = new TkuvInBiff5(nullptr);
  auto* object = new TStandardDataObject;
  object->Add(format->FormatEtc().cfFormat, std::string(reinterpret_cast<const char*>(data), size));
  ComPtr<IDataObject> offered(object);
  try {
    ComPtr<IUnknown> cells = format->SetData(offered);
  } catch (const Exception&) {
  }
  return 0;
}
