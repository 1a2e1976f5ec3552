// TDataSet: the record-buffer dataset, with TDataSource and TDataLink through which controls
// follow it.
//
// A descendant supplies a cursor over its records through the Internal* methods and GetRecord,
// and record buffers (AllocRecordBuffer) that hold one record each. The dataset keeps a window
// of BufferCount buffers (the largest buffer count any data link asks for): FRecordCount of them
// are filled with consecutive records, ActiveRecord is the index of the current one, and the
// cursor of the descendant (FCurrentRecord) is moved to the buffer a call needs with
// UpdateCursorPos. Scrolling past the edge of the window reads the next record into the buffer
// that falls out and rotates the list, so that data links can redraw by moving rows.
//
// Ownership: a dataset owns its record buffers and its default fields (made at open from the
// field definitions and destroyed at close). Persistent fields belong to their owner. Data
// sources register with the dataset they point at; the dataset tells them of every event.
// Everything runs on the main thread; events may re-enter the dataset. A descendant closes
// itself (Close()) in its own destructor, while its Internal* methods still exist.
#pragma once

#include <functional>
#include <vector>

#include "db/db_consts.h"
#include "db/fields.h"

class TDataSource;
class TDataLink;

using TRecordBuffer = char*;
// A bookmark: the descendant's bookmark bytes; empty for none.
using TBookmarkStr = String;

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
extern const TEnumInfo TDataSetStateInfo;

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeFlag>;
enum TDataAction { daFail, daAbort, daRetry };
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

class TDataSet : public TComponent {
  KUV_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;
  static void Publish(TPublisher<TDataSet>& p);

