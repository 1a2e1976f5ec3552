/*
 * Keeps a dataset's records in memory and serves the record-buffer cursor from them: rows_ holds
 * the records in dataset order, and byKey_ finds a record by its key, which is also its 8-byte
 * bookmark. Record buffers share a record's value list and copy it only when first written to
 * through Writable. Each record caches its position, and dirtyFrom_ marks where those positions
 * went stale, so renumbering waits until a position is asked for. Posting and deleting call the
 * Store* hooks before the list changes; TMemoryDataSet uses them to keep a journal that Rollback
 * and savepoints play backwards. TMemoryBlobStream edits one blob value as a byte string and
 * writes it back when destroyed.
 */
#include "db/memory_dataset.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "rtl/codepage.h"

using namespace dbconsts;

// The stream of one blob field of the active record: reads the buffer's bytes, and writes
// them back into the buffer when it is destroyed.
class TMemoryBlobStream : public TStream {
 public:
  // Every mode except bmRead needs an editing state and a writable field. bmWrite starts from an
  // empty string already marked modified, so destroying it stores Null even when nothing was
  // written.
  TMemoryBlobStream(TCustomMemoryDataSet* DataSet, TField* Field, TBlobStreamMode Mode)
      : dataSet_(DataSet), field_(Field), mode_(Mode) {
    TDataSetState s = DataSet->State();
    if (Mode != bmRead && s != dsEdit && s != dsInsert && s != dsNewValue) DatabaseError(SNotEditing, DataSet);
    if (Mode != bmRead && Field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, DataSet);
    // With no active buffer the stream reads as empty and the destructor writes nothing.
    buffer_ = DataSet->GetActiveRecBuf();
    if (Mode == bmWrite) {
      modified_ = true;
    } else if (buffer_) {
      const Variant& v = Value();
      if (!v.IsNull() && !v.IsEmpty()) data_ = VarToStr(v);
    }
  }
  // Only a changed stream writes back, and empty data becomes Null. An exception from the
  // field-change event goes to InternalHandleException, so none leaves the destructor.
  ~TMemoryBlobStream() override {
    if (!modified_ || !buffer_) return;
    auto* b = TCustomMemoryDataSet::Buf(buffer_);
    size_t i = static_cast<size_t>(field_->FieldNo() - 1);
    // Writable copies a list still shared with a record, so the stored record keeps its old value
    // until the post.
    if (i < b->Values->size()) b->Writable()[i] = data_.empty() ? Variant::Null() : Variant(data_);
    static_cast<TBlobField*>(field_)->SetModified(true);
    try {
      dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
    } catch (...) {
      dataSet_->InternalHandleException();
    }
  }
  int32_t Read(void* buffer, int32_t count) override {
    if (mode_ == bmWrite) DatabaseError(SExprNothing, dataSet_);
    // Reads at most count bytes from pos_, and 0 at or past the end; for example, with 10 bytes,
    // pos_ 8 and count 5, it copies 2 and pos_ becomes 10.
    size_t n = pos_ < data_.size() ? std::min<size_t>(static_cast<size_t>(count), data_.size() - pos_) : 0;
    if (n) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (mode_ == bmRead) DatabaseError(SExprNothing, dataSet_);
    if (count <= 0) return 0;
    // Writing past the end grows the string; with 10 bytes, pos_ 8 and count 5, data_ grows to 13.
    if (data_.size() < pos_ + static_cast<size_t>(count)) data_.resize(pos_ + static_cast<size_t>(count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += static_cast<size_t>(count);
    modified_ = true;
    return count;
  }
  // The result is clamped to [0, size], so no gap can open past the end; with 10 bytes, soEnd plus
  // 5 gives 10, and soCurrent minus 3 from 2 gives 0.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t p = origin == soBeginning ? offset : origin == soCurrent ? static_cast<int64_t>(pos_) + offset
                                                                      : static_cast<int64_t>(data_.size()) + offset;
    pos_ = static_cast<size_t>(std::clamp<int64_t>(p, 0, static_cast<int64_t>(data_.size())));
    return static_cast<int64_t>(pos_);
  }
  void SetSize(int64_t newSize) override {
    if (mode_ == bmRead) DatabaseError(SExprNothing, dataSet_);
    // A negative size truncates to empty, and pos_ is pulled back inside the new length.
    data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
    if (pos_ > data_.size()) pos_ = data_.size();
    modified_ = true;
  }

 private:
  // A field number outside the list yields a static Null, so the returned reference is always
  // valid.
  const Variant& Value() const {
    static const Variant null = Variant::Null();
    auto* b = TCustomMemoryDataSet::Buf(buffer_);
    size_t i = static_cast<size_t>(field_->FieldNo() - 1);
    return i < b->Values->size() ? (*b->Values)[i] : null;
  }

  TCustomMemoryDataSet* dataSet_;
  TField* field_;
  TBlobStreamMode mode_;
  TRecordBuffer buffer_ = nullptr;
  String data_;
  size_t pos_ = 0;
  bool modified_ = false;
};

// A bookmark is the record's int64 key.
TCustomMemoryDataSet::TCustomMemoryDataSet(TComponent* AOwner) : TDataSet(AOwner) { SetBookmarkSize(sizeof(int64_t)); }

// Close runs first so the cursor lets go of its buffers before the records are freed.
TCustomMemoryDataSet::~TCustomMemoryDataSet() {
  Close();
  ClearRecords();
}

// ---- Records ----

void TCustomMemoryDataSet::ClearRecords() {
  // rows_ owns the record objects and byKey_ only points at them, so both are cleared together;
  // dirtyFrom_ 0 makes the first PosOf renumber the whole list.
  for (TRecordData* r : rows_) delete r;
  rows_.clear();
  byKey_.clear();
  dirtyFrom_ = 0;
  cur_ = -1;
}

// The position is the append index, so loading never marks positions stale; a duplicate key frees
// the new record and raises, leaving the list unchanged.
void TCustomMemoryDataSet::AddLoadedRecord(int64_t Key, std::vector<Variant> Values) {
  auto* r = new TRecordData{Key, static_cast<int>(rows_.size()), std::make_shared<TValues>(std::move(Values))};
  if (!byKey_.emplace(Key, r).second) {
    delete r;
    DatabaseError("Duplicate record key " + IntToStr(Key), this);
  }
  rows_.push_back(r);
}

void TCustomMemoryDataSet::InsertRecordAt(int Pos, int64_t Key, std::shared_ptr<const TValues> Values) {
  // An out-of-range position is clamped, so it prepends or appends instead of failing.
  Pos = std::clamp(Pos, 0, static_cast<int>(rows_.size()));
  auto* r = new TRecordData{Key, Pos, std::move(Values)};
  if (!byKey_.emplace(Key, r).second) {
    delete r;
    DatabaseError("Duplicate record key " + IntToStr(Key), this);
  }
  rows_.insert(rows_.begin() + Pos, r);
  dirtyFrom_ = std::min(dirtyFrom_, Pos);
  // A cursor at or after the insert shifts along with its record; for example, cur_ 3 with an
  // insert at 2 becomes 4.
  if (cur_ >= Pos) ++cur_;
}

void TCustomMemoryDataSet::RemoveRecord(int64_t Key) {
  auto it = byKey_.find(Key);
  // An unknown key is ignored.
  if (it == byKey_.end()) return;
  TRecordData* r = it->second;
  int pos = PosOf(r);
  rows_.erase(rows_.begin() + pos);
  byKey_.erase(it);
  delete r;
  dirtyFrom_ = std::min(dirtyFrom_, pos);
  // A cursor after the removed record moves back one; a cursor on it keeps its index, which now
  // names the next record.
  if (cur_ > pos) --cur_;
}

void TCustomMemoryDataSet::ReplaceRecordValues(int64_t Key, std::shared_ptr<const TValues> Values) {
  auto it = byKey_.find(Key);
  // The record adopts the given list; buffers still showing the old list keep it until they are
  // filled again.
  if (it != byKey_.end()) it->second->Values = std::move(Values);
}

int TCustomMemoryDataSet::RecordPos(int64_t Key) const {
  const TRecordData* r = FindKey(Key);
  return r ? PosOf(r) : -1;
}

void TCustomMemoryDataSet::Renumber() const {
  for (size_t i = static_cast<size_t>(dirtyFrom_); i < rows_.size(); ++i) rows_[i]->Pos = static_cast<int>(i);
  // INT_MAX means no position is stale; dirtyFrom_ is mutable so const lookups can renumber.
  dirtyFrom_ = INT_MAX;
}

int TCustomMemoryDataSet::PosOf(const TRecordData* Rec) const {
  // Renumbers whenever any position is stale. For example, an insert at 2 into 5 rows sets
  // dirtyFrom_ to 2; this call rewrites indices 2 to 5, and later calls only read Pos.
  if (dirtyFrom_ <= Rec->Pos || dirtyFrom_ < static_cast<int>(rows_.size())) Renumber();
  return Rec->Pos;
}

const TCustomMemoryDataSet::TRecordData* TCustomMemoryDataSet::FindKey(int64_t Key) const {
  auto it = byKey_.find(Key);
  return it == byKey_.end() ? nullptr : it->second;
}

Variant TCustomMemoryDataSet::CanonicalValue(const TFieldDef& Def, const Variant& Value) {
  // Null and Empty both come back as Null.
  if (Value.IsNull() || Value.IsEmpty()) return Variant::Null();
  try {
    switch (Def.DataType()) {
      case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: case ftBlob: case ftGraphic:
      case ftTypedBinary: case ftBytes: case ftVarBytes:
        return Value.VType() == varString ? Value : Variant(VarToStr(Value));
      case ftWideString: return Value.VType() == varOleStr ? Value : Variant(VarToWideStr(Value));
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
        return Value.VType() == varInteger ? Value : Variant(VarAsInteger(Value));
      case ftLargeint: {
        if (Value.VType() == varInt64) return Value;
        Variant r;
        // A non-int64 value goes through double and truncates, then FromRaw rebuilds the varInt64
        // from the integer's bits; for example, 3.9 gives 3.
        Variant::FromRaw(varInt64, static_cast<uint64_t>(static_cast<int64_t>(VarAsDouble(Value))), r);
        return r;
      }
      case ftBoolean: return Value.VType() == varBoolean ? Value : Variant(VarAsBoolean(Value));
      case ftFloat: case ftCurrency: return Value.VType() == varDouble ? Value : Variant(VarAsDouble(Value));
      case ftBCD: return Value.VType() == varCurrency ? Value : Variant(VarAsCurrency(Value));
      case ftDate: case ftTime: case ftDateTime:
        return Value.VType() == varDate ? Value : Variant::Date(VarAsDate(Value));
      default: break;
    }
  } catch (const Exception&) {
  }
  // Conversion exceptions and unlisted data types both end here, so every failure raises the same
  // not-convertible error.
  DatabaseErrorFmt(SFieldValueNotConvertible, {VarTypeName(Value.VType()), Def.Name()});
}

// ---- Record buffers and the cursor ----

TRecordBuffer TCustomMemoryDataSet::AllocRecordBuffer() {
  auto* b = new TMemoryBuffer;
  // One default-constructed Variant per field definition.
  b->Values = std::make_shared<TValues>(static_cast<size_t>(FieldDefs().Count()));
  return reinterpret_cast<TRecordBuffer>(b);
}

void TCustomMemoryDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete Buf(Buffer);
  Buffer = nullptr;
}

void TCustomMemoryDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  TMemoryBuffer* b = Buf(Buffer);
  b->Key = 0;
  b->Flag = bfInserted;
  // Unassigned (Empty) until a field is written, so that a store can leave those columns to
  // their defaults; a field reads Empty as null.
  size_t n = static_cast<size_t>(FieldDefs().Count());
  // A list this buffer owns alone is reset in place; one still shared with a record is replaced,
  // so the record is not cleared.
  if (b->Values.use_count() == 1)
    b->Writable().assign(n, Variant());
  else
    b->Values = std::make_shared<TValues>(n, Variant());
}

// cur_ runs from -1 (before the first) to n (after the last). For example, with n 3 and cur_ 3
// after InternalLast, gmPrior moves to 2; gmNext from 2 sets 3 and returns EOF.
TGetResult TCustomMemoryDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  int n = static_cast<int>(rows_.size());
  // An empty list reports EOF for every mode, gmCurrent included.
  if (n == 0) return grEOF;
  switch (GetMode) {
    case gmCurrent:
      if (cur_ < 0 || cur_ >= n) {
        if (DoCheck) DatabaseError(SRecordNotFound, this);
        return grError;
      }
      break;
    case gmNext:
      if (cur_ >= n - 1) {
        cur_ = n;
        return grEOF;
      }
      ++cur_;
      break;
    case gmPrior:
      if (cur_ <= 0) {
        cur_ = -1;
        return grBOF;
      }
      // A cursor left beyond n by removals is pulled back to n before stepping.
      if (cur_ > n) cur_ = n;
      --cur_;
      break;
  }
  const TRecordData* r = rows_[static_cast<size_t>(cur_)];
  TMemoryBuffer* b = Buf(Buffer);
  b->Key = r->Key;
  b->Flag = bfCurrent;
  // The buffer shares the record's list rather than copying it.
  b->Values = r->Values;
  return grOK;
}

