/*
 * Presents an IkuvCells table as a TDataSet: each column becomes a memo field named by its 1-based
 * number, and each row becomes a record. A record buffer holds only a row key, which is also the
 * bookmark, and a bookmark flag; cell values are read and written on demand through
 * OnGetText/OnSetText handlers and TkuvCellsBlobStream. Keys are assigned by SyncKeys and kept
 * ascending, and RowOfKey maps a key back to its current row. Inserting is aborted, and once its
 * last data source is gone the dataset asks its owning control to free it.
 */
#include "grids/cells_dataset.h"

#include <algorithm>
#include <cstring>

#include "transfer/controller.h"
#include "vcl/controls.h"
#include "vcl/forms.h"

using namespace dbconsts;

namespace {

// The record buffer: the row key in bytes 0 to 3 (also the bookmark), the flag in byte 4.
constexpr size_t kBufferSize = 8;
// Byte 4 holds the bookmark flag; bytes 5 to 7 stay zero from calloc or memset.
constexpr size_t kFlagOffset = 4;

// Copies the key out byte by byte, so Data may be a record buffer or a bookmark string at any
// alignment.
int32_t KeyOf(const void* Data) {
  int32_t k;
  std::memcpy(&k, Data, sizeof k);
  return k;
}

// With owner "Form1", tries "Form1_PasteErrors1", then "Form1_PasteErrors2" and so on, until no
// component of the owner has that name; without an owner the first name is taken.
String UniqueName(TComponent* Owner) {
  String base = (Owner ? Owner->Name() : String()) + "_PasteErrors";
  for (int n = 1;; ++n) {
    String name = base + IntToStr(n);
    if (!Owner || !Owner->FindComponent(name)) return name;
  }
}

}  // namespace

TkuvCellsDataSet::TkuvCellsDataSet(TComponent* Owner, const ComPtr<IkuvCells>& Cells) : TDataSet(Owner), cells_(Cells) {
  SetName(UniqueName(Owner));
  // The bookmark is the 4-byte key at the start of each record buffer.
  SetBookmarkSize(sizeof(int32_t));
  SyncKeys();
}

TkuvCellsDataSet::~TkuvCellsDataSet() {
  // Closing while being destroyed must not ask the owner to free the dataset again.
  freeAsked_ = true;
  Close();
}

// ---- Rows and keys ----

void TkuvCellsDataSet::SyncKeys() const {
  // Rebuilds the keys as 0..n-1 only when their count differs from the row count. Example: with 3
  // rows, deleting row 1 leaves keys {0,2} for 2 rows, which are kept; if the cells then gain a
  // row elsewhere, the keys become {0,1,2}, and a key saved earlier may now name another row.
  Integer n = cells_ ? cells_->RowCount() : 0;
  if (static_cast<Integer>(keys_.size()) == n) return;
  keys_.resize(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i) keys_[static_cast<size_t>(i)] = i;
}

// Binary search, valid because keys only ascend. With keys {0,2}, key 2 gives row 1, and key 1
// (deleted) gives -1.
Integer TkuvCellsDataSet::RowOfKey(int32_t Key) const {
  SyncKeys();
  auto it = std::lower_bound(keys_.begin(), keys_.end(), Key);
  return it != keys_.end() && *it == Key ? static_cast<Integer>(it - keys_.begin()) : -1;
}

Integer TkuvCellsDataSet::BufferRow(TRecordBuffer Buffer) const { return Buffer ? RowOfKey(KeyOf(Buffer)) : -1; }

// -1 when the dataset is closed or empty, or when the active buffer's key no longer exists.
Integer TkuvCellsDataSet::ActiveRow() const {
  if (!Active() || IsEmpty()) return -1;
  return BufferRow(GetActiveRecBuf());
}

// Empty and Null cells read as an empty string, and booleans read as trueText_ or falseText_.
String TkuvCellsDataSet::CellText(const Variant& V) const {
  if (V.IsEmpty() || V.IsNull()) return String();
  if (V.VType() == varBoolean) return VarAsBoolean(V) ? trueText_ : falseText_;
  return VarToStr(V);
}

