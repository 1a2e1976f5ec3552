/*
 * Provides in-process "EDIT" and "BUTTON" window classes, plus the TCustomEdit, TButton and TLabel
 * controls built on them. Each edit window's text, selection, undo snapshot, read-only flag and
 * font live in a map keyed by window handle; the entry is made by the window's first message and
 * erased on WM_NCDESTROY. EditWndProc runs EditProc and then repaints after messages that can
 * change what is shown. Copy and paste go through two replaceable handlers, which default to the
 * OLE clipboard. TCustomEdit reads and sets the selection only by sending messages to its handle,
 * and registers its class before the window is created. TLabel has no window: it measures and
 * draws its caption with the DrawText flags from TextFormat.
 */
#include "vcl/stdctrls.h"

#include <algorithm>
#include <map>
#include <utility>

#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"

namespace {

// Text for the OLE clipboard: CF_UNICODETEXT and CF_TEXT, each ended by a null character,
// as other programs expect both.
void SetClipboardText(const String& text) {
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  WideString wide = AnsiToWide(text);
  // The UTF-16 units are copied as raw bytes, two per character.
  std::string unicode(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
  // Two zero bytes make one char16_t terminator.
  unicode.append(sizeof(char16_t), '\0');
  data->Add(CF_UNICODETEXT, std::move(unicode));
  data->Add(CF_TEXT, text + '\0');
  OleSetClipboard(data.get());
}

// The clipboard's text up to its first null character: Unicode text converted to the ANSI
// page when offered, else the ANSI text.
bool GetClipboardText(String& text) {
  ComPtr<IDataObject> data;
  // On failure the result is false and text is left as it was.
  if (FAILED(OleGetClipboard(data.Put())) || !data) return false;
  for (CLIPFORMAT format : {CF_UNICODETEXT, CF_TEXT}) {
    FORMATETC etc = MakeFormatEtc(format);
    STGMEDIUM medium{};
    // Any result other than S_OK moves on to the next format, so Unicode text is preferred and
    // ANSI is the fallback.
    if (data->GetData(&etc, &medium) != S_OK) continue;
    std::string bytes;
    if (FAILED(ReadMediumBytes(medium, bytes))) continue;
    if (format == CF_UNICODETEXT) {
      // An odd trailing byte is dropped by the division; 7 bytes give 3 units.
      WideString wide(bytes.size() / sizeof(char16_t), u'\0');
      std::copy_n(bytes.data(), wide.size() * sizeof(char16_t), reinterpret_cast<char*>(wide.data()));
      // find gives npos when there is no null, so min keeps the whole string.
      wide.resize(std::min(wide.size(), wide.find(u'\0')));
      text = WideToAnsi(wide);
    } else {
      text = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    }
    return true;
  }
  return false;
}

struct EditClipboard {
  // SetEditClipboardHandlers replaces both handlers. An empty handler turns off copying or
  // pasting, because the callers test each one before use.
  std::function<bool(String&)> get = GetClipboardText;
  std::function<void(const String&)> set = SetClipboardText;
};

EditClipboard& Clip() {
  static EditClipboard c;
  return c;
}

// The native edit control's state for one window.
struct EditState {
  String text;
  int selStart = 0;  // anchor
  int selEnd = 0;    // caret
  String undoText;
  int undoStart = 0, undoEnd = 0;
  bool canUndo = false;
  bool readOnly = false;
  HFONT font = nullptr;
  // The anchor may lie after the caret; with selStart 5 and selEnd 2, Lo is 2 and Hi is 5.
  int Lo() const { return std::min(selStart, selEnd); }
  int Hi() const { return std::max(selStart, selEnd); }
};

std::map<HWND, EditState>& Edits() {
  // Any message creates an entry through operator[] in EditProc; only WM_NCDESTROY removes it.
  static std::map<HWND, EditState> edits;
  return edits;
}

void Replace(EditState& e, const String& with, bool undoable) {
  // Only one level is kept. Undo swaps the text with this snapshot, so a second undo brings the
  // change back.
  if (undoable) {
    e.undoText = e.text;
    e.undoStart = e.selStart;
    e.undoEnd = e.selEnd;
    e.canUndo = true;
  }
  int lo = e.Lo();
  // With "hello" selected from 1 to 3 and "X" as the new text, the result is "h" + "X" + "lo" =
  // "hXlo", with the caret at 2.
  e.text = e.text.substr(0, static_cast<size_t>(lo)) + with + e.text.substr(static_cast<size_t>(e.Hi()));
  e.selStart = e.selEnd = lo + static_cast<int>(with.size());
}

int Clamp(const EditState& e, intptr_t v) {
  // Keeps a position between 0 and the text length; for a 5-character text, -5 gives 0 and 100
  // gives 5.
  return static_cast<int>(std::clamp<intptr_t>(v, 0, static_cast<intptr_t>(e.text.size())));
}

// The classic scheme's colours that the native controls paint with.
constexpr COLORREF kWindowColor = RGB(255, 255, 255);
constexpr COLORREF kWindowTextColor = RGB(0, 0, 0);
constexpr COLORREF kHighlightColor = RGB(10, 36, 106);
constexpr COLORREF kHighlightTextColor = RGB(255, 255, 255);
constexpr COLORREF kFaceColor = RGB(212, 208, 200);
constexpr COLORREF kShadowColor = RGB(128, 128, 128);
constexpr COLORREF kGrayTextColor = RGB(128, 128, 128);

void FillColor(HDC dc, RECT r, COLORREF color) {
  // A brush is made for each fill and deleted again straight away.
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The edit's text two pixels in from its corner, the selection highlighted while focused,
// clipped to the window.
void PaintEdit(HWND wnd, const EditState& e) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT client;
  GetClientRect(wnd, &client);
  FillColor(dc, client, kWindowColor);
  HGDIOBJ oldFont = SelectObject(dc, e.font ? e.font : GetStockObject(DEFAULT_GUI_FONT));
  bool enabled = IsWindowEnabled(wnd);
  bool showSel = GetFocus() == wnd && e.Hi() > e.Lo();
  // Without focus or with an empty selection, lo and hi are both 0, so the whole text falls in the
  // third part and the highlighted part is empty.
  size_t lo = static_cast<size_t>(showSel ? e.Lo() : 0), hi = static_cast<size_t>(showSel ? e.Hi() : 0);
  const String parts[3] = {e.text.substr(0, lo), e.text.substr(lo, hi - lo), e.text.substr(hi)};
  // TA_UPDATECP makes each ExtTextOut draw at the current position and move it on. The three parts
  // therefore run on from (2,2), and the 0,0 arguments are ignored.
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_UPDATECP);
  MoveToEx(dc, 2, 2, nullptr);
  for (int i = 0; i < 3; ++i) {
    bool selected = i == 1;
    SetTextColor(dc, selected ? kHighlightTextColor : enabled ? kWindowTextColor : kGrayTextColor);
    SetBkColor(dc, selected ? kHighlightColor : kWindowColor);
    ExtTextOut(dc, 0, 0, ETO_CLIPPED, &client, parts[i].data(), static_cast<UINT>(parts[i].size()), nullptr);
  }
  SelectObject(dc, oldFont);
  EndPaint(wnd, &ps);
}

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window procedure of the native "EDIT" class: what changes the text, the selection, the
// focus or the font repaints it.
LRESULT EditWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // EditProc runs first, so the repaint below shows the new state.
  LRESULT result = EditProc(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: case EM_SETSEL: case EM_REPLACESEL: case EM_UNDO: case WM_UNDO: case WM_CUT:
    case WM_CLEAR: case WM_PASTE: case WM_CHAR: case WM_KEYDOWN: case WM_SETFOCUS: case WM_KILLFOCUS:
      // The window may no longer exist once the message has been handled.
      if (IsWindow(wnd)) InvalidateRect(wnd, nullptr, FALSE);
      break;
    case WM_SETFONT:
      // A nonzero lParam in WM_SETFONT asks for a redraw.
      if (lParam && IsWindow(wnd)) InvalidateRect(wnd, nullptr, FALSE);
      break;
    default: break;
  }
  return result;
}

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    Edits().erase(wnd);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  // operator[] gives a window that has no entry yet a default state.
  EditState& e = Edits()[wnd];
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName) e.text = cs->lpszName;
      return 0;
    }
    case WM_SETTEXT:
      // A null lParam empties the text. The selection moves to 0 and the undo snapshot is dropped.
      e.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      e.selStart = e.selEnd = 0;
      e.canUndo = false;
      DefWindowProc(wnd, msg, wParam, lParam);
      return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e.text.size());
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buf || size <= 0) return 0;
      // At most size - 1 characters are copied, leaving room for the null. With size 4 and "hello"
      // the buffer gets "hel" and the result is 3.
      int n = std::min<int>(static_cast<int>(e.text.size()), size - 1);
      std::copy(e.text.begin(), e.text.begin() + n, buf);
      buf[n] = '\0';
      return n;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e.Lo());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e.Hi());
      // The return value packs both positions into 16-bit halves; the full values come only
      // through the pointers.
      return MAKELONG(static_cast<Word>(e.Lo()), static_cast<Word>(e.Hi()));
    case EM_SETSEL: {
      auto start = static_cast<intptr_t>(wParam), end = static_cast<intptr_t>(lParam);
      // A start of -1 removes the selection and leaves the caret where it is.
      if (start == -1) {
        e.selStart = e.selEnd;
      } else {
        e.selStart = Clamp(e, start);
        // A negative end selects up to the end of the text, so (0, -1) selects everything, as
        // SelectAll and Ctrl+A send.
        e.selEnd = end < 0 ? static_cast<int>(e.text.size()) : Clamp(e, end);
      }
      return 0;
    }
    case EM_REPLACESEL:
      // A nonzero wParam makes the replacement undoable.
      if (!e.readOnly) Replace(e, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0);
      return 0;
    case EM_CANUNDO: return e.canUndo ? 1 : 0;
    case EM_UNDO:
    case WM_UNDO:
      if (!e.canUndo) return 0;
      std::swap(e.text, e.undoText);
      std::swap(e.selStart, e.undoStart);
      std::swap(e.selEnd, e.undoEnd);
      return 1;
    case EM_EMPTYUNDOBUFFER: e.canUndo = false; return 0;
    case EM_SETREADONLY: e.readOnly = wParam != 0; return 1;
    case WM_COPY:
      if (e.Hi() > e.Lo() && Clip().set) Clip().set(e.text.substr(static_cast<size_t>(e.Lo()), static_cast<size_t>(e.Hi() - e.Lo())));
      return 0;
    case WM_CUT:
      if (e.Hi() > e.Lo() && !e.readOnly) {
        // The selection is copied through the WM_COPY path and then removed, with an undo
        // snapshot.
        EditWndProc(wnd, WM_COPY, 0, 0);
        Replace(e, "", true);
      }
      return 0;
    case WM_CLEAR:
      if (e.Hi() > e.Lo() && !e.readOnly) Replace(e, "", true);
      return 0;
    case WM_PASTE: {
      String s;
      // If reading the clipboard fails, the text stays unchanged.
      if (!e.readOnly && Clip().get && Clip().get(s)) Replace(e, s, true);
      return 0;
    }
    case WM_CHAR: {
      auto ch = static_cast<unsigned char>(wParam);
      // The editing keys arrive as control characters (Ctrl+C is 3); the edit sends itself the
      // command, so that whoever handles the window's messages serves the key too.
      switch (ch) {
        case 0x01: SendMessage(wnd, EM_SETSEL, 0, -1); return 0;  // Ctrl+A
        case 0x03: SendMessage(wnd, WM_COPY, 0, 0); return 0;     // Ctrl+C
        case 0x16: SendMessage(wnd, WM_PASTE, 0, 0); return 0;    // Ctrl+V
        case 0x18: SendMessage(wnd, WM_CUT, 0, 0); return 0;      // Ctrl+X
        case 0x1A: SendMessage(wnd, WM_UNDO, 0, 0); return 0;     // Ctrl+Z
        default: break;
      }
      if (e.readOnly) return 0;
      if (ch == VK_BACK) {
        // With no selection, Backspace moves the anchor one place left, so Replace deletes the
        // previous character. At position 0 the text stays the same, but an undo snapshot is still
        // taken.
        if (e.Hi() == e.Lo() && e.Lo() > 0) e.selStart = e.Lo() - 1;
        Replace(e, "", true);
      } else if (ch >= 32) {
        Replace(e, String(1, static_cast<char>(ch)), true);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // GetKeyState is negative while the key is held down.
      bool shift = GetKeyState(VK_SHIFT) < 0;
      bool ctrl = GetKeyState(VK_CONTROL) < 0;
      // The older editing keys: Shift+Delete cuts, Shift+Insert pastes, Ctrl+Insert copies.
      UINT command = 0;
      if (wParam == VK_DELETE && shift && !ctrl) command = WM_CUT;
      // shift != ctrl means exactly one of the two is held.
      if (wParam == VK_INSERT && shift != ctrl) command = shift ? WM_PASTE : WM_COPY;
      if (command) {
        SendMessage(wnd, command, 0, 0);
        return 0;
      }
      // Arrow, Home and End keys move only the caret (selEnd). Without Shift the anchor follows,
      // and with Shift the selection grows.
      int caret = e.selEnd;
      switch (wParam) {
        case VK_LEFT: caret = std::max(caret - 1, 0); break;
        case VK_RIGHT: caret = std::min<int>(caret + 1, static_cast<int>(e.text.size())); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = static_cast<int>(e.text.size()); break;
        case VK_DELETE:
          if (!e.readOnly) {
            // With no selection, Delete takes the next character; at the end of the text nothing
            // is removed.
            if (e.Hi() == e.Lo() && e.Hi() < static_cast<int>(e.text.size())) e.selEnd = e.Hi() + 1;
            Replace(e, "", true);
          }
          return 0;
        // Any other key is consumed and changes nothing.
        default: return 0;
      }
      e.selEnd = caret;
      if (!shift) e.selStart = caret;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFONT: e.font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e.font);
    case WM_PAINT: PaintEdit(wnd, e); return 0;
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

// Stores each button's font the same way Edits stores edit state: keyed by window and erased on
// WM_NCDESTROY.
std::map<HWND, HFONT>& ButtonFonts() {
  static std::map<HWND, HFONT> fonts;
  return fonts;
}

// A raised face: light edges top and left, shadow and black bottom and right, and the
// caption centred (grey when disabled).
void PaintButton(HWND wnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  // Each fill sits inside the one before, leaving one-pixel edges. Black shows at the right and
  // bottom, white at the top and left, and shadow just inside the black.
  FillColor(dc, r, RGB(0, 0, 0));
  FillColor(dc, Rect(r.left, r.top, r.right - 1, r.bottom - 1), kWindowColor);
  FillColor(dc, Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), kShadowColor);
  FillColor(dc, Rect(r.left + 1, r.top + 1, r.right - 2, r.bottom - 2), kFaceColor);
  // A window without a font gets a null entry here, and the stock GUI font is used instead.
  HFONT font = ButtonFonts()[wnd];
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(wnd) ? kWindowTextColor : kGrayTextColor);
  String caption = GetWindowTextString(wnd);
  RECT text = Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  DrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
  EndPaint(wnd, &ps);
}

