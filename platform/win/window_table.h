// Private to platform/win: the process-wide tables behind the window system's functions.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "win/input.h"
#include "win/winuser.h"

namespace wintable {

struct ScrollBar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
};

// The pixels of one window, row by row.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  // Changes the size, keeping the pixels that stay inside and painting new ones white.
  void Resize(int w, int h);
};

struct Window {
  HWND handle = nullptr;
  String className;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  DWORD process = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  RECT rect;  // parent client coordinates (screen for top-level windows)
  String text;
  std::vector<HWND> children;  // top of the z-order first
  std::map<String, void*> props;
  ScrollBar bars[2];
  bool hasUpdate = false;
  RECT update;
  bool erase = false;
  bool paintTaken = false;  // WM_PAINT left the queue; BeginPaint gets paintRect
  RECT paintRect;
  std::unique_ptr<Surface> surface;
  bool destroying = false;
};

struct WindowClass {
  WNDCLASS wc;
  String name;
  DWORD process = 0;
};

struct Timer {
  HWND wnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct InputEvent {
  enum Kind { Move, ButtonDown, ButtonUp, Wheel, KeyDown, KeyUp, Wait } kind;
  POINT pt;           // Move
  TSimButton button;  // ButtonDown, ButtonUp
  int value = 0;      // Wheel delta, key, milliseconds left to wait
};

struct Module {
  HMODULE handle = nullptr;
  String fileName;
  DWORD process = 0;
  int loadCount = 0;
  bool libModule = false;
};

struct State {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // top of the z-order first
  uintptr_t nextHandle = 0x10000;
  std::unique_ptr<Window> desktop;
  std::vector<WindowClass> classes;
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7F00;
  std::deque<InputEvent> input;
  DWORD now = 10000;
  LONG lastMessageTime = 0;
  POINT lastMessagePos;
  POINT cursorPos;
  Byte keys[256] = {};
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND locked = nullptr;
  HCURSOR cursor = nullptr;
  std::vector<std::pair<HMODULE, String>> cursors;  // handle = index + 1
  std::vector<UINT> beeps;
  std::map<String, UINT> registeredMessages;
  int screenWidth = 1024;
  int screenHeight = 768;
  DWORD currentProcess = kApplicationProcessId;
  DWORD nextProcess = 2;
  std::map<DWORD, HMODULE> processMain;
  std::vector<Module> modules;
  uintptr_t nextModule = 0x400000;
};

State& S();
// The window for a handle (the desktop included); nullptr when there is none.
Window* Find(HWND wnd);
// The screen position of a window's client origin.
POINT ClientOrigin(const Window* w);
// Calls a window's procedure with its process current.
LRESULT CallProc(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// The surface of a window, created at its client size on first use.
Surface& SurfaceOf(Window* w);
// Upper-case copy for lookups without regard to case.
String Upper(const String& s);
// Forgets capture, focus, activation and the lock when they name a window about to go.
void ForgetWindow(HWND wnd);
// Drops the queued messages and timers of a window.
void DropQueued(HWND wnd);
// Lets the descriptors the loop serves (AddLoopDescriptor) handle their waiting input.
void ServeLoopDescriptors();

}  // namespace wintable
