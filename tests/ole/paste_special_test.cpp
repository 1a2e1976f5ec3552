/*
 * Drives the Paste Special dialog with key presses and clicks that are queued before each call to
 * OleUIPasteSpecialA, then checks two things: the result written back into the caller's record,
 * and the record that LastPasteSpecialDialog keeps after the dialog closes. The fixture builds a
 * data object offering three formats and a matching list of three entries. Each test adjusts the
 * record, scripts its input, calls the dialog and inspects both ps and the kept record. Input and
 * window state are reset in both SetUp and TearDown, so no scripted event carries over from one
 * test to the next.
 */
#include "ole/paste_special.h"

#include <gtest/gtest.h>

#include <vector>

#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "win/input.h"

namespace {

// A source offering three formats and the dialog's record over three entries for them.
class PasteSpecialDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears window and scripted-input state left by an earlier test, so each test starts with an
    // empty input queue.
    ResetWindowSystem();
    SimResetInput();
    csv = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Csv"));
    source = new TStandardDataObject;
    source->Add(csv, "a,b");
    // The Unicode payload is "a" plus a two-byte terminator and the plain text is "a" plus one
    // zero byte; the explicit lengths keep the embedded zeros that a plain C string literal would
    // cut off.
    source->Add(CF_UNICODETEXT, std::string("a\0\0", 4));
    source->Add(CF_TEXT, std::string("a\0", 2));
    entries = {Entry(csv, "Comma separated", "CSV"), Entry(CF_UNICODETEXT, "Unicode Text", "text"),
               Entry(CF_TEXT, "Text", "plain text")};
    ps = OLEUIPASTESPECIALA{};
    ps.cbStruct = sizeof(OLEUIPASTESPECIALA);
    ps.dwFlags = PSF_SELECTPASTE;
    // The record points into the fixture's own members, so source and entries must outlive every
    // call. A test that grows entries must refresh arrPasteEntries, because the vector may
    // reallocate.
    ps.lpSrcDataObj = source.get();
    ps.arrPasteEntries = entries.data();
    ps.cPasteEntries = static_cast<int>(entries.size());
  }
  void TearDown() override {
    SimResetInput();
    ResetWindowSystem();
  }
  static OLEUIPASTEENTRYA Entry(CLIPFORMAT format, LPCSTR name, LPCSTR result) {
    OLEUIPASTEENTRYA e{};
    e.fmtetc = MakeFormatEtc(format);
    e.lpstrFormatName = name;
    e.lpstrResultText = result;
    // Entries default to paste-only, so Paste Link stays disabled unless a test changes an entry's
    // flags.
    e.dwFlags = OLEUIPASTE_PASTEONLY;
    return e;
  }
  // A screen point inside the dialog, from client coordinates.
  static POINT At(int x, int y) {
    // Only meaningful after a dialog has been shown in the current test, since it reads the bounds
    // of the last one.
    const RECT& r = LastPasteSpecialDialog().Bounds;
    return POINT{r.left + x, r.top + y};
  }

  CLIPFORMAT csv = 0;
  ComPtr<TStandardDataObject> source;
  std::vector<OLEUIPASTEENTRYA> entries;
  OLEUIPASTESPECIALA ps{};
};

TEST_F(PasteSpecialDialogTest, MalformedRecordsAreRefusedWithoutADialog) {
  int shown = PasteSpecialDialogCount();
  // A null record is refused before any field is read.
  EXPECT_EQ(OleUIPasteSpecialA(nullptr), OLEUI_ERR_STRUCTURENULL);
  struct Case {
    const char* name;
    void (*spoil)(OLEUIPASTESPECIALA&);
    UINT expected;
  };
  // Each case spoils one field of a copy of the good record, so the fixture's ps stays intact and
  // every case fails for its own reason alone.
  const Case cases[] = {
      {"32-bit record size", [](OLEUIPASTESPECIALA& p) { p.cbStruct = 84; }, OLEUI_ERR_CBSTRUCTINCORRECT},
      {"owner gone", [](OLEUIPASTESPECIALA& p) { p.hWndOwner = reinterpret_cast<HWND>(0x7FFF); }, OLEUI_ERR_HWNDOWNERINVALID},
      {"no data object", [](OLEUIPASTESPECIALA& p) { p.lpSrcDataObj = nullptr; }, OLEUI_IOERR_SRCDATAOBJECTINVALID},
      {"entries missing", [](OLEUIPASTESPECIALA& p) { p.arrPasteEntries = nullptr; }, OLEUI_IOERR_ARRPASTEENTRIESINVALID},
      {"nine link types", [](OLEUIPASTESPECIALA& p) { p.cLinkTypes = 9; }, OLEUI_IOERR_ARRLINKTYPESINVALID},
      {"exclusions missing", [](OLEUIPASTESPECIALA& p) { p.cClsidExclude = 1; }, OLEUI_ERR_STRUCTUREINVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OLEUIPASTESPECIALA copy = ps;
    c.spoil(copy);
    EXPECT_EQ(OleUIPasteSpecialA(&copy), c.expected);
  }
  // The unchanged count shows that every refusal happened during validation, before any dialog was
  // created.
  EXPECT_EQ(PasteSpecialDialogCount(), shown);
}

TEST_F(PasteSpecialDialogTest, ArrowKeysAndEnterChooseAnEntry) {
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_DOWN);
  SimKeyPress(VK_DOWN);  // stays on the last line
  SimKeyPress(VK_UP);
  SimKeyPress(VK_RETURN);
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_OK);
  EXPECT_EQ(ps.nSelectedIndex, 1);
  EXPECT_FALSE(ps.fLink);
  const TPasteSpecialDialogRecord& r = LastPasteSpecialDialog();
  EXPECT_FALSE(r.Open);
  EXPECT_EQ(r.Title, "Paste Special");
  EXPECT_EQ(r.PasteLines, (std::vector<String>{"Comma separated", "Unicode Text", "Text"}));
  // The sentence ends with the selected entry's lpstrResultText, "text", from entry 1.
  EXPECT_EQ(r.ResultText, "Inserts the contents of the Clipboard into your document as text.");
  EXPECT_FALSE(r.PasteLinkEnabled);
  EXPECT_FALSE(r.HelpShown);
}

