#include "vcl/imglist.h"

TCustomImageList::~TCustomImageList() { Clear(); }

Integer TCustomImageList::Add(TBitmap* Image) {
  auto* copy = new TBitmap;
  if (Image) copy->Assign(Image);
  images_.push_back(copy);
  return Count() - 1;
}

TBitmap* TCustomImageList::Image(Integer Index) const {
  return Index >= 0 && Index < Count() ? images_[static_cast<size_t>(Index)] : nullptr;
}

void TCustomImageList::Clear() {
  for (TBitmap* image : images_) delete image;
  images_.clear();
}
