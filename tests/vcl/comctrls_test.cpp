/*
 * Tests the list view, page control, tool bar, splitter and popup menu by driving them with
 * simulated mouse and key input and reading back selection, focus, events, geometry and painted
 * pixels. Each fixture builds a shown form in SetUp, pumps messages so pending layout and painting
 * run before the test, and deletes the form in TearDown, which frees every control it owns;
 * ResetWindowSystem runs at both ends and SimResetInput in SetUp so each test starts from a reset
 * state. Helpers turn rows, tabs and button offsets into screen points computed from the controls'
 * own metrics, so the tests do not hard-code row or tab sizes. The last test saves the painted
 * form as a PNG and checks chosen pixels.
 */
#include "vcl/comctrls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"

namespace {

// A shown form at (100, 100) holding a report-style list view of eight items "Item0".."Item7"
// whose data pointers are their indexes.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    form = new TForm(nullptr);
    view = new TListView(form);
    view->SetParent(form);
    view->SetBounds(10, 10, 200, 150);
    view->SetViewStyle(vsReport);
    // Headers are hidden, so HeaderHeight adds nothing to Row's points here; the helper still adds
    // it so it stays right when headers are shown.
    view->SetShowColumnHeaders(false);
    // Whole-row selection lets a click at x = 20 hit the row anywhere inside the 180-pixel column.
    view->SetRowSelect(true);
    view->SetMultiSelect(true);
    view->Columns()->Add()->SetWidth(180);
    for (intptr_t i = 0; i < 8; ++i) {
      TListItem* item = view->Items()->Add();
      item->SetCaption("Item" + std::to_string(i));
      // Each item's data pointer holds its index, read back in ItemsListAndGeometry.
      item->SetData(reinterpret_cast<void*>(i));
    }
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    SimResetInput();
    delete form;
    ResetWindowSystem();
  }
  // The screen point in the middle of row i.
  POINT Row(int i) const {
    // The point sits half a row below the row's top: with no header and, say, 16-pixel rows, row 2
    // is at y = 32 + 8 = 40.
    return view->ClientToScreen(Point(20, view->HeaderHeight() + i * view->RowHeight() + view->RowHeight() / 2));
  }
  // Modifier keys are held around the click and released after it, then messages are processed so
  // selection and focus are up to date before the test reads them.
  void Click(int row, std::initializer_list<Byte> keys = {}) {
    for (Byte k : keys) SimKeyDown(k);
    // A negative row clicks at y = 140 in the 150-pixel view, which the tests use as a point below
    // the last item.
    SimClick(row < 0 ? view->ClientToScreen(Point(20, 140)) : Row(row));
    for (Byte k : keys) SimKeyUp(k);
    Application->ProcessMessages();
  }
  void Key(Byte key, const std::vector<Byte>& mods = {}) {
    for (Byte k : mods) SimKeyDown(k);
    SimKeyPress(key);
    for (Byte k : mods) SimKeyUp(k);
    Application->ProcessMessages();
  }
  std::set<int> SelectedRows() const {
    std::set<int> rows;
    for (int i = 0; i < view->Items()->Count(); ++i)
      if (view->Items()->Item(i)->Selected()) rows.insert(i);
    return rows;
  }
  // -1 stands for no focused item.
  int FocusedRow() const { return view->ItemFocused() ? view->ItemFocused()->Index() : -1; }

  TForm* form = nullptr;
  TListView* view = nullptr;
};

struct Step {
  // The modifier keys held during this click.
  int row;  // -1: below the items
  std::vector<Byte> keys;
};