TEST_F(PasteSpecialDialogTest, EntriesTheSourceCannotGiveAreLeftOut) {
  // CF_HDROP is not among the source's formats, so this fourth entry is left out of the list. End
  // therefore reaches the last shown line, index 2, not 3.
  entries.push_back(Entry(CF_HDROP, "Files", "files"));
  ps.arrPasteEntries = entries.data();
  ps.cPasteEntries = 4;
  SimKeyPress(VK_END);
  SimKeyPress(VK_RETURN);
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_OK);
  EXPECT_EQ(ps.nSelectedIndex, 2);
  EXPECT_EQ(LastPasteSpecialDialog().PasteLines.size(), 3u);
}

TEST_F(PasteSpecialDialogTest, EscapeCancelButtonAndTheEndOfTheScriptCancel) {
  SimKeyPress(VK_ESCAPE);
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_CANCEL);
  // With nothing left in the script the dialog ends as cancelled and sets nSelectedIndex to -1.
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_CANCEL);  // nothing scripted: the user walked away
  EXPECT_EQ(ps.nSelectedIndex, -1);
  // The dialog opens where it opened before (no hook moves it): click its Cancel button.
  SimClick(At(400, 70));
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_CANCEL);
  EXPECT_EQ(LastPasteSpecialDialog().Result, OLEUI_CANCEL);
}

TEST_F(PasteSpecialDialogTest, DoubleClickOnALineChoosesIt) {
  OleUIPasteSpecialA(&ps);  // learn where it opens
  SimClick(At(150, 66 + 2 + 2 * 16 + 5));
  SimWait(100);
  SimClick(At(150, 66 + 2 + 2 * 16 + 5));
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_OK);
  EXPECT_EQ(ps.nSelectedIndex, 2);
  // Two clicks too far apart in time only select.
  SimClick(At(150, 66 + 2 + 16 + 5));
  SimWait(800);
  SimClick(At(150, 66 + 2 + 16 + 5));
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_CANCEL);
  EXPECT_EQ(LastPasteSpecialDialog().SelectedLine, 1);
}

TEST_F(PasteSpecialDialogTest, PasteLinkListsTheEntriesWhoseLinkFormatIsOffered) {
  // Link type 1 is the CSV format, which the source offers. Only entry 2 carries
  // OLEUIPASTE_LINKTYPE1, so the link list holds just "Text".
  UINT linkTypes[] = {csv};
  ps.arrLinkTypes = linkTypes;
  ps.cLinkTypes = 1;
  entries[2].dwFlags = OLEUIPASTE_PASTE | OLEUIPASTE_LINKTYPE1;
  // PSF_SELECTPASTELINK opens the dialog with Paste Link chosen, so Enter alone accepts a link,
  // and PSF_SHOWHELP shows the Help button.
  ps.dwFlags = PSF_SELECTPASTELINK | PSF_SHOWHELP;
  SimKeyPress(VK_RETURN);
  EXPECT_EQ(OleUIPasteSpecialA(&ps), OLEUI_OK);
  EXPECT_EQ(ps.nSelectedIndex, 2);
  EXPECT_TRUE(ps.fLink);
  const TPasteSpecialDialogRecord& r = LastPasteSpecialDialog();
  EXPECT_EQ(r.LinkLines, std::vector<String>{"Text"});
  EXPECT_TRUE(r.PasteLinkChosen);
  EXPECT_TRUE(r.HelpShown);
}

// Kept in globals because the hook is a plain function pointer with no context argument.
UINT HookedMessage = 0;
OLEUIPASTESPECIALA* HookedRecord = nullptr;
UINT RecordingHook(HWND wnd, UINT msg, WPARAM, LPARAM lParam) {
  // Only WM_INITDIALOG is recorded; returning 0 for every other message leaves it to the dialog.
  if (msg != WM_INITDIALOG) return 0;
  HookedMessage = msg;
  HookedRecord = reinterpret_cast<OLEUIPASTESPECIALA*>(lParam);
  // Moves the dialog to (5, 6) without resizing it or changing its z-order; the test reads this
  // back from the kept bounds.
  SetWindowPos(wnd, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 1;
}

TEST_F(PasteSpecialDialogTest, TheHookSeesTheRecordAndMayMoveTheDialog) {
  ps.lpfnHook = &RecordingHook;
  ps.lpszCaption = "Paste As";
  OleUIPasteSpecialA(&ps);
  EXPECT_EQ(HookedMessage, WM_INITDIALOG);
  // The lParam of WM_INITDIALOG is the caller's own record, compared by address.
  EXPECT_EQ(HookedRecord, &ps);
  EXPECT_EQ(LastPasteSpecialDialog().Bounds.left, 5);
  EXPECT_EQ(LastPasteSpecialDialog().Bounds.top, 6);
  EXPECT_EQ(LastPasteSpecialDialog().Title, "Paste As");
}

}  // namespace
