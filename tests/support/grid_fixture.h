// Two string grids with their controllers on one form, and another program beside the
// application with a window that accepts drops.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "grids/string_grid.h"
#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "rtl/strings.h"
#include "support/other_program.h"
#include "support/two_programs_fixture.h"
#include "vcl/forms.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/process.h"
#include "win/winuser.h"

// Readable failures: "(1,2)-(3,4)" for grid blocks and rectangles, "(col,row)" for cells.
inline void PrintTo(const TGridRect& r, std::ostream* os) {
  *os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const TGridCoord& c, std::ostream* os) { *os << "(" << c.X << "," << c.Y << ")"; }

class GridFixture : public TwoProgramsFixture {
 protected:
  void SetUp() override {
    CreateForm(100, 100, 660, 240);
    left = AddGrid(10, leftCtl);
    right = AddGrid(340, rightCtl);
    CreateOtherProgram("SHEET.EXE", RECT{800, 100, 1000, 300});
    form->Show();
    form->HandleNeeded();
    // The stand-in does not invalidate a window when it is shown, as the real system does:
    // ask for the first paint, so that the surfaces show the grids.
    left->Invalidate();
    right->Invalidate();
    Application->ProcessMessages();
  }

  // A 5 x 6 grid (one fixed row and column) of 60 x 20 cells with its controller, which has
  // its default formats as a form loaded at run time gives them.
  TStringGrid* AddGrid(int x, TkuvStringGrid*& controller) {
    auto* grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(x, 10, 310, 200);
    grid->SetDefaultColWidth(60);
    grid->SetDefaultRowHeight(20);
    grid->SetColCount(5);
    grid->SetRowCount(6);
    controller = new TkuvStringGrid(form);
    for (TkuvDirection direction : {dIn, dOut}) {
      TStringList classes;
      controller->GetDefaultFormats(direction, &classes);
      for (int i = 0; i < classes.Count(); ++i) {
        TClass formatClass = TkuvController::ObjectToClass(classes.Objects(i));
        static_cast<TkuvFormat*>(formatClass->CreateComponent(controller))->SetController(controller);
      }
    }
    controller->SetControl(grid);
    return grid;
  }

  // Fills a block from its top-left cell, row by row ("a b / c d").
  static void Fill(TStringGrid* grid, int col, int row, const std::vector<std::vector<String>>& rows) {
    for (size_t k = 0; k < rows.size(); ++k)
      for (size_t i = 0; i < rows[k].size(); ++i)
        grid->SetCells(col + static_cast<int>(i), row + static_cast<int>(k), rows[k][i]);
  }
  // The cells of a block, row by row.
  static std::vector<std::vector<String>> Block(TStringGrid* grid, int col, int row, int cols, int rows) {
    std::vector<std::vector<String>> result(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k)
      for (int i = 0; i < cols; ++i) result[static_cast<size_t>(k)].push_back(grid->Cells(col + i, row + k));
    return result;
  }
  static TGridRect Sel(int left, int top, int right, int bottom) {
    TGridRect r;
    r.Left = left;
    r.Top = top;
    r.Right = right;
    r.Bottom = bottom;
    return r;
  }
  // The middle of a cell on the screen.
  static POINT CellMiddle(TStringGrid* grid, int col, int row) {
    TRect r = grid->CellRect(col, row);
    return Screen(grid, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Clicks a grid so that it has the focus and selects a block by dragging over it.
  static void SelectWithMouse(TStringGrid* grid, int left, int top, int right, int bottom) {
    SimClick(CellMiddle(grid, left, top));
    SimButtonDown();
    SimMouseMove(CellMiddle(grid, right, bottom));
    SimButtonUp();
    Application->ProcessMessages();
  }
  // A press on the band just outside the selection's top-left cell, moving on a little: the
  // VCL drag of the selection is running.
  static void PickUpSelection(TStringGrid* grid) {
    TGridRect s = grid->Selection();
    TRect r = grid->CellRect(s.Left, s.Top);
    SimMouseMove(Screen(grid, r.left, r.top + 5));
    SimButtonDown();
    SimMouseMove(Screen(grid, r.left + 10, r.top + 8));
  }

  TStringGrid* left = nullptr;
  TStringGrid* right = nullptr;
  TkuvStringGrid* leftCtl = nullptr;
  TkuvStringGrid* rightCtl = nullptr;
};
