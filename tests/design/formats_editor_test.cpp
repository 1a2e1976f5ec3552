// The formats editor driven as a developer uses it: a controller on a form, the editor opened
// through the verb, formats added, reordered by drag and by the actions, deleted, the window
// closed and reopened, and the form stored with the formats in their order.
#include "design/formats_editor.h"

#include <gtest/gtest.h>

#include "kuvFrmts.h"
#include "rtl/classes.h"
#include "support/design_fixture.h"
#include "vcl/filer.h"
#include "vcl/grids.h"
#include "vcl/registry.h"
#include "win/gdi.h"

namespace {

// A controller whose default in list names a class that no package registered.
class TOddDefaultsController : public TkuvWinControl {
  KUV_CLASS(TOddDefaultsController, TkuvWinControl)
 public:
  using TkuvWinControl::TkuvWinControl;
  // Only the in direction gets defaults. The middle name is a class no package registered, so the
  // editor must skip it both when it builds the Add Default menu and when Add All Default runs;
  // DefaultsOfUnregisteredClassesAreSkipped expects two entries and two rows.
  void GetDefaultFormats(TkuvDirection Direction, TStrings* List) override {
    if (Direction == dIn)
      for (const char* n : {"TkuvInText", "TNoSuchFormat", "TkuvInUnicodeText"}) List->Add(n);
  }
};

// A controller that fails to make its formats collection while Broken is set.
class TBrokenController : public TkuvWinControl {
  KUV_CLASS(TBrokenController, TkuvWinControl)
 public:
  using TkuvWinControl::TkuvWinControl;
  TkuvFormats* CreateFormats() override {
    // Throwing here makes building the editor fail partway, which AnEditorThatFailsToOpenIsFreed
    // uses to check that nothing half-made stays on screen.
    if (Broken) throw EkuvError("no formats today");
    return TkuvWinControl::CreateFormats();
  }
  // The flag is static and shared by every instance, so a test sets it only around one call and
  // clears it right after; left true, it would break any later controller of this class.
  static inline bool Broken = false;
};

// A designer that refuses every selection handed to it.
class TRefusingDesigner : public TFormDesigner {
 public:
  using TFormDesigner::TFormDesigner;
  // Refusing every selection lets ARefusedSelectionIsShownAndClosesTheWindow check that the editor
  // shows the error and closes itself instead of letting it escape.
  void SetSelections(const TDesignerSelectionList&) override { throw EDesignError("selection refused"); }
};

class FormatsEditor : public DesignTest {
 protected:
  void SetUp() override {
    DesignTest::SetUp();
    // The grid is dropped before the controller so SetControl can link them. The tests rely on the
    // default names StringGrid1 and kuvStringGrid1 that these drops produce.
    grid_ = Drop<TStringGrid>();
    controller_ = Drop<TkuvStringGrid>();
    controller_->SetControl(grid_);
  }

