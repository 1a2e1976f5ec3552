/*
 * Implements tool bars, list views and page controls; each keeps its own vector of children beside
 * the window parent chain. A TToolButton joins and leaves its TToolBar's buttons_ in SetParent and
 * follows a linked action through its TBasicActionLink. The bar lays out, paints and hit-tests its
 * buttons and turns a press and release into a Click or a drop-down menu. A TListView owns its
 * items and columns. Its mouse and key handlers set the items' selected and focused flags through
 * SelectOnly, SelectRange and MoveFocus, and topIndex_ picks the first painted row. A TTabSheet
 * registers with its TPageControl in SetParent, and the control shows only the active page.
 */
#include "vcl/comctrls.h"

#include <algorithm>

#include "rtl/lists.h"
#include "vcl/forms.h"
#include "vcl/menus.h"


// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner), link_(this) {
  // 23 by 22 matches the bar's default ButtonWidth and ButtonHeight.
  SetBounds(0, 0, 23, 22);
  // The link calls this on linking and on every change of the action.
  link_.OnChange = [this](TObject*) { ActionChanged(); };
}

TToolButton::~TToolButton() {
  // Releases the menu and action, then leaves the bar so it is out of buttons_ before it is gone.
  SetDropdownMenu(nullptr);
  link_.SetAction(nullptr);
  SetParent(nullptr);
}

void TToolButton::Publish(TPublisher<TToolButton>& p) {
  p.ObjectProp("Action", &TToolButton::Action, &TToolButton::SetAction);
  p.IntProp("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.StrProp("Hint", &TToolButton::Hint, &TToolButton::SetHint);
}

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Leaves the old bar's buttons_ before the parent changes, and clears the bar's pressed button if
// it is this one. It then joins the new bar's list at the end and re-lays that bar. A parent that
// is not a TToolBar keeps no list.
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
  // A style change alters widths, so the bar is laid out again.
  if (TToolBar* bar = ToolBar()) bar->ArrangeButtons();
}

// Swaps the free-notification registration, so Notification can unlink a destroyed action.
void TToolButton::SetAction(TBasicAction* Value) {
  if (Value == link_.Action()) return;
  if (link_.Action()) link_.Action()->RemoveFreeNotification(this);
  link_.SetAction(Value);
  if (Value) Value->FreeNotification(this);
}

// Follows only a TCustomAction. The caption goes through SetCaption; the hint, image and down
// state are stored directly and shown by the final Invalidate. Enabled and Visible are set only
// when they differ.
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
  // Disabled buttons, separators and dividers ignore clicks. An OnClick handler takes the place of
  // the action; otherwise the action runs with this button as its ActionComponent.
  if (!Enabled() || style_ == tbsSeparator || style_ == tbsDivider) return;
  if (OnClick) {
    OnClick(this);
    return;
  }
  link_.Execute(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  TControl::Notification(AComponent, Operation);
  // Clears references to a destroyed action or menu.
  if (Operation == opRemove && AComponent == link_.Action()) link_.SetAction(nullptr);
  if (Operation == opRemove && AComponent == dropdownMenu_) dropdownMenu_ = nullptr;
}

void TToolButton::SetDropdownMenu(TPopupMenu* Value) {
  if (Value == dropdownMenu_) return;
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = Value;
  if (dropdownMenu_) dropdownMenu_->FreeNotification(this);
}

