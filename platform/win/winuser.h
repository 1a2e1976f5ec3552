// The stand-in window system: window classes and the process-wide window table, window
// procedures, sending and posting messages, the message queue, timers on the virtual clock,
// capture, focus, cursors, scroll bars, painting requests and the beep.
//
// Windows have no frame: a window's client area is its whole rectangle. Child rectangles are
// kept in the parent's client coordinates, top-level ones in screen coordinates. Z-order runs
// from the top: a new window goes on top of its siblings.
//
// Everything runs on one thread. Windows of other simulated programs live in the same table
// and are served by the same message loop; each knows its process (win/process.h).
//
// Simulated mouse and keyboard input, and the virtual clock, are in win/input.h.
#pragma once

#include <functional>
#include <vector>

#include "win/messages.h"
#include "win/process.h"
#include "win/wintypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// Window classes. A class is looked up by name (without regard to case) in the process that
// registers or creates.
struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  HINSTANCE hInstance = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCSTR lpszClassName = nullptr;
};
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* wc);

// Creates a window of a registered class; WM_NCCREATE and WM_CREATE are sent with a pointer to
// the CREATESTRUCT in LParam (WM_CREATE answering -1 destroys the window and gives 0).
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0, cx = 0, y = 0, x = 0;
  LONG style = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY, destroys the children, then sends WM_NCDESTROY; releases capture, focus,
// timers and queued messages of the window.
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
// Copies the class name into buffer (cut at size - 1); the number of characters copied.
int GetClassName(HWND wnd, char* buffer, int size);
String GetClassNameString(HWND wnd);

// Window longs.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
LONG_PTR GetWindowLong(HWND wnd, int index);
// Sets a window long and returns the previous value (the previous procedure for GWL_WNDPROC).
LONG_PTR SetWindowLong(HWND wnd, int index, LONG_PTR value);
LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default processing: hit-testing, cursors, window text, closing, wheel to the parent.
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window properties by name.
BOOL SetProp(HWND wnd, LPCSTR name, void* data);
void* GetProp(HWND wnd, LPCSTR name);
void* RemoveProp(HWND wnd, LPCSTR name);

// Which process (and thread) created a window; the thread id is the process id here.
DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId);

// Geometry.
BOOL GetWindowRect(HWND wnd, RECT* rect);
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL ClientToScreen(HWND wnd, POINT* p);
BOOL ScreenToClient(HWND wnd, POINT* p);
// Converts count points from from's client coordinates to to's (nullptr: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
constexpr HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// The record WM_GETMINMAXINFO points to: a window's maximized size and place and the
// smallest and largest size a user may give it.
struct MINMAXINFO {
  POINT ptReserved{};
  POINT ptMaxSize{};
  POINT ptMaxPosition{};
  POINT ptMinTrackSize{};
  POINT ptMaxTrackSize{};
};

// The record WM_WINDOWPOSCHANGED points to.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};
// Moves, sizes, re-orders, shows or hides a window, then sends WM_WINDOWPOSCHANGED (and
// WM_SIZE when the size changed).
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
// Returns whether the window was visible before.
BOOL ShowWindow(HWND wnd, int cmd);
// Visible itself and all its ancestors.
BOOL IsWindowVisible(HWND wnd);
BOOL EnableWindow(HWND wnd, BOOL enable);
BOOL IsWindowEnabled(HWND wnd);

// Relations.
HWND GetParent(HWND wnd);
HWND SetParent(HWND wnd, HWND newParent);
BOOL IsChild(HWND parent, HWND wnd);
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
HWND GetAncestor(HWND wnd, UINT flags);
// The root of all top-level windows; it covers the screen and can be drawn on.
HWND GetDesktopWindow();
// The children of a window (nullptr: the top-level windows), top of the z-order first.
std::vector<HWND> ChildWindows(HWND parent);
// The deepest visible and enabled window under a screen point; 0 over the bare desktop.
HWND WindowFromPoint(POINT p);
// The visible child of parent (client coordinates) under p, the parent itself when no child
// is there, 0 outside parent.
HWND ChildWindowFromPoint(HWND parent, POINT p);

// Window text.
BOOL SetWindowText(HWND wnd, LPCSTR text);
int GetWindowText(HWND wnd, char* buffer, int size);
String GetWindowTextString(HWND wnd);

