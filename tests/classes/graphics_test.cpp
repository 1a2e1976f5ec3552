/*
 * Tests the graphics wrappers: TFont defaults, size-to-height conversion, change notification and
 * Assign; TBrush colour, style and shared pattern bitmaps; colour identifier lookup; and brush
 * handles that are made once, remade after a change and deleted. CanvasTest creates a 200x60 popup
 * window, hands its device context to a TCanvas, and finds the bounding box of pixels that differ
 * from a background colour. The canvas tests compare what TCanvas measures and draws with direct
 * GDI calls on the same context. GDI object counts taken before and after check that handles the
 * wrappers made are released.
 */
#include "vcl/graphics.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"
#include "win/gdi.h"
#include "win/winuser.h"

namespace {

TEST(Font, DefaultsAreThePlatformsAndSizeGoesThroughNinetySixPixelsPerInch) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Pitch(), fpDefault);
  EXPECT_TRUE(f.Style().Empty());
  struct Case {
    int size;
    int height;
  };
  // Height is minus the size scaled by 96/72 and rounded, e.g. 8 × 96 / 72 = 10.67 → −11 and 10 →
  // 13.33 → −13. Converting back must return the same size, e.g. 11 × 72 / 96 = 8.25 → 8.
  const Case cases[] = {{8, -11}, {10, -13}, {12, -16}, {9, -12}, {72, -96}};
  for (const Case& c : cases) {
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.size;
    EXPECT_EQ(f.Size(), c.size) << c.size;
  }
}

TEST(Font, ChangesFireOnChangeOncePerChangeAndOncePerAssign) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f);
    ++changes;
  };
  f.SetName("Arial");
  // Setting an unchanged name fires nothing, so only the first name and the style count: 2.
  f.SetName("Arial");
  f.SetStyle({fsBold, fsUnderline});
  EXPECT_EQ(changes, 2);
  TFont other;
  other.SetColor(clRed);
  other.SetSize(14);
  // Assign changes several values but fires once. It copies every value, so Name and Style return
  // to other's defaults.
  f.Assign(static_cast<TPersistent*>(&other));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(f.Color(), clRed);
  EXPECT_EQ(f.Size(), 14);
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_TRUE(f.Style().Empty());
}

TEST(Font, AssigningAnUnrelatedObjectRaisesTheConversionError) {
  TFont f;
  TBrush b;
  try {
    // The message names the source class and then the target class; a null source is called nil.
    f.Assign(static_cast<TPersistent*>(&b));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBrush to a TFont");
  }
  try {
    b.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TBrush");
  }
}

TEST(Brush, ColourAndStyleWithAPatternBitmapItDoesNotOwn) {
  TBrush b;
  EXPECT_EQ(b.Color(), clWhite);
  EXPECT_EQ(b.Style(), bsSolid);
  b.SetStyle(bsClear);
  b.SetColor(clRed);  // a colour makes a clear brush solid again
  EXPECT_EQ(b.Style(), bsSolid);
  TBitmap* pattern = AllocPatternBitmap(clBlack, clWhite);
  b.SetBitmap(pattern);
  TBrush copy;
  // Assign copies the bitmap pointer, so both brushes share the pattern rather than each having
  // its own.
  copy.Assign(&b);
  EXPECT_EQ(copy.Bitmap(), pattern);
  EXPECT_EQ(copy.Color(), clRed);
  // One shared 8x8 checkerboard per colour pair.
  EXPECT_EQ(AllocPatternBitmap(clBlack, clWhite), pattern);
  ASSERT_EQ(pattern->Width(), 8);
  ASSERT_EQ(pattern->Height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pattern->Pixel(x, y), (x + y) % 2 ? clWhite : clBlack);
  EXPECT_THROW(pattern->Pixel(8, 0), ERangeError);
}

TEST(Colors, NamesMapBothWays) {
  String ident;
  EXPECT_TRUE(ColorToIdent(clBtnFace, ident));
  EXPECT_EQ(ident, "clBtnFace");
  TColor c = 0;
  EXPECT_TRUE(IdentToColor("clWindowText", c));
  EXPECT_EQ(c, static_cast<TColor>(0x80000008));
  // Identifier look-up is exact.
  EXPECT_FALSE(IdentToColor("clwindowtext", c));
  // A colour with no identifier is written as $ followed by eight hex digits.
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

TEST(Brush, HandleDrawsTheDescriptionAndIsRemadeAfterAChange) {
  // The GDI object count is taken first, so the final check covers everything the brush makes.
  const size_t objects = GdiObjectCount();
  HDC dc = GetDC(nullptr);  // the screen's surface
  auto fill = [&](TBrush& b) {
    RECT r = Rect(0, 0, 4, 2);
    ASSERT_EQ(FillRect(dc, &r, b.Handle()), 1);
  };
  {
    TBrush b;
    b.SetColor(clBtnFace);
    HBRUSH solid = b.Handle();
    ASSERT_NE(solid, nullptr);
    // A second Handle call reuses the handle instead of making another.
    EXPECT_EQ(b.Handle(), solid) << "made once";
    fill(b);
    EXPECT_EQ(GetPixel(dc, 3, 1), ColorToRGB(clBtnFace));
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));

    b.SetBitmap(AllocPatternBitmap(clBlack, clWhite));
    // Changing the bitmap frees the old handle; the next Handle call makes a pattern brush.
    EXPECT_FALSE(b.HandleAllocated()) << "a change lets the old handle go";
    fill(b);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, x, 1), (x + 1) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;

    b.SetBitmap(nullptr);
    b.SetStyle(bsClear);
    // A clear style with no bitmap uses the stock null brush rather than a new object.
    EXPECT_EQ(b.Handle(), GetStockObject(NULL_BRUSH));
  }
  ReleaseDC(nullptr, dc);
  // The brush's destructor runs at the end of the block, before the count is compared.
  EXPECT_EQ(GdiObjectCount(), objects) << "the brush deletes what it made";
}

}  // namespace

