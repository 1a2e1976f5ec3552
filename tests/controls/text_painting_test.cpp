// Controls painting their texts: grid cells and titles, the in-place editor, edits, labels,
// buttons, form captions and message dialogs. Checks bounding boxes, colours and clipping,
// never the exact pixels of glyphs.
#include <gtest/gtest.h>

#include "vcl/forms.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"

namespace {

// Pixels are stored row by row, so At reads index y * width + x. There is no bounds check, so
// callers keep x in 0..width-1 and y in 0..height-1.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// The size comes from the client rectangle, whose left and top are 0, so right and bottom are the
// width and height. The pixels come from GetWindowPixels, so the image covers the client area
// only.
Image Surface(HWND wnd) {
  Image i;
  RECT r;
  GetClientRect(wnd, &r);
  i.width = r.right;
  i.height = r.bottom;
  i.px = GetWindowPixels(wnd);
  return i;
}

// Both the size and the pixels come from GetWindowImage. For a form this image is 18 pixels taller
// than the client area, because it includes the caption bar (see FormPictureHasItsCaptionBar).
Image Picture(HWND wnd) {
  Image i;
  i.px = GetWindowImage(wnd, &i.width, &i.height);
  return i;
}

// The box of the pixels inside area that are not the background colour; empty when none.
RECT InkBox(const Image& img, RECT area, COLORREF background) {
  // The box starts inside out, with left and top at the maximum and right and bottom at the
  // minimum, so the first ink pixel sets all four edges through min and max.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // The scan is clamped to the image, so parts of area outside it are skipped, not read. Right and
  // bottom are exclusive: a single ink pixel at (5, 7) gives {5, 7, 6, 8}.
  for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, img.height); ++y)
    for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, img.width); ++x)
      if (img.At(x, y) != background)
        box = Rect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1));
  // A left edge still at INT32_MAX means no pixel differed from background. An all-zero RECT is
  // returned, which Empty reports as empty.
  return box.left == INT32_MAX ? RECT{} : box;
}

// Turns the BOOL from IsRectEmpty into bool. Zero-width or zero-height boxes count as empty too.
bool Empty(const RECT& r) { return IsRectEmpty(&r) != FALSE; }

// Each test starts from a reset window system and a fresh 500 by 300 form captioned "Orders".
// Tests create their controls with this form as owner and never delete them themselves. TearDown
// also clears the recorded dialogs before resetting again.
class Painting : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 500, 300);
    form->SetCaption("Orders");
  }
  void TearDown() override {
    delete form;
    ClearShownDialogs();
    ResetWindowSystem();
  }
  TForm* form = nullptr;
};

// A grid whose columns 1, 2 and 3 align left, right and centre.
class AlignedGrid : public TStringGrid {
 public:
  using TStringGrid::TStringGrid;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState) override {
    // The column index is clamped to 3. Columns 0 and 1 align left, column 2 aligns right, and
    // column 3 or any later one is centred: ACol 5 gives index 3, taCenter.
    static const TAlignment kAlign[] = {taLeftJustify, taLeftJustify, taRightJustify, taCenter};
    DrawCellText(ARect, Cells(ACol, ARow), kAlign[std::min(ACol, 3)]);
  }
};

}  // namespace

