/*
 * Builds a data module entirely in code: an image list filled from character-grid glyph tables,
 * and an action list holding one action of each standard action class. Each action refers to its
 * glyph by position in the image list, so the order in which the glyphs are added decides every
 * action's image index. Actions are owned by the module and belong to its action list, which draws
 * its images from ImageList0.
 */
#include "design/action_defaults.h"

#include "design/glyphs.h"
#include "vcl/shortcut.h"

// Starts null.
TkuvRegActDm* kuvRegActDm = nullptr;

namespace {

// Each glyph is 16 strings of 16 characters handed to AddGlyph. Their place in the list built by
// the constructor, not their name, links them to actions.
const char* const kUndo[16] = {
    "................", "................", "....b...........", "...bb...........", "..bbbbbbbb......",
    ".bbbbbbbbbb.....", "..bbbbbbbbbb....", "...bb......bb...", "....b.......bb..", "............bb..",
    "............bb..", "...........bb...", "..........bb....", "................", "................",
    "................"};
const char* const kRedo[16] = {
    "................", "................", "...........b....", "...........bb...", "......bbbbbbbb..",
    ".....bbbbbbbbbb.", "....bbbbbbbbbb..", "...bb......bb...", "..bb.......b....", "..bb............",
    "..bb............", "...bb...........", "....bb..........", "................", "................",
    "................"};
const char* const kCut[16] = {
    "................", "....#.....#.....", "....#.....#.....", "....#.....#.....", ".....#...#......",
    ".....#...#......", "......#.#.......", ".......#........", "......#.#.......", "....bbb.bbb.....",
    "...b..b.b..b....", "...b..b.b..b....", "...b..b.b..b....", "....bb...bb.....", "................",
    "................"};
const char* const kCopy[16] = {
    "................", ".######.........", ".#wwww##........", ".#w##w#w#.......", ".#wwww######....",
    ".#w###w#wwww##..", ".#wwww#w##w#w#..", ".#w###w#wwww####", ".#wwww#w####ww#.", ".######w#wwwww#.",
    "......#w####w#..", "......#wwwwww#..", "......#w####w#..", "......#wwwwww#..", "......########..",
    "................"};
const char* const kPaste[16] = {
    "................", ".....####.......", ".####wsw####....", ".#yy#wsw#yy#....", ".#y########y#...",
    ".#yyyyyyyyyy#...", ".#yyyy#######...", ".#yyyy#wwwww##..", ".#yyyy#w###w#w#.", ".#yyyy#wwwww####",
    ".#yyyy#w####ww#.", ".#yyyy#wwwwwww#.", ".######w#####w#.", "......#wwwwwww#.", "......#########.",
    "................"};
const char* const kDelete[16] = {
    "................", "................", "..rr........rr..", "...rr......rr...", "....rr....rr....",
    ".....rr..rr.....", "......rrrr......", ".......rr.......", "......rrrr......", ".....rr..rr.....",
    "....rr....rr....", "...rr......rr...", "..rr........rr..", "................", "................",
    "................"};
const char* const kPasteErrors[16] = {
    "................", ".##############.", ".#wwwwwwwwwwww#.", ".#w#r##w####w#..", ".#wwwwwwwwwwww#.",
    ".#w####w#rr#w#..", ".#wwwwwwwwwwww#.", ".#w####w####w#..", ".#wwwwwwwwwwww#.", ".#w#rr#w####w#..",
    ".#wwwwwwwwwwww#.", ".##############.", "................", "................", "................",
    "................"};

// One action of the module's list with the table's properties.
template <class A>
void AddAction(TActionList* List, const char* Name, const char* Caption, const char* Hint,
               Integer ImageIndex, TShortCut ShortCut) {
  // The action is owned by the list's owner, the data module, so it is freed with the module
  // rather than with the list.
  auto* a = new A(List->Owner());
  a->SetName(Name);
  a->SetActionList(List);
  // Every action of this module shares one category, which groups them together.
  a->SetCategory("Kuv");
  a->SetCaption(Caption);
  a->SetHint(Hint);
  // An index into the list's images, in the order the glyphs were added; -1 leaves the action
  // without an image.
  a->SetImageIndex(ImageIndex);
  a->SetShortCut(ShortCut);
}

}  // namespace

TkuvRegActDm::TkuvRegActDm(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("kuvRegActDm");
  // Owned by the module, as is every other part built here.
  imageList0_ = new TImageList(this);
  imageList0_->SetName("ImageList0");
  // The order here fixes the image indexes: kUndo is 0, kRedo 1, and so on, up to kPasteErrors at
  // 6. Reordering this list changes which picture each action below shows.
  for (const auto* glyph : {kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kPasteErrors})
    AddGlyph(imageList0_, glyph);
  actionList0_ = new TActionList(this);
  actionList0_->SetName("ActionList0");
  // The actions take their images from this list, which is why their image indexes must match the
  // glyph order above.
  actionList0_->SetImages(imageList0_);
  // Shortcuts are passed as raw TShortCut values; 0, as given to the last two actions, means none.
  AddAction<TkuvUndo>(actionList0_, "kuvUndo0", "&Undo", "Undo", 0, 16474);
  AddAction<TkuvRedo>(actionList0_, "kuvRedo0", "&Redo", "Redo", 1, 16473);
  AddAction<TkuvCut>(actionList0_, "kuvCut0", "Cu&t", "Cut", 2, 16472);
  AddAction<TkuvCopy>(actionList0_, "kuvCopy0", "&Copy", "Copy", 3, 16451);
  AddAction<TkuvPaste>(actionList0_, "kuvPaste0", "&Paste", "Paste", 4, 16470);
  AddAction<TkuvDelete>(actionList0_, "kuvDelete0", "&Delete", "Delete", 5, 16430);
  // Select All and Paste Special have no glyph. Show Paste Errors uses index 6, the seventh glyph
  // added.
  AddAction<TkuvSelectAll>(actionList0_, "kuvSelectAll0", "Select &All", "Select All", -1, 16449);
  AddAction<TkuvPasteSpecial>(actionList0_, "kuvPasteSpecial0", "Paste &Special...", "Paste Special", -1, 0);
  AddAction<TkuvShowPasteErrors>(actionList0_, "kuvShowPasteErrors0", "Show Paste Errors...", "Show Paste Errors", 6, 0);
}
