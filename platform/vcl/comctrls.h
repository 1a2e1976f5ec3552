// Common controls drawn by the class library.
//
// Tool bars: TToolBar, a windowed control that lays its TToolButtons out from the left, and
// the buttons, which show an image of the bar's image list (and their caption with
// ShowCaptions), may be linked to an action, and run it (or their OnClick) when clicked with
// the mouse. Disabled buttons ignore the mouse. A tbsDropDown button has an arrow part on its
// right: a click there opens its DropdownMenu under the button, a click on the rest is Click.
//
// List views: TListView in report style, one row per item, with selection by mouse and keys
// as a user knows it (see TListView). Page controls: TPageControl with its TTabSheets, tabs
// along the top; a click on a tab shows its page.
#pragma once

#include <vector>

#include "vcl/actnlist.h"
#include "vcl/controls.h"

class TToolBar;
class TPopupMenu;
class TListView;
class TListItems;
class TPageControl;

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
  // The menu a tbsDropDown button opens from its arrow.
  TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
  void SetDropdownMenu(TPopupMenu* Value);
  // Opens the drop-down menu under the button; false without one.
  bool CheckMenuDropdown();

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
  TPopupMenu* dropdownMenu_ = nullptr;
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
  // Buttons show their captions under the image; buttons widen to their caption.
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool Value);
  // Width of a drop-down button's arrow part.
  static constexpr int kDropDownArrowWidth = 12;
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
  bool showCaptions_ = false;
};

// ---- List views ----

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TItemState { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = TSet<TItemState>;
// Rows have no left or right neighbours, so only the vertical directions are named (sdLeft and
// sdRight would clash with names of the package's own scroll directions).
enum TSearchDirection { sdAbove = 2, sdBelow = 3, sdAll = 4 };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
class TListItem;
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;

class TListColumn : public TPersistent {
  KUV_CLASS(TListColumn, TPersistent)
 public:
  explicit TListColumn(TListView* AOwner) : view_(AOwner) {}
  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value);
  int Width() const { return width_; }
  void SetWidth(int Value);
  int Index() const;

 private:
  TListView* view_;
  String caption_;
  int width_ = 50;
};

class TListColumns : public TPersistent {
  KUV_CLASS(TListColumns, TPersistent)
 public:
  explicit TListColumns(TListView* AOwner) : view_(AOwner) {}
  ~TListColumns() override { Clear(); }
  TListColumn* Add();
  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* Items(int Index) const;
  TListColumn* operator[](int Index) const { return Items(Index); }
  void Clear();

 private:
  friend class TListColumn;
  TListView* view_;
  std::vector<TListColumn*> columns_;
};

// One row of a list view: its caption and the pointer it carries, and its state in the view.
// Setting Selected or Focused changes the view as a click would (OnChange follows).
class TListItem : public TPersistent {
  KUV_CLASS(TListItem, TPersistent)
 public:
  explicit TListItem(TListItems* AOwner) : owner_(AOwner) {}
  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value);
  void* Data() const { return data_; }
  void SetData(void* Value) { data_ = Value; }
  bool Selected() const { return selected_; }
  void SetSelected(bool Value);
  bool Focused() const { return focused_; }
  void SetFocused(bool Value);
  int Index() const;
  TListItems* Owner() const { return owner_; }
  TListView* ListView() const;
  // Scrolls the view so that the item shows (PartialOK: a partly shown row is enough).
  void MakeVisible(bool PartialOK);
  // Where the item is drawn, in the view's client coordinates (bounds: the whole row; label:
  // the caption's cell).
  TRect DisplayRect(TDisplayCode Code) const;
  // Frees the item (it leaves the list).
  void Delete();

 private:
  friend class TListView;
  friend class TListItems;
  TListItems* owner_;
  String caption_;
  void* data_ = nullptr;
  bool selected_ = false;
  bool focused_ = false;
};

class TListItems : public TPersistent {
  KUV_CLASS(TListItems, TPersistent)
 public:
  explicit TListItems(TListView* AOwner) : view_(AOwner) {}
  ~TListItems() override;
  TListView* Owner() const { return view_; }
  TListItem* Add();
  TListItem* Insert(int Index);
  void Clear();
  void Delete(int Index);
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError outside 0..Count-1.
  TListItem* Item(int Index) const;
  TListItem* operator[](int Index) const { return Item(Index); }
  int IndexOf(const TListItem* Value) const;
  // Painting waits for the matching EndUpdate; selection and OnChange go on as usual.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

