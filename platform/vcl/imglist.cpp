/*
 * Keeps its own copies of bitmaps, each with an optional mask colour, hands them out by index, and
 * paints one pixel by pixel onto a canvas's device context; the list owns the copies and frees
 * them in Clear, which the destructor also runs.
 */
#include "vcl/imglist.h"

#include "win/gdi.h"

TCustomImageList::~TCustomImageList() { Clear(); }

Integer TCustomImageList::Add(TBitmap* Image) {
  // The list always stores a fresh bitmap it owns; a nil Image still adds an entry, an empty
  // bitmap.
  auto* copy = new TBitmap;
  if (Image) copy->Assign(Image);
  images_.push_back(TImage{copy, false, clNone});
  return Count() - 1;
}

Integer TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  Integer index = Add(Image);
  images_.back().masked = true;
  images_.back().maskColor = MaskColor;
  return index;
}

TBitmap* TCustomImageList::Image(Integer Index) const {
  return Index >= 0 && Index < Count() ? images_[static_cast<size_t>(Index)].bitmap : nullptr;
}

void TCustomImageList::Clear() {
  for (const TImage& image : images_) delete image.bitmap;
  images_.clear();
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled) const {
  TBitmap* bitmap = Image(Index);
  if (!bitmap || !Canvas) return;
  const TImage& image = images_[static_cast<size_t>(Index)];
  HDC dc = Canvas->Handle();
  const COLORREF shadow = ColorToRGB(clBtnShadow);
  for (Integer y = 0; y < bitmap->Height(); ++y)
    for (Integer x = 0; x < bitmap->Width(); ++x) {
      TColor c = bitmap->Pixel(x, y);
      // Mask-coloured pixels leave the canvas untouched; when disabled, every other pixel takes
      // the shadow colour.
      if (image.masked && c == image.maskColor) continue;
      SetPixel(dc, X + x, Y + y, Enabled ? ColorToRGB(c) : shadow);
    }
}
