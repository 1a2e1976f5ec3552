/*
 * Transfer controller for data-aware grids: it decides when copy, cut, delete, paste and
 * select-all are allowed from the grid's data link and selection. GetData builds cells from the
 * selected rows, the current row or the current cell, and SetData writes incoming cells through
 * PasteCells or DropCells. It also takes over some of the grid's messages for Ctrl/Shift
 * selection, smooth scrolling and the mouse wheel. Busy marks an operation in progress and nulls
 * its dataset if that dataset is freed meanwhile. VisitRecord runs work on another record and puts
 * the view back afterwards. KeepDragOrigin saves the cell a drag started from, and GetData and
 * Delete read it later.
 */
#include "grids/db_grid.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "db/db_consts.h"
#include "formats/biff_formats.h"
#include "cells/cells_format.h"
#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "transfer/transfer_error.h"
#include "vcl/forms.h"

// Option names in declaration order, used when DbGridOptions is published as a set.
const TEnumInfo TkuvDbGridOptionInfo{"TkuvDbGridOption", {"dgCtrlSelect", "dgShiftSelect", "dgSmoothScroll"}};

namespace {

// Marks dragOriginColumn_ as "use the grid's current cell"; no column index can reach INT_MAX.
constexpr Integer kCurrentCell = INT_MAX;
// Wheel delta of one mouse-wheel notch, the Windows WHEEL_DELTA value.
constexpr int kWheelNotch = 120;

// Splits boolean display texts at the first ";": the true text before it, at most 255
// characters of false text after it; without one, the first 255 characters are the true text.
void SplitBoolTexts(const String& Values, String& TrueText, String& FalseText) {
  // Example: "Yes;No" gives True "Yes" and False "No"; "Yes" gives True "Yes" and an empty False.
  // The text before the ";" is not cut to 255 characters.
  size_t semi = Values.find(';');
  if (semi == String::npos) {
    TrueText = Values.substr(0, 255);
    FalseText.clear();
  } else {
    TrueText = Values.substr(0, semi);
    FalseText = Values.substr(semi + 1, 255);
  }
}

// Types whose raw value is bytes; CellValue sends their display text instead of the value.
bool IsBinaryType(TFieldType t) {
  switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

// Types that typed text cannot write directly; CanModifyColumn accepts them only when the field
// has an OnSetText handler.
bool IsNonTextType(TFieldType t) {
  switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT:
    case ftArray: case ftReference: case ftDataSet:
      return true;
    default:
      return false;
  }
}

// Screen.Cursor set to the hourglass for the life of the object.
class HourGlass {
 public:
  // Saves the current cursor so the destructor can put it back, even when an exception leaves the
  // scope.
  HourGlass() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~HourGlass() { Screen->SetCursor(saved_); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  TCursor saved_;
};

}  // namespace

// The operation flag of one controller, and a watch on the dataset the operation works on:
// when the dataset is freed meanwhile, DataSet() becomes nil and nothing touches it again.
struct TkuvDbGrid::Busy {
  // Saves the previous busy_ so a nested Busy restores it instead of clearing it. Registers itself
  // in watched_ and asks the dataset for a free notification, so Notification can null dataSet.
  Busy(TkuvDbGrid* Owner, TDataSet* Set) : owner(Owner), dataSet(Set), wasBusy(Owner->busy_) {
    owner->busy_ = true;
    if (dataSet) {
      owner->watched_.push_back(this);
      dataSet->FreeNotification(owner);
    }
  }
  // The free notification is removed only when no other live Busy watches the same dataset, so an
  // outer operation keeps its watch.
  ~Busy() {
    owner->busy_ = wasBusy;
    std::erase(owner->watched_, this);
    if (dataSet && std::none_of(owner->watched_.begin(), owner->watched_.end(),
                                [&](Busy* b) { return b->dataSet == dataSet; }))
      dataSet->RemoveFreeNotification(owner);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  // Whether the grid and its dataset are the ones the operation started with.
  bool Intact(TCustomDBGrid* Grid) const {
    // Checked after messages are pumped; false when the dataset was freed, closed or replaced, or
    // the grid was detached.
    return dataSet && owner->Grid() == Grid && owner->DataSet() == dataSet && dataSet->Active();
  }

  TkuvDbGrid* owner;
  TDataSet* dataSet;
  bool wasBusy;
};

// Unlike the base, a DB grid copies column titles by default. Boolean texts start at the library's
// true/false strings.
TkuvDbGrid::TkuvDbGrid(TComponent* AOwner)
    : TkuvCustomGrid(AOwner), titleAliases_(std::make_unique<TStringList>()) {
  SetCopyHeader(true);
  trueText_ = dbconsts::STextTrue;
  falseText_ = dbconsts::STextFalse;
}

TkuvDbGrid::~TkuvDbGrid() = default;

void TkuvDbGrid::Publish(TPublisher<TkuvDbGrid>& p) {
  p.StrProp("BoolDisplayValues", &TkuvDbGrid::BoolDisplayValues, &TkuvDbGrid::SetBoolDisplayValues);
  // Published again with default true to match the constructor.
  p.BoolProp("CopyHeader", &TkuvCustomGrid::CopyHeader, &TkuvCustomGrid::SetCopyHeader).Default(true);
  p.SetProp("DbGridOptions", &TkuvDbGrid::DbGridOptions, &TkuvDbGrid::SetDbGridOptions, TkuvDbGridOptionInfo)
      .Default(TkuvDbGridOptions{});
  p.IntProp("SelectLimit", &TkuvDbGrid::SelectLimit, &TkuvDbGrid::SetSelectLimit).Default(100);
  p.ObjectProp("TitleAliases", &TkuvDbGrid::TitleAliases, &TkuvDbGrid::SetTitleAliases);
  p.EventProp("OnDbBeforePaste", &TkuvDbGrid::OnDbBeforePaste, &TkuvDbGrid::OnDbBeforePaste);
  p.EventProp("OnDbBeforeSetCell", &TkuvDbGrid::OnDbBeforeSetCell, &TkuvDbGrid::OnDbBeforeSetCell);
  p.EventProp("OnDbDisplayFormat", &TkuvDbGrid::OnDbDisplayFormat, &TkuvDbGrid::OnDbDisplayFormat);
  p.EventProp("OnDbFirstPasteError", &TkuvDbGrid::OnDbFirstPasteError, &TkuvDbGrid::OnDbFirstPasteError);
  p.EventProp("OnDbPasteErrors", &TkuvDbGrid::OnDbPasteErrors, &TkuvDbGrid::OnDbPasteErrors);
  p.EventProp("OnDbPasteErrorsLocked", &TkuvDbGrid::OnDbPasteErrorsLocked,
              &TkuvDbGrid::OnDbPasteErrorsLocked);
  p.EventProp("OnDbSelectLimit", &TkuvDbGrid::OnDbSelectLimit, &TkuvDbGrid::OnDbSelectLimit);
  p.EventProp("OnDbSetError", &TkuvDbGrid::OnDbSetError, &TkuvDbGrid::OnDbSetError);
}

// An empty value restores the library's default texts; any other value is split by SplitBoolTexts.
void TkuvDbGrid::SetBoolDisplayValues(const String& Value) {
  if (Value == boolDisplayValues_) return;
  boolDisplayValues_ = Value;
  if (Value.empty()) {
    trueText_ = dbconsts::STextTrue;
    falseText_ = dbconsts::STextFalse;
  } else {
    SplitBoolTexts(Value, trueText_, falseText_);
  }
}

void TkuvDbGrid::BoolFieldDisplayValue(TField* Field, String& True, String& False) const {
  // A boolean field's own non-empty DisplayValues win over the grid-wide texts. It is read through
  // property info, so a field class without that property falls back to them.
  if (Field && Field->DataType() == ftBoolean) {
    String values = GetPropInfo(Field, "DisplayValues") ? GetStrProp(Field, "DisplayValues") : String();
    if (!values.empty()) {
      SplitBoolTexts(values, True, False);
      return;
    }
  }
  True = trueText_;
  False = falseText_;
}

TClass TkuvDbGrid::GetControlClass() { return TCustomDBGrid::StaticClass(); }

// Incoming formats start with the library's own cells format, then Biff8, Biff5, Unicode and ANSI
// text; outgoing formats end with the cells format.
void TkuvDbGrid::GetDefaultFormats(TkuvDirection Direction, TStrings* List) {
  if (Direction == dIn)
    PopulateList(List, {TkuvInCells::StaticClass(), TkuvInBiff8::StaticClass(), TkuvInBiff5::StaticClass(),
                        TkuvInUnicodeText::StaticClass(), TkuvInText::StaticClass()});
  else
    PopulateList(List, {TkuvOutBiff8::StaticClass(), TkuvOutRtf::StaticClass(), TkuvOutUnicodeText::StaticClass(),
                        TkuvOutText::StaticClass(), TkuvOutCells::StaticClass()});
}

void TkuvDbGrid::SetControl(TWinControl* Value) {
  // The geometry functions are cleared first, so at design time or without a grid they stay empty;
  // CanPickUp, AcceptDrag and FeedbackRect check them.
  TkuvCustomGrid::SetControl(Value);
  CellRectFunc = nullptr;
  MouseCoordFunc = nullptr;
  TCustomDBGrid* grid = Grid();
  if (!grid || ComponentState().Contains(csDesigning)) return;
  // A grid that answers ZvGetGridFunc with a non-zero result hands over its own function object,
  // which is copied. Otherwise the plain TCustomDBGrid CellRect and MouseCoord are used.
  LRESULT r = grid->Perform(ZvGetGridFunc, kuvGridFuncCellRect, 0);
  if (r != 0)
    CellRectFunc = *reinterpret_cast<const TkuvCellRectFunc*>(r);
  else
    CellRectFunc = [grid](Integer ACol, Integer ARow) { return grid->CellRect(ACol, ARow); };
  r = grid->Perform(ZvGetGridFunc, kuvGridFuncMouseCoord, 0);
  if (r != 0)
    MouseCoordFunc = *reinterpret_cast<const TkuvMouseCoordFunc*>(r);
  else
    MouseCoordFunc = [grid](Integer AX, Integer AY) { return grid->MouseCoord(AX, AY); };
}

void TkuvDbGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TkuvCustomGrid::Notification(AComponent, Operation);
  // On removal, nulls dataSet in every Busy watching that component, so their destructors and
  // Intact never touch it again.
  if (Operation != opRemove) return;
  PasteErrorsRemoved(AComponent);
  for (Busy* b : watched_)
    if (b->dataSet == AComponent) b->dataSet = nullptr;
}

// ---- predicates ----

TDataSet* TkuvDbGrid::DataSet() const {
  TCustomDBGrid* grid = Grid();
  return grid && grid->DataLink() ? grid->DataLink()->DataSet() : nullptr;
}

bool TkuvDbGrid::GridNotEmpty() const {
  TCustomDBGrid* grid = Grid();
  // True only when the data link is active and the dataset has at least one record.
  return grid && grid->DataLink()->Active() && !DataSet()->IsEmpty();
}

bool TkuvDbGrid::SingleCellMode() const {
  // With no selected rows and no row-select option, operations act on the current cell alone.
  TCustomDBGrid* grid = Grid();
  return grid && grid->SelectedRows()->Count() == 0 && !grid->Options().Contains(dgRowSelect);
}

bool TkuvDbGrid::CanModifyGrid() const {
  TCustomDBGrid* grid = Grid();
  return grid && !grid->ReadOnly() && grid->DataLink() && grid->DataLink()->Active() &&
         !grid->DataLink()->ReadOnly();
}

// A column is writable when grid, link and column allow writing and its field is a modifiable data
// field or a lookup field. A non-text type also needs OnSetText. Example: a memo field without
// OnSetText gives false.
bool TkuvDbGrid::CanModifyColumn(TColumn* Column) const {
  if (!CanModifyGrid() || !Column || Column->ReadOnly()) return false;
  TField* f = Column->Field();
  if (!f) return false;
  if (!((f->CanModify() && f->FieldKind() == fkData) || f->FieldKind() == fkLookup)) return false;
  return !IsNonTextType(f->DataType()) || static_cast<bool>(f->OnSetText);
}

bool TkuvDbGrid::CanModifyCell() const {
  TCustomDBGrid* grid = Grid();
  if (!grid) return false;
  int index = grid->SelectedIndex();
  TDBGridColumns* columns = grid->Columns();
  return index >= 0 && index < columns->Count() && CanModifyColumn(columns->Items(index));
}

bool TkuvDbGrid::ColumnVisible(TColumn* Column) const {
  // Visible is read through property info.
  return Column && GetOrdProp(Column, "Visible") != 0;
}

void TkuvDbGrid::DoSelectLimit() {
  if (OnDbSelectLimit) OnDbSelectLimit(this);
}

// ---- command enabling ----

bool TkuvDbGrid::CanCopy() {
  // The current column must be visible: GetData copies only visible columns and gives nullptr when
  // none is left.
  TCustomDBGrid* grid = Grid();
  if (busy_ || !TkuvCustomGrid::CanCopy() || !GridNotEmpty()) return false;
  int index = grid->SelectedIndex();
  return index >= 0 && index < grid->Columns()->Count() && ColumnVisible(grid->Columns()->Items(index));
}

bool TkuvDbGrid::CanDelete() {
  if (busy_ || !TkuvCustomGrid::CanDelete() || !GridNotEmpty()) return false;
  // In single-cell mode only the current column must be writable; with selected rows, the grid as
  // a whole.
  return SingleCellMode() ? CanModifyCell() : CanModifyGrid();
}

bool TkuvDbGrid::CanPaste() {
  if (busy_ || !TkuvCustomGrid::CanPaste()) return false;
  // Unlike copy and delete, pasting is allowed into an empty dataset.
  return SingleCellMode() ? CanModifyCell() : CanModifyGrid();
}

bool TkuvDbGrid::CanSelectAll() {
  TCustomDBGrid* grid = Grid();
  return !busy_ && grid && grid->Options().Contains(dgMultiSelect) && GridNotEmpty();
}

// ---- drag pick-up and drops ----

bool TkuvDbGrid::CanPickUp(const TPoint& Pt) {
  TCustomDBGrid* grid = Grid();
  // Pick-up happens only on a band PickBorderWidth pixels wide along the edge of the current cell,
  // or of the whole current row when rows are selected.
  if (!grid || !grid->Focused() || !grid->DataLink()->Active() || !CellRectFunc) return false;
  TRect r{};
  if (SingleCellMode()) {
    r = CellRectFunc(grid->Col(), grid->Row());
  } else if (grid->Options().Contains(dgRowSelect) || grid->SelectedRows()->CurrentRowSelected()) {
    TRect first = CellRectFunc(0, grid->Row());
    TRect last = CellRectFunc(grid->ColCount() - 1, grid->Row());
    r = Rect(first.left, first.top, last.right, last.bottom);
  }
  if (r.right <= 0) return false;
  // Example: cell (100,20,180,40) with width 3 gives outer (99,19,181,41) and inner
  // (102,22,178,38). Point (100,30) picks up; (140,30) does not. With no rectangle (selected rows,
  // current row not selected), right stays 0 and the check above refuses.
  InflateRect(&r, 1, 1);
  TRect inner = r;
  InflateRect(&inner, -PickBorderWidth(), -PickBorderWidth());
  return PtInRect(&r, Pt) && !PtInRect(&inner, Pt);
}

bool TkuvDbGrid::AcceptDrag(const TPoint& P, TGridCoord& Coord) {
  TCustomDBGrid* grid = Grid();
  if (grid && MouseCoordFunc && SingleCellMode()) {
    Coord = MouseCoordFunc(P.x, P.y);
    // The grid column minus the fixed columns is the index into Columns. Drops land only on a
    // writable data cell in single-cell mode.
    int index = Coord.X - grid->FixedCols();
    if (index >= 0 && Coord.Y >= grid->FixedRows() && index < grid->Columns()->Count() &&
        CanModifyColumn(grid->Columns()->Items(index)))
      return true;
  }
  return TkuvCustomGrid::AcceptDrag(P, Coord);
}

TRect TkuvDbGrid::FeedbackRect(const TPoint& P) {
  TCustomDBGrid* grid = Grid();
  if (!grid || !MouseCoordFunc) return TRect{};
  TGridCoord g = MouseCoordFunc(P.x, P.y);
  // The rectangle does not depend on writability: TargetFeedback draws it only when AcceptDrag
  // accepted.
  if (g.X >= grid->FixedCols() && g.Y >= grid->FixedRows()) return CellRectFunc(g.X, g.Y);
  return TRect{};
}

void TkuvDbGrid::KeepDragOrigin() {
  TDataSet* ds = DataSet();
  TCustomDBGrid* grid = Grid();
  if (!ds || !grid) return;
  // Saves the record and column the drag started from, so GetData(kSource) and a Delete after a
  // move use that cell even if the current record changed during the drag.
  dragOriginBookmark_ = ds->Active() ? ds->Bookmark() : TBookmarkStr();
  dragOriginColumn_ = grid->SelectedIndex();
}

// ---- visiting records ----

void TkuvDbGrid::VisitRecord(const TBookmarkStr& Bookmark, const std::function<void()>& Action) {
  // Runs Action with the dataset on Bookmark, or where it is when Bookmark is empty. Controls stay
  // disabled meanwhile, and the earlier record and view are restored afterwards.
  TDataSet* ds = DataSet();
  if (!ds) return;
  Busy watch(this, ds);
  ds->DisableControls();
  struct Restore {
    Busy& watch;
    int delta = 0;
    TBookmarkStr saved;
    bool moved = false;
    ~Restore() {
      TDataSet* set = watch.dataSet;
      if (!set) return;  // freed meanwhile
      if (moved && set->Active()) {
        try {
          set->SetBookmark(saved);
          set->MoveBy(-delta);
        } catch (...) {
          // The record the view was on is gone (deleted meanwhile): the view falls back to the
          // first record. A destructor that runs while an exception leaves must not raise.
          try {
            set->First();
          } catch (...) {
          }
        }
      }
      set->EnableControls();
    }
  } restore{watch, 0, TBookmarkStr(), false};
  // Moves the active record to the middle of the buffer and saves that record; restoring it and
  // moving back by delta returns to the original record. Example: BufferCount 11, ActiveRecord 2
  // gives delta 10/2 - 2 = 3.
  restore.delta = (ds->BufferCount() - 1) / 2 - ds->ActiveRecord();
  ds->MoveBy(restore.delta);
  restore.saved = ds->Bookmark();
  // Set only once the bookmark is saved: a failure before this leaves the position alone but still
  // re-enables controls.
  restore.moved = true;
  if (!Bookmark.empty()) ds->SetBookmark(Bookmark);
  Action();
}

// ---- delete, cut, select all ----

void TkuvDbGrid::ClearCell(Integer Col) {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  TField* f = grid->Columns()->Items(Col)->Field();
  // A lookup column is cleared through its key field. Edit may leave the dataset in another state,
  // and then nothing is cleared.
  if (f->FieldKind() == fkLookup) f = ds->FieldByName(f->KeyFields());
  ds->Edit();
  if (ds->State() == dsEdit) f->Clear();
}

void TkuvDbGrid::Delete() {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  if (busy_ || !grid || !ds || !ds->Active()) return;
  // The column comes from a saved drag origin when there is one, otherwise from the current cell.
  // Origin -1 means the drag started with no selected column, so nothing is cleared.
  const Integer origin = dragOriginColumn_;
  const TBookmarkStr originBookmark = origin == kCurrentCell ? TBookmarkStr() : dragOriginBookmark_;
  // deleteCommand_ is true only while WM_CLEAR (the Delete command) is dispatched; only then may
  // whole records be deleted.
  const bool recordsAllowed = deleteCommand_;
  // Whatever happens below, the next Delete starts from the current cell again: a later
  // Delete must not clear a cell of the record a drag once started from.
  dragOriginColumn_ = kCurrentCell;
  dragOriginBookmark_.clear();
  if (origin == -1) return;
  const Integer col = origin == kCurrentCell ? grid->SelectedIndex() : origin;
  const bool colValid = col >= 0 && col < grid->Columns()->Count();
  if (SingleCellMode() && colValid && CanModifyColumn(grid->Columns()->Items(col))) {
    // The drag origin cell is cleared on its own record through VisitRecord, so the current record
    // keeps its value.
    if (!originBookmark.empty() && originBookmark != ds->Bookmark())
      VisitRecord(originBookmark, [&] { ClearCell(col); });
    else
      ClearCell(col);
    return;
  }
  // A cut or a move of one cell never turns into deleting its whole record.
  if (SingleCellMode() && !recordsAllowed) return;
  // Ctrl+Delete sent to the grid makes it delete the current or selected records.
  Word key = VK_DELETE;
  grid->KeyDown(key, TShiftState{ssCtrl});
  // The grid may have been detached while KeyDown ran.
  if (Grid() == grid) grid->SelectedRows()->Refresh();
}

bool TkuvDbGrid::Copy() {
  // A copy asked for while this grid is busy would replace the clipboard with nothing.
  return !busy_ && TkuvCustomGrid::Copy();
}

void TkuvDbGrid::Cut() {
  // A cut while busy would delete without having copied.
  if (!busy_) TkuvCustomGrid::Cut();
}

void TkuvDbGrid::SelectAll() {
  // Selects rows from the first record on, up to SelectLimit. Example: SelectLimit 100 selects
  // records 0..99 and calls DoSelectLimit at n == 100; a dataset of exactly 100 records reaches
  // Eof first and raises no event. SelectLimit 0 selects nothing and calls the event at once.
  if (!CanSelectAll()) return;
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  Busy busy(this, ds);
  HourGlass hourGlass;
  ds->DisableControls();
  const bool autoCalc = ds->AutoCalcFields();
  // Calculated fields are switched off for the walk and restored by Restore, unless the dataset
  // was freed meanwhile.
  ds->SetAutoCalcFields(false);
  struct Restore {
    Busy& busy;
    bool autoCalc;
    ~Restore() {
      if (!busy.dataSet) return;
      busy.dataSet->SetAutoCalcFields(autoCalc);
      busy.dataSet->EnableControls();
    }
  } restore{busy, autoCalc};
  TBookmarkList* rows = grid->SelectedRows();
  rows->Clear();
  ds->First();
  for (Integer n = 0; !ds->Eof(); ++n) {
    if (n == selectLimit_) {
      DoSelectLimit();
      break;
    }
    // Messages are pumped every 64 rows. If the grid or dataset changed meanwhile, the walk stops
    // and Restore still runs.
    if (n > 0 && n % 64 == 0) {
      Application->ProcessMessages();
      if (!busy.Intact(grid)) return;
    }
    rows->SetCurrentRowSelected(true);
    ds->Next();
  }
}

// ---- incoming data ----

void TkuvDbGrid::SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) {
  // Anything but cells, or a transfer while busy, reports that the drop wrote nothing. Kinds other
  // than paste and target are ignored.
  ComPtr<IkuvCells> cells = Data ? Data.As<IkuvCells>() : nullptr;
  if (busy_ || !cells) {
    DropWroteNothing();
    return;
  }
  if (Kind == kPaste)
    PasteCells(cells);
  else if (Kind == kTarget)
    DropCells(cells, Pt);
}

