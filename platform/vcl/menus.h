// Menus: TMenuItem trees under a TMainMenu (a form's menu bar) or a TPopupMenu. Items show a
// caption, shortcut and image, may be linked to an action, and run it (or their OnClick)
// when chosen. The stand-in draws no menus: choosing an item is Click.
#pragma once

#include <vector>

#include "vcl/actnlist.h"

class TMenu;

KUV_DECLARE_EXCEPTION(EMenuError, Exception);

class TMenuItem : public TComponent {
  KUV_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  static void Publish(TPublisher<TMenuItem>& p);

  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value) { caption_ = Value; }
  const String& Hint() const { return hint_; }
  void SetHint(const String& Value) { hint_ = Value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  bool Checked() const { return checked_; }
  void SetChecked(bool Value) { checked_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value) { visible_ = Value; }
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer Value) { imageIndex_ = Value; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut Value) { shortCut_ = Value; }
  // The text shown right of the caption ("Ctrl+C").
  String ShortCutText() const { return ShortCutToText(shortCut_); }
  // A separator is an item captioned "-".
  bool IsLine() const { return caption_ == "-"; }

  // The action the item shows and runs; it takes the action's caption, hint, image,
  // shortcut and state, and follows their changes.
  TBasicAction* Action() const { return link_.Action(); }
  void SetAction(TBasicAction* Value);

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
  TMenuItem* Parent() const { return parent_; }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  // Removes the sub-item at Index and frees it.
  void Delete(int Index);
  // Frees every sub-item.
  void Clear();
  int IndexOf(const TMenuItem* Item) const;
  // The first item at any depth below this one with ShortCut, or nil.
  TMenuItem* FindShortCut(TShortCut ShortCut);

  // Lets the linked action update itself (the menu does this before it shows the item).
  void InitiateAction();
  // Chooses the item: OnClick when assigned and not merely the action's, else the action.
  virtual void Click();

  TNotifyEvent OnClick;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TMenu;
  void ActionChanged();

  String caption_;
  String hint_;
  bool enabled_ = true;
  bool checked_ = false;
  bool visible_ = true;
  Integer imageIndex_ = -1;
  TShortCut shortCut_ = scNone;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;
  TBasicActionLink link_;
};

class TMenu : public TComponent {
  KUV_CLASS(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  static void Publish(TPublisher<TMenu>& p);

  // The invisible root whose children are the menu's top items.
  TMenuItem* Items() const { return items_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);
  // Chooses the enabled, visible item whose shortcut is Key with Shift (after letting its
  // action update); true when one was found and enabled.
  bool IsShortCut(Word Key, TShiftState Shift);
  // Lets every linked action update itself.
  void UpdateItems();

  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TMenuItem* items_;
  TCustomImageList* images_ = nullptr;
};

// A form's menu bar (see TCustomForm::SetMenu).
class TMainMenu : public TMenu {
  KUV_CLASS(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

// A menu that opens at a point of the screen. Popup runs OnPopup (which may rebuild the
// items), lets the items' actions update, and leaves the menu open; the stand-in draws it
// not: a user's choice is an item's Click, which closes the menu.
class TPopupMenu : public TMenu {
  KUV_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
  static void Publish(TPublisher<TPopupMenu>& p);

  virtual void Popup(int X, int Y);
  // Whether a right click on the control opens the menu (default true).
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool Value) { autoPopup_ = Value; }
  // The control the menu was last opened for.
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* Value) { popupComponent_ = Value; }
  // Open since the last Popup, until an item is chosen or CloseMenu.
  bool IsOpen() const { return open_; }
  void CloseMenu() { open_ = false; }
  // Where it last opened, in screen coordinates.
  TPoint PopupPoint() const { return popupPoint_; }
  // Chooses a visible item of the open menu (at any depth): closes the menu, then Click.
  // False when the menu is closed or the item hidden or disabled.
  bool ChooseItem(TMenuItem* Item);

  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup(TObject* Sender);

 private:
  bool autoPopup_ = true;
  bool open_ = false;
  TComponent* popupComponent_ = nullptr;
  TPoint popupPoint_;
};

// Removes the '&' that marks the accelerator ("&Copy" -> "Copy"; "&&" stays one '&').
String StripHotkey(const String& Text);
