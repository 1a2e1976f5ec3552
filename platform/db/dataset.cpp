/*
 * Implements the dataset state machine, its window of record buffers, and the source/link chain
 * that carries its events to data-aware consumers. buffers_ holds bufferCount_ visible slots plus
 * one extra, and the slot at recordCount_ is where GetNextRecord and GetPriorRecord read the next
 * record from the descendant's GetRecord before MoveBuffer rotates it into place. Navigation and
 * editing first go through CheckBrowseMode, so that pending edits are posted or cancelled. Each
 * change ends in DataEvent, which goes to every TDataSource and from there to its TDataLinks. Each
 * link keeps firstRecord_ as its own window into the dataset's buffers. Descendants supply the
 * Internal* cursor methods.
 */
#include "db/dataset.h"

#include <algorithm>

#include "vcl/forms.h"

using namespace dbconsts;

const TEnumInfo TDataSetStateInfo{
    "TDataSetState",
    {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields", "dsFilter", "dsNewValue",
     "dsOldValue", "dsCurValue", "dsBlockRead", "dsInternalCalc", "dsOpening"}};

namespace {
// Upper bound for SetBufferCount's clamp; link requests above it are limited to it.
constexpr int kMaxBufferCount = 1024;

// dsSetKey counts as an edit mode here, although Cancel itself acts only on dsEdit and dsInsert.
bool InEditModes(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }
}  // namespace

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // Marks the dataset as destroying first: RemoveDataSource and TDataSource::RemoveDataLink test
  // csDestroying and then skip recomputing buffer counts on a dataset that is being torn down.
  Destroying();
  // Closing calls the descendant's InternalClose, which is gone by now: descendants close in
  // their own destructors. Here only what the base owns is released.
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  // Deletes only the fields this dataset made from its definitions and owns; other fields are
  // detached on the next line.
  DestroyFields();
  // A copy is iterated, so whatever change a detaching field makes to fields_ cannot invalidate
  // the loop.
  for (TField* f : std::vector<TField*>(fields_.begin(), fields_.end())) f->SetDataSet(nullptr);
  // Frees every buffer, the extra slot included, and resets the window counters.
  FreeBuffers();
}