  // Opens the editor through the controller's context menu, as large as a user drags it.
  TkuvFormatsEditor* Open(TkuvController* Controller = nullptr) {
    // With no argument, the fixture's own controller is used.
    Controller = Controller ? Controller : controller_;
    auto verbs = Designer().Verbs(Controller);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_EQ(verbs.at(0), "&Formats Editor...");
    Designer().ExecuteVerb(Controller, 0);
    // The queue is pumped so the window shown by the verb exists before the open editors are
    // searched.
    Application->ProcessMessages();
    // The match is by controller, because editors for several controllers can be open at once.
    for (TkuvFormatsEditor* e : OpenFormatsEditors())
      if (e->Controller() == Controller) return e;
    // ADD_FAILURE marks the test failed but lets it go on; callers that need the editor ASSERT_NE
    // on the null.
    ADD_FAILURE() << "no editor opened";
    return nullptr;
  }
  void Enlarge(TkuvFormatsEditor* e) {
    // A size of 320 by 400 leaves room for five rows, so the points from Row() land on real items;
    // tests that click or drag call this first.
    e->SetBounds(e->Left(), e->Top(), 320, 400);
    Application->ProcessMessages();
  }
  std::vector<String> Names(TkuvDirection d, TkuvController* c = nullptr) {
    // This reads the controller's list, not the view, so comparing Names with Rows tells whether
    // model and view agree.
    TkuvFormatList* list = (c ? c : controller_)->FormatList(d);
    std::vector<String> names;
    for (int i = 0; i < list->Count(); ++i) names.push_back(list->GetFormat(i)->Name());
    return names;
  }
  static std::vector<String> Rows(TListView* v) {
    std::vector<String> rows;
    // Captions show a format's FormatName, or "<ClassName>" while it has none.
    for (int i = 0; i < v->Items()->Count(); ++i) rows.push_back(v->Items()->Item(i)->Caption());
    return rows;
  }
  static std::vector<int> SelectedRows(TListView* v) {
    std::vector<int> rows;
    for (int i = 0; i < v->Items()->Count(); ++i)
      if (v->Items()->Item(i)->Selected()) rows.push_back(i);
    return rows;
  }
  static POINT Row(TListView* v, int i) {
    // The point is 20 pixels in from the left, at the vertical middle of row i. For example, with
    // no header and rows of 17 pixels, row 2 gives y = 0 + 34 + 8 = 42. Rows past the last item
    // give points on empty space, as the drag test uses with row 9.
    return v->ClientToScreen(Point(20, v->HeaderHeight() + i * v->RowHeight() + v->RowHeight() / 2));
  }
  // Clicks the rows, the first alone and the others with Ctrl held.
  static void SelectRows(TListView* v, std::initializer_list<int> rows) {
    // Ctrl is held only around the later clicks, so the first click replaces any earlier selection
    // and the rest add to it. With {0, 2}, row 0 is clicked plain and then row 2 with Ctrl.
    bool first = true;
    for (int r : rows) {
      if (!first) SimKeyDown(VK_CONTROL);
      SimClick(Row(v, r));
      if (!first) SimKeyUp(VK_CONTROL);
      first = false;
      // Pumping after each click lets the view take in the click before the modifier state
      // changes.
      Application->ProcessMessages();
    }
  }
  // Runs an action as its tool button or menu item would, after the idle update.
  static void Run(TAction* a) {
    // The first pump lets the idle update run the OnUpdate handlers, so Enabled reflects the
    // current selection and options.
    Application->ProcessMessages();
    // A fatal failure here returns only from Run; the calling test goes on.
    ASSERT_TRUE(a->Enabled()) << a->Name();
    a->Execute();
    // The second pump lets the views show what the action changed before the test reads them.
    Application->ProcessMessages();
  }
  static bool EnabledNow(TAction* a) {
    // Update runs the handler directly and needs no message pump, which matters right after
    // SetOptions or a selection where no idle pass has run.
    a->Update();
    return a->Enabled();
  }
  // Puts the in list back in the order the formats were added, named "A", "B" ... by their
  // FormatName, and lets the editor show it.
  void ResetOrder() {
    TkuvFormatList* list = controller_->FormatList(dIn);
    std::vector<TkuvFormat*> formats;
    // The pointers are collected before Clear so the same format objects can be put back.
    for (int i = 0; i < list->Count(); ++i) formats.push_back(list->GetFormat(i));
    // The names kuvStringGrid1In1 to In5 sort in the order they were added, since their numbers
    // have one digit.
    std::sort(formats.begin(), formats.end(), [](TkuvFormat* a, TkuvFormat* b) { return a->Name() < b->Name(); });
    list->Clear();
    for (size_t i = 0; i < formats.size(); ++i) {
      // 'A' + i gives "A" for the first format and "E" for the fifth; the expected orders in the
      // cases are written in these letters.
      formats[i]->SetFormatName(String(1, static_cast<char>('A' + i)));
      list->Add(formats[i]);
    }
    // Modified tells the designer, so the open editor rebuilds its rows from the reordered list.
    Designer().Modified();
  }
  // Adds n user-defined formats to the active page through the Add action.
  void AddFormats(TkuvFormatsEditor* e, int n) {
    for (int i = 0; i < n; ++i) Run(e->AddCmd());
  }

  TStringGrid* grid_ = nullptr;
  TkuvStringGrid* controller_ = nullptr;
};

TEST_F(FormatsEditor, OpensOnceForTheVerbAndTheFormatsPropertyWithItsLayout) {
  TkuvFormatsEditor* e = Open();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Visible());
  EXPECT_EQ(e->Caption(), "Editing kuvStringGrid1 formats");
  EXPECT_EQ(e->SettingsSection(), "TkuvFormats");
  EXPECT_EQ(e->HelpContext(), 26150);
  EXPECT_TRUE(e->KeyPreview());
  EXPECT_EQ(e->BorderIcons(), TBorderIcons{biSystemMenu});
  EXPECT_EQ(Open(), e) << "the same window comes up again";
  // The Formats property editor is the second way in, and it must reuse the window too, so the
  // count stays one.
  Designer().PropertyEditor(controller_, "Formats")->Edit();
  EXPECT_EQ(OpenFormatsEditors().size(), 1u);

