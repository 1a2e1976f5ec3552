// The window table: classes, creation and destruction, window longs, geometry, relations,
// capture, focus, cursors, scroll bars, update regions, metrics and the beep.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "win/gdi.h"
#include "win/window_table.h"
#include "win/winuser.h"

namespace wintable {

// All window, class, focus, cursor and timer state lives in this one object, created on first use
// and shared by every function in the file.
State& S() {
  static State state;
  return state;
}

String Upper(const String& s) {
  String r = s;
  // Casting to unsigned char keeps std::toupper defined for bytes above 127; upper-casing is what
  // makes class and property names case-insensitive.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

Window* Find(HWND wnd) {
  State& s = S();
  if (!wnd) return nullptr;
  // The desktop is not kept in the windows map, so its handle is matched here before the map
  // lookup.
  if (s.desktop && wnd == s.desktop->handle) return s.desktop.get();
  auto it = s.windows.find(HandleValue(wnd));
  return it == s.windows.end() ? nullptr : it->second.get();
}

POINT ClientOrigin(const Window* w) {
  POINT p;
  // Adds the window's own left and top, then each ancestor's, because a child's rect is relative
  // to its parent's client area and a top-level rect to the screen: a parent at (100,50) with a
  // child at (10,20) gives (110,70). Window and client area coincide.
  while (w) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    w = Find(w->parent);
  }
  return p;
}

namespace {
class CurrentProcessSwitch {
 public:
  // Sets currentProcess to the window's process for the length of one call and restores the saved
  // value on scope exit, also when the call throws; a pid of 0 leaves it unchanged.
  explicit CurrentProcessSwitch(DWORD pid) : saved_(S().currentProcess) {
    if (pid) S().currentProcess = pid;
  }
  ~CurrentProcessSwitch() { S().currentProcess = saved_; }

 private:
  DWORD saved_;
};
}  // namespace

LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window without a procedure gets default handling directly, with no process switch.
  if (!w->proc) return DefWindowProc(w->handle, msg, wParam, lParam);
  CurrentProcessSwitch sw(w->process);
  return w->proc(w->handle, msg, wParam, lParam);
}

void Surface::Resize(int w, int h) {
  // Negative sizes become 0, and an unchanged size returns before any allocation.
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == width && h == height) return;
  // New pixels start white and the overlapping top-left part is copied row by row: growing 2x2 to
  // 3x3 keeps the four old pixels and whitens the five new ones.
  std::vector<COLORREF> next(static_cast<size_t>(w) * static_cast<size_t>(h), RGB(255, 255, 255));
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x)
      next[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(y) * width + x];
  pixels.swap(next);
  width = w;
  height = h;
}

// Creates the surface on first use and resizes it to the window's current size on every call, so
// callers always draw at the present size.
Surface& SurfaceOf(Window* w) {
  if (!w->surface) w->surface = std::make_unique<Surface>();
  w->surface->Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
  return *w->surface;
}

// Clears references only; no WM_KILLFOCUS or WM_CAPTURECHANGED is sent for a window that is going
// away.
void ForgetWindow(HWND wnd) {
  State& s = S();
  if (s.capture == wnd) s.capture = nullptr;
  if (s.focus == wnd) s.focus = nullptr;
  if (s.active == wnd) s.active = nullptr;
  if (s.locked == wnd) s.locked = nullptr;
}

// Removes posted messages and timers aimed at the window so nothing is delivered to a handle that
// no longer exists.
void DropQueued(HWND wnd) {
  State& s = S();
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                [&](const MSG& m) { return m.hwnd == wnd; }),
                 s.posted.end());
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                [&](const Timer& t) { return t.wnd == wnd; }),
                 s.timers.end());
}

}  // namespace wintable

using namespace wintable;

