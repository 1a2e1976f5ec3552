/*
 * Checks the drawing layer and its PNG support. The drawing tests cover PatBlt with pattern
 * brushes under PATCOPY and PATINVERT, when GDI objects may be deleted, and clipping to the window
 * surface. The PNG tests cover encoding and decoding round trips, every colour layout written by
 * libpng, refusal of damaged or truncated files, and memory use that follows the data actually
 * present rather than a huge declared size. HandMadePng builds files chunk by chunk, with CRCs
 * from zlib, so the header can declare any size regardless of the data. WriteLayout goes through
 * libpng for real layouts. Windows come from the WinTest fixture's Make, and GetWindowPixels
 * returns a window's pixels row by row.
 */
#include "win/gdi.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/peak_memory.h"
#include "support/win_fixture.h"

namespace {

// The 8x8 half-tone: alternate pixels set, as the class library's pattern bitmap has them.
HBITMAP HalfToneBitmap() {
  const Byte rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  return CreateBitmap(8, 8, 1, 1, rows);
}

// The frame the grid controllers draw: four bars meeting like a pinwheel.
void DrawFrame(HDC dc, RECT r) {
  // Each bar is 2 pixels thick and stops 2 pixels short of one corner, so the four bars never
  // overlap and every frame pixel is covered exactly once. That is why drawing the frame twice
  // with PATINVERT undoes it. For example, with frame (10, 5, 50, 35) the top bar spans x 12 to 49
  // in rows 5 and 6.
  PatBlt(dc, r.left + 2, r.top, r.right - r.left - 2, 2, PATINVERT);
  PatBlt(dc, r.right - 2, r.top + 2, 2, r.bottom - r.top - 2, PATINVERT);
  PatBlt(dc, r.left, r.bottom - 2, r.right - r.left - 2, 2, PATINVERT);
  PatBlt(dc, r.left, r.top, 2, r.bottom - r.top - 2, PATINVERT);
}

// PNG stores its integers big-endian.
uint32_t ReadBE32(const std::vector<Byte>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void AppendBE32(std::vector<Byte>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(v >> shift));
}

void AppendChunk(std::vector<Byte>& out, const char* type, const std::vector<Byte>& data) {
  // The chunk length counts only the data. The CRC starts at the type, recorded in at, and covers
  // type and data but not the length.
  AppendBE32(out, static_cast<uint32_t>(data.size()));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendBE32(out, static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
}

// A PNG made by hand: a header declaring any size and the compressed rows given as they are,
// after a private chunk of Padding bytes that decoders pass over.
std::vector<Byte> HandMadePng(uint32_t width, uint32_t height, Byte colorType, Byte interlace,
                              const std::vector<Byte>& idat, size_t padding = 0) {
  std::vector<Byte> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<Byte> ihdr;
  AppendBE32(ihdr, width);
  AppendBE32(ihdr, height);
  // Bit depth 8, compression method 0 and filter method 0, followed by the interlace flag.
  ihdr.insert(ihdr.end(), {8, colorType, 0, 0, interlace});
  AppendChunk(png, "IHDR", ihdr);
  // The lower-case first letter marks the chunk as ancillary, so decoders may skip it.
  if (padding) AppendChunk(png, "paDd", std::vector<Byte>(padding, 0));
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

std::vector<Byte> Deflated(const std::vector<Byte>& raw) {
  // compressBound gives the worst-case size of the zlib stream, and the buffer is then cut to the
  // size compress reports.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Byte> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

void WriteToBytes(png_structp png, png_bytep data, png_size_t length) {
  // The libpng write callback appends each block to the vector passed as the io pointer.
  auto* out = static_cast<std::vector<Byte>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A picture in one of PNG's layouts, written by libpng: Samples gives a pixel's samples (in
// the layout's order, at its depth) and Expected what it reads back as.
struct PngLayout {
  const char* name;
  int colorType, depth;
  bool interlaced;
  std::vector<unsigned> (*samples)(int x, int y);
  COLORREF (*expected)(int x, int y);
};

std::vector<Byte> WriteLayout(const PngLayout& layout, int width, int height) {
  std::vector<Byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToBytes, nullptr);
  png_set_IHDR(png, info, width, height, layout.depth, layout.colorType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 4);
    png_byte alpha[1] = {0};
    // A single transparency entry makes palette index 0 transparent. The expected colours still
    // read index 0 as black, so the alpha is not part of the result.
    png_set_tRNS(png, info, alpha, 1, nullptr);
  }
  png_write_info(png, info);
  // With packing, rows are supplied one byte per sample even at depths below 8.
  if (layout.depth < 8) png_set_packing(png);
  if (layout.depth == 16) png_set_swap(png);  // samples below are stored little-endian
  // An interlaced image needs every row supplied once per pass (seven for Adam7), while a plain
  // image needs one pass; the loop below does both.
  const int passes = png_set_interlace_handling(png);
  const int bytesPerSample = layout.depth == 16 ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) {
      std::vector<Byte> row;
      for (int x = 0; x < width; ++x)
        for (unsigned v : layout.samples(x, y))
          for (int b = 0; b < bytesPerSample; ++b) row.push_back(static_cast<Byte>(v >> (8 * b)));
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

using Drawing = WinTest;

TEST_F(Drawing, PatInvertFrameDrawnTwiceLeavesTheSurfaceAsItWas) {
  HWND w = Make(Rect(0, 0, 60, 40));
  // Only the top 15 rows are painted red, so the frame crosses both the red band and the rest of
  // the surface.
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
      // In the band means inside the frame but within 2 pixels of one of its edges, which covers
      // 1200 - 36 * 26 = 264 pixels.
      bool inBand = x >= 10 && x < 50 && y >= 5 && y < 35 && (x < 12 || x >= 48 || y < 7 || y >= 33);
      bool differs = drawn[y * 60 + x] != before[y * 60 + x];
      if (!inBand) {
        EXPECT_FALSE(differs) << x << "," << y;
      }
      changed += differs;
    }
  // Half of the band's 2 * (40 + 30 + 40 + 30) - 16 pixels change colour.
  EXPECT_EQ(changed, (2u * (40 + 40 + 30 + 30) - 16) / 2);

  // Inverting the same pixels a second time restores the surface exactly.
  DrawFrame(dc, frame);
  EXPECT_EQ(GetWindowPixels(w), before);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  EXPECT_TRUE(DeleteObject(pattern));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteObject(red));
  // Confirms the ReleaseDC above left no device context open.
  EXPECT_EQ(OpenDCCount(), 0u);
}

TEST_F(Drawing, SelectedObjectsCannotBeDeletedAndStockObjectsNever) {
  HWND w = Make(Rect(0, 0, 10, 10));
  HDC dc = GetDC(w);
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(dc, b);
  // A brush selected into a DC cannot be deleted, and a stock object can never be deleted. Once
  // the old brush is selected back, the same delete succeeds.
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
  // (16, 0) is just outside the 16 x 16 surface.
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
  // The 12 x 12 block spans -10 to 1 on both axes, so only pixels with x and y below 2 are
  // painted. (1, 1) turns black and (2, 2) stays white.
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
  // Red cycles every 251 pixels, so rows do not repeat exactly, yet the image still compresses
  // below three quarters of its raw RGB size.
  for (int i = 0; i < width * height; ++i) pixels[i] = RGB(i % 251, (i / width) % 256, 3);
  std::vector<Byte> png = EncodePng(width, height, pixels);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::vector<Byte>(png.begin(), png.begin() + 8),
            (std::vector<Byte>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // Offsets 16 and 20 follow the 8-byte signature, the 4-byte length and the 4-byte "IHDR" type,
  // which puts them at IHDR's width and height.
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
  // Flips one byte past the header, so the file's length is unchanged but its content is not.
  damaged[40] ^= 0xFF;
  EXPECT_FALSE(DecodePng(damaged, w, h, back));
  EXPECT_FALSE(DecodePng(std::vector<Byte>{1, 2, 3}, w, h, back));
  // A 3 x 3 image needs 9 pixels but only 8 are given, so the result is empty.
  EXPECT_TRUE(EncodePng(3, 3, std::vector<COLORREF>(8)).empty()) << "fewer pixels than the size";
}

TEST_F(Drawing, PngReadsEveryLayoutAsRgb) {
  const PngLayout layouts[] = {
      {"gray 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, [](int x, int y) { return std::vector<unsigned>{(x + y) % 2u}; },
       [](int x, int y) { return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); }},
      {"gray 8 interlaced", PNG_COLOR_TYPE_GRAY, 8, true,
       [](int x, int y) { return std::vector<unsigned>{static_cast<unsigned>(x * 7 + y)}; },
       [](int x, int y) { return RGB(x * 7 + y, x * 7 + y, x * 7 + y); }},
      {"gray and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
       [](int x, int) { return std::vector<unsigned>{static_cast<unsigned>(x), 17}; },
       [](int x, int) { return RGB(x, x, x); }},
      {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, true,
       [](int x, int y) { return std::vector<unsigned>{static_cast<unsigned>((x + y) % 4)}; },
       [](int x, int y) {
         const COLORREF colors[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
         return colors[(x + y) % 4];
       }},
      {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true,
       [](int x, int y) { return std::vector<unsigned>{static_cast<unsigned>(x), static_cast<unsigned>(y), 9}; },
       [](int x, int y) { return RGB(x, y, 9); }},
      {"rgb 16 bits", PNG_COLOR_TYPE_RGB, 16, false,
       [](int x, int y) {
         return std::vector<unsigned>{static_cast<unsigned>(x) << 8, static_cast<unsigned>(y) << 8, 0xFFFF};
       },
       [](int x, int y) { return RGB(x, y, 255); }},
      {"rgba interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true,
       [](int x, int y) { return std::vector<unsigned>{static_cast<unsigned>(y), 3, static_cast<unsigned>(x), 128}; },
       [](int x, int y) { return RGB(y, 3, x); }},
  };
  // Odd sizes leave some interlace passes short or empty.
  const int width = 13, height = 11;
  for (const PngLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    int w = 0, h = 0;
    std::vector<COLORREF> back;
    ASSERT_TRUE(DecodePng(WriteLayout(layout, width, height), w, h, back));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(back.size(), static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(back[y * width + x], layout.expected(x, y)) << x << "," << y;
  }
}

// A 69-byte file whose header declares 16384 x 16384 RGB once cost gigabytes before the
// first row was read.
TEST_F(Drawing, PngMemoryFollowsTheDataNotTheDeclaredSize) {
  // Four rows, each a filter byte plus 3 * 16384 zero RGB bytes, which compress to a small stream.
  const std::vector<Byte> fewRows = Deflated(std::vector<Byte>(4 * (1 + 3 * 16384), 0));
  struct Case {
    const char* name;
    std::vector<Byte> png;
  } cases[] = {
      {"interlaced, 12 bytes of data", HandMadePng(16384, 16384, 2, 1, std::vector<Byte>(12, 0))},
      {"plain, 12 bytes of data", HandMadePng(16384, 16384, 2, 0, std::vector<Byte>(12, 0))},
      {"plain, four real rows", HandMadePng(16384, 16384, 2, 0, fewRows)},
      {"interlaced, four real rows", HandMadePng(16384, 16384, 2, 1, fewRows)},
      // Large enough a file for its 2000 declared rows: it still costs only what it decodes.
      {"plain, four real rows of 2000", HandMadePng(16384, 2000, 2, 0, fewRows, 100 << 10)},
      {"interlaced, four real rows of 2000", HandMadePng(16384, 2000, 2, 1, fewRows, 100 << 10)},
  };
  EXPECT_EQ(cases[0].png.size(), 69u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has fewer rows than it declares, so decoding must fail. A successful decode ends
    // the lambda's process with status 3 instead of returning.
    const size_t grown = PeakMemoryGrowthKiB([&] {
      int w = 0, h = 0;
      std::vector<COLORREF> pixels;
      if (DecodePng(c.png, w, h, pixels)) _exit(3);
    });
    // The bound is 16 MiB, while the samples of a full 16384 x 16384 RGB image alone come to 768
    // MiB.
    EXPECT_LT(grown, 16u * 1024) << "KiB";
  }
}

TEST_F(Drawing, SaveWindowToPngWritesTheFile) {
  HWND w = Make(Rect(0, 0, 8, 8));
  // The file goes in the build directory and is removed after it has been read back.
  String path = String(KUV_BUILD_DIR) + "/win_surface_test.png";
  ASSERT_TRUE(SaveWindowToPng(w, path));
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  ASSERT_TRUE(LoadPngFile(path, width, height, pixels));
  EXPECT_EQ(width, 8);
  EXPECT_EQ(pixels, GetWindowPixels(w));
  std::remove(path.c_str());
  // Saving into a directory that does not exist returns false.
  EXPECT_FALSE(SaveWindowToPng(w, String(KUV_BUILD_DIR) + "/no/such/dir/x.png"));
}