  struct ActionRow {
    TAction* action;
    const char* caption;
    const char* hint;
    Integer image;
    TShortCut shortCut;
  };
  // The shortcut values are compared as raw numbers, as the actions hold them.
  const ActionRow actions[] = {
      {e->AddCmd(), "&Add", "Add New", 0, 45},
      {e->DeleteCmd(), "&Delete", "Delete Selected", 1, 46},
      {e->MoveUpCmd(), "Move &Up", "Move Selected Up", 2, 16422},
      {e->MoveDownCmd(), "Move Dow&n", "Move Selected Down", 3, 16424},
      {e->SelectAllCmd(), "&Select All", "", -1, 0},
      {e->AddAllCmd(), "Add All De&fault", "Add All Default Formats", 4, 32838},
  };
  for (const ActionRow& r : actions) {
    SCOPED_TRACE(r.caption);
    EXPECT_EQ(r.action->Caption(), r.caption);
    EXPECT_EQ(r.action->Hint(), r.hint);
    EXPECT_EQ(r.action->ImageIndex(), r.image);
    EXPECT_EQ(r.action->ShortCut(), r.shortCut);
  }
  // The five images match indices 0 to 4 used by the actions; Select All has -1 and so no image.
  EXPECT_EQ(e->ImageList1()->Count(), 5);
  TToolBar* bar = e->ToolBar1();
  // Only the buttons at 0, 1, 2 and 6 are checked; 2 is the Add button with its drop-down menu.
  ASSERT_EQ(bar->ButtonCount(), 7);
  EXPECT_EQ(bar->Buttons(0)->Action(), e->AddAllCmd());
  EXPECT_EQ(bar->Buttons(1)->Style(), tbsSeparator);
  EXPECT_EQ(bar->Buttons(2)->Style(), tbsDropDown);
  EXPECT_EQ(bar->Buttons(2)->DropdownMenu(), e->AddPopup());
  EXPECT_EQ(bar->Buttons(6)->Action(), e->MoveDownCmd());
  EXPECT_EQ(e->Splitter1()->Top(), bar->Top() + bar->Height()) << "the splitter sits under the tool bar";
  EXPECT_EQ(e->TabSheet1()->Caption(), "In");
  EXPECT_EQ(e->TabSheet2()->Caption(), "Out");
  for (TListView* v : {e->ListView1(), e->ListView2()}) {
    EXPECT_EQ(v->ViewStyle(), vsReport);
    EXPECT_FALSE(v->ShowColumnHeaders());
    EXPECT_TRUE(v->MultiSelect());
    EXPECT_TRUE(v->RowSelect());
    EXPECT_FALSE(v->HideSelection());
    EXPECT_EQ(v->DragMode(), dmAutomatic);
    ASSERT_EQ(v->Columns()->Count(), 1);
    // The single column spans the whole client width, so captions are not cut at a fixed width.
    EXPECT_EQ(v->Columns()->Items(0)->Width(), v->ClientWidth());
  }
  std::vector<String> popup;
  for (int i = 0; i < e->PopupMenu1()->Items()->Count(); ++i)
    popup.push_back(StripHotkey(e->PopupMenu1()->Items()->Items(i)->Caption()));
  // Only the first eight items are compared; the item at index 8 is the Toolbar toggle used in
  // ClosingStoresTheWindowAndReopeningRestoresItOnce.
  EXPECT_EQ(std::vector<String>(popup.begin(), popup.begin() + 8),
            (std::vector<String>{"Add All Default", "Add", "Add Default", "Delete", "Move Up", "Move Down", "Select All",
                                 "-"}));
}

TEST_F(FormatsEditor, AddNamesSelectsAndShowsTheNewFormat) {
  TkuvFormatsEditor* e = Open();
  int modified = Designer().ModifiedCount();
  Run(e->AddCmd());
  // The name joins the controller's name, the direction and a counter.
  ASSERT_EQ(Names(dIn), std::vector<String>{"kuvStringGrid1In1"});
  auto* format = controller_->FormatList(dIn)->GetFormat(0);
  EXPECT_EQ(format->ClassType(), TkuvInFormat::StaticClass());
  // The form owns the format, so it is streamed and freed with the form.
  EXPECT_EQ(format->Owner(), Form());
  EXPECT_EQ(Rows(e->ListView1()), std::vector<String>{"<TkuvInFormat>"}) << "a format without a name";
  EXPECT_EQ(SelectedRows(e->ListView1()), std::vector<int>{0});
  EXPECT_EQ(Designer().Selection(), std::vector<TPersistent*>{format}) << "the Object Inspector shows it";
  EXPECT_GT(Designer().ModifiedCount(), modified);

  format->SetFormatName("CF_TEXT");
  // Modified makes the row pick up the new FormatName.
  Designer().Modified();
  EXPECT_EQ(Rows(e->ListView1()), std::vector<String>{"CF_TEXT"});

  e->PageControl1()->SetActivePage(e->TabSheet2());
  Run(e->AddCmd());
  EXPECT_EQ(Names(dOut), std::vector<String>{"kuvStringGrid1Out1"});
  EXPECT_EQ(controller_->FormatList(dOut)->GetFormat(0)->ClassType(), TkuvOutFormat::StaticClass());

  e->SetOptions({feoDelete, feoMove});
  // Enabled is read without Update here, so the check expects SetOptions itself to leave Add
  // disabled.
  EXPECT_FALSE(e->AddCmd()->Enabled());
  EXPECT_FALSE(e->CanAdd(0));
}

