// Drags with the string grid controller: inside one grid, between two grids of the
// application, out to another program and in from another program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/drag_drop.h"
#include "rtl/classes.h"
#include "support/grid_fixture.h"

namespace {

using Rows = std::vector<std::vector<String>>;

std::string Utf16Bytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

class StringGridDrag : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Fill(left, 1, 1, {{"a", "b"}, {"c", "d"}});
    SelectWithMouse(left, 1, 1, 2, 2);
  }
};

TEST_F(StringGridDrag, APressInsideTheSelectionSelectsInsteadOfDragging) {
  SimButtonDown();  // the cursor rests in the middle of cell (2, 2)
  SimMouseMove(CellMiddle(left, 1, 2));
  Application->ProcessMessages();
  EXPECT_FALSE(left->Dragging());
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(left->Selection(), Sel(1, 2, 2, 2)) << "the grid saw the press and the move";
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
}

// Moves the block inside one grid by one cell down and right, from (1,1)-(2,2) to (2,2)-(3,3).
// Cell (2,2) lies in both the old and the new place and ends up holding "a". If the target were
// written before the source was cleared, clearing the old block would blank (2,2) and the check
// below would fail.
TEST_F(StringGridDrag, AMoveInsideOneGridClearsTheSourceBeforeWritingTheTarget) {
  PickUpSelection(left);
  Application->ProcessMessages();
  EXPECT_TRUE(left->Dragging()) << "a press on the band picks the selection up";
  SimMouseMove(CellMiddle(left, 2, 1));
  SimMouseMove(CellMiddle(left, 2, 2));
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_FALSE(left->Dragging());
  // The block moved one cell down and right; where it overlaps its old place the dropped
  // values stay.
  EXPECT_EQ(Block(left, 1, 1, 3, 3), (Rows{{"", "", ""}, {"", "a", "b"}, {"", "c", "d"}}));
  // The selection follows the dropped block, which is 2 by 2 with its top-left at the drop cell
  // (2,2).
  EXPECT_EQ(left->Selection(), Sel(2, 2, 3, 3));
  EXPECT_EQ(leftCtl->LastFeedbackRect(), TRect{}) << "the frame is gone after the drop";
  EXPECT_EQ(GetCapture(), nullptr);
}

// The Control key goes down only after the cursor has entered the right grid and is still held at
// the release, which makes the drop a copy. The drop cell (2,3) becomes the top-left of the block,
// so the block covers columns 2 to 3 and rows 3 to 4, matching Sel(2,3,3,4).
TEST_F(StringGridDrag, ControlHeldCopiesIntoTheOtherGrid) {
  PickUpSelection(left);
  SimMouseMove(CellMiddle(right, 1, 1));
  SimKeyDown(VK_CONTROL);
  SimMouseMove(CellMiddle(right, 2, 3));
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(Block(right, 2, 3, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(right->Selection(), Sel(2, 3, 3, 4));
  EXPECT_TRUE(right->Focused()) << "the drop target takes the focus";
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}})) << "a copy leaves the source";
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
}

// Between two grids with no key held the drop is a move, so the source block is left empty.
TEST_F(StringGridDrag, WithoutKeysADragBetweenGridsMoves) {
  PickUpSelection(left);
  SimMouseMove(CellMiddle(right, 3, 4));
  SimMouseMove(CellMiddle(right, 3, 4));
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(Block(right, 3, 4, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"", ""}, {"", ""}}));
}