TEST_F(ListViewTest, MouseClicksSelectAsAUserExpects) {
  struct Case {
    const char* name;
    bool multi;
    std::vector<Step> steps;
    std::set<int> selected;
    int focused;
  };
  const Case cases[] = {
      {"click", true, {{1, {}}}, {1}, 1},
      {"second click moves", true, {{1, {}}, {3, {}}}, {3}, 3},
      {"ctrl adds", true, {{1, {}}, {3, {VK_CONTROL}}}, {1, 3}, 3},
      {"ctrl toggles off", true, {{1, {}}, {3, {VK_CONTROL}}, {1, {VK_CONTROL}}}, {3}, 1},
      {"shift range", true, {{1, {}}, {4, {VK_SHIFT}}}, {1, 2, 3, 4}, 4},
      {"shift range upwards", true, {{5, {}}, {2, {VK_SHIFT}}}, {2, 3, 4, 5}, 2},
      {"ctrl+shift adds a range", true, {{0, {}}, {3, {VK_CONTROL}}, {5, {VK_CONTROL, VK_SHIFT}}}, {0, 3, 4, 5}, 5},
      {"click inside a selection keeps one", true, {{1, {}}, {4, {VK_SHIFT}}, {2, {}}}, {2}, 2},
      {"click below clears", true, {{1, {}}, {3, {VK_CONTROL}}, {-1, {}}}, {}, 3},
      {"single select ignores ctrl", false, {{1, {}}, {3, {VK_CONTROL}}}, {3}, 3},
      {"single select ignores shift", false, {{1, {}}, {4, {VK_SHIFT}}}, {4}, 4},
  };
  // Every case starts from no selection and no focused item, so cases do not depend on each other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->ClearSelection();
    view->SetItemFocused(nullptr);
    view->SetMultiSelect(c.multi);
    for (const Step& s : c.steps) {
      for (Byte k : s.keys) SimKeyDown(k);
      SimClick(s.row < 0 ? view->ClientToScreen(Point(20, 140)) : Row(s.row));
      for (Byte k : s.keys) SimKeyUp(k);
      Application->ProcessMessages();
    }
    EXPECT_EQ(SelectedRows(), c.selected);
    EXPECT_EQ(FocusedRow(), c.focused);
    // SelCount must agree with the per-item Selected flags.
    EXPECT_EQ(view->SelCount(), static_cast<int>(c.selected.size()));
    // Selected() answers the lowest selected index, not the focused one: in "ctrl+shift adds a
    // range" the set is {0, 3, 4, 5} with focus on 5, yet Selected() is item 0.
    EXPECT_EQ(view->Selected() ? view->Selected()->Index() : -1, c.selected.empty() ? -1 : *c.selected.begin());
  }
  // The clicks have given the view the keyboard focus.
  EXPECT_TRUE(view->Focused());
}

