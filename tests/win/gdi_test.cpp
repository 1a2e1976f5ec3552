#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "win/win_fixture.h"

namespace {

// The 8x8 half-tone: alternate pixels set, as the class library's pattern bitmap has them.
HBITMAP HalfToneBitmap() {
  const Byte rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  return CreateBitmap(8, 8, 1, 1, rows);
}

// The frame the grid controllers draw: four bars meeting like a pinwheel.
void DrawFrame(HDC dc, RECT r) {
  PatBlt(dc, r.left + 2, r.top, r.right - r.left - 2, 2, PATINVERT);
  PatBlt(dc, r.right - 2, r.top + 2, 2, r.bottom - r.top - 2, PATINVERT);
  PatBlt(dc, r.left, r.bottom - 2, r.right - r.left - 2, 2, PATINVERT);
  PatBlt(dc, r.left, r.top, 2, r.bottom - r.top - 2, PATINVERT);
}

uint32_t ReadBE32(const std::vector<Byte>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

using Drawing = WinTest;

TEST_F(Drawing, PatInvertFrameDrawnTwiceLeavesTheSurfaceAsItWas) {
  HWND w = Make(Rect(0, 0, 60, 40));
  HDC dc = GetDCEx(w, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
  HBRUSH red = CreateSolidBrush(RGB(200, 10, 10));
  RECT band = Rect(0, 0, 60, 15);
  FillRect(dc, &band, red);
  auto before = GetWindowPixels(w);

  HBITMAP bmp = HalfToneBitmap();
  HBRUSH pattern = CreatePatternBrush(bmp);
  HGDIOBJ old = SelectObject(dc, pattern);
  RECT frame = Rect(10, 5, 50, 35);
  DrawFrame(dc, frame);
  auto drawn = GetWindowPixels(w);
  EXPECT_NE(drawn, before);
  // Every pixel of the 2-pixel band is inverted exactly once: on white the pattern's black
  // pixels (0 bits, the text colour) leave white, its white pixels make black.
  size_t changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inBand = x >= 10 && x < 50 && y >= 5 && y < 35 && (x < 12 || x >= 48 || y < 7 || y >= 33);
      bool differs = drawn[y * 60 + x] != before[y * 60 + x];
      if (!inBand) {
        EXPECT_FALSE(differs) << x << "," << y;
      }
      changed += differs;
    }
  // Half of the band's 2 * (40 + 30 + 40 + 30) - 16 pixels change colour.
  EXPECT_EQ(changed, (2u * (40 + 40 + 30 + 30) - 16) / 2);

  DrawFrame(dc, frame);
  EXPECT_EQ(GetWindowPixels(w), before);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  EXPECT_TRUE(DeleteObject(pattern));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(OpenDCCount(), 0u);
}

TEST_F(Drawing, SelectedObjectsCannotBeDeletedAndStockObjectsNever) {
  HWND w = Make(Rect(0, 0, 10, 10));
  HDC dc = GetDC(w);
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(dc, b);
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(b));
  ReleaseDC(w, dc);
}

TEST_F(Drawing, PatternBrushUsesTextAndBackgroundColours) {
  HWND w = Make(Rect(0, 0, 16, 16));
  HDC dc = GetDC(w);
  HBITMAP bmp = HalfToneBitmap();
  HBRUSH pattern = CreatePatternBrush(bmp);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkColor(dc, RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(dc, pattern);
  PatBlt(dc, 0, 0, 16, 16, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0));   // bit 1
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));   // bit 0
  EXPECT_EQ(GetPixel(dc, 9, 1), RGB(0, 255, 0));   // 0x55 row, repeated every 8 pixels
  EXPECT_EQ(GetPixel(dc, 16, 0), CLR_INVALID);
  SelectObject(dc, old);
  DeleteObject(pattern);
  DeleteObject(bmp);
  ReleaseDC(w, dc);
}

TEST_F(Drawing, DrawingIsClippedToTheSurface) {
  HWND w = Make(Rect(0, 0, 4, 4));
  HDC dc = GetDC(w);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(PatBlt(dc, -10, -10, 12, 12, PATCOPY));
  auto px = GetWindowPixels(w);
  EXPECT_EQ(px[0], RGB(0, 0, 0));
  EXPECT_EQ(px[1 * 4 + 1], RGB(0, 0, 0));
  EXPECT_EQ(px[2 * 4 + 2], RGB(255, 255, 255));
  ReleaseDC(w, dc);
}

TEST_F(Drawing, PngRoundTripsThePixelsCompressed) {
  const int width = 200, height = 120;
  std::vector<COLORREF> pixels(width * height);
  for (int i = 0; i < width * height; ++i) pixels[i] = RGB(i % 251, (i / width) % 256, 3);
  std::vector<Byte> png = EncodePng(width, height, pixels);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::vector<Byte>(png.begin(), png.begin() + 8),
            (std::vector<Byte>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(ReadBE32(png, 16), static_cast<uint32_t>(width));
  EXPECT_EQ(ReadBE32(png, 20), static_cast<uint32_t>(height));
  EXPECT_LT(png.size(), static_cast<size_t>(width * height * 3) / 4) << "compressed";
  int w = 0, h = 0;
  std::vector<COLORREF> back;
  ASSERT_TRUE(DecodePng(png, w, h, back));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(back, pixels);
  // Damaged or cut-off files are refused, not half read.
  std::vector<Byte> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  EXPECT_FALSE(DecodePng(cut, w, h, back));
  std::vector<Byte> damaged = png;
  damaged[40] ^= 0xFF;
  EXPECT_FALSE(DecodePng(damaged, w, h, back));
  EXPECT_FALSE(DecodePng(std::vector<Byte>{1, 2, 3}, w, h, back));
  EXPECT_TRUE(EncodePng(3, 3, std::vector<COLORREF>(8)).empty()) << "fewer pixels than the size";
}

TEST_F(Drawing, SaveWindowToPngWritesTheFile) {
  HWND w = Make(Rect(0, 0, 8, 8));
  String path = String(KUV_BUILD_DIR) + "/win_surface_test.png";
  ASSERT_TRUE(SaveWindowToPng(w, path));
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  ASSERT_TRUE(LoadPngFile(path, width, height, pixels));
  EXPECT_EQ(width, 8);
  EXPECT_EQ(pixels, GetWindowPixels(w));
  std::remove(path.c_str());
  EXPECT_FALSE(SaveWindowToPng(w, String(KUV_BUILD_DIR) + "/no/such/dir/x.png"));
}
