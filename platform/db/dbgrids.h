// The data-aware grid: TCustomDBGrid and TDBGrid show the records of a data source's dataset,
// one row per record of the grid data link's buffer window, one column per TColumn.
//
// The grid never scrolls its rows itself: its data link asks the dataset for as many buffers
// as rows fit, the current row is the link's ActiveRecord (plus the title row), and moving
// (keys, clicks, the scroll bar, the wheel) moves the dataset, whose scroll events move the
// rows. The vertical scroll bar shows the record number of a sequenced dataset (range 1 ..
// RecordCount, page = visible rows); its thumb's position is read as the full 32-bit track
// position. Editing goes through the in-place editor: its text is written into the field
// when Enter is pressed, when the column changes, or when the dataset asks its links for
// their data (before a post); the record stays in edit mode until the dataset posts it.
//
// Ownership: the grid owns its data link, its columns and its bookmark list; the data source
// belongs to the form. Main thread only.
#pragma once

#include <memory>

#include "db/dataset.h"
#include "rtl/strings.h"
#include "vcl/collection.h"
#include "vcl/grids.h"

class TCustomDBGrid;
class TColumn;

enum TDBGridOption {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
  dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TDBGridOptions = TSet<TDBGridOption>;
extern const TEnumInfo TDBGridOptionInfo;

// The width of the indicator column, as the grid draws it.
constexpr int IndicatorWidth = 11;

class TColumnTitle : public TPersistent {
  KUV_CLASS(TColumnTitle, TPersistent)
 public:
  explicit TColumnTitle(TColumn* Column) : column_(Column) {}
  static void Publish(TPublisher<TColumnTitle>& p);
  // The caption given, else the field's display label, else the field name.
  String Caption() const;
  void SetCaption(const String& Value);
  bool IsCaptionStored() const { return !caption_.empty(); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  TColumn* Column() const { return column_; }
  void Assign(TPersistent* Source) override;

 private:
  TColumn* column_;
  String caption_;
  TAlignment alignment_ = taLeftJustify;
};

class TColumn : public TCollectionItem {
  KUV_CLASS(TColumn, TCollectionItem)
 public:
  explicit TColumn(TCollection* Collection);
  ~TColumn() override;
  static void Publish(TPublisher<TColumn>& p);

  TCustomDBGrid* Grid() const;
  // The field of FieldName in the grid's dataset while it is open; nil otherwise.
  TField* Field() const { return field_; }
  void SetField(TField* Value);
  const String& FieldName() const { return fieldName_; }
  void SetFieldName(const String& Value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  // The alignment given, else the field's.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);
  bool IsAlignmentStored() const { return alignmentSet_; }
  // The width given, else one from the field's display width.
  int Width() const;
  void SetWidth(int Value);
  bool IsWidthStored() const { return width_ >= 0; }
  TColumnTitle* Title() const { return title_.get(); }
  void SetTitle(TColumnTitle* Value) { title_->Assign(Value); }
  // The default width of a column of Field: its display width in average characters.
  static int DefaultWidth(const TField* Field);
  String DisplayName() override;
  void Assign(TPersistent* Source) override;

 private:
  friend class TCustomDBGrid;
  TField* field_ = nullptr;
  String fieldName_;
  bool readOnly_ = false;
  bool visible_ = true;
  TAlignment alignment_ = taLeftJustify;
  bool alignmentSet_ = false;
  int width_ = -1;
  std::unique_ptr<TColumnTitle> title_;
};

enum TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns : public TOwnedCollection {
  KUV_CLASS(TDBGridColumns, TOwnedCollection)
 public:
  explicit TDBGridColumns(TCustomDBGrid* Grid);
  TCustomDBGrid* Grid() const { return grid_; }
  TColumn* Items(int Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }
  TColumn* operator[](int Index) const { return Items(Index); }
  // Adds a column; the grid lays itself out once the column is whole.
  TColumn* Add();
  // csDefault: the columns are made from the dataset's visible fields each time it opens.
  // Adding a column, or setting this to csCustomized, keeps them as they are.
  TDBGridColumnsState State() const { return state_; }
  void SetState(TDBGridColumnsState Value);
  // Replaces the columns by one per visible field of the dataset.
  void RebuildColumns();

 protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  friend class TCustomDBGrid;
  TCustomDBGrid* grid_;
  TDBGridColumnsState state_ = csDefault;
  bool rebuilding_ = false;
};

// The grid's selected records under dgMultiSelect: bookmarks kept in dataset order.
class TBookmarkList {
 public:
  explicit TBookmarkList(TCustomDBGrid* Grid);
  int Count() const { return list_.Count(); }
  TBookmarkStr Items(int Index) const { return list_.Get(Index); }
  TBookmarkStr operator[](int Index) const { return Items(Index); }
  void Clear();
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool Value);
  // Drops the bookmarks of records that no longer exist; true when any was dropped.
  bool Refresh();
  // The dataset's order of two bookmarks (-1, 0, 1).
  int Compare(const TBookmarkStr& Item1, const TBookmarkStr& Item2) const;
  // Binary search in dataset order: true when found; Index is where it is or would go.
  bool Find(const TBookmarkStr& Item, int& Index) const;
  int IndexOf(const TBookmarkStr& Item) const;
  // Deletes every selected record from the dataset.
  void Delete();
  // The underlying list of bookmarks, for code that fills it in dataset order itself.
  TStringList* List() { return &list_; }
  const TStringList* List() const { return &list_; }