// The window procedure of the native "BUTTON" class.
LRESULT ButtonWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // break, not return, so DefWindowProc still handles WM_NCDESTROY.
    case WM_NCDESTROY: ButtonFonts().erase(wnd); break;
    case WM_SETFONT:
      ButtonFonts()[wnd] = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(wnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(ButtonFonts()[wnd]);
    case WM_SETTEXT: {
      // DefWindowProc stores the new caption before the repaint is requested.
      LRESULT r = DefWindowProc(wnd, msg, wParam, lParam);
      InvalidateRect(wnd, nullptr, FALSE);
      return r;
    }
    case WM_PAINT: PaintButton(wnd); return 0;
    default: break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

void EnsureButtonClass() {
  WNDCLASS wc;
  // If a class of that name already exists, it is kept and nothing is registered.
  if (GetClassInfo(nullptr, "BUTTON", &wc)) return;
  WNDCLASS reg;
  reg.lpfnWndProc = ButtonWndProc;
  reg.lpszClassName = "BUTTON";
  RegisterClass(&reg);
}

// The native class exists in every process, as the window system's own classes do.
void EnsureEditClass() {
  WNDCLASS wc;
  if (GetClassInfo(nullptr, "EDIT", &wc)) return;
  WNDCLASS reg;
  reg.lpfnWndProc = EditWndProc;
  reg.lpszClassName = "EDIT";
  reg.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  RegisterClass(&reg);
}

}  // namespace

