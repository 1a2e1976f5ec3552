/*
 * Implements a data-aware grid that shows a dataset's buffered records as rows and its fields as
 * columns. TGridDataLink relays the dataset's notices to TCustomDBGrid, which rebuilds its layout
 * in InternalLayout and paints by moving the link's active record across the buffer and back.
 * TDBGridColumns regenerates its columns from the visible fields while in csDefault, and switches
 * to csCustomized once the application adds a column. Typing goes to the inherited inplace editor;
 * its text is kept in editText_ and written to the selected field by StoreEditor and CommitEdit
 * before the record or column moves. Multi-selection keeps a sorted TBookmarkList of record
 * bookmarks.
 */
#include "db/dbgrids.h"

#include <algorithm>

#include "vcl/forms.h"
#include "win/gdi.h"

using namespace dbconsts;

// Names for the published Options set, one per TDBGridOption value, used when the set is read or
// written as text.
const TEnumInfo TDBGridOptionInfo{
    "TDBGridOption",
    {"dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
     "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect"}};

namespace {
// The average character width of the grid's font, for default column widths.
constexpr int kAverageCharWidth = 7;
// Fills the whole client area before the cells are drawn when column or row lines are on, so the
// gaps the cell rectangles leave show as lines.
constexpr COLORREF kLineColor = RGB(160, 160, 160);
// Background of the title row and the indicator column.
constexpr COLORREF kFixedColor = RGB(212, 208, 200);
// Background of highlighted cells; their text is then drawn in kWindowColor, the inverse of a
// plain cell.
constexpr COLORREF kHighlightColor = RGB(10, 36, 106);
constexpr COLORREF kWindowColor = RGB(255, 255, 255);
// Colour of the indicator glyphs: arrow, bar or cross.
constexpr COLORREF kMarkColor = RGB(0, 0, 0);

// Makes a brush for each call and deletes it after filling, so no brush outlives the call.
void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}
}  // namespace

// ---- TColumnTitle ----

