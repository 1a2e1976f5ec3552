// Readable dumps of cells for test failures: rows separated by " / ", cells by " | ",
// Unassigned as <>, strings with line breaks escaped, other values as type:text.
#pragma once

#include "cells/cells.h"
#include "com/unknown.h"

inline String DumpValue(const Variant& v) {
  if (v.IsEmpty()) return "<>";
  if (v.VType() != varString) return VarTypeName(v.VType()) + ":" + VarToStr(v);
  String out;
  for (char c : v.AsString()) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

inline String DumpCells(IUnknown* data) {
  if (!data) return "nil";
  ComPtr<IkuvCells> cells;
  if (!Supports<IkuvCells>(data, &cells)) return "not cells";
  String out = std::to_string(cells->ColCount()) + "x" + std::to_string(cells->RowCount()) + ":";
  for (Integer r = 0; r < cells->RowCount(); ++r) {
    out += r ? " / " : " ";
    for (Integer c = 0; c < cells->ColCount(); ++c) {
      if (c) out += " | ";
      out += DumpValue(cells->GetValue(c, r));
    }
  }
  return out;
}