void TCustomMemoryDataSet::InternalOpen() {
  // When no field definitions were given, InternalInitFieldDefs may supply them; if it supplies
  // none, the open raises.
  if (FieldDefs().Count() == 0) InternalInitFieldDefs();
  if (FieldDefs().Count() == 0) DatabaseErrorFmt(SNoFieldDefs, {Name()}, this);
  ClearRecords();
  LoadRecords();
  cur_ = -1;
  cursorOpen_ = true;
}

void TCustomMemoryDataSet::InternalClose() {
  ClearRecords();
  cursorOpen_ = false;
}

void TCustomMemoryDataSet::InternalGotoBookmark(const void* Bookmark) {
  int64_t key;
  // The bookmark bytes are copied, not cast, since their alignment is not known.
  std::memcpy(&key, Bookmark, sizeof key);
  const TRecordData* r = FindKey(key);
  if (!r) DatabaseError(SRecordNotFound, this);
  cur_ = PosOf(r);
}

void TCustomMemoryDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  // An unknown key leaves the cursor where it was.
  if (const TRecordData* r = FindKey(Buf(Buffer)->Key)) cur_ = PosOf(r);
}

void TCustomMemoryDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  std::memcpy(Data, &Buf(Buffer)->Key, sizeof(int64_t));
}

void TCustomMemoryDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(&Buf(Buffer)->Key, Data, sizeof(int64_t));
}

TBookmarkFlag TCustomMemoryDataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return Buf(Buffer)->Flag; }

void TCustomMemoryDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buf(Buffer)->Flag = Value; }

bool TCustomMemoryDataSet::BookmarkValid(const TBookmarkStr& Bookmark) const {
  // A bookmark of any other length is never valid.
  if (Bookmark.size() != sizeof(int64_t)) return false;
  int64_t key;
  std::memcpy(&key, Bookmark.data(), sizeof key);
  return FindKey(key) != nullptr;
}

int TCustomMemoryDataSet::CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const {
  // Empty bookmarks sort after all others.
  if (Bookmark1.empty() && Bookmark2.empty()) return 0;
  if (Bookmark1.empty()) return 1;
  if (Bookmark2.empty()) return -1;
  // Bookmarks of other lengths are left to the base comparison.
  if (Bookmark1.size() != sizeof(int64_t) || Bookmark2.size() != sizeof(int64_t))
    return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
  int64_t k1, k2;
  std::memcpy(&k1, Bookmark1.data(), sizeof k1);
  std::memcpy(&k2, Bookmark2.data(), sizeof k2);
  if (k1 == k2) return 0;
  const TRecordData* r1 = FindKey(k1);
  const TRecordData* r2 = FindKey(k2);
  // A deleted record has no place any more: it sorts after the existing ones, by key.
  if (!r1 || !r2) {
    if (r1 != r2) return r1 ? -1 : 1;
    // Two deleted records compare by key; for example, keys 7 and 4 give 4 first.
    return k1 < k2 ? -1 : 1;
  }
  int p1 = PosOf(r1), p2 = PosOf(r2);
  return p1 < p2 ? -1 : p1 > p2 ? 1 : 0;
}