void TColumnTitle::Publish(TPublisher<TColumnTitle>& p) {
  // Caption is written out only where IsCaptionStored allows. Alignment is not written when it
  // equals taLeftJustify.
  p.StrProp("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption).Stored(&TColumnTitle::IsCaptionStored);
  p.EnumProp("Alignment", &TColumnTitle::Alignment, &TColumnTitle::SetAlignment, TAlignmentInfo).Default(taLeftJustify);
}

// An explicit caption wins, then the bound field's DisplayLabel, then the column's FieldName, so
// an unbound column still shows its name. An empty caption_ counts as unset, so a title cannot be
// made blank this way.
String TColumnTitle::Caption() const {
  if (!caption_.empty()) return caption_;
  if (column_->Field()) return column_->Field()->DisplayLabel();
  return column_->FieldName();
}

// Repaints the whole grid, if the column belongs to one, so the title row shows the new text.
void TColumnTitle::SetCaption(const String& Value) {
  caption_ = Value;
  if (TCustomDBGrid* g = column_->Grid()) g->Invalidate();
}

// Copies the raw caption_ rather than Caption(), so an unset caption stays unset and keeps
// following the target column's field; any other source goes to the base class.
void TColumnTitle::Assign(TPersistent* Source) {
  if (auto* t = dynamic_cast<TColumnTitle*>(Source)) {
    caption_ = t->caption_;
    alignment_ = t->alignment_;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TColumn ----

TColumn::TColumn(TCollection* Collection) : TCollectionItem(Collection), title_(std::make_unique<TColumnTitle>(this)) {}

TColumn::~TColumn() = default;

void TColumn::Publish(TPublisher<TColumn>& p) {
  // Alignment and Width are written only where IsAlignmentStored and IsWidthStored allow.
  p.EnumProp("Alignment", &TColumn::Alignment, &TColumn::SetAlignment, TAlignmentInfo).Stored(&TColumn::IsAlignmentStored);
  p.StrProp("FieldName", &TColumn::FieldName, &TColumn::SetFieldName);
  p.BoolProp("ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly).Default(false);
  p.ObjectProp("Title", &TColumn::Title, &TColumn::SetTitle);
  p.BoolProp("Visible", &TColumn::Visible, &TColumn::SetVisible).Default(true);
  p.IntProp("Width", &TColumn::Width, &TColumn::SetWidth).Stored(&TColumn::IsWidthStored);
}

// Null while the column is in no TDBGridColumns; callers such as SetCaption and SetFieldName check
// for this.
TCustomDBGrid* TColumn::Grid() const {
  auto* c = dynamic_cast<TDBGridColumns*>(Collection());
  return c ? c->Grid() : nullptr;
}

// Also takes the field's name, so the next InternalLayout, which looks fields up by name, finds
// the same field again. A null Value keeps the old fieldName_.
void TColumn::SetField(TField* Value) {
  if (field_ == Value) return;
  field_ = Value;
  if (Value) fieldName_ = Value->FieldName();
  Changed(false);
}

// The field is resolved at once only when the grid's link is active. Otherwise field_ stays null
// until InternalLayout looks the name up.
void TColumn::SetFieldName(const String& Value) {
  fieldName_ = Value;
  TField* f = nullptr;
  if (TCustomDBGrid* g = Grid())
    if (g->DataLink()->Active()) f = g->DataLink()->DataSet()->FindField(Value);
  field_ = f;
  Changed(false);
}

// A hidden column stays in the collection; InternalLayout gives it zero width, so the column
// indexes do not shift.
void TColumn::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  Changed(true);
}

// Once SetAlignment has run, the stored value holds. Before that the column follows its field, or
// uses alignment_'s initial value when unbound.
TAlignment TColumn::Alignment() const {
  if (alignmentSet_ || !field_) return alignment_;
  return field_->Alignment();
}

void TColumn::SetAlignment(TAlignment Value) {
  alignment_ = Value;
  alignmentSet_ = true;
  Changed(false);
}

// Takes the larger of DisplayWidth and the label's length in characters, times kAverageCharWidth,
// plus 4 pixels. DisplayWidth 10 with a 13-character label gives 13*7+4 = 95. With no field the
// result is 64, the grid's default column width.
int TColumn::DefaultWidth(const TField* Field) {
  if (!Field) return 64;
  int chars = std::max<int>(Field->DisplayWidth(), static_cast<int>(Field->DisplayLabel().size()));
  return chars * kAverageCharWidth + 4;
}

// A negative width_ means unset, so the width follows the field.
int TColumn::Width() const { return width_ >= 0 ? width_ : DefaultWidth(field_); }

void TColumn::SetWidth(int Value) {
  // Negative input is clamped to 0, so once set the width no longer follows the field.
  width_ = std::max(Value, 0);
  Changed(true);
}

String TColumn::DisplayName() { return fieldName_.empty() ? TCollectionItem::DisplayName() : fieldName_; }

// Copies every setting but the field pointer.
void TColumn::Assign(TPersistent* Source) {
  if (auto* c = dynamic_cast<TColumn*>(Source)) {
    fieldName_ = c->fieldName_;
    // Left null so the next layout resolves it from fieldName_ against this grid's dataset.
    field_ = nullptr;
    readOnly_ = c->readOnly_;
    visible_ = c->visible_;
    alignment_ = c->alignment_;
    alignmentSet_ = c->alignmentSet_;
    width_ = c->width_;
    title_->Assign(c->title_.get());
    Changed(true);
    return;
  }
  TCollectionItem::Assign(Source);
}

// ---- TDBGridColumns ----

TDBGridColumns::TDBGridColumns(TCustomDBGrid* Grid) : TOwnedCollection(Grid, TColumn::StaticClass()), grid_(Grid) {}

// Going back to csDefault throws the columns away and rebuilds them from the fields. Going to
// csCustomized keeps the current columns as they are.
void TDBGridColumns::SetState(TDBGridColumnsState Value) {
  if (state_ == Value) return;
  if (Value == csDefault) {
    state_ = csDefault;
    RebuildColumns();
  } else {
    state_ = csCustomized;
  }
}

// rebuilding_ keeps Notify from marking the set customized as each column is added. The catch
// restores the update count and the flag before rethrowing, so a failure does not leave the
// collection locked. With the link inactive the set is only emptied.
void TDBGridColumns::RebuildColumns() {
  rebuilding_ = true;
  BeginUpdate();
  try {
    Clear();
    if (grid_->DataLink()->Active()) {
      for (TField* f : grid_->DataLink()->DataSet()->Fields()) {
        // Fields marked invisible get no column.
        if (!f->Visible()) continue;
        auto* c = Add();
        c->SetField(f);
      }
    }
  } catch (...) {
    EndUpdate();
    rebuilding_ = false;
    throw;
  }
  EndUpdate();
  rebuilding_ = false;
}

// Brackets the base Add in BeginUpdate/EndUpdate, undoing the bracket if Add throws. The cast
// holds because the constructor registers TColumn::StaticClass() as the item class.
TColumn* TDBGridColumns::Add() {
  BeginUpdate();
  TCollectionItem* item;
  try {
    item = TCollection::Add();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return static_cast<TColumn*>(item);
}

// Any change to any column relays a full layout. The call is skipped while the grid is inside
// InternalLayout, whose own column changes would otherwise re-enter it.
void TDBGridColumns::Update(TCollectionItem*) {
  if (!grid_ || grid_->inLayout_) return;
  // An item still being constructed (the collection hears of it from its base constructor)
  // is laid out when it is whole.
  for (int i = 0; i < Count(); ++i)
    if (!dynamic_cast<TColumn*>(TCollection::Items(i))) return;
  grid_->LayoutChanged();
}

// RebuildColumns and the grid's LinkActive set rebuilding_ around their own adds and clears, so
// those keep the set in csDefault.
void TDBGridColumns::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TOwnedCollection::Notify(Item, Action);
  // A column added by the application makes the set its own.
  if (Action == cnAdded && !rebuilding_) state_ = csCustomized;
}

// ---- TBookmarkList ----

TBookmarkList::TBookmarkList(TCustomDBGrid* Grid) : grid_(Grid) {}

// May be null when the grid has no data source; Compare, Refresh and Delete check for that.
TDataSet* TBookmarkList::DataSet() const { return grid_->DataLink()->DataSet(); }

// Repaints only when something was selected.
void TBookmarkList::Clear() {
  if (list_.Count() == 0) return;
  list_.Clear();
  grid_->Invalidate();
}

// Equal strings need no dataset call. Without a dataset, plain string order keeps Find's binary
// search consistent.
int TBookmarkList::Compare(const TBookmarkStr& Item1, const TBookmarkStr& Item2) const {
  if (Item1 == Item2) return 0;
  TDataSet* ds = DataSet();
  if (!ds) return Item1 < Item2 ? -1 : 1;
  return ds->CompareBookmarks(Item1, Item2);
}

// Binary search over list_, which SetCurrentRowSelected keeps sorted by Compare.
bool TBookmarkList::Find(const TBookmarkStr& Item, int& Index) const {
  int lo = 0, hi = list_.Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(list_.Get(mid), Item);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      Index = mid;
      return true;
    }
  }
  // On a miss this is the insertion point: with [A, C] and B, lo ends at 1, and Insert(1, B) keeps
  // the order.
  Index = lo;
  return false;
}

int TBookmarkList::IndexOf(const TBookmarkStr& Item) const {
  int i;
  return Find(Item, i) ? i : -1;
}

// An empty bookmark, such as when there is no current record, counts as not selected.
bool TBookmarkList::CurrentRowSelected() const {
  if (!grid_->DataLink()->Active()) return false;
  TBookmarkStr b = DataSet()->Bookmark();
  int i;
  return !b.empty() && Find(b, i);
}

// Returns early when the state already matches, so no bookmark goes in twice. The position from
// Find keeps the list sorted, and only the current row is repainted.
void TBookmarkList::SetCurrentRowSelected(bool Value) {
  if (!grid_->DataLink()->Active()) return;
  TBookmarkStr b = DataSet()->Bookmark();
  if (b.empty()) return;
  int i;
  bool found = Find(b, i);
  if (found == Value) return;
  if (Value)
    list_.Insert(i, b);
  else
    list_.Delete(i);
  InvalidateCurrentRow();
}

// The rectangle spans every column of the grid's current row. FALSE leaves the background
// unerased.
void TBookmarkList::InvalidateCurrentRow() {
  if (!grid_->HandleAllocated()) return;
  RECT r = grid_->BoxRect(0, grid_->Row(), grid_->ColCount() - 1, grid_->Row());
  InvalidateRect(grid_->Handle(), &r, FALSE);
}

// Walks backwards so Delete(i) does not shift items not yet visited. With no dataset every
// bookmark is dropped. Returns whether any bookmark went.
bool TBookmarkList::Refresh() {
  TDataSet* ds = DataSet();
  bool dropped = false;
  for (int i = list_.Count() - 1; i >= 0; --i)
    if (!ds || !ds->BookmarkValid(list_.Get(i))) {
      list_.Delete(i);
      dropped = true;
    }
  if (dropped) grid_->Invalidate();
  return dropped;
}

// Walks from the last bookmark down. Each bookmark leaves the list before its record is deleted,
// and invalid ones are skipped. DisableControls holds back linked controls for the whole batch;
// the catch re-enables them before rethrowing.
void TBookmarkList::Delete() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  ds->DisableControls();
  try {
    for (int i = list_.Count() - 1; i >= 0; --i) {
      TBookmarkStr b = list_.Get(i);
      list_.Delete(i);
      if (!ds->BookmarkValid(b)) continue;
      ds->SetBookmark(b);
      ds->Delete();
    }
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

// The selection is emptied both when the link opens and when it closes.
void TBookmarkList::LinkActive(bool) { list_.Clear(); }

// ---- TGridDataLink ----

void TGridDataLink::Reset() {
  // If the link was marked modified, RecordChanged(nullptr), taken by the grid as 'any field',
  // refreshes an unchanged editor and repaints the row.
  if (modified_) RecordChanged(nullptr);
  modified_ = false;
}

// Each dataset notice below is passed straight on to the grid method of the same kind.
void TGridDataLink::ActiveChanged() { grid_->LinkActive(Active()); }
void TGridDataLink::DataSetChanged() { grid_->DataChanged(); }
void TGridDataLink::DataSetScrolled(int Distance) { grid_->Scroll(Distance); }
void TGridDataLink::EditingChanged() { grid_->EditingChanged(); }
void TGridDataLink::LayoutChanged() { grid_->LayoutChanged(); }
void TGridDataLink::RecordChanged(TField* Field) { grid_->RecordChanged(Field); }

// The grid stores the editor's text into the field; then the link's modified flag is cleared.
void TGridDataLink::UpdateData() {
  grid_->UpdateData();
  modified_ = false;
}

// When a column shows the field, it is selected, focus is taken if possible and *Field is cleared.
// With no such column *Field is left as it was.
void TGridDataLink::FocusControl(TField** Field) {
  if (!Field || !*Field) return;
  for (int i = 0; i < grid_->Columns()->Count(); ++i)
    if (grid_->Columns()->Items(i)->Field() == *Field) {
      grid_->SetSelectedIndex(i);
      if (grid_->CanFocus()) grid_->SetFocus();
      *Field = nullptr;
      return;
    }
}

// ---- TCustomDBGrid ----

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner)
    : TCustomGrid(AOwner),
      dataLink_(std::make_unique<TGridDataLink>(this)),
      columns_(std::make_unique<TDBGridColumns>(this)),
      bookmarks_(std::make_unique<TBookmarkList>(this)) {
  // Options are synced before the first layout, so the plain grid starts with options matching
  // dbOptions_.
  SetDefaultColWidth(64);
  SetDefaultRowHeight(18);
  SyncBaseOptions();
  InternalLayout();
}

// Destroying() comes first, and the grid's layout paths check csDestroying. The raised layoutLock_
// makes InternalLayout a no-op while the link is unhooked and the columns cleared.
TCustomDBGrid::~TCustomDBGrid() {
  Destroying();
  ++layoutLock_;
  dataLink_->SetDataSource(nullptr);
  columns_->Clear();
}

// The free notification moves from the old source to the new one, so Notification can unhook the
// grid if the source is freed.
void TCustomDBGrid::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  if (DataSource()) DataSource()->RemoveFreeNotification(this);
  // Selected bookmarks belong to the old dataset.
  bookmarks_->Clear();
  dataLink_->SetDataSource(Value);
  if (Value) Value->FreeNotification(this);
  LayoutChanged();
}

