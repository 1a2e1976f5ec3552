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
  std::string unicode(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
  unicode.append(sizeof(char16_t), '\0');
  data->Add(CF_UNICODETEXT, std::move(unicode));
  data->Add(CF_TEXT, text + '\0');
  OleSetClipboard(data.get());
}

// The clipboard's text up to its first null character: Unicode text converted to the ANSI
// page when offered, else the ANSI text.
bool GetClipboardText(String& text) {
  ComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Put())) || !data) return false;
  for (CLIPFORMAT format : {CF_UNICODETEXT, CF_TEXT}) {
    FORMATETC etc = MakeFormatEtc(format);
    STGMEDIUM medium{};
    if (data->GetData(&etc, &medium) != S_OK) continue;
    std::string bytes;
    if (FAILED(ReadMediumBytes(medium, bytes))) continue;
    if (format == CF_UNICODETEXT) {
      WideString wide(bytes.size() / sizeof(char16_t), u'\0');
      std::copy_n(bytes.data(), wide.size() * sizeof(char16_t), reinterpret_cast<char*>(wide.data()));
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
  int Lo() const { return std::min(selStart, selEnd); }
  int Hi() const { return std::max(selStart, selEnd); }
};

std::map<HWND, EditState>& Edits() {
  static std::map<HWND, EditState> edits;
  return edits;
}

void Replace(EditState& e, const String& with, bool undoable) {
  if (undoable) {
    e.undoText = e.text;
    e.undoStart = e.selStart;
    e.undoEnd = e.selEnd;
    e.canUndo = true;
  }
  int lo = e.Lo();
  e.text = e.text.substr(0, static_cast<size_t>(lo)) + with + e.text.substr(static_cast<size_t>(e.Hi()));
  e.selStart = e.selEnd = lo + static_cast<int>(with.size());
}

int Clamp(const EditState& e, intptr_t v) {
  return static_cast<int>(std::clamp<intptr_t>(v, 0, static_cast<intptr_t>(e.text.size())));
}

// The window procedure of the native "EDIT" class.
LRESULT EditWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    Edits().erase(wnd);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  EditState& e = Edits()[wnd];
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName) e.text = cs->lpszName;
      return 0;
    }
    case WM_SETTEXT:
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
      int n = std::min<int>(static_cast<int>(e.text.size()), size - 1);
      std::copy(e.text.begin(), e.text.begin() + n, buf);
      buf[n] = '\0';
      return n;
    }
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e.Lo());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e.Hi());
      return MAKELONG(static_cast<Word>(e.Lo()), static_cast<Word>(e.Hi()));
    case EM_SETSEL: {
      auto start = static_cast<intptr_t>(wParam), end = static_cast<intptr_t>(lParam);
      if (start == -1) {
        e.selStart = e.selEnd;
      } else {
        e.selStart = Clamp(e, start);
        e.selEnd = end < 0 ? static_cast<int>(e.text.size()) : Clamp(e, end);
      }
      return 0;
    }
    case EM_REPLACESEL:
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
        EditWndProc(wnd, WM_COPY, 0, 0);
        Replace(e, "", true);
      }
      return 0;
    case WM_CLEAR:
      if (e.Hi() > e.Lo() && !e.readOnly) Replace(e, "", true);
      return 0;
    case WM_PASTE: {
      String s;
      if (!e.readOnly && Clip().get && Clip().get(s)) Replace(e, s, true);
      return 0;
    }
    case WM_CHAR: {
      if (e.readOnly) return 0;
      auto ch = static_cast<unsigned char>(wParam);
      if (ch == VK_BACK) {
        if (e.Hi() == e.Lo() && e.Lo() > 0) e.selStart = e.Lo() - 1;
        Replace(e, "", true);
      } else if (ch >= 32) {
        Replace(e, String(1, static_cast<char>(ch)), true);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0;
      int caret = e.selEnd;
      switch (wParam) {
        case VK_LEFT: caret = std::max(caret - 1, 0); break;
        case VK_RIGHT: caret = std::min<int>(caret + 1, static_cast<int>(e.text.size())); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = static_cast<int>(e.text.size()); break;
        case VK_DELETE:
          if (!e.readOnly) {
            if (e.Hi() == e.Lo() && e.Hi() < static_cast<int>(e.text.size())) e.selEnd = e.Hi() + 1;
            Replace(e, "", true);
          }
          return 0;
        default: return 0;
      }
      e.selEnd = caret;
      if (!shift) e.selStart = caret;
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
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
  if (readOnly_) SendMessage(Handle(), EM_SETREADONLY, 1, 0);
}

int TCustomEdit::SelStart() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void TCustomEdit::SetSelStart(int Value) { SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(Value), Value); }

int TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  SendMessage(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int Value) {
  int start = SelStart();
  SendMessage(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + Value);
}

String TCustomEdit::SelText() {
  String t = GetText();
  int s = SelStart();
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