int TCustomMemoryDataSet::GetRecordCount() {
  CheckActive();
  return static_cast<int>(rows_.size());
}

int TCustomMemoryDataSet::GetRecNo() {
  CheckActive();
  // A record being inserted has no number; an empty list gives 0, before-first gives 1, and
  // after-last gives the count, so with 3 rows and cur_ 3 it returns 3.
  if (State() == dsInsert) return -1;
  UpdateCursorPos();
  if (rows_.empty()) return 0;
  if (cur_ < 0) return 1;
  return std::min(cur_, static_cast<int>(rows_.size()) - 1) + 1;
}

void TCustomMemoryDataSet::SetRecNoValue(int Value) {
  CheckBrowseMode();
  // An out-of-range or unchanged number does nothing and fires no scroll events.
  if (Value < 1 || Value > static_cast<int>(rows_.size()) || Value == RecNo()) return;
  DoBeforeScroll();
  cur_ = Value - 1;
  Resync({});
  DoAfterScroll();
}

// Remembers the current record's key and returns to it after reloading; if it is gone, the old
// index clamped to the new count is used, so old 5 with 3 rows gives 3.
void TCustomMemoryDataSet::InternalRefresh() {
  int64_t key = 0;
  bool had = cur_ >= 0 && cur_ < static_cast<int>(rows_.size());
  if (had) key = rows_[static_cast<size_t>(cur_)]->Key;
  int old = cur_;
  ClearRecords();
  LoadRecords();
  const TRecordData* r = had ? FindKey(key) : nullptr;
  cur_ = r ? PosOf(r) : std::min(old, static_cast<int>(rows_.size()));
}

// ---- Field data ----

bool TCustomMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
  // Returning false means null: there is no active buffer, the field has no column in the list, or
  // its value is Null or Empty.
  TRecordBuffer rb = GetActiveRecBuf();
  if (!rb) return false;
  const TMemoryBuffer* b = Buf(rb);
  size_t i = static_cast<size_t>(Field->FieldNo() - 1);
  if (Field->FieldNo() <= 0 || i >= b->Values->size()) return false;
  const Variant& v = (*b->Values)[i];
  if (v.IsNull() || v.IsEmpty()) return false;
  // A null Buffer only asks whether a value is present.
  if (!Buffer) return true;
  switch (Field->DataType()) {
    case ftString: case ftFixedChar: *static_cast<String*>(Buffer) = VarToStr(v); break;
    case ftWideString: *static_cast<WideString*>(Buffer) = VarToWideStr(v); break;
    case ftSmallint: *static_cast<int16_t*>(Buffer) = static_cast<int16_t>(VarAsInteger(v)); break;
    case ftWord: *static_cast<uint16_t*>(Buffer) = static_cast<uint16_t>(VarAsInteger(v)); break;
    case ftInteger: case ftAutoInc: *static_cast<int32_t*>(Buffer) = VarAsInteger(v); break;
    case ftLargeint:
      *static_cast<int64_t*>(Buffer) = v.VType() == varInt64 ? static_cast<int64_t>(v.RawPayload())
                                                              : static_cast<int64_t>(VarAsDouble(v));
      break;
    // The field buffer holds a boolean as a 16-bit word with true as -1.
    case ftBoolean: *static_cast<int16_t*>(Buffer) = VarAsBoolean(v) ? -1 : 0; break;
    case ftFloat: case ftCurrency: *static_cast<double*>(Buffer) = VarAsDouble(v); break;
    case ftBCD: *static_cast<Currency*>(Buffer) = VarAsCurrency(v); break;
    case ftDate: case ftTime: case ftDateTime: *static_cast<TDateTime*>(Buffer) = VarAsDate(v); break;
    default: break;
  }
  return true;
}

