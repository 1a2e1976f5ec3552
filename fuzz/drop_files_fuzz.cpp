// Arbitrary CF_HDROP blocks, as another program could offer them, read by DragQueryFile and
// by TkuvInHDrop under the page the first byte picks (1252 or UTF-8): a damaged block gives
// no files, a name the page cannot hold leaves its cell empty, nothing is read out of bounds and
// nothing leaks. The names that are read are written back by TkuvOutHDrop (empty cells left
// out) and read again alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cells/cells.h"
#include "formats/file_list_formats.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/variant.h"
#include "shell/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInHDrop* in = new TkuvInHDrop(nullptr);
  static TkuvOutHDrop* out = new TkuvOutHDrop(nullptr);
  if (size == 0) return 0;
  SetACP(data[0] & 1 ? CP_UTF8 : 1252);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // The platform's reading, with buffers too small as well.
  HGLOBAL block = GlobalAllocCopy(bytes.data(), bytes.size());
  const UINT count = DragQueryFileA(block, kDragQueryFileCount, nullptr, 0);
  if (count != DragQueryFileW(block, kDragQueryFileCount, nullptr, 0)) __builtin_trap();
  char narrow[8];
  char16_t wide[8];
  for (UINT i = 0; i <= count && i < 64; ++i) {
    if (DragQueryFileA(block, i, narrow, sizeof narrow) >= sizeof narrow) __builtin_trap();
    if (DragQueryFileW(block, i, wide, 8) >= 8) __builtin_trap();
  }
  GlobalFree(block);

  auto* offered = new TStandardDataObject;
  ComPtr<IDataObject> keep(offered);
  offered->Add(CF_HDROP, bytes);
  try {
    ComPtr<IUnknown> files = in->SetData(keep);
    if (!files) {
      if (count != 0) __builtin_trap();
    } else {
      ComPtr<IkuvPropCells> cells = files.As<IkuvPropCells>();
      if (static_cast<UINT>(cells->RowCount()) != count) __builtin_trap();
      UINT named = 0;
      for (Integer row = 0; row < cells->RowCount(); ++row)
        if (!VarToStr(cells->GetValue(0, row)).empty()) ++named;
      STGMEDIUM medium;
      FORMATETC fe = out->FormatEtc();
      if (out->GetData(files, fe, medium, false) != S_OK) __builtin_trap();
      if (DragQueryFileA(medium.hGlobal, kDragQueryFileCount, nullptr, 0) != named) __builtin_trap();
      ReleaseStgMedium(&medium);
    }
  } catch (const Exception&) {
  }
  SetACP(1252);
  return 0;
}