namespace {

// A plain window to draw on and the ink found on it.
class CanvasTest : public ::testing::Test {
 protected:
  // Each test gets a fresh window. The object count is taken after the window exists and before
  // the canvas gets its context, so later counts see only what the canvas creates.
  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = HInstance;
    wc.lpszClassName = "CanvasTestWindow";
    RegisterClass(&wc);
    wnd = CreateWindowEx(0, "CanvasTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr,
                         HInstance, nullptr);
    objects = GdiObjectCount();
    canvas.SetHandle(GetDC(wnd));
  }
  void TearDown() override {
    // The context is released through the canvas's own handle before that handle is cleared;
    // reversing the order would lose it.
    ReleaseDC(wnd, canvas.Handle());
    canvas.SetHandle(nullptr);
    DestroyWindow(wnd);
    UnregisterClass("CanvasTestWindow", HInstance);
  }
  // InkBox scans the 200x60 pixels row by row and grows a box with right and bottom exclusive,
  // e.g. a single pixel at (3,2) gives (3,2,4,3). If no pixel differs from the background it
  // returns an empty RECT.
  RECT InkBox(COLORREF background) {
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    std::vector<COLORREF> px = GetWindowPixels(wnd);
    for (LONG y = 0; y < 60; ++y)
      for (LONG x = 0; x < 200; ++x)
        if (px[static_cast<size_t>(y * 200 + x)] != background) {
          box = Rect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1));
        }
    // left still at INT32_MAX means no pixel differed from the background.
    return box.left == INT32_MAX ? RECT{} : box;
  }
  HWND wnd = nullptr;
  size_t objects = 0;
  TCanvas canvas;
};

}  // namespace

TEST_F(CanvasTest, TextMeasuresAndDrawsWithTheCanvasFont) {
  canvas.Font()->SetName("DejaVu Sans");
  canvas.Font()->SetSize(10);
  HDC dc = canvas.Handle();
  // The font is measured directly and the system font is put back, so the canvas must select its
  // own font to match.
  SelectObject(dc, canvas.Font()->Handle());
  SIZE direct;
  GetTextExtentPoint32(dc, "Value 42", 8, &direct);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(canvas.TextWidth("Value 42"), direct.cx);
  EXPECT_EQ(canvas.TextHeight("Value 42"), direct.cy);
  EXPECT_EQ(canvas.TextWidth(WideString(u"Value 42")), direct.cx);
  canvas.Font()->SetStyle({fsBold});
  // A wider result proves the canvas picked up the style change rather than a cached handle.
  EXPECT_GT(canvas.TextWidth("Value 42"), direct.cx) << "the font's change is seen";
  canvas.Font()->SetSize(20);
  EXPECT_GT(canvas.TextHeight("Value 42"), direct.cy);

  // TextOut: font colour on the brush colour, the pen moved to the end.
  canvas.Font()->SetColor(clRed);
  canvas.Brush()->SetColor(clYellow);
  int w = canvas.TextWidth("Ab");
  canvas.TextOut(10, 5, "Ab");
  // TextOut moves the pen to the end of the text, at the same y.
  EXPECT_EQ(canvas.PenPos(), Point(10 + w, 5));
  // The text cell's top-left pixel has the brush colour because the background is filled opaquely.
  EXPECT_EQ(GetPixel(dc, 10, 5), ColorToRGB(clYellow));
  // The ink covers exactly the text cell, with its width from TextWidth and its height from
  // TextHeight.
  EXPECT_EQ(InkBox(RGB(255, 255, 255)), Rect(10, 5, 10 + w, 5 + canvas.TextHeight("Ab")));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0)) << "the context's own state is put back";
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
}

TEST_F(CanvasTest, TextRectFillsAndClipsToItsRectangle) {
  canvas.Font()->SetName("DejaVu Sans");
  canvas.Brush()->SetColor(clAqua);
  const TRect cell = Rect(20, 10, 70, 30);
  canvas.TextRect(cell, 22, 12, "Too long for the cell");
  // The whole cell is filled with the brush colour and nothing spills out, although the text
  // starts inside the cell and is longer than it.
  EXPECT_EQ(InkBox(RGB(255, 255, 255)), cell);
  // A clear brush leaves the background and draws only the glyphs, still clipped.
  RECT all = Rect(0, 0, 200, 60);
  // The window is repainted white so the second measurement sees only the new drawing.
  FillRect(canvas.Handle(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  canvas.Brush()->SetStyle(bsClear);
  canvas.TextRect(cell, 22, 12, "Too long for the cell");
  RECT ink = InkBox(RGB(255, 255, 255));
  EXPECT_GE(ink.left, cell.left);
  EXPECT_LE(ink.right, cell.right);
  // With no fill, ink starts where the glyphs start at x = 22, inside the cell's left edge of 20.
  EXPECT_GT(ink.left, cell.left) << "the background is not filled";
  EXPECT_EQ(GdiObjectCount(), objects + 1) << "only the font's own handle (the brush is the stock null brush)";
}

TEST(Canvas, WithoutADeviceContextRaises) {
  TCanvas canvas;
  // A canvas with no device context raises rather than measuring.
  EXPECT_THROW(canvas.TextWidth("x"), EInvalidOperation);
}