TEST_F(StringGridDrag, TheFrameFollowsTheDropCellAndAColumnWithoutTabStopsRefuses) {
  // Column 3 of the right grid gets no tab stop. The test checks that a drop cell in that column
  // is refused while column 2 still shows a frame.
  right->SetTabStops(3, false);
  PickUpSelection(left);
  SimMouseMove(CellMiddle(right, 1, 1));
  SimMouseMove(CellMiddle(right, 2, 2));
  Application->ProcessMessages();
  ASSERT_TRUE(left->Dragging()) << "the button is still down";
  EXPECT_EQ(rightCtl->LastFeedbackRect(), right->CellRect(2, 2));
  // The surface shows the grid (grey fixed cells) with the frame inverted into it.
  const std::vector<COLORREF> pixels = GetWindowPixels(right->Handle());
  const int width = right->ClientWidth();
  const TRect cell = right->CellRect(2, 2);
  // Pixels are stored row by row, so the pixel at (x, y) sits at index y * width + x. Pixel (5, 5)
  // lies in the fixed top-left cell, which is painted in the button face colour.
  EXPECT_EQ(pixels[5 * width + 5], ColorToRGB(clBtnFace));
  EXPECT_EQ(pixels[(cell.top + 1) * width + cell.left], 0x000000u) << "white inverted at an odd pixel";
  EXPECT_EQ(pixels[(cell.top + 1) * width + cell.left + 1], 0xFFFFFFu) << "kept at an even one";
  EXPECT_EQ(pixels[(cell.top + 2) * width + cell.left + 3], 0xFFFFFFu) << "inside the frame";

  // The drop frame over a cell, as a person sees it.
  const String png = String(KUV_BUILD_DIR) + "/grid_drop_frame.png";
  // The saved file must equal, byte for byte, the PNG encoding of the window's current pixels.
  // That ties the file to the surface with the frame drawn on it.
  ASSERT_TRUE(SaveWindowToPng(right->Handle(), png));
  {
    TFileStream file(png, fmOpenRead);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), bytes.size());
    std::vector<Byte> expected = EncodePng(right->ClientWidth(), right->ClientHeight(), GetWindowPixels(right->Handle()));
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end())) << "the file shows the surface with the frame";
  }

  // Over column 3 the target refuses, so no frame shows while the drag itself goes on with its
  // drag cursor. The release there then changes neither grid.
  SimMouseMove(CellMiddle(right, 3, 2));
  Application->ProcessMessages();
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{}) << "no frame over a column without tab stops";
  EXPECT_EQ(left->DragCursor(), crDrag);
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_FALSE(left->Dragging());
  EXPECT_EQ(Block(right, 3, 2, 2, 2), (Rows{{"", ""}, {"", ""}})) << "nothing dropped";
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}})) << "nothing moved";
}

