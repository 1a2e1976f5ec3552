/*
 * Implements a scrolling grid of cells with fixed header rows and columns, a range selection, an
 * in-place edit box and a string grid that keeps its text in a map. Geometry is worked out on
 * demand: ColStart and RowStart add up widths and grid lines from the fixed part and from leftCol_
 * or topRow_, and CellRect, MouseCoord and the visible counts build on them. Keys, mouse, wheel
 * and scroll messages all turn into FocusCell, SetTopRow or SetLeftCol calls. These clamp into the
 * range from the fixed count to the last index, commit any open edit through HideEditor, and keep
 * the current cell in view. Setters that change sizes or counts finish with UpdateScrollBars,
 * which re-clamps the scroll position. Paint visits every visible cell and hands it to the virtual
 * DrawCell.
 */
#include "vcl/grids.h"

#include <algorithm>

#include "rtl/codepage.h"

// TInplaceEdit.

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  // The edit box stays hidden until ShowEditor places it over the current cell.
  SetVisible(false);
  // grid_ is null when the owner is not a grid, in which case every key goes to the edit itself;
  // ShowEditor sets grid_ again on an editor it creates.
  grid_ = dynamic_cast<TCustomGrid*>(AOwner);
}

// Enter, Escape and the vertical keys belong to the grid.
void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  if (grid_ && (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_UP || Key == VK_DOWN ||
                Key == VK_PRIOR || Key == VK_NEXT || Key == VK_TAB)) {
    // Setting Key to 0 after the grid has handled it stops TCustomEdit from acting on the same
    // key.
    grid_->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TCustomEdit::KeyDown(Key, Shift);
}

// TCustomGrid.

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 320, 120);
  SetTabStop(true);
}

// The editor is created by this grid and deleted here.
TCustomGrid::~TCustomGrid() {
  delete editor_;
  editor_ = nullptr;
}

void TCustomGrid::SetColCount(int Value) {
  colCount_ = std::max(Value, 1);
  // fixedCols_ is reduced to at most colCount_ - 1. For example, 5 fixed columns and a count set
  // to 3 leave 2 fixed. The FocusCell call then moves the current cell and the anchor into the new
  // range and collapses the selection.
  fixedCols_ = std::min(fixedCols_, colCount_ - 1 < 0 ? 0 : colCount_ - 1);
  FocusCell(current_.X, current_.Y, true);
  UpdateScrollBars();
}

void TCustomGrid::SetRowCount(int Value) {
  rowCount_ = std::max(Value, 1);
  fixedRows_ = std::min(fixedRows_, rowCount_ - 1 < 0 ? 0 : rowCount_ - 1);
  FocusCell(current_.X, current_.Y, true);
  UpdateScrollBars();
}

void TCustomGrid::SetFixedCols(int Value) {
  // At least one scrollable column must remain, so a value equal to colCount_ raises. The left
  // column is pushed past the new fixed ones.
  if (Value < 0 || Value >= colCount_) throw EInvalidOperation("Fixed column count must be less than column count");
  fixedCols_ = Value;
  leftCol_ = std::max(leftCol_, fixedCols_);
  FocusCell(current_.X, current_.Y, true);
  UpdateScrollBars();
}

void TCustomGrid::SetFixedRows(int Value) {
  if (Value < 0 || Value >= rowCount_) throw EInvalidOperation("Fixed row count must be less than row count");
  fixedRows_ = Value;
  topRow_ = std::max(topRow_, fixedRows_);
  FocusCell(current_.X, current_.Y, true);
  UpdateScrollBars();
}

void TCustomGrid::SetDefaultColWidth(int Value) {
  defaultColWidth_ = std::max(Value, 0);
  // Clearing the per-column overrides makes every column take the new default width.
  colWidths_.clear();
  UpdateScrollBars();
}

void TCustomGrid::SetDefaultRowHeight(int Value) {
  defaultRowHeight_ = std::max(Value, 0);
  rowHeights_.clear();
  UpdateScrollBars();
}

void TCustomGrid::SetGridLineWidth(int Value) {
  gridLineWidth_ = std::max(Value, 0);
  UpdateScrollBars();
}

// Widths are stored only for columns that were set, and any other index, even one out of range,
// reads the default.
int TCustomGrid::ColWidths(int Index) const {
  auto it = colWidths_.find(Index);
  return it == colWidths_.end() ? defaultColWidth_ : it->second;
}

