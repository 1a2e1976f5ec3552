// Arbitrary "Shell IDList Array" blocks, as another program could offer them, read by
// TkuvInShellIDList with and without resolving paths: a damaged block raises EkuvError,
// nothing is read out of bounds and nothing leaks. Items that are read are written back by
// TkuvOutShellIDList and give the same lists again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cells/cells.h"
#include "formats/shell_id_list_formats.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TkuvInShellIDList* in = new TkuvInShellIDList(nullptr);
  static TkuvOutShellIDList* out = new TkuvOutShellIDList(nullptr);
  if (size == 0) return 0;
  in->SetResolveNames(data[0] & 1);
  auto* offered = new TStandardDataObject;
  ComPtr<IDataObject> keep(offered);
  offered->Add(static_cast<CLIPFORMAT>(in->ClipFormat()), std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    ComPtr<IUnknown> items = in->SetData(keep);
    if (!items) {
      if (size - 1 >= 8) __builtin_trap();
      return 0;
    }
    STGMEDIUM medium;
    FORMATETC fe = out->FormatEtc();
    if (out->GetData(items, fe, medium, false) != S_OK) __builtin_trap();
    auto* again = new TStandardDataObject;
    ComPtr<IDataObject> keepAgain(again);
    std::string written;
    ReadMediumBytes(medium, written);
    again->Add(static_cast<CLIPFORMAT>(in->ClipFormat()), written);
    ComPtr<IkuvPropCells> first = items.As<IkuvPropCells>();
    ComPtr<IkuvPropCells> second = in->SetData(keepAgain).As<IkuvPropCells>();
    if (!second || second->RowCount() != first->RowCount() ||
        second->GetProperty("ParFolder") != first->GetProperty("ParFolder"))
      __builtin_trap();
    for (Integer row = 0; row < first->RowCount(); ++row)
      if (second->GetValue(0, row) != first->GetValue(0, row)) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
