/*
 * Checks TEdit editing on a simulated window system: typed keys, the native edit messages for
 * selection, cut, copy, paste, clear and undo, the read-only state, and keyboard shortcuts within
 * one edit and between two. The clipboard is a String held by the fixture and reached only through
 * the two handlers given to SetEditClipboardHandlers. The paste handler returns false when that
 * string is empty; the copy handler stores whatever it receives. Tests drive input with the Sim*
 * calls and check after ProcessMessages.
 */
#include "vcl/stdctrls.h"

#include <gtest/gtest.h>

#include "vcl/forms.h"

namespace {

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    form = new TForm(nullptr);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 20);
    form->Show();
    clipboard.clear();
    // An empty clipboard makes the paste handler return false and leaves s unchanged.
    SetEditClipboardHandlers(
        [this](String& s) {
          if (clipboard.empty()) return false;
          s = clipboard;
          return true;
        },
        [this](const String& s) { clipboard = s; });
  }
  void TearDown() override {
    // The handlers capture this fixture, so they are removed before it is torn down.
    SetEditClipboardHandlers(nullptr, nullptr);
    delete form;
    ResetWindowSystem();
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  String clipboard;
};

}  // namespace

TEST_F(EditTest, TypingGoesToTheFocusedEdit) {
  edit->SetFocus();
  SimKeyDown(VK_SHIFT);
  SimKeyPress('H');
  SimKeyUp(VK_SHIFT);
  SimKeyPress('I');
  SimKeyPress(VK_LEFT);
  SimKeyPress(VK_BACK);
  Application->ProcessMessages();
  EXPECT_EQ(edit->Text(), "i");
  EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(EditTest, SelectionAndNativeEditMessages) {
  edit->SetText("hello world");
  EXPECT_FALSE(edit->CanUndo());
  // Selection 0 to -1 selects the whole text, all 11 characters.
  edit->Perform(EM_SETSEL, 0, -1);
  EXPECT_EQ(edit->SelLength(), 11);
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  EXPECT_EQ(edit->SelText(), "world");
  edit->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(clipboard, "world");
  EXPECT_EQ(edit->Text(), "hello ");
  EXPECT_TRUE(edit->CanUndo());
  edit->SetSelStart(0);
  // With the caret at 0 and nothing selected, the paste inserts "world" in front.
  edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "worldhello ");
  // Undo takes back only the paste, not the earlier cut.
  edit->Perform(EM_UNDO, 0, 0);
  EXPECT_EQ(edit->Text(), "hello ");
  edit->SelectAll();
  edit->Perform(WM_CLEAR, 0, 0);
  EXPECT_EQ(edit->Text(), "");
  // Copy with nothing selected leaves the clipboard alone.
  edit->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(clipboard, "world");
}

TEST_F(EditTest, ReadOnlyEditRefusesChangesButCopies) {
  edit->SetText("fixed");
  edit->SetReadOnly(true);
  edit->SelectAll();
  edit->Perform(WM_CUT, 0, 0);
  edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "fixed");
  edit->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(clipboard, "fixed");
}

TEST_F(EditTest, WithoutClipboardHandlersPasteDoesNothing) {
  SetEditClipboardHandlers(nullptr, nullptr);
  edit->SetText("abc");
  edit->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_FALSE(edit->CanUndo());
}

// The editing keys of a native edit, each with the command the edit sends itself.
TEST_F(EditTest, EditingKeysWorkWithoutActions) {
  // Every case starts from "hello world" with "world" selected and the clipboard holding "old".
  // Copy leaves the text alone, cut removes "world", and paste replaces it with "old".
  const struct {
    const char* why;
    Byte modifier;
    Byte key;
    const char* expectedText;
    const char* expectedClipboard;
  } cases[] = {
      {"Ctrl+C copies", VK_CONTROL, 'C', "hello world", "world"},
      {"Ctrl+Insert copies", VK_CONTROL, VK_INSERT, "hello world", "world"},
      {"Ctrl+X cuts", VK_CONTROL, 'X', "hello ", "world"},
      {"Shift+Delete cuts", VK_SHIFT, VK_DELETE, "hello ", "world"},
      {"Ctrl+V pastes", VK_CONTROL, 'V', "hello old", "old"},
      {"Shift+Insert pastes", VK_SHIFT, VK_INSERT, "hello old", "old"},
  };
  edit->SetFocus();
  for (const auto& c : cases) {
    clipboard = "old";
    edit->SetText("hello world");
    edit->SetSelStart(6);
    edit->SetSelLength(5);
    SimKeyDown(c.modifier);
    SimKeyPress(c.key);
    SimKeyUp(c.modifier);
    Application->ProcessMessages();
    EXPECT_EQ(edit->Text(), c.expectedText) << c.why;
    EXPECT_EQ(clipboard, c.expectedClipboard) << c.why;
  }
  // Ctrl+Z takes the last paste back; Ctrl+A selects everything.
  SimKeyDown(VK_CONTROL);
  SimKeyPress('Z');
  SimKeyPress('A');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // The last case was a paste, so undo brings back "hello world".
  EXPECT_EQ(edit->Text(), "hello world");
  EXPECT_EQ(edit->SelLength(), 11);
}

TEST_F(EditTest, KeyboardCopyAndPasteBetweenTwoEdits) {
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(10, 40, 100, 20);
  edit->SetText("from here");
  edit->SetFocus();
  SimKeyDown(VK_CONTROL);
  // Ctrl+A selects the whole text before Ctrl+C copies it.
  SimKeyPress('A');
  SimKeyPress('C');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  other->SetFocus();
  SimKeyDown(VK_CONTROL);
  SimKeyPress('V');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(other->Text(), "from here");
  EXPECT_EQ(edit->Text(), "from here");
  // A read-only edit copies by keyboard but neither cuts nor pastes.
  other->SetReadOnly(true);
  other->SelectAll();
  SimKeyDown(VK_CONTROL);
  SimKeyPress('X');
  SimKeyPress('V');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // The read-only edit's text is unchanged after Ctrl+X and Ctrl+V.
  EXPECT_EQ(other->Text(), "from here");
}
