// Tool bars: TToolBar, a windowed control that lays its TToolButtons out from the left, and
// the buttons, which show an image of the bar's image list, may be linked to an action, and
// run it (or their OnClick) when clicked with the mouse. Disabled buttons ignore the mouse.
#pragma once

#include <vector>

#include "vcl/actnlist.h"
#include "vcl/controls.h"

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TControl {
  KUV_CLASS(TToolButton, TControl)
 public:
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;
  static void Publish(TPublisher<TToolButton>& p);

  void SetParent(TWinControl* AParent) override;
  TToolBar* ToolBar() const;
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle Value);
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer Value) { imageIndex_ = Value; }
  const String& Hint() const { return hint_; }
  void SetHint(const String& Value) { hint_ = Value; }
  bool Down() const { return down_; }
  void SetDown(bool Value) { down_ = Value; }

  // The action the button shows and runs (caption, hint, image, enabled, checked, visible).
  TBasicAction* Action() const { return link_.Action(); }
  void SetAction(TBasicAction* Value);
  void InitiateAction() { link_.Update(); }
  void Click() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void ActionChanged();
  TToolButtonStyle style_ = tbsButton;
  Integer imageIndex_ = -1;
  String hint_;
  bool down_ = false;
  TBasicActionLink link_;
};

class TToolBar : public TCustomControl {
  KUV_CLASS(TToolBar, TCustomControl)
 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;
  static void Publish(TPublisher<TToolBar>& p);

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int Index) const { return buttons_.at(static_cast<size_t>(Index)); }
  Integer ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(Integer Value);
  Integer ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(Integer Value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);
  // Places the buttons from the left in their order (separators take 8 pixels).
  void ArrangeButtons();
  // The visible button under a client point, or nil.
  TToolButton* ButtonAt(const TPoint& Pos) const;
  // Lets every linked action update itself.
  void UpdateButtons();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;

 private:
  friend class TToolButton;
  std::vector<TToolButton*> buttons_;
  Integer buttonWidth_ = 23;
  Integer buttonHeight_ = 22;
  TCustomImageList* images_ = nullptr;
  TToolButton* pressed_ = nullptr;
};