TEST_F(Painting, GridCellTextsLieInTheirCellsAndAreClipped) {
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 330, 150);
  grid->SetColCount(4);
  grid->SetRowCount(4);
  grid->SetCells(1, 0, "Name");
  grid->SetCells(1, 1, "Ann");
  grid->SetCells(2, 1, "A text far too long for its cell");
  grid->SetCells(2, 2, "42");
  grid->SetSelection(TGridRect{1, 2, 2, 3});  // (2, 2) selected, (1, 3) current
  form->Show();
  Application->ProcessMessages();
  const Image img = Surface(grid->Handle());
  // The image holds RGB values, so system colours are turned into RGB before being compared with
  // pixels.
  const COLORREF white = ColorToRGB(clWindow), face = ColorToRGB(clBtnFace), navy = ColorToRGB(clHighlight);

  RECT title = grid->CellRect(1, 0), ann = grid->CellRect(1, 1), longCell = grid->CellRect(2, 1);
  // Fixed cells are painted in the button face colour, so that colour is the background when
  // looking for the title's ink.
  RECT ink = InkBox(img, title, face);
  ASSERT_FALSE(Empty(ink)) << "the title in the fixed cell";
  EXPECT_GE(ink.left, title.left + 2);
  EXPECT_GE(ink.top, title.top + 2);
  ink = InkBox(img, ann, white);
  ASSERT_FALSE(Empty(ink));
  EXPECT_GE(ink.left, ann.left + 2);
  // The text "Ann" must start 2 to 5 pixels inside its cell and end within 40 pixels of the cell's
  // left edge.
  EXPECT_LT(ink.left, ann.left + 6);
  EXPECT_LT(ink.right, ann.left + 40);
  // Text ink is dark on the plain cells: the font's colour.
  int dark = 0;
  // Only pure black pixels are counted, since glyph edges may be blended. More than 3 is enough to
  // show the font colour.
  for (LONG y = ink.top; y < ink.bottom; ++y)
    for (LONG x = ink.left; x < ink.right; ++x) dark += img.At(x, y) == RGB(0, 0, 0);
  EXPECT_GT(dark, 3);

  // The long text reaches its cell's right edge and stops there: the grid line and the next
  // cell keep their colours.
  ink = InkBox(img, longCell, white);
  // CellRect's right edge is exclusive, so an ink box ending exactly there means the text ran
  // right up to the last pixel of the cell.
  EXPECT_EQ(ink.right, longCell.right) << "clipped at the edge, not before";
  // The column at longCell.right is the first one past the cell. It must be the grey grid line at
  // every row, not ink from the long text.
  for (LONG y = longCell.top; y < longCell.bottom; ++y) {
    EXPECT_EQ(img.At(longCell.right, y), RGB(160, 160, 160)) << "the grid line at row " << y;
  }
  EXPECT_TRUE(Empty(InkBox(img, grid->CellRect(3, 1), white))) << "nothing spills into the next cell";

  // A selected cell's text is in the highlight text colour on the highlight colour.
  RECT sel = grid->CellRect(2, 2);
  // The selected cell (2, 2) is filled with the highlight colour, so that colour is the background
  // here.
  ink = InkBox(img, sel, navy);
  ASSERT_FALSE(Empty(ink));
  int light = 0;
  for (LONG y = ink.top; y < ink.bottom; ++y)
    for (LONG x = ink.left; x < ink.right; ++x) light += img.At(x, y) == RGB(255, 255, 255);
  EXPECT_GT(light, 3);
  // Cell (3, 2) is empty and outside the selection, so it must be plain window colour.
  EXPECT_TRUE(Empty(InkBox(img, grid->CellRect(3, 2), white))) << "an empty cell stays plain";
}

TEST_F(Painting, CellAlignmentMovesTheTextsBox) {
  auto* grid = new AlignedGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 400, 100);
  grid->SetColCount(4);
  grid->SetRowCount(2);
  // Three 90-pixel data columns, each holding the same text "12.50", so only the alignment differs
  // between them.
  grid->SetDefaultColWidth(90);
  for (int c = 1; c < 4; ++c) grid->SetCells(c, 1, "12.50");
  grid->SetCol(3);  // keep the selection colour off the cells measured
  form->Show();
  Application->ProcessMessages();
  const Image img = Surface(grid->Handle());
  const COLORREF white = ColorToRGB(clWindow);
  RECT l = grid->CellRect(1, 1), r = grid->CellRect(2, 1);
  RECT left = InkBox(img, l, white), right = InkBox(img, r, white);
  ASSERT_FALSE(Empty(left));
  ASSERT_FALSE(Empty(right));
  // Left-aligned ink starts at most 4 pixels in. Right-aligned ink ends 2 to 4 pixels before the
  // cell's exclusive right edge.
  EXPECT_LE(left.left - l.left, 4);
  EXPECT_LE(r.right - right.right, 4);
  EXPECT_GE(r.right - right.right, 2);
  EXPECT_EQ(left.right - left.left, right.right - right.left) << "the same text, moved";
  EXPECT_EQ(left.top - l.top, right.top - r.top) << "on the same line";
  // Centred: the current cell (3, 1) is drawn white too, so its box can be measured.
  RECT c = grid->CellRect(3, 1);
  RECT centre = InkBox(img, c, white);
  ASSERT_FALSE(Empty(centre));
  // The midpoints are computed in double so that odd widths are not truncated. The text's centre
  // must lie within 2 pixels of the cell's centre.
  EXPECT_NEAR((centre.left + centre.right) / 2.0, (c.left + c.right) / 2.0, 2.0);
}

