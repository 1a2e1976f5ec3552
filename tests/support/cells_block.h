// Cells blocks written and read as rows of texts, for paste tests: Block({{"Name", "Qty"},
// {"Tea", "2"}}) and Rows(cells) == "Name,Qty;Tea,2;".
#pragma once

#include <string>
#include <vector>

#include "cells/cells.h"
#include "com/unknown.h"

// Cells from rows of texts; "~" is a null cell.
inline ComPtr<IkuvCells> Block(const std::vector<std::vector<std::string>>& rows) {
  auto* cells = new TkuvCells(static_cast<Integer>(rows[0].size()), static_cast<Integer>(rows.size()));
  ComPtr<IkuvCells> ref(cells->AsCells());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] != "~") cells->SetValue(static_cast<Integer>(c), static_cast<Integer>(r), Variant(String(rows[r][c])));
  return ref;
}

// Each row's values as text separated by ",", each row ended by ";".
inline std::string Rows(const ComPtr<IkuvCells>& cells) {
  std::string s;
  for (Integer r = 0; r < cells->RowCount(); ++r) {
    for (Integer c = 0; c < cells->ColCount(); ++c) s += (c ? "," : "") + VarToStr(cells->GetValue(c, r));
    s += ";";
  }
  return s;
}
