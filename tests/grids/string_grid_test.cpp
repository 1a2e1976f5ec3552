/*
 * Tests the string grid controller's behaviour apart from mouse drags. Its control type check, its
 * format lists and the hit test for the band around the selection are covered. Select all and
 * delete are covered too. GetData turns a selection into a columnar cells object, and SetData
 * writes such an object at the current cell or at a drop point, cut at the grid's edge. WM_COPY,
 * WM_CUT and WM_PASTE carry the same data through the clipboard, also to and from another program.
 * The helper Table builds a cells object from rows of strings to feed SetData.
 */
#include "grids/string_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/cells.h"
#include "formats/rtf_format.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"
#include "support/grid_fixture.h"

namespace {

using Rows = std::vector<std::vector<String>>;

// Returns the UTF-16 string's raw bytes, terminating zero unit included, so u"ab" gives (2 + 1) *
// 2 = 6 bytes.
std::string Utf16Bytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

class StringGrid : public GridFixture {};

TEST_F(StringGrid, AcceptsOnlyTheStringGridClass) {
  auto* edit = new TCustomControl(form);
  // A control that is not a string grid is rejected with EInvalidCast and the controller keeps no
  // control.
  EXPECT_THROW(leftCtl->SetControl(edit), EInvalidCast);
  EXPECT_EQ(leftCtl->Control(), nullptr);
  EXPECT_EQ(leftCtl->GetControlClass(), TStringGrid::StaticClass());
}

TEST_F(StringGrid, DefaultFormatsAreTheTextsAndRichText) {
  TStringList in, out;
  leftCtl->GetDefaultFormats(dIn, &in);
  leftCtl->GetDefaultFormats(dOut, &out);
  // Unicode text is listed before 8-bit text on the in side. The out side adds rich text as the
  // third entry, whose object maps to the RTF format class.
  EXPECT_EQ(in.Text(), "TkuvInUnicodeText\r\nTkuvInText\r\n");
  EXPECT_EQ(out.Text(), "TkuvOutUnicodeText\r\nTkuvOutText\r\nTkuvOutRtf\r\n");
  EXPECT_EQ(TkuvController::ObjectToClass(out.Objects(2)), TkuvOutRtf::StaticClass());
}

TEST_F(StringGrid, APressOnTheBandAroundTheSelectionPicksUp) {
  left->SetSelection(Sel(1, 1, 2, 2));
  TRect tl = left->CellRect(1, 1);
  TRect br = left->CellRect(2, 2);
  // The outline of the selection, inflated by one pixel.
  const int l = tl.left - 1, t = tl.top - 1, r = br.right + 1, b = br.bottom + 1;
  const int midY = (t + b) / 2, midX = (l + r) / 2;
  struct {
    int width;
    int x, y;
    bool pickUp;
  } cases[] = {
      {3, l, midY, true},          {3, l + 2, midY, true},      {3, l + 3, midY, false},
      {3, l - 1, midY, false},     {3, r - 1, midY, true},      {3, r - 3, midY, true},
      {3, r - 4, midY, false},     {3, r, midY, false},         {3, midX, t, true},
      {3, midX, t + 3, false},     {3, midX, b - 1, true},      {3, midX, b, false},
      {3, midX, midY, false},      {6, l + 5, midY, true},      {6, l + 6, midY, false},
      {1, l, midY, true},          {1, l + 1, midY, false},
  };
  left->SetFocus();
  ASSERT_TRUE(left->Focused());
  for (const auto& c : cases) {
    leftCtl->SetPickBorderWidth(c.width);
    EXPECT_EQ(leftCtl->CanPickUp(TPoint{c.x, c.y}), c.pickUp)
        << "width " << c.width << " at " << c.x << "," << c.y << " (outline " << l << "," << t << "-" << r << ","
        << b << ")";
  }
  right->SetFocus();
  leftCtl->SetPickBorderWidth(3);
  // With the focus moved to the right grid, the same band point no longer picks up.
  EXPECT_FALSE(leftCtl->CanPickUp(TPoint{l, midY})) << "only a focused grid picks up";
}

TEST_F(StringGrid, SelectAllSelectsTheNonFixedCellsWithoutScrolling) {
  right->SetRowCount(40);  // more rows than the grid shows
  right->SetSelection(Sel(3, 7, 4, 9));
  EXPECT_EQ(SendMessage(right->Handle(), ZvCanSelectAll, 0, 0), 1);
  SendMessage(right->Handle(), EM_SETSEL, 0, -1);
  // Select all covers every non-fixed cell, columns 1 to 4 and rows 1 to 39 of the 40 rows. The
  // current cell moves to (1,1) and TopRow stays 1, so the grid does not scroll.
  EXPECT_EQ(right->Selection(), Sel(1, 1, 4, 39));
  EXPECT_EQ(right->Col(), 1);
  EXPECT_EQ(right->Row(), 1);
  EXPECT_EQ(right->TopRow(), 1);

  // With editing on, the grid answers ZvCanSelectAll with 0 and the controller agrees.
  right->SetOptions(right->Options() + TGridOptions{goEditing});
  EXPECT_EQ(SendMessage(right->Handle(), ZvCanSelectAll, 0, 0), 0);
  EXPECT_FALSE(rightCtl->CanSelectAll());
}

TEST_F(StringGrid, DeleteClearsTheSelectedCellsOnly) {
  Fill(left, 0, 0, {{"h", "t1", "t2", "t3", "t4"}, {"r", "a", "b", "c", "d"}, {"r", "e", "f", "g", "h"}});
  // The corners are given reversed. WM_CLEAR still empties columns 2 to 3 and rows 1 to 2, and the
  // selection comes back normalised as Sel(2,1,3,2). The fixed row, column 0 and the grid's size
  // stay as they were.
  left->SetSelection(Sel(3, 2, 2, 1));
  SendMessage(left->Handle(), WM_CLEAR, 0, 0);
  EXPECT_EQ(Block(left, 0, 0, 5, 3),
            (Rows{{"h", "t1", "t2", "t3", "t4"}, {"r", "a", "", "", "d"}, {"r", "e", "", "", "h"}}));
  EXPECT_EQ(left->Selection(), Sel(2, 1, 3, 2));
  EXPECT_EQ(left->ColCount(), 5);
  EXPECT_EQ(left->RowCount(), 6);
}

TEST_F(StringGrid, DeleteCommitsAnEditInProgressBeforeClearing) {
  right->SetOptions(right->Options() + TGridOptions{goEditing});
  right->SetCells(2, 2, "old");
  right->SetCells(3, 2, "next");
  right->SetSelection(Sel(3, 2, 2, 2));
  right->SetFocus();
  SimKeyPress(VK_F2);
  SimKeyPress('T');
  Application->ProcessMessages();
  ASSERT_TRUE(right->EditorMode());
  // Clearing while the editor is open closes the editor. Both cells stay empty even after the
  // selection moves away, so the typed text is not written back later.
  SendMessage(right->Handle(), WM_CLEAR, 0, 0);
  EXPECT_FALSE(right->EditorMode());
  EXPECT_EQ(Block(right, 2, 2, 2, 1), (Rows{{"", ""}})) << "the edit does not come back over the cleared cell";
  right->SetSelection(Sel(1, 1, 1, 1));
  EXPECT_EQ(Block(right, 2, 2, 2, 1), (Rows{{"", ""}}));
}

TEST_F(StringGrid, GetDataCopiesTheSelectionWithWidthsTitlesAndFont) {
  struct {
    const char* name;
    bool copyHeader;
    int fixedRows;
    bool headed;
  } cases[] = {
      {"no header", false, 2, false},
      {"header from the last fixed row", true, 2, true},
      {"header wanted but no fixed row", true, 0, false},
  };
  // The header comes from the last fixed row, and only when CopyHeader is on and at least one row
  // is fixed. In the third case there is no fixed row, so the data offers no headed interface.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    left->SetFixedRows(c.fixedRows);
    // Filled from column 1, row 0: the selection Sel(1,2,2,3) below takes "pear","" and "fig","2".
    Fill(left, 1, 0, {{"top1", "top2", "top3"}, {"Name", "Price", "Qty"}, {"pear", "", "3"}, {"fig", "2", ""}});
    left->SetColWidths(2, 90);
    left->Font()->SetName("Arial");
    leftCtl->SetCopyHeader(c.copyHeader);
    left->SetSelection(Sel(1, 2, 2, 3));
    ComPtr<IUnknown> data = leftCtl->GetData(kCopy);
    ComPtr<IkuvColumnarCells> cells = data.As<IkuvColumnarCells>();
    ASSERT_TRUE(cells);
    EXPECT_EQ(static_cast<bool>(data.As<IkuvHeadedCells>()), c.headed);
    ASSERT_EQ(cells->ColCount(), 2);
    ASSERT_EQ(cells->RowCount(), 2);
    EXPECT_EQ(cells->GetValue(0, 0).VType(), varString);
    EXPECT_EQ(cells->GetValue(0, 0).AsString(), "pear");
    EXPECT_EQ(cells->GetValue(1, 0).VType(), varString) << "an empty cell is an empty string";
    EXPECT_EQ(cells->GetValue(1, 0).AsString(), "");
    EXPECT_EQ(cells->GetValue(0, 1).AsString(), "fig");
    EXPECT_EQ(cells->GetValue(1, 1).AsString(), "2");
    // Column 2 was set to 90 pixels. Column 1 keeps the grid's width of 60.
    EXPECT_EQ(cells->GetWidth(0), 60);
    EXPECT_EQ(cells->GetWidth(1), 90);
    EXPECT_EQ(cells->GetFont()->Name(), "Arial");
    EXPECT_EQ(cells->GetAlignment(1), taLeftJustify);
    if (ComPtr<IkuvHeadedCells> headed = data.As<IkuvHeadedCells>()) {
      EXPECT_EQ(headed->GetTitle(0), "Name");
      EXPECT_EQ(headed->GetTitle(1), "Price");
    }
    // Data asked for a drag source holds the same values as data for a copy.
    EXPECT_EQ(leftCtl->GetData(kSource).As<IkuvColumnarCells>()->GetValue(0, 1).AsString(), "fig")
        << "the same data for a drag";
  }
}