TEST_F(ListViewTest, ArrowKeysMoveFocusAndSelection) {
  struct Case {
    const char* name;
    int start;
    Byte key;
    std::vector<Byte> mods;
    std::set<int> selected;
    int focused;
  };
  const Case cases[] = {
      {"down", 2, VK_DOWN, {}, {3}, 3},
      {"up", 2, VK_UP, {}, {1}, 1},
      {"up at the top stays", 0, VK_UP, {}, {0}, 0},
      {"down at the bottom stays", 7, VK_DOWN, {}, {7}, 7},
      {"home", 5, VK_HOME, {}, {0}, 0},
      {"end", 1, VK_END, {}, {7}, 7},
      {"shift+down extends", 2, VK_DOWN, {VK_SHIFT}, {2, 3}, 3},
      {"shift+end extends to the end", 5, VK_END, {VK_SHIFT}, {5, 6, 7}, 7},
      {"ctrl+down moves only the focus", 2, VK_DOWN, {VK_CONTROL}, {2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain click selects the start row alone and focuses it, which resets each case.
    Click(c.start);
    Key(c.key, c.mods);
    EXPECT_EQ(SelectedRows(), c.selected);
    EXPECT_EQ(FocusedRow(), c.focused);
  }
  // Ctrl+Space then toggles the focused item.
  Click(2);
  // Ctrl+Down moves the focus from 2 to 3 without selecting; Ctrl+Space then adds 3, giving {2,
  // 3}.
  Key(VK_DOWN, {VK_CONTROL});
  Key(VK_SPACE, {VK_CONTROL});
  EXPECT_EQ(SelectedRows(), (std::set<int>{2, 3}));
}

TEST_F(ListViewTest, OnChangeReportsEachItemWhoseStateChanged) {
  // Starts with rows 0 and 1 selected and row 1 focused.
  Click(0);
  Click(1, {VK_CONTROL});
  std::vector<std::pair<int, TItemChange>> changes;
  // Installed after the setup clicks, so only later changes are recorded.
  view->OnChange = [&](TObject* sender, TListItem* item, TItemChange change) {
    EXPECT_EQ(sender, view);
    changes.emplace_back(item->Index(), change);
  };
  Click(4);
  std::set<int> touched;
  // Every change is a state change; collecting the indexes in a set ignores how many times each
  // item reports.
  for (auto& [index, change] : changes) {
    EXPECT_EQ(change, ctState);
    touched.insert(index);
  }
  // 0 and 1 lose the selection, 1 the focus, 4 gains both.
  EXPECT_EQ(touched, (std::set<int>{0, 1, 4}));
  changes.clear();
  // Clicking again on the only selected and focused item raises no event.
  Click(4);
  EXPECT_TRUE(changes.empty()) << "clicking the only selected item changes nothing";
  // Selecting from code raises exactly one event for that item.
  view->Items()->Item(6)->SetSelected(true);
  EXPECT_EQ(changes, (std::vector<std::pair<int, TItemChange>>{{6, ctState}}));
}

TEST_F(ListViewTest, AutomaticDragMovesTheSelectionInsideTheView) {
  // With automatic drag mode, pressing and moving the mouse starts a drag with the view as source.
  view->SetDragMode(dmAutomatic);
  Click(1);
  Click(3, {VK_CONTROL});
  TObject* overSource = nullptr;
  TListItem* overItem = nullptr;
  view->OnDragOver = [&](TObject*, TObject* source, int x, int y, TDragState, bool& accept) {
    overSource = source;
    overItem = view->GetItemAt(x, y);
    // Only an unselected item accepts the drop; GetItemAt answers null between or below items,
    // which refuses too.
    accept = overItem && !overItem->Selected();
  };
  std::vector<int> dropped;
  view->OnDragDrop = [&](TObject* sender, TObject* source, int x, int y) {
    EXPECT_EQ(sender, view);
    EXPECT_EQ(source, view);
    dropped.push_back(view->GetItemAt(x, y)->Index());
  };
  // The drag starts on selected row 3 and passes rows 4 and 5 before dropping on 6.
  SimDrag(Row(3), {Row(4), Row(5), Row(6)});
  Application->ProcessMessages();
  EXPECT_EQ(overSource, view);
  EXPECT_EQ(dropped, std::vector<int>{6});
  EXPECT_EQ(SelectedRows(), (std::set<int>{1, 3})) << "pressing on the selection must not collapse it";
  // A press and release on a selected item without moving is a click: it selects it alone.
  Click(1);
  EXPECT_EQ(SelectedRows(), std::set<int>{1});
  // Dropping onto a selected item is refused.
  Click(2, {VK_CONTROL});
  SimDrag(Row(2), {Row(1)});
  Application->ProcessMessages();
  EXPECT_EQ(dropped, std::vector<int>{6});
}

TEST_F(ListViewTest, ItemsListAndGeometry) {
  TListItems* items = view->Items();
  EXPECT_EQ(items->Count(), 8);
  EXPECT_EQ((*items)[3]->Caption(), "Item3");
  EXPECT_EQ(reinterpret_cast<intptr_t>(items->Item(5)->Data()), 5);
  EXPECT_EQ(items->IndexOf(items->Item(6)), 6);
  EXPECT_EQ(items->Item(6)->ListView(), view);
  // Index 8 is one past the last item; both it and -1 throw EListError.
  EXPECT_THROW(items->Item(8), EListError);
  EXPECT_THROW(items->Item(-1), EListError);

  // Rows follow each other from the top; GetItemAt answers the row under a point.
  TRect r2 = items->Item(2)->DisplayRect(drBounds);
  // With headers hidden row 2 starts two rows down, and whole-row selection makes its rect reach
  // the client width.
  EXPECT_EQ(r2.top, 2 * view->RowHeight());
  EXPECT_EQ(r2.right, view->ClientWidth());
  EXPECT_EQ(view->GetItemAt(5, r2.top + 1), items->Item(2));
  // A point just inside a ninth row hits nothing, as there are only eight items.
  EXPECT_EQ(view->GetItemAt(5, 8 * view->RowHeight() + 1), nullptr);
  // Without whole-row selection only the caption's cell hits.
  view->SetRowSelect(false);
  view->Columns()->Items(0)->SetWidth(60);
  // With the column 60 pixels wide and no whole-row selection, x = 70 lies past the caption cell
  // and misses while x = 30 hits.
  EXPECT_EQ(view->GetItemAt(70, r2.top + 1), nullptr);
  EXPECT_EQ(view->GetItemAt(30, r2.top + 1), items->Item(2));
  view->SetRowSelect(true);
  // Column headers push the rows down.
  view->SetShowColumnHeaders(true);
  EXPECT_EQ(items->Item(0)->DisplayRect(drBounds).top, view->HeaderHeight());
  EXPECT_GT(view->HeaderHeight(), 0);
  view->SetShowColumnHeaders(false);

  // MakeVisible scrolls a far item into view, and back.
  for (int i = 8; i < 40; ++i) items->Add()->SetCaption("More" + std::to_string(i));
  EXPECT_LT(view->VisibleRowCount(), 40);
  items->Item(30)->MakeVisible(false);
  TRect r30 = items->Item(30)->DisplayRect(drBounds);
  // After scrolling, the row's rect lies wholly inside the client area and hit-testing follows the
  // scroll.
  EXPECT_GE(r30.top, 0);
  EXPECT_LE(r30.bottom, view->ClientHeight());
  EXPECT_EQ(view->GetItemAt(5, r30.top + 1), items->Item(30));
  items->Item(0)->MakeVisible(false);
  EXPECT_EQ(view->TopItem(), items->Item(0));

  // Selection survives insertions; deleting a selected item drops it from the selection.
  items->Item(3)->SetSelected(true);
  items->Item(5)->SetSelected(true);
  // Inserting at 0 shifts every index by one: Item3 moves to index 4 and Item5 to 6, and both stay
  // selected.
  items->Insert(0)->SetCaption("First");
  EXPECT_EQ(view->Selected()->Caption(), "Item3");
  // Deleting index 4 removes Item3, leaving Item5, now at index 5, as the only selected item.
  items->Delete(4);
  EXPECT_EQ(view->SelCount(), 1);
  EXPECT_EQ(view->GetNextItem(nullptr, sdAll, {isSelected})->Caption(), "Item5");
  items->Item(0)->SetSelected(true);
  // The search starts after the given item, so the selected "First" at index 0 is skipped and
  // Item5 is found.
  EXPECT_EQ(view->GetNextItem(items->Item(0), sdAll, {isSelected})->Caption(), "Item5");
  // Searching above index 4 finds the selected item 0, below it item 5, and below item 5 there is
  // nothing.
  EXPECT_EQ(view->GetNextItem(items->Item(4), sdAbove, {isSelected}), items->Item(0));
  EXPECT_EQ(view->GetNextItem(items->Item(4), sdBelow, {isSelected}), items->Item(5));
  EXPECT_EQ(view->GetNextItem(items->Item(5), sdBelow, {isSelected}), nullptr);
  // Clearing all items also drops the selected and focused item.
  items->BeginUpdate();
  items->Clear();
  items->EndUpdate();
  EXPECT_EQ(items->Count(), 0);
  EXPECT_EQ(view->Selected(), nullptr);
  EXPECT_EQ(view->ItemFocused(), nullptr);
}

TEST_F(ListViewTest, KeysReachOnKeyPress) {
  Click(0);
  std::string typed;
  view->OnKeyPress = [&](TObject*, char& key) { typed += key; };
  // An unshifted 'A' reaches OnKeyPress as 'a'; a digit comes through unchanged.
  Key('A');
  Key('7');
  EXPECT_EQ(typed, "a7");
}

// ---- Page control ----

class PageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    form = new TForm(nullptr);
    pages = new TPageControl(form);
    pages->SetParent(form);
    pages->SetAlign(alClient);
    in = new TTabSheet(form);
    in->SetPageControl(pages);
    in->SetCaption("In");
    out = new TTabSheet(form);
    out->SetPageControl(pages);
    out->SetCaption("Out");
    list = new TListView(form);
    list->SetParent(out);
    list->SetAlign(alClient);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    ResetWindowSystem();
  }
  void ClickTab(int index) {
    TRect r = pages->TabRect(index);
    // Clicks the middle of the tab's rectangle.
    SimClick(pages->ClientToScreen(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  TPageControl* pages = nullptr;
  TTabSheet* in = nullptr;
  TTabSheet* out = nullptr;
  TListView* list = nullptr;
};

TEST_F(PageControlTest, ClickingATabShowsItsPageAndRaisesOnChange) {
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->Pages(1), out);
  EXPECT_EQ(out->PageIndex(), 1);
  // The first page added is active at start and only its window is visible.
  EXPECT_EQ(pages->ActivePage(), in);
  EXPECT_TRUE(IsWindowVisible(in->Handle()));
  EXPECT_FALSE(IsWindowVisible(out->Handle()));
  int changes = 0;
  pages->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, pages);
    ++changes;
  };
  ClickTab(1);
  EXPECT_EQ(pages->ActivePage(), out);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(IsWindowVisible(out->Handle()));
  EXPECT_FALSE(IsWindowVisible(in->Handle()));
  // Clicking the active tab again raises no OnChange.
  ClickTab(1);
  EXPECT_EQ(changes, 1) << "the active tab again changes nothing";
  // Code that sets the page raises no event.
  pages->SetActivePageIndex(0);
  EXPECT_EQ(pages->ActivePage(), in);
  EXPECT_EQ(changes, 1);
  // OnChanging may refuse.
  pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
  ClickTab(1);
  EXPECT_EQ(pages->ActivePage(), in);
  EXPECT_EQ(changes, 1);
  // There are only two pages, so index 2 throws EListError.
  EXPECT_THROW(pages->Pages(2), EListError);
}