void TkuvDbGrid::PasteCells(const ComPtr<IkuvCells>& Cells) {
  TCustomDBGrid* grid = Grid();
  if (!grid || !grid->DataLink()->Active()) TransferError(dbconsts::SDataSetClosed, this);
  bool accept = true;
  // The handler can veto the paste by setting accept to false.
  if (OnDbBeforePaste) OnDbBeforePaste(this, Cells, accept);
  if (!accept) return;
  grid->SelectedRows()->List()->Clear();
  // One value in single-cell mode goes into the current cell; anything else goes through
  // PasteBlock with selected rows cleared.
  if (SingleCellMode() && Cells->ColCount() == 1 && Cells->RowCount() == 1) {
    SetSelectedCell(Cells->GetValue(0, 0));
    return;
  }
  HourGlass hourGlass;
  PasteBlock(Cells);
}

void TkuvDbGrid::DropCells(const ComPtr<IkuvCells>& Cells, const TPoint& P) {
  TCustomDBGrid* grid = Grid();
  TGridCoord coord;
  if (!grid || !AcceptDrag(P, coord) || Cells->ColCount() < 1 || Cells->RowCount() < 1) {
    DropWroteNothing();
    return;
  }
  // The drop cell becomes the current cell, as a click on it would make it.
  TDataSet* ds = DataSet();
  // Screen rows map to records one to one here, so moving by the row difference reaches the drop
  // record. Example: current row 3 and drop row 5 give MoveBy(2). Only the first value is written.
  ds->MoveBy(coord.Y - grid->Row());
  grid->SetSelectedIndex(coord.X - grid->FixedCols());
  if (!SetSelectedCell(Cells->GetValue(0, 0))) DropWroteNothing();
}