void TCustomGrid::SetColWidths(int Index, int Value) {
  // Writes are range-checked and raise EListError with the index in the message; negative widths
  // are stored as 0.
  if (Index < 0 || Index >= colCount_) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  colWidths_[Index] = std::max(Value, 0);
  UpdateScrollBars();
}

int TCustomGrid::RowHeights(int Index) const {
  auto it = rowHeights_.find(Index);
  return it == rowHeights_.end() ? defaultRowHeight_ : it->second;
}

void TCustomGrid::SetRowHeights(int Index, int Value) {
  if (Index < 0 || Index >= rowCount_) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  rowHeights_[Index] = std::max(Value, 0);
  UpdateScrollBars();
}

// A column with no entry counts as a tab stop.
bool TCustomGrid::TabStops(int Index) const {
  auto it = tabStops_.find(Index);
  return it == tabStops_.end() || it->second;
}

void TCustomGrid::SetTabStops(int Index, bool Value) {
  if (Index < 0 || Index >= colCount_) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  tabStops_[Index] = Value;
}

void TCustomGrid::SetOptions(TGridOptions Value) {
  options_ = Value;
  // Turning editing off closes an open editor, and HideEditor writes its text back first.
  if (!options_.Contains(goEditing)) HideEditor();
}

TGridRect TCustomGrid::Selection() const {
  if (options_.Contains(goRowSelect))
    return TGridRect{fixedCols_, std::min(anchor_.Y, current_.Y), colCount_ - 1, std::max(anchor_.Y, current_.Y)};
  // The corners are ordered, so an anchor at (3,5) and a current cell at (1,2) give Left 1, Top 2,
  // Right 3, Bottom 5.
  return TGridRect{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y),
                   std::max(anchor_.X, current_.X), std::max(anchor_.Y, current_.Y)};
}

void TCustomGrid::SetSelection(const TGridRect& Value) {
  // Both corners are clamped into the scrollable area, so a selection can never include a fixed
  // cell. Left/Top becomes the anchor and Right/Bottom the current cell, which is then scrolled
  // into view.
  auto clampX = [&](int x) { return std::clamp(x, fixedCols_, colCount_ - 1); };
  auto clampY = [&](int y) { return std::clamp(y, fixedRows_, rowCount_ - 1); };
  HideEditor();
  anchor_ = TGridCoord{clampX(Value.Left), clampY(Value.Top)};
  current_ = TGridCoord{clampX(Value.Right), clampY(Value.Bottom)};
  MakeVisible(current_);
  Invalidate();
}

void TCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor) {
  // The editor is closed before current_ changes, so its text is written back to the cell it was
  // editing.
  HideEditor();
  current_.X = std::clamp(ACol, fixedCols_, colCount_ - 1);
  current_.Y = std::clamp(ARow, fixedRows_, rowCount_ - 1);
  // The anchor stays only when range selection is on and the caller asks to extend. It is clamped
  // again on its own because a shrunken count may have left it outside the grid.
  if (MoveAnchor || !options_.Contains(goRangeSelect)) anchor_ = current_;
  anchor_.X = std::clamp(anchor_.X, fixedCols_, colCount_ - 1);
  anchor_.Y = std::clamp(anchor_.Y, fixedRows_, rowCount_ - 1);
  MakeVisible(current_);
  Invalidate();
}

int TCustomGrid::ColStart(int ACol) const {
  if (ACol < 0 || ACol >= colCount_) return -1;
  if (ACol >= fixedCols_ && ACol < leftCol_) return -1;
  int x = 0;
  for (int c = 0; c < fixedCols_ && c < ACol; ++c) x += ColWidths(c) + gridLineWidth_;
  if (ACol >= fixedCols_)
    for (int c = leftCol_; c < ACol; ++c) x += ColWidths(c) + gridLineWidth_;
  return x < ClientWidth() ? x : -1;
}

int TCustomGrid::RowStart(int ARow) const {
  if (ARow < 0 || ARow >= rowCount_) return -1;
  if (ARow >= fixedRows_ && ARow < topRow_) return -1;
  int y = 0;
  for (int r = 0; r < fixedRows_ && r < ARow; ++r) y += RowHeights(r) + gridLineWidth_;
  if (ARow >= fixedRows_)
    for (int r = topRow_; r < ARow; ++r) y += RowHeights(r) + gridLineWidth_;
  return y < ClientHeight() ? y : -1;
}

