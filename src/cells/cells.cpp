/*
 * Keeps a table of Variants in one flat array indexed column by column: column c, physical row p
 * sits at c*FPhysicalRows+p. A row map starting at FRowFirst translates logical rows to physical
 * ones, so deleting a row only shifts map entries. Named properties live in a case-insensitive
 * name list with a parallel value vector. TkuvColumnarCells adds per-column alignment, width,
 * display formats per named style and a shared font, each allocated on first use. TkuvHeadedCells
 * adds column titles, and the QueryInterface overrides chain each interface to its base.
 */
#include "cells/cells.h"

#include <algorithm>
#include <utility>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "vcl/graphics.h"

// Filled in order with the offending column and row, then the column and row counts they were
// checked against.
const char* const SInvalidCoordinate = "Invalid coordinate, Col=%d, Row=%d, ColCount=%d, RowCount=%d";

// True only for a table of exactly one column and one row.
bool SingleCell(IkuvCells* Cells) { return Cells->ColCount() == 1 && Cells->RowCount() == 1; }

// TkuvNameList

int TkuvNameList::IndexOf(const String& name) const {
  // A linear search with a case-insensitive comparison; -1 when absent.
  for (size_t i = 0; i < names_.size(); ++i)
    if (AnsiSameText(names_[i], name)) return static_cast<int>(i);
  return -1;
}

// A duplicate, in any letter case, returns the existing index and keeps its first spelling, so
// names stay unique.
int TkuvNameList::Add(const String& name) {
  int i = IndexOf(name);
  if (i >= 0) return i;
  names_.push_back(name);
  return static_cast<int>(names_.size()) - 1;
}

// TkuvCells

TkuvCells::TkuvCells(Integer ColCount, Integer RowCount) : FColCount(ColCount) {
  // If either count is zero or negative, nothing is allocated and the row map stays empty.
  // Otherwise a 3 x 2 table gets 6 Variants and the map starts as identity (0, 1).
  if (ColCount > 0 && RowCount > 0) {
    FPhysicalRows = static_cast<size_t>(RowCount);
    FValues = Variant::NewArray(static_cast<size_t>(ColCount) * FPhysicalRows);
    FRowMap.resize(FPhysicalRows);
    for (Integer r = 0; r < RowCount; ++r) FRowMap[static_cast<size_t>(r)] = r;
  }
}

// Frees with the size used at allocation; SwapRows exchanges FValues together with FPhysicalRows,
// so the pair stays consistent.
TkuvCells::~TkuvCells() { Variant::DeleteArray(FValues, static_cast<size_t>(FColCount) * FPhysicalRows); }

// Ranges are half-open: with ColCount 3, Col 3 is rejected.
void TkuvCells::CheckCoords(Integer Col, Integer Row, Integer ColCount, Integer RowCount) {
  if (Col >= 0 && Col < ColCount && Row >= 0 && Row < RowCount) return;
  throw Exception(Format(SInvalidCoordinate, {Col, Row, ColCount, RowCount}));
}


// A null cell comes back as an empty Variant, so callers never see varNull.
Variant TkuvCells::GetValue(Integer Col, Integer Row) {
  CheckCoords(Col, Row);
  const Variant& v = Cell(Col, Row);
  if (v.VType() == varNull) return Variant();
  return v;
}

void TkuvCells::SetValue(Integer Col, Integer Row, const Variant& Value) {
  CheckCoords(Col, Row);
  Cell(Col, Row) = Value;
}

// Exchanges all row storage in constant time. Equal column counts are required because each
// array's layout depends on its own column count.
void TkuvCells::SwapRows(TkuvCells& Other) {
  if (Other.FColCount != FColCount)
    throw Exception(Format("Cannot exchange the rows of tables of %d and %d columns", {FColCount, Other.FColCount}));
  std::swap(FValues, Other.FValues);
  std::swap(FPhysicalRows, Other.FPhysicalRows);
  std::swap(FRowMap, Other.FRowMap);
  std::swap(FRowFirst, Other.FRowFirst);
}

void TkuvCells::DeleteRow(Integer Row) {
  CheckCoords(0, Row);
  // Taken before the map changes, since afterwards the same logical row names a different physical
  // row.
  size_t physical = static_cast<size_t>(CellsRow(Row));
  auto at = FRowMap.begin() + static_cast<std::ptrdiff_t>(FRowFirst) + Row;
  // Whichever side is shorter is shifted. With 10 rows, deleting row 2 moves two entries and
  // advances FRowFirst; deleting row 7 erases it and moves the two entries after it.
  if (Row < RowCount() / 2) {
    std::move_backward(FRowMap.begin() + static_cast<std::ptrdiff_t>(FRowFirst), at, at + 1);
    ++FRowFirst;
  } else {
    FRowMap.erase(at);
  }
  // The freed physical row is never reused; clearing it releases the strings it held.
  for (Integer c = 0; c < FColCount; ++c) FValues[static_cast<size_t>(c) * FPhysicalRows + physical].Clear();
}

const TkuvNameList& TkuvCells::PropertyNames() {
  if (!FPropertyNames) FPropertyNames = std::make_unique<TkuvNameList>();
  return *FPropertyNames;
}