namespace {

// Built once with a fixed handle and WS_VISIBLE, but its rect is reset to the screen size on every
// call, so any use after SetScreenSize sees the new size.
Window& Desktop() {
  State& s = S();
  if (!s.desktop) {
    s.desktop = std::make_unique<Window>();
    s.desktop->handle = HandleFromValue<HWND>(0x100);
    s.desktop->className = "#32769";
    s.desktop->style = WS_VISIBLE;
  }
  s.desktop->rect = Rect(0, 0, s.screenWidth, s.screenHeight);
  return *s.desktop;
}

// Classes belong to a process: a name registered by another process is not found here.
WindowClass* FindClass(const String& name, DWORD process) {
  String key = Upper(name);
  for (auto& c : S().classes)
    if (c.process == process && Upper(c.name) == key) return &c;
  return nullptr;
}

// Returns the z-ordered list that holds w, front first: the parent's children, or the top-level
// list when w has no parent.
std::vector<HWND>& SiblingList(Window* w) {
  if (Window* p = Find(w->parent)) return p->children;
  return S().topLevel;
}

// A window counts as visible only when it and every ancestor carry WS_VISIBLE.
bool IsVisibleChain(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    w = Find(w->parent);
  }
  return true;
}

// screen is in screen coordinates, so each child's rect is shifted by w's client origin; children
// are tried front to back, hidden or disabled ones skipped, and the first hit is searched again,
// so the deepest window under the point is returned, or w itself.
HWND ChildFromPoint(Window* w, POINT screen) {
  POINT origin = ClientOrigin(w);
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    RECT r = c->rect;
    OffsetRect(&r, origin.x, origin.y);
    if (PtInRect(&r, screen)) return ChildFromPoint(c, screen);
  }
  return w->handle;
}

void DestroyTree(HWND wnd) {
  Window* w = Find(wnd);
  // destroying stops a second destruction of the same window started from inside its own
  // WM_DESTROY or WM_NCDESTROY handler.
  if (!w || w->destroying) return;
  w->destroying = true;
  ForgetWindow(wnd);
  // WM_DESTROY reaches a parent before its children; WM_NCDESTROY reaches it after them.
  CallProc(w, WM_DESTROY, 0, 0);
  // Iterates a copy because each child's destruction erases it from w->children.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyTree(c);
  // Looked up again after every callback, since handler code can change the table; if the window
  // is already gone there is nothing left to remove.
  w = Find(wnd);
  if (!w) return;
  CallProc(w, WM_NCDESTROY, 0, 0);
  w = Find(wnd);
  if (!w) return;
  // Cleared a second time because handlers may have given the window focus or capture again while
  // it was being destroyed.
  ForgetWindow(wnd);
  DropQueued(wnd);
  auto& siblings = SiblingList(w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), wnd), siblings.end());
  // Erasing the map entry frees the Window; the handle is invalid from here on.
  S().windows.erase(HandleValue(wnd));
}

}  // namespace

// Rectangles.

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = Rect(left, top, right, bottom);
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
// A null rect counts as empty, as does one with zero or negative width or height.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->top -= dy;
  r->right += dx;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL PtInRect(const RECT* r, POINT p) {
  // Right and bottom edges are exclusive: {0,0,10,10} contains (9,9) but not (10,0).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // A pair that does not overlap yields an all-zero dst and FALSE, never an inverted rectangle.
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Empty inputs are ignored, so a = {0,0,0,0} and b = {1,1,5,5} give b; the result is TRUE only
  // when dst ends up non-empty.
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}

// Classes.