// Builds a cells object of cols by rows.size() from strings. Empty strings are left unassigned
// rather than set. The returned pointer holds the object, and the raw pointer is only used to fill
// it.
ComPtr<IUnknown> Table(const Rows& rows, int cols) {
  auto* cells = new TkuvCells(cols, static_cast<int>(rows.size()));
  ComPtr<IUnknown> keep(cells->AsUnknown());
  for (size_t k = 0; k < rows.size(); ++k)
    for (size_t i = 0; i < rows[k].size(); ++i)
      if (!rows[k][i].empty()) cells->SetValue(static_cast<int>(i), static_cast<int>(k), Variant(rows[k][i]));
  return keep;
}

TEST_F(StringGrid, PasteWritesFromTheCurrentCellAndSelectsTheBlock) {
  Fill(right, 1, 1, {{"old", "old", "old", "old"}, {"old", "old", "old", "old"}});
  // Anchor at (1, 1), current cell at (2, 2): the paste starts at the current cell.
  right->SetSelection(Sel(1, 1, 2, 2));
  auto* cells = new TkuvCells(3, 2);
  ComPtr<IUnknown> data(cells->AsUnknown());
  cells->SetValue(0, 0, Variant("a"));
  cells->SetValue(1, 0, Variant(int32_t{42}));
  cells->SetValue(0, 1, Variant(u"wide"));
  // (1, 1) and (2, 1) stay Unassigned: they write empty strings.
  rightCtl->SetData(kPaste, data, TPoint{-1, -1});
  EXPECT_EQ(Block(right, 1, 1, 4, 3), (Rows{{"old", "old", "old", "old"}, {"old", "a", "42", ""}, {"", "wide", "", ""}}));
  EXPECT_EQ(right->Selection(), Sel(2, 2, 4, 3));
  // The block is 3 by 2 from the current cell (2,2), so it ends at (4,3), which becomes the
  // current cell.
  EXPECT_EQ(right->Col(), 4) << "the current cell is the block's bottom-right";
  EXPECT_EQ(right->Row(), 3);
}