void TDataSet::Publish(TPublisher<TDataSet>& p) {
  p.BoolProp("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
  p.BoolProp("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields).Default(true);
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool Value) {
  // opening_ guards against re-entry: a call to SetActive(true) made from inside OpenCursor, while
  // the state is still inactive, returns at once instead of opening again.
  if (Value == Active() || opening_) return;
  if (Value) {
    DoEvent(BeforeOpen);
    opening_ = true;
    try {
      // On failure the cursor is closed, to release whatever InternalOpen and the buffers
      // acquired. Any error from that cleanup is swallowed so that the original exception
      // propagates.
      OpenCursor();
    } catch (...) {
      opening_ = false;
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    opening_ = false;
    // The state becomes dsBrowse only after the buffers are filled, so links that react to
    // deUpdateState compute their windows over records that are already there.
    SetState(dsBrowse);
    DoEvent(AfterOpen);
    // AfterScroll fires only when the open found at least one record.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // Pending edits are discarded, not posted, on close.
    if (InEditModes(state_)) Cancel();
    DoEvent(BeforeClose);
    // The state goes inactive before CloseCursor, so that links deactivate and reset firstRecord_
    // before the buffers they index are freed.
    SetState(dsInactive);
    CloseCursor();
    DoEvent(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  InternalOpen();
  // Fields are made from the definitions only when none exist; fields that already exist are bound
  // by name in BindFields instead.
  if (fields_.Count() == 0 && fieldDefs_.Count() > 0) {
    // The descendant did not make fields: the dataset makes default ones.
    CreateFields();
  }
  // Each data field needs a definition with the same name and a compatible type. Two different
  // types pass only when DefaultFieldClass gives both the same class; a missing name or an
  // incompatible type raises and aborts the open.
  BindFields(true);
  UpdateBufferCount();
  // UpdateBufferCount does nothing while IsCursorOpen is false, so this guarantees at least one
  // visible slot before the fill.
  if (bufferCount_ == 0) SetBufferCount(1);
  ClearBuffers();
  // The cursor goes to the start and GetNextRecords fills the window forward. bof_ is then forced
  // true because the window begins at the first record.
  InternalFirst();
  GetNextRecords();
  bof_ = true;
}

void TDataSet::CloseCursor() {
  // InternalClose runs only on an open cursor, so CloseCursor also serves as cleanup after a
  // failed open.
  if (IsCursorOpen()) InternalClose();
  BindFields(false);
  // Default fields are deleted on close, so the next open rebuilds them from the definitions it
  // then finds.
  if (defaultFields_) DestroyFields();
  FreeBuffers();
  modified_ = false;
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) fieldDefs_.Items(i).CreateField(this, this);
  // Marks that the fields came from here, so that DestroyFields and CloseCursor delete them.
  defaultFields_ = true;
}

void TDataSet::DestroyFields() {
  if (!defaultFields_) return;
  // Deletion goes over a separate list because deleting a field may change fields_.
  std::vector<TField*> own;
  for (TField* f : fields_)
    if (f->Owner() == this) own.push_back(f);
  for (TField* f : own) delete f;
  defaultFields_ = false;
}

void TDataSet::BindFields(bool Binding) {
  for (TField* f : fields_) {
    if (!Binding) {
      // Unbinding clears the field number of data fields only; other kinds are left as they are.
      if (f->FieldKind() == fkData) f->SetFieldNo(0);
      continue;
    }
    if (f->FieldKind() != fkData) continue;
    const TFieldDef* d = fieldDefs_.Find(f->FieldName());
    if (!d) DatabaseErrorFmt(SFieldNotFound, {f->FieldName()}, this);
    if (d->DataType() != f->DataType() &&
        !(DefaultFieldClass(d->DataType()) == DefaultFieldClass(f->DataType())))
      DatabaseErrorFmt(SFieldTypeMismatch, {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(d->DataType())}, this);
    f->SetFieldNo(d->FieldNo());
  }
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(SDataSetOpen, const_cast<TDataSet*>(this));
}

// Empty when inactive or when the window holds no record, which ClearBuffers and FreeBuffers mark
// by setting both bof_ and eof_.
bool TDataSet::IsEmpty() const { return !Active() || (bof_ && eof_); }

void TDataSet::SetState(TDataSetState Value) {
  if (state_ == Value) return;
  // Every state change clears modified_ and broadcasts deUpdateState. Each source then re-derives
  // its own state from it, and its links their active and editing flags.
  state_ = Value;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// ---- The buffer window ----

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : buffers_)
    if (b) FreeRecordBuffer(b);
  buffers_.clear();
  bufferCount_ = 0;
  recordCount_ = 0;
  activeRecord_ = 0;
  // currentRecord_ -1 means the descendant's cursor is known to be on no slot, so the next
  // SetCurrentRecord repositions it.
  currentRecord_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // Starts at one, so a dataset with no links still has a single visible record.
  int count = 1;
  for (TDataSource* s : dataSources_)
    for (TDataLink* l : s->dataLinks_)
      if (l->BufferCount() > count) count = l->BufferCount();
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int Value) {
  // Example: a request for 0 records gives 1, and a request for 5000 gives 1024.
  Value = std::clamp(Value, 1, kMaxBufferCount);
  if (Value == bufferCount_) return;
  if (Value < bufferCount_) {
    // Keep the active record in the smaller window: drop records from the front first.
    int delta = activeRecord_ - (Value - 1);
    if (delta > 0) {
      for (int i = 0; i < delta; ++i) MoveBuffer(0, bufferCount_);
      activeRecord_ -= delta;
      if (currentRecord_ != -1) currentRecord_ -= delta;
      recordCount_ = recordCount_ > delta ? recordCount_ - delta : 0;
      for (TDataSource* s : dataSources_)
        for (TDataLink* l : s->dataLinks_)
          if (l->Active()) l->firstRecord_ = std::max(0, l->firstRecord_ - delta);
    }
    if (currentRecord_ >= Value) currentRecord_ = -1;
    if (recordCount_ > Value) recordCount_ = Value;
    // Buffers past index Value are freed; the one at Value becomes the new extra slot.
    for (int i = Value + 1; i < static_cast<int>(buffers_.size()); ++i) FreeRecordBuffer(buffers_[static_cast<size_t>(i)]);
    buffers_.resize(static_cast<size_t>(Value) + 1);
    bufferCount_ = Value;
    return;
  }
  // Growing: the scratch buffer stays last.
  TRecordBuffer scratch = buffers_.empty() ? nullptr : buffers_.back();
  if (!buffers_.empty()) buffers_.pop_back();
  while (static_cast<int>(buffers_.size()) < Value) buffers_.push_back(AllocRecordBuffer());
  buffers_.push_back(scratch ? scratch : AllocRecordBuffer());
  bufferCount_ = Value;
  // Growing while open refills the window, forward first and then backward. Links shift their
  // firstRecord_ by the number of records inserted in front, so they keep showing the same
  // records.
  if (state_ != dsInactive || opening_) {
    if (recordCount_ > 0) {
      GetNextRecords();
      int added = GetPriorRecords();
      for (TDataSource* s : dataSources_)
        for (TDataLink* l : s->dataLinks_)
          if (l->Active()) l->firstRecord_ += added;
    }
  }
}

void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::ActivateBuffers() {
  // A window of one record, in slot 0, that the cursor is on.
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = eof_ = false;
}

// Moves one buffer pointer to NewIndex and shifts the ones between by one place. MoveBuffer(0, 3)
// turns [A,B,C,D] into [B,C,D,A], and MoveBuffer(3, 0) turns it into [D,A,B,C]. No record contents
// are copied.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  TRecordBuffer b = buffers_[static_cast<size_t>(CurIndex)];
  if (CurIndex < NewIndex)
    std::move(buffers_.begin() + CurIndex + 1, buffers_.begin() + NewIndex + 1, buffers_.begin() + CurIndex);
  else
    std::move_backward(buffers_.begin() + NewIndex, buffers_.begin() + CurIndex, buffers_.begin() + CurIndex + 1);
  buffers_[static_cast<size_t>(NewIndex)] = b;
}

void TDataSet::SetCurrentRecord(int Index) {
  // Skipped when the descendant's cursor is already on that slot. Otherwise the buffer's bookmark
  // flag decides how to get there: the buffer's record for a real or inserted record, or the first
  // or last position for the BOF and EOF flags.
  if (currentRecord_ == Index) return;
  TRecordBuffer b = buffers_[static_cast<size_t>(Index)];
  switch (GetBookmarkFlag(b)) {
    case bfCurrent: case bfInserted: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = Index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    // The cursor goes onto the last filled slot, so that gmNext reads the record after it.
    SetCurrentRecord(recordCount_ - 1);
    // In insert mode, when the cursor is on the active slot and that slot is flagged bfCurrent,
    // the record under the cursor is fetched instead of the one after it.
    if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // The record is read into the slot at recordCount_: the first free slot or, when the window is
  // full, the extra one.
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], mode, true) == grOK;
  if (ok) {
    // Example: in a full window of 3, [A,B,C,S] with D read into S, MoveBuffer(0, 3) gives
    // [B,C,D,A]. D becomes the last visible record and A the extra slot.
    if (recordCount_ == 0)
      ActivateBuffers();
    else if (recordCount_ < bufferCount_)
      ++recordCount_;
    else
      MoveBuffer(0, recordCount_);
    currentRecord_ = recordCount_ - 1;
  } else {
    // A failed read may still have moved the descendant's cursor, so its position is reported
    // changed.
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) == grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      // The new record is rotated to the front. If the window was not full, the count and
      // activeRecord_ both grow, so the active record stays on the same data. If it was full, the
      // last record drops into the extra slot and activeRecord_ keeps its index, now naming the
      // record before; MoveBy relies on that.
      MoveBuffer(recordCount_, 0);
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  // Like GetNextRecords, stops when the window is full or the data ends. SetBufferCount uses the
  // count returned here to shift the link windows.
  return n;
}

void TDataSet::Resync(TResyncMode Mode) {
  // The extra slot is used to test whether the cursor still has a record.
  TRecordBuffer scratch = buffers_[static_cast<size_t>(recordCount_)];
  // rmExact requires the record under the cursor itself and raises SRecordNotFound otherwise.
  // Without it, the current, next or prior record is accepted, and if none exists the window is
  // cleared.
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
             GetRecord(scratch, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // How many records to place before the found one: half the window for rmCenter, otherwise as
  // many as were before the active record. Example: a window of 7 centered gives 3.
  int count = Mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  // The found record moves to slot 0 as the only record. Earlier records are then read backwards
  // up to count, the window is filled forwards, and, if the data ended early, backwards again.
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // Links hear of the change even when refilling fails, since the window has already been
    // rebuilt.
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  // The descendant's cursor is placed on the active record, so the refreshed window is rebuilt
  // around it.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
}

// ---- Transactions ----

void TDataSet::StartTransaction() { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }
// The base dataset has no transactions: StartTransaction, this call and the ones below all raise
// SNoTransactions naming the dataset.
void TDataSet::Commit() { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }
void TDataSet::Rollback() { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }
void TDataSet::Savepoint(const String&) { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }
void TDataSet::ReleaseSavepoint(const String&) { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }
void TDataSet::RollbackToSavepoint(const String&) { DatabaseErrorFmt(SNoTransactions, {Name()}, this); }

// ---- Navigation ----

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The window is emptied before InternalFirst, so the first GetNextRecord lands in slot 0 and
  // activates it.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // bof_ is set and the links are notified even when a read fails, so they redraw whatever the
    // window now holds.
    bof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  bof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  // Mirrors First from the end: the window fills backwards and eof_ is set.
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // Nothing moves, and AfterScroll does not fire, when Distance is 0, when moving forward at EOF
  // or when moving back at BOF; BeforeScroll has already fired.
  if ((Distance > 0 && !eof_) || (Distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    int scrollCount = 0;
    try {
      while (Distance > 0) {
        // Inside the window only activeRecord_ moves. At its edge a record is fetched; when the
        // window was full, every buffer shifted by one slot, and scrollCount records that for the
        // links' DataSetScrolled.
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          // Example: a full window of 5 with the active record at 4, and MoveBy(2). Each fetch
          // rotates the window, scrollCount ends at -2, and activeRecord_ stays at 4.
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetNextRecord()) {
            scrollCount -= shift;
            // If the window was not full, the fetched record was appended, so the active record
            // moves onto it.
            if (shift == 0) activeRecord_ = recordCount_ - 1;
          } else {
            eof_ = true;
            break;
          }
        }
        --Distance;
        ++result;
      }
      while (Distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          int shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetPriorRecord()) {
            scrollCount += shift;
            if (shift == 0) activeRecord_ = 0;
          } else {
            bof_ = true;
            break;
          }
        }
        ++Distance;
        --result;
      }
    } catch (...) {
      // Links get the scroll count gathered so far even if a fetch throws, so that their windows
      // stay aligned with the buffers already rotated.
      DataEvent(deDataSetScroll, scrollCount);
      throw;
    }
    DataEvent(deDataSetScroll, scrollCount);
    DoAfterScroll();
  }
  return result;
}

