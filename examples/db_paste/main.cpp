// Pastes a tab-separated UTF-8 text file into a table of a SQLite database through the
// package's data-aware grid controller, as a user pastes a block copied from a spreadsheet into
// a grid over the table, and prints the rows the database refused with the reason of each.
//
//   db_paste FILE DATABASE TABLE
//
// The first line of FILE holds the titles, matched to the table's columns. Exit codes: 0 every
// row stored, 3 some rows refused (the others stored), 1 an error, 2 a wrong command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kuvFrmts.h"
#include "kuvGrids.h"
#include "db/dbgrids.h"
#include "db/sqlite_dataset.h"
#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "vcl/forms.h"

namespace {

// Offers Text (UTF-8) on the clipboard as another program offers text: CF_UNICODETEXT.
void OfferText(const std::string& text) {
  WideString wide = Utf8ToWide(text);
  wide.push_back(u'\0');
  auto* offered = new TStandardDataObject;
  ComPtr<IDataObject> data(offered);
  offered->Add(CF_UNICODETEXT,
               std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t)));
  OleSetClipboard(data.get());
}

// The failed rows the controller keeps in its paste-errors dataset (fields labelled with the
// pasted titles, values as they were pasted), each with its reason.
void PrintPasteErrors(TkuvDbGrid* controller) {
  const std::vector<String>& reasons = controller->LastPasteErrors();
  TkuvCellsDataSet* failed = controller->PasteErrors();
  if (!failed) return;
  failed->Open();
  // The rows its cells keep before the failed ones (the titles, when the text had them).
  const int skip = failed->RecordCount() - static_cast<int>(reasons.size());
  int row = 0;
  for (failed->First(); !failed->Eof(); failed->Next(), ++row) {
    if (row < skip) continue;
    std::string line;
    for (TField* field : failed->Fields()) {
      if (!line.empty()) line += ", ";
      line += field->DisplayLabel() + "=" + field->DisplayText();
    }
    std::printf("  refused: %s\n    because: %s\n", line.c_str(),
                reasons[static_cast<size_t>(row - skip)].c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: db_paste FILE DATABASE TABLE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "db_paste: %s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The package's 8-bit strings in UTF-8, so that every character of the file reaches the
  // database and the terminal as it is.
  SetACP(CP_UTF8);

  // A form with a data-aware grid over the table, and the grid's controller with its default
  // formats.
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 640, 400);
  auto* dataSet = new TSQLiteDataSet(form);
  dataSet->SetDatabaseName(argv[2]);
  dataSet->SetTableName(argv[3]);
  auto* source = new TDataSource(form);
  source->SetDataSet(dataSet);
  auto* grid = new TDBGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 620, 380);
  grid->SetDataSource(source);
  auto* controller = new TkuvDbGrid(form);
  kuvCreateDefaultFormats(controller);
  controller->SetControl(grid);

  // What goes wrong during the paste reaches the application, as in a program with a window.
  std::vector<std::string> errors;
  Application->OnException = [&errors](TObject*, const std::exception& e) {
    auto* ex = dynamic_cast<const Exception*>(&e);
    errors.push_back(ex ? ex->Message() : e.what());
  };

  int code = 0;
  try {
    form->Show();
    form->HandleNeeded();
    dataSet->Open();
    grid->SetFocus();
    Application->ProcessMessages();

    OfferText(text);
    dataSet->Last();
    SendMessage(grid->Handle(), WM_PASTE, 0, 0);
    if (!errors.empty()) {
      std::fprintf(stderr, "db_paste: %s\n", errors.front().c_str());
      code = 1;
    } else {
      const size_t refused = controller->LastPasteErrors().size();
      const int stored = controller->LastPastedCount();
      std::printf("%d %s stored, %zu %s refused\n", stored, stored == 1 ? "row" : "rows", refused,
                  refused == 1 ? "row" : "rows");
      PrintPasteErrors(controller);
      code = refused ? 3 : 0;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "db_paste: %s: %s\n", argv[2], e.Message().c_str());
    code = 1;
  }

  delete form;
  OleSetClipboard(nullptr);
  kuvCntrrFinalize();
  return code;
}
