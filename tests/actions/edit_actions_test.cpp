/*
 * Drives a main form whose Edit menu and tool bar are bound to the package's nine edit actions,
 * over a custom control served by the generic controller, a grid with a string-grid controller, a
 * grid without one, and an edit. Tests move the focus, press simulated keys, click, and put data
 * on the clipboard as another program would, then check the enabled actions, what reached the
 * controls, and what the paste special dialog recorded. The fixture rebuilds everything and resets
 * the window system and input for each test; the one test outside it streams a form and reads it
 * back.
 */
#include "actions/edit_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "db/dbgrids.h"
#include "db/memory_dataset.h"
#include "formats/text_formats.h"
#include "grids/string_grid.h"
#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/paste_special.h"
#include "support/other_program.h"
#include "support/paste_errors_double.h"
#include "transfer/win_control.h"
#include "vcl/comctrls.h"
#include "rtl/classes.h"
#include "vcl/filer.h"
#include "vcl/forms.h"
#include "vcl/persistent.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "win/gdi.h"
#include "win/input.h"

namespace {

// A grid whose in-place editor specialises the standard one, as a data-aware grid's does.
class TSpecialInplaceEdit : public TInplaceEdit {
  KUV_CLASS(TSpecialInplaceEdit, TInplaceEdit)
 public:
  using TInplaceEdit::TInplaceEdit;
};

// Creating a TSpecialInplaceEdit gives this grid an editor of a class derived from the standard
// one, while plainGrid keeps the standard class itself; the in-place editor test compares the two.
class TSpecialGrid : public TStringGrid {
 public:
  using TStringGrid::TStringGrid;

 protected:
  TInplaceEdit* CreateEditor() override { return new TSpecialInplaceEdit(this); }
};

// A window of the test that runs a piece of code when a posted WM_USER reaches it, so that
// something can happen while a modal dialog pumps messages.
class PostedCode {
 public:
  // The window class is registered only when GetClassInfo finds none, so several PostedCode
  // objects in one process share it.
  PostedCode() {
    WNDCLASS wc;
    if (!GetClassInfo(HInstance, "TestPostedCode", &wc)) {
      WNDCLASS reg;
      reg.lpfnWndProc = &Proc;
      reg.hInstance = HInstance;
      reg.lpszClassName = "TestPostedCode";
      RegisterClass(&reg);
    }
    wnd_ = CreateWindowEx(0, "TestPostedCode", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr);
    // The object pointer is stored after creation, so messages arriving before it is set find null
    // and go to DefWindowProc.
    SetWindowLong(wnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~PostedCode() { DestroyWindow(wnd_); }
  // Codes queue in order and each posted WM_USER runs one of them, whichever loop delivers it,
  // including a modal dialog's.
  void Post(std::function<void()> code) {
    codes_.push_back(std::move(code));
    PostMessage(wnd_, WM_USER, 0, 0);
  }

 private:
  static LRESULT Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PostedCode*>(GetWindowLong(wnd, GWL_USERDATA));
    if (msg != WM_USER || !self || self->codes_.empty()) return DefWindowProc(wnd, msg, wParam, lParam);
    // The code is taken out of the queue before it runs, so it may post further codes or pump
    // messages without meeting itself again.
    std::function<void()> code = std::move(self->codes_.front());
    self->codes_.erase(self->codes_.begin());
    code();
    return 0;
  }
  HWND wnd_;
  // Codes waiting for their WM_USER, oldest first.
  std::vector<std::function<void()>> codes_;
};

// An application's main form: an Edit menu and a tool bar driven by the standard actions,
// over a control with the generic controller, a string grid with its controller, and an edit.
class EditActionsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 640, 400);

    images = new TImageList(form);
    // Seven solid 16x16 pictures give image indexes 0 to 6, the indexes the caption test expects
    // of the actions.
    for (TColor color : {clRed, clGreen, clBlue, clYellow, clAqua, clFuchsia, clMaroon}) {
      TBitmap picture;
      picture.SetSize(16, 16);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.SetPixel(x, y, color);
      images->Add(&picture);
    }
    actionList = new TActionList(form);
    actionList->SetImages(images);
    // The order of these Add calls fixes allActions and so the letters U, R, X, C, V, S, D, A and
    // E of EnabledPattern.
    undo = Add(new TkuvUndo(form));
    redo = Add(new TkuvRedo(form));
    cut = Add(new TkuvCut(form));
    copy = Add(new TkuvCopy(form));
    paste = Add(new TkuvPaste(form));
    pasteSpecial = Add(new TkuvPasteSpecial(form));
    del = Add(new TkuvDelete(form));
    selectAll = Add(new TkuvSelectAll(form));
    showErrors = Add(new TkuvShowPasteErrors(form));

