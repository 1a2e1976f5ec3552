/*
 * Tests the grid controller's base: a subclass with empty hooks shows that the base finds no drop
 * cell, and a string grid shows the construction defaults, the published properties and what a
 * stored form keeps. Streaming a grid through a form restores the default format lists. The
 * feedback tests capture the window's pixels, let the controller draw its frame, and compare each
 * capture with WithFrame's model of one frame inverted on the clean surface, so a leftover,
 * doubled or missing inversion fails. SamePixels reports how many pixels differ and where the
 * first ones are.
 */
#include "grids/custom_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "rtl/classes.h"
#include "support/grid_fixture.h"
#include "vcl/filer.h"

namespace {

// The base class on its own: no drop cell anywhere.
class TBareGrid : public TkuvCustomGrid {
 public:
  using TkuvCustomGrid::TkuvCustomGrid;
  TClass GetControlClass() override { return TStringGrid::StaticClass(); }
  ComPtr<IUnknown> GetData(TkuvKind) override { return nullptr; }
  void GetDefaultFormats(TkuvDirection, TStrings*) override {}
  void SetData(TkuvKind, const ComPtr<IUnknown>&, const TPoint&) override {}
};

// The base class finds no cell under any point. AcceptDrag answers false and sets the coordinate
// to -1, -1, and even an accepted drag enter leaves the frame rectangle empty.
TEST(CustomGrid, TheBaseAcceptsNoCellAndShowsNoFrame) {
  TBareGrid grid(nullptr);
  TGridCoord coord{3, 4};
  EXPECT_FALSE(grid.AcceptDrag(TPoint{10, 10}, coord));
  EXPECT_EQ(coord, (TGridCoord{-1, -1}));
  EXPECT_EQ(grid.FeedbackRect(TPoint{10, 10}), TRect{});
  grid.TargetFeedback(dsDragEnter, true, TPoint{10, 10});
  EXPECT_EQ(grid.LastFeedbackRect(), TRect{});
  kuvCntrrFinalize();
}

TEST(CustomGrid, ConstructionSetsTheGridDefaults) {
  TkuvStringGrid grid(nullptr);
  EXPECT_EQ(grid.ScrollInterval(), 200u) << "the generic controller's is 50";
  EXPECT_EQ(grid.ScrollDelay(), 200u);
  EXPECT_EQ(grid.PickBorderWidth(), 3);
  EXPECT_FALSE(grid.CopyHeader());
  EXPECT_EQ(grid.LastFeedbackRect(), TRect{});
  EXPECT_TRUE(grid.DragImmediate());
  EXPECT_EQ(grid.DragThreshold(), -1);
  EXPECT_EQ(grid.PickCursor(), crDrag);
  EXPECT_EQ(grid.PickCursorHoverTime(), 200);
  EXPECT_EQ(grid.Options(), TkuvControllerOptions::FromInt(kuvDefaultOptions));
  EXPECT_TRUE(grid.MoveDeletesFirst());
  kuvCntrrFinalize();
}

// Properties lists TComponent's own properties first, so skipping that many leaves the ones the
// grid classes add, in the order compared below. FeedbackBrush is kept out of them.
TEST(CustomGrid, PublishesTheGridPropertiesWithTheirDefaults) {
  const std::vector<TPropInfo>& component = TComponent::StaticClass()->Properties();
  for (TClass cls : {TkuvCustomGrid::StaticClass(), TkuvStringGrid::StaticClass()}) {
    SCOPED_TRACE(cls->ClassName());
    const std::vector<TPropInfo>& props = cls->Properties();
    std::vector<std::string> names;
    for (size_t i = component.size(); i < props.size(); ++i) names.push_back(props[i].Name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Control", "CopyHeader", "DragImmediate", "DragThreshold", "Formats",
                         "Options", "PasteSpecialDlg", "PickBorderWidth", "PickCursor",
                         "PickCursorHoverTime", "ScrollDelay", "ScrollInterval",
                         "OnBeforeLeftButtonDown", "OnFlushClipboard"}));
    EXPECT_EQ(cls->FindProperty("FeedbackBrush"), nullptr);
    EXPECT_NE(cls->FindProperty("Name"), nullptr);
    EXPECT_NE(cls->FindProperty("Tag"), nullptr);
    struct {
      const char* name;
      int64_t value;
    } defaults[] = {{"CopyHeader", 0},   {"DragImmediate", 1},   {"DragThreshold", -1},
                    {"PickBorderWidth", 3}, {"PickCursor", crDrag}, {"PickCursorHoverTime", 200},
                    {"ScrollDelay", 200}, {"ScrollInterval", 200}, {"Options", kuvDefaultOptions}};
    for (const auto& d : defaults) {
      const TPropInfo* prop = cls->FindProperty(d.name);
      ASSERT_NE(prop, nullptr) << d.name;
      EXPECT_EQ(prop->Default, d.value) << d.name;
    }
  }
}

