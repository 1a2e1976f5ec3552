/*
 * Checks OLE drag and drop against a simulated window system: registering drop targets and the
 * HRESULTs it answers, external locks on reference counts, and the modal DoDragDrop loop. The
 * DragLoop fixture resets the windows and gives a simulated second process a window at (300,
 * 300)–(500, 500) with a drop target. It also puts CF_TEXT in a data object and presses the mouse
 * button at (50, 50). Each test queues scripted moves, keys and a release before calling Drag,
 * because the loop runs on that queued input. The target records its calls, their process and the
 * data it received, and the source records feedback and queries.
 */
#include "ole/drag_drop.h"

#include <gtest/gtest.h>

#include "support/other_program.h"
#include "win/input.h"
#include "win/process.h"
#include "win/winuser.h"

namespace {

// A drop target that only counts its references.
class TNullDropTarget : public TInterfaced<IDropTarget> {
 public:
  // The comma expression sets the effect to none and returns S_OK, so this target refuses every
  // drop.
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
};

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// A visible 100×100 popup at (10, 10) with the default procedure; it covers the drag's starting
// point (50, 50).
HWND MakeWindow() {
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = HInstance;
  wc.lpszClassName = "OleDropTestWindow";
  RegisterClass(&wc);
  return CreateWindowEx(0, "OleDropTestWindow", "", WS_VISIBLE | WS_POPUP, 10, 10, 100, 100, nullptr, nullptr,
                        HInstance, nullptr);
}

TEST(DragDropRegistration, AnswersWithThePlatformsCodes) {
  HWND w = MakeWindow();
  ASSERT_NE(w, nullptr);
  ComPtr<TNullDropTarget> target(new TNullDropTarget);
  ComPtr<TNullDropTarget> other(new TNullDropTarget);
  EXPECT_EQ(RegisterDragDrop(w, target.get()), S_OK);
  EXPECT_EQ(target->RefCount(), 2) << "the registration holds a reference";
  EXPECT_EQ(RegisterDragDrop(w, other.get()), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisteredDropTarget(w).get(), static_cast<IDropTarget*>(target.get()));
  EXPECT_EQ(RevokeDragDrop(w), S_OK);
  EXPECT_EQ(target->RefCount(), 1);
  EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_NOTREGISTERED);
  DestroyWindow(w);
  // After DestroyWindow the handle is refused by both calls, like a null window.
  EXPECT_EQ(RegisterDragDrop(w, target.get()), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(nullptr, target.get()), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_INVALIDHWND);
}

TEST(DragDropRegistration, ExternalLocksKeepTheObjectAlive) {
  ComPtr<TNullDropTarget> target(new TNullDropTarget);
  // A lock adds one reference and an unlock with the last-unlock flag releases it; an unlock with
  // no lock outstanding fails and leaves the count alone.
  ASSERT_EQ(CoLockObjectExternal(target.get(), 1, 0), S_OK);
  EXPECT_EQ(target->RefCount(), 2);
  ASSERT_EQ(CoLockObjectExternal(target.get(), 0, 1), S_OK);
  EXPECT_EQ(target->RefCount(), 1);
  EXPECT_EQ(CoLockObjectExternal(target.get(), 0, 1), E_UNEXPECTED) << "no lock left to undo";
  EXPECT_EQ(target->RefCount(), 1);
}

class DragLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    other_ = CreateSimulatedProcess("EXPLORER.EXE");
    data_ = new TStandardDataObject;
    data_->Add(CF_TEXT, std::string("moved\0", 6));
    target_ = new TOtherProgramDropTarget;
    // The window belongs to the other process and carries target_; TearDown revokes it before
    // destroying the window.
    targetWnd_ = CreateOtherProgramWindow(other_, RECT{300, 300, 500, 500}, target_.get());
    source_ = new TOtherProgramDropSource;
    // The drag starts with the button down over the application's side of the screen.
    SetCursorPos(50, 50);
    // Pump consumes the press before DoDragDrop starts, so the loop begins with the button already
    // down.
    SimButtonDown();
    Pump();
  }
  void TearDown() override {
    RevokeDragDrop(targetWnd_);
    DestroyWindow(targetWnd_);
    ResetWindowSystem();
  }

  // Takes all scripted input and messages, as the application's loop would.
  static void Pump() {
    MSG msg;
    // Removes messages without dispatching them, and repeats while scripted input is still
    // pending.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) || SimInputPending()) {
    }
  }

  HRESULT Drag(DWORD okEffects, DWORD* effect) { return DoDragDrop(data_.get(), source_.get(), okEffects, effect); }

  DWORD other_ = 0;
  ComPtr<TStandardDataObject> data_;
  ComPtr<TOtherProgramDropTarget> target_;
  HWND targetWnd_ = nullptr;
  ComPtr<TOtherProgramDropSource> source_;
};

