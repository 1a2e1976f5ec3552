// TkuvDbGrid's incoming side: the block paste of cells into the grid's dataset, lookups by
// displayed value, and the paste-errors dataset made of the rows that could not be stored.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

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

// Whether row Row of Cells holds the Titles, column by column (compared as titles are: texts,
// without regard to case). Most rows differ in their first cell's length, which is all that
// is looked at for them.
bool RepeatsTitles(const ComPtr<IkuvCells>& Cells, Integer Row, const TkuvStrArr& Titles) {
  bool any = false;
  for (Integer c = 0; c < Cells->ColCount(); ++c) {
    const String& title = c < static_cast<Integer>(Titles.size()) ? Titles[static_cast<size_t>(c)] : String();
    Variant v = Cells->GetValue(c, Row);
    if (v.IsNull() || v.IsEmpty()) {
      if (!title.empty()) return false;
      continue;
    }
    if (v.VType() == varString) {
      if (v.AsStringView().size() != title.size() || !AnsiSameText(String(v.AsStringView()), title)) return false;
    } else if (v.VType() != varOleStr || !AnsiSameText(VarToStr(v), title)) {
      return false;
    }
    any = true;
  }
  return any;
}

bool Editing(TDataSet* DataSet) { return DataSet->State() == dsEdit || DataSet->State() == dsInsert; }

constexpr const char* kPasteSavepoint = "kuv_paste";
constexpr const char* kRowSavepoint = "kuv_paste_row";

// The transaction of one block paste on a dataset that has transactions: the whole paste in a
// transaction (or a savepoint inside the application's own), and a savepoint per row, so that
// a row whose paste failed half way leaves nothing behind. Asked of the dataset through
// TDataSet's transaction interface; datasets without one paste row by row, unguarded.
class PasteTransaction {
 public:
  explicit PasteTransaction(TDataSet* DataSet)
      : ds_(DataSet->HasTransactions() && DataSet->Active() ? DataSet : nullptr) {
    if (!ds_) return;
    nested_ = ds_->InTransaction();
    if (nested_)
      ds_->Savepoint(kPasteSavepoint);
    else
      ds_->StartTransaction();
    open_ = true;
  }
  // Only reached open when an exception leaves the paste: undo, so that nothing of a paste
  // that did not finish stays half committed. A failure here must not replace the exception
  // on its way out, so it is shown.
  ~PasteTransaction() {
    if (!open_) return;
    try {
      Undo();
    } catch (Exception& e) {
      Application->ShowException(e);
    }
  }
  PasteTransaction(const PasteTransaction&) = delete;
  PasteTransaction& operator=(const PasteTransaction&) = delete;

  bool Active() const { return ds_ != nullptr; }
  // The store ended the transaction by itself (a conflict clause ROLLBACK): everything the
  // paste stored is gone, and there is nothing left to commit or undo.
  bool Lost() const { return open_ && !ds_->InTransaction(); }
  void BeginRow() {
    if (ds_) ds_->Savepoint(kRowSavepoint);
  }
  // Keeps the row (Keep) or undoes what it wrote.
  void EndRow(bool Keep) {
    if (!ds_ || Lost()) return;
    if (!Keep) ds_->RollbackToSavepoint(kRowSavepoint);
    ds_->ReleaseSavepoint(kRowSavepoint);
  }
  // Makes the paste permanent; raises when the store refuses, with the transaction still
  // open for Undo.
  void Commit() {
    if (!open_) return;
    if (Lost()) {
      open_ = false;
      return;
    }
    if (nested_)
      ds_->ReleaseSavepoint(kPasteSavepoint);
    else
      ds_->Commit();
    open_ = false;
  }
  // Undoes the whole paste.
  void Undo() {
    if (!open_) return;
    open_ = false;
    if (!ds_->InTransaction()) return;
    if (nested_) {
      ds_->RollbackToSavepoint(kPasteSavepoint);
      ds_->ReleaseSavepoint(kPasteSavepoint);
    } else {
      ds_->Rollback();
    }
  }

