// A form with a data-aware grid over a dataset and its TkuvDbGrid controller, a string grid
// with its controller beside it, and another program with a window that accepts drops.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/dbgrids.h"
#include "db/memory_dataset.h"
#include "db/sqlite_dataset.h"
#include "grids/db_grid.h"
#include "grids/string_grid.h"
#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "rtl/sysutils.h"
#include "support/other_program.h"
#include "support/temp_folder.h"
#include "vcl/forms.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/process.h"
#include "win/winuser.h"

// Adds the default formats of Controller as a form loaded at run time has them.
inline void AddDefaultFormats(TkuvController* Controller) {
  for (TkuvDirection direction : {dIn, dOut}) {
    TStringList classes;
    Controller->GetDefaultFormats(direction, &classes);
    for (int i = 0; i < classes.Count(); ++i) {
      TClass formatClass = TkuvController::ObjectToClass(classes.Objects(i));
      static_cast<TkuvFormat*>(formatClass->CreateComponent(Controller))->SetController(Controller);
    }
  }
}

// What xlrd sees in a workbook: (row, col) -> type (1 text, 2 number, 3 date, 4 boolean),
// value and number format.
struct PeerCell {
  int ctype = 0;
  std::string value;
  std::string format;
};
using PeerSheet = std::map<std::pair<int, int>, PeerCell>;

inline PeerSheet ReadWorkbookWithXlrd(const std::string& bytes, const std::string& path) {
  std::ofstream(path, std::ios::binary) << bytes;
  std::string command = "/usr/bin/python3 " KUV_TEST_DATA_DIR "/../biff/xlrd_dump.py " + path + " 2>&1";
  PeerSheet sheet;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << "cannot run " << command;
  if (!pipe) return sheet;
  std::string all;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) all.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << "xlrd (python3-xlrd) must be installed: " << all;
  std::stringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    if (f.size() < 4 || f[0] == "sheets") continue;
    sheet[{std::stoi(f[0]), std::stoi(f[1])}] = PeerCell{std::stoi(f[2]), f[3], f.size() > 4 ? f[4] : ""};
  }
  return sheet;
}

class DbGridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    ClearShownDialogs();
    SetDefaultFormatSettings();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 900, 400);
    source = new TDataSource(form);
    grid = new TDBGrid(form);
    grid->SetParent(form);
    // The title row and 8 data rows of 18 + 1 pixels.
    grid->SetBounds(10, 10, 520, 19 * 9);
    grid->SetDataSource(source);
    ctl = new TkuvDbGrid(form);
    AddDefaultFormats(ctl);
    ctl->SetControl(grid);
    strings = new TStringGrid(form);
    strings->SetParent(form);
    strings->SetBounds(560, 10, 310, 200);
    strings->SetDefaultColWidth(60);
    strings->SetDefaultRowHeight(20);
    strings->SetColCount(5);
    strings->SetRowCount(6);
    stringsCtl = new TkuvStringGrid(form);
    AddDefaultFormats(stringsCtl);
    stringsCtl->SetControl(strings);
    other = CreateSimulatedProcess("SHEET.EXE");
    otherTarget = new TOtherProgramDropTarget;
    otherWnd = CreateOtherProgramWindow(other, RECT{1000, 100, 1200, 300}, otherTarget.get());
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    RevokeDragDrop(otherWnd);
    DestroyWindow(otherWnd);
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ClearShownDialogs();
    SetDefaultFormatSettings();
    Mouse->SetWheelScrollLines(3);
    ResetWindowSystem();
  }

  // An in-memory table of people: Name (string), Qty (integer), Price (currency), Born (date),
  // Member (boolean), with Rows records: Name "P1", "P2" ..., Qty = the row number, Price =
  // 1.25 * row, Born 2020-01-(row mod 28 + 1), Member for even rows.
  TDataSet* ShowPeople(int Rows) {
    auto* m = new TMemoryDataSet(form);
    m->FieldDefs().Add("Name", ftString, 20);
    m->FieldDefs().Add("Qty", ftInteger);
    m->FieldDefs().Add("Price", ftCurrency);
    m->FieldDefs().Add("Born", ftDate);
    m->FieldDefs().Add("Member", ftBoolean);
    m->Open();
    m->DisableControls();
    for (int i = 1; i <= Rows; ++i) {
      m->Append();
      m->FieldByName("Name")->SetAsString("P" + std::to_string(i));
      m->FieldByName("Qty")->SetAsInteger(i);
      m->FieldByName("Price")->SetAsFloat(1.25 * i);
      m->FieldByName("Born")->SetAsDateTime(EncodeDate(2020, 1, static_cast<Word>(i % 28 + 1)));
      m->FieldByName("Member")->SetAsBoolean(i % 2 == 0);
      m->Post();
    }
    m->First();
    m->EnableControls();
    return Show(m);
  }
  // A SQLite table of the same people in a fresh file.
  TDataSet* ShowSQLitePeople(int Rows) {
    std::string file = folder / "people.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE people (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Qty INTEGER, Price MONEY, "
                 "Born DATE, Member BOOLEAN)",
                 nullptr, nullptr, nullptr);
    for (int i = 1; i <= Rows; ++i) {
      std::string sql = "INSERT INTO people (Name, Qty, Price, Born, Member) VALUES ('P" + std::to_string(i) +
                        "', " + std::to_string(i) + ", " + std::to_string(1.25 * i) + ", '2020-01-" +
                        (i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1) + "', " +
                        std::to_string(i % 2 == 0) + ")";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    auto* s = new TSQLiteDataSet(form);
    s->SetDatabaseName(file);
    s->SetTableName("people");
    return Show(s);
  }
  TDataSet* Show(TDataSet* Set) {
    ds = Set;
    source->SetDataSet(ds);
    ds->Open();
    grid->SetFocus();
    Application->ProcessMessages();
    return ds;
  }
  TField* F(const char* Name) { return ds->FieldByName(Name); }
  int Qty() { return F("Qty")->AsInteger(); }
  TColumn* Column(const char* FieldName) {
    for (int i = 0; i < grid->Columns()->Count(); ++i)
      if (grid->Columns()->Items(i)->FieldName() == FieldName) return grid->Columns()->Items(i);
    return nullptr;
  }
  // Screen points of a grid cell.
  POINT CellMiddle(TCustomGrid* g, int col, int row) {
    TRect r = g->CellRect(col, row);
    TPoint p = g->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return POINT{p.x, p.y};
  }
  void Click(int col, int row, Byte modifier = 0) {
    if (modifier) SimKeyDown(modifier);
    SimClick(CellMiddle(grid, col, row));
    if (modifier) SimKeyUp(modifier);
    Application->ProcessMessages();
  }
  void WithCtrl(Byte key) {
    SimKeyDown(VK_CONTROL);
    SimKeyPress(key);
    SimKeyUp(VK_CONTROL);
    Application->ProcessMessages();
  }
  // The Qty of every selected row, in the list's order, visited so that the view stays.
  std::vector<int> SelectedQtys() {
    std::vector<int> q;
    ctl->VisitRecord(TBookmarkStr(), [&] {
      for (int i = 0; i < grid->SelectedRows()->Count(); ++i) {
        ds->SetBookmark(grid->SelectedRows()->Items(i));
        q.push_back(Qty());
      }
    });
    return q;
  }
  // The text of the clipboard as another program reads it.
  std::string ClipboardText(CLIPFORMAT Format = CF_TEXT) {
    auto received = ReadClipboardAsConsumer();
    const std::string* bytes = FindReceived(received, Format);
    if (!bytes) return "<absent>";
    return std::string(bytes->c_str());
  }

  TempFolder folder;
  TForm* form = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  TkuvDbGrid* ctl = nullptr;
  TStringGrid* strings = nullptr;
  TkuvStringGrid* stringsCtl = nullptr;
  TDataSet* ds = nullptr;
  DWORD other = 0;
  ComPtr<TOtherProgramDropTarget> otherTarget;
  HWND otherWnd = nullptr;
};