TEST_F(Painting, InplaceEditorShowsItsTextOverTheCell) {
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 330, 150);
  // goEditing must be on, or SetEditorMode(true) would not open the in-place editor.
  grid->SetOptions(grid->Options() << goEditing);
  grid->SetCells(2, 2, "Editing");
  form->Show();
  // Cell (2, 2) is made current so that the editor opens over the cell holding "Editing".
  grid->SetCol(2);
  grid->SetRow(2);
  grid->SetEditorMode(true);
  Application->ProcessMessages();
  ASSERT_TRUE(grid->EditorMode());
  HWND editor = grid->InplaceEditor()->Handle();
  const Image own = Surface(editor);
  // The editor's own surface has a white background, and its text must start at least 2 pixels in.
  RECT ink = InkBox(own, Rect(0, 0, own.width, own.height), RGB(255, 255, 255));
  ASSERT_FALSE(Empty(ink)) << "the editor paints its text";
  EXPECT_GE(ink.left, 2);
  // The grid's picture shows the editor where the cell is; the highlighted selection of the
  // focused editor is in the highlight colour.
  const Image pic = Picture(grid->Handle());
  RECT cell = grid->CellRect(2, 2);
  int navy = 0;
  // Highlight pixels are counted over the cell's area in the grid's picture. More than 20 shows a
  // selected text, not stray pixels.
  for (LONG y = cell.top; y < cell.bottom; ++y)
    for (LONG x = cell.left; x < cell.right; ++x) navy += pic.At(x, y) == ColorToRGB(clHighlight);
  EXPECT_GT(navy, 20) << "all text selected when the editor opens";
  // Typing replaces it: the editor repaints with the new text.
  SimKeyPress('X');
  Application->ProcessMessages();
  const Image typed = Surface(editor);
  EXPECT_NE(typed.px, own.px);
  RECT typedInk = InkBox(typed, Rect(0, 0, typed.width, typed.height), RGB(255, 255, 255));
  // The ink width of "X" must be smaller than the ink width of "Editing".
  EXPECT_LT(typedInk.right - typedInk.left, ink.right - ink.left) << "one letter instead of seven";
}

TEST_F(Painting, StringGridPngCanBeRead) {
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 420, 150);
  grid->SetColCount(4);
  grid->SetRowCount(5);
  grid->SetColWidths(0, 24);
  grid->SetDefaultColWidth(120);
  grid->SetColWidths(0, 24);
  // The rows go into columns 1 to 3, because column 0 is fixed. Row 0 holds the titles and lands
  // in the fixed row.
  const char* rows[][3] = {{"Product", "Quantity", "Price"},
                           {"Apples", "12", "3.50"},
                           {"Pears \xE9t\xE9", "7", "2.25"},
                           {"A name too long for its column", "1", "99.99"},
                           {"Plums", "250", "0.40"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) grid->SetCells(c + 1, r, rows[r][c]);
  form->Show();
  grid->SetSelection(TGridRect{2, 2, 3, 2});
  Application->ProcessMessages();
  // KUV_BUILD_DIR names the directory where the image is written.
  const String path = String(KUV_BUILD_DIR) + "/string_grid_text.png";
  ASSERT_TRUE(SaveWindowToPng(grid->Handle(), path));
  Image back;
  ASSERT_TRUE(LoadPngFile(path, back.width, back.height, back.px));
  // The decoded file must match the grid's picture pixel for pixel, so the PNG round trip loses
  // nothing.
  EXPECT_EQ(back.px, Picture(grid->Handle()).px) << "the file holds what is on the surface";
  // Each row's first data cell must show ink. Row 0 is a fixed cell on button face; the other rows
  // are on the window colour.
  for (int r = 0; r < 5; ++r) {
    RECT cell = grid->CellRect(1, r);
    EXPECT_FALSE(Empty(InkBox(back, cell, r == 0 ? ColorToRGB(clBtnFace) : ColorToRGB(clWindow)))) << r;
  }
}

