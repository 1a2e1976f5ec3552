// Image lists: pictures of one size, referred to by index from actions, menus and tool
// buttons. The stand-in keeps the pictures as bitmaps.
#pragma once

#include <vector>

#include "vcl/component.h"
#include "vcl/graphics.h"

class TCustomImageList : public TComponent {
  KUV_CLASS(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomImageList() override;

  Integer Width() const { return width_; }
  void SetWidth(Integer Value) { width_ = Value; }
  Integer Height() const { return height_; }
  void SetHeight(Integer Value) { height_ = Value; }
  Integer Count() const { return static_cast<Integer>(images_.size()); }
  // Adds a copy of Image, drawn opaque; returns its index.
  Integer Add(TBitmap* Image);
  // Adds a copy of Image whose pixels of MaskColor are left out when it is drawn.
  Integer AddMasked(TBitmap* Image, TColor MaskColor);
  // The picture at Index, or nil outside the list.
  TBitmap* Image(Integer Index) const;
  void Clear();
  // Draws the picture at Index with its top left corner at (X, Y); a disabled picture is drawn
  // in the shadow colour. Nothing for an index outside the list.
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled = true) const;

 private:
  struct TImage {
    TBitmap* bitmap;
    bool masked;
    TColor maskColor;
  };
  Integer width_ = 16;
  Integer height_ = 16;
  std::vector<TImage> images_;
};

class TImageList : public TCustomImageList {
  KUV_CLASS(TImageList, TCustomImageList)
 public:
  using TCustomImageList::TCustomImageList;
};