// ---- Record buffers and the cursor ----

TRecordBuffer TkuvCellsDataSet::AllocRecordBuffer() { return static_cast<TRecordBuffer>(std::calloc(1, kBufferSize)); }

void TkuvCellsDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  std::free(Buffer);
  Buffer = nullptr;
}

void TkuvCellsDataSet::InternalInitRecord(TRecordBuffer Buffer) { std::memset(Buffer, 0, kBufferSize); }

void TkuvCellsDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  Integer cols = cells_ ? cells_->ColCount() : 0;
  // Field c maps to column c-1, which is why other methods subtract 1 from FieldNo.
  for (Integer c = 1; c <= cols; ++c) FieldDefs().Add(IntToStr(c), ftMemo, 0, false);
}

// Keys are reset before the fields are bound, and fields are created only when none exist already.
// Every field gets the text handlers, and a non-empty titles_ entry becomes its display label.
void TkuvCellsDataSet::InternalOpen() {
  if (!cells_) DatabaseError(SDataSetEmpty, this);
  curRow_ = -1;
  keys_.clear();
  SyncKeys();
  InternalInitFieldDefs();
  if (Fields().Count() == 0) CreateFields();
  BindFields(true);
  for (TField* f : Fields()) {
    f->OnGetText = [this](TField* Sender, String& Text, bool DisplayText) { FieldGetText(Sender, Text, DisplayText); };
    f->OnSetText = [this](TField* Sender, const String& Text) { FieldSetText(Sender, Text); };
    size_t i = static_cast<size_t>(f->FieldNo() - 1);
    if (f->FieldNo() > 0 && i < titles_.size() && !titles_[i].empty()) f->SetDisplayLabel(titles_[i]);
  }
  cursorOpen_ = true;
}

void TkuvCellsDataSet::InternalClose() {
  BindFields(false);
  // Persistent fields survive closing; only default fields are destroyed.
  if (DefaultFields()) DestroyFields();
  curRow_ = -1;
  cursorOpen_ = false;
}

// Besides answering the query, this sends ZvFreePasteErrors to the owning control the first time
// data sources drop to none after having been attached; freeAsked_ keeps it from being sent twice.
bool TkuvCellsDataSet::IsCursorOpen() {
  if (DataSourceCount() > 0) {
    hadDataSources_ = true;
  } else if (hadDataSources_ && !freeAsked_) {
    if (auto* owner = dynamic_cast<TControl*>(Owner())) {
      freeAsked_ = true;
      owner->Perform(ZvFreePasteErrors, reinterpret_cast<WPARAM>(this), 0);
    }
  }
  return cells_ && cursorOpen_;
}

// curRow_ is -1 before the first row and RowCount after the last (see InternalFirst and
// InternalLast). With n=3, gmNext from -1 gives row 0, and gmPrior from 3 gives min(3,3)-1 = 2.
TGetResult TkuvCellsDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  Integer n = cells_->RowCount();
  SyncKeys();
  if (n == 0) return grEOF;
  switch (GetMode) {
    case gmCurrent:
      if (curRow_ < 0 || curRow_ >= n) {
        if (DoCheck) DatabaseError(SRecordNotFound, this);
        return grError;
      }
      break;
    case gmNext:
      if (curRow_ >= n - 1) return grEOF;
      ++curRow_;
      break;
    case gmPrior:
      if (curRow_ <= 0) {
        curRow_ = -1;
        return grBOF;
      }
      curRow_ = std::min(curRow_, n) - 1;
      break;
  }
  // The buffer is zeroed first, so the bytes past the key and the flag stay zero.
  std::memset(Buffer, 0, kBufferSize);
  int32_t key = keys_[static_cast<size_t>(curRow_)];
  std::memcpy(Buffer, &key, sizeof key);
  Buffer[kFlagOffset] = static_cast<char>(bfCurrent);
  return grOK;
}