TEST_F(Painting, EditsLabelsAndButtonsPaintTheirTexts) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 150, 21);
  edit->SetText("Hello");
  auto* label = new TLabel(form);
  label->SetParent(form);
  // Bounds of 10 by 10 are smaller than the text. The checks below expect the label to resize
  // itself to the text's extent.
  label->SetBounds(10, 50, 10, 10);
  label->SetCaption("&Quantity:");
  auto* right = new TLabel(form);
  right->SetParent(form);
  // AutoSize is off so the 200 by 20 bounds stay, giving right justification room to move the
  // text.
  right->SetAutoSize(false);
  right->SetBounds(10, 80, 200, 20);
  right->SetAlignment(taRightJustify);
  right->SetCaption("Total");
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetBounds(10, 120, 90, 30);
  button->SetCaption("Cancel");
  form->Show();
  Application->ProcessMessages();

  const Image e = Surface(edit->Handle());
  // The edit's text must start at least 2 pixels in, and "Hello" must end before x = 60.
  RECT ink = InkBox(e, Rect(0, 0, e.width, e.height), RGB(255, 255, 255));
  ASSERT_FALSE(Empty(ink));
  EXPECT_GE(ink.left, 2);
  EXPECT_LT(ink.right, 60);

  // An auto-sized label is as wide as its text (the ampersand is not drawn but underlines).
  TCanvas measure;
  HDC screen = GetDC(nullptr);
  measure.SetHandle(screen);
  measure.SetFont(label->Font());
  EXPECT_EQ(label->Width(), measure.TextWidth("Quantity:"));
  EXPECT_EQ(label->Height(), measure.TextHeight("Quantity:"));
  measure.SetHandle(nullptr);
  ReleaseDC(nullptr, screen);
  const Image f = Surface(form->Handle());
  const COLORREF face = ColorToRGB(clBtnFace);
  // Point (5, 5) lies above the edit, which starts at (10, 10), so only the form's own colour is
  // there.
  EXPECT_EQ(f.At(5, 5), face) << "the form paints its colour";
  // This band, y 40 to 75, holds only the first label (top 50). The edit ends at 31 and the
  // right-justified label starts at 80.
  ink = InkBox(f, Rect(0, 40, 300, 75), face);
  ASSERT_FALSE(Empty(ink));
  EXPECT_GE(ink.left, label->Left());
  EXPECT_LE(ink.right, label->Left() + label->Width());
  EXPECT_LE(ink.bottom, label->Top() + label->Height());
  ink = InkBox(f, right->BoundsRect(), face);
  ASSERT_FALSE(Empty(ink));
  // The right-justified text must end in the last 5 pixels of its 200-pixel-wide bounds.
  EXPECT_GE(ink.right, right->Left() + 195) << "right-justified";

  // The button's caption sits in the middle of its face.
  const Image b = Surface(button->Handle());
  // Insetting by 3 pixels keeps the button's bevel out of the box, so only the caption's ink is
  // measured.
  ink = InkBox(b, Rect(3, 3, b.width - 3, b.height - 3), face);
  ASSERT_FALSE(Empty(ink));
  EXPECT_NEAR((ink.left + ink.right) / 2.0, b.width / 2.0, 2.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, b.height / 2.0, 3.0);

  // A caption changed later is painted again.
  button->SetCaption("OK");
  Application->ProcessMessages();
  // The new surface is scanned with the old size b, since the button keeps its bounds. "OK" must
  // give a narrower box than "Cancel".
  RECT shorter = InkBox(Surface(button->Handle()), Rect(3, 3, b.width - 3, b.height - 3), face);
  EXPECT_LT(shorter.right - shorter.left, ink.right - ink.left);
}