bool TToolButton::CheckMenuDropdown() {
  // The menu opens under the button's bottom-left corner, converted to screen coordinates through
  // the parent when there is one.
  if (!dropdownMenu_ || !Enabled()) return false;
  TPoint p = Parent() ? Parent()->ClientToScreen(Point(Left(), Top() + Height())) : Point(Left(), Top() + Height());
  dropdownMenu_->SetPopupComponent(this);
  dropdownMenu_->Popup(p.x, p.y);
  return true;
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

void TToolBar::SetShowCaptions(bool Value) {
  if (showCaptions_ == Value) return;
  showCaptions_ = Value;
  ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
  int x = 0;
  // With captions, buttons are as wide as the widest caption needs and as tall as an image
  // with a line of text under it.
  int width = buttonWidth_, height = buttonHeight_;
  // TextWidth needs the bar's font on the canvas first. Each caption, with its hotkey marker
  // stripped, needs 8 pixels more; ButtonWidth 23 and a 40-pixel caption give 48-pixel buttons.
  if (showCaptions_) {
    Canvas()->Font()->Assign(Font());
    for (TToolButton* button : buttons_)
      if (button->Visible() && button->Style() != tbsSeparator && button->Style() != tbsDivider)
        width = std::max(width, Canvas()->TextWidth(StripHotkey(button->Caption())) + 8);
    height = std::max(height, buttonHeight_ + Canvas()->TextHeight("Wg"));
  }
  for (TToolButton* button : buttons_) {
    if (!button->Visible()) continue;
    bool separator = button->Style() == tbsSeparator || button->Style() == tbsDivider;
    // Separators and dividers are 8 wide; drop-down buttons add kDropDownArrowWidth. Hidden
    // buttons take no space, and the others sit left to right, 2 pixels from the top.
    int w = separator ? 8 : width + (button->Style() == tbsDropDown ? kDropDownArrowWidth : 0);
    button->SetBounds(x, 2, w, separator ? buttonHeight_ : height);
    x += w;
  }
  // The bar only grows to fit captions; it is never shrunk here.
  if (showCaptions_ && height + 4 > Height()) SetHeight(height + 4);
  Invalidate();
}

// First visible button whose bounds, in the bar's client coordinates, contain Pos.
TToolButton* TToolBar::ButtonAt(const TPoint& Pos) const {
  for (TToolButton* button : buttons_) {
    if (!button->Visible()) continue;
    RECT r = button->BoundsRect();
    if (PtInRect(&r, Pos)) return button;
  }
  return nullptr;
}

void TToolBar::UpdateButtons() {
  // Walks a copy, so changes to buttons_ during the loop do not disturb it.
  std::vector<TToolButton*> buttons = buttons_;
  for (TToolButton* button : buttons) button->InitiateAction();
}

void TToolBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  TToolButton* button = Button == mbLeft ? ButtonAt(TPoint{X, Y}) : nullptr;
  // Only a left press on an enabled button is remembered; any other press clears pressed_.
  pressed_ = button && button->Enabled() ? button : nullptr;
}

void TToolBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TToolButton* pressed = pressed_;
  pressed_ = nullptr;
  // A click is a press and a release over the same button; on a drop-down button's arrow it
  // opens the button's menu.
  if (!pressed || ButtonAt(TPoint{X, Y}) != pressed) return;
  // A release on the right kDropDownArrowWidth pixels of a drop-down button opens its menu.
  // Without a menu, or while disabled, CheckMenuDropdown returns false and the button clicks
  // instead.
  if (pressed->Style() == tbsDropDown && X >= pressed->Left() + pressed->Width() - kDropDownArrowWidth &&
      pressed->CheckMenuDropdown())
    return;
  pressed->Click();
}

void TToolBar::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(ClientRect());
  for (TToolButton* button : buttons_) {
    if (!button->Visible() || button->Style() == tbsSeparator) continue;
    TRect r = button->BoundsRect();
    // Buttons carry their image, centred, in the shadow colour while disabled; an enabled
    // button without an image shows a grey square in its place.
    int arrow = button->Style() == tbsDropDown ? kDropDownArrowWidth : 0;
    // With captions the image keeps the top ButtonHeight pixels and the text goes below. The image
    // place is inset 4 pixels at the sides and 3 at top and bottom, and leaves out the arrow.
    int imageBottom = showCaptions_ ? r.top + buttonHeight_ - 3 : r.bottom - 3;
    TRect place{r.left + 4, r.top + 3, r.right - arrow - 4, imageBottom};
    TBitmap* image = images_ ? images_->Image(button->ImageIndex()) : nullptr;
    if (image && !image->Empty()) {
      images_->Draw(canvas, (place.left + place.right - image->Width()) / 2,
                    (place.top + place.bottom - image->Height()) / 2, button->ImageIndex(), button->Enabled());
    } else if (button->Enabled()) {
      canvas->Brush()->SetColor(clBtnShadow);
      canvas->FillRect(place);
    }
    if (arrow) {
      // A small downward triangle in the arrow part.
      canvas->Brush()->SetColor(button->Enabled() ? clWindowText : clBtnShadow);
      int cx = r.right - arrow / 2, cy = (r.top + r.bottom) / 2;
      // Three one-pixel rows, 7, 5 and 3 pixels wide, centred on cx.
      for (int i = 0; i < 3; ++i) canvas->FillRect(TRect{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i});
    }
    if (showCaptions_) {
      canvas->Brush()->SetColor(clBtnFace);
      canvas->Font()->Assign(Font());
      canvas->Font()->SetColor(button->Enabled() ? clWindowText : clBtnShadow);
      String text = StripHotkey(button->Caption());
      // Centred over the part of the button left of the arrow, one pixel under the image area.
      int tx = r.left + (r.right - arrow - r.left - canvas->TextWidth(text)) / 2;
      canvas->TextOut(tx, imageBottom + 1, text);
    }
  }
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

