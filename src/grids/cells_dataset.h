// TkuvCellsDataSet: a small read/write dataset over a cells table, one record per row and one
// memo field per column ("1", "2", ...), through which the rows a block paste could not store
// are shown, corrected, deleted and copied again. TkuvCellsBlobStream is the stream of one of
// its fields.
//
// The dataset holds the cells by reference: every edit changes the very cells the paste left.
// Records cannot be added. A record's bookmark is the row's place in the table as the dataset
// opened it, so bookmarks stay valid (and point at the same rows) while other rows are deleted.
//
// Owned by the grid control whose controller made it; main thread only. Once a data source has
// shown it and the last one is gone, it asks its owner to free it (ZvFreePasteErrors).
#pragma once

#include <vector>

#include "cells/cells.h"
#include "db/dataset.h"

class TkuvCellsDataSet : public TDataSet {
  KUV_CLASS(TkuvCellsDataSet, TDataSet)
 public:
  // Named "<owner>_PasteErrors<n>" with the smallest n no other component of Owner uses.
  TkuvCellsDataSet(TComponent* Owner, const ComPtr<IkuvCells>& Cells);
  ~TkuvCellsDataSet() override;

  const ComPtr<IkuvCells>& Cells() const { return cells_; }
  // Texts shown for boolean cells.
  const String& FalseText() const { return falseText_; }
  void SetFalseText(const String& Value) { falseText_ = Value; }
  const String& TrueText() const { return trueText_; }
  void SetTrueText(const String& Value) { trueText_ = Value; }
  // Column titles given to the fields as display labels (empty ones are left out).
  const TkuvStrArr& Titles() const { return titles_; }
  void SetTitles(const TkuvStrArr& Value) { titles_ = Value; }
  bool HadDataSources() const { return hadDataSources_; }
  // The cells row of the record in Buffer.
  Integer BufferRow(TRecordBuffer Buffer) const;
  // The cells row of the active record; -1 when there is none.
  Integer ActiveRow() const;

  bool BookmarkValid(const TBookmarkStr& Bookmark) const override;
  int CompareBookmarks(const TBookmarkStr& Bookmark1, const TBookmarkStr& Bookmark2) const override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

  // The text of a cell value as the fields show it.
  String CellText(const Variant& V) const;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  int GetRecordSize() override { return 0; }
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNoValue(int Value) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void InternalDelete() override;
  void InternalPost() override {}
  void DoBeforeInsert() override;
  void InternalAddRecord(const std::vector<Variant>& Values, bool Append) override;
  bool GetCanModify() const override { return true; }
  void InternalHandleException() override;

 private:
  friend class TkuvCellsBlobStream;
  void FieldGetText(TField* Sender, String& Text, bool DisplayText);
  void FieldSetText(TField* Sender, const String& Text);
  // Keeps the row keys in step with the cells (rebuilt when the table changed behind us).
  void SyncKeys() const;
  // The row whose key is Key; -1 when it was deleted.
  Integer RowOfKey(int32_t Key) const;

  ComPtr<IkuvCells> cells_;
  // The key of every current row, ascending: the row's index when the dataset opened.
  mutable std::vector<int32_t> keys_;
  Integer curRow_ = -1;
  bool cursorOpen_ = false;
  bool hadDataSources_ = false;
  bool freeAsked_ = false;
  String falseText_, trueText_;
  TkuvStrArr titles_;
};

class TkuvCellsBlobStream : public TStream {
 public:
  TkuvCellsBlobStream(TBlobField* Field, TBlobStreamMode Mode);
  ~TkuvCellsBlobStream() override;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

 private:
  Integer column_;
  Integer row_ = -1;
  TkuvCellsDataSet* dataSet_;
  TBlobField* field_;
  TBlobStreamMode mode_ = bmRead;
  bool modified_ = false;
  String text_;
  size_t position_ = 0;
};