// Drops with Control on cell (0,3), which lies in the fixed column 0. The block is still written
// from column 0, over columns 0 to 1 and rows 3 to 4. The selection, however, covers only column
// 1, the non-fixed part, giving Sel(1,3,1,4).
TEST_F(StringGridDrag, ADropOnAFixedCellWithTabStopsWritesFromThere) {
  PickUpSelection(left);
  SimKeyDown(VK_CONTROL);
  SimMouseMove(CellMiddle(right, 0, 3));
  SimMouseMove(CellMiddle(right, 0, 3));
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(Block(right, 0, 3, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(right->Selection(), Sel(1, 3, 1, 4));
}

TEST_F(StringGridDrag, DraggingOutGivesAnotherProgramTextUnicodeTextAndRichText) {
  struct {
    const char* name;
    Byte key;
    DWORD effect;
    Rows sourceAfter;
  } cases[] = {
      {"no key: copy", 0, DROPEFFECT_COPY, {{"a", "b"}, {"c", "d"}}},
      {"Shift: move", VK_SHIFT, DROPEFFECT_MOVE, {{"", ""}, {"", ""}}},
  };
  // Each case registers a new drop target on the other program's window and refills and reselects
  // the source. The Shift case empties the source, so a run cannot reuse the previous one's state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    otherTarget = new TOtherProgramDropTarget;
    RevokeDragDrop(otherWnd);
    RegisterDragDrop(otherWnd, otherTarget.get());
    Fill(left, 1, 1, {{"a", "b"}, {"c", "d"}});
    SelectWithMouse(left, 1, 1, 2, 2);
    PickUpSelection(left);
    if (c.key) SimKeyDown(c.key);
    // These are screen coordinates beyond the application's windows, so the drag leaves the
    // application here.
    SimMouseMove(780, 150);  // off the application: the drag becomes an OLE drag
    SimMouseMove(850, 150);
    SimMouseMove(860, 160);
    SimButtonUp();
    if (c.key) SimKeyUp(c.key);
    Application->ProcessMessages();
    EXPECT_EQ(otherTarget->Sequence(), "DragEnter DragOver Drop");
    ASSERT_FALSE(otherTarget->Calls().empty());
    EXPECT_EQ(otherTarget->Calls().back().effect, c.effect);
    const std::vector<TReceivedFormat>& got = otherTarget->Received();
    const std::string* unicode = FindReceived(got, CF_UNICODETEXT);
    const std::string* text = FindReceived(got, CF_TEXT);
    // The rich text format is looked up by its registered name, since it has no predefined number.
    const std::string* rich = FindReceived(got, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format")));
    ASSERT_TRUE(unicode && text && rich);
    EXPECT_EQ(*unicode, Utf16Bytes(u"a\tb\r\nc\td\r\n"));
    // Ten characters plus the terminating zero give 11 bytes. The explicit length keeps that zero
    // in the expected string.
    EXPECT_EQ(*text, std::string("a\tb\r\nc\td\r\n\0", 11));
    // Only the markup of the second table row is searched for, not the whole document. The stream
    // is printed if it is missing.
    EXPECT_NE(rich->find("\\intbl \\ql c\\cell \\ql d\\cell \\row"), std::string::npos) << *rich;
    EXPECT_EQ(Block(left, 1, 1, 2, 2), c.sourceAfter);
    EXPECT_FALSE(left->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(StringGridDrag, ThePickCursorShowsOverTheBandOnly) {
  // The cursor handle the screen keeps for the controller's pick cursor. The test compares
  // GetCursor against it.
  HCURSOR pick = ::Screen->Cursors(leftCtl->PickCursor());
  TRect cell = left->CellRect(1, 1);
  // Clearing the cursor first means an earlier pick cursor cannot make the first check pass.
  SetCursor(nullptr);
  // Ten pixels into cell (1,1) lies inside the selection, well away from its outline. Even after
  // twice the hover time, the pick cursor must not appear there.
  SimMouseMove(Screen(left, cell.left + 10, cell.top + 10));  // inside the selection
  SimWait(2 * leftCtl->PickCursorHoverTime());
  Application->ProcessMessages();
  EXPECT_NE(GetCursor(), pick);
  // The cell's own top edge is one pixel inside the selection outline, which lies on the band.
  // Here the pick cursor appears once the hover time has passed.
  SimMouseMove(Screen(left, cell.left + 10, cell.top));  // on the band along the top
  SimWait(leftCtl->PickCursorHoverTime() + 10);
  Application->ProcessMessages();
  EXPECT_EQ(GetCursor(), pick);
}

TEST_F(StringGridDrag, EscapeTakesTheFrameDownAndDropsNothing) {
  // A snapshot of the right grid before any frame is drawn. After Escape the pixels must match it
  // again, which shows the frame was erased and not merely forgotten.
  const std::vector<COLORREF> before = GetWindowPixels(right->Handle());
  PickUpSelection(left);
  SimMouseMove(CellMiddle(right, 3, 3));
  SimMouseMove(CellMiddle(right, 3, 4));
  Application->ProcessMessages();
  ASSERT_EQ(rightCtl->LastFeedbackRect(), right->CellRect(3, 4));
  EXPECT_NE(GetWindowPixels(right->Handle()), before);
  // Escape cancels the drag before the button goes up, so the release drops nothing in either
  // grid.
  SimKeyPress(VK_ESCAPE);
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_FALSE(left->Dragging());
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  EXPECT_EQ(GetWindowPixels(right->Handle()), before);
  EXPECT_EQ(Block(right, 3, 4, 2, 2), (Rows{{"", ""}, {"", ""}}));
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
}

TEST_F(StringGridDrag, NearTheLowerEdgeTheGridScrollsAfterDelayAndInterval) {
  // Forty rows are more than the grid shows, so it has room to scroll.
  right->SetRowCount(40);
  Application->ProcessMessages();
  ASSERT_EQ(right->TopRow(), 1);
  PickUpSelection(left);
  // Five pixels above the bottom of the client area is the zone near the lower edge that starts
  // scrolling.
  SimMouseMove(Screen(right, 150, right->ClientHeight() - 5));
  SimMouseMove(Screen(right, 151, right->ClientHeight() - 5));
  Application->ProcessMessages();
  ASSERT_TRUE(left->Dragging());
  EXPECT_FALSE(IsRectEmpty(&rightCtl->LastFeedbackRect()));
  // The wait stops 10 ms short of ScrollDelay + ScrollInterval, so TopRow must still be 1. Twenty
  // more ms cross that point and TopRow becomes 2. After that each further ScrollInterval adds one
  // row.
  SimWait(rightCtl->ScrollDelay() + rightCtl->ScrollInterval() - 10);
  Application->ProcessMessages();
  EXPECT_EQ(right->TopRow(), 1) << "not before 200 + 200 ms";
  SimWait(20);
  Application->ProcessMessages();
  EXPECT_EQ(right->TopRow(), 2);
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{}) << "the frame went down before the grid scrolled";
  SimWait(rightCtl->ScrollInterval());
  Application->ProcessMessages();
  EXPECT_EQ(right->TopRow(), 3) << "then one row every 200 ms";
  SimKeyPress(VK_ESCAPE);
  SimButtonUp();
  Application->ProcessMessages();
  // After Escape and the release, waiting two more intervals must leave TopRow at 3, so the
  // scrolling timer no longer moves the grid.
  SimWait(2 * rightCtl->ScrollInterval());
  Application->ProcessMessages();
  EXPECT_EQ(right->TopRow(), 3) << "the end of the drag stops the scrolling";
}

TEST_F(StringGridDrag, OutOfTheApplicationAndBackOntoTheOtherGridDropsThere) {
  PickUpSelection(left);
  SimMouseMove(780, 150);                  // out: the drag turns into an OLE drag
  SimMouseMove(850, 150);                  // over the other program
  SimMouseMove(CellMiddle(right, 2, 4));   // back: refused by the application's OLE target
  SimMouseMove(CellMiddle(right, 3, 4));   // ends the OLE drag; the VCL drag resumes
  SimMouseMove(CellMiddle(right, 3, 4));   // and follows the mouse again
  Application->ProcessMessages();
  ASSERT_TRUE(left->Dragging());
  EXPECT_EQ(rightCtl->LastFeedbackRect(), right->CellRect(3, 4)) << "the frame of the VCL drag";
  SimKeyDown(VK_CONTROL);
  SimMouseMove(CellMiddle(right, 3, 3));
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // The other program saw the drag enter and leave but received no drop. The data was therefore
  // dropped through the application's own drag, not through OLE.
  EXPECT_EQ(otherTarget->Sequence(), "DragEnter DragLeave");
  EXPECT_TRUE(otherTarget->Received().empty());
  EXPECT_EQ(Block(right, 3, 3, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(Block(left, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  EXPECT_FALSE(left->Dragging());
}

// Another program dragging its text over the right grid; at each feedback it notes the effect
// the grid answered and the frame the grid shows.
class TOtherProgramSource : public TInterfaced<IDropSource> {
 public:
  explicit TOtherProgramSource(TkuvStringGrid* watched) : watched_(watched) {}
  // Cancels on Escape, keeps the drag going while the left button is down and drops once it is
  // released. The simulated button state therefore decides how DoDragDrop ends.
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    return keyState & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  // Records the effect the grid answered together with the frame the watched grid shows at that
  // moment, so each answer can be matched to a cell. Returning DRAGDROP_S_USEDEFAULTCURSORS leaves
  // the cursor to OLE.
  HRESULT GiveFeedback(DWORD effect) override {
    effects.push_back(effect);
    frames.push_back(watched_->LastFeedbackRect());
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::vector<DWORD> effects;
  std::vector<TRect> frames;

 private:
  // The grid whose LastFeedbackRect is sampled. The source does not own it.
  TkuvStringGrid* watched_;
};

TEST_F(StringGridDrag, AnotherProgramsDragIsAcceptedCellByCell) {
  // Column 2 of the right grid gets no tab stop, so the second of the three cells below is
  // refused.
  right->SetTabStops(2, false);
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  // 8-bit tab-separated text for a 2 by 2 block. Ten characters plus the terminating zero give 11
  // bytes.
  data->Add(CF_TEXT, std::string("1\t2\r\n3\t4\r\n\0", 11));
  ComPtr<TOtherProgramSource> source(new TOtherProgramSource(rightCtl));
  SimMouseMove(900, 200);
  SimButtonDown();
  Application->ProcessMessages();
  SimMouseMove(CellMiddle(right, 1, 1));  // accepted
  SimMouseMove(CellMiddle(right, 2, 1));  // TabStops off: refused
  SimMouseMove(CellMiddle(right, 3, 2));  // accepted
  SimButtonUp();
  DWORD effect = 0;
  HRESULT hr;
  {
    // DoDragDrop is called inside the scope of the other program, so the right grid receives the
    // drag as coming from outside the application.
    TProcessScope scope(other);
    hr = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  }
  Application->ProcessMessages();
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  // No key is held and the source allows both copy and move, so the grid answers with a move.
  EXPECT_EQ(effect, DROPEFFECT_MOVE) << "no keys: the move the source allows";
  // Only the last three feedback entries are compared. They belong, in order, to the three cells
  // (1,1), (2,1) and (3,2). Any earlier feedback calls do not matter.
  ASSERT_GE(source->effects.size(), 3u);
  size_t n = source->effects.size();
  EXPECT_EQ(source->effects[n - 3], DROPEFFECT_MOVE);
  EXPECT_EQ(source->frames[n - 3], right->CellRect(1, 1));
  EXPECT_EQ(source->effects[n - 2], DROPEFFECT_NONE);
  EXPECT_EQ(source->frames[n - 2], TRect{});
  EXPECT_EQ(source->effects[n - 1], DROPEFFECT_MOVE);
  EXPECT_EQ(source->frames[n - 1], right->CellRect(3, 2));
  EXPECT_EQ(Block(right, 3, 2, 2, 2), (Rows{{"1", "2"}, {"3", "4"}}));
  // The 2 by 2 block written at the drop cell (3,2) spans columns 3 to 4 and rows 2 to 3.
  EXPECT_EQ(right->Selection(), Sel(3, 2, 4, 3));
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
}

TEST_F(StringGridDrag, AnotherProgramsDragLeavingTheGridTakesTheFrameDown) {
  // A snapshot of the right grid before the outside drag passes over it.
  const std::vector<COLORREF> before = GetWindowPixels(right->Handle());
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_TEXT, std::string("z\0", 2));
  ComPtr<TOtherProgramSource> source(new TOtherProgramSource(rightCtl));
  SimMouseMove(900, 200);
  SimButtonDown();
  Application->ProcessMessages();
  SimMouseMove(CellMiddle(right, 2, 2));
  SimMouseMove(CellMiddle(right, 2, 3));
  SimMouseMove(900, 600);  // away over the desktop, released there
  SimButtonUp();
  DWORD effect = 0;
  HRESULT hr;
  {
    TProcessScope scope(other);
    hr = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY, &effect);
  }
  Application->ProcessMessages();
  // The release happens over the desktop, away from any target, so DoDragDrop reports a cancel.
  EXPECT_EQ(hr, DRAGDROP_S_CANCEL);
  ASSERT_GE(source->frames.size(), 2u);
  // The second-to-last feedback still shows the frame of cell (2,3), taken while the cursor was
  // over it. By the end the frame is gone and the pixels match the snapshot.
  EXPECT_EQ(source->frames[source->frames.size() - 2], right->CellRect(2, 3)) << "shown while over the cell";
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  EXPECT_EQ(GetWindowPixels(right->Handle()), before);
  EXPECT_EQ(Block(right, 2, 2, 1, 2), (Rows{{""}, {""}}));
}

}  // namespace

namespace {

TEST_F(StringGridDrag, AnEditInProgressIsCommittedBeforeTheDropOverwritesIt) {
  // goEditing lets F2 open the in-place editor on the current cell (2,2). Typing 'T' then leaves
  // an edit in progress when the drop arrives.
  right->SetOptions(right->Options() + TGridOptions{goEditing});
  right->SetCells(2, 2, "old");
  // A cell outside the dropped block. Its value must survive, which shows that only the 2 by 2
  // block is written.
  right->SetCells(4, 5, "keep");
  right->SetCol(2);
  right->SetRow(2);
  right->SetFocus();
  SimKeyPress(VK_F2);
  SimKeyPress('T');
  Application->ProcessMessages();
  ASSERT_TRUE(right->EditorMode());
  SelectWithMouse(left, 1, 1, 2, 2);
  PickUpSelection(left);
  SimKeyDown(VK_CONTROL);
  // The editor is a window of its own over cell (2, 2): the block is dropped next to it and
  // covers the cell being edited.
  SimMouseMove(CellMiddle(right, 1, 1));
  // A copy dropped at (1,1) covers (1,1)-(2,2), including the edited cell (2,2). That cell must
  // end up holding the dropped "d" with the editor closed, not the typed text.
  SimMouseMove(CellMiddle(right, 1, 1));
  SimButtonUp();
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_FALSE(right->EditorMode());
  EXPECT_EQ(Block(right, 1, 1, 2, 2), (Rows{{"a", "b"}, {"c", "d"}})) << "the dropped value is not replaced by the edit";
  EXPECT_EQ(right->Cells(4, 5), "keep");
}

}  // namespace