// ---- Events ----

void TDataSet::DoBeforeInsert() { DoEvent(BeforeInsert); }
void TDataSet::DoBeforeScroll() { DoEvent(BeforeScroll); }
void TDataSet::DoAfterScroll() { DoEvent(AfterScroll); }
void TDataSet::DoOnNewRecord() { DoEvent(OnNewRecord); }

void TDataSet::InternalHandleException() { Application->HandleException(this); }

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == deFieldChange) {
    // Info carries the TField* for deFieldChange. A change to a data or internal-calculated field
    // sets modified_, which CheckBrowseMode uses to choose between Post and Cancel. OnChange fires
    // even while controls are disabled.
    auto* f = reinterpret_cast<TField*>(Info);
    if (f && (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc)) modified_ = true;
    if (f && f->OnChange) f->OnChange(f);
  }
  if (disableCount_ == 0) {
    // Sources are iterated over a copy, so that a handler can detach one.
    for (TDataSource* s : std::vector<TDataSource*>(dataSources_)) s->DataEvent(Event, Info);
  } else if ((Event == deUpdateState && state_ == dsInactive) || Event == deLayoutChange) {
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  if (disableCount_ == 0) {
    // The state at the outermost DisableControls is recorded; nested calls only count.
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // At the outermost EnableControls, at most a state update and one data event are replayed, and
    // the data event only if the dataset was open both before and after.
    if (disableState_ != state_) DataEvent(deUpdateState, 0);
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
  }
}