TEST_F(PageControlTest, PagesFillTheAreaUnderTheTabsAndFollowResizing) {
  EXPECT_EQ(pages->Width(), form->ClientWidth());
  EXPECT_EQ(pages->Height(), form->ClientHeight());
  // The page's top lies at least one tab height below the top, and the list fills the page's
  // client area.
  EXPECT_GE(out->Top(), TPageControl::kTabHeight);
  EXPECT_EQ(list->Width(), out->ClientWidth());
  EXPECT_EQ(list->Height(), out->ClientHeight());
  // alClient carries the new form width through the page control to the list.
  form->SetBounds(form->Left(), form->Top(), 500, 350);
  EXPECT_EQ(pages->Width(), 500);
  EXPECT_EQ(list->Width(), out->ClientWidth());
  EXPECT_EQ(list->Height(), out->ClientHeight());
  EXPECT_GT(list->Width(), 400);
  // Removing the active page activates a neighbour.
  pages->SetActivePage(out);
  // Deleting the active page activates the remaining one; the fields are cleared because the page
  // and its list are gone.
  delete out;
  out = nullptr;
  list = nullptr;
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->ActivePage(), in);
}

// ---- Tool bar, splitter and popup menu ----

class ToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    form = new TForm(nullptr);
    actions = new TActionList(form);
    add = new TAction(form);
    add->SetActionList(actions);
    add->SetCaption("&Add");
    add->SetHint("Add New");
    add->SetImageIndex(0);
    add->OnExecute = [this](TObject*) { log.push_back("add"); };
    del = new TAction(form);
    del->SetActionList(actions);
    del->SetCaption("&Delete");
    del->SetHint("Delete Selected");
    del->SetImageIndex(1);
    del->OnExecute = [this](TObject*) { log.push_back("delete"); };
    bar = new TToolBar(form);
    bar->SetParent(form);
    bar->SetAlign(alTop);
    // The bar holds three buttons in order: a drop-down for add, a separator, and a plain button
    // for delete.
    addButton = NewButton(tbsDropDown, add);
    NewButton(tbsSeparator, nullptr);
    delButton = NewButton(tbsButton, del);
    menu = new TPopupMenu(form);
    TMenuItem* item = new TMenuItem(form);
    // The first menu item follows the add action; the second, "Add Default", receives sub-items in
    // the first test.
    item->SetAction(add);
    menu->Items()->Add(item);
    defaults = new TMenuItem(form);
    defaults->SetCaption("Add Default");
    defaults->SetTag(123);
    menu->Items()->Add(defaults);
    addButton->SetDropdownMenu(menu);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete form;
    ResetWindowSystem();
  }
  TToolButton* NewButton(TToolButtonStyle style, TAction* action) {
    auto* b = new TToolButton(form);
    b->SetParent(bar);
    b->SetStyle(style);
    if (action) b->SetAction(action);
    return b;
  }
  // x is measured from the button's left edge; the click is at the button's vertical middle.
  void ClickAt(TControl* button, int x) {
    SimClick(bar->ClientToScreen(Point(button->Left() + x, button->Top() + button->Height() / 2)));
    Application->ProcessMessages();
  }
  TForm* form = nullptr;
  TActionList* actions = nullptr;
  TAction* add = nullptr;
  TAction* del = nullptr;
  TToolBar* bar = nullptr;
  TToolButton* addButton = nullptr;
  TToolButton* delButton = nullptr;
  TPopupMenu* menu = nullptr;
  TMenuItem* defaults = nullptr;
  std::vector<std::string> log;
};