// ---- TListColumn / TListColumns ----

void TListColumn::SetCaption(const String& Value) {
  // Every column setter repaints the whole view.
  caption_ = Value;
  view_->Invalidate();
}

void TListColumn::SetWidth(int Value) {
  // Negative widths are stored as 0.
  width_ = std::max(Value, 0);
  view_->Invalidate();
}

int TListColumn::Index() const {
  const auto& list = view_->Columns()->columns_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TListColumn* TListColumns::Add() {
  // The list owns its columns and deletes them in Clear.
  columns_.push_back(new TListColumn(view_));
  view_->Invalidate();
  return columns_.back();
}

TListColumn* TListColumns::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return columns_[static_cast<size_t>(Index)];
}

void TListColumns::Clear() {
  for (TListColumn* c : columns_) delete c;
  columns_.clear();
  view_->Invalidate();
}

// ---- TListItem ----

TListView* TListItem::ListView() const { return owner_->view_; }

int TListItem::Index() const { return owner_->IndexOf(this); }

void TListItem::SetCaption(const String& Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  ListView()->Invalidate();
}

// Other items are deselected through their own SetSelected, so OnChange fires once for each item
// that changed.
void TListItem::SetSelected(bool Value) {
  if (selected_ == Value) return;
  TListView* view = ListView();
  // A view without multiple selection has at most one selected item.
  if (Value && !view->MultiSelect())
    for (TListItem* other : owner_->items_)
      if (other != this && other->selected_) other->SetSelected(false);
  selected_ = Value;
  view->ItemStateChanged(this);
}

void TListItem::SetFocused(bool Value) {
  if (focused_ == Value) return;
  // At most one item is focused, whatever the selection mode.
  if (Value)
    for (TListItem* other : owner_->items_)
      if (other != this && other->focused_) other->SetFocused(false);
  focused_ = Value;
  ListView()->ItemStateChanged(this);
}

void TListItem::MakeVisible(bool PartialOK) {
  TListView* view = ListView();
  int index = Index();
  int rows = std::max(view->VisibleRowCount(), 1);
  // The view scrolls by whole rows, so a partly shown last row is scrolled in either way.
  (void)PartialOK;
  // Scrolls as little as needed. With 10 rows, topIndex 0 and index 14, topIndex becomes 5 and the
  // item is the last row shown; an item above the top becomes the top row.
  if (index < view->topIndex_)
    view->topIndex_ = index;
  else if (index >= view->topIndex_ + rows)
    view->topIndex_ = index - rows + 1;
  view->Invalidate();
}

TRect TListItem::DisplayRect(TDisplayCode Code) const {
  TListView* view = ListView();
  // Rows stack under the header from topIndex_, so items above the top get a negative top.
  int top = view->HeaderHeight() + (Index() - view->topIndex_) * view->RowHeight();
  TRect row{0, top, view->ClientWidth(), top + view->RowHeight()};
  // drBounds, and drSelectBounds with RowSelect, give the whole row. drIcon gives an empty
  // rectangle. Other codes give the first column's cell, or the client width when there are no
  // columns.
  if (Code == drBounds || (Code == drSelectBounds && view->RowSelect())) return row;
  int cell = view->Columns()->Count() > 0 ? view->Columns()->Items(0)->Width() : view->ClientWidth();
  if (Code == drIcon) return TRect{0, top, 0, row.bottom};
  return TRect{0, top, std::min(cell, row.right), row.bottom};
}

