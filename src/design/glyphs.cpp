/*
 * Builds a 16 x 16 bitmap pixel by pixel from character rows and adds it to an image list masked
 * on olive.
 */
#include "design/glyphs.h"

#include "vcl/graphics.h"

void AddGlyph(TCustomImageList* Images, const char* const Rows[16]) {
  TBitmap bitmap;
  bitmap.SetSize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Any unlisted character, '.' included, stays olive and so turns transparent.
      TColor c = clOlive;
      switch (Rows[y][x]) {
        case '#': c = clBlack; break;
        case 'w': c = clWhite; break;
        case 'b': c = clNavy; break;
        case 'r': c = clRed; break;
        case 'g': c = clGreen; break;
        case 'y': c = clYellow; break;
        case 's': c = clGray; break;
        default: break;
      }
      bitmap.SetPixel(x, y, c);
    }
  Images->AddMasked(&bitmap, clOlive);
}