// Messages.
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};
// Calls the window procedure now and returns its answer; 0 for a window that does not exist.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message for the window (0: a message for the thread); FALSE when the window
// does not exist.
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
// Looks for a message for wnd (nullptr: any) with a number in [filterMin, filterMax] (both 0:
// any), in the window system's order: posted messages, then simulated input (win/input.h),
// then WM_PAINT for a window with an update region, then WM_TIMER for a due timer. Time
// passing in the input script is taken here too: it moves the clock to the next due timer.
// FALSE when nothing is there.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Adds WM_CHAR after a WM_KEYDOWN of a key that types a character.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure of msg's window (or the timer procedure of a WM_TIMER that
// carries one) and returns its answer.
LRESULT DispatchMessage(const MSG* msg);
// The time and cursor position of the last message taken from the queue.
LONG GetMessageTime();
DWORD GetMessagePos();
// Number of messages posted and not yet taken.
size_t QueuedMessageCount();
// Connections to the outside world (the desktop's display) that the message loop serves:
// while Fd is registered, every PeekMessage first calls Serve when Fd has input waiting (or
// Pending says input is already buffered), as the system delivers its own sent messages
// inside the message wait. Serve is not re-entered while it runs.
void AddLoopDescriptor(int fd, std::function<void()> serve, std::function<bool()> pending = {});
void RemoveLoopDescriptor(int fd);
// Blocks until a message is queued or a registered descriptor has input, for at most
// TimeoutMs (INFINITE: no limit). Returns at once when something is queued already, when a
// descriptor's waiting input was served on the way in, and when no descriptor is registered
// (nothing from outside could arrive). FALSE after a timeout.
BOOL WaitMessageTimeout(DWORD timeoutMs);
inline BOOL WaitMessage() { return WaitMessageTimeout(0xFFFFFFFFu); }
// Process-wide message numbers by name (0xC000 and up).
UINT RegisterWindowMessage(LPCSTR name);

// Timers on the virtual clock (win/input.h). Intervals below 10 ms count as 10 ms.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND wnd, UINT_PTR id);

// Mouse capture: mouse input goes to the capture window wherever the cursor is. Each change
// sends WM_CAPTURECHANGED to the window that loses the capture, LParam naming the new one.
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Keyboard focus: WM_KILLFOCUS to the old window (WParam the new one), then WM_SETFOCUS to
// the new (WParam the old one). Returns the window that had the focus.
HWND SetFocus(HWND wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND wnd);
HWND GetForegroundWindow();

// Cursors. LoadCursor(0, IDC_...) gives a system cursor; LoadCursor(module, name) gives the
// cursor resource of a loaded module, one handle per module and resource (0 for a module
// that is not loaded).
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCE(32515);
inline LPCSTR const IDC_UPARROW = MAKEINTRESOURCE(32516);
inline LPCSTR const IDC_SIZENWSE = MAKEINTRESOURCE(32642);
inline LPCSTR const IDC_SIZENESW = MAKEINTRESOURCE(32643);
inline LPCSTR const IDC_SIZEWE = MAKEINTRESOURCE(32644);
inline LPCSTR const IDC_SIZENS = MAKEINTRESOURCE(32645);
inline LPCSTR const IDC_SIZEALL = MAKEINTRESOURCE(32646);
inline LPCSTR const IDC_NO = MAKEINTRESOURCE(32648);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCE(32649);
inline LPCSTR const IDC_APPSTARTING = MAKEINTRESOURCE(32650);
inline LPCSTR const IDC_HELP = MAKEINTRESOURCE(32651);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Shows a cursor; returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// "module file:resource" of a cursor ("(system):32512", "APP.EXE:32766", "OLE32.DLL:2"),
// for tests and messages.
String CursorName(HCURSOR cursor);

// Scroll bars of a window. A bar exists when the window has its style (WS_HSCROLL,
// WS_VSCROLL); setting a range on a window without it adds it.
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
// FALSE when the window has no such bar; fills only what fMask asks for.
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
// Sets what fMask names (the position is kept within the range); returns the position.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
int GetScrollPos(HWND wnd, int bar);
int SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);
BOOL GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPos);
BOOL SetScrollRange(HWND wnd, int bar, int minPos, int maxPos, BOOL redraw);

// Painting requests: an invalid window gets WM_PAINT from the queue when nothing else waits.
BOOL InvalidateRect(HWND wnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND wnd, const RECT* rect);
// The update rectangle; FALSE when the window needs no painting.
BOOL GetUpdateRect(HWND wnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when the window has an update region.
BOOL UpdateWindow(HWND wnd);
// Stops (nonzero wnd) or allows (0) drawing in one window; TRUE when not already locked.
BOOL LockWindowUpdate(HWND wnd);

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
int GetSystemMetrics(int index);
// Sets the size of the virtual screen (default 1024 x 768).
void SetScreenSize(int width, int height);

// The beep: the stand-in records each call and rings the terminal bell (one BEL character
// on the standard error stream).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
BOOL MessageBeep(UINT type);
// The beeps since the last ClearMessageBeeps, in order.
const std::vector<UINT>& MessageBeeps();
void ClearMessageBeeps();

// Forgets queued messages, timers, the input script and key states, capture, focus, the
// shown cursor and the recorded beeps, so that a test starts from a quiet window system.
// Windows, classes and the clock stay.
void ResetWindowSystem();
// Number of windows alive (all processes).
size_t WindowCount();