    menu = new TMainMenu(form);
    menu->SetImages(images);
    editMenu = new TMenuItem(form);
    editMenu->SetCaption("&Edit");
    menu->Items()->Add(editMenu);
    for (TkuvAction* action : allActions) {
      auto* item = new TMenuItem(form);
      item->SetAction(action);
      editMenu->Add(item);
    }
    form->SetMenu(menu);

    toolBar = new TToolBar(form);
    toolBar->SetParent(form);
    toolBar->SetBounds(0, 0, 640, 26);
    toolBar->SetImages(images);
    // Seven buttons in this order, so Buttons(2) is cut, Buttons(3) copy and Buttons(6) show paste
    // errors.
    for (TkuvAction* action : {static_cast<TkuvAction*>(undo), static_cast<TkuvAction*>(redo), static_cast<TkuvAction*>(cut),
                               static_cast<TkuvAction*>(copy), static_cast<TkuvAction*>(paste), static_cast<TkuvAction*>(del),
                               static_cast<TkuvAction*>(showErrors)}) {
      auto* button = new TToolButton(form);
      button->SetParent(toolBar);
      button->SetAction(action);
    }

    panel = new TCustomControl(form);
    panel->SetParent(form);
    panel->SetBounds(10, 40, 200, 150);
    panelCtl = new TkuvWinControl(form);
    // A custom format listed first in Paste Special as Comma Separated Values; its OnSetData
    // yields null data, which the paste recorder would write as nil.
    csv = new TkuvInFormat(form);
    csv->SetFormatName("Csv");
    csv->SetPasteSpecialName("Comma Separated Values");
    csv->SetPasteSpecialResult("comma separated values");
    csv->OnSetData = [](TObject*, const ComPtr<IDataObject>&, ComPtr<IUnknown>& data) { data = nullptr; };
    csv->SetName("InCsv");
    csv->SetController(panelCtl);
    auto* unicode = new TkuvInUnicodeText(form);
    unicode->SetName("InUnicodeText");
    unicode->SetController(panelCtl);
    auto* text = new TkuvInText(form);
    text->SetName("InText");
    text->SetController(panelCtl);
    (new TkuvOutText(form))->SetController(panelCtl);
    // Paste is always offered and copy only while panelCopies is set; the base controller still
    // turns paste off when the clipboard holds nothing the panel's formats accept.
    panelCtl->OnUpdateAction = [this](TObject*, TkuvUpdateAction action, bool& enable) {
      enable = action == uaPaste || (action == uaCopy && panelCopies);
    };
    // A cells result is recorded as its CompName and first cell joined by a colon, e.g.
    // InUnicodeText:x; anything else as nil.
    panelCtl->OnSetDataPaste = [](TObject*, const ComPtr<IUnknown>& data) {
      ComPtr<IkuvPropCells> cells = data.As<IkuvPropCells>();
      Pasted().push_back(cells ? VarToStr(cells->GetProperty("CompName")) + ":" + VarToStr(cells->GetValue(0, 0))
                               : String("nil"));
    };
    panelCtl->SetControl(panel);
    panel->SetTabStop(true);

    grid = new TSpecialGrid(form);
    grid->SetParent(form);
    grid->SetBounds(220, 40, 300, 150);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    gridCtl = new TkuvStringGrid(form);
    // For each direction, every default format class of the string-grid controller is created and
    // attached to it, so the grid takes and gives all its standard formats; the class comes from
    // the list's Objects, not its names.
    for (TkuvDirection direction : {dIn, dOut}) {
      TStringList classes;
      gridCtl->GetDefaultFormats(direction, &classes);
      for (int i = 0; i < classes.Count(); ++i)
        static_cast<TkuvFormat*>(TkuvController::ObjectToClass(classes.Objects(i))->CreateComponent(gridCtl))
            ->SetController(gridCtl);
    }
    gridCtl->SetControl(grid);