TEST_F(FormatsEditor, AddAllDefaultAddsWhatIsMissingOnly) {
  TkuvFormatsEditor* e = Open();
  EXPECT_TRUE(EnabledNow(e->AddAllCmd()));
  Run(e->AddAllCmd());
  // Each default class of the in direction is added once, in this order.
  EXPECT_EQ(Rows(e->ListView1()), (std::vector<String>{"CF_UNICODETEXT", "CF_TEXT"}));
  EXPECT_FALSE(EnabledNow(e->AddAllCmd())) << "every default is there";
  ClearShownDialogs();
  // Calling the click handler directly gets past the disabled action to the handler's own check,
  // which shows this dialog and adds nothing.
  e->AddAllClick(e->AddAllCmd());
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].Message, "Only one instance of a default format class is allowed.");
  EXPECT_EQ(Names(dIn).size(), 2u);

  // Two formats of one default class do not make up for the missing other one.
  Designer().DeleteComponent(controller_->FormatList(dIn)->GetFormat(0));
  Application->ProcessMessages();
  // Removing CF_UNICODETEXT and adding a second TkuvInText leaves two defaults for two default
  // classes while one class is missing. Add All must therefore check class by class, not by count.
  auto* second = new TkuvInText(Form());
  second->SetName("ExtraText");
  second->SetController(controller_);
  Designer().Modified();
  EXPECT_EQ(Rows(e->ListView1()), (std::vector<String>{"CF_TEXT", "CF_TEXT"}));
  EXPECT_TRUE(EnabledNow(e->AddAllCmd())) << "CF_UNICODETEXT is still missing";
  Run(e->AddAllCmd());
  // The missing class is appended after the existing rows.
  EXPECT_EQ(Rows(e->ListView1()), (std::vector<String>{"CF_TEXT", "CF_TEXT", "CF_UNICODETEXT"}));
}

TEST_F(FormatsEditor, AddDefaultMenuOffersEachDefaultOnceAndAddsIt) {
  TkuvFormatsEditor* e = Open();
  e->PageControl1()->SetActivePage(e->TabSheet2());
  // An RTF format is put straight into the out list, so its menu entry must come up disabled.
  auto* rtf = new TkuvOutRtf(Form());
  rtf->SetName("Rtf1");
  rtf->SetController(controller_);
  Designer().Modified();
  // Both menus build the same Add Default submenu when they pop up.
  for (TPopupMenu* menu : {e->AddPopup(), e->PopupMenu1()}) {
    menu->Popup(0, 0);
    TMenuItem* addDefault = nullptr;
    // The submenu is found by its Tag rather than its position.
    for (int i = 0; i < menu->Items()->Count(); ++i)
      if (menu->Items()->Items(i)->Tag() == 123) addDefault = menu->Items()->Items(i);
    ASSERT_NE(addDefault, nullptr);
    EXPECT_EQ(addDefault->Caption(), "Add Default");
    // The out direction offers three defaults; the middle one is not checked here.
    ASSERT_EQ(addDefault->Count(), 3);
    EXPECT_EQ(addDefault->Items(0)->Caption(), "CF_UNICODETEXT (TkuvOutUnicodeText)");
    EXPECT_EQ(addDefault->Items(2)->Caption(), "Rich Text Format (TkuvOutRtf)");
    EXPECT_TRUE(addDefault->Items(0)->Enabled());
    EXPECT_FALSE(addDefault->Items(2)->Enabled()) << "the list holds that format already";
    menu->CloseMenu();
  }
  // The arrow of the Add button opens its menu, as a user does it.
  Enlarge(e);
  TToolButton* add = e->AddButton();
  // The click lands 4 pixels inside the right edge, on the drop-down arrow, so the menu opens
  // instead of the plain Add running.
  SimClick(add->Parent()->ClientToScreen(Point(add->Left() + add->Width() - 4, add->Top() + add->Height() / 2)));
  Application->ProcessMessages();
  ASSERT_TRUE(e->AddPopup()->IsOpen());
  // Items(1) is the Add Default submenu of AddPopup, and its first entry is CF_UNICODETEXT, as the
  // captions above show.
  TMenuItem* unicode = e->AddPopup()->Items()->Items(1)->Items(0);
  EXPECT_TRUE(e->AddPopup()->ChooseItem(unicode));
  Application->ProcessMessages();
  EXPECT_EQ(Rows(e->ListView2()), (std::vector<String>{"Rich Text Format", "CF_UNICODETEXT"}));
  // Because the RTF format was named Rtf1 by hand, the first generated out name is still Out1.
  EXPECT_EQ(Names(dOut).back(), "kuvStringGrid1Out1");
}

TEST_F(FormatsEditor, DefaultsOfUnregisteredClassesAreSkipped) {
  auto* odd = static_cast<TkuvController*>(Designer().DropComponent(TOddDefaultsController::StaticClass()));
  TkuvFormatsEditor* e = Open(odd);
  // Calling the popup handler directly builds the submenu; the unregistered name must neither
  // throw nor get an entry.
  EXPECT_NO_THROW(e->AddPopupPopup(e->AddPopup()));
  EXPECT_EQ(e->AddPopup()->Items()->Items(1)->Count(), 2);
  EXPECT_NO_THROW(Run(e->AddAllCmd()));
  EXPECT_EQ(Rows(e->ListView1()), (std::vector<String>{"CF_TEXT", "CF_UNICODETEXT"}));
  EXPECT_FALSE(EnabledNow(e->AddAllCmd())) << "nothing that can be added is missing";
}

