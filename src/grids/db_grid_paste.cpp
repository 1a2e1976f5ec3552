// TkuvDbGrid's incoming side: the block paste of cells into the grid's dataset, lookups by
// displayed value, and the paste-errors dataset made of the rows that could not be stored.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "db/sqlite_dataset.h"
#include "grids/cells_dataset.h"
#include "grids/db_grid.h"
#include "transfer/transfer_error.h"
#include "vcl/forms.h"

using namespace dbconsts;

const char* const SPasteNotTried = "Not pasted: the paste stopped at an earlier row";

namespace {

// Whether a value of V's type is assigned to a field of type T as it is (else as text).
bool Fits(const Variant& V, TFieldType T) {
  switch (V.VType()) {
    case varInteger: return T == ftInteger || T == ftFloat || T == ftCurrency || T == ftBCD;
    case varDouble: case varCurrency: return T == ftFloat || T == ftCurrency || T == ftBCD;
    case varDate: return T == ftDate || T == ftTime || T == ftDateTime;
    case varOleStr: case varString: return T == ftString || T == ftBlob || T == ftMemo || T == ftFmtMemo;
    case varBoolean: return T == ftBoolean;
    default: return false;
  }
}

// Whether V is a whole number whose text an integer field would read back as the same number
// (below 1e15 a double's text is its plain digits), so that it can be written as a number.
bool WholeNumberForIntegerField(const Variant& V, TFieldType T) {
  if (T != ftSmallint && T != ftInteger && T != ftWord && T != ftLargeint) return false;
  if (V.VType() != varDouble) return false;
  double d = VarAsDouble(V);
  return std::fabs(d) < 1e15 && d == std::floor(d);
}

bool Editing(TDataSet* DataSet) { return DataSet->State() == dsEdit || DataSet->State() == dsInsert; }

constexpr const char* kPasteSavepoint = "kuv_paste";
constexpr const char* kRowSavepoint = "kuv_paste_row";

// The transaction of one block paste on a dataset that has them: the whole paste in a
// transaction (or a savepoint inside the application's own), and a savepoint per row.
class PasteTransaction {
 public:
  explicit PasteTransaction(TDataSet* DataSet) : db_(dynamic_cast<TSQLiteDataSet*>(DataSet)) {
    if (db_ && !db_->Connected()) db_ = nullptr;
    if (!db_) return;
    nested_ = db_->InTransaction();
    if (nested_)
      db_->Savepoint(kPasteSavepoint);
    else
      db_->StartTransaction();
    open_ = true;
  }
  ~PasteTransaction() {
    if (!open_) return;
    try {
      Finish(true);
    } catch (const Exception&) {
    }
  }
  PasteTransaction(const PasteTransaction&) = delete;
  PasteTransaction& operator=(const PasteTransaction&) = delete;

  bool Active() const { return db_ != nullptr; }
  void BeginRow() {
    if (db_) db_->Savepoint(kRowSavepoint);
  }
  // Keeps the row (Keep) or undoes what it wrote.
  void EndRow(bool Keep) {
    if (!db_) return;
    if (!Keep) db_->RollbackToSavepoint(kRowSavepoint);
    db_->ReleaseSavepoint(kRowSavepoint);
  }
  // Commits, or undoes the whole paste (Undo).
  void Finish(bool Undo) {
    if (!open_) return;
    open_ = false;
    if (nested_) {
      if (Undo) db_->RollbackToSavepoint(kPasteSavepoint);
      db_->ReleaseSavepoint(kPasteSavepoint);
    } else if (Undo) {
      db_->Rollback();
    } else {
      db_->Commit();
    }
  }

 private:
  TSQLiteDataSet* db_;
  bool nested_ = false;
  bool open_ = false;
};

}  // namespace

// ---- writing values ----

bool TkuvDbGrid::SetLookupField(TField* Field, const Variant& Value, bool PartialKey) {
  if (!Field || !Field->Lookup() || Value.IsEmpty() || !Field->LookupDataSet() || !Field->DataSet()) return false;
  if (Field->LookupKeyFields().find(';') != String::npos) return false;
  TDataSet* lookup = Field->LookupDataSet();
  TLocateOptions options{loCaseInsensitive};
  if (PartialKey) options = options + TLocateOptions{loPartialKey};
  if (!lookup->Locate(Field->LookupResultField(), Value, options)) return false;
  Field->DataSet()->FieldByName(Field->KeyFields())->SetValue(lookup->FieldByName(Field->LookupKeyFields())->Value());
  return true;
}

