// TkuvDbGrid: the controller for the data-aware grid (TCustomDBGrid and descendants). It
// copies and drags the selected records, or the current cell, as a columnar cells table with
// per-column display formats; drops one value onto a modifiable cell; deletes the current
// cell or the selected records; selects all records up to a limit; and adds row selection
// with Ctrl and Shift, smooth scrolling and wheel handling to the grid.
//
// The controller reaches the dataset only through the grid: its data link, its selected-row
// bookmarks and its Columns. Owned by the form it is placed on; main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "cells/cells.h"
#include "db/dbgrids.h"
#include "grids/custom_grid.h"

enum TkuvDbGridOption { dgCtrlSelect, dgShiftSelect, dgSmoothScroll };
using TkuvDbGridOptions = TSet<TkuvDbGridOption>;
extern const TEnumInfo TkuvDbGridOptionInfo;

// The text a grid supplies for a column that has no field.
using TkuvColumnTextFunc = std::function<void(TColumn* Column, String& Text)>;

using TkuvDbBeforePasteEvent =
    std::function<void(TObject* Sender, const ComPtr<IkuvCells>& Cells, bool& Accept)>;
using TkuvDbBeforeSetCellEvent = std::function<void(TObject* Sender, TColumn* Column, Variant& Value,
                                                    String& Text, bool SingleCell, bool& SetCell)>;
using TkuvDbDisplayFormatEvent = std::function<void(TObject* Sender, TColumn* Column,
                                                    const String& DisplayStyle, Variant& DisplayFormat)>;
using TkuvDbFirstPasteErrorEvent = std::function<void(TObject* Sender, bool& Suppress, bool& Cancel)>;
using TkuvDbPasteErrorsLockedEvent = std::function<void(TObject* Sender, bool& Replace)>;
using TkuvDbPasteErrorsLostEvent = std::function<void(TObject* Sender, Integer Count)>;
using TkuvDbSetErrorEvent = std::function<void(TObject* Sender, Exception& E, bool SingleCell)>;

// ZvGetGridFunc: a grid that lays out or labels its cells its own way answers it with the
// address of a function object it owns (0 leaves the standard one in use):
//   WParam 1, LParam 0: a TkuvCellRectFunc*;   WParam 2, LParam 0: a TkuvMouseCoordFunc*;
//   WParam 4, LParam 0: non-zero when it supplies texts for columns without a field;
//   WParam 4, LParam a TColumn*: a TkuvColumnTextFunc* for that column, 0 for none.
constexpr WPARAM kuvGridFuncCellRect = 1;
constexpr WPARAM kuvGridFuncMouseCoord = 2;
constexpr WPARAM kuvGridFuncColumnText = 4;

class TkuvCellsDataSet;

class TkuvDbGrid : public TkuvCustomGrid {
  KUV_CLASS(TkuvDbGrid, TkuvCustomGrid)
 public:
  explicit TkuvDbGrid(TComponent* AOwner);
  ~TkuvDbGrid() override;
  static void Publish(TPublisher<TkuvDbGrid>& p);

