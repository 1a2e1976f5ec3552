/*
 * Implements OleUIPasteSpecialA as a popup that draws itself and runs its own modal message loop.
 * OleUIPasteSpecialA validates the caller's structure and runs one TPasteSpecialDialog. The dialog
 * splits the caller's entries into a paste list and a link list by asking the source data object
 * which formats it offers, then handles clicks and keys until End stores a result. One static
 * record mirrors what is on screen for LastPasteSpecialDialog to read: title, lines, selection,
 * result text and bounds. The loop also watches the clipboard's sequence number and either ends
 * the dialog or reloads the source when it changes.
 */
#include "ole/paste_special.h"

#include <algorithm>

#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/process.h"

namespace {

// A function-local static, so the record exists from first use and keeps the last dialog's state
// after it closes.
TPasteSpecialDialogRecord& Record() {
  static TPasteSpecialDialogRecord record;
  return record;
}

// Counts each Run that gets past validation, including runs whose window then fails to be created.
int dialogCount = 0;
// Set for the duration of a dialog so that a nested OleUIPasteSpecialA call fails instead of
// opening a second one.
bool dialogRunning = false;

// The dialog's layout in its client coordinates.
constexpr int kWidth = 480;
constexpr int kHeight = 260;
constexpr int kCaptionHeight = 22;
constexpr int kLineHeight = 16;
constexpr RECT kPasteRadio{12, 66, 124, 84};
constexpr RECT kLinkRadio{12, 92, 124, 110};
constexpr RECT kList{130, 66, 350, 178};
constexpr RECT kOk{362, 30, 468, 54};
constexpr RECT kCancel{362, 60, 468, 84};
constexpr RECT kHelp{362, 90, 468, 114};
constexpr RECT kDisplayAsIcon{362, 130, 468, 148};
constexpr RECT kChangeIcon{362, 154, 468, 178};
constexpr RECT kResult{12, 192, 468, 252};
// Lines that fit inside the list's 2-pixel inset: (178 - 66 - 4) / 16 = 6 with integer division.
constexpr int kVisibleLines = (kList.bottom - kList.top - 4) / kLineHeight;

// COLORREF values are 0x00BBGGRR.
constexpr COLORREF kFace = 0xC0C0C0;
constexpr COLORREF kShadow = 0x808080;
constexpr COLORREF kHighlight = 0x800000;  // navy
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGrayText = 0x808080;

// Half-open test: the right and bottom edges are outside, so a point on a shared edge hits only
// one rectangle.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Replaces each "%s" of a line with the source's type name, as the dialog shows it.
String Expand(LPCSTR text, const String& typeName) {
  // A null text counts as empty. Example: "Paste %s data" with "Unknown Type" gives "Paste Unknown
  // Type data", while "50%" or "%d" are copied unchanged.
  String s = text ? text : "";
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == 's') {
      out += typeName;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// One run of the dialog; it points at the caller's structure without owning it and writes its
// results back into it.
class TPasteSpecialDialog {
 public:
  explicit TPasteSpecialDialog(OLEUIPASTESPECIALA* ps) : ps_(ps) {}

  UINT Run();
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  // The entries that can be pasted, and those that can be linked, from the source now.
  void FillLists();
  // line_ and top_ index this list, not arrPasteEntries; its elements are the arrPasteEntries
  // indexes.
  const std::vector<int>& Shown() const { return link_ ? linkEntries_ : pasteEntries_; }
  void Select(int line);
  void ChooseLink(bool link);
  void End(UINT result);
  void Ok();
  void Click(POINT p);
  void KeyDown(WPARAM key);
  void UpdateRecord();
  void Paint(HDC dc);
  bool Offers(const FORMATETC& format) const;

  OLEUIPASTESPECIALA* ps_;
  HWND wnd_ = nullptr;
  ComPtr<IDataObject> source_;
  std::vector<int> pasteEntries_;  // indexes of arrPasteEntries
  std::vector<int> linkEntries_;
  bool link_ = false;
  // -1 when nothing is selected, which also disables OK.
  int line_ = -1;
  int top_ = 0;  // first line shown
  // Zero while the dialog runs; End stores the first non-zero result and the loop stops on it.
  UINT result_ = 0;
  DWORD lastClickTime_ = 0;
  int lastClickLine_ = -1;
};

LRESULT DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is null until Run stores it and after teardown clears it, so messages sent before
  // or after go to DefWindowProc.
  auto* dialog = reinterpret_cast<TPasteSpecialDialog*>(GetWindowLong(wnd, GWL_USERDATA));
  if (!dialog) return DefWindowProc(wnd, msg, wParam, lParam);
  return dialog->WindowProc(msg, wParam, lParam);
}

bool TPasteSpecialDialog::Offers(const FORMATETC& format) const {
  // Only an exact S_OK counts; S_FALSE, errors or a missing source mean the format is not offered.
  return source_ && source_->QueryGetData(&format) == S_OK;
}

void TPasteSpecialDialog::FillLists() {
  pasteEntries_.clear();
  linkEntries_.clear();
  for (int i = 0; i < ps_->cPasteEntries; ++i) {
    const OLEUIPASTEENTRYA& entry = ps_->arrPasteEntries[i];
    // Bit k of the low byte stands for arrLinkTypes[k]; for example, flags 0x05 try link types 0
    // and 2.
    DWORD linkBits = entry.dwFlags & 0xFF;
    // An entry with no link bits and no LINKANYTYPE is paste-only and is listed for paste even
    // without OLEUIPASTE_PASTE, provided the source offers its format.
    bool pasteOnly = (entry.dwFlags & (0xFF | OLEUIPASTE_LINKANYTYPE)) == 0;
    if ((pasteOnly || (entry.dwFlags & OLEUIPASTE_PASTE)) && Offers(entry.fmtetc)) pasteEntries_.push_back(i);
    bool linkable = false;
    // Stops at the first link type the source offers; k never reaches past cLinkTypes.
    for (int k = 0; k < ps_->cLinkTypes && !linkable; ++k) {
      if (!(linkBits & (1u << k))) continue;
      // Each link type is asked for with an HGLOBAL or stream medium.
      FORMATETC linkFormat = MakeFormatEtc(static_cast<CLIPFORMAT>(ps_->arrLinkTypes[k]), TYMED_HGLOBAL | TYMED_ISTREAM);
      linkable = Offers(linkFormat);
    }
    // LINKANYTYPE lists the entry for linking without asking the source.
    if (linkable || (entry.dwFlags & OLEUIPASTE_LINKANYTYPE)) linkEntries_.push_back(i);
  }
}

void TPasteSpecialDialog::Select(int line) {
  const std::vector<int>& shown = Shown();
  if (shown.empty()) {
    line_ = -1;
  } else {
    line_ = std::clamp(line, 0, static_cast<int>(shown.size()) - 1);
    if (line_ < top_) top_ = line_;
    if (line_ >= top_ + kVisibleLines) top_ = line_ - kVisibleLines + 1;
  }
  // The record and the picture follow every selection, including an empty list.
  UpdateRecord();
  InvalidateRect(wnd_, nullptr, FALSE);
}

void TPasteSpecialDialog::ChooseLink(bool link) {
  // Paste Link cannot be chosen without link entries, and choosing the current mode again changes
  // nothing.
  if (link && linkEntries_.empty()) return;
  if (link == link_) return;
  // The selection follows the entry across the two lists when it is in both.
  int entry = line_ >= 0 ? Shown()[static_cast<size_t>(line_)] : -1;
  link_ = link;
  const std::vector<int>& shown = Shown();
  auto it = std::find(shown.begin(), shown.end(), entry);
  top_ = 0;
  Select(it == shown.end() ? 0 : static_cast<int>(it - shown.begin()));
}

void TPasteSpecialDialog::End(UINT result) {
  // A later End, such as a WM_CLOSE after OK, keeps the first result.
  if (!result_) result_ = result;
}

void TPasteSpecialDialog::Ok() {
  // Without a selection OK only beeps and the dialog stays open.
  if (line_ < 0) {
    MessageBeep(MB_OK);
    return;
  }
  // The caller gets the arrPasteEntries index, not the line in the list.
  ps_->nSelectedIndex = Shown()[static_cast<size_t>(line_)];
  ps_->fLink = link_ ? TRUE : FALSE;
  End(OLEUI_OK);
}

void TPasteSpecialDialog::Click(POINT p) {
  TPasteSpecialDialogRecord& record = Record();
  if (Inside(kList, p)) {
    // Lines start 2 pixels below the list's top and are 16 pixels tall; y = 100 with top_ 0 gives
    // (100 - 66 - 2) / 16 = 2.
    int line = top_ + (p.y - kList.top - 2) / kLineHeight;
    // Clicks below the last line are ignored and leave the double-click memory unchanged.
    if (line >= static_cast<int>(Shown().size())) return;
    DWORD now = GetTickCount();
    // A second click on the same line within 500 ms acts as OK; the unsigned subtraction stays
    // correct when the tick count wraps.
    bool twice = line == lastClickLine_ && now - lastClickTime_ <= 500;
    lastClickLine_ = line;
    lastClickTime_ = now;
    Select(line);
    if (twice) Ok();
  } else if (Inside(kPasteRadio, p)) {
    ChooseLink(false);
  } else if (Inside(kLinkRadio, p)) {
    ChooseLink(true);
  } else if (Inside(kOk, p)) {
    Ok();
  } else if (Inside(kCancel, p)) {
    End(OLEUI_CANCEL);
  } else if (record.HelpShown && Inside(kHelp, p)) {
    // Help reacts only when it is shown; HelpPresses counts the presses.
    ++record.HelpPresses;
    // The owner shows the help, as the common dialogs ask it to.
    if (ps_->hWndOwner) PostMessage(ps_->hWndOwner, RegisterWindowMessage("commdlg_help"), 0, 0);
  }
}

void TPasteSpecialDialog::KeyDown(WPARAM key) {
  switch (key) {
    // Moves go through Select, whose clamp keeps Up at the first line and Down at the last.
    case VK_UP: Select(line_ - 1); break;
    case VK_DOWN: Select(line_ + 1); break;
    case VK_HOME: Select(0); break;
    case VK_END: Select(static_cast<int>(Shown().size()) - 1); break;
    case VK_RETURN: Ok(); break;
    case VK_ESCAPE: End(OLEUI_CANCEL); break;
    default: break;
  }
}

void TPasteSpecialDialog::UpdateRecord() {
  TPasteSpecialDialogRecord& record = Record();
  // The source is always reported as unknown, so each "%s" expands to this fixed name.
  String typeName = "Unknown Type";
  record.SourceText = "Source: Unknown Source";
  record.PasteLines.clear();
  record.LinkLines.clear();
  // The lines of both lists are rebuilt from the entries on every call, so they follow FillLists
  // after a clipboard reload.
  for (int i : pasteEntries_) record.PasteLines.push_back(Expand(ps_->arrPasteEntries[i].lpstrFormatName, typeName));
  for (int i : linkEntries_) record.LinkLines.push_back(Expand(ps_->arrPasteEntries[i].lpstrFormatName, typeName));
  record.PasteLinkChosen = link_;
  record.PasteLinkEnabled = !linkEntries_.empty();
  record.SelectedLine = line_;
  record.OkEnabled = line_ >= 0;
  record.ResultText.clear();
  if (line_ >= 0) {
    String result = Expand(ps_->arrPasteEntries[Shown()[static_cast<size_t>(line_)]].lpstrResultText, typeName);
    record.ResultText = link_ ? "Inserts a link to the contents of the Clipboard into your document as " + result + "."
                              : "Inserts the contents of the Clipboard into your document as " + result + ".";
  }
  RECT r;
  // Bounds change only while the window exists.
  if (wnd_ && GetWindowRect(wnd_, &r)) record.Bounds = r;
}

LRESULT TPasteSpecialDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (ps_->lpfnHook) {
    // The hook sees each message first; a non-zero return ends handling, except for WM_INITDIALOG,
    // which still returns TRUE.
    UINT handled = ps_->lpfnHook(wnd_, msg, wParam, lParam);
    if (handled && msg != WM_INITDIALOG) return handled;
  }
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd_, &ps);
      Paint(dc);
      EndPaint(wnd_, &ps);
      return 0;
    }
    // Keeps record.Bounds current when the window moves.
    case WM_WINDOWPOSCHANGED: UpdateRecord(); return 0;
    // LOWORD holds x and HIWORD holds y, in client coordinates.
    case WM_LBUTTONDOWN: Click(POINT{static_cast<Smallint>(LOWORD(lParam)), static_cast<Smallint>(HIWORD(lParam))}); return 0;
    case WM_KEYDOWN: KeyDown(wParam); return 0;
    // Asks for arrows and all keys, so Enter and Escape reach KeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    case WM_CLOSE: End(OLEUI_CANCEL); return 0;
    default: return DefWindowProc(wnd_, msg, wParam, lParam);
  }
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  // The brush is created and deleted for each fill, so no GDI object outlives the call.
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A sunken or raised frame one pixel wide.
void Frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  // Top and left edges take the first colour, bottom and right the second: white over black looks
  // raised, shadow over white looks sunken.
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void Label(HDC dc, int x, int y, const String& text, COLORREF color) {
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Button(HDC dc, const RECT& r, const String& text, bool enabled) {
  // Two nested frames give a 2-pixel raised border; a disabled button only grays its text, and
  // clicks on it are still handled.
  Fill(dc, r, kFace);
  Frame(dc, r, kWhite, kBlack);
  Frame(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kFace, kShadow);
  RECT face{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  SetTextColor(dc, enabled ? kBlack : kGrayText);
  SetBkMode(dc, TRANSPARENT);
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Radio(HDC dc, const RECT& r, const String& text, bool checked, bool enabled) {
  // A 12-pixel square 3 pixels below the rectangle's top, with the label 16 pixels to its right.
  RECT box{r.left, r.top + 3, r.left + 12, r.top + 15};
  Fill(dc, box, kWhite);
  Frame(dc, box, kShadow, kWhite);
  if (checked) Fill(dc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, enabled ? kBlack : kGrayText);
  Label(dc, r.left + 16, r.top + 1, text, enabled ? kBlack : kGrayText);
}

void TPasteSpecialDialog::Paint(HDC dc) {
  // Lines and texts come from the record while mode, scroll and selection come from the members,
  // so UpdateRecord must run before a repaint for them to match.
  const TPasteSpecialDialogRecord& record = Record();
  Fill(dc, RECT{0, 0, kWidth, kHeight}, kFace);
  Frame(dc, RECT{0, 0, kWidth, kHeight}, kWhite, kBlack);
  Fill(dc, RECT{2, 2, kWidth - 2, kCaptionHeight}, kHighlight);
  Label(dc, 8, 5, record.Title, kWhite);
  Label(dc, 12, 28, record.SourceText, kBlack);
  Radio(dc, kPasteRadio, "Paste", !link_, true);
  Radio(dc, kLinkRadio, "Paste Link", link_, record.PasteLinkEnabled);
  Label(dc, kList.left, kList.top - 18, "As:", kBlack);
  Fill(dc, kList, kWhite);
  Frame(dc, kList, kShadow, kWhite);
  const std::vector<String>& lines = link_ ? record.LinkLines : record.PasteLines;
  // Draws at most kVisibleLines lines, starting at top_.
  for (int i = top_; i < static_cast<int>(lines.size()) && i < top_ + kVisibleLines; ++i) {
    int y = kList.top + 2 + (i - top_) * kLineHeight;
    bool selected = i == line_;
    if (selected) Fill(dc, RECT{kList.left + 2, y, kList.right - 2, y + kLineHeight}, kHighlight);
    Label(dc, kList.left + 4, y + 1, lines[static_cast<size_t>(i)], selected ? kWhite : kBlack);
  }
  Button(dc, kOk, "OK", record.OkEnabled);
  Button(dc, kCancel, "Cancel", true);
  if (record.HelpShown) Button(dc, kHelp, "Help", true);
  if (record.DisplayAsIconShown)
    Radio(dc, kDisplayAsIcon, "Display As Icon", (ps_->dwFlags & PSF_CHECKDISPLAYASICON) != 0, record.DisplayAsIconEnabled);
  if (record.ChangeIconShown) Button(dc, kChangeIcon, "Change Icon...", false);
  Frame(dc, kResult, kShadow, kWhite);
  Label(dc, kResult.left + 8, kResult.top - 8, "Result", kBlack);
  // The result text wraps at word boundaries inside its box.
  RECT text{kResult.left + 10, kResult.top + 12, kResult.right - 10, kResult.bottom - 4};
  SetTextColor(dc, kBlack);
  DrawText(dc, record.ResultText.c_str(), static_cast<int>(record.ResultText.size()), &text, DT_WORDBREAK | DT_NOPREFIX);
}

UINT TPasteSpecialDialog::Run() {
  TPasteSpecialDialogRecord& record = Record();
  // A fresh record for each run, so nothing from an earlier dialog remains.
  record = TPasteSpecialDialogRecord{};
  record.Title = ps_->lpszCaption ? ps_->lpszCaption : "Paste Special";
  record.HelpShown = (ps_->dwFlags & PSF_SHOWHELP) != 0;
  record.DisplayAsIconShown = !(ps_->dwFlags & PSF_DISABLEDISPLAYASICON);
  record.DisplayAsIconEnabled = false;  // no entry of this stand-in can be shown as an icon
  // Change Icon is shown only together with Display As Icon.
  record.ChangeIconShown = !(ps_->dwFlags & PSF_HIDECHANGEICON) && record.DisplayAsIconShown;
  ++dialogCount;
  source_ = ps_->lpSrcDataObj;
  FillLists();
  // Paste Link is preselected only when asked for and possible; with no paste entries but some
  // link entries, link mode is forced.
  link_ = (ps_->dwFlags & PSF_SELECTPASTELINK) && !linkEntries_.empty();
  if (!link_ && pasteEntries_.empty() && !linkEntries_.empty()) link_ = true;

  HINSTANCE instance = ProcessMainModule(GetCurrentProcessId());
  WNDCLASS wc;
  // The window class is registered once per module and reused by later runs.
  if (!GetClassInfo(instance, "OleUIPasteSpecial", &wc)) {
    WNDCLASS reg;
    reg.lpfnWndProc = DialogProc;
    reg.hInstance = instance;
    reg.lpszClassName = "OleUIPasteSpecial";
    reg.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&reg);
  }
  // Placed near its owner; a hook may move it while it initialises.
  RECT owner{0, 0, 0, 0};
  if (ps_->hWndOwner) GetWindowRect(ps_->hWndOwner, &owner);
  // Placed 20 pixels from the owner's top-left and kept on screen; max(0, ...) keeps clamp's upper
  // bound from dropping below its lower one when the screen is smaller than the dialog.
  int x = std::clamp(static_cast<int>(owner.left) + 20, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - kWidth));
  int y = std::clamp(static_cast<int>(owner.top) + 20, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - kHeight));
  wnd_ = CreateWindowEx(0, "OleUIPasteSpecial", record.Title.c_str(), WS_POPUP, x, y, kWidth, kHeight,
                        ps_->hWndOwner, nullptr, instance, nullptr);
  if (!wnd_) return OLEUI_ERR_DIALOGFAILURE;
  // Until this point messages reach DefWindowProc through DialogProc.
  SetWindowLong(wnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  record.Window = wnd_;
  record.Open = true;
  line_ = -1;
  // line_ is reset first so that Select starts from the first line of the list now shown.
  Select(0);
  // The hook receives the caller's structure in lParam; the following UpdateRecord picks up any
  // move the hook made.
  SendMessage(wnd_, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ps_));
  UpdateRecord();

  // The owner is disabled only if it was enabled, and it is re-enabled only in that case.
  bool ownerWasEnabled = ps_->hWndOwner && IsWindowEnabled(ps_->hWndOwner);
  if (ownerWasEnabled) EnableWindow(ps_->hWndOwner, FALSE);
  HWND oldFocus = GetFocus();
  HWND oldCapture = GetCapture();
  if (oldCapture) ReleaseCapture();
  struct TRestore {
    TPasteSpecialDialog* dialog;
    HWND owner;
    bool enable;
    HWND focus;
    // Runs on every exit after this point, including the loop's breaks: it marks the record
    // closed, re-enables the owner, detaches the dialog pointer before DestroyWindow so destroy
    // messages reach DefWindowProc, and restores the earlier focus.
    ~TRestore() {
      TPasteSpecialDialogRecord& r = Record();
      r.Open = false;
      r.Window = nullptr;
      if (enable && IsWindow(owner)) EnableWindow(owner, TRUE);
      SetWindowLong(dialog->wnd_, GWL_USERDATA, 0);
      DestroyWindow(dialog->wnd_);
      if (focus && IsWindow(focus)) SetFocus(focus);
    }
  } restore{this, ps_->hWndOwner, ownerWasEnabled, oldFocus};

  ShowWindow(wnd_, SW_SHOW);
  SetActiveWindow(wnd_);
  SetFocus(wnd_);
  InvalidateRect(wnd_, nullptr, TRUE);
  UpdateWindow(wnd_);
  // The sequence number changes with each clipboard change, which the loop compares on each turn.
  DWORD sequence = GetClipboardSequenceNumber();
  while (!result_) {
    if (GetClipboardSequenceNumber() != sequence) {
      sequence = GetClipboardSequenceNumber();
      // Without PSF_STAYONCLIPBOARDCHANGE any clipboard change ends the dialog.
      if (!(ps_->dwFlags & PSF_STAYONCLIPBOARDCHANGE)) {
        End(OLEUI_PSERR_CLIPBOARDCHANGED);
        break;
      }
      if (!(ps_->dwFlags & PSF_NOREFRESHDATAOBJECT)) {
        // The dialog follows the clipboard: the caller's record gets the new data object.
        ComPtr<IDataObject> current;
        if (FAILED(OleGetClipboard(current.Put())) || !current) {
          End(OLEUI_PSERR_GETCLIPBOARDFAILED);
          break;
        }
        // The caller's old object is released and the new one gets its own reference for the
        // caller; source_ holds another.
        if (ps_->lpSrcDataObj) ps_->lpSrcDataObj->Release();
        ps_->lpSrcDataObj = current.get();
        ps_->lpSrcDataObj->AddRef();
        source_ = current;
        FillLists();
        // Link mode falls back to paste when the new source offers nothing to link.
        if (link_ && linkEntries_.empty()) link_ = false;
        top_ = 0;
        Select(0);
      }
    }
    MSG msg;
    bool got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    if (!got) {
      // The script is over: the user walked away from the dialog.
      if (!SimInputPending()) End(OLEUI_CANCEL);
      continue;
    }
    if (msg.message == WM_QUIT) {
      // WM_QUIT is posted again so that the loop outside the dialog also sees it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      End(OLEUI_CANCEL);
      break;
    }
    bool input = (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                 (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST);
    // Mouse and key messages for other windows are dropped.
    if (input && msg.hwnd != wnd_) {
      // The owner is disabled: a click elsewhere in the application only beeps.
      if (msg.message == WM_LBUTTONDOWN) MessageBeep(MB_OK);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The final code is stored in the record before its last refresh.
  record.Result = result_;
  UpdateRecord();
  return result_;
}

}  // namespace

UINT OleUIPasteSpecialA(OLEUIPASTESPECIALA* ps) {
  // The checks run in order and the first failure decides the result.
  if (!ps) return OLEUI_ERR_STRUCTURENULL;
  if (ps->cbStruct != sizeof(OLEUIPASTESPECIALA)) return OLEUI_ERR_CBSTRUCTINCORRECT;
  if (ps->hWndOwner && !IsWindow(ps->hWndOwner)) return OLEUI_ERR_HWNDOWNERINVALID;
  // Templates and resources are refused, since the dialog's layout is fixed in code.
  if (ps->lpszTemplate || ps->hResource) return OLEUI_ERR_FINDTEMPLATEFAILURE;
  if (!ps->lpSrcDataObj) return OLEUI_IOERR_SRCDATAOBJECTINVALID;
  if (ps->cPasteEntries < 0 || (ps->cPasteEntries > 0 && !ps->arrPasteEntries))
    return OLEUI_IOERR_ARRPASTEENTRIESINVALID;
  if (ps->cLinkTypes < 0 || ps->cLinkTypes > PS_MAXLINKTYPES || (ps->cLinkTypes > 0 && !ps->arrLinkTypes))
    return OLEUI_IOERR_ARRLINKTYPESINVALID;
  if (ps->cClsidExclude > 0 && !ps->lpClsidExclude) return OLEUI_ERR_STRUCTUREINVALID;
  // TReset clears the flag on every return, including returns by exception.
  if (dialogRunning) return OLEUI_ERR_DIALOGFAILURE;
  dialogRunning = true;
  struct TReset {
    ~TReset() { dialogRunning = false; }
  } reset;
  // Outputs are reset first, so a cancelled dialog leaves -1, FALSE and null.
  ps->nSelectedIndex = -1;
  ps->fLink = FALSE;
  ps->hMetaPict = nullptr;
  TPasteSpecialDialog dialog(ps);
  return dialog.Run();
}

// The record of the last dialog, still readable after it closes.
const TPasteSpecialDialogRecord& LastPasteSpecialDialog() { return Record(); }

int PasteSpecialDialogCount() { return dialogCount; }