void TDataSet::AddDataSource(TDataSource* Source) {
  dataSources_.push_back(Source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), Source), dataSources_.end());
  if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

// ---- Editing ----

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, const_cast<TDataSet*>(this));
}

void TDataSet::CheckBrowseMode() {
  // Links get deCheckBrowseMode so they push their edits. An edit is then posted if a field
  // changed and cancelled otherwise; a set-key state is always posted.
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (state_ == dsEdit || state_ == dsInsert) {
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  } else if (state_ == dsSetKey) {
    Post();
  }
}

void TDataSet::UpdateRecord() {
  if (!InEditModes(state_)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
  // The descendant's cursor is put back on the active record before each attempt. For a database
  // error, daFail rethrows, daAbort raises Abort and any other action retries; other exceptions
  // pass straight through.
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*Operation)();
      return;
    } catch (EDatabaseError& E) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, E, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // On a dataset with no records, Edit becomes Insert.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeEdit);
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoEvent(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state becomes dsInsert before OnNewRecord, so its field assignments are accepted. An
  // exception there returns to browse mode and rebuilds the window.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Cleared after OnNewRecord, so defaults it assigned do not by themselves make CheckBrowseMode
  // post the record.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark of the record the new one goes before is taken before the buffers are shuffled.
  TBookmarkStr old = Bookmark();
  // The slot at recordCount_ is rotated into the active position, pushing the active record and
  // those after it down; it then becomes the new record.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  // The new record carries that bookmark, or a BOF or EOF flag when the window was empty or no
  // bookmark was available. SetCurrentRecord later uses this to put the cursor back there.
  if (recordCount_ == 0 || old.size() != static_cast<size_t>(bookmarkSize_))
    SetBookmarkFlag(b, recordCount_ == 0 ? bfBOF : bfEOF);
  else
    SetBookmarkData(b, old.data());
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // Empties the window, builds the new record in slot 0 flagged EOF, and then reads the existing
  // records before it backwards, so the new record ends up last in view.
  ClearBuffers();
  TRecordBuffer b = buffers_[0];
  InitRecord(b);
  SetBookmarkFlag(b, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  // The descendant's cursor is left at the end, where the record will be posted.
  InternalLast();
  EndInsertAppend();
}

void TDataSet::CheckRequiredFields() {
  // Auto-increment, read-only and non-data fields are exempt. The first null required field raises
  // SFieldRequired with its display name.
  for (TField* f : fields_)
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->DataType() != ftAutoInc && f->IsNull())
      DatabaseErrorFmt(SFieldRequired, {f->DisplayName()}, this);
}

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord has already raised outside the edit modes; a dsSetKey state returns here without
  // posting.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforePost);
  CheckRequiredFields();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  // After a successful post, the window is rebuilt around wherever the descendant left its cursor.
  Resync({});
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeCancel);
  // Cancelling an insert takes a row out of view, so it is treated as a scroll.
  bool scrolls = state_ == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoEvent(AfterCancel);
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync({});
  DoEvent(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalAddRecord(const std::vector<Variant>& Values, bool Append) {
  if (Append)
    this->Append();
  else
    Insert();
  // Values map to fields by position and extra values are ignored. Empty values leave the field as
  // InitRecord and OnNewRecord left it; a Null value is passed on to the field.
  for (size_t i = 0; i < Values.size() && i < static_cast<size_t>(fields_.Count()); ++i)
    if (!Values[i].IsEmpty()) fields_[static_cast<int>(i)]->SetAsVariant(Values[i]);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) { InternalAddRecord(Values, false); }
void TDataSet::AppendRecord(const std::vector<Variant>& Values) { InternalAddRecord(Values, true); }

// ---- Field data ----

TRecordBuffer TDataSet::GetActiveRecBuf() const {
  // No buffer when closed, or when browsing an empty dataset. In insert mode the active buffer
  // exists even when no records are stored.
  if (state_ == dsInactive || buffers_.empty()) return nullptr;
  if (state_ == dsBrowse && IsEmpty()) return nullptr;
  return ActiveBuffer();
}

// Base behaviour: no field data is read, every write raises SFieldReadOnly, and no blob stream is
// made.
bool TDataSet::GetFieldData(TField* Field, void* Buffer) {
  (void)Field, (void)Buffer;
  return false;
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer) {
  (void)Buffer;
  DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
}

TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  (void)Mode;
  DatabaseErrorFmt(SNotBlobField, {Field->DisplayName()}, this);
}

