/*
 * Builds menu trees in which Insert and Remove always update a child vector and the child's parent
 * pointer together, and each item may follow a linked action whose changes are copied into it.
 * TMenu holds an invisible root item whose children are the top items; shortcut lookup, action
 * updates and popup choices walk down or up this tree.
 */
#include "vcl/menus.h"

#include <algorithm>

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), link_(this) {
  // Every change the action reports is copied into the item by ActionChanged.
  link_.OnChange = [this](TObject*) { ActionChanged(); };
}

TMenuItem::~TMenuItem() {
  link_.SetAction(nullptr);
  while (!items_.empty()) {
    TMenuItem* child = items_.back();
    Remove(child);
    // Children the menu item owns go with it; others only leave it.
    if (child->Owner() == this) delete child;
  }
  // Leaving the parent keeps its vector from holding a pointer to this freed item.
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Publish(TPublisher<TMenuItem>& p) {
  p.ObjectProp("Action", &TMenuItem::Action, &TMenuItem::SetAction);
  p.StrProp("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  p.BoolProp("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
  p.BoolProp("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
  p.StrProp("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  p.IntProp("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
  p.IntProp("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
  p.BoolProp("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
  p.EventProp("OnClick", &TMenuItem::OnClick, &TMenuItem::OnClick);
}

void TMenuItem::SetAction(TBasicAction* Value) {
  // The old action stops notifying this item and the new one starts, so Notification can drop the
  // link when it is freed.
  if (Value == link_.Action()) return;
  if (link_.Action()) link_.Action()->RemoveFreeNotification(this);
  link_.SetAction(Value);
  if (Value) Value->FreeNotification(this);
}

void TMenuItem::ActionChanged() {
  auto* action = dynamic_cast<TCustomAction*>(link_.Action());
  // Only a TCustomAction carries these properties; any other action leaves the item's own values
  // in place.
  if (!action) return;
  caption_ = action->Caption();
  hint_ = action->Hint();
  enabled_ = action->Enabled();
  checked_ = action->Checked();
  visible_ = action->Visible();
  imageIndex_ = action->ImageIndex();
  shortCut_ = action->ShortCut();
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == link_.Action()) link_.SetAction(nullptr);
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  // Removing first matters when the old parent is this item: Count shrinks before the clamp, so
  // moving the last of 3 items to index 3 clamps to 2 and it stays last.
  if (Item->parent_) Item->parent_->Remove(Item);
  Index = std::clamp(Index, 0, Count());
  items_.insert(items_.begin() + Index, Item);
  Item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(items_.begin(), items_.end(), Item);
  if (it == items_.end()) return;
  items_.erase(it);
  Item->parent_ = nullptr;
}

void TMenuItem::Delete(int Index) {
  // Unlike the destructor, Delete frees the item whatever its owner.
  if (Index < 0 || Index >= Count()) throw EMenuError("Menu index out of range");
  TMenuItem* item = items_[static_cast<size_t>(Index)];
  Remove(item);
  delete item;
}

void TMenuItem::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::FindShortCut(TShortCut ShortCut) {
  for (TMenuItem* item : items_) {
    // Depth first: an item is tested before its sub-items and before later siblings, and scNone
    // never matches.
    if (item->shortCut_ == ShortCut && ShortCut != scNone) return item;
    if (TMenuItem* found = item->FindShortCut(ShortCut)) return found;
  }
  return nullptr;
}

void TMenuItem::InitiateAction() { link_.Update(); }

void TMenuItem::Click() {
  if (!enabled_) return;
  // An OnClick of the item's own wins over its action.
  if (OnClick) {
    OnClick(this);
    return;
  }
  link_.Execute(this);
}

TComponent* TMenuItem::GetParentComponent() const {
  // Top items report the menu rather than its invisible root.
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
  if (auto* menu = dynamic_cast<TMenu*>(Value))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(Value))
    item->Add(this);
}

void TMenuItem::GetChildren(TGetChildProc Proc, TComponent* Root) {
  for (TMenuItem* item : items_)
    if (item->Owner() == Root) Proc(item);
}

// ---- TMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), items_(new TMenuItem(nullptr)) {
  // The root learns its menu so GetParentComponent of a top item gives the menu.
  items_->menu_ = this;
}

TMenu::~TMenu() {
  // Items the form owns stay alive; they only leave the menu.
  while (items_->Count() > 0) items_->Remove(items_->Items(items_->Count() - 1));
  // The root has no children left here, so its destructor frees none.
  delete items_;
  SetImages(nullptr);
}

void TMenu::Publish(TPublisher<TMenu>& p) {
  p.ObjectProp("Images", &TMenu::Images, &TMenu::SetImages);
}

void TMenu::SetImages(TCustomImageList* Value) {
  if (Value == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = Value;
  if (images_) images_->FreeNotification(this);
}

bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
  TShortCut shortCut = ::ShortCut(Key, Shift);
  if (shortCut == scNone) return false;
  TMenuItem* item = items_->FindShortCut(shortCut);
  if (!item) return false;
  // The action updates first so the checks below see its current state; the walk stops below the
  // root, which is never tested.
  item->InitiateAction();
  for (TMenuItem* i = item; i && i != items_; i = i->Parent())
    if (!i->Enabled() || !i->Visible()) return false;
  item->Click();
  return true;
}

void TMenu::UpdateItems() {
  std::vector<TMenuItem*> pending{items_};
  while (!pending.empty()) {
    TMenuItem* item = pending.back();
    pending.pop_back();
    item->InitiateAction();
    for (int i = 0; i < item->Count(); ++i) pending.push_back(item->Items(i));
  }
}

void TMenu::GetChildren(TGetChildProc Proc, TComponent* Root) { items_->GetChildren(Proc, Root); }

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

String StripHotkey(const String& Text) {
  String out;
  // A '&' is dropped and the next character kept, so "&Copy" gives "Copy" and "A&&B" gives "A&B";
  // a trailing '&' vanishes.
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&') {
      if (i + 1 < Text.size() && Text[i + 1] == '&') out += '&';
      ++i;
      if (i < Text.size() && Text[i] != '&') out += Text[i];
      continue;
    }
    out += Text[i];
  }
  return out;
}

// ---- TPopupMenu ----

void TPopupMenu::Publish(TPublisher<TPopupMenu>& p) {
  p.BoolProp("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
  p.EventProp("OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::OnPopup);
}

void TPopupMenu::DoPopup(TObject* Sender) {
  if (OnPopup) OnPopup(Sender);
}

void TPopupMenu::Popup(int X, int Y) {
  popupPoint_ = Point(X, Y);
  // OnPopup runs before UpdateItems so items it adds also get their actions updated.
  DoPopup(this);
  UpdateItems();
  open_ = true;
}

bool TPopupMenu::ChooseItem(TMenuItem* Item) {
  if (!open_ || !Item) return false;
  // Item and each ancestor below the root must be visible and enabled; reaching nil means Item is
  // not in this menu.
  for (TMenuItem* i = Item; i != Items(); i = i->Parent())
    if (!i || !i->Visible() || !i->Enabled()) return false;
  // The menu closes before Click, so a handler that calls Popup leaves it open.
  open_ = false;
  Item->Click();
  return true;
}