void TListItem::Delete() { owner_->Delete(Index()); }

// ---- TListItems ----

TListItems::~TListItems() {
  // The item list owns its items.
  for (TListItem* item : items_) delete item;
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int Index) {
  // Index is clamped to 0..Count, so an out-of-range position inserts at the nearer end.
  Index = std::clamp(Index, 0, Count());
  auto* item = new TListItem(this);
  items_.insert(items_.begin() + Index, item);
  view_->Invalidate();
  return item;
}

void TListItems::Delete(int Index) {
  TListItem* item = Item(Index);
  // The view drops its anchor or pending-click reference before the item is freed.
  view_->ItemRemoving(item);
  items_.erase(items_.begin() + Index);
  delete item;
  view_->Invalidate();
}

void TListItems::Clear() {
  BeginUpdate();
  while (!items_.empty()) Delete(Count() - 1);
  // The next fill starts scrolled to the first row.
  view_->topIndex_ = 0;
  EndUpdate();
}

TListItem* TListItems::Item(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return items_[static_cast<size_t>(Index)];
}

int TListItems::IndexOf(const TListItem* Value) const {
  auto it = std::find(items_.begin(), items_.end(), Value);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TListItems::BeginUpdate() { ++updateCount_; }

void TListItems::EndUpdate() {
  // An EndUpdate at count zero is ignored; the outermost one repaints.
  if (updateCount_ > 0 && --updateCount_ == 0) view_->Invalidate();
}

// ---- TListView ----

TListView::TListView(TComponent* AOwner)
    : TCustomControl(AOwner), items_(new TListItems(this)), columns_(new TListColumns(this)) {
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetColor(clWindow);
}

TListView::~TListView() {
  // OnChange is cleared before the items and columns are deleted.
  OnChange = nullptr;
  delete items_;
  items_ = nullptr;
  delete columns_;
  columns_ = nullptr;
}

void TListView::SetViewStyle(TViewStyle Value) {
  viewStyle_ = Value;
  Invalidate();
}

void TListView::SetShowColumnHeaders(bool Value) {
  showColumnHeaders_ = Value;
  Invalidate();
}

void TListView::SetMultiSelect(bool Value) {
  if (multiSelect_ == Value) return;
  multiSelect_ = Value;
  // Turning multiple selection off keeps only the first selected item.
  if (!Value) {
    TListItem* first = Selected();
    for (TListItem* item : items_->items_)
      if (item != first) item->SetSelected(false);
  }
}

void TListView::SetRowSelect(bool Value) {
  rowSelect_ = Value;
  Invalidate();
}

void TListView::SetHideSelection(bool Value) {
  hideSelection_ = Value;
  Invalidate();
}

int TListView::RowHeight() const {
  // The font height's absolute value, at least 8, plus 6 pixels: height -11 gives 17-pixel rows.
  return std::max(Font()->Height() < 0 ? -Font()->Height() : Font()->Height(), 8) + 6;
}

// The header is 20 pixels tall only in report style with headers shown.
int TListView::HeaderHeight() const { return viewStyle_ == vsReport && showColumnHeaders_ ? 20 : 0; }

// Counts whole rows only; a partly shown row is not counted.
int TListView::VisibleRowCount() const { return std::max(ClientHeight() - HeaderHeight(), 0) / RowHeight(); }

TListItem* TListView::TopItem() const {
  return topIndex_ < items_->Count() ? items_->Item(topIndex_) : nullptr;
}

void TListView::Scroll(int, int DY) {
  // Only DY counts, in whole rows truncated toward zero. topIndex_ stays within
  // 0..Count-VisibleRowCount: with 50 items and 10 visible rows, topIndex 38 plus three rows gives
  // 40.
  int rows = DY / RowHeight();
  topIndex_ = std::clamp(topIndex_ + rows, 0, std::max(items_->Count() - VisibleRowCount(), 0));
  Invalidate();
}

TListItem* TListView::Selected() const {
  for (TListItem* item : items_->items_)
    if (item->selected_) return item;
  return nullptr;
}

// Value becomes the only selected item; nil clears the selection.
void TListView::SetSelected(TListItem* Value) { SelectOnly(Value); }

int TListView::SelCount() const {
  int n = 0;
  for (TListItem* item : items_->items_) n += item->selected_ ? 1 : 0;
  return n;
}

TListItem* TListView::ItemFocused() const {
  for (TListItem* item : items_->items_)
    if (item->focused_) return item;
  return nullptr;
}

void TListView::SetItemFocused(TListItem* Value) {
  if (Value)
    Value->SetFocused(true);
  else if (TListItem* focused = ItemFocused())
    focused->SetFocused(false);
}

TListItem* TListView::GetItemAt(int X, int Y) const {
  // Without RowSelect only the first column's cell hits: with a 100-pixel first column, X 150
  // returns nil.
  if (Y < HeaderHeight() || X < 0 || X >= ClientWidth()) return nullptr;
  int index = topIndex_ + (Y - HeaderHeight()) / RowHeight();
  if (index < 0 || index >= items_->Count()) return nullptr;
  TListItem* item = items_->Item(index);
  if (!rowSelect_ && X >= item->DisplayRect(drLabel).right) return nullptr;
  return item;
}

TListItem* TListView::GetNextItem(TListItem* StartItem, TSearchDirection Direction, TItemStates States) const {
  bool up = Direction == sdAbove;
  int step = up ? -1 : 1;
  // Starts next to StartItem in the search direction, or at the first or last item without one.
  // States narrows the search to selected and/or focused items; with neither state, the next item
  // is returned.
  int from = StartItem ? StartItem->Index() + step : up ? items_->Count() - 1 : 0;
  for (int i = from; i >= 0 && i < items_->Count(); i += step) {
    TListItem* item = items_->Item(i);
    if (States.Contains(isSelected) && !item->selected_) continue;
    if (States.Contains(isFocused) && !item->focused_) continue;
    return item;
  }
  return nullptr;
}

void TListView::ClearSelection() {
  // Walks a copy, since OnChange handlers run during the loop.
  for (TListItem* item : std::vector<TListItem*>(items_->items_)) item->SetSelected(false);
}

void TListView::SelectAll() {
  if (!multiSelect_) return;
  for (TListItem* item : std::vector<TListItem*>(items_->items_)) item->SetSelected(true);
}

void TListView::ItemStateChanged(TListItem* Item) {
  Invalidate();
  if (OnChange) OnChange(this, Item, ctState);
}

void TListView::ItemRemoving(TListItem* Item) {
  if (anchor_ == Item) anchor_ = nullptr;
  if (pendingSingle_ == Item) pendingSingle_ = nullptr;
}

void TListView::SelectOnly(TListItem* Item) {
  for (TListItem* item : std::vector<TListItem*>(items_->items_))
    if (item != Item) item->SetSelected(false);
  if (Item) Item->SetSelected(true);
}

void TListView::SelectRange(int From, int To, bool Keep) {
  // The range is inclusive in either order; Keep leaves items outside it as they were.
  if (From > To) std::swap(From, To);
  for (int i = 0; i < items_->Count(); ++i) {
    bool inside = i >= From && i <= To;
    if (inside)
      items_->Item(i)->SetSelected(true);
    else if (!Keep)
      items_->Item(i)->SetSelected(false);
  }
}

void TListView::PressItem(int X, int Y, TShiftState Shift) {
  pendingSingle_ = nullptr;
  TListItem* item = GetItemAt(X, Y);
  // Ctrl and Shift count only with MultiSelect.
  bool ctrl = multiSelect_ && Shift.Contains(ssCtrl);
  bool shift = multiSelect_ && Shift.Contains(ssShift);
  if (!item) {
    // A press on empty space clears the selection unless Ctrl is held.
    if (!ctrl) ClearSelection();
    return;
  }
  if (shift) {
    // Shift selects from the anchor, or item 0 without one, to the pressed item.
    int from = anchor_ ? anchor_->Index() : 0;
    SelectRange(from, item->Index(), ctrl);
  } else if (ctrl) {
    item->SetSelected(!item->Selected());
    anchor_ = item;
  } else {
    // A plain press on one of several selected items is deferred in pendingSingle_, so a drag
    // keeps the selection; MouseUp or DoEndDrag later reduces it to that item.
    if (item->Selected() && SelCount() > 1)
      pendingSingle_ = item;
    else
      SelectOnly(item);
    anchor_ = item;
  }
  item->SetFocused(true);
  item->MakeVisible(false);
}

void TListView::WndProc(TMessage& Message) {
  // At design time presses go straight to the base handler.
  if (Message.Msg == WM_LBUTTONDOWN && !ComponentState().Contains(csDesigning)) {
    if (CanFocus() && !Focused()) SetFocus();
    int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
    TShiftState shift = KeysToShiftState(Message.WParam);
    // A press in the report header only raises OnColumnClick and selects nothing.
    if (viewStyle_ == vsReport && y < HeaderHeight()) {
      if (columnClick_ && OnColumnClick) OnColumnClick(this);
      return;
    }
    PressItem(x, y, shift);
    pressPos_ = ClientToScreen(Point(x, y));
    // In automatic drag mode the base handler is skipped, so MouseDown is called here.
    // BeginDrag(false) then waits for the mouse to move; a press on empty space starts no drag.
    if (DragMode() == dmAutomatic) {
      // The press selects as it does without dragging; a drag starts once the mouse moves.
      if (GetItemAt(x, y)) {
        MouseDown(mbLeft, shift, x, y);
        BeginDrag(false);
      }
      return;
    }
  }
  TCustomControl::WndProc(Message);
}

void TListView::Dispatch(TMessage& Message) {
  // The selection's colours depend on the focus.
  if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) Invalidate();
  TCustomControl::Dispatch(Message);
}