TRect TCustomGrid::CellRect(int ACol, int ARow) const { return BoxRect(ACol, ARow, ACol, ARow); }

// The result covers the visible cells of the box: it starts at the first visible column and row
// and ends after the last one, clipped to the client area. A box with nothing visible gives an
// empty TRect.
TRect TCustomGrid::BoxRect(int ALeft, int ATop, int ARight, int ABottom) const {
  ARight = std::min(ARight, colCount_ - 1);
  ABottom = std::min(ABottom, rowCount_ - 1);
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  for (int c = std::max(ALeft, 0); c <= ARight; ++c) {
    int s = ColStart(c);
    if (s < 0) continue;
    if (x0 < 0) x0 = s;
    x1 = s + ColWidths(c);
  }
  for (int r = std::max(ATop, 0); r <= ABottom; ++r) {
    int s = RowStart(r);
    if (s < 0) continue;
    if (y0 < 0) y0 = s;
    y1 = s + RowHeights(r);
  }
  if (x0 < 0 || y0 < 0) return TRect{};
  return Rect(x0, y0, std::min(x1, ClientWidth()), std::min(y1, ClientHeight()));
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
  TGridCoord r{-1, -1};
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return r;
  for (int c = 0; c < colCount_; ++c) {
    int s = ColStart(c);
    // Each cell's hit area includes the grid line to its right and below it. A point must land in
    // both a column and a row, or (-1, -1) comes back.
    if (s >= 0 && X >= s && X < s + ColWidths(c) + gridLineWidth_) {
      r.X = c;
      break;
    }
  }
  for (int row = 0; row < rowCount_; ++row) {
    int s = RowStart(row);
    if (s >= 0 && Y >= s && Y < s + RowHeights(row) + gridLineWidth_) {
      r.Y = row;
      break;
    }
  }
  if (r.X < 0 || r.Y < 0) return TGridCoord{-1, -1};
  return r;
}

// Counts only scrollable columns from leftCol_ that fit completely, with the space taken by fixed
// columns subtracted first. The extra gridLineWidth_ lets the last column's trailing line fall
// outside. With client width 200 and columns 64 wide plus a 1-pixel line, the running totals are
// 65, 130 and 195, which gives 3.
int TCustomGrid::VisibleColCount() const {
  int x = 0;
  for (int c = 0; c < fixedCols_; ++c) x += ColWidths(c) + gridLineWidth_;
  int n = 0;
  for (int c = leftCol_; c < colCount_; ++c) {
    x += ColWidths(c) + gridLineWidth_;
    if (x > ClientWidth() + gridLineWidth_) break;
    ++n;
  }
  return n;
}

int TCustomGrid::VisibleRowCount() const {
  int y = 0;
  for (int r = 0; r < fixedRows_; ++r) y += RowHeights(r) + gridLineWidth_;
  int n = 0;
  for (int r = topRow_; r < rowCount_; ++r) {
    y += RowHeights(r) + gridLineWidth_;
    if (y > ClientHeight() + gridLineWidth_) break;
    ++n;
  }
  return n;
}

// Walks back from the last row while the rows fit, giving the highest top row that still shows the
// last row. With client height 100, no fixed rows, rows 24 high, a 1-pixel line and 10 rows, the
// totals 25, 50, 75 and 100 fit, so the result is 6.
int TCustomGrid::MaxTopRow() const {
  int avail = ClientHeight();
  for (int r = 0; r < fixedRows_; ++r) avail -= RowHeights(r) + gridLineWidth_;
  int top = rowCount_ - 1;
  int used = RowHeights(top) + gridLineWidth_;
  while (top > fixedRows_ && used + RowHeights(top - 1) + gridLineWidth_ <= avail + gridLineWidth_) {
    --top;
    used += RowHeights(top) + gridLineWidth_;
  }
  return std::max(top, fixedRows_);
}

int TCustomGrid::MaxLeftCol() const {
  int avail = ClientWidth();
  for (int c = 0; c < fixedCols_; ++c) avail -= ColWidths(c) + gridLineWidth_;
  int left = colCount_ - 1;
  int used = ColWidths(left) + gridLineWidth_;
  while (left > fixedCols_ && used + ColWidths(left - 1) + gridLineWidth_ <= avail + gridLineWidth_) {
    --left;
    used += ColWidths(left) + gridLineWidth_;
  }
  return std::max(left, fixedCols_);
}

