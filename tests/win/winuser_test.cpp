/*
 * Tests the window layer through the WinTest fixture: the messages sent on creation and
 * destruction, subclassing through GWL_WNDPROC, conversion between client and screen coordinates,
 * and hit testing. It also covers capture and focus notifications, the posted-message queue,
 * descriptors served by the message loop, windows owned by a simulated process, modules, scroll
 * info, painting, beeps and the rectangle helpers. Most checks go through the fixture's records of
 * dispatched messages, each carrying its window, message, parameters and process, in dispatch
 * order.
 */
#include "win/winuser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/win_fixture.h"

namespace {

// One counter and one saved procedure for each hook, index 0 for HookA and 1 for HookB; they are
// globals because a window procedure has no context argument.
int g_hookCalls[2];
WNDPROC g_previous[2];

LRESULT HookA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++g_hookCalls[0];
  // Each hook forwards to the procedure it replaced and adds its own amount, so the result shows
  // which hooks ran: with both installed, 0 + 10 + 100 = 110.
  return CallWindowProc(g_previous[0], w, m, wp, lp) + 10;
}
LRESULT HookB(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++g_hookCalls[1];
  return CallWindowProc(g_previous[1], w, m, wp, lp) + 100;
}

// A message number of the test's own; the recording procedure answers it with 0, as the fully
// unhooked call shows.
constexpr UINT kProbe = WM_USER + 7;

}  // namespace

using WindowTable = WinTest;

TEST_F(WindowTable, CreationSendsCreateMessagesAndDestructionReachesChildren) {
  HWND parent = Make(Rect(10, 10, 110, 110));
  // The child sits at (5, 5) inside the parent and is 45 by 45.
  HWND child = CreateWindowEx(0, "TestRecorder", "", WS_CHILD | WS_VISIBLE, 5, 5, 45, 45, parent,
                              nullptr, HInstance, nullptr);
  ASSERT_TRUE(IsWindow(child));
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetClassNameString(child), "TestRecorder");
  char buf[5];
  // A 5-byte buffer takes 4 characters and the zero, so the name is cut to "Test" and 4 is
  // returned.
  EXPECT_EQ(GetClassName(child, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Test");
  ASSERT_EQ(RecordedOf(WM_CREATE).size(), 1u);
  EXPECT_EQ(RecordedOf(WM_CREATE)[0].wnd, child);

  Recorded().clear();
  // Destroying the parent also destroys the child, and the parent gets WM_DESTROY before the child
  // does.
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  auto destroys = RecordedOf(WM_DESTROY);
  ASSERT_EQ(destroys.size(), 2u);
  EXPECT_EQ(destroys[0].wnd, parent);
  EXPECT_EQ(destroys[1].wnd, child);
  // A destroyed window takes no messages: SendMessage returns 0 and PostMessage fails.
  EXPECT_EQ(SendMessage(child, kProbe, 0, 0), 0);
  EXPECT_FALSE(PostMessage(child, kProbe, 0, 0));
}

// Each install saves the procedure it replaced, so HookB's saved procedure is HookA.
TEST_F(WindowTable, SubclassHooksChainAndUnchainInEitherOrder) {
  HWND w = Make(Rect(0, 0, 10, 10));
  auto install = [&](int i, WNDPROC hook) {
    g_previous[i] = reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(hook)));
  };
  auto call = [&] {
    g_hookCalls[0] = g_hookCalls[1] = 0;
    return SendMessage(w, kProbe, 0, 0);
  };
  install(0, HookA);
  install(1, HookB);
  EXPECT_EQ(call(), 110);
  EXPECT_EQ(g_hookCalls[0], 1);
  EXPECT_EQ(g_hookCalls[1], 1);

  // Removing the newest hook first restores the older one.
  SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous[1]));
  EXPECT_EQ(call(), 10);
  SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous[0]));
  EXPECT_EQ(call(), 0);
  // With both hooks removed in reverse order, the window's procedure is RecordingProc again.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLong(w, GWL_WNDPROC)), &RecordingProc);
}