    // No controller: this grid shows how actions treat a standard in-place editor.
    plainGrid = new TStringGrid(form);
    plainGrid->SetParent(form);
    plainGrid->SetBounds(220, 200, 300, 150);
    plainGrid->SetOptions(plainGrid->Options() + TGridOptions{goEditing});

    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 200, 200, 21);
    edit->SetText("hello world");

    form->Show();
    // Pasted is a static shared by all tests, so it is emptied here, after the form has shown.
    Pasted().clear();
  }
  void TearDown() override {
    SimResetInput();
    delete form;
    // After the form is gone, the clipboard is emptied and the controller unit finalized so
    // nothing placed or set up by this test reaches the next.
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }

  template <class A>
  A* Add(A* action) {
    action->SetActionList(actionList);
    allActions.push_back(action);
    return action;
  }
  // A function-local static, reachable from the capture-free paste handler.
  static std::vector<String>& Pasted() {
    static std::vector<String> pasted;
    return pasted;
  }
  // Pumping messages lets the focus change and the resulting action updates finish before the
  // caller checks anything.
  void Focus(TWinControl* control) {
    control->SetFocus();
    Application->ProcessMessages();
  }
  // Which of the nine actions are enabled, as "UR-CVSDA-" with a '-' for each disabled one.
  std::string EnabledPattern() const {
    const char* letters = "URXCVSDAE";
    std::string pattern;
    // Letter i belongs to action i, so allActions must stay in the order of letters and hold at
    // most nine entries; e.g. only paste and select all enabled gives ----V--A-.
    for (size_t i = 0; i < allActions.size(); ++i) pattern += allActions[i]->Enabled() ? letters[i] : '-';
    return pattern;
  }
  TMenuItem* ItemOf(TBasicAction* action) const {
    for (int i = 0; i < editMenu->Count(); ++i)
      if (editMenu->Items(i)->Action() == action) return editMenu->Items(i);
    return nullptr;
  }
  // Another program (a spreadsheet) copies one value in three formats.
  static void OtherProgramCopies(const std::string& value) {
    // Each byte becomes one UTF-16 unit, so value is expected to be ASCII; every format includes
    // its terminating zero, e.g. x gives two bytes for Csv and Text and four for Unicode text.
    std::u16string wide(value.begin(), value.end());
    PlaceOtherProgramData({{MakeFormatEtc(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Csv"))), value + '\0'},
                           {MakeFormatEtc(CF_UNICODETEXT),
                            std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)},
                           {MakeFormatEtc(CF_TEXT), value + '\0'}});
  }
  static String ClipboardAs(CLIPFORMAT format) {
    std::vector<TReceivedFormat> received = ReadClipboardAsConsumer();
    const std::string* bytes = FindReceived(received, format);
    if (!bytes) return "<none>";
    if (format == CF_UNICODETEXT) {
      // Byte pairs become UTF-16 units, an odd last byte is dropped, and the string ends at the
      // first zero unit.
      std::u16string wide(bytes->size() / 2, u'\0');
      std::copy_n(bytes->data(), wide.size() * 2, reinterpret_cast<char*>(wide.data()));
      return String(wide.begin(), std::find(wide.begin(), wide.end(), u'\0'));
    }
    // Other formats are read as a zero-terminated byte string.
    return String(bytes->c_str());
  }

  TForm* form = nullptr;
  TImageList* images = nullptr;
  TActionList* actionList = nullptr;
  std::vector<TkuvAction*> allActions;
  TkuvUndo* undo = nullptr;
  TkuvRedo* redo = nullptr;
  TkuvCut* cut = nullptr;
  TkuvCopy* copy = nullptr;
  TkuvPaste* paste = nullptr;
  TkuvPasteSpecial* pasteSpecial = nullptr;
  TkuvDelete* del = nullptr;
  TkuvSelectAll* selectAll = nullptr;
  TkuvShowPasteErrors* showErrors = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* editMenu = nullptr;
  TToolBar* toolBar = nullptr;
  TCustomControl* panel = nullptr;
  TkuvWinControl* panelCtl = nullptr;
  TkuvInFormat* csv = nullptr;
  // Read by the panel's OnUpdateAction; a change shows at the next action update.
  bool panelCopies = false;
  TSpecialGrid* grid = nullptr;
  TkuvStringGrid* gridCtl = nullptr;
  TStringGrid* plainGrid = nullptr;
  TEdit* edit = nullptr;
};

}  // namespace