TEST_F(ToolBarTest, ButtonsFollowTheirActionsAndTheDropDownOpensItsMenu) {
  EXPECT_EQ(addButton->Caption(), "&Add");
  EXPECT_EQ(delButton->Hint(), "Delete Selected");
  EXPECT_EQ(delButton->ImageIndex(), 1);
  // The separator sits between the buttons; the drop-down button carries its arrow.
  EXPECT_EQ(bar->Buttons(1)->Width(), 8);
  EXPECT_EQ(addButton->Width(), bar->ButtonWidth() + TToolBar::kDropDownArrowWidth);
  EXPECT_EQ(delButton->Left(), addButton->Width() + 8);

  int popups = 0;
  // Rebuilding inside OnPopup means each opening shows fresh sub-items, the second one disabled.
  menu->OnPopup = [&](TObject* sender) {
    EXPECT_EQ(sender, menu);
    ++popups;
    // The menu is rebuilt as it opens.
    defaults->Clear();
    for (const char* name : {"Text (TkuvText)", "Rich (TkuvRich)"}) {
      auto* sub = new TMenuItem(form);
      sub->SetCaption(name);
      sub->OnClick = [this, name](TObject*) { log.push_back(name); };
      defaults->Add(sub);
    }
    defaults->Items(1)->SetEnabled(false);
  };
  // Four pixels inside the right edge lands on the arrow.
  ClickAt(addButton, addButton->Width() - 4);  // the arrow
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->PopupComponent(), addButton);
  // The menu opens at the button's bottom-left corner.
  EXPECT_EQ(menu->PopupPoint(), bar->ClientToScreen(Point(addButton->Left(), addButton->Top() + addButton->Height())));
  EXPECT_TRUE(log.empty()) << "the arrow opens the menu without running the action";
  EXPECT_EQ(defaults->Count(), 2);
  // Choosing a disabled item fails and leaves the menu open; choosing an enabled one runs its
  // OnClick and closes it.
  EXPECT_FALSE(menu->ChooseItem(defaults->Items(1))) << "a disabled item cannot be chosen";
  EXPECT_TRUE(menu->ChooseItem(defaults->Items(0)));
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(log, std::vector<std::string>{"Text (TkuvText)"});

  // A click on the button's body runs its action and opens no menu.
  ClickAt(addButton, 4);  // the button itself
  ClickAt(delButton, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"Text (TkuvText)", "add", "delete"}));
  EXPECT_EQ(popups, 1);

  // An action that its update disables disables its button and its menu item, which then
  // ignore clicks.
  for (TAction* a : {add, del}) a->OnUpdate = [a](TObject*) { a->SetEnabled(false); };
  Application->ProcessMessages();
  EXPECT_FALSE(delButton->Enabled());
  EXPECT_FALSE(menu->Items()->Items(0)->Enabled());
  ClickAt(delButton, 4);
  ClickAt(addButton, addButton->Width() - 4);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(popups, 1);
}

