/*
 * Tests actions: shortcut conversion between key, shift state, value and text, and how a TAction
 * executes, updates its enabled state at idle, takes its shortcut before the focused control and
 * drives the menu items and tool buttons linked to it. TargetAction accepts a focused TEdit as its
 * target, logs each execution and takes its enabled state from a field during updates, so the
 * tests steer it through handles and enableTo. The fixture links one such action with caption
 * "&Go" and shortcut Ctrl+G to a list and focuses an edit named "Edit1".
 */
#include "vcl/actnlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

namespace {

// Each case is checked in all four directions: key to value, value to text, text to value and
// value back to key and shift.
TEST(ShortCut, TextAndKeysBothWays) {
  struct Case {
    Word key;
    TShiftState shift;
    TShortCut value;
    const char* text;
  };
  // The rows agree that the Ctrl bit is worth 16384: 16474 is 16384 plus 'Z' (90), 16430 is 16384
  // plus VK_DELETE (46).
  const Case cases[] = {
      {'Z', {ssCtrl}, 16474, "Ctrl+Z"},
      {VK_DELETE, {ssCtrl}, 16430, "Ctrl+Del"},
      {'A', {ssCtrl}, 16449, "Ctrl+A"},
      {VK_F1 + 4, {ssShift, ssCtrl}, scShift | scCtrl | (VK_F1 + 4), "Shift+Ctrl+F5"},
      {VK_INSERT, {ssAlt}, scAlt | VK_INSERT, "Alt+Ins"},
      {'7', {}, '7', "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortCut(c.key, c.shift), c.value);
    EXPECT_EQ(ShortCutToText(c.value), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.value);
    // Key starts at zero so a conversion that left it unwritten fails unless the expected key is
    // zero.
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(c.value, key, shift);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(shift, c.shift);
  }
  // Parsing ignores case; an unknown modifier name or empty text gives scNone, and scNone prints
  // as empty text.
  EXPECT_EQ(TextToShortCut("ctrl+del"), 16430);
  EXPECT_EQ(TextToShortCut("Hyper+Z"), scNone);
  EXPECT_EQ(TextToShortCut(""), scNone);
  EXPECT_EQ(ShortCutToText(scNone), "");
}

// A target the test's action serves while it is focused.
class TargetAction : public TAction {
 public:
  using TAction::TAction;
  // Only TEdit targets are accepted, and only while handles is set, so clearing handles leaves the
  // action without a target.
  bool HandlesTarget(TObject* Target) override { return dynamic_cast<TEdit*>(Target) && handles; }
  // The cast relies on HandlesTarget having accepted only TEdit targets.
  void ExecuteTarget(TObject* Target) override { log.push_back("execute " + static_cast<TEdit*>(Target)->Name()); }
  // Called during the idle update while a target is handled, so enableTo decides the enabled state
  // there.
  void UpdateTarget(TObject*) override { SetEnabled(enableTo); }
  bool handles = true;
  bool enableTo = true;
  std::vector<std::string> log;
};

class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    form = new TForm(nullptr);
    edit = new TEdit(form);
    edit->SetName("Edit1");
    edit->SetParent(form);
    list = new TActionList(form);
    action = new TargetAction(form);
    action->SetActionList(list);
    action->SetCaption("&Go");
    action->SetShortCut(ShortCut('G', {ssCtrl}));
    form->Show();
    // Focusing the edit makes it the action's target.
    edit->SetFocus();
  }
  void TearDown() override {
    delete form;
    ResetWindowSystem();
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TActionList* list = nullptr;
  TargetAction* action = nullptr;
};

// Order of handling: with no handlers the focused target executes; once OnExecute is set it runs
// instead of ExecuteTarget; once the list's OnExecute reports handled, neither runs, and Execute
// still answers true.
TEST_F(ActionTest, ExecuteAsksTheListThenTheHandlerThenTheFocusedTarget) {
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(action->log, std::vector<std::string>{"execute Edit1"});
  int own = 0;
  action->OnExecute = [&](TObject*) { ++own; };
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(own, 1);
  list->OnExecute = [](TBasicAction*, bool& handled) { handled = true; };
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(own, 1);
  EXPECT_EQ(action->log.size(), 1u);
}

TEST_F(ActionTest, WithoutTargetOrHandlerTheActionIsDisabled) {
  action->enableTo = true;
  // Disabled first, so the enabled state seen later can only come from the idle update.
  action->SetEnabled(false);
  Application->ProcessMessages();  // idle: the focused edit is its target
  EXPECT_TRUE(action->Enabled());
  // Without a target or OnExecute the idle update disables the action and Execute answers false.
  action->handles = false;
  Application->ProcessMessages();
  EXPECT_FALSE(action->Enabled());
  EXPECT_FALSE(action->Execute());
  // Even an empty OnExecute counts as a handler and re-enables the action.
  action->OnExecute = [](TObject*) {};
  Application->ProcessMessages();
  EXPECT_TRUE(action->Enabled());
  // With DisableIfNoHandler off the action stays enabled without handler or target.
  action->SetDisableIfNoHandler(false);
  action->OnExecute = nullptr;
  Application->ProcessMessages();
  EXPECT_TRUE(action->Enabled());
}

TEST_F(ActionTest, ShortcutRunsTheActionBeforeTheControlSeesTheKey) {
  std::vector<Word> seen;
  edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) { seen.push_back(key); };
  // Ctrl+G is taken by the action, so OnKeyDown sees only the Ctrl key and the later 'H'.
  SimKeyDown(VK_CONTROL);
  SimKeyPress('G');
  SimKeyUp(VK_CONTROL);
  SimKeyPress('H');
  Application->ProcessMessages();
  EXPECT_EQ(action->log, std::vector<std::string>{"execute Edit1"});
  EXPECT_EQ(seen, (std::vector<Word>{VK_CONTROL, 'H'}));
  // A disabled action lets the key through.
  action->enableTo = false;
  seen.clear();
  SimKeyDown(VK_CONTROL);
  SimKeyPress('G');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(action->log.size(), 1u);
  EXPECT_EQ(seen, (std::vector<Word>{VK_CONTROL, 'G'}));
}

