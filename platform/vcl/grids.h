// Grids: TCustomGrid with its cell geometry (MouseCoord, CellRect, BoxRect), current cell and
// selection, scrolling, keyboard and mouse selection and the in-place editor, and TStringGrid
// holding a string per cell.
//
// Geometry: fixed columns start at x = 0, followed by the scrollable columns from LeftCol;
// each column takes its width plus GridLineWidth (the line to its right). Rows likewise with
// TopRow. CellRect gives the cell without its lines, clipped to the client area, and the
// empty rectangle for a cell that is not on screen; MouseCoord gives the cell whose area
// (its rectangle and the lines right and below it) holds the point, (-1, -1) elsewhere.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "vcl/stdctrls.h"

struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSet<TGridOption>;
enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateFlag>;
using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;

class TCustomGrid;

// The editor a grid shows over its current cell while editing.
class TInplaceEdit : public TCustomEdit {
  KUV_CLASS(TInplaceEdit, TCustomEdit)
 public:
  explicit TInplaceEdit(TComponent* AOwner);
  TCustomGrid* Grid() const { return grid_; }

 protected:
  void KeyDown(Word& Key, TShiftState Shift) override;

 private:
  friend class TCustomGrid;
  TCustomGrid* grid_ = nullptr;
};

class TCustomGrid : public TCustomControl {
  KUV_CLASS(TCustomGrid, TCustomControl)
 public:
  explicit TCustomGrid(TComponent* AOwner);
  ~TCustomGrid() override;

  int ColCount() const { return colCount_; }
  virtual void SetColCount(int Value);
  int RowCount() const { return rowCount_; }
  virtual void SetRowCount(int Value);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int Value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int Value);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int Value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int Value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int Value);
  int ColWidths(int Index) const;
  void SetColWidths(int Index, int Value);
  int RowHeights(int Index) const;
  void SetRowHeights(int Index, int Value);
  bool TabStops(int Index) const;
  void SetTabStops(int Index, bool Value);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions Value);
  // Whether the grid fills each cell with its colours (fixed, selected, plain) and sets the
  // canvas's brush and font colour before DrawCell; default true.
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool Value);
  // The colour of the fixed cells (default clBtnFace); Color() is that of the others.
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor Value);

  // The current cell.
  int Col() const { return current_.X; }
  void SetCol(int Value) { FocusCell(Value, current_.Y, true); }
  int Row() const { return current_.Y; }
  void SetRow(int Value) { FocusCell(current_.X, Value, true); }
  // The selected block (normalized). Setting takes Left/Top as the anchor and Right/Bottom as
  // the current cell, both kept inside the grid's non-fixed cells.
  TGridRect Selection() const;
  void SetSelection(const TGridRect& Value);
  int LeftCol() const { return leftCol_; }
  void SetLeftCol(int Value);
  int TopRow() const { return topRow_; }
  void SetTopRow(int Value);
  int VisibleColCount() const;
  int VisibleRowCount() const;

  TGridCoord MouseCoord(int X, int Y) const;
  TRect CellRect(int ACol, int ARow) const;
  TRect BoxRect(int ALeft, int ATop, int ARight, int ABottom) const;

  // Editing.
  bool EditorMode() const { return editor_ && editor_->Visible(); }
  void SetEditorMode(bool Value);
  TInplaceEdit* InplaceEditor() const { return editor_; }
  virtual String GetEditText(int ACol, int ARow) { (void)ACol, (void)ARow; return String(); }
  virtual void SetEditText(int ACol, int ARow, const String& Value) { (void)ACol, (void)ARow, (void)Value; }

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  void KeyDown(Word& Key, TShiftState Shift) override;

 protected:
  virtual TInplaceEdit* CreateEditor();
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
  void Dispatch(TMessage& Message) override;
  void BoundsChanged() override;
  void KeyPress(char& Key) override;
  // Moves the current cell (and the anchor with it when MoveAnchor), scrolling it into view.
  void FocusCell(int ACol, int ARow, bool MoveAnchor);
  // Paints the grid lines and every visible cell through DrawCell.
  void Paint() override;
  // Draws one cell on Canvas(); the canvas's brush and font are the cell's when
  // DefaultDrawing. ARect is the cell without its lines.
  virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  // Draws a cell's text as the grid draws its own: two pixels in from the cell's left (or
  // right) and top edges, or centred, on the canvas's brush, clipped to the cell.
  void DrawCellText(const TRect& ARect, const String& Text, TAlignment Alignment);
  void DrawCellText(const TRect& ARect, const WideString& Text, TAlignment Alignment);
  // Sets the scroll bars from the rows and columns; grids that scroll something else
  // (a dataset) set their own vertical bar after this one.
  virtual void UpdateScrollBars();

 private:
  void ScrollMessage(TMessage& Message, bool vertical);
  void MakeVisible(TGridCoord c);
  int MaxTopRow() const;
  int MaxLeftCol() const;
  void HideEditor();
  void ShowEditor();
  // Start of each axis position on screen, or -1 when not shown.
  int ColStart(int ACol) const;
  int RowStart(int ARow) const;

  int colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24, gridLineWidth_ = 1;
  std::map<int, int> colWidths_, rowHeights_;
  std::map<int, bool> tabStops_;
  TGridOptions options_ = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TGridCoord current_{1, 1};
  TGridCoord anchor_{1, 1};
  int leftCol_ = 1, topRow_ = 1;
  TInplaceEdit* editor_ = nullptr;
  int updateCount_ = 0;
  bool defaultDrawing_ = true;
  TColor fixedColor_ = clBtnFace;
};

class TDrawGrid : public TCustomGrid {
  KUV_CLASS(TDrawGrid, TCustomGrid)
 public:
  using TCustomGrid::TCustomGrid;
  // Called for every cell painted, after the default drawing.
  TDrawCellEvent OnDrawCell;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
};

class TStringGrid : public TDrawGrid {
  KUV_CLASS(TStringGrid, TDrawGrid)
 public:
  using TDrawGrid::TDrawGrid;
  String Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const String& Value);
  String GetEditText(int ACol, int ARow) override { return Cells(ACol, ARow); }
  void SetEditText(int ACol, int ARow, const String& Value) override { SetCells(ACol, ARow, Value); }

 protected:
  // The cell's text, left-justified, titles in the fixed cells included.
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;

 private:
  std::map<std::pair<int, int>, String> cells_;
};