// ---- outgoing data ----

Variant TkuvDbGrid::CellValue(TColumn* Column, const TkuvColumnTextFunc* Text) {
  // Columns without a field take their text from the grid's column text function, or else are
  // null. String fields and fields with OnGetText travel as display text. Empty strings and memos
  // become null, and currency becomes double.
  TField* f = Column->Field();
  if (!f) {
    if (Text && *Text) {
      String s;
      (*Text)(Column, s);
      return Variant(s);
    }
    return Variant::Null();
  }
  const TFieldType type = f->DataType();
  Variant v;
  if (type == ftString || f->OnGetText)
    v = Variant(f->DisplayText());
  else if (IsBinaryType(type))
    // Raw bytes mean nothing to another program: a binary field travels as what the grid shows.
    v = f->IsNull() ? Variant::Null() : Variant(f->DisplayText());
  else
    v = f->AsVariant();
  if (v.IsNull()) return v;
  if ((type == ftString || type == ftBlob || type == ftMemo || type == ftFmtMemo) && VarToStr(v).empty())
    return Variant::Null();
  if (type == ftCurrency) return VarAsType(v, varDouble);
  return v;
}

// Gives the number format a column's values should carry in one output style, and lets
// OnDbDisplayFormat change it. "Text" gives the field's format, or "true;false" texts for a
// boolean. "Biff8" gives date and time patterns, or a currency pattern built from the format
// settings.
Variant TkuvDbGrid::DisplayFormat(TColumn* Column, const String& DisplayStyle) {
  Variant result;
  if (!Column || !Column->Field()) return result;
  TField* f = Column->Field();
  const TFieldType type = f->DataType();
  const char* prop = nullptr;
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftDate:
    case ftTime: case ftDateTime: case ftAutoInc:
      prop = "DisplayFormat";
      break;
    case ftBoolean:
      prop = "DisplayValues";
      break;
    default:
      break;
  }
  String fmt = prop && GetPropInfo(f, prop) ? GetStrProp(f, prop) : String();
  const TFormatSettings& fs = FormatSettings();
  if (fmt.empty()) {
    // Date and time fields without a format use the short-date and long-time settings.
    if (type == ftDate) fmt = fs.ShortDateFormat;
    if (type == ftTime) fmt = fs.LongTimeFormat;
  }
  if (DisplayStyle == "Text") {
    if (type == ftBoolean && fmt.empty()) fmt = trueText_ + ";" + falseText_;
    if (!fmt.empty()) result = Variant(fmt);
  } else if (DisplayStyle == "Biff8") {
    String wide;
    if (type == ftBoolean) fmt.clear();
    // Example: CurrencyDecimals 2, CurrencyFormat 0, NegCurrFormat 0, CurrencyString "$", Locale
    // 0x409 give num "#,##0.00", cur "[$$-409]" and wide "[$$-409]* _(#,##0.00_);[$$-409]*
    // (#,##0.00)". Any DisplayFormat of a currency field is ignored here.
    if (type == ftCurrency) {
      fmt.clear();
      String num = "#,##0";
      if (fs.CurrencyDecimals > 0) num += "." + String(fs.CurrencyDecimals, '0');
      String cur = "[$" + fs.CurrencyString + "-" + IntToHex(fs.Locale, 1) + "]";
      if (fs.CurrencyFormat == 2) cur += " ";
      if (fs.CurrencyFormat == 3) cur = "\\ " + cur;
      String pos = num, neg = "-" + num;
      switch (fs.NegCurrFormat) {
        case 0: case 4: case 14: case 15:
          pos = "_(" + num + "_)";
          neg = "(" + num + ")";
          break;
        default:
          break;
      }
      if (fs.CurrencyFormat == 0 || fs.CurrencyFormat == 2)
        wide = cur + "* " + pos + ";" + cur + "* " + neg;
      else if (fs.CurrencyFormat == 1 || fs.CurrencyFormat == 3)
        wide = pos + cur + ";" + neg + cur;
      else
        wide = num;
    }
    // A date-time field always uses the settings' short date and short time, whatever its
    // DisplayFormat. "AMPM" becomes "AM/PM".
    if (type == ftDateTime) fmt = fs.ShortDateFormat + " " + fs.ShortTimeFormat;
    if (type == ftTime || type == ftDateTime) {
      size_t at = fmt.find("AMPM");
      if (at != String::npos) fmt.replace(at, 4, "AM/PM");
    }
    // A field format wins; the currency pattern is used only when fmt is empty and is sent as a
    // wide string.
    if (!fmt.empty())
      result = Variant(fmt);
    else if (!wide.empty())
      result = Variant(AnsiToWide(wide));
  }
  if (OnDbDisplayFormat) OnDbDisplayFormat(this, Column, DisplayStyle, result);
  return result;
}

