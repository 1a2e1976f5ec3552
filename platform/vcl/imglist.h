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
  // Adds a copy of Image; returns its index.
  Integer Add(TBitmap* Image);
  // The picture at Index, or nil outside the list.
  TBitmap* Image(Integer Index) const;
  void Clear();

 private:
  Integer width_ = 16;
  Integer height_ = 16;
  std::vector<TBitmap*> images_;
};

class TImageList : public TCustomImageList {
  KUV_CLASS(TImageList, TCustomImageList)
 public:
  using TCustomImageList::TCustomImageList;
};