 private:
  TDataSet* ds_;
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
  const TkuvStrArr pastedTitles = titles;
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
  // A row that repeats the titles is not data: the title record of a paste-errors dataset
  // copied back under its field titles, or a block whose title row was pasted twice.
  if (allMatched)
    for (Integer r = Cells->RowCount() - 1; r >= firstRow; --r)
      if (RepeatsTitles(Cells, r, pastedTitles)) Cells->DeleteRow(r);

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
  // The rows of Cells this paste stored, and those it keeps with their reasons. Stored rows
  // leave Cells only once they are committed, so that a paste undone at the end (a commit the
  // database refused, a transaction its conflict clause rolled back) keeps every row.
  std::vector<Integer> stored;
  std::vector<std::pair<Integer, String>> kept;
  // Reports a failure as the application asked for it; Always for one that undid stored rows.
  auto report = [&](Exception& e, bool Always) {
    if (OnDbSetError) {
      try {
        OnDbSetError(this, e, false);
      } catch (Exception& raised) {
        Application->ShowException(raised);
      }
    } else if (!suppress || Always) {
      Application->ShowException(e);
    }
  };
  // Every stored row goes back to the kept ones with Reason: the store holds none of them.
  auto undoStored = [&](const String& Reason) {
    for (Integer r : stored) kept.emplace_back(r, Reason);
    stored.clear();
    posted->Clear();
    errorsOccurred = true;
  };
  // Commits; when the store refuses, undoes the whole paste and keeps its rows.
  auto commit = [&] {
    try {
      transaction.Commit();
    } catch (Exception& e) {
      report(e, true);
      transaction.Undo();
      undoStored(e.Message());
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
      bool isStored = false, posting = false;
      TBookmarkStr bookmark;
      try {
        for (auto& [j, column] : Written) SetBlockCell(column, Cells->GetValue(j, i));
        posting = true;
        ds->Post();
        isStored = true;
        bookmark = ds->Bookmark();
        ds->Next();
        transaction.EndRow(true);
        if (!bookmark.empty()) posted->Add(bookmark);
        stored.push_back(i++);
      } catch (Exception& e) {
        // A failure inside Post after the record was stored (AfterPost) counts as stored.
        if (posting && !Editing(ds)) isStored = true;
        report(e, false);
        if (Editing(ds)) ds->Cancel();
        if (transaction.Lost()) {
          // The database rolled back the paste's transaction: the rows stored before this one
          // went with it. The paste ends here; every row stays for correction.
          kept.emplace_back(i++, e.Message());
          undoStored(e.Message());
          ended = true;
          break;
        }
        if (isStored) {
          // The row was stored but the paste could not move on: with a transaction the row is
          // undone and kept with the failed ones; without, it stays stored. Either way the
          // paste ends here, so that no row is skipped or stored twice.
          if (transaction.Active()) {
            transaction.EndRow(false);
            kept.emplace_back(i++, e.Message());
          } else {
            if (!bookmark.empty()) posted->Add(bookmark);
            stored.push_back(i++);
          }
          ended = true;
          errorsOccurred = true;
          break;
        }
        transaction.EndRow(true);
        kept.emplace_back(i, e.Message());
        if (!errorsOccurred && OnDbFirstPasteError && Cells->RowCount() > i + 1) OnDbFirstPasteError(this, suppress, cancel);
        errorsOccurred = !cancel;
        ++i;
      }
    }
  } catch (...) {
    // Append or Insert refused: the rows stored so far stay stored (whole rows only), once
    // committed; the others stay in Cells.
    if (Editing(ds)) ds->Cancel();
    commit();
    for (auto r = stored.rbegin(); r != stored.rend(); ++r) Cells->DeleteRow(*r);
    lastPastedCount_ = static_cast<Integer>(stored.size());
    throw;
  }
  for (Integer r = i; r < Cells->RowCount(); ++r) kept.emplace_back(r, SPasteNotTried);

  if (cancel) {
    // Undo the whole paste: the table is as it was.
    if (transaction.Active()) {
      transaction.Undo();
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
  commit();
  for (auto r = stored.rbegin(); r != stored.rend(); ++r) Cells->DeleteRow(*r);
  lastPastedCount_ = static_cast<Integer>(stored.size());
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [row, reason] : kept) lastPasteErrors_.push_back(std::move(reason));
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
