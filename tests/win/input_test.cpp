/*
 * Tests the scripted input simulation. Sim* calls only queue events, and Pump delivers them in
 * script order: it moves the cursor, updates key state and sends messages that the WinTest fixture
 * records for Recorded and RecordedOf. The tests check routing to the window under the cursor, the
 * capture, the focus or the active window. They also check that timers fire only as the simulated
 * clock moves and that PeekMessage takes scripted events one at a time.
 */
#include "win/input.h"

#include <gtest/gtest.h>

#include "support/win_fixture.h"

namespace {
// Outlives each test, so the test using it resets it first.
int g_timerProcCalls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcCalls; }
}  // namespace

using SimulatedInput = WinTest;

TEST_F(SimulatedInput, NothingHappensUntilTheLoopRuns) {
  HWND w = Make(Rect(0, 0, 100, 100));
  SimMouseMove(10, 10);
  EXPECT_TRUE(Recorded().empty());
  EXPECT_TRUE(SimInputPending());
  POINT p;
  GetCursorPos(&p);
  // Until Pump runs, the cursor stays at the origin.
  EXPECT_EQ(p, Point(0, 0));
  Pump();
  EXPECT_FALSE(SimInputPending());
  GetCursorPos(&p);
  EXPECT_EQ(p, Point(10, 10));
  EXPECT_EQ(RecordedOf(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(RecordedOf(WM_MOUSEMOVE)[0].wnd, w);
}

TEST_F(SimulatedInput, MouseGoesToTheWindowUnderTheCursorWithSetCursorFirst) {
  HWND parent = Make(Rect(100, 100, 300, 300));
  HWND child = Make(Rect(10, 20, 110, 120), parent);
  // The child's origin is at 100 + 10, 100 + 20 on the screen, so (115, 125) is (5, 5) in its
  // client area.
  SimMouseMove(115, 125);
  SimKeyDown(VK_SHIFT);
  SimButtonDown();
  Pump();
  std::vector<RecordedMessage> toChild;
  for (auto& m : Recorded())
    if (m.wnd == child && m.msg != WM_NCHITTEST) toChild.push_back(m);
  ASSERT_GE(toChild.size(), 4u);
  EXPECT_EQ(toChild[0].msg, WM_SETCURSOR);
  // WM_SETCURSOR carries the hit-test code in the low word and the mouse message that caused it in
  // the high word.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(toChild[0].lParam)), HTCLIENT);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(toChild[0].lParam)), WM_MOUSEMOVE);
  EXPECT_EQ(toChild[1].msg, WM_MOUSEMOVE);
  EXPECT_EQ(toChild[1].lParam, MAKELPARAM(5, 5));
  EXPECT_EQ(toChild[2].msg, WM_SETCURSOR);
  EXPECT_EQ(toChild[3].msg, WM_LBUTTONDOWN);
  // Shift went down before the button, so the button message carries MK_SHIFT too.
  EXPECT_EQ(toChild[3].wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  // Only the high "down" bit is set.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), static_cast<SHORT>(0x8000));
  EXPECT_EQ(CurrentKeyFlags(), MK_LBUTTON | MK_SHIFT);
}

TEST_F(SimulatedInput, CaptureTakesMouseInputAnywhereWithoutSetCursor) {
  HWND a = Make(Rect(0, 0, 100, 100));
  HWND b = Make(Rect(200, 0, 300, 100));
  SetCapture(a);
  SimMouseMove(250, 50);
  // Window a is at the origin, so captured coordinates equal screen coordinates; (600, 600) is
  // over no window.
  SimMouseMove(600, 600);  // over the bare desktop
  SimButtonUp();
  Pump();
  EXPECT_TRUE(RecordedOf(WM_SETCURSOR).empty());
  auto moves = RecordedOf(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].wnd, a);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(250, 50));
  EXPECT_EQ(moves[1].lParam, MAKELPARAM(600, 600));
  ASSERT_EQ(RecordedOf(WM_LBUTTONUP).size(), 1u);
  for (auto& m : Recorded()) EXPECT_NE(m.wnd, b);
}

TEST_F(SimulatedInput, MouseOverTheDesktopOnlyMovesTheCursor) {
  Make(Rect(0, 0, 10, 10));
  SimMouseMove(500, 400);
  SimButtonDown(TSimButton::Right);
  Pump();
  // With no window under the cursor nothing is sent, but the button state still changes.
  EXPECT_TRUE(Recorded().empty());
  EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
}

TEST_F(SimulatedInput, KeysGoToTheFocusAndToggle) {
  HWND a = Make(Rect(0, 0, 10, 10));
  SimKeyDown(VK_ESCAPE);  // no focus yet: only the state changes
  SimKeyUp(VK_ESCAPE);
  Pump();
  EXPECT_TRUE(RecordedOf(WM_KEYDOWN).empty());
  // The low bit toggles on each press, so one press leaves it set.
  EXPECT_EQ(GetKeyState(VK_ESCAPE) & 1, 1);

  SetFocus(a);
  SimKeyDown(VK_CONTROL);
  SimKeyDown(VK_CONTROL);  // auto-repeat
  SimKeyPress('A');
  SimKeyUp(VK_CONTROL);
  Pump();
  auto downs = RecordedOf(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].wParam, VK_CONTROL);
  // Bit 30 is the previous key state: clear on the first press, set on the repeat.
  EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
  EXPECT_NE(downs[1].lParam & (1 << 30), 0);
  auto chars = RecordedOf(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].wParam, 1u);  // Ctrl+A types control character 1
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  // One key-up for 'A' and one for Control.
  EXPECT_EQ(RecordedOf(WM_KEYUP).size(), 2u);
}

