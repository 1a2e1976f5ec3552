// Sending and posting messages, the message queue, timers, the virtual clock and the
// conversion of scripted input into messages.
#include <algorithm>
#include <limits>

#include "win/input.h"
#include "win/window_table.h"
#include "win/winuser.h"

using namespace wintable;

namespace {

// Both bounds at zero mean no message filter, as PeekMessage's callers pass them.
bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// A null filter matches every window; the value -1 matches only thread messages, whose hwnd is
// null.
bool WindowMatches(HWND msgWnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msgWnd == nullptr;
  return msgWnd == filter;
}

Byte ButtonKey(TSimButton b) {
  switch (b) {
    case TSimButton::Left: return VK_LBUTTON;
    case TSimButton::Right: return VK_RBUTTON;
    case TSimButton::Middle: return VK_MBUTTON;
  }
  return VK_LBUTTON;
}

UINT ButtonMessage(TSimButton b, bool down) {
  switch (b) {
    case TSimButton::Left: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case TSimButton::Right: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case TSimButton::Middle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
  return WM_LBUTTONDOWN;
}

// Reads the down bit (0x80) of each key byte.
WPARAM FlagsFrom(const Byte* keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// The toggle bit flips only when a key goes from up to down. A key at 0x00 becomes 0x81, a
// repeated keydown keeps 0x81, and the release gives 0x01.
void PressKey(Byte* keys, Byte vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= static_cast<Byte>(~0x80);
  }
}

// What taking an input event would do: the message (hwnd 0 when it goes nowhere) and the
// state after it.
struct InputEffect {
  // The message is stamped with the virtual time and the cursor in screen coordinates.
  MSG msg;
  bool isMouse = false;
  POINT cursor;
  // A copy of the whole key table after the event.
  Byte keys[256];
};

// Works on copies of the cursor and the key table, so PeekMessage can look at the head event
// without taking it; Apply commits the copies. A mouse message goes to the capture window or the
// window under the cursor, with client coordinates. A wheel message goes to the focus window with
// screen coordinates.
InputEffect Simulate(const InputEvent& e) {
  State& s = S();
  InputEffect r;
  r.cursor = s.cursorPos;
  std::copy(std::begin(s.keys), std::end(s.keys), std::begin(r.keys));
  MSG& m = r.msg;
  switch (e.kind) {
    case InputEvent::Move:
      r.cursor = e.pt;
      m.message = WM_MOUSEMOVE;
      r.isMouse = true;
      break;
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
      bool down = e.kind == InputEvent::ButtonDown;
      PressKey(r.keys, ButtonKey(e.button), down);
      m.message = ButtonMessage(e.button, down);
      r.isMouse = true;
      break;
    }
    case InputEvent::Wheel:
      m.message = WM_MOUSEWHEEL;
      m.hwnd = s.focus;
      // The low word holds the key flags and the high word holds the wheel delta.
      m.wParam = MAKEWPARAM(static_cast<int>(FlagsFrom(r.keys)), e.value);
      m.lParam = PointToLParam(r.cursor);
      break;
    case InputEvent::KeyDown:
    case InputEvent::KeyUp: {
      bool down = e.kind == InputEvent::KeyDown;
      Byte vk = static_cast<Byte>(e.value);
      bool wasDown = (r.keys[vk] & 0x80) != 0;
      PressKey(r.keys, vk, down);
      m.message = down ? WM_KEYDOWN : WM_KEYUP;
      // Without a focus window the active window gets the keys, as the window system does.
      m.hwnd = s.focus ? s.focus : s.active;
      m.wParam = vk;
      // Builds the repeat count of 1, the virtual key in bits 16 to 23, the previous-state bit 30
      // and the transition bit 31. A keyup of 'A' (0x41) gives 0xC0410001.
      uint32_t lp = 1u | (static_cast<uint32_t>(vk) << 16);
      if (down && wasDown) lp |= 1u << 30;
      if (!down) lp |= 0xC0000000u;
      // Goes through int32_t so that bit 31 becomes the sign of LPARAM.
      m.lParam = static_cast<LPARAM>(static_cast<int32_t>(lp));
      break;
    }
    case InputEvent::Wait: break;
  }
  if (r.isMouse) {
    HWND target = s.capture ? s.capture : WindowFromPoint(r.cursor);
    m.hwnd = target;
    POINT client = r.cursor;
    if (target) ScreenToClient(target, &client);
    m.wParam = FlagsFrom(r.keys);
    m.lParam = PointToLParam(client);
  }
  m.time = s.now;
  m.pt = r.cursor;
  return r;
}

void Apply(const InputEffect& e) {
  State& s = S();
  s.cursorPos = e.cursor;
  std::copy(std::begin(e.keys), std::end(e.keys), std::begin(s.keys));
}

// Feeds GetMessageTime and GetMessagePos.
void TakeMessage(const MSG& m) {
  S().lastMessageTime = static_cast<LONG>(m.time);
  S().lastMessagePos = m.pt;
}

// Picks the earliest due timer that passes the window filter; on equal times the first in the list
// wins.
Timer* DueTimer(HWND filter) {
  State& s = S();
  Timer* best = nullptr;
  for (auto& t : s.timers) {
    if (t.due > s.now || !WindowMatches(t.wnd, filter)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  return best;
}

// Lets the waiting at the head of the script pass, up to the next due timer. False when the
// head is not a wait.
bool PassTime() {
  State& s = S();
  if (s.input.empty() || s.input.front().kind != InputEvent::Wait) return false;
  InputEvent& w = s.input.front();
  // Example: now 1000, a wait of 100 and a timer due at 1030 make the clock 1030 and leave a wait
  // of 70 at the head. With no timer between, the whole wait passes and is removed. A timer due at
  // the current time or earlier does not shorten the wait.
  DWORD left = static_cast<DWORD>(w.value);
  DWORD next = std::numeric_limits<DWORD>::max();
  for (auto& t : s.timers) next = std::min(next, t.due);
  if (next > s.now && next - s.now < left) {
    w.value = static_cast<int>(left - (next - s.now));
    s.now = next;
  } else {
    s.now += left;
    s.input.pop_front();
  }
  return true;
}

// Depth first, with each parent checked before its children.
Window* WindowNeedingPaint(HWND filter, Window* w) {
  if (!w) return nullptr;
  if (w->hasUpdate && WindowMatches(w->handle, filter)) return w;
  for (HWND c : w->children)
    if (Window* found = WindowNeedingPaint(filter, Find(c))) return found;
  return nullptr;
}

}  // namespace

// Calls the window procedure directly and waits for it; an unknown window gives 0.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(wnd);
  if (!w) return 0;
  return CallProc(w, msg, wParam, lParam);
}

// A null window makes a thread message; an unknown non-null window is refused. Time and cursor are
// stamped when the message is posted, not when it is taken.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wnd && !Find(wnd)) return FALSE;
  MSG m;
  m.hwnd = wnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = S().now;
  m.pt = S().cursorPos;
  S().posted.push_back(m);
  return TRUE;
}

