/*
 * Tests the Paste Special support of TkuvWinControl: the settings object's defaults and copying,
 * the OLEUIPASTESPECIALA record built from the acceptable formats, the parsing of class ID
 * exclusion lines, and what ExecutePasteSpecial answers and where it places the dialog. The
 * fixture registers three input formats that read the clipboard medium as text, puts a data object
 * offering all three on the clipboard, and records each paste the controller delivers in pasted.
 * Dialog input is given as simulated key presses queued before the call that opens the dialog,
 * which then consumes them.
 */
#include "transfer/paste_special_dlg.h"

#include <gtest/gtest.h>

#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "transfer/text_data.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "win/input.h"

namespace {

class PasteSpecialDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    // Every component below is created with the form as owner, so deleting the form in TearDown
    // frees the control, the controller and the three formats.
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    controller = new TkuvWinControl(form);
    // Three formats of another program, each read as text.
    clip = new TStandardDataObject;
    // The format name, Paste Special name and result text all come from the same string, so the
    // record test can look them up by name.
    for (const char* name : {"First", "Second", "Third"}) {
      auto* in = new TkuvInFormat(form);
      in->SetFormatName(name);
      in->SetPasteSpecialName(name);
      in->SetPasteSpecialResult(String("result of ") + name);
      // The FORMATETC is captured once and copied on each call because GetData takes a non-const
      // pointer; if GetData does not answer S_OK the handler leaves data empty and nothing is
      // pasted.
      in->OnSetData = [format = in->FormatEtc()](TObject*, const ComPtr<IDataObject>& dataObject, ComPtr<IUnknown>& data) {
        FORMATETC etc = format;
        STGMEDIUM medium;
        if (dataObject->GetData(&etc, &medium) != S_OK) return;
        std::string bytes;
        ReadMediumBytes(medium, bytes);
        data = new TextData(String(bytes.c_str()));
      };
      in->SetController(controller);
      // The trailing '\0' is part of the bytes read from the medium; building the String from
      // c_str() stops at it, so the pasted text is exactly "pasted as First" and so on.
      clip->Add(static_cast<CLIPFORMAT>(in->ClipFormat()), String("pasted as ") + name + '\0');
    }
    // Each delivered paste appends its text here, which the tests compare with the expected
    // pastes.
    controller->OnSetDataPaste = [this](TObject*, const ComPtr<IUnknown>& data) { pasted.push_back(TextOf(data)); };
    // Every update action is enabled, so Paste Special is never refused by the update state.
    controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
    controller->SetControl(control);
    form->Show();
    OleSetClipboard(clip.get());
  }
  // Input is reset first so no queued key reaches a dialog opened while the form is torn down; the
  // clipboard is cleared after the form and its formats are gone, then the controller unit is
  // finalized.
  void TearDown() override {
    SimResetInput();
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }
  // Fills the acceptable list as Paste does before it opens the dialog.
  void Accept() { controller->AcceptableDataObject(clip, kPaste, true, false, controller->AcceptableList()); }

  TForm* form = nullptr;
  TCustomControl* control = nullptr;
  TkuvWinControl* controller = nullptr;
  ComPtr<TStandardDataObject> clip;
  std::vector<String> pasted;
};

TEST_F(PasteSpecialDlgTest, DefaultsGiveTheirFlagsAndAssignCopiesEverySetting) {
  TkuvPasteSpecialDlg* settings = controller->PasteSpecialDlg();
  EXPECT_TRUE(settings->AutoCenter());
  EXPECT_EQ(settings->Caption(), "");
  // Defaults: paste selected, display-as-icon disabled, change-icon hidden and no data-object
  // refresh; the other flags are off.
  EXPECT_EQ(settings->Flags(), PSF_SELECTPASTE | PSF_DISABLEDISPLAYASICON | PSF_HIDECHANGEICON | PSF_NOREFRESHDATAOBJECT);
  auto* other = new TkuvWinControl(form);
  TkuvPasteSpecialDlg* source = other->PasteSpecialDlg();
  source->SetAutoCenter(false);
  source->SetCaption("Paste As");
  source->SetShowHelp(true);
  source->SetSelectPaste(false);
  source->SetSelectPasteLink(true);
  source->SetDisableDisplayAsIcon(false);
  source->SetHideChangeIcon(false);
  source->SetStayOnClipboardChange(true);
  source->SetNoRefreshDataObject(false);
  source->ClsidExclude()->Add("{00020820-0000-0000-C000-000000000046}");
  // SetPasteSpecialDlg copies into the existing object, so settings, fetched before the call, now
  // shows every value set on source.
  controller->SetPasteSpecialDlg(source);
  EXPECT_FALSE(settings->AutoCenter());
  EXPECT_EQ(settings->Caption(), "Paste As");
  EXPECT_EQ(settings->Flags(), PSF_SHOWHELP | PSF_SELECTPASTELINK | PSF_STAYONCLIPBOARDCHANGE);
  ASSERT_EQ(settings->ClsidExclude()->Count(), 1);
  // The exclusion lines are copied into the controller's own list, not shared with source.
  EXPECT_NE(settings->ClsidExclude(), source->ClsidExclude());
  // The controller is kept rather than taken from source, which belongs to another controller.
  EXPECT_EQ(settings->Controller(), controller);
}

