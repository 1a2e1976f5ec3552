// Arbitrary workbook streams into the BIFF reader: every outcome is a table, no table, or one
// of the reader's exceptions; never a read outside the data.
#include <cstddef>
#include <cstdint>

#include "formats/biff_parser.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  try {
    TkuvBiffParser parser(&stream);
    ComPtr<IUnknown> result;
    parser.ReadCells(result);
    ComPtr<IkuvCells> cells = result.As<IkuvCells>();
    if (cells && int64_t{cells->RowCount()} * cells->ColCount() <= 100000) {
      // Touch every cell so that a value stored wrongly shows up here.
      for (Integer r = 0; r < cells->RowCount(); ++r)
        for (Integer c = 0; c < cells->ColCount(); ++c) VarToStr(cells->GetValue(c, r));
    }
  } catch (const Exception&) {
  }
  return 0;
}
