// A window class that records every message its windows receive, and a plain message pump.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "win/input.h"
#include "win/winuser.h"

struct RecordedMessage {
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD process;
};

inline std::vector<RecordedMessage>& Recorded() {
  static std::vector<RecordedMessage> log;
  return log;
}

inline LRESULT RecordingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Recorded().push_back({wnd, msg, wParam, lParam, GetCurrentProcessId()});
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// The messages of one number that were recorded, in order.
inline std::vector<RecordedMessage> RecordedOf(UINT msg) {
  std::vector<RecordedMessage> r;
  for (auto& m : Recorded())
    if (m.msg == msg) r.push_back(m);
  return r;
}

// Delivers everything until the queue, the input script and the due timers are exhausted.
inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = HInstance;
    wc.lpszClassName = "TestRecorder";
    RegisterClass(&wc);
    Recorded().clear();
  }
  void TearDown() override {
    for (HWND w : created_) DestroyWindow(w);
    UnregisterClass("TestRecorder", HInstance);
    ResetWindowSystem();
  }
  // A visible, already painted recording window; a child when parent is given. The log starts
  // empty after it.
  HWND Make(RECT r, HWND parent = nullptr) {
    DWORD style = WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP);
    HWND w = CreateWindowEx(0, "TestRecorder", "", style, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, parent, nullptr, HInstance, nullptr);
    if (!parent) created_.push_back(w);
    ValidateRect(w, nullptr);  // starts painted, so that only the test's own messages arrive
    Recorded().clear();
    return w;
  }

 private:
  std::vector<HWND> created_;
};