ATOM RegisterClass(const WNDCLASS* wc) {
  // Integer-atom class names are refused; only string names can be found later.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  DWORD pid = GetCurrentProcessId();
  if (FindClass(wc->lpszClassName, pid)) return 0;
  WindowClass c;
  c.wc = *wc;
  c.name = wc->lpszClassName;
  // The stored copy drops the caller's name pointer; GetClassInfo hands out the table's own string
  // instead.
  c.wc.lpszClassName = nullptr;
  c.process = pid;
  S().classes.push_back(c);
  // The atom is 0xC000 plus the number of classes after the push, so the first registration
  // returns 0xC001.
  return static_cast<ATOM>(0xC000 + S().classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& classes = S().classes;
  DWORD pid = GetCurrentProcessId();
  String key = Upper(className);
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // Only the calling process's class is removed; existing windows keep the procedure they copied
    // when they were created.
    if (it->process == pid && Upper(it->name) == key) {
      classes.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* wc) {
  if (!className) return FALSE;
  WindowClass* c = FindClass(className, GetCurrentProcessId());
  if (!c) return FALSE;
  if (wc) {
    *wc = c->wc;
    wc->lpszClassName = c->name.c_str();
  }
  return TRUE;
}

// Creation and destruction.

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void*, HINSTANCE instance, void* param) {
  State& s = S();
  if (!className) return nullptr;
  WindowClass* cls = FindClass(className, GetCurrentProcessId());
  if (!cls) return nullptr;
  // The parent must exist, and the desktop as parent is stored as no parent, which makes the
  // window top-level.
  if (parent && !Find(parent)) return nullptr;
  if (parent == Desktop().handle) parent = nullptr;
  auto w = std::make_unique<Window>();
  HWND handle = HandleFromValue<HWND>(s.nextHandle);
  s.nextHandle += 4;
  w->handle = handle;
  w->className = cls->name;
  w->proc = cls->wc.lpfnWndProc;
  // Without WS_CHILD the parent argument is dropped and the window joins the top-level list.
  w->parent = (style & WS_CHILD) ? parent : nullptr;
  w->instance = instance ? instance : cls->wc.hInstance;
  w->process = GetCurrentProcessId();
  w->style = style;
  w->exStyle = exStyle;
  // x and y are in the parent's client coordinates for children and in screen coordinates
  // otherwise; negative sizes are clamped to 0, while cs still carries the caller's values.
  w->rect = Bounds(x, y, std::max(width, 0), std::max(height, 0));
  w->text = windowName ? windowName : "";
  Window* raw = w.get();
  // The window is in the table and at the front of its sibling list before any message, so
  // handlers can already use the handle.
  s.windows[HandleValue(handle)] = std::move(w);
  auto& siblings = SiblingList(raw);
  siblings.insert(siblings.begin(), handle);

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = raw->instance;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A WM_NCCREATE result of 0 or a WM_CREATE result of -1 cancels creation; DestroyTree still
  // sends WM_DESTROY and WM_NCDESTROY before the window is removed.
  if (!CallProc(raw, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyTree(handle);
    return nullptr;
  }
  raw = Find(handle);
  if (!raw || CallProc(raw, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyTree(handle);
    return nullptr;
  }
  // A WM_CREATE handler may have destroyed the window itself; creation then reports failure.
  if (!Find(handle)) return nullptr;
  // A window created visible is painted once the loop is idle, as a shown one is.
  if (IsWindowVisible(handle)) InvalidateRect(handle, nullptr, TRUE);
  return handle;
}

BOOL DestroyWindow(HWND wnd) {
  Window* w = Find(wnd);
  if (!w || w == S().desktop.get()) return FALSE;
  DestroyTree(wnd);
  return TRUE;
}

BOOL IsWindow(HWND wnd) { return Find(wnd) != nullptr; }

int GetClassName(HWND wnd, char* buffer, int size) {
  Window* w = Find(wnd);
  if (!w || !buffer || size <= 0) return 0;
  // Copies at most size-1 characters plus a zero and returns the count copied: "Button" into a
  // buffer of 4 gives "But" and 3.
  int n = std::min<int>(static_cast<int>(w->className.size()), size - 1);
  std::memcpy(buffer, w->className.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

String GetClassNameString(HWND wnd) {
  Window* w = Find(wnd);
  return w ? w->className : String();
}

// The desktop is not counted, since it is not in the map.
size_t WindowCount() { return S().windows.size(); }

// Window longs and procedures.

LONG_PTR GetWindowLong(HWND wnd, int index) {
  Window* w = Find(wnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: return 0;
  }
}

LONG_PTR SetWindowLong(HWND wnd, int index, LONG_PTR value) {
  Window* w = Find(wnd);
  // The desktop's longs are read-only; GWL_HWNDPARENT and unknown indices cannot be set and return
  // 0.
  if (!w || w == S().desktop.get()) return 0;
  // The old value is read before the change and returned; changing WS_CHILD through GWL_STYLE does
  // not move the window between sibling lists.
  LONG_PTR old = GetWindowLong(wnd, index);
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWL_ID: w->id = value; break;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_USERDATA: w->userData = value; break;
    default: return 0;
  }
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  Window* w = Find(wnd);
  // An unknown window leaves currentProcess alone; otherwise the switch matches CallProc's, undone
  // by Restore's destructor on return or throw.
  DWORD pid = w ? w->process : 0;
  DWORD saved = S().currentProcess;
  if (pid) S().currentProcess = pid;
  struct Restore {
    DWORD v;
    ~Restore() { S().currentProcess = v; }
  } restore{saved};
  return proc(wnd, msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(wnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_NCHITTEST: {
      RECT r;
      // lParam carries a screen point; with no frame or caption, the whole window rect is client
      // area.
      GetWindowRect(wnd, &r);
      return PtInRect(&r, LParamToPoint(lParam)) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
      // The parent decides first, as the window system lets a dialog set its children's cursor.
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The low word of lParam is the hit-test code; only client hits use the class cursor,
      // everything else gets the arrow.
      if (static_cast<Smallint>(LOWORD(static_cast<uintptr_t>(lParam))) == HTCLIENT) {
        WindowClass* cls = FindClass(w->className, w->process);
        if (cls && cls->wc.hCursor) {
          SetCursor(cls->wc.hCursor);
          // FALSE tells a child that asked through its parent that this level did not decide, so
          // the child goes on to set its own cursor.
          return FALSE;
        }
      }
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_SETTEXT:
      // A null text clears the window text.
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buffer || size <= 0) return 0;
      // Same truncation as GetClassName; the result excludes the terminating zero.
      int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
      std::memcpy(buffer, w->text.data(), static_cast<size_t>(n));
      buffer[n] = '\0';
      return n;
    }
    // A window with no handling of its own is destroyed when asked to close.
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(wnd, &ps);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Unhandled wheel messages climb the parent chain until a procedure handles them or a
      // top-level window is reached.
      if (w->parent) return SendMessage(w->parent, msg, wParam, lParam);
      return 0;
    default: return 0;
  }
}

// Properties.

BOOL SetProp(HWND wnd, LPCSTR name, void* data) {
  Window* w = Find(wnd);
  if (!w || !name) return FALSE;
  // Names are upper-cased, so "Data" and "DATA" are one property, and setting it again overwrites
  // the pointer.
  w->props[Upper(name)] = data;
  return TRUE;
}

void* GetProp(HWND wnd, LPCSTR name) {
  Window* w = Find(wnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND wnd, LPCSTR name) {
  Window* w = Find(wnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(Upper(name));
  if (it == w->props.end()) return nullptr;
  void* data = it->second;
  w->props.erase(it);
  return data;
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
  Window* w = Find(wnd);
  DWORD pid = w ? w->process : 0;
  // Both the result and *processId are the window's process id, 0 for an unknown window.
  if (processId) *processId = pid;
  return pid;
}

// Geometry.

BOOL GetWindowRect(HWND wnd, RECT* rect) {
  Window* w = Find(wnd);
  if (!w || !rect) return FALSE;
  // Refreshes the desktop rect to the current screen size before it is read.
  if (w == S().desktop.get()) Desktop();
  POINT o = ClientOrigin(w);
  *rect = Bounds(o.x, o.y, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
  return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
  Window* w = Find(wnd);
  if (!w || !rect) return FALSE;
  if (w == S().desktop.get()) Desktop();
  *rect = Rect(0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
  return TRUE;
}

BOOL ClientToScreen(HWND wnd, POINT* p) {
  Window* w = Find(wnd);
  if (!w || !p) return FALSE;
  POINT o = ClientOrigin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND wnd, POINT* p) {
  Window* w = Find(wnd);
  if (!w || !p) return FALSE;
  POINT o = ClientOrigin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // A null handle stands for the screen, origin (0,0). Mapping from origin (110,70) to origin
  // (100,50) moves each point by (10,20), and the result packs dx in the low word and dy in the
  // high word.
  POINT a = from ? ClientOrigin(Find(from)) : POINT{};
  POINT b = to ? ClientOrigin(Find(to)) : POINT{};
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<Word>(dx), static_cast<Word>(dy));
}

BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(wnd);
  if (!w || w == S().desktop.get()) return FALSE;
  RECT old = w->rect;
  // x and y are in the same coordinates as rect: the parent's client area, or the screen for a
  // top-level window.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&w->rect, x - w->rect.left, y - w->rect.top);
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(cx, 0);
    w->rect.bottom = w->rect.top + std::max(cy, 0);
  }
  if (!(flags & SWP_NOZORDER)) {
    auto& siblings = SiblingList(w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), wnd), siblings.end());
    // The default place is the front; HWND_BOTTOM puts the window last, and another window's
    // handle places it right after that sibling, or at the front when no such sibling exists.
    auto pos = siblings.begin();
    if (insertAfter == HWND_BOTTOM) {
      pos = siblings.end();
    } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST &&
               insertAfter != HWND_NOTOPMOST) {
      auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
      if (it != siblings.end()) pos = it + 1;
    }
    siblings.insert(pos, wnd);
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Only an existing surface is resized; SurfaceOf creates one when the window is first drawn.
  if (w->surface) SurfaceOf(w);
  WINDOWPOS wp;
  wp.hwnd = wnd;
  wp.hwndInsertAfter = insertAfter;
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  wp.flags = flags;
  // WM_WINDOWPOSCHANGED is sent on every call, WM_SIZE only when width or height changed, carrying
  // the new size.
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // A window destroyed by its handler still counts as moved.
  if ((w = Find(wnd)) == nullptr) return TRUE;
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  if (sized) CallProc(w, WM_SIZE, 0, MAKELPARAM(wp.cx, wp.cy));
  return TRUE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored, and the z-order never changes.
  return SetWindowPos(wnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// Recurses only into children carrying WS_VISIBLE, so hidden subtrees are skipped whole.
void InvalidateShown(HWND wnd) {
  Window* w = Find(wnd);
  if (!w) return;
  InvalidateRect(wnd, nullptr, TRUE);
  std::vector<HWND> children = w->children;
  for (HWND child : children)
    if (Window* c = Find(child); c && (c->style & WS_VISIBLE)) InvalidateShown(child);
}
}  // namespace

BOOL ShowWindow(HWND wnd, int cmd) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  // Any command other than SW_HIDE shows; an unchanged state sends no message, and the result is
  // always the previous visibility.
  if (show == static_cast<bool>(was)) return was;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  CallProc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // What becomes visible has to be painted: the window and its visible children.
  if (show && IsWindowVisible(wnd)) InvalidateShown(wnd);
  return was;
}

BOOL IsWindowVisible(HWND wnd) {
  Window* w = Find(wnd);
  return w && IsVisibleChain(w);
}

BOOL EnableWindow(HWND wnd, BOOL enable) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Returns whether the window was disabled before; when the state would not change, no WM_ENABLE
  // is sent.
  if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Disabling the focused window clears focus first, sending it WM_KILLFOCUS before WM_ENABLE.
  if (!enable && S().focus == wnd) SetFocus(nullptr);
  CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND wnd) {
  Window* w = Find(wnd);
  return w && !(w->style & WS_DISABLED);
}

// Relations.

HWND GetParent(HWND wnd) {
  Window* w = Find(wnd);
  return w ? w->parent : nullptr;
}

HWND SetParent(HWND wnd, HWND newParent) {
  Window* w = Find(wnd);
  if (!w || w == S().desktop.get()) return nullptr;
  if (newParent == Desktop().handle) newParent = nullptr;
  // Refused when the new parent is unknown, is the window itself or lies below it, any of which
  // would form a cycle.
  if (newParent && (!Find(newParent) || newParent == wnd || IsChild(wnd, newParent))) return nullptr;
  HWND old = w->parent;
  auto& from = SiblingList(w);
  from.erase(std::remove(from.begin(), from.end(), wnd), from.end());
  // rect keeps its numbers, which are now read in the new parent's client coordinates, so the
  // window moves on screen unless the caller repositions it.
  w->parent = newParent;
  if (newParent)
    w->style |= WS_CHILD;
  else
    w->style &= ~WS_CHILD;
  auto& to = SiblingList(w);
  to.insert(to.begin(), wnd);
  // A formerly top-level window reports the desktop as its old parent.
  return old ? old : Desktop().handle;
}

BOOL IsChild(HWND parent, HWND wnd) {
  Window* w = Find(wnd);
  // TRUE for any ancestor, not only the direct parent; a window is not its own child.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetAncestor(HWND wnd, UINT flags) {
  Window* w = Find(wnd);
  if (!w || w == S().desktop.get()) return nullptr;
  // GA_PARENT gives the desktop for a top-level window; every other flag walks up to the top-level
  // ancestor.
  if (flags == GA_PARENT) return w->parent ? w->parent : Desktop().handle;
  while (w->parent) w = Find(w->parent);
  return w->handle;
}

HWND GetDesktopWindow() { return Desktop().handle; }

std::vector<HWND> ChildWindows(HWND parent) {
  // Returns a copy in z-order, front first.
  if (!parent || parent == Desktop().handle) return S().topLevel;
  Window* w = Find(parent);
  return w ? w->children : std::vector<HWND>{};
}

HWND WindowFromPoint(POINT p) {
  // Top-level rects are in screen coordinates, so p is tested directly; the frontmost visible and
  // enabled hit is then searched down to its deepest child.
  for (HWND top : S().topLevel) {
    Window* w = Find(top);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
    if (PtInRect(&w->rect, p)) return ChildFromPoint(w, p);
  }
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT client;
  GetClientRect(parent, &client);
  // p is in the parent's client coordinates, as the children's rects are; only direct children are
  // tested, hidden ones skipped but disabled ones not.
  if (!PtInRect(&client, p)) return nullptr;
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (c && (c->style & WS_VISIBLE) && PtInRect(&c->rect, p)) return child;
  }
  return parent;
}

// Text.

BOOL SetWindowText(HWND wnd, LPCSTR text) {
  // Goes through WM_SETTEXT so the window procedure can intercept or refuse the change.
  return SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND wnd, char* buffer, int size) {
  return static_cast<int>(SendMessage(wnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                      reinterpret_cast<LPARAM>(buffer)));
}

String GetWindowTextString(HWND wnd) {
  int n = static_cast<int>(SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0));
  if (n <= 0) return String();
  // One extra byte holds the zero GetWindowText writes; the string is then cut to the length
  // actually copied.
  String s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(wnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

// Capture, focus, activation.

HWND SetCapture(HWND wnd) {
  State& s = S();
  // An unknown handle changes nothing and returns the current capture.
  if (wnd && !Find(wnd)) return s.capture;
  HWND old = s.capture;
  if (old == wnd) return old;
  s.capture = wnd;
  // State changes before the message, so GetCapture inside the old window's handler already
  // returns the new window, which lParam also carries.
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(wnd));
  return old;
}

BOOL ReleaseCapture() {
  State& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  // Always succeeds; the previous capture window is told with lParam 0.
  if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

HWND SetFocus(HWND wnd) {
  State& s = S();
  if (wnd && !Find(wnd)) return nullptr;
  HWND old = s.focus;
  if (old == wnd) return old;
  // The old window hears WM_KILLFOCUS while it still holds focus; the new one gets WM_SETFOCUS
  // after the switch, with the old handle in wParam.
  if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  s.focus = wnd;
  if (wnd) {
    HWND root = GetAncestor(wnd, GA_ROOT);
    // Focusing a window makes its top-level ancestor active without sending WM_ACTIVATE.
    if (root) s.active = root;
    SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() { return S().focus; }

HWND SetActiveWindow(HWND wnd) {
  State& s = S();
  HWND old = s.active;
  if (wnd && !Find(wnd)) return nullptr;
  // Set before the messages so handlers see the new state; the old window gets wParam 0 and the
  // new one 1, each with the other's handle in lParam.
  s.active = wnd;
  if (old != wnd) {
    if (old) SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(wnd));
    if (wnd) SendMessage(wnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return S().active; }
BOOL SetForegroundWindow(HWND wnd) {
  if (!Find(wnd)) return FALSE;
  // Foreground and active are one state.
  SetActiveWindow(wnd);
  return TRUE;
}
HWND GetForegroundWindow() { return S().active; }

// Cursors.

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  State& s = S();
  if (!name) return nullptr;
  // An instance must have a module file name; a null instance serves only integer IDs, which are
  // the system cursors.
  if (instance && ModuleFileName(instance).empty()) return nullptr;
  String key = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : Upper(name);
  if (!instance && !IS_INTRESOURCE(name)) return nullptr;
  // Handles are 1-based indices into the cursor table and repeat for the same instance and key:
  // the first cursor ever loaded gets handle 1 on every later load.
  for (size_t i = 0; i < s.cursors.size(); ++i)
    if (s.cursors[i].first == instance && s.cursors[i].second == key)
      return HandleFromValue<HCURSOR>(i + 1);
  s.cursors.emplace_back(instance, key);
  return HandleFromValue<HCURSOR>(s.cursors.size());
}

HCURSOR SetCursor(HCURSOR cursor) { return std::exchange(S().cursor, cursor); }
HCURSOR GetCursor() { return S().cursor; }

String CursorName(HCURSOR cursor) {
  State& s = S();
  uintptr_t v = HandleValue(cursor);
  // Handles outside the table give an empty string; otherwise the text is the module file name, or
  // "(system)", then ":" and the key.
  if (v == 0 || v > s.cursors.size()) return String();
  const auto& c = s.cursors[v - 1];
  String module = c.first ? ModuleFileName(c.first) : String("(system)");
  return module + ":" + c.second;
}

// Scroll bars.

namespace {
ScrollBar* Bar(HWND wnd, int bar, bool create) {
  Window* w = Find(wnd);
  // A bar exists only while the style carries WS_HSCROLL or WS_VSCROLL; with create the flag is
  // added.
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  DWORD flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  if (!(w->style & flag)) {
    if (!create) return nullptr;
    w->style |= flag;
  }
  return &w->bars[bar];
}
void ClampPos(ScrollBar* b) {
  int hi = b->max;
  // With a page the top position is max - page + 1, never below min: min 0, max 99, page 10 allow
  // 0 to 90, so pos 95 becomes 90.
  if (b->page > 0) hi = b->max - static_cast<int>(b->page) + 1;
  hi = std::max(hi, b->min);
  b->pos = std::clamp(b->pos, b->min, hi);
}
}  // namespace

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
  ScrollBar* b = Bar(wnd, bar, false);
  if (!b || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->trackPos;
  return TRUE;
}

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL) {
  if (!info) return 0;
  // A missing bar is created only when a non-empty range (max > min) is set; every other call
  // needs an existing bar.
  ScrollBar* b = Bar(wnd, bar, (info->fMask & SIF_RANGE) && info->nMax > info->nMin);
  if (!b) return 0;
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) b->page = info->nPage;
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  if (info->fMask & SIF_TRACKPOS) b->trackPos = info->nTrackPos;
  // Clamped after every call, so changing only the range or the page can move pos; the redraw flag
  // is ignored.
  ClampPos(b);
  return b->pos;
}

int GetScrollPos(HWND wnd, int bar) {
  ScrollBar* b = Bar(wnd, bar, false);
  return b ? b->pos : 0;
}

int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw) {
  ScrollBar* b = Bar(wnd, bar, false);
  if (!b) return 0;
  // Returns the old position; the new one is clamped by SetScrollInfo.
  int old = b->pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(wnd, bar, &si, redraw);
  return old;
}

BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos) {
  ScrollBar* b = Bar(wnd, bar, false);
  // Without a bar both outputs become 0 and the result is FALSE.
  if (minPos) *minPos = b ? b->min : 0;
  if (maxPos) *maxPos = b ? b->max : 0;
  return b ? TRUE : FALSE;
}

BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!Find(wnd)) return FALSE;
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  // TRUE for any existing window, even when the range was empty and no bar was created.
  SetScrollInfo(wnd, bar, &si, redraw);
  return TRUE;
}

// Update regions.

BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  RECT client;
  GetClientRect(wnd, &client);
  RECT r = client;
  // A null rect means the whole client area; any rect is clipped to it, and one lying fully
  // outside leaves the update area unchanged.
  if (rect) IntersectRect(&r, rect, &client);
  if (IsRectEmpty(&r)) return TRUE;
  if (w->hasUpdate) {
    // The update area is a single bounding rectangle: {0,0,10,10} then {20,20,30,30} give
    // {0,0,30,30}.
    UnionRect(&w->update, &w->update, &r);
  } else {
    w->update = r;
    w->hasUpdate = true;
  }
  // Erase requests accumulate: one TRUE is enough to keep it set.
  w->erase = w->erase || erase;
  return TRUE;
}

BOOL ValidateRect(HWND wnd, const RECT* rect) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  if (!rect) {
    w->hasUpdate = false;
    w->update = RECT{};
  } else if (w->hasUpdate) {
    // A rectangle covering the whole update area validates it; partial cuts keep it whole.
    RECT both;
    UnionRect(&both, &w->update, rect);
    // With update {0,0,30,30} and rect {0,0,50,50} the union equals rect, so the whole area is
    // validated.
    if (both == *rect) {
      w->hasUpdate = false;
      w->update = RECT{};
    }
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  // With nothing pending the rect is zeroed and the result is FALSE.
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND wnd) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  // Sends WM_PAINT synchronously, only when an update is pending; children are not painted.
  if (w->hasUpdate) CallProc(w, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL LockWindowUpdate(HWND wnd) {
  State& s = S();
  // Only one window can be locked at a time; null always unlocks.
  if (wnd && s.locked) return FALSE;
  s.locked = wnd;
  return TRUE;
}

// Metrics and the beep.

int GetSystemMetrics(int index) {
  State& s = S();
  switch (index) {
    // Fixed values apart from the screen size; unknown indices give 0.
    case SM_CXSCREEN: return s.screenWidth;
    case SM_CYSCREEN: return s.screenHeight;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return 32;
    case SM_CXDOUBLECLK: return 4;
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: return 4;
    case SM_CYDRAG: return 4;
    default: return 0;
  }
}

void SetScreenSize(int width, int height) {
  // Sizes are kept at 1 or more, and Desktop() applies them to the desktop rect at once.
  S().screenWidth = std::max(width, 1);
  S().screenHeight = std::max(height, 1);
  Desktop();
}

BOOL MessageBeep(UINT type) {
  // The type is recorded for MessageBeeps before the bell is written; TRUE only when the one byte
  // went out.
  S().beeps.push_back(type);
  // This platform has no sound scheme: every beep is the terminal bell.
  const char bell = '\a';
  return ::write(STDERR_FILENO, &bell, 1) == 1 ? TRUE : FALSE;
}

// The recorded beep types in call order, kept until ClearMessageBeeps.
const std::vector<UINT>& MessageBeeps() { return S().beeps; }
void ClearMessageBeeps() { S().beeps.clear(); }
