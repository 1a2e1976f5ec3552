// The rich text tests' table: headed cells in 10-point Arial (charset 0) with the given titles
// and column widths; each test adds its alignments and values.
#pragma once

#include <initializer_list>

#include "cells/cells.h"
#include "vcl/graphics.h"

inline ComPtr<TkuvHeadedCells> ArialHeadedTable(std::initializer_list<const char*> titles,
                                                std::initializer_list<Integer> widths, Integer rows) {
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(static_cast<Integer>(titles.size()), rows);
  TFont arial;
  arial.SetName("Arial");
  arial.SetSize(10);
  arial.SetCharset(0);
  cells->SetFont(&arial);
  Integer c = 0;
  for (const char* title : titles) cells->SetTitle(c++, title);
  c = 0;
  for (Integer width : widths) cells->SetWidth(c++, width);
  return cells;
}