TEST_F(WindowTable, GeometryConvertsBetweenClientAndScreen) {
  HWND parent = Make(Rect(100, 50, 300, 250));
  HWND child = Make(Rect(20, 30, 60, 70), parent);
  POINT p{1, 2};
  // The child's origin is the parent's (100, 50) plus (20, 30), so client point (1, 2) becomes
  // screen (121, 82); taking off the parent's origin gives (21, 32).
  ClientToScreen(child, &p);
  EXPECT_EQ(p, Point(121, 82));
  ScreenToClient(parent, &p);
  EXPECT_EQ(p, Point(21, 32));
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r, Rect(120, 80, 160, 120));
  GetClientRect(child, &r);
  // The client rectangle is the whole 40 by 40 window, with no frame taken off.
  EXPECT_EQ(r, Rect(0, 0, 40, 40));

  // Moving to (0, 0) in parent coordinates puts the child at the parent's origin, with size 10 by
  // 10.
  SetWindowPos(child, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
  GetWindowRect(child, &r);
  EXPECT_EQ(r, Rect(100, 50, 110, 60));
  auto sizes = RecordedOf(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  // The single WM_SIZE packs the new width and height, 10 and 10, into lParam.
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(10, 10));
}

// (5, 5) hits only below; (60, 60) is the child, since its origin is 50 + 10; (55, 55) and (140,
// 140) hit above outside the child; (300, 300) hits nothing.
TEST_F(WindowTable, WindowFromPointTakesTheTopVisibleEnabledWindow) {
  HWND below = Make(Rect(0, 0, 100, 100));
  HWND above = Make(Rect(50, 50, 150, 150));
  HWND child = Make(Rect(10, 10, 20, 20), above);
  struct Case {
    POINT p;
    HWND expected;
  } cases[] = {{{5, 5}, below}, {{60, 60}, child}, {{55, 55}, above}, {{140, 140}, above},
               {{300, 300}, nullptr}};
  for (auto& c : cases) EXPECT_EQ(WindowFromPoint(c.p), c.expected) << c.p.x << "," << c.p.y;

  // Raising below puts it above the others at (60, 60). Once hidden, the point reaches the child
  // again; once the child is disabled, it falls through to its parent.
  SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(Point(60, 60)), below);
  ShowWindow(below, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(Point(60, 60)), child);
  EnableWindow(child, FALSE);
  EXPECT_EQ(WindowFromPoint(Point(60, 60)), above);
}

TEST_F(WindowTable, CaptureChangeTellsTheLoserWhoTookIt) {
  HWND a = Make(Rect(0, 0, 10, 10));
  HWND b = Make(Rect(20, 0, 30, 10));
  // Taking capture when nobody holds it returns nullptr and sends no WM_CAPTURECHANGED.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_TRUE(RecordedOf(WM_CAPTURECHANGED).empty());
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  auto changes = RecordedOf(WM_CAPTURECHANGED);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wnd, a);
  EXPECT_EQ(changes[0].lParam, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(changes[1].wnd, b);
  // The loser is told who took capture: a gets lParam b, and b, on release, gets 0.
  EXPECT_EQ(changes[1].lParam, 0);
}