void TListView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // Completes a deferred plain click: the pressed item becomes the only selected one.
  if (Button == mbLeft && pendingSingle_) {
    TListItem* item = pendingSingle_;
    pendingSingle_ = nullptr;
    SelectOnly(item);
  }
}

void TListView::DoEndDrag(TObject* Target, int X, int Y) {
  // A press on a selected item that ended without leaving its place was a click after all.
  if (pendingSingle_ && !Target) {
    TPoint p = Mouse->CursorPos();
    int threshold = Mouse->DragThreshold();
    // Within DragThreshold of the press point on both axes counts as not moved.
    if (std::abs(p.x - pressPos_.x) < threshold && std::abs(p.y - pressPos_.y) < threshold)
      SelectOnly(pendingSingle_);
  }
  pendingSingle_ = nullptr;
  TCustomControl::DoEndDrag(Target, X, Y);
}

void TListView::MoveFocus(int Index, TShiftState Shift) {
  if (items_->Count() == 0) return;
  // Clamping stops the keys at the first or last item.
  Index = std::clamp(Index, 0, items_->Count() - 1);
  TListItem* item = items_->Item(Index);
  // Shift extends from the anchor, and Ctrl with it keeps the rest. Ctrl alone moves only the
  // focus. Otherwise the item becomes the single selection and the new anchor.
  if (Shift.Contains(ssShift) && multiSelect_) {
    SelectRange(anchor_ ? anchor_->Index() : Index, Index, Shift.Contains(ssCtrl));
  } else if (!Shift.Contains(ssCtrl) || !multiSelect_) {
    SelectOnly(item);
    anchor_ = item;
  }
  item->SetFocused(true);
  item->MakeVisible(false);
}