// A null Buffer stores Null. An unknown data type raises before anything is written, so the value
// stays as it was.
void TCustomMemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
  TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsNewValue) DatabaseError(SNotEditing, this);
  TRecordBuffer rb = ActiveBuffer();
  TMemoryBuffer* b = Buf(rb);
  size_t i = static_cast<size_t>(Field->FieldNo() - 1);
  // A field without a column in the list is reported as read-only.
  if (Field->FieldNo() <= 0 || i >= b->Values->size()) DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()}, this);
  Variant v = Variant::Null();
  if (Buffer) {
    switch (Field->DataType()) {
      case ftString: case ftFixedChar: v = Variant(*static_cast<const String*>(Buffer)); break;
      case ftWideString: v = Variant(*static_cast<const WideString*>(Buffer)); break;
      case ftSmallint: v = Variant(static_cast<int32_t>(*static_cast<const int16_t*>(Buffer))); break;
      case ftWord: v = Variant(static_cast<int32_t>(*static_cast<const uint16_t*>(Buffer))); break;
      case ftInteger: case ftAutoInc: v = Variant(*static_cast<const int32_t*>(Buffer)); break;
      case ftLargeint: Variant::FromRaw(varInt64, static_cast<uint64_t>(*static_cast<const int64_t*>(Buffer)), v); break;
      case ftBoolean: v = Variant(*static_cast<const int16_t*>(Buffer) != 0); break;
      case ftFloat: case ftCurrency: v = Variant(*static_cast<const double*>(Buffer)); break;
      case ftBCD: v = Variant(*static_cast<const Currency*>(Buffer)); break;
      case ftDate: case ftTime: case ftDateTime: v = Variant::Date(*static_cast<const TDateTime*>(Buffer)); break;
      default: DatabaseErrorFmt(SUnknownFieldType, {Field->DisplayName()}, this);
    }
  }
  // Writable copies a shared list first, so the record changes only when posted.
  b->Writable()[i] = std::move(v);
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

TStream* TCustomMemoryDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (!Field->IsBlob()) DatabaseErrorFmt(SNotBlobField, {Field->DisplayName()}, this);
  // The caller owns the stream, and its changes reach the buffer when it is destroyed.
  return new TMemoryBlobStream(this, Field, Mode);
}

// ---- Posting ----

void TCustomMemoryDataSet::InternalPost() {
  TMemoryBuffer* b = Buf(ActiveBuffer());
  if (State() == dsInsert) {
    // A copy: a refused insert leaves the buffer as it was.
    auto values = std::make_shared<TValues>(*b->Values);
    int64_t key = 0;
    StoreInsert(*values, key);
    // Values still Empty after the hook were never assigned by anyone and become Null in the
    // record.
    for (Variant& v : *values)
      if (v.IsEmpty()) v = Variant::Null();
    int pos;
    // An append (bfEOF) goes last and bfBOF goes first. Otherwise the record goes before the one
    // whose key the buffer holds, or at the clamped cursor when that key is not found; for
    // example, 4 rows with cur_ 1 gives pos 1.
    if (b->Flag == bfEOF) {
      pos = static_cast<int>(rows_.size());
    } else if (b->Flag == bfBOF) {
      pos = 0;
    } else {
      const TRecordData* before = FindKey(b->Key);
      pos = before ? PosOf(before) : std::clamp(cur_, 0, static_cast<int>(rows_.size()));
    }
    auto* r = new TRecordData{key, pos, std::move(values)};
    byKey_.emplace(key, r);
    rows_.insert(rows_.begin() + pos, r);
    // An append leaves every earlier position correct, so only an insert before the end marks
    // positions stale.
    if (pos < static_cast<int>(rows_.size()) - 1) dirtyFrom_ = std::min(dirtyFrom_, pos);
    cur_ = pos;
  } else {
    auto it = byKey_.find(b->Key);
    if (it == byKey_.end()) DatabaseError(SRecordNotFound, this);
    TRecordData* r = it->second;
    // The hook sees the old and new values before the record changes; the record then shares the
    // buffer's list.
    StoreUpdate(r->Key, *r->Values, *b->Values);
    r->Values = b->Values;
    cur_ = PosOf(r);
  }
}