// When the grid's own data source is removed, the link lets go of it. A relayout follows unless
// the grid itself is being destroyed.
void TCustomDBGrid::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation == opRemove && dataLink_ && AComponent == DataSource()) {
    dataLink_->SetDataSource(nullptr);
    if (!ComponentState().Contains(csDestroying)) LayoutChanged();
  }
}

// Affects only goEditing in the base options; the layout is unchanged.
void TCustomDBGrid::SetReadOnly(bool Value) {
  readOnly_ = Value;
  SyncBaseOptions();
}

void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
  // Row selection and editing exclude each other: with dgRowSelect, dgEditing and
  // dgAlwaysShowEditor are removed.
  if (Value.Contains(dgRowSelect)) Value = Value - TDBGridOptions{dgEditing, dgAlwaysShowEditor};
  // Switching multi-select off drops the current selection.
  if (!Value.Contains(dgMultiSelect) && dbOptions_.Contains(dgMultiSelect)) bookmarks_->Clear();
  dbOptions_ = Value;
  SyncBaseOptions();
  LayoutChanged();
}

// The plain grid's options that follow from the data-aware ones.
void TCustomDBGrid::SyncBaseOptions() {
  // Fixed-cell lines are on in every case. goEditing needs both dgEditing and a grid that is not
  // read-only.
  TGridOptions o = {goFixedVertLine, goFixedHorzLine};
  if (dbOptions_.Contains(dgColLines)) o.Include(goVertLine);
  if (dbOptions_.Contains(dgRowLines)) o.Include(goHorzLine);
  if (dbOptions_.Contains(dgEditing) && !readOnly_) o.Include(goEditing);
  if (dbOptions_.Contains(dgAlwaysShowEditor)) o.Include(goAlwaysShowEditor);
  if (dbOptions_.Contains(dgRowSelect)) o.Include(goRowSelect);
  if (dbOptions_.Contains(dgTabs)) o.Include(goTabs);
  TCustomGrid::SetOptions(o);
}

// Grid columns are shifted by indicatorOffset_. With an indicator, grid column 0 has no TColumn
// and column 1 is Items(0). Out of range gives null.
TColumn* TCustomDBGrid::ColumnOfCol(int ACol) const {
  int i = ACol - indicatorOffset_;
  return i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
}

// Gives -1 while the indicator column is current.
int TCustomDBGrid::SelectedIndex() const { return Col() - indicatorOffset_; }

// Goes through MoveCol, so the index is clamped and pending editor text is stored first.
void TCustomDBGrid::SetSelectedIndex(int Value) { MoveCol(Value + indicatorOffset_); }

TField* TCustomDBGrid::SelectedField() const {
  TColumn* c = ColumnOfCol(Col());
  return c ? c->Field() : nullptr;
}

// A null field, or one no column shows, leaves the selection as it is.
void TCustomDBGrid::SetSelectedField(TField* Value) {
  if (!Value) return;
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->Items(i)->Field() == Value) {
      SetSelectedIndex(i);
      return;
    }
}