TEST_F(FormatsEditor, MoveUpAndDownKeepTheSelectionTogether) {
  struct Case {
    const char* what;
    std::initializer_list<int> selected;
    bool up;
    std::vector<String> order;
    std::vector<int> selectedAfter;
  };
  // Up puts the selected items as one block starting one row above the first selected; down ends
  // the block one row below the last selected. The other items keep their order. In the first
  // case, from A B C D E with B and D selected, the block starts at row 0: B D, then A C E.
  const Case cases[] = {
      {"up: items 2 and 4 of 5 become 1 and 2", {1, 3}, true, {"B", "D", "A", "C", "E"}, {0, 1}},
      {"down: items 2 and 4 of 5 become 4 and 5", {1, 3}, false, {"A", "C", "E", "B", "D"}, {3, 4}},
      {"up by one", {2}, true, {"A", "C", "B", "D", "E"}, {1}},
      {"down from the middle", {0, 2}, false, {"B", "D", "A", "C", "E"}, {2, 3}},
  };
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  AddFormats(e, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from A to E; the first plain click in SelectRows replaces the
    // previous selection.
    ResetOrder();
    SelectRows(e->ListView1(), c.selected);
    Run(c.up ? e->MoveUpCmd() : e->MoveDownCmd());
    EXPECT_EQ(Rows(e->ListView1()), c.order);
    EXPECT_EQ(SelectedRows(e->ListView1()), c.selectedAfter);
  }
  SelectRows(e->ListView1(), {0, 2});
  // Rows 0 and 2 are selected, so Move Up has nowhere to go.
  EXPECT_FALSE(EnabledNow(e->MoveUpCmd())) << "the first item is selected";
  EXPECT_TRUE(EnabledNow(e->MoveDownCmd()));
  SelectRows(e->ListView1(), {4});
  EXPECT_FALSE(EnabledNow(e->MoveDownCmd()));
  e->SetOptions({feoAdd, feoDelete});
  EXPECT_FALSE(EnabledNow(e->MoveUpCmd())) << "moving is not allowed";
}

TEST_F(FormatsEditor, DraggingMovesExactlyTheSelectedFormatsInTheirOrder) {
  struct Case {
    const char* what;
    std::initializer_list<int> selected;
    int press;  // a selected row to start the drag from
    int drop;
    std::vector<String> order;
  };
  // In every case the selected formats stay in list order as one block. It lands after the drop
  // item in cases one, three and four, and before it in case two. In case four, A and D dropped on
  // B give B A D C E.
  const Case cases[] = {
      {"downwards: after the drop item", {1, 2}, 1, 4, {"A", "D", "E", "B", "C"}},
      {"upwards: before the drop item", {3, 4}, 4, 1, {"A", "D", "E", "B", "C"}},
      {"from both sides of the drop point", {0, 4}, 0, 2, {"B", "C", "A", "E", "D"}},
      {"both sides, dragged from below", {3, 0}, 3, 1, {"B", "A", "D", "C", "E"}},
  };
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  AddFormats(e, 5);
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetOrder();
    SelectRows(e->ListView1(), c.selected);
    SimDrag(Row(e->ListView1(), c.press), {Row(e->ListView1(), c.drop)});
    Application->ProcessMessages();
    EXPECT_EQ(Rows(e->ListView1()), c.order);
    std::vector<String> selected;
    // The selected rows are mapped to their letters and compared as sorted sets, because only
    // which formats stay selected matters, not their rows.
    for (int r : SelectedRows(e->ListView1())) selected.push_back(Rows(e->ListView1())[static_cast<size_t>(r)]);
    std::vector<String> expected;
    // names[r] is the letter at row r right after ResetOrder, that is, before the drag.
    for (int r : c.selected) expected.push_back(names[r]);
    std::sort(expected.begin(), expected.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected) << "the moved formats stay selected";
  }
  // A drop on a selected item, or on nothing, moves nothing.
  SelectRows(e->ListView1(), {1, 2});
  std::vector<String> before = Rows(e->ListView1());
  // Row 2 is itself selected, and row 9 lies past the five rows, so neither drop may change the
  // order.
  SimDrag(Row(e->ListView1(), 1), {Row(e->ListView1(), 2)});
  SimDrag(Row(e->ListView1(), 1), {Row(e->ListView1(), 9)});
  Application->ProcessMessages();
  EXPECT_EQ(Rows(e->ListView1()), before);
}