// Each row matches allActions at the same index; -1 is an action without an image, and a zero
// shortcut shows as empty text.
TEST_F(EditActionsApp, StandardActionsCarryTheirCaptionsHintsShortcutsAndImages) {
  struct Row {
    const char* caption;
    const char* hint;
    TShortCut shortCut;
    Integer image;
    const char* shortCutText;
  };
  const Row rows[] = {{"&Undo", "Undo", 16474, 0, "Ctrl+Z"},
                      {"&Redo", "Redo", 16473, 1, "Ctrl+Y"},
                      {"Cu&t", "Cut", 16472, 2, "Ctrl+X"},
                      {"&Copy", "Copy", 16451, 3, "Ctrl+C"},
                      {"&Paste", "Paste", 16470, 4, "Ctrl+V"},
                      {"Paste &Special...", "Paste Special", 0, -1, ""},
                      {"&Delete", "Delete", 16430, 5, "Ctrl+Del"},
                      {"Select &All", "Select All", 16449, -1, "Ctrl+A"},
                      {"Show Paste Errors...", "Show Paste Errors", 0, 6, ""}};
  ASSERT_EQ(allActions.size(), std::size(rows));
  for (size_t i = 0; i < allActions.size(); ++i) {
    const Row& row = rows[i];
    TkuvAction* action = allActions[i];
    SCOPED_TRACE(row.hint);
    EXPECT_EQ(action->Caption(), row.caption);
    EXPECT_EQ(action->Hint(), row.hint);
    EXPECT_EQ(action->ShortCut(), row.shortCut);
    EXPECT_EQ(action->ImageIndex(), row.image);
    EXPECT_EQ(action->Category(), "Kuv");
    TMenuItem* item = ItemOf(action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(StripHotkey(item->Caption()), StripHotkey(row.caption));
    EXPECT_EQ(item->ShortCutText(), row.shortCutText);
    EXPECT_EQ(item->ImageIndex(), row.image);
  }
  // Button 6 is show paste errors, whose image index 6 is the last picture.
  EXPECT_EQ(toolBar->Buttons(6)->Hint(), "Show Paste Errors");
  EXPECT_EQ(toolBar->Buttons(6)->ImageIndex(), 6);
}

TEST_F(EditActionsApp, FocusDecidesWhatIsEnabled) {
  OtherProgramCopies("x");
  Focus(edit);
  EXPECT_EQ(EnabledPattern(), "----V--A-");  // no selection; text on the clipboard
  edit->SetSelStart(0);
  edit->SetSelLength(5);
  Application->ProcessMessages();
  // Selecting hello adds cut, copy and delete.
  EXPECT_EQ(EnabledPattern(), "--XCV-DA-");
  Focus(grid);
  EXPECT_EQ(EnabledPattern(), "--XCVSD--");  // an editing grid selects no block of all cells
  grid->SetOptions(grid->Options() - TGridOptions{goEditing});
  Application->ProcessMessages();
  // Without goEditing the grid can select all its cells, so select all is enabled.
  EXPECT_EQ(EnabledPattern(), "--XCVSDA-");
  Focus(panel);
  // Only the panel handler's paste, plus paste special, are on.
  EXPECT_EQ(EnabledPattern(), "----VS---");
  panelCopies = true;
  Application->ProcessMessages();
  // panelCopies now lets copy through.
  EXPECT_EQ(EnabledPattern(), "---CVS---");
  // Menu items and tool buttons show the same.
  EXPECT_TRUE(ItemOf(copy)->Enabled());
  EXPECT_FALSE(ItemOf(cut)->Enabled());
  EXPECT_TRUE(toolBar->Buttons(3)->Enabled());
  EXPECT_FALSE(toolBar->Buttons(2)->Enabled());
  // Nothing on the clipboard: nothing to paste anywhere.
  OleSetClipboard(nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(EnabledPattern(), "---C-----");
  Focus(edit);
  EXPECT_EQ(EnabledPattern(), "--XC--DA-");
  // No focused control: nothing handles the actions.
  ::SetFocus(nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(EnabledPattern(), "---------");
  EXPECT_FALSE(toolBar->Buttons(3)->Enabled());
}

TEST_F(EditActionsApp, ShortcutsRunTheActionsOnTheFocusedControl) {
  std::vector<Word> editKeys;
  edit->OnKeyDown = [&](TObject*, Word& key, TShiftState) { editKeys.push_back(key); };
  Focus(edit);
  // Start 6, length 5 selects world in hello world.
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  SimKeyDown(VK_CONTROL);
  SimKeyPress('C');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // A plain edit reaches the OLE clipboard in both text formats.
  EXPECT_EQ(ClipboardAs(CF_TEXT), "world");
  EXPECT_EQ(ClipboardAs(CF_UNICODETEXT), "world");
  // The Ctrl+C keystroke is taken by the action's shortcut, so the edit's OnKeyDown only sees
  // VK_CONTROL.
  EXPECT_EQ(editKeys, std::vector<Word>{VK_CONTROL});
  // Into the grid's current cell, then the whole grid selected.
  grid->SetOptions(grid->Options() - TGridOptions{goEditing});
  Focus(grid);
  SimKeyDown(VK_CONTROL);
  SimKeyPress('V');
  SimKeyPress('A');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(grid->Cells(1, 1), "world");
  // Select all leaves out the fixed first column and row, covering 1,1 to the last cell.
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, grid->ColCount() - 1, grid->RowCount() - 1}));
  // Cut from the grid, paste into the edit.
  grid->SetSelection(TGridRect{1, 1, 1, 1});
  SimKeyDown(VK_CONTROL);
  SimKeyPress('X');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  EXPECT_EQ(grid->Cells(1, 1), "");
  Focus(edit);
  edit->SetSelStart(0);
  SimKeyDown(VK_CONTROL);
  SimKeyPress('V');
  SimKeyUp(VK_CONTROL);
  Application->ProcessMessages();
  // The caret at 0 puts the pasted world before the text.
  EXPECT_EQ(edit->Text(), "worldhello world");
}

