/*
 * Exercises controls on a simulated window system: lazy handle creation, WindowProc chaining,
 * mouse-driven drag and drop with its capture window and cursors, focus, the mouse wheel,
 * exceptions in handlers, timers, the screen cursor table, application termination and scripted
 * message dialogs. Each fixture test starts from ResetWindowSystem with a shown form that holds
 * two panels. It feeds input through the Sim* calls and lets Application->ProcessMessages dispatch
 * the queued messages before checking. TearDown deletes the form and resets again, so no window or
 * state carries into the next test.
 */
#include "vcl/controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vcl/extctrls.h"
#include "vcl/forms.h"

namespace {

// A form at (100, 100), 400 x 300, with two panels side by side.
class ControlsTest : public ::testing::Test {
 protected:
  // The form is shown and given its window before any test runs, so a child parented later gets
  // its handle at once. The panels are 100 x 100 at x 10 and x 200 in the form's client area, with
  // a gap between them.
  void SetUp() override {
    ResetWindowSystem();
    Application->ClearShownExceptions();
    form = new TForm(nullptr);
    left = new TCustomControl(form);
    left->SetParent(form);
    left->SetBounds(10, 10, 100, 100);
    right = new TCustomControl(form);
    right->SetParent(form);
    right->SetBounds(200, 10, 100, 100);
    form->Show();
    form->HandleNeeded();
  }
  void TearDown() override {
    // Both panels were created with the form as owner, so deleting the form frees them too.
    delete form;
    ResetWindowSystem();
  }
  // Screen point of a control's client point.
  static POINT At(TControl* c, int x, int y) { return c->ClientToScreen(Point(x, y)); }

  TForm* form = nullptr;
  TCustomControl* left = nullptr;
  TCustomControl* right = nullptr;
};

// OnDragOver fires again for every mouse move, so the log drops an entry equal to the one just
// before it; several moves over one target leave a single "move". Each handler answers with the
// fixed accept flag. A drop records its client coordinates and whether the source is a TControl.
struct DragLog {
  std::vector<String> events;
  void Attach(TControl* target, const String& name, bool accept) {
    target->OnDragOver = [this, name, accept](TObject*, TObject*, int, int, TDragState s, bool& a) {
      // The array is indexed by the TDragState value, so its order must match that enum's.
      static const char* kStates[] = {"enter", "leave", "move"};
      if (events.empty() || events.back() != name + " " + kStates[s]) events.push_back(name + " " + kStates[s]);
      a = accept;
    };
    target->OnDragDrop = [this, name](TObject*, TObject* source, int x, int y) {
      events.push_back(name + " drop " + std::to_string(x) + "," + std::to_string(y) +
                       (dynamic_cast<TControl*>(source) ? " from control" : ""));
    };
  }
};

}  // namespace

TEST_F(ControlsTest, HandleIsCreatedLazilyWithItsMessagesThroughWindowProc) {
  auto* c = new TCustomControl(form);
  std::vector<UINT> seen;
  TWndMethod saved = c->WindowProc;
  // Each message is logged and then passed to the saved method, so the control still handles it
  // normally.
  c->WindowProc = [&](TMessage& m) {
    seen.push_back(m.Msg);
    saved(m);
  };
  c->SetParent(form);
  EXPECT_TRUE(c->HandleAllocated());  // the form already has its window
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CREATE), seen.end());
  EXPECT_EQ(GetClassNameString(c->Handle()), "TCustomControl");
  EXPECT_EQ(FindControl(c->Handle()), c);
  seen.clear();
  c->DestroyHandle();
  EXPECT_FALSE(c->HandleAllocated());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
  // WindowProc is restored before delete so the lambda, which refers to the local seen and saved,
  // is not called during destruction.
  c->WindowProc = saved;
  delete c;
}

