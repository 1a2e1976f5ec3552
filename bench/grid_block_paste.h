// The block paste of the database benchmarks as a user does it: a form with a data-aware grid
// over the dataset and its controller with the BIFF8 format; each workbook is placed on the
// clipboard by another program and pasted with WM_PASTE.
#pragma once

#include <string>
#include <vector>

#include "db/dbgrids.h"
#include "formats/biff_formats.h"
#include "grids/db_grid.h"
#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "vcl/forms.h"
#include "win/winuser.h"

// Shows DataSet (made with Form as its owner, closed) in a grid and pastes every workbook of
// Books into it; Timed runs around the pastes only. Returns the rows stored; the form (and the
// dataset) are freed.
template <class Timed>
int PasteWorkbooksThroughGrid(TForm* form, TDataSet* dataSet, const std::vector<std::string>& books, Timed&& timed) {
  const CLIPFORMAT biff8 = RegisterClipboardFormatA("Biff8");
  form->SetBounds(0, 0, 640, 400);
  auto* source = new TDataSource(form);
  source->SetDataSet(dataSet);
  auto* grid = new TDBGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 620, 380);
  grid->SetDataSource(source);
  auto* kuv = new TkuvDbGrid(form);
  (new TkuvInBiff8(form))->SetController(kuv);
  kuv->SetControl(grid);
  form->Show();
  dataSet->Open();
  grid->SetFocus();
  Application->ProcessMessages();
  int stored = 0;
  timed([&] {
    for (const std::string& book : books) {
      ComPtr<TStandardDataObject> data(new TStandardDataObject);
      data->Add(biff8, book);
      OleSetClipboard(data.get());
      SendMessage(grid->Handle(), WM_PASTE, 0, 0);
      stored += kuv->LastPastedCount();
    }
  });
  OleSetClipboard(nullptr);
  delete form;
  kuvCntrrFinalize();
  return stored;
}