// ---- Layout ----

int TCustomDBGrid::RowsThatFit() const {
  // Each row takes its height plus one line.
  int step = DefaultRowHeight() + GridLineWidth();
  if (step <= 0) return 1;
  int room = ClientHeight() + GridLineWidth() - titleOffset_ * step;
  return std::max(room / step, 1);
}

// Not re-entrant: inLayout_ turns away nested calls, including those relayed by
// TDBGridColumns::Update, and layoutLock_ blocks layout during destruction. UpdateActive,
// UpdateScrollBars and Invalidate run only after the flag is cleared.
void TCustomDBGrid::InternalLayout() {
  if (layoutLock_ > 0 || inLayout_) return;
  inLayout_ = true;
  try {
    // Default columns are rebuilt from the fields each time, so they follow added or hidden
    // fields.
    if (columns_->State() == csDefault && dataLink_->Active() && !ComponentState().Contains(csDestroying))
      columns_->RebuildColumns();
    TDataSet* ds = dataLink_->Active() ? dataLink_->DataSet() : nullptr;
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumn* c = columns_->Items(i);
      // Every column looks its field up again by name, so no pointer into an earlier dataset
      // survives.
      c->field_ = ds && !c->FieldName().empty() ? ds->FindField(c->FieldName()) : nullptr;
    }
    indicatorOffset_ = dbOptions_.Contains(dgIndicator) ? 1 : 0;
    titleOffset_ = dbOptions_.Contains(dgTitles) ? 1 : 0;
    int selected = std::max(SelectedIndex(), 0);
    if (FixedCols() > 0 && indicatorOffset_ == 0) SetFixedCols(0);
    // At least one data column remains even with no TColumns. For example, 3 columns with an
    // indicator give 4.
    SetColCount(std::max(columns_->Count(), 1) + indicatorOffset_);
    SetFixedCols(indicatorOffset_);
    if (indicatorOffset_) SetColWidths(0, IndicatorWidth);
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumn* c = columns_->Items(i);
      // Hidden columns keep their slot at width 0, so grid column i+offset still maps to Items(i).
      SetColWidths(i + indicatorOffset_, c->Visible() ? c->Width() : 0);
    }
    UpdateRowCount();
    // Restores the chosen column, clamped when columns went away: index 5 with 3 columns becomes
    // 2.
    if (columns_->Count() > 0) SetCol(std::min(selected, columns_->Count() - 1) + indicatorOffset_);
  } catch (...) {
    inLayout_ = false;
    throw;
  }
  inLayout_ = false;
  UpdateActive();
  UpdateScrollBars();
  Invalidate();
}

// Scrolling is done by the dataset, not by the grid: the data rows are the link's buffered
// records.
void TCustomDBGrid::UpdateRowCount() {
  // The fixed rows are lowered before the row count changes.
  if (FixedRows() > titleOffset_) SetFixedRows(titleOffset_);
  if (!dataLink_->Active()) {
    SetRowCount(titleOffset_ + 1);
    SetFixedRows(titleOffset_);
    return;
  }
  // The link buffers as many records as fit on screen, and the grid shows them, at least one row,
  // under the titles.
  dataLink_->SetBufferCount(RowsThatFit());
  SetRowCount(std::max(dataLink_->RecordCount(), 1) + titleOffset_);
  SetFixedRows(titleOffset_);
  SetTopRow(titleOffset_);
}

// Puts the current row where the data link's active record is.
void TCustomDBGrid::UpdateActive() {
  if (!dataLink_->Active()) return;
  // Buffer index 0 is the first row under the titles.
  int row = dataLink_->ActiveRecord() + titleOffset_;
  if (row != Row()) {
    // The editor's text was written (or dropped) before the dataset moved.
    if (EditorMode()) DiscardEditor();
    SetRow(row);
  }
}

// A closed dataset leaves columns pointing at freed fields, so those pointers are cleared.
void TCustomDBGrid::LinkActive(bool Value) {
  bookmarks_->LinkActive(Value);
  if (!Value) {
    DiscardEditor();
    for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->field_ = nullptr;
    // Default columns are cleared under rebuilding_, so the set stays csDefault and is rebuilt
    // when the link reopens.
    if (columns_->State() == csDefault) {
      columns_->rebuilding_ = true;
      columns_->Clear();
      columns_->rebuilding_ = false;
    }
  }
  // The shift-click anchor is a bookmark into the old data.
  selectionAnchor_.clear();
  LayoutChanged();
}

void TCustomDBGrid::LayoutChanged() {
  if (ComponentState().Contains(csDestroying)) return;
  InternalLayout();
}

void TCustomDBGrid::DataChanged() {
  // Returns early only when the grid has no window and is also being destroyed.
  if (!HandleAllocated() && ComponentState().Contains(csDestroying)) return;
  UpdateRowCount();
  UpdateActive();
  UpdateScrollBars();
  // Text the user has changed is kept; only an unchanged editor is refreshed.
  if (EditorMode() && !editModified_) {
    // Show the field's current text in an unchanged editor.
    editOriginal_ = GetEditText(Col(), Row());
    InplaceEditor()->SetText(editOriginal_);
  }
  Invalidate();
}

// The distance is not needed: the rows always show the buffer, so only the current row, the bar
// and the paint change.
void TCustomDBGrid::Scroll(int Distance) {
  (void)Distance;
  UpdateActive();
  UpdateScrollBars();
  Invalidate();
}

// The indicator glyph depends on the dataset's state, so the current row is repainted.
void TCustomDBGrid::EditingChanged() { InvalidateRow(Row()); }

// A null Field means any field changed. Typed text is kept; only an unchanged editor takes the
// field's new text.
void TCustomDBGrid::RecordChanged(TField* Field) {
  if (EditorMode() && !editModified_ && (!Field || Field == SelectedField())) {
    editOriginal_ = GetEditText(Col(), Row());
    InplaceEditor()->SetText(editOriginal_);
  }
  InvalidateRow(Row());
}

void TCustomDBGrid::InvalidateRow(int ARow) {
  if (!HandleAllocated()) return;
  // Covers every column of ARow; FALSE skips erasing the background.
  RECT r = BoxRect(0, ARow, ColCount() - 1, ARow);
  InvalidateRect(Handle(), &r, FALSE);
}

// A resize changes how many records fit, so the buffer and row count are recomputed. This is
// skipped inside a layout, which does it itself.
void TCustomDBGrid::BoundsChanged() {
  TCustomGrid::BoundsChanged();
  if (!inLayout_ && !ComponentState().Contains(csDestroying)) {
    UpdateRowCount();
    UpdateActive();
    UpdateScrollBars();
  }
}