void TkuvDbGrid::SetBlockCell(TColumn* Column, Variant Value) {
  TField* field = Column->Field();
  if (Value.IsEmpty()) Value = Variant::Null();
  if (field->ReadOnly() || Value.IsNull()) return;
  String text;
  // Numbers of a workbook are doubles: a whole one goes to an integer field as a number, with
  // the same range check and result as its text, without making and parsing that text (unless
  // a handler is to see the text).
  const bool asNumber =
      !OnDbBeforeSetCell && !field->OnSetText && WholeNumberForIntegerField(Value, field->DataType());
  if (!asNumber && !Fits(Value, field->DataType())) {
    if (Value.VType() == varBoolean) {
      String t, f;
      BoolFieldDisplayValue(field, t, f);
      text = VarAsBoolean(Value) ? t : f;
    } else {
      text = VarToStr(Value);
    }
  }
  bool setCell = true;
  if (OnDbBeforeSetCell) OnDbBeforeSetCell(this, Column, Value, text, false, setCell);
  if (!setCell) return;
  if (field->Lookup()) {
    // A value the lookup does not know fails the row rather than leaving the key empty.
    if (!SetLookupField(field, Value, false))
      DatabaseErrorFmt(dbconsts::SLookupValueNotFound, {VarToStr(Value), field->DisplayName()}, DataSet());
  } else if (!text.empty()) {
    field->SetText(text);
  } else {
    field->SetValue(Value);
  }
}

// ---- the block paste ----

void TkuvDbGrid::PasteBlock(const ComPtr<IkuvCells>& Cells) {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = DataSet();
  lastPasteErrors_.clear();
  lastPasteTitles_.clear();
  lastPastedCount_ = 0;

  // The grid's columns that can take values, under their titles.
  std::vector<TColumn*> columns;
  TStringList captions;
  for (int c = 0; c < grid->Columns()->Count(); ++c) {
    TColumn* column = grid->Columns()->Items(c);
    if (!column->Field() || !ColumnVisible(column)) continue;
    columns.push_back(column);
    captions.Add(column->Title()->Caption());
  }

  // Pasted columns go to the columns of the same title (through the aliases), or by position
  // when any title finds no column.
  ComPtr<IkuvHeadedCells> headed = Cells.As<IkuvHeadedCells>();
  const Integer colCount = Cells->ColCount();
  if (!headed && Cells->RowCount() == 0) return;
  std::vector<int> map(static_cast<size_t>(colCount), -1);
  TkuvStrArr titles;
  bool allMatched = true;
  for (Integer i = 0; i < colCount && allMatched; ++i) {
    String title;
    if (headed) {
      title = headed->GetTitle(i);
    } else {
      Variant v = Cells->GetValue(i, 0);
      if (!v.IsNull() && !v.IsEmpty()) title = VarToStr(v);
    }
    titles.push_back(title);
    int alias = TitleAliases()->IndexOfName(title);
    if (alias >= 0) title = TitleAliases()->ValueFromIndex(alias);
    int k = captions.IndexOf(title);
    if (k < 0)
      allMatched = false;
    else
      map[static_cast<size_t>(i)] = k;
  }
  std::vector<std::pair<Integer, TColumn*>> written;
  if (allMatched) {
    for (Integer i = 0; i < colCount; ++i) written.emplace_back(i, columns[static_cast<size_t>(map[static_cast<size_t>(i)])]);
  } else {
    for (Integer i = 0; i < std::min<Integer>(colCount, static_cast<Integer>(columns.size())); ++i)
      written.emplace_back(i, columns[static_cast<size_t>(i)]);
  }
  // The paste-errors fields are labelled with the pasted titles, or when the first row was
  // data, with the titles of the columns the values went to.
  if (headed) {
    titles.resize(static_cast<size_t>(colCount));
    for (Integer i = 0; i < colCount; ++i) titles[static_cast<size_t>(i)] = headed->GetTitle(i);
  } else if (!allMatched) {
    titles.assign(static_cast<size_t>(colCount), String());
    for (auto& [i, column] : written) titles[static_cast<size_t>(i)] = column->Title()->Caption();
  }
  const Integer firstRow = allMatched && !headed ? 1 : 0;
  lastPasteTitles_ = titles;

  bool errorsOccurred = false;
  {
    const bool autoCalc = ds->AutoCalcFields();
    ds->DisableControls();
    ds->SetAutoCalcFields(false);
    struct Restore {
      TDataSet* ds;
      bool autoCalc;
      ~Restore() {
        ds->SetAutoCalcFields(autoCalc);
        ds->EnableControls();
      }
    } restore{ds, autoCalc};
    errorsOccurred = PasteRows(Cells, firstRow, written);
  }
  if (errorsOccurred) {
    if (InitPasteErrors(Cells, titles)) {
      if (OnDbPasteErrors) OnDbPasteErrors(this);
    } else if (OnDbPasteErrorsLost) {
      OnDbPasteErrorsLost(this, static_cast<Integer>(lastPasteErrors_.size()));
    }
  }
}