// Builds cells from the visible columns (row mode) or the current column (single-cell mode). Their
// rows are the selected records, or the current record when none is selected. Titles come only in
// row mode with CopyHeader, along with alignment, width, font and a display format per output
// style.
ComPtr<IUnknown> TkuvDbGrid::GetData(TkuvKind Kind) {
  TCustomDBGrid* grid = Grid();
  if (!grid || !grid->DataLink()->Active()) TransferError(dbconsts::SDataSetClosed, this);
  if (busy_) return nullptr;
  TDataSet* ds = DataSet();
  // Syncs the cursor and drops bookmarks of deleted records before they are read.
  ds->UpdateCursorPos();
  grid->SelectedRows()->Refresh();
  bool headed = CopyHeader();
  const bool rowMode = !SingleCellMode();
  TDBGridColumns* columns = grid->Columns();
  std::vector<TColumn*> copied;
  if (rowMode) {
    for (int i = 0; i < columns->Count(); ++i)
      if (ColumnVisible(columns->Items(i))) copied.push_back(columns->Items(i));
  } else {
    int index = grid->SelectedIndex();
    if (index >= 0 && index < columns->Count() && ColumnVisible(columns->Items(index)))
      copied.push_back(columns->Items(index));
  }
  const Integer n = static_cast<Integer>(copied.size());
  if (n == 0) return nullptr;
  std::vector<const TkuvColumnTextFunc*> texts(n, nullptr);
  // A probe with lParam 0 asks whether the grid offers column texts at all; only field-less
  // columns then ask for their own function.
  if (grid->Perform(ZvGetGridFunc, kuvGridFuncColumnText, 0) != 0)
    for (Integer i = 0; i < n; ++i)
      if (!copied[i]->Field())
        texts[i] = reinterpret_cast<const TkuvColumnTextFunc*>(
            grid->Perform(ZvGetGridFunc, kuvGridFuncColumnText, reinterpret_cast<LPARAM>(copied[i])));

  const std::vector<TBookmarkStr> selected = [&] {
    std::vector<TBookmarkStr> list;
    TBookmarkList* rows = grid->SelectedRows();
    for (int r = 0; r < rows->Count(); ++r) list.push_back(rows->Items(r));
    return list;
  }();
  const Integer rowCount = selected.empty() ? 1 : static_cast<Integer>(selected.size());
  if (!rowMode) headed = false;
  // When headed, headedCells and cells are the same object.
  TkuvHeadedCells* headedCells = headed ? new TkuvHeadedCells(n, rowCount) : nullptr;
  TkuvColumnarCells* cells = headed ? headedCells : new TkuvColumnarCells(n, rowCount);
  ComPtr<IUnknown> result(cells->AsUnknown());
  // busy_ is set from here on, so other commands refuse while messages are pumped below.
  Busy busy(this, ds);

  if (!selected.empty()) {
    HourGlass hourGlass;
    bool intact = true;
    VisitRecord(TBookmarkStr(), [&] {
      for (Integer r = 0; r < rowCount && intact; ++r) {
        ds->SetBookmark(selected[r]);
        for (Integer i = 0; i < n; ++i) cells->SetValue(i, r, CellValue(copied[i], texts[i]));
        // Messages are pumped at rows 0, 64, 128 and so on, and the watch is checked after each.
        if (r % 64 == 0) {
          Application->ProcessMessages();
          intact = busy.Intact(grid);
        }
      }
    });
    // The grid or its dataset went away while messages were pumped: nothing is copied.
    if (!intact) return nullptr;
  } else if (rowMode) {
    for (Integer i = 0; i < n; ++i) cells->SetValue(i, 0, CellValue(copied[i], texts[i]));
  } else if (Kind == kSource && !dragOriginBookmark_.empty() && dragOriginBookmark_ != ds->Bookmark()) {
    VisitRecord(dragOriginBookmark_, [&] { cells->SetValue(0, 0, CellValue(copied[0], texts[0])); });
  } else {
    cells->SetValue(0, 0, CellValue(copied[0], texts[0]));
    // After a plain copy, a following Delete (as in a cut) acts on the current cell, not an older
    // drag origin.
    if (Kind == kCopy) dragOriginColumn_ = kCurrentCell;
  }

  for (Integer i = 0; i < n; ++i) {
    cells->SetAlignment(i, copied[i]->Alignment());
    cells->SetWidth(i, copied[i]->Width());
    if (headed) headedCells->SetTitle(i, copied[i]->Title()->Caption());
  }
  cells->SetFont(grid->Font());

  // Each distinct DisplayStyle of the output formats gets one display format per column.
  std::vector<String> styles;
  TkuvFormatList* list = FormatList(Kind);
  for (int k = 0; k < list->Count(); ++k) {
    auto* format = dynamic_cast<TkuvOutCustomFormat*>(list->GetFormat(k));
    if (!format || format->DisplayStyle().empty()) continue;
    if (std::find(styles.begin(), styles.end(), format->DisplayStyle()) == styles.end())
      styles.push_back(format->DisplayStyle());
  }
  for (const String& style : styles)
    for (Integer i = 0; i < n; ++i) cells->SetDisplayFormat(i, style, DisplayFormat(copied[i], style));
  return result;
}

