#include "vcl/comctrls.h"

#include <algorithm>


// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner), link_(this) {
  SetBounds(0, 0, 23, 22);
  link_.OnChange = [this](TObject*) { ActionChanged(); };
}

TToolButton::~TToolButton() {
  link_.SetAction(nullptr);
  SetParent(nullptr);
}

void TToolButton::Publish(TPublisher<TToolButton>& p) {
  p.ObjectProp("Action", &TToolButton::Action, &TToolButton::SetAction);
  p.IntProp("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.StrProp("Hint", &TToolButton::Hint, &TToolButton::SetHint);
}

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetParent(TWinControl* AParent) {
  if (TToolBar* bar = ToolBar()) {
    auto& list = bar->buttons_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (bar->pressed_ == this) bar->pressed_ = nullptr;
  }
  TControl::SetParent(AParent);
  if (TToolBar* bar = ToolBar()) {
    bar->buttons_.push_back(this);
    bar->ArrangeButtons();
  }
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
  style_ = Value;
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetAction(TBasicAction* Value) {
  if (Value == link_.Action()) return;
  if (link_.Action()) link_.Action()->RemoveFreeNotification(this);
  link_.SetAction(Value);
  if (Value) Value->FreeNotification(this);
}

void TToolButton::ActionChanged() {
  auto* action = dynamic_cast<TCustomAction*>(link_.Action());
  if (!action) return;
  SetCaption(action->Caption());
  hint_ = action->Hint();
  imageIndex_ = action->ImageIndex();
  down_ = action->Checked();
  if (action->Enabled() != Enabled()) SetEnabled(action->Enabled());
  if (action->Visible() != Visible()) SetVisible(action->Visible());
  Invalidate();
}

void TToolButton::Click() {
  if (!Enabled() || style_ == tbsSeparator || style_ == tbsDivider) return;
  if (OnClick) {
    OnClick(this);
    return;
  }
  link_.Execute(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == link_.Action()) link_.SetAction(nullptr);
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 150, 29); }

TToolBar::~TToolBar() {
  while (!buttons_.empty()) buttons_.back()->SetParent(nullptr);
  SetImages(nullptr);
}

void TToolBar::Publish(TPublisher<TToolBar>& p) {
  p.IntProp("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  p.IntProp("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth).Default(23);
  p.ObjectProp("Images", &TToolBar::Images, &TToolBar::SetImages);
}

void TToolBar::SetButtonWidth(Integer Value) {
  buttonWidth_ = Value;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(Integer Value) {
  buttonHeight_ = Value;
  ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* Value) {
  if (Value == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = Value;
  if (images_) images_->FreeNotification(this);
  Invalidate();
}

void TToolBar::ArrangeButtons() {
  int x = 0;
  for (TToolButton* button : buttons_) {
    if (!button->Visible()) continue;
    bool separator = button->Style() == tbsSeparator || button->Style() == tbsDivider;
    int width = separator ? 8 : buttonWidth_;
    button->SetBounds(x, 2, width, buttonHeight_);
    x += width;
  }
  Invalidate();
}

TToolButton* TToolBar::ButtonAt(const TPoint& Pos) const {
  for (TToolButton* button : buttons_) {
    if (!button->Visible()) continue;
    RECT r = button->BoundsRect();
    if (PtInRect(&r, Pos)) return button;
  }
  return nullptr;
}

void TToolBar::UpdateButtons() {
  std::vector<TToolButton*> buttons = buttons_;
  for (TToolButton* button : buttons) button->InitiateAction();
}

void TToolBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  TToolButton* button = Button == mbLeft ? ButtonAt(TPoint{X, Y}) : nullptr;
  pressed_ = button && button->Enabled() ? button : nullptr;
}

void TToolBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TToolButton* pressed = pressed_;
  pressed_ = nullptr;
  // A click is a press and a release over the same button.
  if (pressed && ButtonAt(TPoint{X, Y}) == pressed) pressed->Click();
}

void TToolBar::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(ClientRect());
  for (TToolButton* button : buttons_) {
    if (!button->Visible() || button->Style() == tbsSeparator) continue;
    TRect r = button->BoundsRect();
    // Enabled buttons carry their image (grey when none is given); disabled ones are blank.
    TColor color = button->Enabled() ? clBtnShadow : clBtnFace;
    if (button->Enabled() && images_)
      if (TBitmap* image = images_->Image(button->ImageIndex()); image && !image->Empty())
        color = image->Pixel(image->Width() / 2, image->Height() / 2);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(TRect{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3});
  }
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}