TEST_F(ToolBarTest, CaptionsWidenTheButtons) {
  int plain = delButton->Width();
  bar->SetShowCaptions(true);
  // Showing captions makes the buttons taller than ButtonHeight and never narrower, and the bar
  // grows to fit.
  EXPECT_GT(delButton->Height(), bar->ButtonHeight());
  EXPECT_GE(delButton->Width(), plain);
  EXPECT_GE(bar->Height(), delButton->Height());
}

TEST_F(ToolBarTest, RightClickOpensThePopupMenuOfTheControlOrItsParent) {
  auto* view = new TListView(form);
  view->SetParent(form);
  view->SetBounds(10, 60, 100, 100);
  form->SetPopupMenu(menu);
  std::vector<TComponent*> openedFor;
  // Replacing OnPopup means the sub-items from the first test are never built, so defaults starts
  // empty below.
  menu->OnPopup = [&](TObject*) { openedFor.push_back(menu->PopupComponent()); };
  POINT p = view->ClientToScreen(Point(5, 5));
  // The view has no menu of its own, so the form's menu opens for it, with the view as
  // PopupComponent and the click as PopupPoint.
  SimClick(p, TSimButton::Right);
  Application->ProcessMessages();
  ASSERT_EQ(openedFor.size(), 1u);
  EXPECT_EQ(openedFor[0], view);
  EXPECT_EQ(menu->PopupPoint(), p);
  menu->CloseMenu();
  // With AutoPopup off a right click opens nothing.
  menu->SetAutoPopup(false);
  SimClick(p, TSimButton::Right);
  Application->ProcessMessages();
  EXPECT_EQ(openedFor.size(), 1u);
  // Delete and Clear free sub-items; a bad index is an error.
  defaults->Add(new TMenuItem(form));
  defaults->Add(new TMenuItem(form));
  defaults->Delete(0);
  EXPECT_EQ(defaults->Count(), 1);
  EXPECT_THROW(defaults->Delete(3), EMenuError);
  defaults->Clear();
  EXPECT_EQ(defaults->Count(), 0);
}