// The vertical bar shows the record number of a sequenced dataset, else where the dataset is
// (top, middle, bottom) on a range of 0 .. 4.
void TCustomDBGrid::UpdateScrollBars() {
  // The base class sets its bars first, then the vertical bar is overwritten here.
  TCustomGrid::UpdateScrollBars();
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  TDataSet* ds = dataLink_->Active() ? dataLink_->DataSet() : nullptr;
  if (!ds) {
    // With no dataset the bar has a zero range and no page.
    si.nMin = si.nMax = si.nPos = 0;
    si.nPage = 0;
  } else if (ds->IsSequenced()) {
    int count = std::max(ds->RecordCount(), 0);
    si.nMin = 1;
    si.nPage = static_cast<UINT>(std::max(VisibleRowCount(), 1));
    // The range runs 1 .. count+page-1, so the thumb at RecNo covers the rows shown: with 100
    // records and 10 rows, nMax = 109.
    si.nMax = count > 0 ? count + static_cast<int>(si.nPage) - 1 : 0;
    // When every record fits, a zero range leaves Windows nothing to scroll.
    if (count <= static_cast<int>(si.nPage)) si.nMin = si.nMax = 0;
    TDataSetState s = ds->State();
    // Outside browse and edit states the thumb keeps its current position.
    si.nPos = s == dsBrowse || s == dsEdit ? std::max(ds->RecNo(), 0) : GetScrollPos(Handle(), SB_VERT);
  } else {
    si.nMin = 0;
    si.nMax = 4;
    si.nPage = 0;
    // 0 at BOF, 4 at EOF, 2 otherwise; WM_VSCROLL maps the thumb positions back onto moves.
    si.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
  }
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

// ---- Editing ----

bool TCustomDBGrid::CanEditModify() {
  // Beyond checking, this puts the dataset into edit state through the link, and the result says
  // whether that worked. A blob field is editable only when it has an OnSetText handler.
  if (readOnly_ || !dataLink_->Active() || dataLink_->ReadOnly()) return false;
  TColumn* c = ColumnOfCol(Col());
  if (!c || c->ReadOnly()) return false;
  TField* f = c->Field();
  if (!f || !f->CanModify() || (f->IsBlob() && !f->OnSetText)) return false;
  // Entering edit state here means opening the editor already holds the record.
  dataLink_->Edit();
  return dataLink_->Editing();
}

// Also resets the edit tracking: the field's text becomes the baseline later text is compared
// with, so any pending change is dropped. The row is ignored because the field reads the active
// record.
String TCustomDBGrid::GetEditText(int ACol, int ARow) {
  (void)ARow;
  TColumn* c = ColumnOfCol(ACol);
  String text = c && c->Field() && dataLink_->Active() ? c->Field()->Text() : String();
  editText_ = editOriginal_ = text;
  editModified_ = false;
  return text;
}

// Called when the editor closes: keeps its text for UpdateData, which writes it.
void TCustomDBGrid::SetEditText(int ACol, int ARow, const String& Value) {
  (void)ACol, (void)ARow;
  // While DiscardEditor closes the editor, the text the editor hands back is dropped.
  if (discarding_) return;
  editText_ = Value;
  // Returning to the original text does not clear editModified_ once it is set.
  if (Value != editOriginal_) editModified_ = true;
}

// Reads an open editor directly, since SetEditText runs only when it closes; CommitEdit then
// writes the text if it changed.
void TCustomDBGrid::StoreEditor() {
  if (EditorMode()) {
    String text = InplaceEditor()->GetText();
    editText_ = text;
    if (text != editOriginal_) editModified_ = true;
  }
  CommitEdit();
}

// Writes editText_ into the selected field, entering edit state first if needed.
void TCustomDBGrid::CommitEdit() {
  if (!editModified_ || !dataLink_->Active()) return;
  TField* f = SelectedField();
  // With no field under the cursor the change has nowhere to go and is dropped.
  if (!f) {
    editModified_ = false;
    return;
  }
  if (!dataLink_->Editing()) dataLink_->Edit();
  // If edit state cannot be entered, editModified_ stays set and a later call can try again.
  if (!dataLink_->Editing()) return;
  // If SetText throws, both flags stay as they were and the text remains pending.
  f->SetText(editText_);
  editModified_ = false;
  editOriginal_ = editText_;
}

void TCustomDBGrid::UpdateData() { StoreEditor(); }

// Closes the editor without keeping its text.
void TCustomDBGrid::DiscardEditor() {
  // Cleared even when no editor is open, so a later StoreEditor writes nothing.
  editModified_ = false;
  if (!EditorMode()) return;
  // discarding_ makes SetEditText ignore the text of the closing editor; it is reset on failure
  // too.
  discarding_ = true;
  try {
    SetEditorMode(false);
  } catch (...) {
    discarding_ = false;
    throw;
  }
  discarding_ = false;
  // Cleared again after the editor has closed.
  editModified_ = false;
}

// Fires OnColEnter only when the column really changes.
void TCustomDBGrid::MoveCol(int ACol) {
  int lo = indicatorOffset_, hi = ColCount() - 1;
  // Clamped to the data columns: below indicatorOffset_ goes to the first, past the end to the
  // last. max(lo, hi) keeps the range valid in a one-column grid.
  ACol = std::clamp(ACol, lo, std::max(lo, hi));
  if (ACol == Col()) return;
  // The text is written to the old column's field before the move, and the editor is closed so it
  // never shows one field's text over another.
  StoreEditor();
  DiscardEditor();
  SetCol(ACol);
  if (OnColEnter) OnColEnter(this);
}

void TCustomDBGrid::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_COMMAND:
      // A change notice from the grid's own editor marks the text modified and tells the link. It
      // is handled here and not passed on.
      if (HIWORD(Message.WParam) == EN_CHANGE && InplaceEditor() && InplaceEditor()->HandleAllocated() &&
          reinterpret_cast<HWND>(Message.LParam) == InplaceEditor()->Handle()) {
        editModified_ = true;
        dataLink_->Modified();
        Message.Result = 0;
        return;
      }
      break;
    case WM_KILLFOCUS: {
      TCustomGrid::Dispatch(Message);
      // Leaving the grid (not for its own editor) drops a new record nobody typed into.
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      bool toEditor = InplaceEditor() && InplaceEditor()->HandleAllocated() && to == InplaceEditor()->Handle();
      if (!toEditor && dbOptions_.Contains(dgCancelOnExit) && dataLink_->Active()) {
        TDataSet* ds = dataLink_->DataSet();
        if (ds->State() == dsInsert && !ds->Modified() && !editModified_) ds->Cancel();
      }
      return;
    }
    case WM_VSCROLL: {
      Message.Result = 0;
      // The scroll is dropped if focus cannot be taken or there is no data.
      if (!AcquireFocus() || !dataLink_->Active()) return;
      TDataSet* ds = dataLink_->DataSet();
      switch (static_cast<int>(LOWORD(Message.WParam))) {
        // Moving -(ActiveRecord+1) lands one row above the first buffered row: from buffer index
        // 3, MoveBy(-4).
        case SB_LINEUP: ds->MoveBy(-dataLink_->ActiveRecord() - 1); break;
        // Reaches one past the last buffered row: with 10 buffered and index 3, MoveBy(7) goes to
        // index 10.
        case SB_LINEDOWN: ds->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord()); break;
        case SB_PAGEUP: ds->MoveBy(-VisibleRowCount()); break;
        case SB_PAGEDOWN: ds->MoveBy(VisibleRowCount()); break;
        case SB_THUMBPOSITION:
          if (ds->IsSequenced()) {
            // The 32-bit position of the thumb, not the message's 16 bits.
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(Handle(), SB_VERT, &si);
            if (si.nTrackPos <= 1)
              ds->First();
            else if (si.nTrackPos >= ds->RecordCount())
              ds->Last();
            else
              ds->SetRecNo(si.nTrackPos);
          } else {
            // For the bar's 0..4 range: 0 goes to the first record, 1 and 3 move a page, and 4
            // goes to the last. The middle position 2 does nothing.
            switch (static_cast<Smallint>(HIWORD(Message.WParam))) {
              case 0: ds->First(); break;
              case 1: ds->MoveBy(-VisibleRowCount()); break;
              case 3: ds->MoveBy(VisibleRowCount()); break;
              case 4: ds->Last(); break;
              default: break;
            }
          }
          break;
        case SB_TOP: ds->First(); break;
        case SB_BOTTOM: ds->Last(); break;
        default: break;
      }
      return;
    }
    default: break;
  }
  TCustomGrid::Dispatch(Message);
}