// An unknown name, or a name without a stored value, gives an empty Variant.
Variant TkuvCells::GetProperty(const String& Name) {
  int i = PropertyNames().IndexOf(Name);
  if (i < 0 || static_cast<size_t>(i) >= FPropertyValues.size()) return Variant();
  return FPropertyValues[static_cast<size_t>(i)];
}

// After Add the value vector is resized to the name count, keeping each name's index valid for its
// value.
void TkuvCells::SetProperty(const String& Name, const Variant& Value) {
  PropertyNames();
  int i = FPropertyNames->Add(Name);
  FPropertyValues.resize(static_cast<size_t>(FPropertyNames->Count()));
  FPropertyValues[static_cast<size_t>(i)] = Value;
}

// TkuvColumnarCells

TkuvColumnarCells::TkuvColumnarCells(Integer ColCount, Integer RowCount) : TkuvCells(ColCount, RowCount) {}

TkuvColumnarCells::~TkuvColumnarCells() = default;

// A null object pointer or another IID falls through to the base.
HRESULT TkuvColumnarCells::QueryInterface(const TGUID& iid, void** object) {
  if (object && iid == IkuvColumnarCells::IID) {
    *object = static_cast<IkuvColumnarCells*>(this);
    DoAddRef();
    return S_OK;
  }
  return TkuvCells::QueryInterface(iid, object);
}

TAlignment TkuvColumnarCells::GetAlignment(Integer Col) {
  return DefaultValue(Col, FAlignments) ? taLeftJustify : FAlignments[static_cast<size_t>(Col)];
}

// Only the column is checked. The first call allocates every column as left-justified.
void TkuvColumnarCells::SetAlignment(Integer Col, TAlignment Value) {
  CheckCoords(Col, 0, ColCount(), 1);
  if (FAlignments.empty()) FAlignments.assign(static_cast<size_t>(ColCount()), taLeftJustify);
  FAlignments[static_cast<size_t>(Col)] = Value;
}

Integer TkuvColumnarCells::GetWidth(Integer Col) {
  return DefaultValue(Col, FWidths) ? 32 : FWidths[static_cast<size_t>(Col)];
}

// The first call allocates a width slot of 0 for every column.
void TkuvColumnarCells::SetWidth(Integer Col, Integer Value) {
  CheckCoords(Col, 0, ColCount(), 1);
  if (FWidths.empty()) FWidths.assign(static_cast<size_t>(ColCount()), 0);
  FWidths[static_cast<size_t>(Col)] = Value;
}

TFont* TkuvColumnarCells::GetFont() {
  if (!FFont) FFont = std::make_unique<TFont>();
  return FFont.get();
}

// Assign copies into the owned font; the caller keeps its own.
void TkuvColumnarCells::SetFont(const TFont* Font) { GetFont()->Assign(Font); }

const TkuvNameList& TkuvColumnarCells::DisplayStyles() {
  if (!FDisplayStyles) FDisplayStyles = std::make_unique<TkuvNameList>();
  return *FDisplayStyles;
}

// Unknown styles give an empty Variant without any check. The styles bound comes from the first
// column's vector, so a style registered by a failed SetDisplayFormat throws here while no format
// is stored.
Variant TkuvColumnarCells::GetDisplayFormat(Integer Col, const String& DisplayStyle) {
  int s = DisplayStyles().IndexOf(DisplayStyle);
  if (s < 0) return Variant();
  Integer styles = FDisplayFormats.empty() ? 0 : static_cast<Integer>(FDisplayFormats[0].size());
  CheckCoords(Col, s, static_cast<Integer>(FDisplayFormats.size()), styles);
  return FDisplayFormats[static_cast<size_t>(Col)][static_cast<size_t>(s)];
}

void TkuvColumnarCells::SetDisplayFormat(Integer Col, const String& DisplayStyle, const Variant& Value) {
  DisplayStyles();
  // The style is registered before the column is checked, so a failed call leaves it known.
  int s = FDisplayStyles->Add(DisplayStyle);
  Integer styles = FDisplayStyles->Count();
  CheckCoords(Col, s, ColCount(), styles);
  // Every column is sized to cover every known style. With 4 columns and a third style, this gives
  // 4 columns of 3 Variants.
  FDisplayFormats.resize(static_cast<size_t>(ColCount()));
  for (TkuvVarArr& column : FDisplayFormats) column.resize(static_cast<size_t>(styles));
  FDisplayFormats[static_cast<size_t>(Col)][static_cast<size_t>(s)] = Value;
}

// TkuvHeadedCells

HRESULT TkuvHeadedCells::QueryInterface(const TGUID& iid, void** object) {
  if (object && iid == IkuvHeadedCells::IID) {
    *object = static_cast<IkuvHeadedCells*>(this);
    DoAddRef();
    return S_OK;
  }
  return TkuvColumnarCells::QueryInterface(iid, object);
}

String TkuvHeadedCells::GetTitle(Integer Col) {
  return TkuvColumnarCells::DefaultValue(Col, FTitles) ? String() : FTitles[static_cast<size_t>(Col)];
}

void TkuvHeadedCells::SetTitle(Integer Col, const String& Value) {
  // The first call gives every column an empty title.
  CheckCoords(Col, 0, ColCount(), 1);
  if (FTitles.empty()) FTitles.assign(static_cast<size_t>(ColCount()), String());
  FTitles[static_cast<size_t>(Col)] = Value;
}