TEST_F(StringGrid, ABlockReachingPastTheEdgeIsCutAtTheGridsEdge) {
  struct {
    const char* name;
    int col, row;
    TGridRect selection;
  } cases[] = {
      {"past the last column", 3, 2, Sel(3, 2, 4, 3)},
      {"past the last row", 1, 5, Sel(1, 5, 3, 5)},
      {"past both", 4, 5, Sel(4, 5, 4, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every cell is blanked between cases, so the count below sees only what this paste wrote.
    for (int col = 0; col < 5; ++col)
      for (int row = 0; row < 6; ++row) right->SetCells(col, row, "");
    right->SetCol(c.col);
    right->SetRow(c.row);
    rightCtl->SetData(kPaste, Table({{"1", "2", "3"}, {"4", "5", "6"}}, 3), TPoint{-1, -1});
    EXPECT_EQ(right->ColCount(), 5);
    EXPECT_EQ(right->RowCount(), 6);
    EXPECT_EQ(right->Selection(), c.selection);
    EXPECT_EQ(right->Col(), c.selection.Right);
    EXPECT_EQ(right->Row(), c.selection.Bottom);
    EXPECT_EQ(right->Cells(c.col, c.row), "1");
    // The values beyond the edge are dropped, not kept out of sight.
    int written = 0;
    for (int col = 0; col < 5; ++col)
      for (int row = 0; row < 6; ++row) written += right->Cells(col, row).empty() ? 0 : 1;
    const TGridRect& s = c.selection;
    // Exactly the cells in the selection hold values, so nothing was written outside the cut
    // block.
    EXPECT_EQ(written, (s.Right - s.Left + 1) * (s.Bottom - s.Top + 1));
    right->SetColCount(8);
    right->SetRowCount(9);
    // Growing the grid shows that "6", the bottom-right value, exists only where it fitted inside
    // the old 5 by 6 grid. Values past the edge were not stored.
    EXPECT_EQ(right->Cells(c.col + 2, c.row + 1), String(c.col + 2 < 5 && c.row + 1 < 6 ? "6" : ""));
    right->SetColCount(5);
    right->SetRowCount(6);
  }
}

TEST_F(StringGrid, DataThatIsNotATableIsIgnored) {
  Fill(right, 1, 1, {{"keep"}});
  right->SetSelection(Sel(1, 1, 1, 1));
  auto* link = new TkuvLink;
  ComPtr<IUnknown> data(link);
  link->SetAnchor("http://example.com/");
  // A link is not a table and a null pointer is no data. Neither changes the cell or the
  // selection.
  rightCtl->SetData(kPaste, data, TPoint{-1, -1});
  rightCtl->SetData(kPaste, nullptr, TPoint{-1, -1});
  EXPECT_EQ(right->Cells(1, 1), "keep");
  EXPECT_EQ(right->Selection(), Sel(1, 1, 1, 1));
}

TEST_F(StringGrid, ADropIsWrittenAtTheAcceptedCellAndRefusedWhereTabStopsAreOff) {
  right->SetTabStops(3, false);
  right->SetSelection(Sel(1, 1, 1, 1));
  auto inCell = [&](int col, int row) {
    TRect r = right->CellRect(col, row);
    return TPoint{r.left + 3, r.top + 3};
  };
  TGridCoord coord;
  // A refused point gives the coordinate (-1,-1), and a drop there writes nothing.
  EXPECT_FALSE(rightCtl->AcceptDrag(inCell(3, 2), coord));
  EXPECT_EQ(coord, (TGridCoord{-1, -1}));
  rightCtl->SetData(kTarget, Table({{"x"}}, 1), inCell(3, 2));
  EXPECT_EQ(right->Cells(3, 2), "");
  EXPECT_EQ(right->Selection(), Sel(1, 1, 1, 1)) << "a refused drop changes nothing";

  EXPECT_TRUE(rightCtl->AcceptDrag(inCell(2, 0), coord)) << "fixed cells are not excluded";
  EXPECT_EQ(coord, (TGridCoord{2, 0}));
  // A drop on fixed row 0 writes that row too. The selection covers only row 1, the non-fixed
  // part, giving Sel(2,1,3,1).
  rightCtl->SetData(kTarget, Table({{"t1", "t2"}, {"v1", "v2"}}, 2), inCell(2, 0));
  EXPECT_EQ(Block(right, 2, 0, 2, 2), (Rows{{"t1", "t2"}, {"v1", "v2"}}));
  EXPECT_EQ(right->Selection(), Sel(2, 1, 3, 1)) << "the selection stays among the non-fixed cells";

  TRect last = right->CellRect(4, 5);
  // A point 4 pixels right of the last cell hits no cell, so it is refused and gets no frame.
  EXPECT_FALSE(rightCtl->AcceptDrag(TPoint{last.right + 4, 5}, coord)) << "no cell there";
  EXPECT_EQ(rightCtl->FeedbackRect(TPoint{last.right + 4, 5}), TRect{});
  EXPECT_EQ(rightCtl->FeedbackRect(inCell(3, 2)), right->CellRect(3, 2)) << "the frame ignores TabStops";
}

// ---- through the clipboard ----

TEST_F(StringGrid, CopyOffersUnicodeTextTextAndRichTextThatAnotherProgramReads) {
  // The C++ literal "d\\{" is the three characters d, backslash and brace. The text formats keep
  // them as they are, while the rich text escapes both, which gives the longer sequence searched
  // for below.
  Fill(left, 1, 1, {{"a", "b"}, {"c", "d\\{"}});
  SelectWithMouse(left, 1, 1, 2, 2);
  ASSERT_EQ(left->Selection(), Sel(1, 1, 2, 2));
  SendMessage(left->Handle(), WM_COPY, 0, 0);
  std::vector<TReceivedFormat> received = ReadClipboardAsConsumer();
  // The grid's three formats, then what the clipboard adds to any text.
  ASSERT_EQ(received.size(), 5u);
  const UINT rtf = RegisterClipboardFormatA("Rich Text Format");
  EXPECT_EQ(received[0].format.cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(received[1].format.cfFormat, CF_TEXT);
  EXPECT_EQ(received[2].format.cfFormat, rtf);
  EXPECT_EQ(received[3].format.cfFormat, CF_OEMTEXT);
  EXPECT_EQ(received[4].format.cfFormat, CF_LOCALE);
  const std::string* unicode = FindReceived(received, CF_UNICODETEXT);
  const std::string* text = FindReceived(received, CF_TEXT);
  const std::string* rich = FindReceived(received, static_cast<CLIPFORMAT>(rtf));
  ASSERT_TRUE(unicode && text && rich);
  EXPECT_EQ(*unicode, Utf16Bytes(u"a\tb\r\nc\td\\{\r\n"));
  // Twelve characters plus the terminating zero give 13 bytes.
  EXPECT_EQ(*text, std::string("a\tb\r\nc\td\\{\r\n\0", 13));
  EXPECT_NE(rich->find("\\cellx915\\cellx1830"), std::string::npos) << *rich;
  EXPECT_NE(rich->find("\\intbl \\ql a\\cell \\ql b\\cell \\row\r\n\\intbl \\ql c\\cell \\ql d\\\\\\{\\cell \\row"),
            std::string::npos)
      << *rich;
}

TEST_F(StringGrid, WithCopyHeaderTheTitlesOfTheFixedRowLeadTheText) {
  Fill(left, 0, 0, {{"", "Name", "Price"}, {"1", "pear", "3"}});
  leftCtl->SetCopyHeader(true);
  left->SetSelection(Sel(1, 1, 2, 1));
  SendMessage(left->Handle(), WM_COPY, 0, 0);
  std::vector<TReceivedFormat> received = ReadClipboardAsConsumer();
  const std::string* text = FindReceived(received, CF_TEXT);
  ASSERT_NE(text, nullptr);
  // The titles come from fixed row 0 and lead the copied rows. Twenty characters plus the
  // terminating zero give 21 bytes.
  EXPECT_EQ(*text, std::string("Name\tPrice\r\npear\t3\r\n\0", 21));
}

TEST_F(StringGrid, CopyInOneGridPasteInTheOther) {
  Fill(left, 1, 2, {{"a", "b"}, {"c", ""}, {"e", "f"}});
  SelectWithMouse(left, 1, 2, 2, 4);
  SendMessage(left->Handle(), WM_COPY, 0, 0);
  // Changing the source after the copy must not reach the pasted block, since the clipboard holds
  // the values from the moment of the copy.
  Fill(left, 1, 2, {{"changed"}});  // the copy is the data at copy time
  // The click makes (2,2) the current cell of the right grid, and the paste starts there.
  SimClick(CellMiddle(right, 2, 1));
  Application->ProcessMessages();
  EXPECT_EQ(SendMessage(right->Handle(), ZvCanPaste, 0, 0), 1);
  SendMessage(right->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Block(right, 2, 1, 2, 3), (Rows{{"a", "b"}, {"c", ""}, {"e", "f"}}));
  EXPECT_EQ(right->Selection(), Sel(2, 1, 3, 3));
  EXPECT_EQ(Block(left, 1, 2, 2, 3), (Rows{{"changed", "b"}, {"c", ""}, {"e", "f"}})) << "copy leaves the source";
}

TEST_F(StringGrid, CutClearsTheSource) {
  Fill(left, 1, 1, {{"a", "b"}});
  SelectWithMouse(left, 1, 1, 2, 1);
  SendMessage(left->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(Block(left, 1, 1, 2, 1), (Rows{{"", ""}}));
  // The paste starts at (3,4), the current cell of a one-cell selection.
  right->SetSelection(Sel(3, 4, 3, 4));
  SendMessage(right->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Block(right, 3, 4, 2, 1), (Rows{{"a", "b"}}));
}

TEST_F(StringGrid, PastesTabSeparatedTextFromAnotherProgram) {
  // The Unicode text comes first in the in list, so it wins over the 8-bit text.
  PlaceOtherProgramData({{MakeFormatEtc(CF_TEXT), std::string("not this\0", 9)},
                         {MakeFormatEtc(CF_UNICODETEXT), Utf16Bytes(u"caf\u00e9\t2\t3\r\n4\t\t\"x\ny\"\r\n")}});
  right->SetSelection(Sel(1, 2, 1, 2));
  SendMessage(right->Handle(), WM_PASTE, 0, 0);
  // The quoted field "x\ny" becomes one cell with its line break kept. Two adjacent tabs give an
  // empty cell.
  EXPECT_EQ(Block(right, 1, 2, 3, 2), (Rows{{"caf\xE9", "2", "3"}, {"4", "", "x\ny"}}));
  EXPECT_EQ(right->Selection(), Sel(1, 2, 3, 3));

  // 8-bit text with no trailing line break is pasted into the last row. The row count stays 6, so
  // the grid does not grow to take it.
  PlaceOtherProgramData({{MakeFormatEtc(CF_TEXT), std::string("p\tq\0", 5)}});
  right->SetSelection(Sel(3, 5, 3, 5));
  SendMessage(right->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(Block(right, 3, 5, 2, 1), (Rows{{"p", "q"}}));
  EXPECT_EQ(right->RowCount(), 6);
}

}  // namespace