// ---- window procedure ----

bool TkuvDbGrid::DispatchMessage(TMessage& Message) {
  // Paste-error messages are handled first.
  if (PasteErrorsMessage(Message)) return true;
  switch (Message.Msg) {
    case WM_CLEAR: {
      // Reset clears the flag when dispatch ends, even when it throws.
      deleteCommand_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{deleteCommand_};
      return TkuvCustomGrid::DispatchMessage(Message);
    }
    case CM_MOUSEWHEEL:
      CMMouseWheel(Message);
      return true;
    default:
      return TkuvCustomGrid::DispatchMessage(Message);
  }
}

void TkuvDbGrid::WndProc(TMessage& Message) {
  // Without a grid or dataset every message goes straight to the base.
  if (!Grid() || !DataSet()) {
    TkuvCustomGrid::WndProc(Message);
    return;
  }
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      WMLButtonDown(Message);
      return;
    case WM_RBUTTONDOWN:
      WMRButtonDown(Message);
      return;
    case WM_VSCROLL:
      if (WMVScroll(Message)) return;
      break;
    default:
      break;
  }
  TkuvCustomGrid::WndProc(Message);
}

// With dgCtrlSelect, a plain click on a data row in a multi-select grid clears the selection and
// is passed on as a Ctrl-click. Afterwards the row is deselected again unless it is a Shift-click
// with an anchor under dgShiftSelect.
void TkuvDbGrid::WMLButtonDown(TMessage& Message) {
  TCustomDBGrid* grid = Grid();
  bool deselectAfter = false;
  if (dbGridOptions_.Contains(dgCtrlSelect) && !(Message.WParam & MK_CONTROL) &&
      grid->Options().Contains(dgMultiSelect) && grid->DataLink()->Active() && MouseCoordFunc) {
    // Coordinates are sign-extended, since points left of or above the client area are negative.
    const int x = static_cast<int16_t>(Message.LParam & 0xFFFF);
    const int y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
    TGridCoord g = MouseCoordFunc(x, y);
    if (g.X >= 0 && g.Y >= grid->FixedRows()) {
      // The grid treats the click as a Ctrl-click, which toggles the clicked row alone.
      Message.WParam |= MK_CONTROL;
      if (grid->SelectedRows()->Count() > 0) grid->SelectedRows()->Clear();
      deselectAfter = !(dbGridOptions_.Contains(dgShiftSelect) && !shiftAnchor_.empty() &&
                        (Message.WParam & MK_SHIFT));
    }
  }
  TkuvCustomGrid::WndProc(Message);
  if (Grid() != grid || !grid->DataLink()->Active()) return;
  TBookmarkList* rows = grid->SelectedRows();
  if (deselectAfter) rows->SetCurrentRowSelected(false);
  if (grid->Options().Contains(dgMultiSelect) && (Message.WParam & MK_CONTROL) && grid->HandleAllocated()) {
    // After a Ctrl-click the whole width of the current row (INT_MAX as last column) is
    // invalidated.
    TRect row = grid->BoxRect(0, grid->Row(), INT_MAX, grid->Row());
    InvalidateRect(grid->Handle(), &row, FALSE);
  }
  // A newly selected row becomes the shift anchor; a Shift-click with an anchor selects the range;
  // any other case drops the anchor.
  if (dbGridOptions_.Contains(dgShiftSelect) && grid->Options().Contains(dgMultiSelect) &&
      rows->CurrentRowSelected()) {
    TBookmarkStr clicked = DataSet()->Bookmark();
    if ((Message.WParam & MK_SHIFT) && !shiftAnchor_.empty())
      SelectShiftRange(clicked);
    else
      shiftAnchor_ = clicked;
  } else {
    shiftAnchor_.clear();
  }
}