// The editor is closed before scrolling because its bounds belong to the old cell position.
void TCustomGrid::SetTopRow(int Value) {
  int v = std::clamp(Value, fixedRows_, MaxTopRow());
  if (v == topRow_) return;
  HideEditor();
  topRow_ = v;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetLeftCol(int Value) {
  int v = std::clamp(Value, fixedCols_, MaxLeftCol());
  if (v == leftCol_) return;
  HideEditor();
  leftCol_ = v;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::MakeVisible(TGridCoord c) {
  if (c.Y < topRow_) {
    SetTopRow(c.Y);
  } else {
    // vis is at least 1, so a row taller than the client area is still made the top row. For
    // example, with topRow_ 2 and 4 visible rows, row 7 makes the top row 4.
    int vis = std::max(VisibleRowCount(), 1);
    if (c.Y >= topRow_ + vis) SetTopRow(c.Y - vis + 1);
  }
  if (c.X < leftCol_) {
    SetLeftCol(c.X);
  } else {
    int vis = std::max(VisibleColCount(), 1);
    if (c.X >= leftCol_ + vis) SetLeftCol(c.X - vis + 1);
  }
}

// The scroll bars: range from the first scrollable to the last row or column, position the
// top row or left column; a bar without anything to scroll has an empty range.
void TCustomGrid::UpdateScrollBars() {
  // The clamp runs even without a window handle, so after any count or size change the scroll
  // position stays valid before the bars exist.
  topRow_ = std::clamp(topRow_, fixedRows_, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
  if (!HandleAllocated()) return;
  auto set = [&](int bar, bool scrolls, int lo, int hi, int pos) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    si.nMin = scrolls ? lo : 0;
    si.nMax = scrolls ? hi : 0;
    si.nPos = scrolls ? pos : 0;
    SetScrollInfo(Handle(), bar, &si, TRUE);
  };
  set(SB_VERT, MaxTopRow() > fixedRows_, fixedRows_, MaxTopRow(), topRow_);
  set(SB_HORZ, MaxLeftCol() > fixedCols_, fixedCols_, MaxLeftCol(), leftCol_);
}

// A new client size changes MaxTopRow and MaxLeftCol, so the scroll position and bars are
// recomputed.
void TCustomGrid::BoundsChanged() {
  TCustomControl::BoundsChanged();
  UpdateScrollBars();
}

void TCustomGrid::EndUpdate() {
  // Only the call that brings the count back to zero repaints; a call at zero does nothing. Paint
  // draws nothing while the count is above zero.
  if (updateCount_ > 0 && --updateCount_ == 0) Invalidate();
}

void TCustomGrid::ScrollMessage(TMessage& Message, bool vertical) {
  int pos = vertical ? topRow_ : leftCol_;
  // A page is the number of scrollable rows or columns that fit completely.
  int page = std::max(vertical ? VisibleRowCount() : VisibleColCount(), 1);
  int lo = vertical ? fixedRows_ : fixedCols_;
  int hi = vertical ? MaxTopRow() : MaxLeftCol();
  switch (static_cast<int>(LOWORD(Message.WParam))) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    // The thumb position is read as a signed 16-bit value.
    case SB_THUMBTRACK: pos = static_cast<Smallint>(HIWORD(Message.WParam)); break;
    case SB_TOP: pos = lo; break;
    case SB_BOTTOM: pos = hi; break;
    default: break;
  }
  // Any amount of over- or undershoot is left to the clamp in SetTopRow or SetLeftCol. For
  // example, a page down from 6 with a page of 4 asks for 10 and gets MaxTopRow.
  if (vertical)
    SetTopRow(pos);
  else
    SetLeftCol(pos);
  Message.Result = 0;
}

void TCustomGrid::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_VSCROLL: ScrollMessage(Message, true); break;
    case WM_HSCROLL: ScrollMessage(Message, false); break;
    case WM_CREATE:
      TCustomControl::Dispatch(Message);
      // Scroll bar updates made before the window existed returned early, so the bars are set up
      // once the base class has created it.
      UpdateScrollBars();
      break;
    // Asking for the arrows and characters keeps dialog navigation from taking them away from the
    // grid.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; break;
    default: TCustomControl::Dispatch(Message);
  }
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // A click does not take the focus away from an open editor.
    if (CanFocus() && !Focused() && !(editor_ && editor_->Focused())) SetFocus();
    TGridCoord c = MouseCoord(X, Y);
    if (c.X >= fixedCols_ && c.Y >= fixedRows_) {
      bool extend = Shift.Contains(ssShift) && options_.Contains(goRangeSelect);
      // The comparison is made before FocusCell moves current_; a second click on the current cell
      // opens the editor when editing is on.
      bool sameCell = c == current_;
      FocusCell(c.X, c.Y, !extend);
      if (sameCell && options_.Contains(goEditing) && !extend) ShowEditor();
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  // Dragging with the left button and the mouse captured moves only the current cell, so the
  // anchor from the button press holds the other corner.
  if (Shift.Contains(ssLeft) && MouseCapture() && options_.Contains(goRangeSelect) && !EditorMode()) {
    TGridCoord c = MouseCoord(X, Y);
    if (c.X >= fixedCols_ && c.Y >= fixedRows_ && !(c == current_)) FocusCell(c.X, c.Y, false);
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
  // The base handler goes first; when it does not handle the wheel, the current cell moves one
  // row. The wheel is reported as handled either way.
  if (current_.Y < rowCount_ - 1) FocusCell(current_.X, current_.Y + 1, true);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
  if (current_.Y > fixedRows_) FocusCell(current_.X, current_.Y - 1, true);
  return true;
}

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  // The base handler goes first and may zero Key, in which case the grid does nothing with it.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  bool extend = Shift.Contains(ssShift) && options_.Contains(goRangeSelect);
  TGridCoord c = current_;
  int page = std::max(VisibleRowCount(), 1);
  switch (Key) {
    case VK_UP: --c.Y; break;
    case VK_DOWN: ++c.Y; break;
    // While editing, the horizontal keys, Home and End return with Key unchanged, so the edit box
    // moves its caret; Up, Down and the page keys still move the cell and commit the edit.
    case VK_LEFT: if (EditorMode()) return; --c.X; break;
    case VK_RIGHT: if (EditorMode()) return; ++c.X; break;
    case VK_PRIOR: c.Y -= page; break;
    case VK_NEXT: c.Y += page; break;
    case VK_HOME: if (EditorMode()) return; c.X = fixedCols_; break;
    case VK_END: if (EditorMode()) return; c.X = colCount_ - 1; break;
    case VK_F2: if (options_.Contains(goEditing)) ShowEditor(); Key = 0; return;
    case VK_RETURN:
      if (EditorMode()) {
        HideEditor();
        SetFocus();
      } else if (options_.Contains(goEditing)) {
        ShowEditor();
      }
      Key = 0;
      return;
    case VK_ESCAPE:
      if (EditorMode()) {
        // Throw the edit away: the cell keeps its text.
        editor_->SetText(GetEditText(current_.X, current_.Y));
        HideEditor();
        SetFocus();
      }
      Key = 0;
      return;
    // Unhandled keys keep their value for other handlers.
    default: return;
  }
  // FocusCell clamps the target, so moving past an edge stays on the edge cell.
  FocusCell(c.X, c.Y, !extend);
  Key = 0;
}