// The thread id is ignored; the message goes to the one queue as a thread message.
BOOL PostThreadMessage(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessage(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

// Checks its sources in a fixed order: posted messages, then the scripted input at the head, then
// windows needing paint, then due timers. When none yields a message, it lets scripted waiting
// time pass and tries again. It returns FALSE once the script's head is not a wait.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  ServeLoopDescriptors();
  State& s = S();
  const bool remove = (removeMsg & PM_REMOVE) != 0;
  for (;;) {
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (!WindowMatches(it->hwnd, wnd) || !InRange(it->message, filterMin, filterMax)) continue;
      MSG m = *it;
      if (remove) {
        // The loop returns right after the erase, so the invalidated iterator is never used.
        s.posted.erase(it);
        TakeMessage(m);
      }
      if (msg) *msg = m;
      return TRUE;
    }

    if (!s.input.empty() && s.input.front().kind != InputEvent::Wait) {
      InputEffect e = Simulate(s.input.front());
      if (!e.msg.hwnd) {
        // Input over the bare desktop or keys without focus only change the state; a loop
        // that does not ask for such messages does not take them either.
        if (InRange(e.msg.message, filterMin, filterMax)) {
          s.input.pop_front();
          Apply(e);
          continue;
        }
      } else if (WindowMatches(e.msg.hwnd, wnd) && InRange(e.msg.message, filterMin, filterMax)) {
        // When taking a mouse message without capture, the target first gets WM_NCHITTEST and then
        // WM_SETCURSOR, whose low word carries the hit code and high word the mouse message.
        if (remove) {
          s.input.pop_front();
          Apply(e);
          TakeMessage(e.msg);
          if (e.isMouse && !s.capture) {
            LRESULT hit = SendMessage(e.msg.hwnd, WM_NCHITTEST, 0, PointToLParam(e.cursor));
            SendMessage(e.msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(e.msg.hwnd),
                        MAKELPARAM(static_cast<int>(hit), static_cast<int>(e.msg.message)));
            // The cursor message may have changed the window under the cursor.
            if (!IsWindow(e.msg.hwnd)) continue;
          }
        }
        if (msg) *msg = e.msg;
        return TRUE;
      }
    }

    // Top-level windows are searched in list order, each with its children before the next
    // top-level window.
    if (InRange(WM_PAINT, filterMin, filterMax)) {
      Window* p = nullptr;
      for (HWND top : s.topLevel)
        if ((p = WindowNeedingPaint(wnd, Find(top))) != nullptr) break;
      if (p) {
        MSG m;
        m.hwnd = p->handle;
        m.message = WM_PAINT;
        m.time = s.now;
        m.pt = s.cursorPos;
        if (remove) {
          // The update region goes to BeginPaint, so a window that never validates it is not
          // asked to paint again and again.
          p->paintTaken = true;
          p->paintRect = p->update;
          p->hasUpdate = false;
          TakeMessage(m);
        }
        if (msg) *msg = m;
        return TRUE;
      }
    }

    // A taken timer is rescheduled from now, so a late timer fires once instead of catching up.
    // lParam carries the callback for DispatchMessage.
    if (InRange(WM_TIMER, filterMin, filterMax)) {
      if (Timer* t = DueTimer(wnd)) {
        MSG m;
        m.hwnd = t->wnd;
        m.message = WM_TIMER;
        m.wParam = t->id;
        m.lParam = reinterpret_cast<LPARAM>(t->proc);
        m.time = s.now;
        m.pt = s.cursorPos;
        if (remove) {
          t->due = s.now + t->elapse;
          TakeMessage(m);
        }
        if (msg) *msg = m;
        return TRUE;
      }
    }

    if (!PassTime()) return FALSE;
  }
}