// Selects every record from the shift anchor to the clicked (current) record, in dataset
// order, up to SelectLimit records; the clicked record stays current at its screen row.
void TkuvDbGrid::SelectShiftRange(const TBookmarkStr& Clicked) {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  TBookmarkList* rows = grid->SelectedRows();
  // d > 0 means the clicked record lies after the anchor. The walk then steps backwards inserting
  // at the front, and forwards appending when d < 0, so the list stays in dataset order.
  const int d = std::clamp(rows->Compare(Clicked, shiftAnchor_), -1, 1);
  if (d == 0) return;
  TGridDataLink* link = grid->DataLink();
  ds->DisableControls();
  struct Restore {
    TDataSet* ds;
    bool autoCalc;
    ~Restore() {
      ds->SetAutoCalcFields(autoCalc);
      ds->EnableControls();
    }
  } restore{ds, ds->AutoCalcFields()};
  ds->SetAutoCalcFields(false);
  const int active = link->ActiveRecord();
  TStringList* list = rows->List();
  list->Clear();
  // Example: anchor at record 3, click on record 6 collects 5, 4, 3, giving [3,4,5,6] with moved
  // 3; MoveBy(3) then returns to record 6.
  list->Add(Clicked);
  int moved = 0;
  TBookmarkStr s;
  do {
    // The walk stops at Bof or Eof, where a full step is no longer possible.
    if (ds->MoveBy(-d) != -d) break;
    moved += d;
    s = ds->Bookmark();
    if (s.empty()) break;
    if (d < 0)
      list->Add(s);
    else
      list->Insert(0, s);
    if (list->Count() == selectLimit_) {
      DoSelectLimit();
      break;
    }
  } while (ds->CompareBookmarks(s, shiftAnchor_) != 0);
  ds->MoveBy(moved);
  // The moves may have scrolled the buffer. These moves and SetActiveRecord put the clicked record
  // back at buffer position active.
  if (link->ActiveRecord() < active)
    ds->MoveBy(-active);
  else if (link->ActiveRecord() > active)
    ds->MoveBy(grid->VisibleRowCount() - active - 1);
  link->SetActiveRecord(active);
}