TEST_F(ControlsTest, WindowProcHooksChainAndUnchainInEitherOrder) {
  const UINT probe = WM_USER + 1;
  std::vector<String> calls;
  // Each hook saves the current WindowProc in the caller's variable and calls through that
  // variable by reference. Assigning to the variable later therefore changes what the hook
  // forwards to, and the oldest-first branch relies on this.
  auto hook = [&](const String& name, TWndMethod& saved) {
    saved = left->WindowProc;
    left->WindowProc = [&, name](TMessage& m) {
      if (m.Msg == probe) calls.push_back(name);
      saved(m);
    };
  };
  // The same chain is built twice: once removing the newest hook first, once the oldest.
  for (bool removeNewestFirst : {true, false}) {
    TWndMethod original = left->WindowProc;
    TWndMethod savedA, savedB;
    hook("A", savedA);
    hook("B", savedB);
    calls.clear();
    SendMessage(left->Handle(), probe, 0, 0);
    // B was installed last, so it sees the message first and then forwards to A.
    EXPECT_EQ(calls, (std::vector<String>{"B", "A"}));
    if (removeNewestFirst) {
      left->WindowProc = savedB;
      calls.clear();
      left->Perform(probe, 0, 0);
      EXPECT_EQ(calls, (std::vector<String>{"A"}));
      left->WindowProc = savedA;
    } else {
      // Taking out the older hook means the newer one must now call what the older saved.
      savedB = savedA;
      calls.clear();
      left->Perform(probe, 0, 0);
      EXPECT_EQ(calls, (std::vector<String>{"B"}));
      left->WindowProc = savedB;
    }
    calls.clear();
    left->Perform(probe, 0, 0);
    EXPECT_TRUE(calls.empty());
    // Restoring the original gives the second pass a clean chain.
    left->WindowProc = original;
  }
}

TEST_F(ControlsTest, DragBetweenTwoControlsEntersMovesLeavesAndDrops) {
  DragLog log;
  log.Attach(right, "right", true);
  log.Attach(left, "left", false);
  String ended;
  left->OnEndDrag = [&](TObject*, TObject* target, int x, int y) {
    ended = (target == right ? "right " : "none ") + std::to_string(x) + "," + std::to_string(y);
  };
  // BeginDrag(false) does not start at once; the drag begins only when the mouse has moved far
  // enough from the press.
  left->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { left->BeginDrag(false); };
  SimMouseMove(At(left, 50, 50));
  SimButtonDown();
  SimMouseMove(At(left, 52, 51));  // within the threshold: nothing yet
  // Ten pixels from the press is past the threshold, so the drag starts over left, which refuses
  // it.
  SimMouseMove(At(left, 60, 50));
  SimMouseMove(At(right, 10, 10));
  SimMouseMove(At(right, 20, 30));
  SimButtonUp();
  Application->ProcessMessages();
  // Each target gets enter, one collapsed move and leave. The drop comes after right's leave and
  // carries right's client coordinates.
  EXPECT_EQ(log.events, (std::vector<String>{"left enter", "left move", "left leave", "right enter",
                                             "right move", "right leave", "right drop 20,30 from control"}));
  EXPECT_EQ(ended, "right 20,30");
  EXPECT_FALSE(left->Dragging());
  EXPECT_EQ(DragObject(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(ObjectInstanceCount(), 3u);  // the form and its two panels
}

TEST_F(ControlsTest, DragUsesTheUtilityCaptureWindowAndCursorFollowsAcceptance) {
  DragLog log;
  log.Attach(right, "right", true);
  std::vector<HWND> captureChanges;
  TWndMethod saved = left->WindowProc;
  left->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_CAPTURECHANGED) captureChanges.push_back(reinterpret_cast<HWND>(m.LParam));
    saved(m);
  };
  // OnStartDrag takes the capture for left; the drag then moves it to its own window, so left sees
  // exactly one WM_CAPTURECHANGED, whose LParam is the new capture window.
  left->OnStartDrag = [&](TObject*, TDragObject*&) { SetCapture(left->Handle()); };
  left->SetDragCursor(crMultiDrag);
  SimMouseMove(At(left, 50, 50));
  Application->ProcessMessages();
  left->BeginDrag(true);
  HWND capture = DragCaptureWindow();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(GetClassNameString(capture), "TPUtilWindow");
  EXPECT_TRUE(IsLibModule(reinterpret_cast<HINSTANCE>(GetWindowLong(capture, GWL_HINSTANCE))));
  ASSERT_EQ(captureChanges.size(), 1u);
  EXPECT_EQ(captureChanges[0], capture);
  // The pointer is still over left, which has no drag-over handler, so the drag shows crNoDrop.
  // Over right, which accepts, it shows left's DragCursor.
  EXPECT_EQ(GetCursor(), Screen->Cursors(crNoDrop));
  SimMouseMove(At(right, 5, 5));
  Application->ProcessMessages();
  EXPECT_EQ(GetCursor(), Screen->Cursors(crMultiDrag));
  EXPECT_EQ(CursorName(GetCursor()), "APP.EXE:32763");
  // EndDrag(false) cancels: right still gets its leave, and the drag's capture window is
  // destroyed.
  left->EndDrag(false);
  EXPECT_EQ(log.events.back(), "right leave");
  EXPECT_FALSE(IsWindow(capture));
  left->WindowProc = saved;
}