void TCustomMemoryDataSet::InternalDelete() {
  // The cursor keeps its index after the erase, so it lands on the next record.
  if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size())) DatabaseError(SRecordNotFound, this);
  TRecordData* r = rows_[static_cast<size_t>(cur_)];
  StoreDelete(r->Key, *r->Values);
  rows_.erase(rows_.begin() + cur_);
  byKey_.erase(r->Key);
  delete r;
  dirtyFrom_ = std::min(dirtyFrom_, cur_);
}

// The base hooks accept every change and leave the key as they received it.
void TCustomMemoryDataSet::StoreInsert(std::vector<Variant>&, int64_t&) {}
void TCustomMemoryDataSet::StoreUpdate(int64_t, const std::vector<Variant>&, const std::vector<Variant>&) {}
void TCustomMemoryDataSet::StoreDelete(int64_t, const std::vector<Variant>&) {}

// ---- TMemoryDataSet ----

TMemoryDataSet::TMemoryDataSet(TComponent* AOwner) : TCustomMemoryDataSet(AOwner) {}

// Closing here keeps TMemoryDataSet::InternalClose in play; in the base destructor, the call would
// dispatch only to the base class.
TMemoryDataSet::~TMemoryDataSet() { Close(); }

void TMemoryDataSet::StoreInsert(std::vector<Variant>& Values, int64_t& Key) {
  // Keys count up from 1 and are never reused. An insert is journaled without values because
  // undoing it only removes the record.
  Key = nextKey_++;
  if (inTransaction_) journal_.push_back({TUndo::ukInsert, Key, 0, nullptr});
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& d = FieldDefs().Items(i);
    Variant& v = Values[static_cast<size_t>(i)];
    if (d.DataType() == ftAutoInc) {
      // An empty AutoInc value takes the next number; an explicit one moves the counter past it.
      // For example, with next at 5, an explicit 9 makes it 10, while an explicit 3 leaves it at
      // 5.
      if (v.IsNull() || v.IsEmpty()) v = Variant(nextAutoInc_++);
      else if (VarAsInteger(v) >= nextAutoInc_) nextAutoInc_ = VarAsInteger(v) + 1;
    }
  }
}

void TMemoryDataSet::StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>&) {
  // Only a transaction journals the old values; outside one, the change is final.
  if (inTransaction_) journal_.push_back({TUndo::ukUpdate, Key, 0, std::make_shared<TValues>(OldValues)});
}

void TMemoryDataSet::StoreDelete(int64_t Key, const std::vector<Variant>& Values) {
  // The hook runs before the erase, so RecordPos still finds the record's place for the undo.
  if (inTransaction_) journal_.push_back({TUndo::ukDelete, Key, RecordPos(Key), std::make_shared<TValues>(Values)});
}

// ---- Transactions ----

void TMemoryDataSet::CheckTransaction() const {
  CheckActive();
  if (!inTransaction_) DatabaseError(SNoTransaction, const_cast<TMemoryDataSet*>(this));
}

void TMemoryDataSet::StartTransaction() {
  CheckActive();
  // Transactions do not nest; a second start raises.
  if (inTransaction_) DatabaseError(STransactionActive, this);
  inTransaction_ = true;
  startedBySavepoint_ = false;
}

void TMemoryDataSet::EndTransaction() {
  journal_.clear();
  savepoints_.clear();
  inTransaction_ = false;
  startedBySavepoint_ = false;
}

void TMemoryDataSet::Commit() {
  CheckTransaction();
  // CheckBrowseMode runs while the transaction is still open; committing only drops the journal
  // and savepoints.
  CheckBrowseMode();
  EndTransaction();
}