void TCustomGrid::KeyPress(char& Key) {
  TCustomControl::KeyPress(Key);
  // A printable character opens the editor with its text selected and is then sent to it as
  // WM_CHAR, so typing replaces the cell's content.
  if (Key >= 32 && options_.Contains(goEditing) && !EditorMode()) {
    ShowEditor();
    editor_->SelectAll();
    SendMessage(editor_->Handle(), WM_CHAR, static_cast<unsigned char>(Key), 0);
    Key = 0;
  }
}

// Descendants can override this to supply their own editor type.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

void TCustomGrid::ShowEditor() {
  if (!options_.Contains(goEditing)) return;
  // The editor is created on first use and then kept and reused.
  if (!editor_) {
    editor_ = CreateEditor();
    editor_->grid_ = this;
    editor_->SetParent(this);
  }
  TRect r = CellRect(current_.X, current_.Y);
  editor_->SetFont(Font());
  editor_->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  editor_->SetText(GetEditText(current_.X, current_.Y));
  editor_->SetVisible(true);
  editor_->SelectAll();
  if (CanFocus()) editor_->SetFocus();
}

void TCustomGrid::HideEditor() {
  if (!EditorMode()) return;
  bool hadFocus = editor_->Focused();
  // The text is written back on every close, even when it is unchanged. Focus returns to the grid
  // only if the editor had it.
  SetEditText(current_.X, current_.Y, editor_->GetText());
  editor_->SetVisible(false);
  if (hadFocus && CanFocus()) SetFocus();
}

