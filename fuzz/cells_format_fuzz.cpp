// TkuvInCells over arbitrary blocks, as another program could place them on the clipboard
// under "KuvCells": a damaged block raises the stream read error (or the coordinate error of
// a list entry), never reads out of bounds and never leaks. Cells that are read are written
// back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cells/cells_format.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInCells* format = new TkuvInCells(nullptr);
  auto* offered = new TStandardDataObject;
  ComPtr<IDataObject> keep(offered);
  offered->Add(static_cast<CLIPFORMAT>(format->ClipFormat()), std::string(reinterpret_cast<const char*>(data), size));
  try {
    ComPtr<IUnknown> cells = format->SetData(keep);
    if (cells) {
      TMemoryStream again;
      WriteCellsStream(&again, cells);
      ComPtr<IkuvCells> back = ReadCellsStream(again.Memory(), static_cast<size_t>(again.Size()));
      if (!back || back->ColCount() != cells.As<IkuvCells>()->ColCount()) __builtin_trap();
    }
  } catch (const Exception&) {
  }
  return 0;
}