// Both handlers are always replaced; pass an empty function to turn one side off.
void SetEditClipboardHandlers(std::function<bool(String&)> GetText, std::function<void(const String&)> SetText) {
  Clip().get = std::move(GetText);
  Clip().set = std::move(SetText);
}

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetCursor(crIBeam);
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SubClassName = "EDIT";
}

void TCustomEdit::CreateWnd() {
  EnsureEditClass();
  TWinControl::CreateWnd();
  // A read-only flag set before the window existed takes effect here; after that, SetReadOnly
  // sends it straight away.
  if (readOnly_) SendMessage(Handle(), EM_SETREADONLY, 1, 0);
}

int TCustomEdit::SelStart() {
  DWORD start = 0, end = 0;
  // EM_GETSEL reports the lower end first, so SelStart is the smaller position whichever way the
  // selection was made.
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

// Sending the same start and end collapses the selection to a caret at Value.
void TCustomEdit::SetSelStart(int Value) { SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(Value), Value); }

int TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int Value) {
  int start = SelStart();
  // With SelStart 3 and Value 2, this sends EM_SETSEL(3, 5); the edit clamps both ends to the
  // text.
  SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + Value);
}

String TCustomEdit::SelText() {
  String t = GetText();
  int s = SelStart();
  // The start and length come from two separate EM_GETSEL queries.
  return t.substr(static_cast<size_t>(s), static_cast<size_t>(SelLength()));
}

