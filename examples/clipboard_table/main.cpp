// Copies a table from a string grid to the clipboard through the package's string grid
// controller, then reads it back as another program would: as text and as rich text.
#include <cstdio>
#include <string>

#include "kuvCntrr.h"
#include "kuvFrmts.h"
#include "kuvGrids.h"
#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/strings.h"
#include "vcl/forms.h"

namespace {

// The clipboard's data in one format as bytes, or "" when it has none.
std::string ClipboardData(CLIPFORMAT format) {
  ComPtr<IDataObject> clip;
  if (FAILED(OleGetClipboard(clip.Put())) || !clip) return {};
  FORMATETC etc = MakeFormatEtc(format);
  STGMEDIUM medium;
  if (FAILED(clip->GetData(&etc, &medium))) return {};
  std::string bytes;
  if (const char* p = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
    bytes.assign(p, GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return bytes;
}

}  // namespace

int main() {
  auto* form = new TForm(nullptr);
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetColCount(3);
  grid->SetRowCount(3);
  const char* rows[3][3] = {{"", "Item", "Price"}, {"1", "Tea", "2.50"}, {"2", "Coffee", "3.10"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid->SetCells(c, r, rows[r][c]);

  // The controller, made at run time, with the default formats of its class.
  auto* controller = new TkuvStringGrid(form);
  kuvCreateDefaultFormats(controller);
  controller->SetControl(grid);
  form->HandleNeeded();

  // Select the four cells right of and below the fixed row and column, and copy.
  grid->SetSelection(TGridRect{1, 1, 2, 2});
  grid->Perform(WM_COPY, 0, 0);

  std::string text = ClipboardData(CF_TEXT);
  std::string rtf = ClipboardData(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format")));
  std::printf("CF_TEXT:\n%s\n", text.c_str());
  std::printf("Rich Text Format: %zu bytes\n", rtf.size());
  const bool ok = text.rfind("Tea\t2.50\r\nCoffee\t3.10", 0) == 0 && rtf.rfind("{\\rtf", 0) == 0;

  delete form;
  OleSetClipboard(nullptr);
  kuvCntrrFinalize();
  if (!ok) std::fprintf(stderr, "clipboard_table: the clipboard does not hold the copied table\n");
  return ok ? 0 : 1;
}