TEST_F(EditActionsApp, ToolButtonsAndMenuItemsRunTheActions) {
  grid->SetCells(1, 1, "g");
  Focus(grid);
  TToolButton* copyButton = toolBar->Buttons(3);
  // Button 3 is copy, so clicking it copies the grid's current cell g.
  SimClick(copyButton->ClientToScreen(TPoint{5, 5}));
  Application->ProcessMessages();
  EXPECT_EQ(ClipboardAs(CF_TEXT), "g");
  EXPECT_TRUE(grid->Focused());  // the tool bar does not take the focus
  // Typing into the edit, then undoing it from the menu.
  Focus(edit);
  // Position 11 is the end of hello world, so the typed S lands last.
  edit->SetSelStart(11);
  SimKeyPress('S');
  Application->ProcessMessages();
  EXPECT_EQ(edit->Text(), "hello worlds");
  ASSERT_TRUE(undo->Enabled());
  ItemOf(undo)->Click();
  EXPECT_EQ(edit->Text(), "hello worlds");  // posted: it runs when the loop delivers it
  Application->ProcessMessages();
  EXPECT_EQ(edit->Text(), "hello world");
}

TEST_F(EditActionsApp, InplaceEditorsFollowTheEditorAndSpecialisedOnesTheGridToo) {
  OtherProgramCopies("x");
  Focus(plainGrid);
  plainGrid->SetEditorMode(true);  // a standard editor: its own selection decides
  Application->ProcessMessages();
  ASSERT_TRUE(plainGrid->InplaceEditor()->Focused());
  plainGrid->InplaceEditor()->SetText("abc");
  plainGrid->InplaceEditor()->SelectAll();
  Application->ProcessMessages();
  // With abc selected in the editor, cut, copy, delete and select all follow the editor, and paste
  // the clipboard.
  EXPECT_EQ(EnabledPattern(), "--XCV-DA-");
  Focus(grid);
  grid->SetEditorMode(true);
  grid->InplaceEditor()->SetText("abc");
  grid->InplaceEditor()->SelectAll();
  Application->ProcessMessages();
  // The specialised editor gives the same pattern while the grid's controller allows everything.
  EXPECT_EQ(EnabledPattern(), "--XCV-DA-");
  gridCtl->SetOptions(gridCtl->Options() - TkuvControllerOptions{coDelete, coPaste});
  Application->ProcessMessages();
  EXPECT_EQ(EnabledPattern(), "---C---A-");  // the grid refuses cut, delete and paste
  gridCtl->SetOptions(gridCtl->Options() + TkuvControllerOptions{coDelete, coPaste});
  OleSetClipboard(nullptr);
  Application->ProcessMessages();
  // Restored options but an empty clipboard: only paste drops out.
  EXPECT_EQ(EnabledPattern(), "--XC--DA-");
}