void TCustomGrid::SetEditorMode(bool Value) {
  if (Value)
    ShowEditor();
  else
    HideEditor();
}

void TCustomGrid::SetDefaultDrawing(bool Value) {
  defaultDrawing_ = Value;
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor Value) {
  fixedColor_ = Value;
  Invalidate();
}

// Painting: grid lines under everything, then each cell: fixed cells in FixedColor, selected
// ones in the highlight colours, the rest in Color, and what DrawCell draws on them.
void TCustomGrid::Paint() {
  if (updateCount_ > 0) return;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  // The whole client area is filled with grey first; the gaps left between cell rectangles show
  // through as the grid lines.
  canvas->Brush()->SetColor(RGB(160, 160, 160));
  canvas->FillRect(ClientRect());
  TGridRect sel = Selection();
  for (int r = 0; r < rowCount_; ++r) {
    for (int c = 0; c < colCount_; ++c) {
      TRect cell = CellRect(c, r);
      if (IsRectEmpty(&cell)) continue;
      TGridDrawState state;
      bool isFixed = c < fixedCols_ || r < fixedRows_;
      bool isCurrent = c == current_.X && r == current_.Y;
      if (isFixed) state.Include(gdFixed);
      if (!isFixed && c >= sel.Left && c <= sel.Right && r >= sel.Top && r <= sel.Bottom) state.Include(gdSelected);
      if (isCurrent && Focused()) state.Include(gdFocused);
      // The current cell is never painted in the highlight colours, even when it lies inside the
      // selection.
      bool highlighted = state.Contains(gdSelected) && !isCurrent;
      if (defaultDrawing_) {
        canvas->Brush()->SetColor(isFixed ? fixedColor_ : highlighted ? clHighlight : Color());
        // Only the canvas's own copy of the font is recoloured; the grid's Font stays as it is.
        canvas->Font()->SetColor(highlighted ? clHighlightText : Font()->Color());
        canvas->FillRect(cell);
      }
      DrawCell(c, r, cell, state);
    }
  }
}

// The base grid draws nothing beyond the default cell background.
void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

void TCustomGrid::DrawCellText(const TRect& ARect, const WideString& Text, TAlignment Alignment) {
  TCanvas* canvas = Canvas();
  int x = ARect.left + 2;
  if (Alignment != taLeftJustify) {
    int width = canvas->TextWidth(Text);
    // Text sits 2 pixels in from the edge. In a cell from 0 to 64, text 20 pixels wide starts at
    // 42 when right-aligned and at 22 when centred.
    x = Alignment == taRightJustify ? ARect.right - 2 - width : ARect.left + (ARect.right - ARect.left - width) / 2;
  }
  canvas->TextRect(ARect, x, ARect.top + 2, Text);
}

void TCustomGrid::DrawCellText(const TRect& ARect, const String& Text, TAlignment Alignment) {
  DrawCellText(ARect, AnsiToWide(Text), Alignment);
}

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // TDrawGrid leaves the cell's content to the OnDrawCell handler.
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// TStringGrid.

String TStringGrid::Cells(int ACol, int ARow) const {
  auto it = cells_.find({ACol, ARow});
  // Cells never set read as empty strings.
  return it == cells_.end() ? String() : it->second;
}

void TStringGrid::SetCells(int ACol, int ARow, const String& Value) {
  // Writes outside the grid are silently ignored, and an empty value removes the entry so the map
  // holds only non-empty cells.
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return;
  if (Value.empty())
    cells_.erase({ACol, ARow});
  else
    cells_[{ACol, ARow}] = Value;
  RECT r = CellRect(ACol, ARow);
  // Only that cell's rectangle is invalidated, without erasing, and only when it is on screen.
  if (HandleAllocated() && !IsRectEmpty(&r)) InvalidateRect(Handle(), &r, FALSE);
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // The text is drawn before OnDrawCell runs, so a handler can paint over it.
  if (DefaultDrawing()) DrawCellText(ARect, Cells(ACol, ARow), taLeftJustify);
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}