TField* TDataSet::FieldByName(const String& FieldName) const {
  TField* f = fields_.FindField(FieldName);
  if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, const_cast<TDataSet*>(this));
  return f;
}

// ---- Bookmarks ----

TBookmarkStr TDataSet::Bookmark() const {
  auto* self = const_cast<TDataSet*>(this);
  // Empty when the dataset has no bookmarks, when it is neither browsing nor editing, or when the
  // window is empty.
  if (bookmarkSize_ == 0 || (state_ != dsBrowse && state_ != dsEdit) || IsEmpty() || recordCount_ == 0) return {};
  // An inserted record or a BOF or EOF slot has no bookmark of its own.
  if (self->GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return {};
  TBookmarkStr s(static_cast<size_t>(bookmarkSize_), '\0');
  self->GetBookmarkData(ActiveBuffer(), s.data());
  return s;
}

void TDataSet::SetBookmark(const TBookmarkStr& Value) {
  CheckBrowseMode();
  // A bookmark of the wrong size raises before any scroll event.
  if (Value.size() != static_cast<size_t>(bookmarkSize_) || bookmarkSize_ == 0) DatabaseError(SBookmarkNotFound, this);
  DoBeforeScroll();
  InternalGotoBookmark(Value.data());
  // The window is rebuilt centered on the bookmarked record, which must still exist.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmarkStr& Bookmark) const {
  (void)Bookmark;
  // The base cannot check bookmarks and reports every one as invalid.
  return false;
}

int TDataSet::CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const {
  // Empty bookmarks sort after all others; non-empty ones compare byte by byte.
  if (Bookmark1.empty() && Bookmark2.empty()) return 0;
  if (Bookmark1.empty()) return 1;
  if (Bookmark2.empty()) return -1;
  int c = Bookmark1.compare(Bookmark2);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- Locate and lookup ----

std::vector<TField*> TDataSet::FieldList(const String& Names) const {
  std::vector<TField*> list;
  size_t start = 0;
  // Splits on ';', trims each name and skips empty ones, and every name left must exist. The <=
  // keeps the last segment. Example: "A; ;B;" yields the fields A and B.
  while (start <= Names.size()) {
    size_t end = Names.find(';', start);
    if (end == String::npos) end = Names.size();
    String name = Trim(Names.substr(start, end - start));
    if (!name.empty()) list.push_back(FieldByName(name));
    start = end + 1;
  }
  return list;
}

namespace {
bool FieldMatches(TField* f, const Variant& v, TLocateOptions options) {
  // A Null or Empty key matches only a null field, and a null field never matches any other key.
  if (v.IsNull() || v.IsEmpty()) return f->IsNull();
  if (f->IsNull()) return false;
  // Non-text values compare by Variant equality, and a failed conversion counts as no match. Text
  // compares the display string, or the variant's text for lookup fields.
  bool textual = f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftFixedChar ||
                 f->DataType() == ftMemo || VarIsStr(v);
  if (!textual) {
    try {
      return f->AsVariant() == v;
    } catch (const Exception&) {
      return false;
    }
  }
  String have = f->FieldKind() == fkLookup ? VarToStr(f->AsVariant()) : f->AsString();
  String want = VarToStr(v);
  // loPartialKey makes the key a prefix: the field "Smith" matches the key "Sm".
  if (options.Contains(loPartialKey) && have.size() > want.size()) have.resize(want.size());
  return options.Contains(loCaseInsensitive) ? AnsiSameText(have, want) : have == want;
}
}  // namespace

bool TDataSet::LocateRecord(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                            TLocateOptions Options, bool SyncCursor) {
  CheckBrowseMode();
  if (IsEmpty()) return false;
  TBookmarkStr saved = Bookmark();
  DisableControls();
  bool found = false;
  try {
    // Walk without scroll events, then settle on the result with one.
    TGetResult r;
    int savedActive = activeRecord_;
    InternalFirst();
    // Point the active record at the scratch buffer while testing each record.
    std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[static_cast<size_t>(activeRecord_)]);
    while ((r = GetRecord(ActiveBuffer(), gmNext, true)) == grOK) {
      bool all = true;
      for (size_t i = 0; i < Fields.size() && all; ++i) all = FieldMatches(Fields[i], Values[i], Options);
      if (all) {
        found = true;
        break;
      }
    }
    // The buffers swap back. currentRecord_ -1 marks that the descendant's cursor is no longer on
    // any slot.
    std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[static_cast<size_t>(savedActive)]);
    currentRecord_ = -1;
    if (found && SyncCursor) {
      // The cursor is on the found record: the window is rebuilt around it before any link
      // hears of it (a link's reaction may move the cursor to the active buffer).
      DoBeforeScroll();
      // The cursor is on the found record, so the window is rebuilt around it before
      // EnableControls lets the links hear of it.
      Resync({rmExact, rmCenter});
      EnableControls();
      DoAfterScroll();
      return true;
    }
    // When nothing was found, or no sync was asked for, the cursor returns to the saved bookmark;
    // the window itself never moved.
    if (!saved.empty()) InternalGotoBookmark(saved.data());
  } catch (...) {
    currentRecord_ = -1;
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValue, TLocateOptions Options) {
  return Locate(KeyFields, std::vector<Variant>{KeyValue}, Options);
}

bool TDataSet::Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, TLocateOptions Options) {
  CheckActive();
  std::vector<TField*> fields = FieldList(KeyFields);
  // One value is needed for each key field.
  if (fields.size() != KeyValues.size()) DatabaseErrorFmt(SFieldNotFound, {KeyFields}, this);
  return LocateRecord(fields, KeyValues, Options, true);
}

Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValue, const String& ResultFields) {
  CheckActive();
  std::vector<TField*> fields = FieldList(KeyFields);
  TField* result = FieldByName(ResultFields);
  if (fields.size() != 1) DatabaseErrorFmt(SFieldNotFound, {KeyFields}, this);
  // An empty dataset gives Null, not an error.
  if (IsEmpty()) return Variant::Null();
  // Read the value from the found record without moving the visible cursor.
  CheckBrowseMode();
  TBookmarkStr saved = Bookmark();
  Variant value = Variant::Null();
  int savedActive = activeRecord_;
  // The same extra-slot swap as LocateRecord, but the cursor always returns afterwards and no
  // scroll events fire.
  std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[static_cast<size_t>(savedActive)]);
  try {
    InternalFirst();
    while (GetRecord(ActiveBuffer(), gmNext, true) == grOK) {
      if (FieldMatches(fields[0], KeyValue, {})) {
        value = result->AsVariant();
        break;
      }
    }
  } catch (...) {
    std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[static_cast<size_t>(savedActive)]);
    currentRecord_ = -1;
    throw;
  }
  std::swap(buffers_[static_cast<size_t>(recordCount_)], buffers_[static_cast<size_t>(savedActive)]);
  currentRecord_ = -1;
  if (!saved.empty()) InternalGotoBookmark(saved.data());
  return value;
}

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Each link removes itself from dataLinks_ as it detaches; the dataset is detached last.
  Destroying();
  while (!dataLinks_.empty()) dataLinks_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::Publish(TPublisher<TDataSource>& p) {
  p.BoolProp("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
  p.ObjectProp("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
  p.BoolProp("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == dataSet_) return;
  // Links see the old dataset go before the new one comes.
  if (dataSet_) {
    // The source passes through dsInactive between two datasets, so links drop their windows and
    // then rebuild them.
    TDataSet* old = dataSet_;
    old->RemoveFreeNotification(this);
    old->RemoveDataSource(this);
    dataSet_ = nullptr;
    UpdateState();
  }
  dataSet_ = Value;
  if (dataSet_) {
    dataSet_->FreeNotification(this);
    dataSet_->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A freed dataset detaches itself, so no pointer to it is kept.
  if (Operation == opRemove && AComponent == dataSet_) SetDataSet(nullptr);
}

void TDataSource::SetEnabled(bool Value) {
  enabled_ = Value;
  UpdateState();
}

void TDataSource::SetState(TDataSetState Value) {
  if (state_ == Value) return;
  TDataSetState prior = state_;
  state_ = Value;
  NotifyDataLinks(deUpdateState, 0);
  // While destroying, links still get the state change, but the source's own handlers do not run.
  // OnDataChange fires on activation so that controls show the current record.
  if (!ComponentState().Contains(csDestroying)) {
    if (OnStateChange) OnStateChange(this);
    if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
  }
}

void TDataSource::UpdateState() {
  SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const { return dataSet_ == DataSet; }

void TDataSource::NotifyDataLinks(TDataEvent Event, intptr_t Info) {
  for (TDataLink* l : std::vector<TDataLink*>(dataLinks_)) l->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  // A state update is recomputed from the dataset rather than passed on. Other events reach links
  // and handlers only while the source is active.
  if (Event == deUpdateState) {
    UpdateState();
  } else if (state_ != dsInactive) {
    NotifyDataLinks(Event, Info);
    switch (Event) {
      case deFieldChange: case deRecordChange: case deDataSetChange: case deDataSetScroll:
      case deLayoutChange: {
        TField* f = Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr;
        if (OnDataChange) OnDataChange(this, f);
        break;
      }
      case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(this);
        break;
      default: break;
    }
  }
}

void TDataSource::AddDataLink(TDataLink* Link) {
  dataLinks_.push_back(Link);
  // A new link may ask for more records, so the dataset's window is recomputed.
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  dataLinks_.erase(std::remove(dataLinks_.begin(), dataLinks_.end(), Link), dataLinks_.end());
  if (dataSet_ && !dataSet_->ComponentState().Contains(csDestroying)) dataSet_->UpdateBufferCount();
}

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == dataSource_) return;
  if (dataSource_) {
    TDataSource* old = dataSource_;
    old->RemoveDataLink(this);
    dataSource_ = nullptr;
  }
  if (Value) {
    dataSource_ = Value;
    Value->AddDataLink(this);
  }
  // Active and editing are re-derived from the new source's state, or cleared when there is none.
  UpdateState();
}

void TDataLink::SetReadOnly(bool Value) {
  if (readOnly_ == Value) return;
  readOnly_ = Value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(dataSource_ && dataSource_->State() != dsInactive);
  // Editing needs an active, writable link on a source in an edit mode.
  SetEditing(active_ && !readOnly_ && InEditModes(dataSource_->State()));
}

void TDataLink::SetActive(bool Value) {
  if (active_ == Value) return;
  active_ = Value;
  // A newly active link clamps its window into range; a deactivated one resets it.
  if (Value)
    UpdateRange();
  else
    firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (editing_ == Value) return;
  editing_ = Value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  // Keeps the active record visible and the window inside the dataset's buffers. Example: a
  // dataset window of 10 with active record 7 and a link showing 3 holds firstRecord_ between 5
  // and 7.
  int min = ds->activeRecord_ - bufferCount_ + 1;
  if (min < 0) min = 0;
  int max = ds->bufferCount_ - bufferCount_;
  if (max < 0) max = 0;
  if (max > ds->activeRecord_) max = ds->activeRecord_;
  if (firstRecord_ < min) firstRecord_ = min;
  if (firstRecord_ > max) firstRecord_ = max;
}

int TDataLink::ActiveRecord() const {
  if (!active_) return 0;
  return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int Value) {
  if (active_) DataSet()->activeRecord_ = Value + firstRecord_;
}

void TDataLink::SetBufferCount(int Value) {
  if (Value < 1) Value = 1;
  if (bufferCount_ == Value) return;
  bufferCount_ = Value;
  // Changing the link's count resizes the dataset's window to the largest request.
  if (dataSource_ && dataSource_->DataSet()) dataSource_->DataSet()->UpdateBufferCount();
  if (active_) UpdateRange();
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  int n = DataSet()->recordCount_;
  return n > bufferCount_ ? bufferCount_ : n;
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // updating_ suppresses RecordChanged while UpdateData writes into fields, so the link does not
  // react to its own edits. It is cleared on both the normal and the exception path.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (Event) {
    case deFieldChange: case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange: case deDataSetScroll: case deLayoutChange: {
      TDataSet* ds = DataSet();
      int count = 0;
      int active = ds->activeRecord_;
      // Info is the dataset's scroll count. The window moves with the buffers first, then by the
      // smallest further shift that puts the active record inside it. Example: firstRecord_ 2,
      // link count 3, scroll -2, active record 4 give first 0, last 2, count 2 and firstRecord_ 2.
      int first = firstRecord_ + static_cast<int>(Info);
      int last = first + bufferCount_ - 1;
      if (active > last)
        count = active - last;
      else if (active < first)
        count = active - first;
      firstRecord_ = first + count;
      // Keep the window inside the filled buffers where it can be.
      if (firstRecord_ < 0) firstRecord_ = 0;
      if (Event == deDataSetChange)
        DataSetChanged();
      else if (Event == deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(Info)); break;
    default: break;
  }
}
