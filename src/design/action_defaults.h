// The data module from which the environment copies the default properties of a new standard
// action (the unit kuvRegAct): one action of each standard action class in ActionList0, with
// its glyphs in ImageList0.
#pragma once

#include "kuvActns.h"
#include "vcl/datamodule.h"
#include "vcl/imglist.h"

class TkuvRegActDm : public TDataModule {
  KUV_CLASS(TkuvRegActDm, TDataModule)
 public:
  explicit TkuvRegActDm(TComponent* AOwner);

  TImageList* ImageList0() const { return imageList0_; }
  TActionList* ActionList0() const { return actionList0_; }

 private:
  TImageList* imageList0_;
  TActionList* actionList0_;
};

// The unit's instance, when the environment made one; nil otherwise.
extern TkuvRegActDm* kuvRegActDm;