  // ---- virtual operations ----
  bool CanCopy() override;
  bool CanDelete() override;
  bool CanPaste() override;
  bool CanPickUp(const TPoint& Pt) override;
  bool CanSelectAll() override;
  bool Copy() override;
  void Cut() override;
  void Delete() override;
  TClass GetControlClass() override;
  ComPtr<IUnknown> GetData(TkuvKind Kind) override;
  void GetDefaultFormats(TkuvDirection Direction, TStrings* List) override;
  void KeepDragOrigin() override;
  void SelectAll() override;
  void SetControl(TWinControl* Value) override;
  void SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) override;
  void WndProc(TMessage& Message) override;
  bool AcceptDrag(const TPoint& P, TGridCoord& Coord) override;
  TRect FeedbackRect(const TPoint& P) override;

  // ---- incoming data ----
  // The block paste of Cells into the dataset (one new record per pasted row), or one value
  // into the selected cell when both are a single cell.
  virtual void PasteCells(const ComPtr<IkuvCells>& Cells);
  // Writes the first value of Cells into the modifiable cell under P.
  virtual void DropCells(const ComPtr<IkuvCells>& Cells, const TPoint& P);
  // Writes Value into the grid's selected cell: as a variant when its type fits the field,
  // else as text through the field's own conversion. False when nothing was written.
  virtual bool SetSelectedCell(const Variant& Value);

  // ---- outgoing data ----
  // The display format of Column's values under DisplayStyle ("Text", "Biff8" or another
  // style, through OnDbDisplayFormat); Unassigned for none.
  Variant DisplayFormat(TColumn* Column, const String& DisplayStyle);

  // ---- selection and geometry ----
  // Visits the record of Bookmark, runs Action there and comes back to the same record at the
  // same screen row (or to the first record when that fails), with the controls disabled.
  void VisitRecord(const TBookmarkStr& Bookmark, const std::function<void()>& Action);
  // The grid's dataset, nil without a grid or data link.
  TDataSet* DataSet() const;
  // Nil while the grid is being destroyed (its last messages reach the base controller only).
  TCustomDBGrid* Grid() const { return dynamic_cast<TCustomDBGrid*>(Control()); }
  bool GridNotEmpty() const;
  // No selected rows and no dgRowSelect; otherwise the grid is in row mode.
  bool SingleCellMode() const;
  bool CanModifyGrid() const;
  bool CanModifyColumn(TColumn* Column) const;
  bool CanModifyCell() const;
  bool ColumnVisible(TColumn* Column) const;
  void DoSelectLimit();
  // The true and false texts of Field: its own DisplayValues for a boolean field that has
  // them, else the controller's.
  void BoolFieldDisplayValue(TField* Field, String& TrueText, String& FalseText) const;

  // ---- properties ----
  const String& BoolDisplayValues() const { return boolDisplayValues_; }
  void SetBoolDisplayValues(const String& Value);
  TkuvDbGridOptions DbGridOptions() const { return dbGridOptions_; }
  void SetDbGridOptions(TkuvDbGridOptions Value) { dbGridOptions_ = Value; }
  Integer SelectLimit() const { return selectLimit_; }
  void SetSelectLimit(Integer Value) { selectLimit_ = Value; }
  TStrings* TitleAliases() const { return titleAliases_.get(); }
  void SetTitleAliases(TStrings* Value) {
    if (Value)
      titleAliases_->Assign(*Value);
    else
      titleAliases_->Clear();
  }
  const String& TrueText() const { return trueText_; }
  const String& FalseText() const { return falseText_; }
  const TBookmarkStr& DragOriginBookmark() const { return dragOriginBookmark_; }
  Integer DragOriginColumn() const { return dragOriginColumn_; }
  const TBookmarkStr& ShiftAnchor() const { return shiftAnchor_; }

  TkuvDbBeforePasteEvent OnDbBeforePaste;
  TkuvDbBeforeSetCellEvent OnDbBeforeSetCell;
  TkuvDbDisplayFormatEvent OnDbDisplayFormat;
  TkuvDbFirstPasteErrorEvent OnDbFirstPasteError;
  TNotifyEvent OnDbPasteErrors;
  TkuvDbPasteErrorsLockedEvent OnDbPasteErrorsLocked;
  TNotifyEvent OnDbSelectLimit;
  TkuvDbSetErrorEvent OnDbSetError;

  // ---- block paste and paste errors ----
  // Sets the lookup Field by its displayed Value: its key field gets the key of the lookup
  // record that shows Value. False when none does, or Field is not a single-key lookup.
  bool SetLookupField(TField* Field, const Variant& Value, bool PartialKey);
  // Makes the paste-errors dataset of Cells (the rows a paste could not store, its fields
  // labelled with Titles), replacing the current one unless OnDbPasteErrorsLocked keeps it:
  // true when made.
  bool InitPasteErrors(const ComPtr<IkuvCells>& Cells, const TkuvStrArr& Titles = {});
  // Forgets the current paste-errors dataset and has it freed once the grid's posted message
  // comes round, after whatever uses it now has returned.
  void FreeAndNilPasteErrors();
  TkuvCellsDataSet* PasteErrors() const { return pasteErrors_; }
  // The last block paste: the rows stored; the reason of each row it could not store, in the
  // order of the rows its cells keep after the title row; the titles it read.
  Integer LastPastedCount() const { return lastPastedCount_; }
  const std::vector<String>& LastPasteErrors() const { return lastPasteErrors_; }
  const TkuvStrArr& LastPasteTitles() const { return lastPasteTitles_; }
  // Raised with their number when failed rows are not kept (OnDbPasteErrorsLocked kept the
  // dataset shown), so that no row is dropped unreported.
  TkuvDbPasteErrorsLostEvent OnDbPasteErrorsLost;

 protected:
  bool DispatchMessage(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The value of column Column in the current record.
  Variant CellValue(TColumn* Column, const TkuvColumnTextFunc* Text);
  // Clears cell Col of the current record (the key field of a lookup), leaving the record in
  // edit state for the grid to post.
  void ClearCell(Integer Col);
  // The block paste proper (every pasted row a new record), after PasteCells has checked the
  // grid and asked OnDbBeforePaste.
  virtual void PasteBlock(const ComPtr<IkuvCells>& Cells);
  // Writes one pasted value into Column's field of the new record (by type or as text).
  void SetBlockCell(TColumn* Column, Variant Value);
  // The row loop of the block paste; true when failed rows are left for the paste errors.
  bool PasteRows(const ComPtr<IkuvCells>& Cells, Integer FirstRow,
                 const std::vector<std::pair<Integer, TColumn*>>& Written);
  // ZvGetPasteErrors, ZvFreePasteErrors and ZvDeferFreePasteErrors; false for other messages.
  bool PasteErrorsMessage(TMessage& Message);
  void PasteErrorsRemoved(TComponent* AComponent);

  // Message handlers.
  void CMMouseWheel(TMessage& Message);
  void WMLButtonDown(TMessage& Message);
  void WMRButtonDown(TMessage& Message);
  bool WMVScroll(TMessage& Message);

  // Cell geometry in use: the grid's own or what it handed over through ZvGetGridFunc.
  TkuvCellRectFunc CellRectFunc;
  TkuvMouseCoordFunc MouseCoordFunc;

 private:
  // Marks an operation (Select All, a copy) running on this controller; a second one asked
  // for from a message pumped meanwhile is refused. Cleared on exit whatever happens.
  struct Busy;
  bool FocusCheck();
  void SelectShiftRange(const TBookmarkStr& Clicked);

  String boolDisplayValues_;
  TkuvDbGridOptions dbGridOptions_;
  Integer selectLimit_ = 100;
  std::unique_ptr<TStringList> titleAliases_;
  String trueText_, falseText_;
  TBookmarkStr dragOriginBookmark_;
  Integer dragOriginColumn_ = 0;
  TBookmarkStr shiftAnchor_;
  bool busy_ = false;
  std::vector<Busy*> watched_;
  // Set while the Delete command runs: only it may fall back to deleting the current record
  // when the current cell cannot be cleared; a cut or a move clears cells only.
  bool deleteCommand_ = false;
  TkuvCellsDataSet* pasteErrors_ = nullptr;
  // Paste-errors datasets whose deferred freeing this controller posted.
  std::vector<TkuvCellsDataSet*> deferredFree_;
  std::vector<String> lastPasteErrors_;
  TkuvStrArr lastPasteTitles_;
  Integer lastPastedCount_ = 0;
};