int TkuvCellsDataSet::GetRecordCount() {
  try {
    CheckActive();
    return cells_->RowCount();
  } catch (const Exception&) {
    // A closed dataset has no count: -1, as the record count reads for one.
    return -1;
  }
}

int TkuvCellsDataSet::GetRecNo() {
  try {
    CheckActive();
    UpdateCursorPos();
  } catch (const Exception&) {
    // No position on a closed dataset or a cursor that cannot be placed: -1, "unknown".
    return -1;
  }
  // A cursor still before the first row reads as record 1 whenever there are rows.
  if (curRow_ == -1 && cells_->RowCount() > 0) return 1;
  return curRow_ + 1;
}

void TkuvCellsDataSet::SetRecNoValue(int Value) {
  CheckBrowseMode();
  // A number out of range, or the current one, is ignored without error.
  if (Value == RecNo() || Value < 1 || Value > RecordCount()) return;
  DoBeforeScroll();
  curRow_ = Value - 1;
  Resync({});
  DoAfterScroll();
}

void TkuvCellsDataSet::InternalFirst() { curRow_ = -1; }

void TkuvCellsDataSet::InternalLast() { curRow_ = cells_->RowCount(); }

void TkuvCellsDataSet::InternalGotoBookmark(const void* Bookmark) {
  Integer row = RowOfKey(KeyOf(Bookmark));
  if (row < 0) DatabaseError(SRecordNotFound, this);
  curRow_ = row;
}

void TkuvCellsDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  Integer row = BufferRow(Buffer);
  if (row >= 0) curRow_ = row;
}

void TkuvCellsDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) { std::memcpy(Data, Buffer, sizeof(int32_t)); }

void TkuvCellsDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) { std::memcpy(Buffer, Data, sizeof(int32_t)); }

TBookmarkFlag TkuvCellsDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[kFlagOffset]);
}

void TkuvCellsDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[kFlagOffset] = static_cast<char>(Value);
}

bool TkuvCellsDataSet::BookmarkValid(const TBookmarkStr& Bookmark) const {
  return Bookmark.size() == sizeof(int32_t) && RowOfKey(KeyOf(Bookmark.data())) >= 0;
}

int TkuvCellsDataSet::CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const {
  if (Bookmark1.empty() && Bookmark2.empty()) return 0;
  if (Bookmark1.empty()) return 1;
  if (Bookmark2.empty()) return -1;
  if (Bookmark1.size() != sizeof(int32_t) || Bookmark2.size() != sizeof(int32_t))
    return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
  // Keys ascend with the rows, deleted or not.
  int32_t k1 = KeyOf(Bookmark1.data()), k2 = KeyOf(Bookmark2.data());
  return k1 < k2 ? -1 : k1 > k2 ? 1 : 0;
}

// Erasing the key at curRow_ along with the row keeps the counts equal, so SyncKeys leaves the
// remaining ascending keys alone.
void TkuvCellsDataSet::InternalDelete() {
  SyncKeys();
  cells_->DeleteRow(curRow_);
  keys_.erase(keys_.begin() + curRow_);
}

// Inserting and appending are silently cancelled: rows can only be browsed, edited and deleted.
void TkuvCellsDataSet::DoBeforeInsert() { Abort(); }

void TkuvCellsDataSet::InternalAddRecord(const std::vector<Variant>&, bool) { Abort(); }

void TkuvCellsDataSet::InternalHandleException() { Application->HandleException(this); }

// ---- Field data ----

bool TkuvCellsDataSet::GetFieldData(TField* Field, void* Buffer) {
  (void)Buffer;
  // Only reports whether the cell holds a value; Buffer is never filled, as memo contents go
  // through the text handlers or the blob stream.
  if (!Active() || IsEmpty() || Field->FieldNo() <= 0) return false;
  if (Field->DataType() != ftMemo) DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()}, this);
  Integer row = BufferRow(GetActiveRecBuf());
  Integer col = Field->FieldNo() - 1;
  if (row < 0 || col >= cells_->ColCount()) return false;
  Variant v = cells_->GetValue(col, row);
  return !v.IsEmpty() && !v.IsNull();
}