// Only WM_KEYDOWN is translated. With Ctrl a letter gives its control code (Ctrl+C gives 3), with
// Shift its capital, and otherwise its lowercase form. Digits count only without Ctrl. The WM_CHAR
// goes to the front of the queue, so it is the next message taken.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  State& s = S();
  Byte vk = static_cast<Byte>(msg->wParam);
  bool shift = (s.keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (s.keys[VK_CONTROL] & 0x80) != 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    ch = ctrl ? vk - 'A' + 1 : (shift ? vk : vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9' && !ctrl) {
    ch = vk;
  } else if (vk == VK_SPACE || vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB) {
    ch = vk;
  }
  if (ch < 0) return FALSE;
  MSG m = *msg;
  m.message = WM_CHAR;
  m.wParam = static_cast<WPARAM>(ch);
  s.posted.push_front(m);
  return TRUE;
}

// A timer message with a callback calls the callback with the tick count instead of the window
// procedure.
LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LONG GetMessageTime() { return S().lastMessageTime; }
// x goes in the low word and y in the high word, each cut to 16 bits, so a negative coordinate
// survives only as its low word.
DWORD GetMessagePos() {
  return static_cast<DWORD>(MAKELONG(static_cast<Word>(S().lastMessagePos.x),
                                     static_cast<Word>(S().lastMessagePos.y)));
}
size_t QueuedMessageCount() { return S().posted.size(); }

// Names are compared without regard to case. Ids count up from 0xC000 in the order of first
// registration, and a repeated name gets its first id. A null or empty name gives 0.
UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name) return 0;
  auto& table = S().registeredMessages;
  String key = Upper(name);
  auto it = table.find(key);
  if (it != table.end()) return it->second;
  UINT id = 0xC000 + static_cast<UINT>(table.size());
  table[key] = id;
  return id;
}

// Timers.

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = S();
  if (wnd && !Find(wnd)) return 0;
  // Intervals below 10 ms are raised to 10.
  elapse = std::max<UINT>(elapse, 10);
  // A timer without a window gets a fresh id on every call, so it never replaces an earlier one;
  // it returns that id. A window's timer with the same id is reset in place, and the call returns
  // 1.
  if (!wnd) id = s.nextTimerId++;
  for (auto& t : s.timers) {
    if (t.wnd == wnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = s.now + elapse;
      return wnd ? 1 : id;
    }
  }
  Timer t;
  t.wnd = wnd;
  t.id = id;
  t.elapse = elapse;
  t.proc = proc;
  t.due = s.now + elapse;
  s.timers.push_back(t);
  return wnd ? 1 : id;
}