bool TkuvDbGrid::PasteRows(const ComPtr<IkuvCells>& Cells, Integer FirstRow,
                           const std::vector<std::pair<Integer, TColumn*>>& Written) {
  TDataSet* ds = DataSet();
  TStringList* posted = Grid()->SelectedRows()->List();
  bool suppress = false, cancel = false, errorsOccurred = false, ended = false;
  PasteTransaction transaction(ds);
  const bool atEnd = ds->Eof();
  // Reports a failed row as the application asked for it.
  auto report = [&](Exception& e) {
    if (OnDbSetError) {
      try {
        OnDbSetError(this, e, false);
      } catch (Exception& raised) {
        Application->ShowException(raised);
      }
    } else if (!suppress) {
      Application->ShowException(e);
    }
  };

  Integer i = FirstRow;
  try {
    while (i < Cells->RowCount() && !cancel && !ended) {
      transaction.BeginRow();
      if (atEnd)
        ds->Append();
      else
        ds->Insert();
      bool stored = false, posting = false;
      TBookmarkStr bookmark;
      try {
        for (auto& [j, column] : Written) SetBlockCell(column, Cells->GetValue(j, i));
        posting = true;
        ds->Post();
        stored = true;
        bookmark = ds->Bookmark();
        ds->Next();
        transaction.EndRow(true);
        if (!bookmark.empty()) posted->Add(bookmark);
        Cells->DeleteRow(i);
        ++lastPastedCount_;
      } catch (Exception& e) {
        // A failure inside Post after the record was stored (AfterPost) counts as stored.
        if (posting && !Editing(ds)) stored = true;
        report(e);
        if (Editing(ds)) ds->Cancel();
        if (stored) {
          // The row was stored but the paste could not move on: with a transaction the row is
          // undone and kept with the failed ones; without, it stays stored. Either way the
          // paste ends here, so that no row is skipped or stored twice.
          if (transaction.Active()) {
            transaction.EndRow(false);
            lastPasteErrors_.push_back(e.Message());
            ++i;
          } else {
            if (!bookmark.empty()) posted->Add(bookmark);
            Cells->DeleteRow(i);
            ++lastPastedCount_;
          }
          ended = true;
          errorsOccurred = true;
          break;
        }
        transaction.EndRow(true);
        lastPasteErrors_.push_back(e.Message());
        if (!errorsOccurred && OnDbFirstPasteError && Cells->RowCount() > i + 1) OnDbFirstPasteError(this, suppress, cancel);
        errorsOccurred = !cancel;
        ++i;
      }
    }
  } catch (...) {
    // Append or Insert refused: the rows stored so far stay stored (whole rows only).
    if (Editing(ds)) ds->Cancel();
    transaction.Finish(false);
    throw;
  }
  for (Integer r = i; r < Cells->RowCount(); ++r) lastPasteErrors_.push_back(SPasteNotTried);

  if (cancel) {
    // Undo the whole paste: the table is as it was.
    if (transaction.Active()) {
      transaction.Finish(true);
    } else {
      for (int b = posted->Count() - 1; b >= 0; --b) {
        ds->SetBookmark(posted->Get(b));
        ds->Delete();
        posted->Delete(b);
      }
    }
    posted->Clear();
    lastPastedCount_ = 0;
    lastPasteErrors_.clear();
    return false;
  }
  transaction.Finish(false);
  return errorsOccurred;
}

// ---- one value into the selected cell ----