TEST_F(EditActionsApp, ShowPasteErrorsFollowsTheFocusedControlsDataset) {
  TPasteErrorsDouble* errors = new TPasteErrorsDouble(nullptr);
  errors->Rows = 2;
  AnswerPasteErrors(panel, &errors);
  std::vector<TDataSet*> shown;
  // The handler records which dataset the action offered at the moment it ran.
  showErrors->OnExecute = [&](TObject*) { shown.push_back(showErrors->PasteErrorsDataSet()); };
  Focus(edit);
  EXPECT_FALSE(showErrors->Enabled());
  EXPECT_EQ(showErrors->PasteErrorsDataSet(), nullptr);
  Focus(panel);
  EXPECT_TRUE(showErrors->Enabled());
  // Focusing the panel, whose paste errors the double answers with two rows, enables the action.
  EXPECT_EQ(showErrors->PasteErrorsDataSet(), errors);
  SimClick(toolBar->Buttons(6)->ClientToScreen(TPoint{5, 5}));
  Application->ProcessMessages();
  EXPECT_EQ(shown, std::vector<TDataSet*>{errors});
  // Corrected rows leave the dataset empty: nothing to show.
  errors->Rows = 0;
  Application->ProcessMessages();
  EXPECT_FALSE(showErrors->Enabled());
  EXPECT_EQ(showErrors->PasteErrorsDataSet(), nullptr);
  // The dataset freed while the action refers to it.
  errors->Rows = 1;
  Application->ProcessMessages();
  // One row again re-offers the same dataset before it is freed.
  ASSERT_EQ(showErrors->PasteErrorsDataSet(), errors);
  // Freeing the dataset clears the action's reference without another message pump.
  delete errors;
  errors = nullptr;
  EXPECT_EQ(showErrors->PasteErrorsDataSet(), nullptr);
}

TEST_F(EditActionsApp, PasteSpecialFromAnotherProgramWithTheKeyboard) {
  OtherProgramCopies("x");
  Focus(panel);
  ASSERT_TRUE(pasteSpecial->Enabled());
  ItemOf(pasteSpecial)->Click();
  // Down moves from the first line, Comma Separated Values, to Unicode Text, and Return pastes it.
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(Pasted(), std::vector<String>{"InUnicodeText:x"});
  const TPasteSpecialDialogRecord& dialog = LastPasteSpecialDialog();
  EXPECT_EQ(dialog.Result, OLEUI_OK);
  EXPECT_EQ(dialog.Title, "Paste Special");
  // Lines follow the panel's in formats in the order they were attached, the custom name first.
  EXPECT_EQ(dialog.PasteLines, (std::vector<String>{"Comma Separated Values", "Unicode Text", "Text"}));
  EXPECT_EQ(dialog.SelectedLine, 1);
  EXPECT_EQ(dialog.ResultText, "Inserts the contents of the Clipboard into your document as text.");
  // The default settings: centred, Paste chosen, no help, no icon controls.
  int width = dialog.Bounds.right - dialog.Bounds.left, height = dialog.Bounds.bottom - dialog.Bounds.top;
  // Centring: the left edge is half the screen width left over after the dialog's width, and
  // likewise the top.
  EXPECT_EQ(dialog.Bounds.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(dialog.Bounds.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  EXPECT_FALSE(dialog.PasteLinkChosen);
  EXPECT_FALSE(dialog.HelpShown);
  EXPECT_FALSE(dialog.DisplayAsIconShown);
  EXPECT_FALSE(dialog.ChangeIconShown);
  EXPECT_TRUE(panel->Focused());  // the focus comes back when the dialog closes
}

TEST_F(EditActionsApp, CancelEscapeAndTheEndOfTheScriptPasteNothing) {
  OtherProgramCopies("x");
  Focus(panel);
  int before = PasteSpecialDialogCount();
  pasteSpecial->Execute();
  // Down then Escape cancels the first dialog.
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  pasteSpecial->Execute();
  Application->ProcessMessages();  // nothing scripted
  // The Cancel button, where the centred dialog shows it.
  pasteSpecial->Execute();
  const RECT& b = LastPasteSpecialDialog().Bounds;
  // 400 by 70 from the dialog's top-left is where the Cancel button sits in the default layout.
  SimClick(POINT{b.left + 400, b.top + 70});
  Application->ProcessMessages();
  // Three dialogs opened, the last cancelled, and none pasted anything.
  EXPECT_EQ(PasteSpecialDialogCount(), before + 3);
  EXPECT_EQ(LastPasteSpecialDialog().Result, OLEUI_CANCEL);
  EXPECT_TRUE(Pasted().empty());
}

TEST_F(EditActionsApp, AClipboardChangeWhileTheDialogIsOpen) {
  PostedCode code;
  OtherProgramCopies("x");
  Focus(panel);
  // By default the dialog closes when the clipboard changes.
  pasteSpecial->Execute();
  // The posted code runs while the open dialog pumps messages, replacing the clipboard before
  // Return is handled.
  code.Post([] { OtherProgramCopies("y"); });
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(LastPasteSpecialDialog().Result, OLEUI_PSERR_CLIPBOARDCHANGED);
  EXPECT_TRUE(Pasted().empty());
  // Input the closed dialog did not consume is discarded before the next attempt.
  SimResetInput();
  // Staying open, the dialog pastes the entry chosen from what was offered when it opened,
  // even after a paste in between has matched the new data.
  panelCtl->PasteSpecialDlg()->SetStayOnClipboardChange(true);
  pasteSpecial->Execute();
  // Only CF_TEXT z is placed, then a paste is sent straight to the panel while the dialog stays
  // open.
  code.Post([this] {
    PlaceOtherProgramData({{MakeFormatEtc(CF_TEXT), std::string("z\0", 2)}});
    PostMessage(panel->Handle(), WM_PASTE, 0, 0);
  });
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  EXPECT_EQ(LastPasteSpecialDialog().Result, OLEUI_OK);
  // The text arrives as Unicode text too (the clipboard makes it): the paste in between takes
  // that, and the new list would have put Text second.
  EXPECT_EQ(Pasted(), (std::vector<String>{"InUnicodeText:z", "InUnicodeText:y"}));
}

TEST_F(EditActionsApp, PaintsTheOpenDialog) {
  PostedCode code;
  OtherProgramCopies("x");
  Focus(panel);
  // Any earlier file is removed so the check below sees only this run's picture.
  const std::string file = std::string(KUV_BUILD_DIR) + "/paste_special_dialog.png";
  std::remove(file.c_str());
  std::vector<COLORREF> pixels;
  pasteSpecial->Execute();
  // The capture runs inside the dialog's message loop, while it is still on screen.
  code.Post([&] {
    HWND wnd = LastPasteSpecialDialog().Window;
    SaveWindowToPng(wnd, file);
    pixels = GetWindowPixels(wnd);
  });
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_ESCAPE);
  Application->ProcessMessages();
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr) << file;
  unsigned char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(signature[1], 'P');
  const RECT& b = LastPasteSpecialDialog().Bounds;
  int width = b.right - b.left;
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width * (b.bottom - b.top)));
  // Pixels are row-major: y times the width plus x.
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; };
  EXPECT_EQ(at(200, 10), 0x800000u);      // the caption bar
  EXPECT_EQ(at(300, 69), 0x800000u);      // the first line, selected when the dialog opened
  EXPECT_EQ(at(300, 69 + 16), 0xFFFFFFu);  // the second line, not yet selected
}