TEST_F(PasteSpecialDlgTest, TheRecordCarriesTheAcceptableFormatsInOrder) {
  // Formats are listed in creation order, so index 2 is "Third"; link type 3 must appear in its
  // entry's flags and in slot 2 of arrLinkTypes.
  static_cast<TkuvInCustomFormat*>(controller->FormatList(dIn)->GetFormat(2))->SetPasteSpecialLinkType(3);
  Accept();
  TkuvPasteSpclDlg dialog(controller, clip);
  const OLEUIPASTESPECIALA& r = dialog.Record();
  EXPECT_EQ(r.cbStruct, sizeof(OLEUIPASTESPECIALA));
  EXPECT_EQ(r.dwFlags, controller->PasteSpecialDlg()->Flags());
  EXPECT_EQ(r.hWndOwner, Application->Handle());
  // An empty Caption gives a null caption pointer rather than an empty string.
  EXPECT_EQ(r.lpszCaption, nullptr);
  EXPECT_NE(r.lpfnHook, nullptr);
  EXPECT_EQ(r.lpSrcDataObj, clip.get());
  ASSERT_EQ(r.cPasteEntries, 3);
  EXPECT_STREQ(r.arrPasteEntries[0].lpstrFormatName, "First");
  EXPECT_STREQ(r.arrPasteEntries[2].lpstrResultText, "result of Third");
  EXPECT_EQ(r.arrPasteEntries[1].fmtetc.cfFormat, RegisterClipboardFormatA("Second"));
  EXPECT_EQ(r.arrPasteEntries[2].dwFlags & 0xFF, OLEUIPASTE_LINKTYPE3);
  // The link type array runs up to the highest link type used: with only type 3 in use it has
  // three slots, of which slots 0 and 1 stay zero.
  EXPECT_EQ(r.cLinkTypes, 3);
  EXPECT_EQ(r.arrLinkTypes[2], RegisterClipboardFormatA("Third"));
  EXPECT_EQ(r.arrLinkTypes[0], 0u);
  // With no exclusion lines the record carries no array and a zero count.
  EXPECT_EQ(r.lpClsidExclude, nullptr);
  EXPECT_EQ(r.cClsidExclude, 0u);
}

TEST_F(PasteSpecialDlgTest, ExclusionLinesBecomeClassIdsAndAMalformedOneStopsThePaste) {
  TStrings* lines = controller->PasteSpecialDlg()->ClsidExclude();
  lines->Add("{00020820-0000-0000-C000-000000000046}");
  // The blank line is skipped and the padded line is trimmed, so two class IDs result from three
  // lines.
  lines->Add("");
  lines->Add("  {00020906-0000-0000-C000-000000000046} ");
  {
    TkuvPasteSpclDlg dialog(controller, clip);
    ASSERT_EQ(dialog.Record().cClsidExclude, 2u);
    EXPECT_EQ(GUIDToString(dialog.Record().lpClsidExclude[1]), "{00020906-0000-0000-C000-000000000046}");
  }
  lines->Add("{not a class id}");
  int shown = PasteSpecialDialogCount();
  // Building the dialog record from a line that is not a class ID throws EOleSysError.
  EXPECT_THROW(TkuvPasteSpclDlg(controller, clip), EOleSysError);
  // Through the message the error reaches the application; no dialog, nothing pasted.
  Application->ClearShownExceptions();
  // Sent through the message, the exception is shown by the application instead of leaving
  // SendMessage, and no dialog opens.
  SendMessage(control->Handle(), ZvPasteSpecial, 0, 0);
  ASSERT_EQ(Application->ShownExceptions().size(), 1u);
  EXPECT_EQ(Application->ShownExceptions()[0].ClassName, "EOleSysError");
  EXPECT_EQ(PasteSpecialDialogCount(), shown);
  EXPECT_TRUE(pasted.empty());
  // The next Paste Special works again once the line is mended.
  lines->Delete(lines->Count() - 1);
  // Return accepts the dialog's first entry, so removing the bad line lets the message paste
  // "pasted as First".
  SimKeyPress(VK_RETURN);
  SendMessage(control->Handle(), ZvPasteSpecial, 0, 0);
  EXPECT_EQ(pasted, std::vector<String>{"pasted as First"});
}

TEST_F(PasteSpecialDlgTest, ExecutePasteSpecialAnswersTheChosenIndexOrMinusOne) {
  Accept();
  // Down moves the choice from entry 0 to entry 1 and Return confirms it, so the call answers 1;
  // Escape cancels and answers -1.
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_RETURN);
  EXPECT_EQ(controller->ExecutePasteSpecial(clip), 1);
  SimKeyPress(VK_ESCAPE);
  EXPECT_EQ(controller->ExecutePasteSpecial(clip), -1);
  // Centred on the screen with the default settings.
  RECT b = LastPasteSpecialDialog().Bounds;
  // With AutoCenter the left edge is half the spare screen width, e.g. a 400-pixel dialog on a
  // 1024-pixel screen starts at 312.
  EXPECT_EQ(b.left, (GetSystemMetrics(SM_CXSCREEN) - (b.right - b.left)) / 2);
  EXPECT_EQ(b.top, (GetSystemMetrics(SM_CYSCREEN) - (b.bottom - b.top)) / 2);
  controller->PasteSpecialDlg()->SetAutoCenter(false);
  controller->ExecutePasteSpecial(clip);
  EXPECT_NE(LastPasteSpecialDialog().Bounds.left, b.left);
}

}  // namespace
