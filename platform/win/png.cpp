// PNG files of pixel surfaces through libpng: written as compressed 8-bit RGB, read back in
// any colour type and depth.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "win/gdi.h"

namespace {

struct WriteBuffer {
  std::vector<Byte>* out;
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<WriteBuffer*>(png_get_io_ptr(png));
  w->out->insert(w->out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

struct ReadBuffer {
  const std::vector<Byte>* in;
  size_t at = 0;
};

// Reading past the end of the bytes is an error, reported through libpng's longjmp.
void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<ReadBuffer*>(png_get_io_ptr(png));
  if (length > r->in->size() - r->at) png_error(png, "PNG data ends early");
  std::memcpy(data, r->in->data() + r->at, length);
  r->at += length;
}

// Errors come back as a failed call, warnings are dropped: nothing is printed.
[[noreturn]] void FailQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// How many times its size a deflate stream can grow at most (258 bytes from under two bits).
constexpr uint64_t kMaxInflateRatio = 1032;

// Rows decode into COLORREFs as R, G, B bytes in memory order.
static_assert(std::endian::native == std::endian::little, "COLORREF rows need a little-endian machine");

}  // namespace

std::vector<Byte> EncodePng(int width, int height, const std::vector<COLORREF>& pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return {};
  std::vector<Byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, IgnoreWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::vector<Byte> row(static_cast<size_t>(width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  WriteBuffer sink{&out};
  png_set_write_fn(png, &sink, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      COLORREF c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      row[static_cast<size_t>(x) * 3] = GetRValue(c);
      row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
      row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool DecodePng(const std::vector<Byte>& bytes, int& width, int& height, std::vector<COLORREF>& pixels) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Declared before setjmp so that a longjmp back leaves them in a defined state.
  std::vector<COLORREF> image;
  std::vector<COLORREF> arrived;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  ReadBuffer source{&bytes, 0};
  png_set_read_fn(png, &source, ReadFromVector);
  // Pictures of surfaces are small; a header claiming more is refused before any allocation.
  png_set_user_limits(png, 1 << 14, 1 << 14);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Each stored row is a filter byte and the row's bytes, all in one deflate stream, which
  // expands at most 1032-fold: a header declaring more rows than the file's bytes can fill is
  // refused before anything is allocated for them.
  const uint64_t stored = static_cast<uint64_t>(h) * (1 + static_cast<uint64_t>(png_get_rowbytes(png, info)));
  if (stored > kMaxInflateRatio * bytes.size()) png_error(png, "picture larger than its data can fill");
  int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Rows come as R, G, B and a fourth byte (alpha or filler), that is a COLORREF with its top
  // byte set, so that rows decode straight into the picture.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row layout");
  // Memory follows the rows decoded: a picture whose data ends early never gets its full size.
  // Interlaced pictures come as seven passes of sub-pictures, kept in arrival order and
  // spread over the picture once the last has come.
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const png_uint_32 cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
    if (cols == 0 || rows == 0) continue;
    for (png_uint_32 y = 0; y < rows; ++y) {
      // libpng writes a whole row's bytes even for a pass's shorter row.
      const size_t at = arrived.size();
      arrived.resize(at + w);
      png_read_row(png, reinterpret_cast<png_bytep>(arrived.data() + at), nullptr);
      arrived.resize(at + cols);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  for (COLORREF& c : arrived) c &= 0x00FFFFFF;
  if (interlaced) {
    image.resize(static_cast<size_t>(w) * h);
    const COLORREF* from = arrived.data();
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 cols = PNG_PASS_COLS(w, pass), rows = PNG_PASS_ROWS(h, pass);
      if (cols == 0) continue;
      for (png_uint_32 y = 0; y < rows; ++y) {
        COLORREF* to = image.data() + static_cast<size_t>(PNG_ROW_FROM_PASS_ROW(y, pass)) * w;
        for (png_uint_32 x = 0; x < cols; ++x) to[PNG_COL_FROM_PASS_COL(x, pass)] = *from++;
      }
    }
  } else {
    image = std::move(arrived);
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  pixels = std::move(image);
  return true;
}

bool LoadPngFile(const String& fileName, int& width, int& height, std::vector<COLORREF>& pixels) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return false;
  std::vector<Byte> bytes;
  Byte buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return DecodePng(bytes, width, height, pixels);
}