TEST(EditActionsFormFile, ActionsMenusAndPasteSpecialSettingsLoadBack) {
  // Registration lets ReadComponent create each streamed class by name.
  RegisterClasses({TForm::StaticClass(), TActionList::StaticClass(), TkuvCopy::StaticClass(),
                   TkuvPasteSpecial::StaticClass(), TMainMenu::StaticClass(), TMenuItem::StaticClass(),
                   TCustomControl::StaticClass(), TkuvWinControl::StaticClass()});
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Form1");
  auto* list = new TActionList(form.get());
  list->SetName("ActionList1");
  auto* copy = new TkuvCopy(form.get());
  copy->SetName("KuvCopy1");
  copy->SetActionList(list);
  auto* special = new TkuvPasteSpecial(form.get());
  special->SetName("KuvPasteSpecial1");
  special->SetActionList(list);
  special->SetCaption("Paste &As...");
  auto* menu = new TMainMenu(form.get());
  menu->SetName("MainMenu1");
  auto* item = new TMenuItem(form.get());
  item->SetName("Copy1");
  item->SetAction(copy);
  menu->Items()->Add(item);
  auto* controller = new TkuvWinControl(form.get());
  controller->SetName("Transfer1");
  controller->PasteSpecialDlg()->SetShowHelp(true);
  controller->PasteSpecialDlg()->SetCaption("Paste As");
  controller->PasteSpecialDlg()->ClsidExclude()->Add("{00020820-0000-0000-C000-000000000046}");

  TMemoryStream stream;
  // The form is written, destroyed, and read back from the stream's start, so every check below
  // runs on new objects.
  WriteComponent(&stream, form.get());
  form.reset();
  stream.SetPosition(0);
  std::unique_ptr<TComponent> loaded(ReadComponent(&stream, nullptr));
  auto* loadedList = dynamic_cast<TActionList*>(loaded->FindComponent("ActionList1"));
  ASSERT_NE(loadedList, nullptr);
  // The list holds exactly the two actions added, copy first.
  ASSERT_EQ(loadedList->ActionCount(), 2);
  auto* loadedCopy = dynamic_cast<TkuvCopy*>(loadedList->Actions(0));
  ASSERT_NE(loadedCopy, nullptr);
  EXPECT_EQ(loadedCopy->ShortCut(), 16451);
  EXPECT_EQ(static_cast<TCustomAction*>(loadedList->Actions(1))->Caption(), "Paste &As...");
  auto* loadedMenu = dynamic_cast<TMainMenu*>(loaded->FindComponent("MainMenu1"));
  ASSERT_NE(loadedMenu, nullptr);
  ASSERT_EQ(loadedMenu->Items()->Count(), 1);
  EXPECT_EQ(loadedMenu->Items()->Items(0)->Action(), loadedCopy);
  // The item's caption was never set; it comes from the copy action.
  EXPECT_EQ(loadedMenu->Items()->Items(0)->Caption(), "&Copy");
  auto* loadedController = dynamic_cast<TkuvWinControl*>(loaded->FindComponent("Transfer1"));
  ASSERT_NE(loadedController, nullptr);
  TkuvPasteSpecialDlg* settings = loadedController->PasteSpecialDlg();
  EXPECT_TRUE(settings->ShowHelp());
  EXPECT_EQ(settings->Caption(), "Paste As");
  ASSERT_EQ(settings->ClsidExclude()->Count(), 1);
  EXPECT_EQ(settings->ClsidExclude()->Strings(0), "{00020820-0000-0000-C000-000000000046}");
  loaded.reset();
  // Outside the fixture, so the controller unit is finalized here.
  kuvCntrrFinalize();
}