void TkuvDbGrid::WMRButtonDown(TMessage&) {
  // A right click never moves the current cell or changes the selected rows; it only
  // focuses the grid.
  TCustomDBGrid* grid = Grid();
  // An in-place editor that already has focus counts as focused, so focus is not taken away from
  // it.
  bool editorFocused = grid->InplaceEditor() && grid->InplaceEditor()->Focused();
  if (!grid->Focused() && !editorFocused && grid->CanFocus() && !grid->ComponentState().Contains(csDesigning))
    grid->SetFocus();
}

bool TkuvDbGrid::FocusCheck() {
  TCustomDBGrid* grid = Grid();
  // At design time or when the grid cannot take focus, scrolling goes on without focus.
  if (!grid->CanFocus() || grid->ComponentState().Contains(csDesigning)) return true;
  if (!grid->Focused()) grid->SetFocus();
  return grid->Focused() || (grid->InplaceEditor() && grid->InplaceEditor()->Focused());
}

// With dgSmoothScroll, handles line, page and thumb-track scrolls by moving the dataset itself;
// returns false to leave the message to the grid.
bool TkuvDbGrid::WMVScroll(TMessage& Message) {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  TGridDataLink* link = grid->DataLink();
  if (!link->Active()) return false;
  const int v = grid->VisibleRowCount();
  int delta = 0, a = -1;
  switch (static_cast<int>(LOWORD(Message.WParam))) {
    case SB_LINEUP: delta = -1; break;
    case SB_LINEDOWN: delta = 1; break;
    case SB_PAGEUP:
      a = link->ActiveRecord();
      // Example: v 10, a 3 gives delta -13, 10 rows above the view's top. Then MoveBy(3) makes the
      // current record move up exactly 10 at the same screen row.
      delta = -v - a;
      break;
    case SB_PAGEDOWN:
      a = link->ActiveRecord();
      // Example: v 10, a 3 gives delta 16, the last row of the next page. Then MoveBy(3 - 9) ends
      // 10 records down at the same screen row.
      delta = 2 * v - 1 - a;
      break;
    case SB_THUMBTRACK:
      if (ds->IsSequenced()) {
        // The 32-bit track position: the message's 16 bits turn negative above 32,767.
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        int pos = grid->HandleAllocated() && GetScrollInfo(grid->Handle(), SB_VERT, &si)
                      ? si.nTrackPos
                      : static_cast<Smallint>(HIWORD(Message.WParam));
        // Example: track position 50 with RecNo 40 moves by 10; 1 or less goes first, RecordCount
        // or more goes last.
        if (pos <= 1)
          ds->First();
        else if (pos >= ds->RecordCount())
          ds->Last();
        else if (ds->RecNo() != pos)
          delta = pos - ds->RecNo();
      }
      break;
    default:
      break;
  }
  if (delta == 0 || !dbGridOptions_.Contains(dgSmoothScroll) || !FocusCheck()) return false;
  // Line scrolls and thumb tracking move the dataset directly.
  if (a < 0) {
    ds->MoveBy(delta);
    return true;
  }
  // Updates are held, so the intermediate jump is never painted.
  grid->BeginUpdate();
  struct End {
    TCustomDBGrid* grid;
    ~End() { grid->EndUpdate(); }
  } end{grid};
  const int m = ds->MoveBy(delta);
  if (delta > 0) {
    // At Eof or Bof the correction is clipped to 0 or less, or 0 or more, so the dataset stays on
    // the last or first record.
    if (ds->Eof())
      ds->MoveBy(std::max(0, a - v + 1 + delta - m));
    else
      ds->MoveBy(a - v + 1);
  } else {
    if (ds->Bof())
      ds->MoveBy(std::min(0, a - delta + m));
    else
      ds->MoveBy(a);
  }
  return true;
}