void TListView::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  TListItem* focused = ItemFocused();
  int current = focused ? focused->Index() : -1;
  // Page keys move one row less than a page, at least one.
  int page = std::max(VisibleRowCount() - 1, 1);
  switch (Key) {
    // With no focused item, current is -1, so Up and Down both go to item 0.
    case VK_UP: MoveFocus(current < 0 ? 0 : current - 1, Shift); break;
    case VK_DOWN: MoveFocus(current + 1, Shift); break;
    case VK_HOME: MoveFocus(0, Shift); break;
    case VK_END: MoveFocus(items_->Count() - 1, Shift); break;
    case VK_PRIOR: MoveFocus(current - page, Shift); break;
    case VK_NEXT: MoveFocus(current + page, Shift); break;
    case VK_SPACE:
      if (focused && Shift.Contains(ssCtrl) && multiSelect_) focused->SetSelected(!focused->Selected());
      else if (focused && !focused->Selected()) SelectOnly(focused);
      break;
    // Other keys skip the shared handling.
    default: return;
  }
}

void TListView::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(ClientRect());
  canvas->Font()->Assign(Font());
  int header = HeaderHeight();
  if (header) {
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(TRect{0, 0, ClientWidth(), header});
    int x = 0;
    for (int i = 0; i < columns_->Count(); ++i) {
      TListColumn* column = columns_->Items(i);
      canvas->Brush()->SetColor(clBtnFace);
      canvas->Font()->SetColor(clWindowText);
      canvas->TextRect(TRect{x, 0, x + column->Width(), header - 1}, x + 4, 3, column->Caption());
      canvas->Brush()->SetColor(clBtnShadow);
      canvas->FillRect(TRect{x + column->Width() - 1, 0, x + column->Width(), header});
      x += column->Width();
    }
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FillRect(TRect{0, header - 1, ClientWidth(), header});
  }
  bool focused = Focused();
  for (int i = topIndex_; i < items_->Count(); ++i) {
    TListItem* item = items_->Item(i);
    TRect row = item->DisplayRect(drBounds);
    // Stops at the first row below the client area.
    if (row.top >= ClientHeight()) break;
    TRect label = item->DisplayRect(drLabel);
    // Without RowSelect only the caption's width plus 6 pixels is filled, limited to the first
    // column's cell.
    TRect fill = rowSelect_ ? row : TRect{label.left, label.top, std::min(label.left + canvas->TextWidth(item->Caption()) + 6, label.right), label.bottom};
    bool shown = item->Selected() && (focused || !hideSelection_);
    // A selected item is highlighted while the view has focus, drawn in button face when unfocused
    // and HideSelection is false, and not marked otherwise.
    TColor back = !shown ? Color() : focused ? clHighlight : clBtnFace;
    canvas->Brush()->SetColor(back);
    canvas->FillRect(fill);
    canvas->Font()->SetColor(shown && focused ? clHighlightText : clWindowText);
    canvas->TextRect(TRect{label.left, label.top, label.right, label.bottom}, label.left + 3, label.top + 2, item->Caption());
    if (shown && rowSelect_) {
      // TextRect filled the caption's cell; the rest of the row keeps the highlight.
      canvas->FillRect(TRect{label.right, row.top, row.right, row.bottom});
    }
  }
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clBtnFace);
  // Hidden until its page control makes it the active page.
  SetVisible(false);
}

TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) { SetParent(Value); }

void TTabSheet::SetParent(TWinControl* AParent) {
  // Leaves the old control's list first, and joins the new one only when the parent is a
  // TPageControl.
  if (pageControl_) pageControl_->RemovePage(this);
  TCustomControl::SetParent(AParent);
  if (auto* pages = dynamic_cast<TPageControl*>(AParent)) pages->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& list = pageControl_->pages_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TTabSheet::SetText(const String& Value) {
  TCustomControl::SetText(Value);
  if (pageControl_) pageControl_->Invalidate();
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

// ---- TPageControl ----

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 289, 193);
  SetColor(clBtnFace);
  SetTabStop(true);
}

TPageControl::~TPageControl() {
  while (!pages_.empty()) pages_.back()->SetParent(nullptr);
}

TTabSheet* TPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount()) ListIndexError(Index);
  return pages_[static_cast<size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page) {
  pages_.push_back(Page);
  Page->pageControl_ = this;
  PlacePages();
  // The first page inserted becomes active; later pages stay hidden until chosen.
  if (!activePage_) SetActivePage(Page);
  else Page->SetVisible(false);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  int index = Page->PageIndex();
  pages_.erase(std::remove(pages_.begin(), pages_.end(), Page), pages_.end());
  Page->pageControl_ = nullptr;
  // When the active page leaves, the page now at its index becomes active, or the last one.
  // Removing active page 1 of 3 activates the former page 2; removing the last activates the new
  // last. During destruction no page is activated.
  if (activePage_ == Page) {
    activePage_ = nullptr;
    if (!pages_.empty() && !ComponentState().Contains(csDestroying))
      SetActivePage(pages_[static_cast<size_t>(std::min(index, PageCount() - 1))]);
  }
  Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  // Pages of other controls are ignored. The new page is shown and raised before the old one is
  // hidden.
  if (Value && Value->PageControl() != this) return;
  if (Value == activePage_) return;
  TTabSheet* old = activePage_;
  activePage_ = Value;
  if (Value) {
    Value->SetVisible(true);
    Value->BringToFront();
  }
  if (old) old->SetVisible(false);
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value) {
  // An out-of-range index leaves no active page and hides the current one.
  SetActivePage(Value >= 0 && Value < PageCount() ? pages_[static_cast<size_t>(Value)] : nullptr);
}