void TMemoryDataSet::Rollback() {
  CheckTransaction();
  // Cancel first, so a pending edit's buffer never reaches the list, then undo the whole journal.
  Cancel();
  UndoTo(0);
  EndTransaction();
}

size_t TMemoryDataSet::SavepointIndex(const String& Name) const {
  // The search runs from the newest savepoint and compares names case-insensitively, so the latest
  // of any duplicate names wins; a missing name raises.
  for (size_t i = savepoints_.size(); i-- > 0;)
    if (AnsiSameText(savepoints_[i].Name, Name)) return i;
  DatabaseErrorFmt(SNoSavepoint, {Name}, const_cast<TMemoryDataSet*>(this));
}

void TMemoryDataSet::Savepoint(const String& Name) {
  CheckActive();
  CheckBrowseMode();
  // A savepoint outside a transaction opens one, marked so that releasing its first savepoint ends
  // it.
  if (!inTransaction_) {
    inTransaction_ = true;
    startedBySavepoint_ = true;
  }
  savepoints_.push_back({Name, journal_.size()});
}

void TMemoryDataSet::ReleaseSavepoint(const String& Name) {
  CheckTransaction();
  CheckBrowseMode();
  size_t i = SavepointIndex(Name);
  // Drops the named savepoint and every later one but keeps their changes; for example, a, b, c
  // with b released leaves a.
  savepoints_.resize(i);
  // Releasing the first savepoint of a transaction that a savepoint started ends the transaction,
  // keeping the changes.
  if (i == 0 && startedBySavepoint_) EndTransaction();
}

void TMemoryDataSet::RollbackToSavepoint(const String& Name) {
  CheckTransaction();
  Cancel();
  size_t i = SavepointIndex(Name);
  // The named savepoint stays so it can be rolled back to again; later ones go, and the entries
  // after its mark are undone.
  savepoints_.resize(i + 1);
  UndoTo(savepoints_[i].JournalSize);
}

void TMemoryDataSet::UndoTo(size_t Size) {
  const bool shown = State() != dsInactive && IsCursorOpen();
  // The cursor is synced with the active record first, so the list edits below can keep it on its
  // record.
  if (shown) UpdateCursorPos();
  // Entries are undone newest first, so each sees the list as it was right after that change.
  while (journal_.size() > Size) {
    TUndo u = std::move(journal_.back());
    journal_.pop_back();
    switch (u.Kind) {
      case TUndo::ukInsert: RemoveRecord(u.Key); break;
      case TUndo::ukUpdate: ReplaceRecordValues(u.Key, std::move(u.Values)); break;
      case TUndo::ukDelete: InsertRecordAt(u.Pos, u.Key, std::move(u.Values)); break;
    }
  }
  if (shown) Resync({});
}

void TMemoryDataSet::LoadRecords() {
  for (auto& [key, values] : kept_) {
    // Each kept record is resized to the current field count, padded with Null, so field
    // definitions changed while the dataset was closed still line up.
    values.resize(static_cast<size_t>(FieldDefs().Count()), Variant::Null());
    AddLoadedRecord(key, std::move(values));
  }
  kept_.clear();
}

void TMemoryDataSet::InternalClose() {
  // A transaction left open ends with the dataset, undone.
  if (inTransaction_) {
    // The rollback runs before the snapshot, so the kept records exclude the undone changes.
    UndoTo(0);
    EndTransaction();
  }
  kept_.clear();
  // The records are copied into kept_ and come back on the next open through LoadRecords.
  for (int i = 0; i < RecordsInList(); ++i) kept_.emplace_back(RecordAt(i).Key, *RecordAt(i).Values);
  TCustomMemoryDataSet::InternalClose();
}

void TMemoryDataSet::EmptyDataSet() {
  kept_.clear();
  if (Active()) {
    CheckBrowseMode();
    if (inTransaction_)
      for (int i = RecordsInList() - 1; i >= 0; --i)
        journal_.push_back({TUndo::ukDelete, RecordAt(i).Key, i, RecordAt(i).Values});
    ClearRecords();
    Resync({});
  }
}