// A timer is matched by both window and id.
BOOL KillTimer(HWND wnd, UINT_PTR id) {
  auto& timers = S().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.wnd == wnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

// Input.

namespace {
void Push(InputEvent e) { S().input.push_back(e); }
}  // namespace

void SimMouseMove(int screenX, int screenY) { SimMouseMove(Point(screenX, screenY)); }
// Fields an event kind does not use are filled with the left button and zero.
void SimMouseMove(POINT p) { Push(InputEvent{InputEvent::Move, p, TSimButton::Left, 0}); }
void SimButtonDown(TSimButton b) { Push(InputEvent{InputEvent::ButtonDown, POINT{}, b, 0}); }
void SimButtonUp(TSimButton b) { Push(InputEvent{InputEvent::ButtonUp, POINT{}, b, 0}); }
void SimWheel(int delta) { Push(InputEvent{InputEvent::Wheel, POINT{}, TSimButton::Left, delta}); }
void SimKeyDown(Byte vk) { Push(InputEvent{InputEvent::KeyDown, POINT{}, TSimButton::Left, vk}); }
void SimKeyUp(Byte vk) { Push(InputEvent{InputEvent::KeyUp, POINT{}, TSimButton::Left, vk}); }
// A zero wait is dropped, and a wait longer than the int range is clamped because the length is
// stored as an int.
void SimWait(DWORD ms) {
  if (ms == 0) return;
  Push(InputEvent{InputEvent::Wait, POINT{}, TSimButton::Left,
                  static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF))});
}

void SimClick(POINT p, TSimButton b) {
  SimMouseMove(p);
  SimButtonDown(b);
  SimButtonUp(b);
}

void SimKeyPress(Byte vk) {
  SimKeyDown(vk);
  SimKeyUp(vk);
}

// A drag ends with the button released at the last point of the path.
void SimDrag(POINT from, std::initializer_list<POINT> path) {
  SimMouseMove(from);
  SimButtonDown(TSimButton::Left);
  for (POINT p : path) SimMouseMove(p);
  SimButtonUp(TSimButton::Left);
}

bool SimInputPending() { return !S().input.empty(); }
size_t SimInputCount() { return S().input.size(); }

// Empties the script, releases every key with its toggle state, and moves the cursor to the
// origin; posted messages and timers stay.
void SimResetInput() {
  State& s = S();
  s.input.clear();
  std::fill(std::begin(s.keys), std::end(s.keys), Byte{0});
  s.cursorPos = POINT{};
}

BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  *p = S().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  S().cursorPos = Point(x, y);
  return TRUE;
}

// A key that is down gives 0xFF80, a negative SHORT, and bit 0 adds the toggle: a byte of 0x81
// gives 0xFF81. Out-of-range keys give 0.
SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  Byte k = S().keys[vk];
  int r = (k & 0x80) ? 0xFF80 : 0;
  r |= k & 0x01;
  return static_cast<SHORT>(r);
}

// Reports only whether the key is down now; the toggle bit is dropped.
SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (S().keys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(Byte* keyState) {
  if (!keyState) return FALSE;
  std::copy(std::begin(S().keys), std::end(S().keys), keyState);
  return TRUE;
}

WPARAM CurrentKeyFlags() { return FlagsFrom(S().keys); }

// The virtual clock moves only through AdvanceClock and the scripted waits passed by PeekMessage.
DWORD GetTickCount() { return S().now; }
void AdvanceClock(DWORD ms) { S().now += ms; }

// Windows stay in place; only their pending paint state is cleared, along with queue, timers,
// input and the focus, capture and active windows.
void ResetWindowSystem() {
  State& s = S();
  s.posted.clear();
  s.timers.clear();
  SimResetInput();
  s.capture = nullptr;
  s.focus = nullptr;
  s.active = nullptr;
  s.locked = nullptr;
  s.cursor = nullptr;
  s.beeps.clear();
  for (auto& [h, w] : s.windows) {
    w->hasUpdate = false;
    w->paintTaken = false;
  }
}