 private:
  friend class TCustomDBGrid;
  TDataSet* DataSet() const;
  void LinkActive(bool Value);
  void InvalidateCurrentRow();

  TCustomDBGrid* grid_;
  TStringList list_;
};

// The grid's connection to its data source; it hands every data event to the grid.
class TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TCustomDBGrid* Grid) : grid_(Grid) {}
  TCustomDBGrid* Grid() const { return grid_; }
  // The editor's text differs from the field: UpdateData writes it.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  void Reset();

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int Distance) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;
  void FocusControl(TField** Field) override;

 private:
  friend class TCustomDBGrid;
  TCustomDBGrid* grid_;
  bool modified_ = false;
};

using TDBGridClickEvent = std::function<void(TColumn* Column)>;

class TCustomDBGrid : public TCustomGrid {
  KUV_CLASS(TCustomDBGrid, TCustomGrid)
 public:
  explicit TCustomDBGrid(TComponent* AOwner);
  ~TCustomDBGrid() override;

  TDataSource* DataSource() const { return dataLink_->DataSource(); }
  void SetDataSource(TDataSource* Value);
  TGridDataLink* DataLink() const { return dataLink_.get(); }
  TDBGridColumns* Columns() const { return columns_.get(); }
  void SetColumns(TDBGridColumns* Value) { columns_->Assign(Value); }
  TBookmarkList* SelectedRows() const { return bookmarks_.get(); }
  // The current column's index in Columns.
  int SelectedIndex() const;
  void SetSelectedIndex(int Value);
  TField* SelectedField() const;
  void SetSelectedField(TField* Value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value);
  TDBGridOptions Options() const { return dbOptions_; }
  void SetOptions(TDBGridOptions Value);
  // Whether the current cell may be edited now; starts editing the dataset when it may.
  virtual bool CanEditModify();
  // The column of a grid column index (nil for the indicator).
  TColumn* ColumnOfCol(int ACol) const;
  // Number of leading fixed columns (the indicator) and rows (the titles).
  int IndicatorOffset() const { return indicatorOffset_; }
  int TitleOffset() const { return titleOffset_; }

  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& Value) override;
  void KeyDown(Word& Key, TShiftState Shift) override;

  TDBGridClickEvent OnCellClick;
  TDBGridClickEvent OnTitleClick;
  TNotifyEvent OnColEnter;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Dispatch(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyPress(char& Key) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  void BoundsChanged() override;
  void UpdateScrollBars() override;
  void Paint() override;
  // Paints one data cell: its background and the field's display text in the column's
  // alignment (white on the highlight colour when Highlight).
  virtual void DrawColumnCell(HDC DC, const RECT& Rect, TColumn* Column, bool Highlight);
  // Paints the title of Column in its title cell (the background is already painted).
  virtual void DrawTitleCell(const RECT& Rect, TColumn* Column);

  // What the data link reports.
  virtual void LinkActive(bool Value);
  virtual void DataChanged();
  virtual void Scroll(int Distance);
  virtual void EditingChanged();
  virtual void LayoutChanged();
  virtual void RecordChanged(TField* Field);
  // Writes the editor's text into the selected field when it was changed.
  virtual void UpdateData();

 private:
  friend class TGridDataLink;
  friend class TBookmarkList;
  friend class TDBGridColumns;
  void InternalLayout();
  void UpdateRowCount();
  void UpdateActive();
  int RowsThatFit() const;
  void SyncBaseOptions();
  void MoveCol(int ACol);
  // Takes the editor's text and writes it to the field when it changed.
  void StoreEditor();
  void CommitEdit();
  void DiscardEditor();
  void DeleteRecords();
  bool WheelScroll(TShiftState Shift, int Direction);
  void ClearSelection();
  void SelectRange(const TBookmarkStr& From);
  bool AcquireFocus();
  void InvalidateRow(int ARow);

  std::unique_ptr<TGridDataLink> dataLink_;
  std::unique_ptr<TDBGridColumns> columns_;
  std::unique_ptr<TBookmarkList> bookmarks_;
  TDBGridOptions dbOptions_ = {dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                               dgConfirmDelete, dgCancelOnExit};
  bool readOnly_ = false;
  int indicatorOffset_ = 1;
  int titleOffset_ = 1;
  int layoutLock_ = 0;
  bool inLayout_ = false;
  String editText_;
  String editOriginal_;
  bool editModified_ = false;
  bool discarding_ = false;
  TBookmarkStr selectionAnchor_;
};

class TDBGrid : public TCustomDBGrid {
  KUV_CLASS(TDBGrid, TCustomDBGrid)
 public:
  using TCustomDBGrid::TCustomDBGrid;
  static void Publish(TPublisher<TDBGrid>& p);
};
