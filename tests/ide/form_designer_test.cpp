// A form under design: dropping, naming, selecting and deleting components, the design
// windows that follow, and the environment's active designer and Object Inspector.
#include "ide/form_designer.h"

#include <gtest/gtest.h>

#include "vcl/comctrls.h"
#include "vcl/stdctrls.h"

namespace {

// A design window that writes down what it hears.
class TListeningWindow : public TToolbarDesignWindow {
 public:
  using TToolbarDesignWindow::TToolbarDesignWindow;
  // Each hook appends a line to heard, so a test can compare the whole sequence of notifications.
  void ComponentDeleted(IPersistent Item) override { heard.push_back("deleted " + NameOf(Item)); }
  void FormClosed(TCustomForm* Form) override { heard.push_back("closed " + Form->Name()); }
  void FormModified() override { heard.push_back("modified"); }
  void Activated() override { heard.push_back("activated"); }
  std::vector<String> heard;
  // The test must fill in names before a deletion, since NameOf reports only names stored here and
  // gives "?" for any other item.
  std::map<TPersistent*, String> names;

 private:
  String NameOf(IPersistent p) { return names.count(p) ? names[p] : String("?"); }
};

class FormDesigner : public ::testing::Test {
 protected:
  // The active designer and the recorded inspector activations are process-wide, so each test
  // resets them.
  void TearDown() override {
    SetActiveDesigner(nullptr);
    ClearInspectorActivations();
  }
};

TEST_F(FormDesigner, DroppedComponentsAreNamedDesignedAndSelected) {
  TFormDesigner designer("Form1");
  EXPECT_TRUE(designer.Form()->ComponentState().Contains(csDesigning));
  auto* edit1 = designer.DropComponent(TEdit::StaticClass());
  auto* edit2 = designer.DropComponent(TEdit::StaticClass());
  auto* button = designer.DropComponent(TButton::StaticClass());
  // Names take the class name without its leading T plus a per-class counter, so the two edits get
  // 1 and 2 while the button starts again at 1.
  EXPECT_EQ(edit1->Name(), "Edit1");
  EXPECT_EQ(edit2->Name(), "Edit2");
  EXPECT_EQ(button->Name(), "Button1");
  EXPECT_TRUE(edit2->ComponentState().Contains(csDesigning));
  EXPECT_EQ(static_cast<TControl*>(edit1)->Parent(), designer.Form());
  // Each drop selects the new component alone and marks the form modified, hence one selected
  // button and a count of 3.
  EXPECT_EQ(designer.Selection(), std::vector<TPersistent*>{button});
  EXPECT_EQ(designer.ModifiedCount(), 3);

  EXPECT_EQ(designer.GetComponent("edit2"), edit2) << "names are case-blind";
  // The form itself is found by name even though it is not a dropped component.
  EXPECT_EQ(designer.GetComponent("Form1"), designer.Form());
  EXPECT_EQ(designer.GetComponent("Nothing"), nullptr);
  std::vector<String> edits, controls;
  designer.GetComponentNames(TypeInfoOf<TCustomEdit>(), [&](const String& s) { edits.push_back(s); });
  designer.GetComponentNames(TypeInfoOf<TWinControl>(), [&](const String& s) { controls.push_back(s); });
  EXPECT_EQ(edits, (std::vector<String>{"Edit1", "Edit2"}));
  // Names come in drop order, filtered by type with descendants included; the form is not among
  // them.
  EXPECT_EQ(controls, (std::vector<String>{"Edit1", "Edit2", "Button1"}));
}

TEST_F(FormDesigner, SelectionsGoBothWaysAndForgetDeletedComponents) {
  TFormDesigner designer("Form1");
  auto* a = designer.DropComponent(TEdit::StaticClass());
  auto* b = designer.DropComponent(TEdit::StaticClass());
  auto list = designer.CreateSelectionList();
  EXPECT_EQ(list->Count(), 0);
  list->Add(MakeIPersistent(b));
  list->Add(MakeIPersistent(a));
  // Adding b a second time changes nothing, so the round-tripped list has two entries.
  list->Add(MakeIPersistent(b));
  designer.SetSelections(*list);
  auto back = designer.CreateSelectionList();
  designer.GetSelections(*back);
  EXPECT_TRUE(back->Equals(*list));
  EXPECT_EQ(back->Count(), 2);
  designer.DeleteComponent(b);
  // Deleting a component also drops it from the current selection.
  EXPECT_EQ(designer.Selection(), std::vector<TPersistent*>{a});
  // Selecting nullptr clears the selection.
  designer.SelectComponent(nullptr);
  EXPECT_TRUE(designer.Selection().empty());
}

TEST_F(FormDesigner, DesignWindowsHearOfDeletionsChangesAndClosing) {
  auto designer = std::make_unique<TFormDesigner>("Form1");
  // The window has no owner; it stays in the global DesignWindows list until it is deleted.
  auto* window = new TListeningWindow(nullptr);
  window->SetDesigner(designer.get());
  auto* edit = designer->DropComponent(TEdit::StaticClass());
  window->names[edit] = "Edit1";
  // Notifications caused by the drop are discarded, so only those from the calls below are
  // compared.
  window->heard.clear();
  designer->DeleteComponent(edit);
  designer->Modified();
  designer->CloseForm();
  // The deletion itself reports a modification, so "modified" appears twice: once from it and once
  // from the explicit call.
  EXPECT_EQ(window->heard, (std::vector<String>{"deleted Edit1", "modified", "modified", "closed Form1"}));
  EXPECT_EQ(designer->Form(), nullptr);
  EXPECT_EQ(DesignWindows().size(), 1u);
  delete window;
  EXPECT_TRUE(DesignWindows().empty());
}

TEST_F(FormDesigner, ActivationThroughTheDesignMessageHookMakesTheActiveDesigner) {
  TFormDesigner one("Form1"), two("Form2");
  TMessage activate{WM_ACTIVATE, 1, 0, 0};
  // WM_ACTIVATE with 1 is handled and makes that form's designer active; with 0 it is not handled
  // and the active designer stays.
  EXPECT_TRUE(two.IsDesignMsg(two.Form(), activate));
  EXPECT_EQ(ActiveDesigner(), &two);
  TMessage inactive{WM_ACTIVATE, 0, 0, 0};
  EXPECT_FALSE(one.IsDesignMsg(one.Form(), inactive));
  EXPECT_EQ(ActiveDesigner(), &two);
  TMessage other{WM_ACTIVATE, 1, 0, 0};
  EXPECT_TRUE(one.IsDesignMsg(one.Form(), other));
  EXPECT_EQ(ActiveDesigner(), &one);
  one.CloseForm();
  EXPECT_EQ(ActiveDesigner(), nullptr) << "a closed form's designer is active no more";
}

TEST_F(FormDesigner, ToolbarWindowSwitchesLargeButtonsAndInspectorRecordsKeys) {
  TListeningWindow window(nullptr);
  EXPECT_FALSE(window.LargeButtons());
  window.SetLargeButtons(true);
  // Large buttons are 39 wide with captions shown; switching back gives buttons 22 high.
  EXPECT_EQ(window.ToolBar1()->ButtonWidth(), 39);
  EXPECT_TRUE(window.ToolBar1()->ShowCaptions());
  window.SetLargeButtons(false);
  EXPECT_EQ(window.ToolBar1()->ButtonHeight(), 22);
  window.Activate();
  EXPECT_EQ(window.heard, std::vector<String>{"activated"});
  window.Activate();
  EXPECT_EQ(window.heard.size(), 2u) << "once each time, active already or not";
  ActivateInspector(0);
  ActivateInspector('x');
  // ActivateInspector records every key it is given, the zero key included, in call order.
  EXPECT_EQ(InspectorActivations(), (std::vector<char>{0, 'x'}));
  EXPECT_FALSE(BaseRegistryKey().empty());
}

}  // namespace