TEST_F(ActionTest, MenuItemsAndToolButtonsFollowAndRunTheirAction) {
  auto* menu = new TMainMenu(form);
  auto* item = new TMenuItem(form);
  menu->Items()->Add(item);
  form->SetMenu(menu);
  item->SetAction(action);
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetBounds(0, 0, 200, 26);
  auto* button = new TToolButton(form);
  button->SetParent(bar);
  button->SetAction(action);
  // Setting the image index after linking still reaches the button.
  action->SetImageIndex(3);
  EXPECT_EQ(item->Caption(), "&Go");
  EXPECT_EQ(item->ShortCutText(), "Ctrl+G");
  EXPECT_EQ(button->ImageIndex(), 3);
  // While disabled, neither a click on the button nor item->Click executes the action.
  action->enableTo = false;
  Application->ProcessMessages();
  EXPECT_FALSE(item->Enabled());
  EXPECT_FALSE(button->Enabled());
  POINT onButton = bar->ClientToScreen(TPoint{10, 10});
  SimClick(onButton);
  Application->ProcessMessages();
  item->Click();
  EXPECT_TRUE(action->log.empty());
  action->enableTo = true;
  Application->ProcessMessages();
  EXPECT_TRUE(item->Enabled() && button->Enabled());
  SimClick(onButton);
  Application->ProcessMessages();
  item->Click();
  EXPECT_EQ(action->log, (std::vector<std::string>{"execute Edit1", "execute Edit1"}));
  // The menu's shortcut wins over the action list's, and runs the action once.
  SimKeyDown(VK_CONTROL);
  SimKeyPress('G');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(action->log.size(), 3u);
  // Deleting the action unlinks it from the menu item, the tool button and the action list.
  delete action;
  action = nullptr;
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
}

}  // namespace
