// Datasets whose records live in memory: TCustomMemoryDataSet keeps an ordered list of
// records and implements the record-buffer cursor over it; TMemoryDataSet is the plain
// in-memory table (field definitions given in code). Descendants that mirror a store (the
// SQLite dataset) load the list at open and write every insert, update and delete through
// the Store* hooks before the list changes, so that a refused write leaves it as it was.
//
// Bookmarks are 8-byte record keys: stable across inserts and deletes, and compared by the
// records' positions in dataset order.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "db/dataset.h"

class TCustomMemoryDataSet : public TDataSet {
  KUV_CLASS(TCustomMemoryDataSet, TDataSet)
 public:
  explicit TCustomMemoryDataSet(TComponent* AOwner);
  ~TCustomMemoryDataSet() override;

  bool BookmarkValid(const TBookmarkStr& Bookmark) const override;
  int CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }

 protected:
  // One value per field definition, each Null or of the field type's canonical variant type
  // (see CanonicalValue). Records and the record buffers showing them share one list: the
  // cursor fills its whole window of buffers again after every insert and post, and sharing
  // makes that copy nothing. A buffer copies the list when it is first written to.
  using TValues = std::vector<Variant>;
  // One record: its key (the bookmark) and its values.
  struct TRecordData {
    int64_t Key = 0;
    int Pos = 0;
    std::shared_ptr<const TValues> Values;
  };
  // What a record buffer holds.
  struct TMemoryBuffer {
    int64_t Key = 0;
    TBookmarkFlag Flag = bfCurrent;
    std::shared_ptr<const TValues> Values;
    // The values for writing, copied first when a record shares them.
    TValues& Writable() {
      if (Values.use_count() != 1) Values = std::make_shared<TValues>(*Values);
      return const_cast<TValues&>(*Values);
    }
  };

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  int GetRecordSize() override { return static_cast<int>(sizeof(TMemoryBuffer)); }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return cursorOpen_; }
  void InternalFirst() override { cur_ = -1; }
  void InternalLast() override { cur_ = static_cast<int>(rows_.size()); }
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() const override { return !readOnly_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoValue(int Value) override;
  void InternalRefresh() override;

  // Persistence hooks. StoreInsert gives a new record its key (and fills values the store
  // assigns, such as auto-increment keys and defaults; a value still Empty is a field nobody
  // assigned, and becomes Null in the record); StoreUpdate and StoreDelete write the change. A
  // hook that raises leaves the records unchanged.
  virtual void StoreInsert(std::vector<Variant>& Values, int64_t& Key);
  virtual void StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>& NewValues);
  virtual void StoreDelete(int64_t Key, const std::vector<Variant>& Values);
  // Loads the records at open and on refresh (nothing for the in-memory table).
  virtual void LoadRecords() {}

  // Appends a loaded record; the key must be unique.
  void AddLoadedRecord(int64_t Key, std::vector<Variant> Values);
  void ClearRecords();
  // Edits of the record list for descendants that undo changes (a rollback) or follow the
  // store (a row it removed by itself). The cursor stays on its record, or at the nearest
  // position when its record goes.
  void InsertRecordAt(int Pos, int64_t Key, std::shared_ptr<const TValues> Values);
  void RemoveRecord(int64_t Key);
  void ReplaceRecordValues(int64_t Key, std::shared_ptr<const TValues> Values);
  // The position of the record with Key in dataset order; -1 when there is none.
  int RecordPos(int64_t Key) const;
  int RecordsInList() const { return static_cast<int>(rows_.size()); }
  const TRecordData& RecordAt(int Index) const { return *rows_.at(static_cast<size_t>(Index)); }
  // The value of a field definition's type that the records hold for Value (Null stays Null);
  // raises EDatabaseError when Value does not fit.
  static Variant CanonicalValue(const TFieldDef& Def, const Variant& Value);
  static TMemoryBuffer* Buf(TRecordBuffer b) { return reinterpret_cast<TMemoryBuffer*>(b); }

 private:
  friend class TMemoryBlobStream;
  int PosOf(const TRecordData* Rec) const;
  const TRecordData* FindKey(int64_t Key) const;
  void Renumber() const;

  std::vector<TRecordData*> rows_;
  std::unordered_map<int64_t, TRecordData*> byKey_;
  mutable int dirtyFrom_ = 0;
  int cur_ = -1;
  bool cursorOpen_ = false;
  bool readOnly_ = false;
};

// A table in memory: give FieldDefs in code, then Open. Records stay when it is closed and
// reopened; EmptyDataSet removes them.
//
// Transactions keep a journal of the changes made since the transaction began (the record
// before each update, each deleted record with its position); rolling back plays it backwards,
// so that its cost follows the changes, not the table. They work while the dataset is open;
// closing it rolls back a transaction left open, as closing a connection does.
class TMemoryDataSet : public TCustomMemoryDataSet {
  KUV_CLASS(TMemoryDataSet, TCustomMemoryDataSet)
 public:
  explicit TMemoryDataSet(TComponent* AOwner);
  ~TMemoryDataSet() override;
  void EmptyDataSet();

  bool HasTransactions() const override { return true; }
  bool InTransaction() const override { return inTransaction_; }
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;

 protected:
  void StoreInsert(std::vector<Variant>& Values, int64_t& Key) override;
  void StoreUpdate(int64_t Key, const std::vector<Variant>& OldValues, const std::vector<Variant>& NewValues) override;
  void StoreDelete(int64_t Key, const std::vector<Variant>& Values) override;
  void LoadRecords() override;
  void InternalClose() override;
  // The records are the table itself: there is nothing to read again.
  void InternalRefresh() override {}

 private:
  // One change of the open transaction, as undoing it needs it.
  struct TUndo {
    enum TKind { ukInsert, ukUpdate, ukDelete } Kind;
    int64_t Key;
    int Pos;                               // ukDelete: where the record was
    std::shared_ptr<const TValues> Values;  // ukUpdate, ukDelete: the values before
  };
  struct TSavepointMark {
    String Name;
    size_t JournalSize;
  };
  void CheckTransaction() const;
  size_t SavepointIndex(const String& Name) const;
  // Undoes the journal back to Size entries and shows the records again.
  void UndoTo(size_t Size);
  void EndTransaction();

  // The records while the dataset is closed.
  std::vector<std::pair<int64_t, std::vector<Variant>>> kept_;
  std::vector<TUndo> journal_;
  std::vector<TSavepointMark> savepoints_;
  bool inTransaction_ = false;
  bool startedBySavepoint_ = false;
  int64_t nextKey_ = 1;
  int32_t nextAutoInc_ = 1;
};