TEST_F(ToolBarTest, SplitterUnderTheToolBarResizesIt) {
  auto* splitter = new TSplitter(form);
  splitter->SetParent(form);
  splitter->SetAlign(alTop);
  // Placed just below the bar, so alTop keeps it after the bar and before the client-aligned list.
  splitter->SetTop(bar->Top() + bar->Height());
  splitter->SetMinSize(10);
  auto* rest = new TListView(form);
  rest->SetParent(form);
  rest->SetAlign(alClient);
  EXPECT_EQ(splitter->Top(), bar->Top() + bar->Height());
  EXPECT_EQ(rest->Top(), splitter->Top() + splitter->Height());
  // FindControl answers the bar, the control that dragging resizes.
  EXPECT_EQ(splitter->FindControl(), bar);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  int height = bar->Height();
  POINT p = splitter->ClientToScreen(Point(20, 1));
  // The bar follows the drag's final offset, 20 pixels, and OnMoved fires once for the whole drag.
  SimDrag(p, {POINT{p.x, p.y + 10}, POINT{p.x, p.y + 20}});
  Application->ProcessMessages();
  EXPECT_EQ(bar->Height(), height + 20);
  EXPECT_EQ(splitter->Top(), bar->Top() + bar->Height()) << "the splitter stays under the bar";
  EXPECT_EQ(moved, 1);
  // Never below the minimum.
  p = splitter->ClientToScreen(Point(20, 1));
  // Dragging 200 pixels up stops at MinSize, 10 pixels.
  SimDrag(p, {POINT{p.x, p.y - 200}});
  Application->ProcessMessages();
  EXPECT_EQ(bar->Height(), 10);
  EXPECT_EQ(rest->Top(), splitter->Top() + splitter->Height());
  // Hidden with the bar, it no longer takes room.
  splitter->SetVisible(false);
  bar->SetVisible(false);
  EXPECT_EQ(rest->Top(), 0);
  EXPECT_EQ(rest->Height(), form->ClientHeight());
}

}  // namespace

namespace {

// The editor's window in small: a tool bar, a splitter under it, and a page control with a
// report list view of five items, two of them selected, on its first page.
TEST(ControlsPicture, FormWithToolBarPagesAndListViewIsPaintedAsAUserSeesIt) {
  ResetWindowSystem();
  SimResetInput();
  auto* form = new TForm(nullptr);
  form->SetCaption("Editing formats");
  form->SetBounds(100, 100, 260, 220);
  auto* images = new TImageList(form);
  // A red square drawn opaque, and a blue one whose top half is the mask colour.
  for (TColor c : {clRed, clBlue}) {
    TBitmap bmp;
    bmp.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) bmp.SetPixel(x, y, c == clBlue && y < 8 ? clOlive : c);
    if (c == clBlue)
      images->AddMasked(&bmp, clOlive);
    else
      images->Add(&bmp);
  }
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetAlign(alTop);
  bar->SetImages(images);
  // i % 2 gives images 0, 1, 0, and only the third button is disabled.
  for (int i = 0; i < 3; ++i) {
    auto* b = new TToolButton(form);
    b->SetParent(bar);
    b->SetImageIndex(i % 2);
    b->SetEnabled(i < 2);
  }
  auto* splitter = new TSplitter(form);
  splitter->SetParent(form);
  splitter->SetAlign(alTop);
  splitter->SetTop(bar->Height());
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetAlign(alClient);
  auto* in = new TTabSheet(form);
  in->SetPageControl(pages);
  in->SetCaption("In");
  auto* out = new TTabSheet(form);
  out->SetPageControl(pages);
  out->SetCaption("Out");
  auto* view = new TListView(form);
  view->SetParent(in);
  view->SetAlign(alClient);
  view->SetViewStyle(vsReport);
  view->SetShowColumnHeaders(false);
  view->SetRowSelect(true);
  view->SetMultiSelect(true);
  // HideSelection off keeps the selection painted; the end of the test turns it on with the focus
  // elsewhere.
  view->SetHideSelection(false);
  // A column as wide as the view lets the highlight reach the pixel near each row's right edge.
  view->Columns()->Add()->SetWidth(view->ClientWidth());
  for (const char* name : {"Rich Text Format", "CSV", "HTML Format", "Text", "<TkuvFileFormat>"})
    view->Items()->Add()->SetCaption(name);
  form->Show();
  view->SetFocus();
  view->Items()->Item(1)->SetSelected(true);
  view->Items()->Item(3)->SetSelected(true);
  Application->ProcessMessages();
  // Update forces painting before the window is captured.
  form->Update();