void TCustomEdit::SelectAll() { SendMessage(Handle(), EM_SETSEL, 0, -1); }

void TCustomEdit::Publish(TPublisher<TCustomEdit>& p) {
  p.BoolProp("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
}

void TCustomEdit::SetReadOnly(bool Value) {
  readOnly_ = Value;
  if (HandleAllocated()) SendMessage(Handle(), EM_SETREADONLY, Value ? 1 : 0, 0);
}

// TButton.

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetColor(clBtnFace);
}

void TButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.SubClassName = "BUTTON";
}

void TButton::CreateWnd() {
  EnsureButtonClass();
  TWinControl::CreateWnd();
}

// TLabel.

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::SetAlignment(TAlignment Value) {
  alignment_ = Value;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout Value) {
  layout_ = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  wordWrap_ = Value;
  // Wrapping changes the measured height, so the bounds are recomputed before the repaint.
  AdjustBounds();
  Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
  autoSize_ = Value;
  AdjustBounds();
}

void TLabel::SetTransparent(bool Value) {
  transparent_ = Value;
  Invalidate();
}

void TLabel::SetShowAccelChar(bool Value) {
  showAccelChar_ = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetText(const String& Value) {
  TGraphicControl::SetText(Value);
  AdjustBounds();
}

void TLabel::FontChanged() {
  AdjustBounds();
  TGraphicControl::FontChanged();
}

UINT TLabel::TextFormat() const {
  UINT format = alignment_ == taRightJustify ? DT_RIGHT : alignment_ == taCenter ? DT_CENTER : DT_LEFT;
  if (wordWrap_) format |= DT_WORDBREAK;
  else format |= DT_SINGLELINE;
  // DT_VCENTER and DT_BOTTOM work only with DT_SINGLELINE; Paint places wrapped text itself.
  if (!wordWrap_ && layout_ == tlCenter) format |= DT_VCENTER;
  if (!wordWrap_ && layout_ == tlBottom) format |= DT_BOTTOM;
  // Without the accelerator character, "&" is drawn as a plain character.
  if (!showAccelChar_) format |= DT_NOPREFIX;
  return format | DT_EXPANDTABS;
}

// Measures the caption on the screen's context with the label's font.
void TLabel::AdjustBounds() {
  if (!autoSize_) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  // When the text is not wrapped, width 0 lets DT_CALCRECT grow the rectangle to the text's width;
  // when it is wrapped, the current width is kept.
  RECT r = Rect(0, 0, wordWrap_ ? Width() : 0, 0);
  // An empty caption is measured as one space, so the label keeps one line's height.
  String text = Caption().empty() ? String(" ") : Caption();
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, (TextFormat() & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int width = wordWrap_ ? Width() : r.right;
  int left = Left();
  // The right edge or the centre stays in place. With Left 10, Width 100 and a new width of 60,
  // right alignment gives a left of 50.
  if (!wordWrap_ && alignment_ == taRightJustify) left = Left() + Width() - width;
  else if (!wordWrap_ && alignment_ == taCenter) left = Left() + (Width() - width) / 2;
  SetBounds(left, Top(), width, r.bottom);
}

void TLabel::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  TRect r = ClientRect();
  if (!transparent_) {
    // An opaque label fills with its parent's colour, or its own when it has no parent.
    canvas->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
    canvas->FillRect(r);
  }
  canvas->Brush()->SetStyle(bsClear);
  if (!Enabled()) canvas->Font()->SetColor(clGrayText);
  if (wordWrap_ && layout_ != tlTop) {
    TRect calc = r;
    canvas->DrawText(Caption(), calc, TextFormat() | DT_CALCRECT);
    int offset = (r.bottom - r.top) - (calc.bottom - calc.top);
    // The text is measured first and then moved down. With a client height of 40 and text 16 high,
    // the offset is 24: tlBottom moves the text 24 and tlCenter moves it 12.
    r.top += layout_ == tlCenter ? offset / 2 : offset;
  }
  canvas->DrawText(Caption(), r, TextFormat());
}