bool TkuvDbGrid::SetSelectedCell(const Variant& Value) {
  TCustomDBGrid* grid = Grid();
  TField* field = grid ? grid->SelectedField() : nullptr;
  if (!field) return false;
  Variant value = Value;
  String text;
  if (value.VType() == varBoolean) {
    String t, f;
    BoolFieldDisplayValue(field, t, f);
    text = VarAsBoolean(value) ? t : f;
  } else if (!value.IsEmpty() && !value.IsNull()) {
    text = VarToStr(value);
  }
  bool setCell = true;
  if (OnDbBeforeSetCell) OnDbBeforeSetCell(this, grid->Columns()->Items(grid->SelectedIndex()), value, text, true, setCell);
  if (!setCell) {
    dragOriginColumn_ = -1;
    return false;
  }
  bool written = false;
  // Whether this write is what puts the record in edit (the grid's CanEditModify starts it).
  const bool wasBrowsing = DataSet()->State() == dsBrowse;
  try {
    if (field->Lookup() && grid->DataLink()->Edit()) {
      written = SetLookupField(field, value, false) || SetLookupField(field, value, true);
      if (!written) {
        // The user types the value the lookup did not find.
        grid->SetEditorMode(true);
        if (grid->InplaceEditor()) grid->InplaceEditor()->SelectAll();
      }
    } else if (grid->CanEditModify()) {
      // Through the grid's own editing, so that its rules and the field's validation apply.
      // What the grid refuses while handling the messages is caught here rather than shown by
      // the grid, so that it is reported as the application asked and nothing is left half
      // typed: the editor closes and a record this write put in edit goes back as it was.
      std::exception_ptr refused;
      auto saved = Application->OnException;
      Application->OnException = [&refused](TObject*, const std::exception&) { refused = std::current_exception(); };
      struct RestoreHandler {
        decltype(saved)& handler;
        ~RestoreHandler() { Application->OnException = handler; }
      } restoreHandler{saved};
      grid->SetEditorMode(true);
      TInplaceEdit* editor = grid->InplaceEditor();
      editor->SetText(text);
      editor->SelectAll();
      SendMessage(grid->Handle(), WM_COMMAND, MAKEWPARAM(0, EN_CHANGE), reinterpret_cast<LPARAM>(editor->Handle()));
      if (!refused) SendMessage(grid->Handle(), WM_CHAR, '\r', 0);
      if (refused) {
        if (wasBrowsing && DataSet()->State() == dsEdit) DataSet()->Cancel();
        grid->SetEditorMode(false);
        std::rethrow_exception(refused);
      }
      written = !grid->EditorMode();
    }
  } catch (Exception& e) {
    if (OnDbSetError) {
      try {
        OnDbSetError(this, e, true);
      } catch (Exception& raised) {
        Application->ShowException(raised);
      }
    } else {
      Application->ShowException(e);
    }
  }
  if (!written) dragOriginColumn_ = -1;
  return written;
}

// ---- the paste-errors dataset ----

bool TkuvDbGrid::InitPasteErrors(const ComPtr<IkuvCells>& Cells, const TkuvStrArr& Titles) {
  bool wasActive = pasteErrors_ && pasteErrors_->Active();
  if (pasteErrors_ && pasteErrors_->DataSourceCount() == 0) FreeAndNilPasteErrors();
  std::vector<TDataSource*> sources;
  if (pasteErrors_) {
    bool replace = true;
    if (OnDbPasteErrorsLocked) OnDbPasteErrorsLocked(this, replace);
    if (replace && pasteErrors_) {
      wasActive = pasteErrors_->Active();
      for (int i = 0; i < pasteErrors_->DataSourceCount(); ++i) sources.push_back(pasteErrors_->DataSources(i));
      FreeAndNilPasteErrors();
    }
  }
  if (pasteErrors_ || !Grid()) return false;
  auto* errors = new TkuvCellsDataSet(Grid(), Cells);
  errors->SetFalseText(falseText_);
  errors->SetTrueText(trueText_);
  errors->SetTitles(Titles);
  pasteErrors_ = errors;
  errors->FreeNotification(this);
  for (TDataSource* source : sources) source->SetDataSet(errors);
  errors->SetActive(wasActive);
  return true;
}

void TkuvDbGrid::FreeAndNilPasteErrors() {
  TkuvCellsDataSet* errors = std::exchange(pasteErrors_, nullptr);
  if (!errors) return;
  // Freed once the message comes back, after whatever is using the dataset now has returned.
  // Without a window the grid, its owner, frees it.
  TCustomDBGrid* grid = Grid();
  if (grid && grid->HandleAllocated() && PostMessage(grid->Handle(), ZvDeferFreePasteErrors, reinterpret_cast<WPARAM>(errors), 0))
    deferredFree_.push_back(errors);
}

bool TkuvDbGrid::PasteErrorsMessage(TMessage& Message) {
  switch (Message.Msg) {
    case ZvGetPasteErrors:
      if (pasteErrors_ && pasteErrors_->Cells() && pasteErrors_->Cells()->RowCount() > 0)
        Message.Result = reinterpret_cast<LRESULT>(pasteErrors_);
      return true;
    case ZvFreePasteErrors:
      if (pasteErrors_ && Message.WParam == reinterpret_cast<WPARAM>(pasteErrors_)) FreeAndNilPasteErrors();
      return true;
    case ZvDeferFreePasteErrors: {
      // Only what this controller queued, and only while it still exists.
      auto it = std::find(deferredFree_.begin(), deferredFree_.end(), reinterpret_cast<TkuvCellsDataSet*>(Message.WParam));
      if (it == deferredFree_.end()) return true;
      TkuvCellsDataSet* errors = *it;
      deferredFree_.erase(it);
      if (!errors->ComponentState().Contains(csDestroying)) delete errors;
      return true;
    }
    default:
      return false;
  }
}

void TkuvDbGrid::PasteErrorsRemoved(TComponent* AComponent) {
  if (AComponent == pasteErrors_) pasteErrors_ = nullptr;
  deferredFree_.erase(std::remove(deferredFree_.begin(), deferredFree_.end(), AComponent), deferredFree_.end());
}
