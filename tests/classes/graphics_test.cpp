#include "vcl/graphics.h"

#include <gtest/gtest.h>

#include "win/gdi.h"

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
  f.SetName("Arial");
  f.SetStyle({fsBold, fsUnderline});
  EXPECT_EQ(changes, 2);
  TFont other;
  other.SetColor(clRed);
  other.SetSize(14);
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
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

TEST(Brush, HandleDrawsTheDescriptionAndIsRemadeAfterAChange) {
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
    EXPECT_EQ(b.Handle(), solid) << "made once";
    fill(b);
    EXPECT_EQ(GetPixel(dc, 3, 1), ColorToRGB(clBtnFace));
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));

    b.SetBitmap(AllocPatternBitmap(clBlack, clWhite));
    EXPECT_FALSE(b.HandleAllocated()) << "a change lets the old handle go";
    fill(b);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, x, 1), (x + 1) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;

    b.SetBitmap(nullptr);
    b.SetStyle(bsClear);
    EXPECT_EQ(b.Handle(), GetStockObject(NULL_BRUSH));
  }
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GdiObjectCount(), objects) << "the brush deletes what it made";
}

}  // namespace