bool TCustomDBGrid::AcquireFocus() {
  // Reports success when the grid cannot take focus or is being designed, so scrolling still works
  // there; otherwise it succeeds once the grid or its editor holds focus.
  if (!CanFocus() || ComponentState().Contains(csDesigning)) return true;
  if (!Focused() && !(InplaceEditor() && InplaceEditor()->Focused())) SetFocus();
  return Focused() || (InplaceEditor() && InplaceEditor()->Focused());
}

// ---- Mouse ----

void TCustomDBGrid::ClearSelection() {
  // The anchor is dropped even without dgMultiSelect.
  if (dbOptions_.Contains(dgMultiSelect)) bookmarks_->Clear();
  selectionAnchor_.clear();
}

// Selects every record from the one of From to the current one.
void TCustomDBGrid::SelectRange(const TBookmarkStr& From) {
  // Invalid or empty bookmarks select only the current row.
  TDataSet* ds = dataLink_->DataSet();
  TBookmarkStr to = ds->Bookmark();
  if (From.empty() || to.empty() || !ds->BookmarkValid(From)) {
    bookmarks_->SetCurrentRowSelected(true);
    return;
  }
  // Positive when From lies after the current record, so MoveBy(dir) walks towards From, selecting
  // each record passed with both ends included. The walk also stops when the dataset cannot move
  // further.
  int dir = bookmarks_->Compare(From, to);
  ds->DisableControls();
  // Moving back by the total and restoring the link's active record keeps the visible rows from
  // shifting.
  int savedActive = dataLink_->ActiveRecord();
  try {
    int moved = 0;
    for (;;) {
      bookmarks_->SetCurrentRowSelected(true);
      if (ds->Bookmark() == From || dir == 0) break;
      if (ds->MoveBy(dir) == 0) break;
      moved += dir;
    }
    ds->MoveBy(-moved);
    dataLink_->SetActiveRecord(savedActive);
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

void TCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    if (CanFocus() && !Focused() && !(InplaceEditor() && InplaceEditor()->Focused())) SetFocus();
    TGridCoord c = MouseCoord(X, Y);
    if (c.X >= 0 && c.Y >= 0) {
      if (c.Y < titleOffset_) {
        if (TColumn* col = ColumnOfCol(c.X); col && OnTitleClick) OnTitleClick(col);
      } else if (dataLink_->Active()) {
        // Taken before any move, so a click on the already current cell can open the editor
        // further down.
        bool sameCell = c.X == Col() && c.Y == Row();
        if (c.X >= indicatorOffset_ && c.X != Col()) MoveCol(c.X);
        // Grid rows map one to one onto buffered records, so the row difference is the record
        // distance.
        int delta = c.Y - Row();
        if (delta != 0) {
          StoreEditor();
          dataLink_->DataSet()->MoveBy(delta);
        }
        // Ctrl toggles the clicked record and makes it the anchor. Shift selects from the anchor
        // to here. A plain click selects just this record and makes it the new anchor.
        if (dbOptions_.Contains(dgMultiSelect)) {
          if (Shift.Contains(ssCtrl)) {
            bookmarks_->SetCurrentRowSelected(!bookmarks_->CurrentRowSelected());
            selectionAnchor_ = dataLink_->DataSet()->Bookmark();
          } else if (Shift.Contains(ssShift) && !selectionAnchor_.empty()) {
            SelectRange(selectionAnchor_);
          } else {
            bookmarks_->Clear();
            bookmarks_->SetCurrentRowSelected(true);
            selectionAnchor_ = dataLink_->DataSet()->Bookmark();
          }
        }
        // A second click on the current cell opens the editor. Ctrl and Shift clicks stay
        // selection-only, and CanEditModify must also put the record into edit state.
        if (sameCell && c.X >= indicatorOffset_ && dbOptions_.Contains(dgEditing) && !EditorMode() &&
            !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && CanEditModify())
          SetEditorMode(true);
        if (TColumn* col = ColumnOfCol(c.X); col && OnCellClick) OnCellClick(col);
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The data-aware grid selects records, not blocks of cells: dragging selects nothing.
void TCustomDBGrid::MouseMove(TShiftState Shift, int X, int Y) { TCustomControl::MouseMove(Shift, X, Y); }

bool TCustomDBGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // The base handler gets the wheel first; records scroll only if it did not handle it. The same
  // holds for DoMouseWheelUp.
  return TCustomControl::DoMouseWheelDown(Shift, MousePos) || WheelScroll(Shift, 1);
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  return TCustomControl::DoMouseWheelUp(Shift, MousePos) || WheelScroll(Shift, -1);
}

// One notch: the system's count of lines, or a page when that is -1 or Ctrl is held.
bool TCustomDBGrid::WheelScroll(TShiftState Shift, int Direction) {
  if (!dataLink_->Active()) return false;
  int lines = Mouse->WheelScrollLines();
  if (lines <= 0 || Shift.Contains(ssCtrl)) lines = std::max(VisibleRowCount(), 1);
  // Pending text is written to the current record before the dataset moves.
  StoreEditor();
  dataLink_->DataSet()->MoveBy(Direction * lines);
  return true;
}

// ---- Keyboard ----

void TCustomDBGrid::DeleteRecords() {
  TDataSet* ds = dataLink_->DataSet();
  // Nothing happens on a read-only grid, link or dataset, or an empty one.
  if (readOnly_ || dataLink_->ReadOnly() || ds->IsEmpty() || !ds->CanModify()) return;
  // More than one selected record picks the plural question.
  bool many = bookmarks_->Count() > 1;
  if (dbOptions_.Contains(dgConfirmDelete) &&
      MessageDlg(many ? SDeleteMultipleRecordsQuestion : SDeleteRecordQuestion, mtConfirmation, {mbOK, mbCancel}, 0) ==
          mrCancel)
    return;
  DiscardEditor();
  // With any selection the selected records go; otherwise the current one does.
  if (bookmarks_->Count() > 0)
    bookmarks_->Delete();
  else
    ds->Delete();
}

void TCustomDBGrid::KeyDown(Word& Key, TShiftState Shift) {
  // A base handler that sets Key to 0 stops the grid's own handling. Handled keys are consumed at
  // the end; keys that return early go on unconsumed.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0 || !dataLink_->Active()) return;
  TDataSet* ds = dataLink_->DataSet();
  bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  bool multi = dbOptions_.Contains(dgMultiSelect);
  // Appending needs a writable grid, link and dataset, plus dgEditing.
  bool canAppend = !readOnly_ && !dataLink_->ReadOnly() && ds->CanModify() && dbOptions_.Contains(dgEditing);
  // Moves by n records; with Shift under dgMultiSelect the rows passed over are selected.
  auto moveRows = [&](int n) {
    StoreEditor();
    // With Shift, the row left and the row reached are both selected, starting an anchor if none
    // exists; without Shift, moving clears the selection.
    if (multi && shift) {
      if (selectionAnchor_.empty()) selectionAnchor_ = ds->Bookmark();
      bookmarks_->SetCurrentRowSelected(true);
    } else if (multi) {
      ClearSelection();
    }
    int moved = ds->MoveBy(n);
    if (multi && shift) bookmarks_->SetCurrentRowSelected(true);
    return moved;
  };
  switch (Key) {
    case VK_UP:
      // Up from an untouched record appended at the end cancels it instead of moving.
      if (ds->State() == dsInsert && !ds->Modified() && ds->Eof()) {
        ds->Cancel();
        break;
      }
      moveRows(-1);
      break;
    case VK_DOWN:
      // Down is ignored on an untouched inserted record, so repeated Down presses append only one
      // record.
      if (ds->State() == dsInsert && !ds->Modified()) break;
      // A move that fails at the end appends a new record, unless Ctrl is held.
      if (moveRows(1) == 0 && ds->Eof() && canAppend && !ctrl) ds->Append();
      break;
    case VK_PRIOR: moveRows(-std::max(VisibleRowCount(), 1)); break;
    case VK_NEXT: moveRows(std::max(VisibleRowCount(), 1)); break;
    case VK_HOME:
      // In the editor, plain Home and End belong to the text. Ctrl goes to the first or last
      // record; plain keys go to the first or last column.
      if (EditorMode() && !ctrl) return;
      if (ctrl) {
        StoreEditor();
        ds->First();
      } else {
        MoveCol(indicatorOffset_);
      }
      break;
    case VK_END:
      if (EditorMode() && !ctrl) return;
      if (ctrl) {
        StoreEditor();
        ds->Last();
      } else {
        MoveCol(ColCount() - 1);
      }
      break;
    case VK_LEFT:
      if (EditorMode()) return;
      MoveCol(Col() - 1);
      break;
    case VK_RIGHT:
      if (EditorMode()) return;
      MoveCol(Col() + 1);
      break;
    case VK_TAB:
      // Shift+Tab stops at the first data column. Tab on the last column goes to the next record's
      // first data column.
      if (shift) {
        if (Col() > indicatorOffset_) MoveCol(Col() - 1);
      } else if (Col() < ColCount() - 1) {
        MoveCol(Col() + 1);
      } else {
        moveRows(1);
        MoveCol(indicatorOffset_);
      }
      break;
    case VK_DELETE:
      // Only Ctrl+Delete deletes records; a plain Delete is left unhandled.
      if (!ctrl) return;
      DeleteRecords();
      break;
    case VK_INSERT:
      // Ctrl+Insert is left alone; a plain Insert inserts a record after storing pending text.
      if (canAppend && !ctrl) {
        StoreEditor();
        ds->Insert();
      }
      break;
    case VK_ESCAPE:
      // Escape drops the editor's text and cancels the record's changes.
      DiscardEditor();
      dataLink_->Reset();
      if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
      break;
    case VK_F2:
      if (EditorMode()) {
        StoreEditor();
        DiscardEditor();
      } else if (dbOptions_.Contains(dgEditing) && CanEditModify()) {
        SetEditorMode(true);
      }
      break;
    case VK_RETURN:
      // From the editor (whose Enter comes here); the grid's own Enter is its key press.
      if (!EditorMode()) return;
      StoreEditor();
      DiscardEditor();
      if (CanFocus()) SetFocus();
      break;
    default: return;
  }
  Key = 0;
}

void TCustomDBGrid::KeyPress(char& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == 0) return;
  if (Key == '\r') {
    // Enter stores the editor's text in the field and closes the editor, or opens it.
    if (EditorMode()) {
      StoreEditor();
      DiscardEditor();
      if (CanFocus()) SetFocus();
    } else if (dbOptions_.Contains(dgEditing) && CanEditModify()) {
      SetEditorMode(true);
    }
    Key = 0;
    return;
  }
  // A printable key, including bytes above 127, opens the editor and is replayed into it after
  // SelectAll, so typing replaces the field's text.
  if (static_cast<unsigned char>(Key) >= 32 && dbOptions_.Contains(dgEditing) && !EditorMode()) {
    if (CanEditModify()) {
      SetEditorMode(true);
      if (EditorMode()) {
        InplaceEditor()->SelectAll();
        // The replayed character is marked as a change here, as EN_CHANGE would, and the link is
        // told.
        SendMessage(InplaceEditor()->Handle(), WM_CHAR, static_cast<unsigned char>(Key), 0);
        editModified_ = true;
        dataLink_->Modified();
      }
    }
    Key = 0;
  }
}

// ---- Painting ----

void TCustomDBGrid::DrawColumnCell(HDC DC, const RECT& Rect, TColumn* Column, bool Highlight) {
  // The background is filled even for unbound columns, which show no text. Text uses the column's
  // alignment, which may come from its field.
  Fill(DC, Rect, Highlight ? kHighlightColor : kWindowColor);
  TField* field = Column ? Column->Field() : nullptr;
  if (!field) return;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Highlight ? kHighlightColor : kWindowColor);
  // Highlighted text is drawn in the window colour on the highlight colour; plain text keeps the
  // grid's font colour.
  canvas->Font()->SetColor(Highlight ? kWindowColor : Font()->Color());
  DrawCellText(Rect, field->DisplayText(), Column->Alignment());
}

void TCustomDBGrid::DrawTitleCell(const RECT& Rect, TColumn* Column) {
  if (!Column) return;
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(kFixedColor);
  canvas->Font()->SetColor(Font()->Color());
  DrawCellText(Rect, Column->Title()->Caption(), Column->Title()->Alignment());
}

// Titles and the indicator in the fixed colour, rows of data white, the current cell and
// selected rows highlighted, an arrow (browse), a bar (edit) or a cross (insert) in the
// indicator of the current row.
void TCustomDBGrid::Paint() {
  // Nothing is painted during an update or without a window.
  if (UpdateCount() > 0 || !HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  Canvas()->SetFont(Font());
  RECT all = ClientRect();
  // With lines on, the line colour fills the area first and the cells cover it, leaving the gaps
  // as lines.
  bool lines = dbOptions_.Contains(dgColLines) || dbOptions_.Contains(dgRowLines);
  Fill(dc, all, lines ? kLineColor : kWindowColor);
  bool active = dataLink_->Active();
  TDataSet* ds = active ? dataLink_->DataSet() : nullptr;
  bool focused = Focused() || (InplaceEditor() && InplaceEditor()->Focused());
  bool showCurrent = focused || dbOptions_.Contains(dgAlwaysShowSelection);
  // Painting moves the link's active record row by row to read each record's bookmark and text, so
  // the current record is saved here and restored after the loop.
  int savedActive = active ? dataLink_->ActiveRecord() : 0;
  int records = active ? dataLink_->RecordCount() : 0;
  for (int r = 0; r < RowCount(); ++r) {
    int rec = r - titleOffset_;
    bool dataRow = rec >= 0 && rec < records;
    bool selectedRow = false;
    // Bookmarks are read only when there is a selection, which saves a record switch per row.
    if (dataRow && bookmarks_->Count() > 0) {
      dataLink_->SetActiveRecord(rec);
      TBookmarkStr b = ds->Bookmark();
      int i;
      selectedRow = !b.empty() && bookmarks_->Find(b, i);
    }
    for (int c = 0; c < ColCount(); ++c) {
      RECT cell = CellRect(c, r);
      if (IsRectEmpty(&cell)) continue;
      if (r < titleOffset_ || c < indicatorOffset_) {
        Fill(dc, cell, kFixedColor);
        if (r < titleOffset_ && c >= indicatorOffset_) DrawTitleCell(cell, ColumnOfCol(c));
        continue;
      }
      // Under dgRowSelect every data cell of the current row counts as current.
      bool current = r == Row() && (c == Col() || dbOptions_.Contains(dgRowSelect));
      bool highlight = dataRow && (selectedRow || (current && showCurrent));
      if (dataRow) dataLink_->SetActiveRecord(rec);
      DrawColumnCell(dc, cell, ColumnOfCol(c), highlight);
    }
    // The indicator of the current record.
    if (dataRow && indicatorOffset_ && r == savedActive + titleOffset_) {
      RECT ind = CellRect(0, r);
      // The centre of the indicator cell; each glyph is drawn pixel by pixel around it.
      int cx = (ind.left + ind.right) / 2, cy = (ind.top + ind.bottom) / 2;
      TDataSetState s = ds->State();
      // With d from -4 to 4, insert draws a 9-pixel cross and edit a 9-pixel vertical bar.
      for (int d = -4; d <= 4; ++d) {
        if (s == dsInsert) {
          SetPixel(dc, cx + d, cy, kMarkColor);
          SetPixel(dc, cx, cy + d, kMarkColor);
        } else if (s == dsEdit) {
          SetPixel(dc, cx, cy + d, kMarkColor);
        } else {
          // An arrow pointing right: a column of pixels shrinking towards the tip.
          int half = 4 - std::abs(d);
          // Only d = 0..4 draws: columns at cx-2 to cx+2, 9, 7, 5, 3 and 1 pixels high, so the tip
          // points right at cx+2.
          if (d >= 0)
            for (int y = -half; y <= half; ++y) SetPixel(dc, cx - 2 + d, cy + y, kMarkColor);
        }
      }
    }
  }
  // Puts back the record that was active before painting.
  if (active) dataLink_->SetActiveRecord(savedActive);
  ReleaseDC(Handle(), dc);
}

// ---- TDBGrid ----

void TDBGrid::Publish(TPublisher<TDBGrid>& p) {
  p.ObjectProp("Columns", &TDBGrid::Columns, &TDBGrid::SetColumns);
  p.ObjectProp("DataSource", &TDBGrid::DataSource, &TDBGrid::SetDataSource);
  // An Options set equal to this default is not written; dgAlwaysShowEditor, dgRowSelect,
  // dgAlwaysShowSelection and dgMultiSelect are off by default.
  p.SetProp("Options", &TDBGrid::Options, &TDBGrid::SetOptions, TDBGridOptionInfo)
      .Default(TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                              dgConfirmDelete, dgCancelOnExit});
  p.BoolProp("ReadOnly", &TDBGrid::ReadOnly, &TDBGrid::SetReadOnly).Default(false);
  p.EventProp("OnKeyDown", &TDBGrid::OnKeyDown, &TDBGrid::OnKeyDown);
  p.EventProp("OnMouseDown", &TDBGrid::OnMouseDown, &TDBGrid::OnMouseDown);
}