// Aligned children fill the area below the tab row.
TRect TPageControl::AlignRect() { return TRect{0, kTabHeight, Width(), Height()}; }

void TPageControl::BoundsChanged() {
  TCustomControl::BoundsChanged();
  PlacePages();
}

void TPageControl::PlacePages() {
  // Every page gets the area below the tabs, inset 2 pixels, never with a negative size.
  TRect r = TRect{2, kTabHeight + 2, std::max(Width() - 2, 2), std::max(Height() - 2, kTabHeight + 2)};
  for (TTabSheet* page : pages_) page->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Tabs run left to right from x 2, each 12 pixels wider than its stripped caption; an index out of
// range gives an empty rectangle.
TRect TPageControl::TabRect(int Index) {
  Canvas()->Font()->Assign(Font());
  int x = 2;
  for (int i = 0; i < PageCount(); ++i) {
    int w = Canvas()->TextWidth(StripHotkey(pages_[static_cast<size_t>(i)]->Caption())) + 12;
    if (i == Index) return TRect{x, 2, x + w, kTabHeight};
    x += w;
  }
  return TRect{0, 0, 0, 0};
}

int TPageControl::IndexOfTabAt(int X, int Y) {
  for (int i = 0; i < PageCount(); ++i) {
    RECT r = TabRect(i);
    if (PtInRect(&r, Point(X, Y))) return i;
  }
  return -1;
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int index = IndexOfTabAt(X, Y);
  // Clicking the active tab or empty space does nothing.
  if (index < 0 || pages_[static_cast<size_t>(index)] == activePage_) return;
  bool allow = true;
  // OnChanging can veto by clearing allow; OnChange fires only after the page changed.
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  SetActivePageIndex(index);
  if (CanFocus()) SetFocus();
  if (OnChange) OnChange(this);
}

void TPageControl::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(clBtnFace);
  canvas->FillRect(ClientRect());
  // The frame round the pages.
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->FillRect(TRect{0, kTabHeight, Width(), kTabHeight + 1});
  canvas->FillRect(TRect{0, kTabHeight, 1, Height()});
  canvas->FillRect(TRect{Width() - 1, kTabHeight, Width(), Height()});
  canvas->FillRect(TRect{0, Height() - 1, Width(), Height()});
  canvas->Font()->Assign(Font());
  for (int i = 0; i < PageCount(); ++i) {
    TRect r = TabRect(i);
    bool active = pages_[static_cast<size_t>(i)] == activePage_;
    // The active tab is drawn 2 pixels larger on each side and one pixel lower, over the frame
    // line.
    if (active) r = TRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FillRect(TRect{r.left, r.top, r.right, r.top + 1});
    canvas->FillRect(TRect{r.left, r.top, r.left + 1, r.bottom});
    canvas->FillRect(TRect{r.right - 1, r.top, r.right, r.bottom});
    canvas->Brush()->SetColor(clBtnFace);
    TRect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom};
    canvas->Font()->SetColor(clWindowText);
    canvas->TextRect(inside, inside.left + 5, inside.top + 2, StripHotkey(pages_[static_cast<size_t>(i)]->Caption()));
  }
}