TEST_F(SimulatedInput, WheelGoesToTheFocusWithDeltaAndScreenPosition) {
  HWND a = Make(Rect(10, 10, 50, 50));
  SetFocus(a);
  SimMouseMove(700, 20);
  SimWheel(-120);
  Pump();
  auto wheels = RecordedOf(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 1u);
  // The signed delta is in the high word of wParam; lParam has screen coordinates, though the
  // cursor is outside the focus window.
  EXPECT_EQ(static_cast<int16_t>(HIWORD(wheels[0].wParam)), -120);
  EXPECT_EQ(wheels[0].lParam, MAKELPARAM(700, 20));
}

TEST_F(SimulatedInput, ModalLoopSeesInputOneEventAtATime) {
  HWND a = Make(Rect(0, 0, 100, 100));
  SetCapture(a);
  SimMouseMove(5, 5);
  SimKeyDown(VK_ESCAPE);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.pt, Point(5, 5));
  // The key is next in the script, so no mouse message can overtake it.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
  EXPECT_TRUE(SimInputPending());
  // The key has not been processed, so its state is still up.
  EXPECT_GE(GetKeyState(VK_ESCAPE), 0);
}

TEST_F(SimulatedInput, TimersFireOnlyAsTheClockAdvances) {
  HWND w = Make(Rect(0, 0, 10, 10));
  SetTimer(w, 7, 50, nullptr);
  Pump();
  EXPECT_TRUE(RecordedOf(WM_TIMER).empty());
  // One millisecond short of the 50-ms interval.
  SimWait(49);
  Pump();
  EXPECT_TRUE(RecordedOf(WM_TIMER).empty());
  SimWait(1);
  Pump();
  ASSERT_EQ(RecordedOf(WM_TIMER).size(), 1u);
  EXPECT_EQ(RecordedOf(WM_TIMER)[0].wParam, 7u);
  SimWait(200);
  Pump();
  // 200 more milliseconds bring ticks at 100, 150, 200 and 250: five in all.
  EXPECT_EQ(RecordedOf(WM_TIMER).size(), 5u);
  // Jumping the clock delivers one coalesced tick, not one per interval.
  AdvanceClock(500);
  Pump();
  EXPECT_EQ(RecordedOf(WM_TIMER).size(), 6u);
  KillTimer(w, 7);
  SimWait(500);
  Pump();
  EXPECT_EQ(RecordedOf(WM_TIMER).size(), 6u);
}

TEST_F(SimulatedInput, TimersInterleaveWithScriptedInputInTimeOrder) {
  HWND w = Make(Rect(0, 0, 100, 100));
  SetTimer(w, 1, 100, nullptr);
  SimWait(150);
  SimMouseMove(5, 5);
  SimWait(100);
  Pump();
  std::vector<UINT> order;
  for (auto& m : Recorded())
    if (m.msg == WM_TIMER || m.msg == WM_MOUSEMOVE) order.push_back(m.msg);
  // Ticks at 100 and 200 bracket the move scripted at 150.
  EXPECT_EQ(order, (std::vector<UINT>{WM_TIMER, WM_MOUSEMOVE, WM_TIMER}));
}

TEST_F(SimulatedInput, TimerProceduresAreCalledByDispatch) {
  g_timerProcCalls = 0;
  // With no window, SetTimer picks its own nonzero id; dispatch calls the procedure once per 20
  // ms, so 60 ms gives 3 calls.
  UINT_PTR id = SetTimer(nullptr, 0, 20, CountingTimerProc);
  ASSERT_NE(id, 0u);
  SimWait(60);
  Pump();
  EXPECT_EQ(g_timerProcCalls, 3);
  KillTimer(nullptr, id);
}

TEST_F(SimulatedInput, KeysWithoutFocusGoToTheActiveWindow) {
  HWND a = Make(Rect(0, 0, 10, 10));
  SetFocus(a);
  // Clearing the focus leaves a as the active window.
  SetFocus(nullptr);
  EXPECT_EQ(GetActiveWindow(), a);
  // Drops the messages sent by the focus changes.
  Recorded().clear();
  SimKeyPress(VK_ESCAPE);
  Pump();
  auto downs = RecordedOf(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wnd, a);
}