// Repeats the control's wheel handling: OnMouseWheel first, then the accumulated delta taken in
// 120-unit notches with OnMouseWheelDown or OnMouseWheelUp. Unhandled notches scroll through
// WM_VSCROLL so smooth scrolling applies, and an unhandled message goes to the parent.
void TkuvDbGrid::CMMouseWheel(TMessage& Message) {
  TCustomDBGrid* grid = Grid();
  Message.Result = 0;
  if (!grid) return;
  const TShiftState shift = TShiftState::FromInt(LOWORD(Message.WParam));
  const int wheelDelta = static_cast<Smallint>(HIWORD(Message.WParam));
  const TPoint pos = LParamToPoint(Message.LParam);
  bool handled = false;
  if (grid->OnMouseWheel) grid->OnMouseWheel(grid, shift, wheelDelta, pos, handled);
  if (!handled) {
    int acc = grid->WheelAccumulator() + wheelDelta;
    while (std::abs(acc) >= kWheelNotch) {
      const bool down = acc < 0;
      acc += down ? kWheelNotch : -kWheelNotch;
      grid->SetWheelAccumulator(acc);
      if (down && grid->OnMouseWheelDown) grid->OnMouseWheelDown(grid, shift, pos, handled);
      if (!down && grid->OnMouseWheelUp) grid->OnMouseWheelUp(grid, shift, pos, handled);
      TDataSet* ds = DataSet();
      if (!handled && ds && ds->Active()) {
        // Ctrl or a WheelScrollLines of -1 (page-per-notch) scrolls a page; otherwise a line.
        // Example: delta -240 from 0 gives two down notches.
        const bool page = shift.Contains(ssCtrl) || Mouse->WheelScrollLines() == -1;
        const int code = page ? (down ? SB_PAGEDOWN : SB_PAGEUP) : (down ? SB_LINEDOWN : SB_LINEUP);
        grid->Perform(WM_VSCROLL, code, 0);
        handled = true;
      }
      // An event handler may detach the grid; nothing else is touched then.
      if (Grid() != grid) return;
    }
    grid->SetWheelAccumulator(acc);
  }
  if (handled)
    Message.Result = 1;
  else if (grid->Parent())
    Message.Result = grid->Parent()->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}