TEST_F(Painting, FormPictureHasItsCaptionBar) {
  form->Show();
  Application->ProcessMessages();
  const Image pic = Picture(form->Handle());
  EXPECT_EQ(pic.width, form->ClientWidth());
  // The picture is 18 pixels taller than the client area, with the caption bar on top.
  EXPECT_EQ(pic.height, form->ClientHeight() + 18);
  const COLORREF bar = ColorToRGB(clActiveCaption);
  EXPECT_EQ(pic.At(0, 0), bar);
  RECT ink = InkBox(pic, Rect(0, 0, pic.width, 18), bar);
  ASSERT_FALSE(Empty(ink)) << "the caption's text";
  // The caption "Orders" must start at least 4 pixels in and end before x = 80.
  EXPECT_GE(ink.left, 4);
  EXPECT_LT(ink.right, 80);
  EXPECT_EQ(pic.At(10, 30), ColorToRGB(clBtnFace)) << "the client area below";
}

TEST_F(Painting, MessageDialogsArePaintedAndKept) {
  const int forms = Screen->FormCount();
  // No input is simulated, yet the test expects mrYes from the three-button confirmation.
  int answer = MessageDlg("Delete the selected rows?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
  EXPECT_EQ(answer, mrYes);
  // Each shown dialog is recorded with its picture. The fixture clears the list in TearDown.
  ASSERT_EQ(ShownDialogs().size(), 1u);
  const TShownDialog& d = ShownDialogs()[0];
  Image pic{d.ImageWidth, d.ImageHeight, d.Image};
  // The dialog must be wider than three 75-pixel buttons. The size check after it keeps every At
  // call inside the pixel vector.
  ASSERT_GT(pic.width, 3 * 75);
  ASSERT_EQ(pic.px.size(), static_cast<size_t>(pic.width) * pic.height);
  const COLORREF bar = ColorToRGB(clActiveCaption), face = ColorToRGB(clBtnFace);
  EXPECT_FALSE(Empty(InkBox(pic, Rect(0, 0, pic.width, 18), bar))) << "\"Confirm\" in the caption";
  // The message must appear in the 40 pixels below the 18-pixel caption bar, on button face,
  // starting at least 16 pixels in.
  RECT message = InkBox(pic, Rect(0, 18, pic.width, 18 + 40), face);
  ASSERT_FALSE(Empty(message)) << "the message";
  EXPECT_GE(message.left, 16);
  // Three buttons in a row: their white top edges.
  int edges = 0;
  // This row is 41 pixels above the bottom, where it crosses the buttons' top edges. For a height
  // of 150, y is 109.
  const int y = pic.height - 16 - 25;
  // Only steps from a non-white pixel to a white one are counted, so each white run counts once. x
  // starts at 1 because pixel x - 1 is read.
  for (int x = 1; x < pic.width; ++x) edges += pic.At(x, y) == RGB(255, 255, 255) && pic.At(x - 1, y) != RGB(255, 255, 255);
  EXPECT_EQ(edges, 3);
  // Once MessageDlg returns, the dialog's form is freed and the main form is unchanged.
  EXPECT_EQ(Screen->FormCount(), forms) << "the dialog's form is gone";
  EXPECT_EQ(Application->MainForm(), form);
  // The dialog's picture is written as a PNG. If the file cannot be opened, nothing is written and
  // nothing is asserted.
  std::vector<Byte> png = EncodePng(pic.width, pic.height, pic.px);
  if (FILE* f = std::fopen((String(KUV_BUILD_DIR) + "/message_dialog.png").c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}