// Streams the component in binary form, then converts that to readable form text so tests can
// search it for property lines.
String FormText(TComponent* component) {
  TMemoryStream bin;
  WriteComponent(&bin, component);
  bin.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&bin, &text);
  return String(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

std::vector<std::string> ClassNames(TkuvFormatList* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->Count(); ++i) names.push_back(list->GetFormat(i)->ClassName());
  return names;
}

TEST(CustomGrid, AFormLoadedAtRunTimeGivesTheDefaultFormatsInOrder) {
  auto* stored = new TkuvStringGrid(nullptr);
  stored->SetCopyHeader(true);
  stored->SetScrollInterval(50);
  // Only the two changed properties and the format list are written; the others keep their
  // defaults and must not appear. Reading the binary stream into a fresh grid restores both values
  // and gives the default incoming and outgoing formats in order, owned by the loaded grid.
  String text = FormText(stored);
  EXPECT_NE(text.find("CopyHeader = True"), String::npos) << text;
  EXPECT_NE(text.find("ScrollInterval = 50"), String::npos) << text;
  EXPECT_NE(text.find("Formats.Default"), String::npos) << text;
  for (const char* unstored : {"PickBorderWidth", "ScrollDelay", "FeedbackBrush", "DragImmediate", "Options"})
    EXPECT_EQ(text.find(unstored), String::npos) << unstored << " at its default is not stored:\n" << text;

  TMemoryStream bin;
  WriteComponent(&bin, stored);
  bin.SetPosition(0);
  auto* loaded = new TkuvStringGrid(nullptr);
  ReadComponent(&bin, loaded);
  EXPECT_TRUE(loaded->CopyHeader());
  EXPECT_EQ(loaded->ScrollInterval(), 50u);
  EXPECT_EQ(ClassNames(loaded->FormatList(dIn)),
            (std::vector<std::string>{"TkuvInUnicodeText", "TkuvInText"}));
  EXPECT_EQ(ClassNames(loaded->FormatList(dOut)),
            (std::vector<std::string>{"TkuvOutUnicodeText", "TkuvOutText", "TkuvOutRtf"}));
  EXPECT_EQ(loaded->FormatList(dOut)->GetFormat(2)->Owner(), loaded);
  delete loaded;
  delete stored;
  kuvCntrrFinalize();
}

// ---- the feedback frame, pixel by pixel ----

// The surface after inverting the 2-pixel frame inside R with the controller's default
// brush, the black and white half-tone: where the pattern is white the pixel flips, where it
// is black it keeps its colour. A pixel inverted twice would keep its colour too, which the
// comparison catches.
std::vector<COLORREF> WithFrame(std::vector<COLORREF> pixels, int width, const TRect& r) {
  // An empty rectangle leaves the surface as it is. Example: for R from (0,0) to (10,10), pixel
  // (1,0) lies in the frame and is odd, so it flips; (0,0) is even and keeps its colour; (4,4) is
  // inside the 2-pixel border and is not touched.
  if (IsRectEmpty(&r)) return pixels;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      bool frame = x < r.left + 2 || x >= r.right - 2 || y < r.top + 2 || y >= r.bottom - 2;
      bool whiteInPattern = (x + y) % 2 == 1;
      // XOR with 0x00FFFFFF inverts the three colour bytes and keeps the top byte of the COLORREF.
      if (frame && whiteInPattern) pixels[static_cast<size_t>(y) * width + x] ^= 0x00FFFFFF;
    }
  return pixels;
}

::testing::AssertionResult SamePixels(const std::vector<COLORREF>& actual, const std::vector<COLORREF>& expected,
                                      int width) {
  // A size mismatch is reported first, because the index walk below assumes equal sizes.
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "surface of " << actual.size() << " pixels, expected " << expected.size();
  int differing = 0;
  std::string where;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    // Only the first five differing pixels are located, with index i turned into (i % width, i /
    // width). With width 100, index 205 becomes (5, 2).
    if (++differing <= 5)
      where += " (" + std::to_string(i % width) + "," + std::to_string(i / width) + ")";
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, first at" << where;
}

class GridFeedback : public GridFixture {
 protected:
  // Returns a point 5 pixels inside the cell's top-left corner, shifted by dx and dy, so nearby
  // points in one cell can be tried.
  TPoint Inside(int col, int row, int dx = 0, int dy = 0) {
    TRect r = right->CellRect(col, row);
    return TPoint{r.left + 5 + dx, r.top + 5 + dy};
  }
};