TEST_F(WindowTable, FocusMovesWithKillThenSet) {
  HWND a = Make(Rect(0, 0, 10, 10));
  HWND b = Make(Rect(20, 0, 30, 10));
  SetFocus(a);
  Recorded().clear();
  // Exactly two messages: WM_KILLFOCUS to the old window, then WM_SETFOCUS to the new one, each
  // with the other window in wParam.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].msg, WM_KILLFOCUS);
  EXPECT_EQ(Recorded()[0].wnd, a);
  EXPECT_EQ(Recorded()[0].wParam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(Recorded()[1].msg, WM_SETFOCUS);
  EXPECT_EQ(Recorded()[1].wnd, b);
  EXPECT_EQ(Recorded()[1].wParam, reinterpret_cast<WPARAM>(a));
  DestroyWindow(b);
  // Destroying the focused window leaves no focus.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTable, PostedMessagesArriveInOrderAndPeekCanLeaveThem) {
  HWND w = Make(Rect(0, 0, 10, 10));
  PostMessage(w, kProbe, 1, 0);
  PostMessage(w, kProbe + 1, 2, 0);
  MSG m;
  // The filter picks the second message, which was posted later, and PM_NOREMOVE leaves it queued,
  // so both are still waiting and nothing has been dispatched.
  ASSERT_TRUE(PeekMessage(&m, w, kProbe + 1, kProbe + 1, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(QueuedMessageCount(), 2u);
  EXPECT_TRUE(Recorded().empty());
  // Pumping dispatches both in posting order, whatever was peeked before.
  Pump();
  auto probes = RecordedOf(kProbe);
  ASSERT_EQ(probes.size(), 1u);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].msg, kProbe);
  EXPECT_EQ(Recorded()[1].msg, kProbe + 1);
}

TEST_F(WindowTable, AWaitReturnsWhenItServedADescriptorsWaitingInput) {
  // A loop that runs while a state holds (a clipboard still owned) must see the state change
  // that serving a descriptor made on the way into the wait, not sleep until the next input.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  bool served = false;
  AddLoopDescriptor(fds[0], [&] {
    char c;
    // Reading the byte empties the pipe, so the descriptor is not ready on the next wait.
    served = read(fds[0], &c, 1) == 1;
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // The wait returns true although no window message was posted, because it served the descriptor.
  EXPECT_TRUE(WaitMessageTimeout(3000));
  EXPECT_TRUE(served);
  // With nothing waiting, the wait still times out.
  EXPECT_FALSE(WaitMessageTimeout(10));
  // The descriptor leaves the loop before it is closed.
  RemoveLoopDescriptor(fds[0]);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(WindowTable, AnotherProgramsWindowRunsInItsProcess) {
  // Windows created inside the TProcessScope belong to the simulated process, and their class is
  // registered with that process's main module.
  DWORD other = CreateSimulatedProcess("OTHER.EXE");
  HWND w;
  {
    TProcessScope scope(other);
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = ProcessMainModule(other);
    wc.lpszClassName = "OtherWindow";
    ASSERT_NE(RegisterClass(&wc), 0);
    w = CreateWindowEx(0, "OtherWindow", "", WS_VISIBLE | WS_POPUP, 500, 500, 50, 50, nullptr,
                       nullptr, wc.hInstance, nullptr);
  }
  ASSERT_NE(w, nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  EXPECT_EQ(pid, other);
  // After the scope ends, the current process is the application again, and the other program's
  // module is not a lib module.
  EXPECT_EQ(GetCurrentProcessId(), kApplicationProcessId);
  EXPECT_FALSE(IsLibModule(reinterpret_cast<HINSTANCE>(GetWindowLong(w, GWL_HINSTANCE))));
  Recorded().clear();
  SendMessage(w, kProbe, 0, 0);
  ASSERT_EQ(Recorded().size(), 1u);
  // Sending to the window runs its procedure in the other process, as the record's process shows.
  EXPECT_EQ(Recorded()[0].process, other);
  // The application's own window class is not visible to the other program.
  EXPECT_EQ(CreateWindowEx(0, "OtherWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, HInstance, nullptr),
            nullptr);
  DestroyWindow(w);
}

TEST_F(WindowTable, ModulesAndLibraryModules) {
  // The application's own module is HInstance and counts as a lib module.
  EXPECT_EQ(GetModuleHandle(nullptr), HInstance);
  EXPECT_TRUE(IsLibModule(HInstance));
  EXPECT_EQ(GetModuleHandle("ole32.dll"), nullptr);
  HMODULE ole = LoadLibrary("OLE32.DLL");
  // LoadLibrary and GetModuleHandle match module names without case. A DLL loaded this way is not
  // a lib module.
  EXPECT_EQ(GetModuleHandle("ole32.dll"), ole);
  EXPECT_FALSE(IsLibModule(ole));
  HMODULE pkg = LoadPackage("kuv5.bpl");
  // A loaded package counts as a lib module only until it is unloaded.
  EXPECT_TRUE(IsLibModule(pkg));
  UnloadPackage(pkg);
  EXPECT_FALSE(IsLibModule(pkg));
  FreeLibrary(ole);
  // After FreeLibrary on the single load, the DLL can no longer be found by name.
  EXPECT_EQ(GetModuleHandle("OLE32.DLL"), nullptr);
}

TEST_F(WindowTable, ScrollInfoExistsOnlyWithABar) {
  HWND w = Make(Rect(0, 0, 10, 10));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  // A window has no horizontal scroll info until a bar has been set up.
  EXPECT_FALSE(GetScrollInfo(w, SB_HORZ, &si));
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 500;
  // Position 500 is clamped to nMax - nPage + 1 = 99 - 10 + 1 = 90, and the new position is
  // returned.
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90);
  SCROLLINFO got;
  got.fMask = SIF_RANGE | SIF_POS;
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
  EXPECT_EQ(got.nMax, 99);
  EXPECT_EQ(got.nPos, 90);
  EXPECT_EQ(got.nPage, 0u);  // not asked for
}

TEST_F(WindowTable, InvalidWindowGetsOnePaintWhenIdle) {
  HWND w = Make(Rect(0, 0, 40, 40));
  RECT part = Rect(5, 5, 10, 10);
  InvalidateRect(w, &part, FALSE);
  // The two invalidations merge, and the update rectangle covers the whole 40 by 40 client area.
  InvalidateRect(w, nullptr, FALSE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u, Rect(0, 0, 40, 40));
  Pump();
  // However many invalidations there were, pumping delivers a single WM_PAINT and leaves the
  // update region empty.
  EXPECT_EQ(RecordedOf(WM_PAINT).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(WindowTable, ShowingAWindowPaintsItAndItsVisibleChildren) {
  auto create = [](DWORD style, RECT r, HWND parent) {
    return CreateWindowEx(0, "TestRecorder", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                          nullptr, HInstance, nullptr);
  };
  HWND top = create(WS_POPUP | WS_VISIBLE, Rect(0, 0, 100, 100), nullptr);
  HWND shown = create(WS_CHILD | WS_VISIBLE, Rect(0, 0, 40, 40), top);
  HWND hidden = create(WS_CHILD, Rect(50, 50, 70, 70), top);
  // The painted windows are sorted, so the comparison does not depend on the order of painting.
  auto painted = [&] {
    Recorded().clear();
    Pump();
    std::vector<HWND> windows;
    for (const auto& m : RecordedOf(WM_PAINT)) windows.push_back(m.wnd);
    std::sort(windows.begin(), windows.end());
    return windows;
  };
  std::vector<HWND> expected{top, shown};
  std::sort(expected.begin(), expected.end());
  // Windows created visible are painted once the loop is idle; the child created without
  // WS_VISIBLE is not.
  EXPECT_EQ(painted(), expected) << "created visible: painted once idle";
  ShowWindow(top, SW_HIDE);
  // Hiding the top window paints nothing.
  EXPECT_TRUE(painted().empty());
  ShowWindow(top, SW_SHOW);
  // Showing it again repaints the window and its visible children, never the hidden one.
  EXPECT_EQ(painted(), expected) << "shown again: the window and its visible children";
  DestroyWindow(hidden);
  DestroyWindow(top);
}

TEST_F(WindowTable, BeepsAreRecorded) {
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(0xFFFFFFFF);
  // Beep types are recorded in call order, including 0xFFFFFFFF.
  EXPECT_EQ(MessageBeeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFF}));
}

TEST(Rects, HelpersFollowTheHalfOpenConvention) {
  RECT r = Rect(10, 10, 20, 20);
  struct Case {
    POINT p;
    bool in;
  } cases[] = {{{10, 10}, true}, {{19, 19}, true}, {{20, 15}, false}, {{15, 20}, false}, {{9, 15}, false}};
  // Right and bottom edges are excluded, so (20, 15) and (15, 20) are outside while (19, 19) is
  // inside.
  for (auto& c : cases) EXPECT_EQ(PtInRect(&r, c.p) != 0, c.in) << c.p.x << "," << c.p.y;
  InflateRect(&r, 1, 2);
  // Each side moves out by the amounts: 10 - 1 = 9, 10 - 2 = 8, 20 + 1 = 21, 20 + 2 = 22.
  EXPECT_EQ(r, Rect(9, 8, 21, 22));
  RECT e = Rect(5, 5, 5, 9);
  // Equal left and right make the rectangle empty, whatever its height.
  EXPECT_TRUE(IsRectEmpty(&e));
  RECT i;
  RECT far = Rect(100, 100, 110, 110);
  EXPECT_FALSE(IntersectRect(&i, &r, &far));
  // When there is no overlap, IntersectRect returns false and still leaves the output empty.
  EXPECT_TRUE(IsRectEmpty(&i));
}