  // Opening and closing.
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  virtual bool IsSequenced() const { return true; }
  bool CanModify() const { return GetCanModify(); }
  bool Modified() const { return modified_; }
  // Raises SDataSetClosed unless the dataset is active.
  void CheckActive() const;
  void CheckInactive() const;

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by Distance records; returns how far it moved (negative backwards).
  int MoveBy(int Distance);
  int RecNo() const { return const_cast<TDataSet*>(this)->GetRecNo(); }
  void SetRecNo(int Value) { SetRecNoValue(Value); }
  int RecordCount() const { return const_cast<TDataSet*>(this)->GetRecordCount(); }
  // Finds the first record whose KeyFields (names separated by ";") equal KeyValues and makes
  // it current; false (and no move) when there is none.
  bool Locate(const String& KeyFields, const Variant& KeyValue, TLocateOptions Options);
  bool Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, TLocateOptions Options);
  // The ResultField of the record Locate would find, without moving; Null when none.
  Variant Lookup(const String& KeyFields, const Variant& KeyValue, const String& ResultFields);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Posts a pending edit or cancels an unmodified one (what moving to another record does).
  void CheckBrowseMode();
  // Tells the data links to write their pending control values into the fields.
  void UpdateRecord();
  void InsertRecord(const std::vector<Variant>& Values);
  void AppendRecord(const std::vector<Variant>& Values);

  // Bookmarks.
  TBookmarkStr Bookmark() const;
  void SetBookmark(const TBookmarkStr& Value);
  virtual bool BookmarkValid(const TBookmarkStr& Bookmark) const;
  // -1, 0 or 1 as Bookmark1 comes before, at or after Bookmark2 in dataset order; an empty
  // bookmark sorts after every other.
  virtual int CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const;
  int BookmarkSize() const { return bookmarkSize_; }

  // Transactions, for a dataset over a store that has them (HasTransactions). The dataset
  // itself is the interface: an application or the grid's block paste asks any dataset, never
  // a particular class. Names a store may need are the caller's; the dataset quotes them.
  //   StartTransaction / Commit / Rollback: one transaction at a time; Commit posts a pending
  //     edit first, Rollback cancels it, and after a rollback the records show the store
  //     again. A commit that fails leaves the transaction open: the caller rolls it back or
  //     tries again.
  //   Savepoint / ReleaseSavepoint / RollbackToSavepoint: named marks inside the transaction
  //     (a savepoint outside one starts it, and releasing that outermost savepoint commits);
  //     rolling back to a savepoint keeps it, releasing it keeps what it covered.
  //   InTransaction: whether a transaction is open now. A store may end one by itself (a
  //     constraint whose conflict clause rolls back): then InTransaction turns false, the
  //     records show the store again, and the caller learns that its work was undone.
  // A dataset without transactions raises EDatabaseError from each of them.
  virtual bool HasTransactions() const { return false; }
  virtual bool InTransaction() const { return false; }
  virtual void StartTransaction();
  virtual void Commit();
  virtual void Rollback();
  virtual void Savepoint(const String& Name);
  virtual void ReleaseSavepoint(const String& Name);
  virtual void RollbackToSavepoint(const String& Name);

  // Controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Moves the descendant's cursor to the active record.
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }
  void Resync(TResyncMode Mode);
  void Refresh();

  // Fields.
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const String& FieldName) const { return fields_.FindField(FieldName); }
  // Raises EDatabaseError "Field 'x' not found" naming the dataset.
  TField* FieldByName(const String& FieldName) const;
  bool DefaultFields() const { return defaultFields_; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool Value) { autoCalcFields_ = Value; }
  virtual TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode);

  // The record-buffer window.
  int BufferCount() const { return bufferCount_; }
  int ActiveRecord() const { return activeRecord_; }
  // Number of filled buffers in the window.
  int WindowRecordCount() const { return recordCount_; }
  TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)]; }

  // Field data in the native form (see fields.h). GetFieldData reads the active record.
  virtual bool GetFieldData(TField* Field, void* Buffer);
  virtual void SetFieldData(TField* Field, const void* Buffer);

  // Data sources pointing at this dataset, in attach order.
  int DataSourceCount() const { return static_cast<int>(dataSources_.size()); }
  TDataSource* DataSources(int Index) const { return dataSources_.at(static_cast<size_t>(Index)); }
  virtual void DataEvent(TDataEvent Event, intptr_t Info);

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

 protected:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;

  // What a descendant supplies.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() {}
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void InternalAddRecord(const std::vector<Variant>& Values, bool Append);
  virtual void InternalPost() {}
  virtual void InternalDelete() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalHandleException();
  virtual bool GetCanModify() const { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoValue(int Value) { (void)Value; }
  virtual void InternalRefresh() {}

  virtual void DoBeforeInsert();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoOnNewRecord();

  void SetBookmarkSize(int Value) { bookmarkSize_ = Value; }
  void SetState(TDataSetState Value);
  // Makes one field per definition (default fields) / frees them.
  void CreateFields();
  void DestroyFields();
  // Numbers the fields after their definitions and checks their types.
  void BindFields(bool Binding);
  void InitRecord(TRecordBuffer Buffer);
  // The buffer the field data calls read: the active buffer, or nil when there is no record.
  TRecordBuffer GetActiveRecBuf() const;
  TRecordBuffer Buffers(int Index) const { return buffers_.at(static_cast<size_t>(Index)); }
  int CurrentRecord() const { return currentRecord_; }
  // Sets the window to Value buffers (at least 1), keeping the active record in it.
  void SetBufferCount(int Value);
  void UpdateBufferCount();
  void ClearBuffers();

 private:
  void OpenCursor();
  void CloseCursor();
  void FreeBuffers();
  void SetCurrentRecord(int Index);
  void ActivateBuffers();
  void MoveBuffer(int CurIndex, int NewIndex);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify() const;
  void CheckRequiredFields();
  void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);
  bool LocateRecord(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                    TLocateOptions Options, bool SyncCursor);
  std::vector<TField*> FieldList(const String& Names) const;
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void SetModified(bool Value) { modified_ = Value; }
  void DoEvent(const TDataSetNotifyEvent& Event) {
    if (Event) Event(this);
  }

  TDataSetState state_ = dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool defaultFields_ = false;
  bool autoCalcFields_ = true;
  bool opening_ = false;
  int bookmarkSize_ = 0;
  std::vector<TRecordBuffer> buffers_;  // bufferCount_ + 1 (the last is the scratch buffer)
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  TFieldDefs fieldDefs_;
  TFields fields_;
  std::vector<TDataSource*> dataSources_;
};

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  KUV_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  static void Publish(TPublisher<TDataSource>& p);

  TDataSet* DataSet() const { return dataSet_; }
  // Re-points the source: links see the old dataset go and the new one come.
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool Value) { autoEdit_ = Value; }
  TDataSetState State() const { return state_; }
  // Starts editing the dataset when AutoEdit allows and it is browsing.
  void Edit();
  bool IsLinkedTo(TDataSet* DataSet) const;
  int DataLinkCount() const { return static_cast<int>(dataLinks_.size()); }
  TDataLink* DataLinks(int Index) const { return dataLinks_.at(static_cast<size_t>(Index)); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, intptr_t Info);
  void NotifyDataLinks(TDataEvent Event, intptr_t Info);
  void SetState(TDataSetState Value);
  void UpdateState();
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> dataLinks_;
};

// The connection of one control to a data source. The link sees a window of BufferCount
// records of the dataset's buffer window, starting at its first record; ActiveRecord is the
// current record's index in that window.
class TDataLink : public TObject {
 public:
  TDataLink();
  ~TDataLink() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value);
  int ActiveRecord() const;
  void SetActiveRecord(int Value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int Value);
  // Records of the link's window that hold data.
  int RecordCount() const;
  int FirstRecord() const { return firstRecord_; }
  // Starts editing through the data source; true when the dataset is now editing.
  bool Edit();
  void UpdateRecord();
  int MoveBy(int Distance) { return DataSet()->MoveBy(Distance); }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) { (void)Distance; DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** Field) { (void)Field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) { (void)Field; }
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent Event, intptr_t Info);
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void UpdateState();
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};