// Direct field writes are refused; edits reach the cells through FieldSetText or a blob stream.
void TkuvCellsDataSet::SetFieldData(TField*, const void*) { DatabaseError(SExprNothing, this); }

TStream* TkuvCellsDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* blob = dynamic_cast<TBlobField*>(Field);
  if (!blob) DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()}, this);
  return new TkuvCellsBlobStream(blob, Mode);
}

void TkuvCellsDataSet::FieldGetText(TField* Sender, String& Text, bool) {
  Text.clear();
  Integer row = ActiveRow();
  if (row < 0) return;
  Text = CellText(cells_->GetValue(Sender->FieldNo() - 1, row));
}

void TkuvCellsDataSet::FieldSetText(TField* Sender, const String& Text) {
  Integer row = ActiveRow();
  if (row < 0) return;
  // Empty text is stored as Null, which CellText turns back into empty text.
  cells_->SetValue(Sender->FieldNo() - 1, row, Text.empty() ? Variant::Null() : Variant(Text));
  if (State() == dsEdit) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Sender));
}

// ---- The blob stream ----

TkuvCellsBlobStream::TkuvCellsBlobStream(TBlobField* Field, TBlobStreamMode Mode)
    : column_(Field->FieldNo() - 1), dataSet_(dynamic_cast<TkuvCellsDataSet*>(Field->DataSet())), field_(Field) {
  if (!dataSet_) DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()});
  // On an empty dataset nothing is read or checked.
  if (dataSet_->IsEmpty()) return;
  row_ = dataSet_->ActiveRow();
  mode_ = Mode;
  TDataSetState s = dataSet_->State();
  // Writing needs an editing state; reading works in any state.
  if (Mode != bmRead && s != dsEdit && s != dsInsert && s != dsNewValue) DatabaseError(SNotEditing, dataSet_);
  if (Mode == bmWrite) {
    modified_ = true;
  } else if (row_ >= 0) {
    text_ = dataSet_->CellText(dataSet_->Cells()->GetValue(column_, row_));
  }
}

// Writes the text back only when it was changed and a row was found; an exception is handed to the
// application rather than escaping the destructor.
TkuvCellsBlobStream::~TkuvCellsBlobStream() {
  if (!modified_ || row_ < 0) return;
  try {
    dataSet_->Cells()->SetValue(column_, row_, text_.empty() ? Variant::Null() : Variant(text_));
    field_->SetModified(true);
    dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
  } catch (...) {
    Application->HandleException(dataSet_);
  }
}

int32_t TkuvCellsBlobStream::Read(void* Buffer, int32_t Count) {
  if (mode_ == bmWrite) DatabaseError(SExprNothing, dataSet_);
  if (Count <= 0 || position_ >= text_.size()) return 0;
  size_t n = std::min<size_t>(static_cast<size_t>(Count), text_.size() - position_);
  std::memcpy(Buffer, text_.data() + position_, n);
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t TkuvCellsBlobStream::Write(const void* Buffer, int32_t Count) {
  if (mode_ == bmRead) DatabaseError(SExprNothing, dataSet_);
  if (Count <= 0) return 0;
  // The resize also drops everything after the written bytes. Example: "abcdef" with position 2,
  // writing "X" leaves "abX".
  text_.resize(position_ + static_cast<size_t>(Count));
  std::memcpy(text_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ += static_cast<size_t>(Count);
  modified_ = true;
  return Count;
}

int64_t TkuvCellsBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t size = static_cast<int64_t>(text_.size());
  // The result is clamped to the text. Example: with size 5, soEnd and offset -8 give -3, which
  // becomes 0.
  int64_t p = Origin == soBeginning ? Offset : Origin == soCurrent ? static_cast<int64_t>(position_) + Offset : size + Offset;
  position_ = static_cast<size_t>(std::clamp<int64_t>(p, 0, size));
  return static_cast<int64_t>(position_);
}