TEST_F(FormatsEditor, DeleteFreesTheSelectedFormatsAndSelectsTheNextOne) {
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  AddFormats(e, 4);
  SelectRows(e->ListView1(), {1, 2});
  EXPECT_TRUE(EnabledNow(e->DeleteCmd()));
  int components = Form()->ComponentCount();
  Run(e->DeleteCmd());
  // Rows 1 and 2 held In2 and In3.
  EXPECT_EQ(Names(dIn), (std::vector<String>{"kuvStringGrid1In1", "kuvStringGrid1In4"}));
  // The deleted formats are freed from the form, not only taken out of the list.
  EXPECT_EQ(Form()->ComponentCount(), components - 2);
  EXPECT_EQ(SelectedRows(e->ListView1()), std::vector<int>{1}) << "the row where the first deleted one was";
  SelectRows(e->ListView1(), {1});
  Run(e->DeleteCmd());
  // One row is left after deleting row 1, so the selection falls back to row 0.
  EXPECT_EQ(SelectedRows(e->ListView1()), std::vector<int>{0}) << "past the end: the last row";
  EXPECT_EQ(Designer().Selection(), std::vector<TPersistent*>{controller_->FormatList(dIn)->GetFormat(0)});
  // Without feoDelete, the action is disabled even with a row selected.
  e->SetOptions({feoAdd, feoMove});
  EXPECT_FALSE(EnabledNow(e->DeleteCmd()));
}

TEST_F(FormatsEditor, FollowsTheDesignerSelectionDeletionsAndClosing) {
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  AddFormats(e, 3);
  // The user clicks rows: the designer hears once the clicks are done.
  SelectRows(e->ListView1(), {0, 2});
  TkuvFormatList* list = controller_->FormatList(dIn);
  // Both clicked formats reach the designer, in row order.
  EXPECT_EQ(Designer().Selection(), (std::vector<TPersistent*>{list->GetFormat(0), list->GetFormat(2)}));
  // The designer selects a format: the list follows while its designer is the active one.
  e->Activate();
  EXPECT_EQ(ActiveDesigner(), &Designer());
  Designer().SelectComponent(list->GetFormat(1));
  Designer().Modified();
  EXPECT_EQ(SelectedRows(e->ListView1()), std::vector<int>{1});
  // A format deleted in the designer leaves the list.
  Designer().DeleteComponent(list->GetFormat(1));
  Application->ProcessMessages();
  EXPECT_EQ(Rows(e->ListView1()).size(), 2u);
  // Deleting the controller closes the window.
  Designer().DeleteComponent(controller_);
  Application->ProcessMessages();
  EXPECT_TRUE(OpenFormatsEditors().empty());

  // Another controller gets its own editor, so the form-closing path is tested on a fresh window.
  auto* other = Drop<TkuvWinControl>();
  TkuvFormatsEditor* e2 = Open(other);
  ASSERT_NE(e2, nullptr);
  Designer().CloseForm();
  Application->ProcessMessages();
  EXPECT_TRUE(OpenFormatsEditors().empty()) << "closing the form closes its editors";
}

TEST_F(FormatsEditor, ClosingStoresTheWindowAndReopeningRestoresItOnce) {
  TkuvFormatsEditor* e = Open();
  e->SetBounds(e->Left(), e->Top(), 300, 260);
  e->PopupMenu1()->Popup(0, 0);
  // Item 8 of the context menu is the Toolbar toggle; choosing it hides the tool bar.
  TMenuItem* toolbar = e->PopupMenu1()->Items()->Items(8);
  EXPECT_EQ(StripHotkey(toolbar->Caption()), "Toolbar");
  e->PopupMenu1()->ChooseItem(toolbar);
  e->SetLargeButtons(true);
  e->PageControl1()->SetActivePage(e->TabSheet2());
  // On closing, the settings are written, and the designer's selection goes back to the
  // controller.
  e->Close();
  Application->ProcessMessages();
  EXPECT_TRUE(OpenFormatsEditors().empty());
  EXPECT_EQ(Designer().Selection(), std::vector<TPersistent*>{controller_});
  {
    // The values sit under the editor's SettingsSection. ActivePage 1 is the index of TabSheet2.
    TRegIniFile ini(BaseRegistryKey() + "\\Property Editors\\Collection Editor");
    EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Width", 0), 300);
    EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Height", 0), 260);
    EXPECT_FALSE(ini.ReadBool("TkuvFormats", "Toolbar", true));
    EXPECT_TRUE(ini.ReadBool("TkuvFormats", "LargeButtons", false));
    EXPECT_EQ(ini.ReadInteger("TkuvFormats", "ActivePage", 0), 1);
  }
  e = Open();
  EXPECT_EQ(e->Width(), 300);
  EXPECT_EQ(e->Height(), 260);
  EXPECT_FALSE(e->ToolBar1()->Visible());
  // The splitter is hidden along with the tool bar.
  EXPECT_FALSE(e->Splitter1()->Visible());
  EXPECT_TRUE(e->LargeButtons());
  EXPECT_EQ(e->PageControl1()->ActivePage(), e->TabSheet2());
  // What the user changes now stays through later rebuilds of the lists.
  e->SetBounds(e->Left(), e->Top(), 280, 330);
  e->PopupMenu1()->Popup(0, 0);
  e->PopupMenu1()->ChooseItem(e->PopupMenu1()->Items()->Items(8));
  // Adding a format rebuilds the lists, and the stored settings must not be applied again, so the
  // size and toolbar just chosen stay.
  Run(e->AddCmd());
  EXPECT_EQ(e->Width(), 280);
  EXPECT_EQ(e->Height(), 330);
  EXPECT_TRUE(e->ToolBar1()->Visible());
  // The window cannot become smaller than it was made.
  e->SetBounds(e->Left(), e->Top(), 50, 40);
  // 165 by 160 is the smallest size the editor accepts.
  EXPECT_EQ(e->Width(), 165);
  EXPECT_EQ(e->Height(), 160);
}