TEST_F(GridFeedback, TheFrameMovesFromCellToCellAndLeavesNoPixelInverted) {
  Fill(right, 1, 1, {{"x", "y"}});
  right->SetSelection(Sel(2, 2, 3, 3));
  Application->ProcessMessages();
  HWND wnd = right->Handle();
  const int width = right->ClientWidth();
  const std::vector<COLORREF> clean = GetWindowPixels(wnd);
  // The clean capture is taken after the fill and the selection have painted. The device-context
  // count is kept for the final check.
  ASSERT_EQ(clean[5 * width + 5], ColorToRGB(clBtnFace)) << "the grid has painted its fixed cells";
  const size_t dcs = OpenDCCount();

  rightCtl->TargetFeedback(dsDragEnter, true, Inside(1, 1));
  EXPECT_EQ(rightCtl->LastFeedbackRect(), right->CellRect(1, 1));
  EXPECT_TRUE(SamePixels(GetWindowPixels(wnd), WithFrame(clean, width, right->CellRect(1, 1)), width));
  EXPECT_NE(GetWindowPixels(wnd), clean);

  // Moving within one cell must leave exactly one frame. Drawing it again would invert it twice,
  // and the pixels would come back clean.
  for (int i = 0; i < 3; ++i) {
    rightCtl->TargetFeedback(dsDragMove, true, Inside(1, 1, 10 + i, 3));
    EXPECT_TRUE(SamePixels(GetWindowPixels(wnd), WithFrame(clean, width, right->CellRect(1, 1)), width))
        << "repeated move " << i << " over the same cell";
  }

  struct {
    int col, row;
  } path[] = {{2, 1}, {2, 2}, {0, 3}, {4, 5}, {3, 0}};
  // Each move to another cell must take the old frame down and draw one new frame, including cells
  // in column 0 and row 0.
  for (const auto& step : path) {
    rightCtl->TargetFeedback(dsDragMove, true, Inside(step.col, step.row));
    TRect cell = right->CellRect(step.col, step.row);
    EXPECT_EQ(rightCtl->LastFeedbackRect(), cell);
    EXPECT_TRUE(SamePixels(GetWindowPixels(wnd), WithFrame(clean, width, cell), width))
        << "frame at " << step.col << "," << step.row << " only";
  }

  // A move with accept false removes the frame and restores the clean surface. A drag leave after
  // a new enter does the same.
  rightCtl->TargetFeedback(dsDragMove, false, Inside(1, 2));
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{}) << "a refused position takes the frame down";
  EXPECT_TRUE(SamePixels(GetWindowPixels(wnd), clean, width));

  rightCtl->TargetFeedback(dsDragEnter, true, Inside(3, 4));
  rightCtl->TargetFeedback(dsDragLeave, false, TPoint{-1, -1});
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  EXPECT_TRUE(SamePixels(GetWindowPixels(wnd), clean, width));
  EXPECT_EQ(OpenDCCount(), dcs) << "every device context released";
}

// A point past the last cell but still inside the client area has no cell, so the frame drawn at
// (1,1) is taken down.
TEST_F(GridFeedback, OutsideTheCellsThereIsNoFrame) {
  Application->ProcessMessages();
  const std::vector<COLORREF> clean = GetWindowPixels(right->Handle());
  rightCtl->TargetFeedback(dsDragEnter, true, Inside(1, 1));
  TRect last = right->CellRect(4, 5);
  TPoint beyond{last.right + 5, last.bottom + 5};  // inside the control, past the last cell
  ASSERT_LT(beyond.x, right->ClientWidth());
  rightCtl->TargetFeedback(dsDragMove, true, beyond);
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  EXPECT_TRUE(SamePixels(GetWindowPixels(right->Handle()), clean, right->ClientWidth()));
}

// A real drag from the left grid sets the frame through the drag manager. Invalidating the right
// grid must clear the recorded rectangle, and Escape ends the drag.
TEST_F(GridFeedback, PaintingTakesTheFrameDownFirst) {
  // The drag manager's path: a drag over the grid shows the frame; a repaint meanwhile
  // removes it through the controller before the grid paints.
  Fill(left, 1, 1, {{"a"}});
  SelectWithMouse(left, 1, 1, 1, 1);
  PickUpSelection(left);
  SimMouseMove(CellMiddle(right, 2, 2));
  SimMouseMove(CellMiddle(right, 2, 3));
  Application->ProcessMessages();
  ASSERT_TRUE(left->Dragging());
  EXPECT_EQ(rightCtl->LastFeedbackRect(), right->CellRect(2, 3));
  right->Invalidate();
  Application->ProcessMessages();
  EXPECT_EQ(rightCtl->LastFeedbackRect(), TRect{});
  SimKeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_FALSE(left->Dragging());
}

}  // namespace