TEST_F(EditActionsApp, ADataSourceStandsForItsFocusedDataAwareGrid) {
  auto* dataSet = new TMemoryDataSet(form);
  auto* source = new TDataSource(form);
  source->SetDataSet(dataSet);
  auto* dbGrid = new TCustomDBGrid(form);
  dbGrid->SetParent(form);
  dbGrid->SetBounds(10, 240, 200, 100);
  dbGrid->SetDataSource(source);
  Focus(edit);
  // With the edit focused no data-aware grid uses the source, so the action keeps the source
  // itself, cannot handle it and refuses to cast it to a control.
  EXPECT_EQ(copy->NewTarget(source), source);
  EXPECT_FALSE(copy->HandlesTarget(source));
  EXPECT_THROW(copy->GetControl(source), EInvalidCast);
  Focus(dbGrid);
  // Once the grid on that source has the focus, the source stands for the grid.
  EXPECT_EQ(copy->NewTarget(source), dbGrid);
  EXPECT_TRUE(copy->HandlesTarget(source));
  EXPECT_EQ(copy->GetControl(source), dbGrid);
}

TEST_F(EditActionsApp, PasteIsEnabledOnAnEditWhenAProgramOffersOnlyUnicodeText) {
  const std::u16string wide = u"\u0141\u00F3d\u017A";
  // Text outside ASCII offered only as Unicode text, with its terminating zero.
  PlaceOtherProgramData(
      {{MakeFormatEtc(CF_UNICODETEXT), std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2)}});
  Focus(edit);
  EXPECT_TRUE(paste->Enabled());
  EXPECT_FALSE(pasteSpecial->Enabled()) << "a plain edit has no Paste Special";
}

TEST_F(EditActionsApp, PasteSpecialOnAnEditWithAController) {
  auto* controlled = new TEdit(form);
  controlled->SetParent(form);
  controlled->SetBounds(10, 230, 200, 21);
  auto* editCtl = new TkuvWinControl(form);
  auto* text = new TkuvInText(form);
  text->SetName("EditText");
  text->SetController(editCtl);
  auto* unicode = new TkuvInUnicodeText(form);
  unicode->SetName("EditUnicodeText");
  unicode->SetController(editCtl);
  // Like the panel, paste alone is enabled by the handler; the paste recorder is shared.
  editCtl->OnUpdateAction = [](TObject*, TkuvUpdateAction action, bool& enable) { enable = action == uaPaste; };
  editCtl->OnSetDataPaste = panelCtl->OnSetDataPaste;
  editCtl->SetControl(controlled);
  OtherProgramCopies("x");
  Focus(controlled);
  ASSERT_TRUE(pasteSpecial->Enabled());
  ItemOf(pasteSpecial)->Click();
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_RETURN);
  Application->ProcessMessages();
  // The lines follow this controller's attachment order, Text then Unicode Text, so Down picks
  // Unicode Text.
  EXPECT_EQ(LastPasteSpecialDialog().PasteLines, (std::vector<String>{"Text", "Unicode Text"}));
  EXPECT_EQ(Pasted(), std::vector<String>{"EditUnicodeText:x"});
  // Nothing it takes on the clipboard: the controller says no.
  PlaceOtherProgramData({{MakeFormatEtc(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Csv"))), "x"}});
  Application->ProcessMessages();
  EXPECT_FALSE(pasteSpecial->Enabled());
}