TEST_F(FormatsEditor, TheFormStoresTheFormatsInTheirEditedOrder) {
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  // Add All gives In1 and In2; Add gives In3 in row 2, and two Move Ups bring it to row 0.
  Run(e->AddAllCmd());
  Run(e->AddCmd());
  SelectRows(e->ListView1(), {2});
  Run(e->MoveUpCmd());
  Run(e->MoveUpCmd());
  e->PageControl1()->SetActivePage(e->TabSheet2());
  Run(e->AddAllCmd());
  std::vector<String> in = Names(dIn), out = Names(dOut);
  ASSERT_EQ(in.front(), "kuvStringGrid1In3");

  // Registering the classes lets reading the stream back find TForm and TStringGrid by name.
  RegisterClasses({TForm::StaticClass(), TStringGrid::StaticClass()});
  TMemoryStream binary, text;
  WriteComponent(&binary, Form());
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  std::string formText(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
  // The text form must hold In3 as an object; the stream is printed on failure.
  EXPECT_NE(formText.find("object kuvStringGrid1In3: TkuvInFormat"), std::string::npos) << formText;
  // The editors are closed before the form, so none is left editing a freed form.
  CloseFormatsEditors();
  Designer().CloseForm();

  text.SetPosition(0);
  TMemoryStream back;
  ObjectTextToBinary(&text, &back);
  back.SetPosition(0);
  // A null root makes ReadComponent create a new one; the unique_ptr frees it.
  std::unique_ptr<TComponent> loaded(ReadComponent(&back, nullptr));
  auto* controller = dynamic_cast<TkuvStringGrid*>(loaded->FindComponent("kuvStringGrid1"));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(Names(dIn, controller), in);
  EXPECT_EQ(Names(dOut, controller), out);
  // The controller's link to its grid survives the round trip.
  EXPECT_EQ(controller->Control(), loaded->FindComponent("StringGrid1"));
}

TEST_F(FormatsEditor, UsesClauseGetsActiveXOnceForUserDefinedFormats) {
  // The padding shifts the clause to the spot the case below names.
  const std::string pad(47, ' ');
  struct Case {
    const char* what;
    std::string source;
    std::string result;
  };
  const Case cases[] = {
      {"appended before the clause's end", "unit Unit1;\r\ninterface\r\nuses\r\n  Windows, Forms, kuvCntrr;\r\n",
       "unit Unit1;\r\ninterface\r\nuses\r\n  Windows, Forms, kuvCntrr, ActiveX;\r\n"},
      {"already there, other case", "uses Forms, activex, Grids;", "uses Forms, activex, Grids;"},
      {"already there, first in the clause", "uses ActiveX, Forms;", "uses ActiveX, Forms;"},
      {"a longer unit name is another unit", "uses Forms, ActiveXCtrls;", "uses Forms, ActiveXCtrls, ActiveX;"},
      {"a word containing uses is no clause", "// causes;\r\nunit X; uses Forms;", "// causes;\r\nunit X; uses Forms, ActiveX;"},
      {"across the reader's windows", pad + "uses Forms;", pad + "uses Forms, ActiveX;"},
      {"a C++ unit is left alone", "#include <vcl.h>\r\n// uses Forms;\r\n", "#include <vcl.h>\r\n// uses Forms;\r\n"},
      {"no clause", "unit X;", "unit X;"},
  };
  TkuvFormatsEditor* e = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case adds a module with its own source. The first Add brings in a user-defined format,
    // which triggers the uses check, and the second Add must leave the source as it was.
    TModuleInterface* module = ToolServices()->AddModule("Form1", "Unit1.pas", c.source);
    Run(e->AddCmd());
    EXPECT_EQ(module->Source(), c.result);
    Run(e->AddCmd());
    EXPECT_EQ(module->Source(), c.result) << "never twice";
  }
  // Only user-defined formats need it; without a module or an open editor nothing happens.
  CloseFormatsEditors();
  auto* plain = Drop<TkuvStringGrid>();
  TkuvFormatsEditor* e2 = Open(plain);
  TModuleInterface* module = ToolServices()->AddModule("Form1", "Unit1.pas", "uses Forms;");
  // Add All creates only default formats, which need no change to the source.
  Run(e2->AddAllCmd());
  EXPECT_EQ(module->Source(), "uses Forms;");
  ToolServices()->AddModule("Form1", "Unit1.pas", "uses Forms;", false);
  EXPECT_NO_THROW(Run(e2->AddCmd()));
  // With no modules left, Add must still work without throwing.
  ToolServices()->Clear();
  EXPECT_NO_THROW(Run(e2->AddCmd()));
}