  String path = String(KUV_BUILD_DIR) + "/controls_editor_form.png";
  ASSERT_TRUE(SaveWindowToPng(form->Handle(), path));
  int width = 0, height = 0;
  std::vector<COLORREF> px;
  ASSERT_TRUE(LoadPngFile(path, width, height, px));
  // The image rows above the client area are added to every y offset; at() subtracts the form's
  // client origin and turns the point into an index into px, failing the check for points outside
  // the image.
  const int caption = height - form->ClientHeight();
  auto at = [&](TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(Point(x, y));
    TPoint o = form->ClientToScreen(Point(0, 0));
    int ix = p.x - o.x, iy = p.y - o.y + caption;
    EXPECT_TRUE(ix >= 0 && ix < width && iy >= 0 && iy < height) << ix << "," << iy;
    return ix >= 0 && ix < width && iy >= 0 && iy < height ? px[static_cast<size_t>(iy * width + ix)] : COLORREF{1};
  };
  auto rowPixel = [&](int row) {
    TRect r = view->Items()->Item(row)->DisplayRect(drBounds);
    // Three pixels in from the right and one below the top stays clear of caption text.
    return at(view, r.right - 3, r.top + 1);
  };
  // Selected rows carry the highlight across the whole row, the others the window colour.
  EXPECT_EQ(rowPixel(1), ColorToRGB(clHighlight));
  EXPECT_EQ(rowPixel(3), ColorToRGB(clHighlight));
  EXPECT_EQ(rowPixel(0), ColorToRGB(clWindow));
  EXPECT_EQ(rowPixel(2), ColorToRGB(clWindow));
  // Caption text is drawn on each row and tab: inside, many pixels differ from the ground.
  auto inks = [&](TControl* c, TRect r, COLORREF ground) {
    int n = 0;
    for (int y = r.top + 2; y < r.bottom - 1; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x) n += at(c, x, y) != ground ? 1 : 0;
    return n;
  };
  EXPECT_GT(inks(view, view->Items()->Item(0)->DisplayRect(drLabel), ColorToRGB(clWindow)), 20);
  EXPECT_GT(inks(view, view->Items()->Item(1)->DisplayRect(drLabel), ColorToRGB(clHighlight)), 10);
  // From just below the fifth row to the bottom every pixel must be the window colour.
  EXPECT_EQ(inks(view, Rect(0, 5 * view->RowHeight() + 2, view->ClientWidth(), view->ClientHeight()), ColorToRGB(clWindow)), 0)
      << "below the items the view is empty";
  // Both tabs show their captions; the tool bar shows each button's image.
  for (int i = 0; i < 2; ++i) EXPECT_GT(inks(pages, pages->TabRect(i), ColorToRGB(clBtnFace)), 10) << "tab " << i;
  // A masked image leaves the button face showing; a disabled button's image is in the shadow.
  EXPECT_EQ(at(bar, bar->Buttons(0)->Left() + 10, bar->Buttons(0)->Top() + 10), ColorToRGB(clRed));
  // On button 1 the lower half of the image shows blue and the upper, masked half lets the button
  // face show through.
  EXPECT_EQ(at(bar, bar->Buttons(1)->Left() + 10, bar->Buttons(1)->Top() + 15), ColorToRGB(clBlue));
  EXPECT_EQ(at(bar, bar->Buttons(1)->Left() + 10, bar->Buttons(1)->Top() + 5), ColorToRGB(clBtnFace));
  // The disabled third button draws its red image in the shadow colour.
  EXPECT_EQ(at(bar, bar->Buttons(2)->Left() + 10, bar->Buttons(2)->Top() + 10), ColorToRGB(clBtnShadow));

  // Without the focus and with HideSelection the selection is not shown.
  view->SetHideSelection(true);
  pages->SetFocus();
  Application->ProcessMessages();
  form->Update();
  path = String(KUV_BUILD_DIR) + "/controls_editor_form_unfocused.png";
  ASSERT_TRUE(SaveWindowToPng(form->Handle(), path));
  ASSERT_TRUE(LoadPngFile(path, width, height, px));
  EXPECT_EQ(rowPixel(1), ColorToRGB(clWindow));
  delete form;
  ResetWindowSystem();
}

}  // namespace