TEST_F(ControlsTest, EscapeCancelsTheDrag) {
  DragLog log;
  log.Attach(right, "right", true);
  // endTarget starts non-null, so the later check proves OnEndDrag really set it to null.
  TObject* endTarget = right;
  bool ended = false;
  left->OnEndDrag = [&](TObject*, TObject* target, int, int) {
    ended = true;
    endTarget = target;
  };
  left->SetFocus();
  SimMouseMove(At(left, 50, 50));
  Application->ProcessMessages();
  left->BeginDrag(true);
  SimMouseMove(At(right, 10, 10));
  SimKeyPress(VK_ESCAPE);
  SimButtonUp();  // too late: the drag is over
  Application->ProcessMessages();
  EXPECT_TRUE(ended);
  EXPECT_EQ(endTarget, nullptr);
  EXPECT_FALSE(left->Dragging());
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "right drop 10,10 from control"), 0);
  EXPECT_EQ(log.events.back(), "right leave");
}

TEST_F(ControlsTest, DropOnARefusingTargetCancels) {
  DragLog log;
  log.Attach(right, "right", false);
  // dropped starts true, so the check proves OnEndDrag ran with a null target.
  bool dropped = true;
  left->OnEndDrag = [&](TObject*, TObject* target, int, int) { dropped = target != nullptr; };
  SimMouseMove(At(left, 50, 50));
  Application->ProcessMessages();
  left->BeginDrag(true);
  SimMouseMove(At(right, 10, 10));
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_FALSE(dropped);
  EXPECT_EQ(std::count_if(log.events.begin(), log.events.end(),
                          [](const String& e) { return e.find("drop") != String::npos; }),
            0);
}

TEST_F(ControlsTest, FindVCLWindowKnowsOnlyThisApplicationsWindows) {
  EXPECT_EQ(FindVCLWindow(At(right, 1, 1)), right);
  EXPECT_EQ(FindVCLWindow(At(form, 150, 200)), form);
  // The form covers screen x 100 to 500 and y 100 to 400, so (900, 700) is outside every window of
  // this application.
  EXPECT_EQ(FindVCLWindow(Point(900, 700)), nullptr);
  DWORD other = CreateSimulatedProcess("OTHER.EXE");
  HWND foreign;
  {
    // While the scope is alive, the class registration and the window count as the other simulated
    // process's. A popup of that process is then placed in the area around (900, 700).
    TProcessScope scope(other);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Foreign";
    RegisterClass(&wc);
    foreign = CreateWindowEx(0, "Foreign", "", WS_POPUP | WS_VISIBLE, 850, 600, 100, 100, nullptr,
                             nullptr, ProcessMainModule(other), nullptr);
  }
  EXPECT_EQ(FindVCLWindow(Point(900, 700)), nullptr);
  DestroyWindow(foreign);
}

TEST_F(ControlsTest, FocusMovesBetweenControls) {
  std::vector<String> events;
  left->OnEnter = [&](TObject*) { events.push_back("left enter"); };
  left->OnExit = [&](TObject*) { events.push_back("left exit"); };
  right->OnEnter = [&](TObject*) { events.push_back("right enter"); };
  left->SetFocus();
  EXPECT_TRUE(left->Focused());
  EXPECT_EQ(Screen->ActiveControl(), left);
  right->SetFocus();
  EXPECT_FALSE(left->Focused());
  EXPECT_EQ(Screen->ActiveControl(), right);
  // Moving focus fires left's exit before right's enter.
  EXPECT_EQ(events, (std::vector<String>{"left enter", "left exit", "right enter"}));
  right->SetEnabled(false);
  EXPECT_FALSE(right->CanFocus());
  // A disabled control cannot take focus, and asking it to throws instead of being ignored.
  EXPECT_THROW(right->SetFocus(), EInvalidOperation);
}