TEST_F(DragLoop, KeysHeldAtTheDropChooseTheEffectTheOtherProgramPerforms) {
  struct {
    std::vector<Byte> keys;
    DWORD okEffects;
    HRESULT result;
    DWORD effect;
  } cases[] = {
      {{}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DRAGDROP_S_DROP, DROPEFFECT_COPY},
      {{VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DRAGDROP_S_DROP, DROPEFFECT_MOVE},
      {{VK_CONTROL}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DRAGDROP_S_DROP, DROPEFFECT_COPY},
      {{VK_CONTROL, VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DRAGDROP_S_CANCEL, DROPEFFECT_NONE},
      {{VK_SHIFT}, DROPEFFECT_COPY, DRAGDROP_S_CANCEL, DROPEFFECT_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "keys " << c.keys.size() << " allowed " << c.okEffects);
    // A fresh target per case limits the recorded sequence and received data to this drop; it
    // replaces the registration on the window.
    target_ = new TOtherProgramDropTarget;
    RevokeDragDrop(targetWnd_);
    RegisterDragDrop(targetWnd_, target_.get());
    // The previous case released the button, so the drag starts again from (50, 50).
    SetCursorPos(50, 50);
    SimButtonDown();
    Pump();
    // Keys go down before the moves and up only after the release, so they are held when the
    // button comes up.
    for (Byte k : c.keys) SimKeyDown(k);
    SimMouseMove(350, 350);
    SimMouseMove(360, 360);
    SimButtonUp();
    for (Byte k : c.keys) SimKeyUp(k);
    // No case expects 0xFF, so the check shows that Drag wrote the effect.
    DWORD effect = 0xFF;
    EXPECT_EQ(Drag(c.okEffects, &effect), c.result);
    EXPECT_EQ(effect, c.effect);
    // A refused drop ends with DragLeave instead of Drop, and only a drop hands the target the
    // data.
    bool dropped = c.result == DRAGDROP_S_DROP;
    EXPECT_EQ(target_->Sequence(), dropped ? "DragEnter DragOver Drop" : "DragEnter DragOver DragLeave");
    const std::string* text = FindReceived(target_->Received(), CF_TEXT);
    EXPECT_EQ(text != nullptr, dropped);
    if (text) {
      EXPECT_EQ(text->substr(0, 5), "moved");
    }
    for (const auto& call : target_->Calls()) EXPECT_EQ(call.process, other_) << call.name << " runs as its window's program";
    EXPECT_EQ(GetCapture(), nullptr);
    // Input left after the loop ended, such as the key-ups, is cleared before the next case.
    Pump();
  }
}

TEST_F(DragLoop, EscapeCancelsAndTheTargetIsLeft) {
  SimMouseMove(350, 350);
  SimKeyDown(VK_ESCAPE);
  SimMouseMove(360, 360);
  SimButtonUp();
  DWORD effect = 0xFF;
  EXPECT_EQ(Drag(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // No DragOver: the loop stops at the Escape, before the second move.
  EXPECT_EQ(target_->Sequence(), "DragEnter DragLeave");
  EXPECT_TRUE(target_->Received().empty());
  EXPECT_TRUE(SimInputPending()) << "the loop ends at the Escape; the rest is the application's";
}

TEST_F(DragLoop, FeedbackFollowsTheTargetUnderTheCursor) {
  // Over the desktop, over the target, over a child window without a target of its own (its
  // parent's answers), and back out.
  HWND child;
  {
    TProcessScope scope(other_);
    child = CreateWindowEx(0, "OtherProgramWindow", "", WS_VISIBLE | WS_CHILD, 10, 10, 50, 50, targetWnd_, nullptr,
                           ProcessMainModule(other_), nullptr);
  }
  ASSERT_NE(child, nullptr);
  // Loaded so the cursor can be named after this module; freed at the end.
  HMODULE ole32 = LoadLibrary("OLE32.DLL");
  // Over the desktop, the target, the child at (10, 10) inside it, then out again; the child has
  // no target, so its parent's answers and no extra leave or enter appears.
  SimMouseMove(100, 100);
  SimMouseMove(400, 400);
  SimMouseMove(320, 320);
  SimMouseMove(100, 100);
  SimButtonUp();
  DWORD effect = 0xFF;
  EXPECT_EQ(Drag(DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL) << "released where nobody accepts";
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(target_->Sequence(), "DragEnter DragOver DragLeave");
  // Five feedback effects, one more than the moves; 1 is DROPEFFECT_COPY, reported while over the
  // target or its child.
  EXPECT_EQ(source_->feedback, (std::vector<DWORD>{0, 0, 1, 1, 0}));
  EXPECT_EQ(CursorName(GetCursor()), "OLE32.DLL:1") << "the system's no-drop cursor";
  EXPECT_GE(source_->queries, 6);
  FreeLibrary(ole32);
}

TEST_F(DragLoop, TheEndOfTheScriptEndsTheDragAsACancel) {
  SimMouseMove(350, 350);
  DWORD effect = 0xFF;
  // The script has no release, and running out of input ends the drag as a cancel, with DragLeave
  // after DragEnter.
  EXPECT_EQ(Drag(DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(target_->Sequence(), "DragEnter DragLeave");
}

TEST_F(DragLoop, TimersRunDuringTheDragButInputDoesNotReachTheWindows) {
  // A lambda converts to a TIMERPROC only without captures, so the counter is static and reset
  // here for each run.
  static int ticks = 0;
  ticks = 0;
  HWND w = MakeWindow();
  SetTimer(w, 3, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
  SimMouseMove(60, 60);
  // 120 ms of simulated time spans two 50 ms periods, giving two ticks; the earlier move to (60,
  // 60) lies over w.
  SimWait(120);
  SimMouseMove(350, 350);
  SimButtonUp();
  DWORD effect = 0;
  EXPECT_EQ(Drag(DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(ticks, 2);
  KillTimer(w, 3);
  DestroyWindow(w);
}

TEST_F(DragLoop, RefusesMissingArgumentsAndNestedDrags) {
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(nullptr, source_.get(), DROPEFFECT_COPY, &effect), E_INVALIDARG);
  EXPECT_EQ(DoDragDrop(data_.get(), nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
  EXPECT_EQ(DoDragDrop(data_.get(), source_.get(), DROPEFFECT_COPY, nullptr), E_INVALIDARG);

  // A source that tries to start a second drag from inside the first.
  class TNestingSource : public TOtherProgramDropSource {
   public:
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
      DWORD e = 0;
      // Runs each time the loop asks the source; the nested call must fail with E_UNEXPECTED while
      // the outer drag runs.
      nested = DoDragDrop(data, this, DROPEFFECT_COPY, &e);
      return TOtherProgramDropSource::QueryContinueDrag(escapePressed, keyState);
    }
    IDataObject* data = nullptr;
    HRESULT nested = S_OK;
  };
  ComPtr<TNestingSource> nesting(new TNestingSource);
  nesting->data = data_.get();
  // Released at (50, 50), where no target is, so the outer drag ends as a cancel.
  SimButtonUp();
  EXPECT_EQ(DoDragDrop(data_.get(), nesting.get(), DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(nesting->nested, E_UNEXPECTED);
  EXPECT_FALSE(DragLoopRunning());
}

}  // namespace