 private:
  friend class TListItem;
  friend class TListView;
  TListView* view_;
  std::vector<TListItem*> items_;
  int updateCount_ = 0;
};

// A list of items in rows (report style: under optional column headers).
//
// Mouse: a left click on an item selects it alone and focuses it; with MultiSelect, Ctrl+click
// toggles the item and Shift+click selects the range from the last clicked item (Ctrl+Shift
// adds the range). A click on an item that is already part of a multiple selection keeps the
// selection until the button goes up without a drag, so that the selection can be dragged.
// A click below the items clears the selection (not with Ctrl). With DragMode dmAutomatic a
// press on an item also starts a drag of the view once the mouse moves past the threshold.
// Keys: Up, Down, Home, End, PageUp, PageDown move the focus and select the focused item
// alone; with Shift they select the range from the anchor; with Ctrl they move only the focus;
// Ctrl+Space toggles the focused item. Every change of an item's selected or focused state
// raises OnChange(item, ctState) for that item.
// Painting: the client area in clWindow, selected rows in clHighlight with clHighlightText
// while the view has the focus, and in clBtnFace when it has not and HideSelection is off;
// RowSelect highlights the whole row, else only the caption.
class TListView : public TCustomControl {
  KUV_CLASS(TListView, TCustomControl)
 public:
  explicit TListView(TComponent* AOwner);
  ~TListView() override;

  TListItems* Items() const { return items_; }
  TListColumns* Columns() const { return columns_; }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle Value);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool Value);
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool Value) { columnClick_ = Value; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool Value);
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool Value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool Value);

  // The first selected item, or nil; setting it selects that item alone (nil: none).
  TListItem* Selected() const;
  void SetSelected(TListItem* Value);
  int SelCount() const;
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* Value);
  // The item at a client point (for RowSelect anywhere on its row, else on its caption's
  // cell), or nil.
  TListItem* GetItemAt(int X, int Y) const;
  // The next item after StartItem (nil: from the start; sdAbove: before it, from the end) that
  // has all of States.
  TListItem* GetNextItem(TListItem* StartItem, TSearchDirection Direction, TItemStates States) const;
  void ClearSelection();
  void SelectAll();
  // The first row shown, and how many whole rows fit.
  TListItem* TopItem() const;
  int VisibleRowCount() const;
  int RowHeight() const;
  int HeaderHeight() const;
  void Scroll(int DX, int DY);

  TLVChangeEvent OnChange;
  TNotifyEvent OnColumnClick;

 protected:
  void WndProc(TMessage& Message) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void DoEndDrag(TObject* Target, int X, int Y) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  friend class TListItem;
  friend class TListItems;
  void ItemStateChanged(TListItem* Item);
  void ItemRemoving(TListItem* Item);
  void SelectRange(int From, int To, bool Keep);
  void SelectOnly(TListItem* Item);
  void MoveFocus(int Index, TShiftState Shift);
  void PressItem(int X, int Y, TShiftState Shift);
  TListItems* items_;
  TListColumns* columns_;
  TViewStyle viewStyle_ = vsIcon;
  bool showColumnHeaders_ = true;
  bool columnClick_ = true;
  bool multiSelect_ = false;
  bool rowSelect_ = false;
  bool readOnly_ = false;
  bool hideSelection_ = true;
  int topIndex_ = 0;
  TListItem* anchor_ = nullptr;
  TListItem* pendingSingle_ = nullptr;
  TPoint pressPos_;
};

// ---- Page controls ----

class TTabSheet : public TCustomControl {
  KUV_CLASS(TTabSheet, TCustomControl)
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* Value);
  // The place among the pages (its tab's place).
  int PageIndex() const;
  void SetParent(TWinControl* AParent) override;
  void SetText(const String& Value) override;

 protected:
  void Paint() override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
};

// Pages with tabs along the top; only the active page shows, filling the area under the
// tabs. A click on another tab asks OnChanging, activates that page and raises OnChange;
// setting ActivePage from code raises neither.
class TPageControl : public TCustomControl {
  KUV_CLASS(TPageControl, TCustomControl)
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int Index) const;
  TTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Value);
  // The tab's rectangle in client coordinates, and the page under a client point's tab.
  TRect TabRect(int Index);
  int IndexOfTabAt(int X, int Y);
  static constexpr int kTabHeight = 20;

  TNotifyEvent OnChange;
  std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
  TRect AlignRect() override;
  void BoundsChanged() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void PlacePages();
  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
};