TEST_F(ControlsTest, WheelGoesToTheFocusedControlAsNotches) {
  int downs = 0;
  left->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
    ++downs;
    handled = true;
  };
  left->SetFocus();
  // One notch is 120 (WHEEL_DELTA). -60 is half a notch, so nothing fires and the amount is kept
  // in the accumulator.
  SimWheel(-60);
  Application->ProcessMessages();
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(left->WheelAccumulator(), -60);
  SimWheel(-60);
  // -60 completes the first notch (-120), and -240 adds two more, giving 3 calls in all.
  SimWheel(-240);
  Application->ProcessMessages();
  EXPECT_EQ(downs, 3);
}

TEST_F(ControlsTest, ExceptionsInHandlersAreShownAndTheLoopGoesOn) {
  // The exception is caught by the message loop and recorded as shown, with a period added to its
  // message. The button-up that follows is still delivered.
  left->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw EConvertError("bad value"); };
  int ups = 0;
  left->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
  SimClick(At(left, 5, 5));
  Application->ProcessMessages();
  ASSERT_EQ(Application->ShownExceptions().size(), 1u);
  EXPECT_EQ(Application->ShownExceptions()[0].ClassName, "EConvertError");
  EXPECT_EQ(Application->ShownExceptions()[0].Message, "bad value.");
  EXPECT_EQ(ups, 1);
  // Abort raises an exception that is not shown, so the count stays at 1.
  left->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { Abort(); };
  SimClick(At(left, 5, 5));
  Application->ProcessMessages();
  EXPECT_EQ(Application->ShownExceptions().size(), 1u);
}

TEST_F(ControlsTest, TimerFiresOnlyAsTheClockAdvances) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  SimWait(99);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  // After 400 ms in all, a 100 ms timer has fired at 100, 200, 300 and 400.
  SimWait(301);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 4);
  // Clearing the handler stops the timer, so later waits add no ticks.
  timer.SetOnTimer(nullptr);
  EXPECT_FALSE(timer.Running());
  SimWait(500);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 4);
}

TEST_F(ControlsTest, ScreenCursorTable) {
  EXPECT_EQ(CursorName(Screen->Cursors(crDefault)), "(system):32512");
  EXPECT_EQ(CursorName(Screen->Cursors(crDrag)), "APP.EXE:32766");
  EXPECT_EQ(CursorName(Screen->Cursors(crNoDrop)), "APP.EXE:32767");
  // An index with no cursor assigned falls back to the default cursor. Setting nullptr removes the
  // entry.
  EXPECT_EQ(Screen->Cursors(23679), Screen->Cursors(crDefault));
  HMODULE ole = LoadLibrary("OLE32.DLL");
  Screen->SetCursors(23679, LoadCursor(ole, MAKEINTRESOURCE(3)));
  EXPECT_EQ(CursorName(Screen->Cursors(23679)), "OLE32.DLL:3");
  Screen->SetCursors(23679, nullptr);
  EXPECT_FALSE(Screen->HasCursor(23679));
  FreeLibrary(ole);
  EXPECT_EQ(Screen->PixelsPerInch(), 96);
  EXPECT_EQ(Screen->Width(), 1024);
}

TEST(Application, TerminationProceduresRunInOrderAndCanRefuse) {
  TApplication app(nullptr);
  std::vector<int> order;
  app.AddTerminateProc([&] {
    order.push_back(1);
    return true;
  });
  bool allow = false;
  app.AddTerminateProc([&] {
    order.push_back(2);
    return allow;
  });
  // The procedures run in the order they were added. One refusal blocks termination; the second
  // attempt calls both again.
  EXPECT_FALSE(app.Terminate());
  EXPECT_FALSE(app.Terminated());
  allow = true;
  EXPECT_TRUE(app.Terminate());
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
}

TEST(MessageDialogs, AnswerAsScriptedOrWithTheFirstButton) {
  ClearShownDialogs();
  // With no scripted answer, the dialog returns the result of its first button.
  EXPECT_EQ(MessageDlg("Replace?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrYes);
  ScriptMessageDlgAnswer(mrCancel);
  // The scripted mrCancel answers this dialog. The next one, with only OK, answers mrOk.
  EXPECT_EQ(MessageDlg("Again?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrCancel);
  EXPECT_EQ(MessageDlg("Done", mtInformation, {mbOK}, 0), mrOk);
  ASSERT_EQ(ShownDialogs().size(), 3u);
  EXPECT_EQ(ShownDialogs()[1].Message, "Again?");
  EXPECT_EQ(ShownDialogs()[1].Result, mrCancel);
  ClearShownDialogs();
}