TEST_F(FormatsEditor, AFormatThatCannotBeNamedIsNotLeftOnTheForm) {
  TkuvFormatsEditor* e = Open();
  // With the names kuvStringGrid1In1 to In98 taken, naming the new format fails. The counts below
  // show the half-made format is neither kept on the form nor left in the list.
  for (int n = 1; n <= 98; ++n) Drop<TEdit>()->SetName("kuvStringGrid1In" + std::to_string(n));
  int components = Form()->ComponentCount();
  Application->ProcessMessages();
  // Execute is called directly, not through Run, so the exception reaches the test.
  EXPECT_THROW(e->AddCmd()->Execute(), EComponentError);
  EXPECT_EQ(Form()->ComponentCount(), components);
  EXPECT_EQ(controller_->FormatList(dIn)->Count(), 0);
}

TEST_F(FormatsEditor, NothingIsAddedToAnInlineFrame) {
  TkuvFormatsEditor* e = Open();
  Form()->SetInline(true);
  Application->ProcessMessages();
  // Both Add and Add All refuse with EDesignError while the form is inline.
  EXPECT_THROW(e->AddCmd()->Execute(), EDesignError);
  EXPECT_THROW(e->AddAllCmd()->Execute(), EDesignError);
  EXPECT_EQ(controller_->FormatList(dIn)->Count(), 0);
  // The form is reset so the fixture ends with a normal form.
  Form()->SetInline(false);
}

TEST_F(FormatsEditor, KeysReachTheObjectInspector) {
  TkuvFormatsEditor* e = Open();
  Enlarge(e);
  AddFormats(e, 1);
  e->ListView1()->SetFocus();
  SimKeyPress('A');
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  // The expected record holds 'a' for the letter key and 0 for Enter.
  EXPECT_EQ(InspectorActivations(), (std::vector<char>{'a', 0}));
}

TEST_F(FormatsEditor, ARefusedSelectionIsShownAndClosesTheWindow) {
  // This designer has its own form "Form2", separate from the fixture's, and is closed by hand at
  // the end.
  TRefusingDesigner refusing("Form2");
  auto* c = static_cast<TkuvController*>(refusing.DropComponent(TkuvWinControl::StaticClass()));
  // The editor is opened directly through ShowFormatsEditorClass, with only feoAdd set.
  TkuvFormatsEditor* e = ShowFormatsEditorClass(&refusing, TkuvFormatsEditor::StaticClass(), c, {feoAdd});
  ASSERT_NE(e, nullptr);
  Enlarge(e);
  Run(e->AddCmd());
  ASSERT_FALSE(Application->ShownExceptions().empty());
  // The shown message ends in a period.
  EXPECT_EQ(Application->ShownExceptions().back().Message, "selection refused.");
  EXPECT_TRUE(OpenFormatsEditors().empty());
  refusing.CloseForm();
  Application->ProcessMessages();
}

TEST_F(FormatsEditor, AnEditorThatFailsToOpenIsFreed) {
  auto* broken = static_cast<TkuvController*>(Designer().DropComponent(TBrokenController::StaticClass()));
  int forms = Screen->FormCount();
  TBrokenController::Broken = true;
  // When building the editor throws, the call returns null instead of passing the exception on.
  EXPECT_EQ(ShowFormatsEditorClass(&Designer(), TkuvFormatsEditor::StaticClass(), broken, {feoAdd}), nullptr);
  // The flag is cleared at once, so later controllers of this class work.
  TBrokenController::Broken = false;
  EXPECT_TRUE(OpenFormatsEditors().empty());
  EXPECT_EQ(Screen->FormCount(), forms) << "nothing half-built is left";
  // A class that is not a formats editor gives null, and no form is created.
  EXPECT_EQ(ShowFormatsEditorClass(&Designer(), TForm::StaticClass(), broken, {feoAdd}), nullptr)
      << "a class that is no formats editor opens nothing";
  EXPECT_EQ(Screen->FormCount(), forms);
}

TEST_F(FormatsEditor, PictureOfTheOpenEditor) {
  TkuvFormatsEditor* e = Open();
  e->SetBounds(e->Left(), e->Top(), 260, 220);
  Run(e->AddAllCmd());
  Run(e->AddCmd());
  SelectRows(e->ListView1(), {1});
  // Update paints the window before it is saved.
  e->Update();
  EXPECT_EQ(e->ListView1()->Columns()->Items(0)->Width(), e->ListView1()->ClientWidth()) << "the column follows the window";
  const String path = KUV_BUILD_DIR "/formats_editor.png";
  // The picture is written to the build directory, where it can be looked at after the run.
  ASSERT_TRUE(SaveWindowToPng(e->Handle(), path));
  int w = 0, h = 0;
  std::vector<COLORREF> pixels;
  ASSERT_TRUE(LoadPngFile(path, w, h, pixels));
  EXPECT_EQ(w, 260);
  EXPECT_GE(h, 220);
  // More than 100 pixels in the highlight colour show that the selected row is drawn.
  EXPECT_GT(std::count(pixels.begin(), pixels.end(), ColorToRGB(clHighlight)), 100) << "the selected row shows";
}

}  // namespace
