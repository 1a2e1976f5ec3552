// Drags through the controller: from a control out to another program, back into the
// application, between two controls, from another program onto a control, and auto-scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "support/other_program.h"
#include "transfer/drop_source.h"
#include "transfer/text_data.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "win/input.h"
#include "win/process.h"

namespace {

// A control that counts the scroll messages it receives, and can be made read-only.
class TScrollingControl : public TCustomControl {
  KUV_CLASS(TScrollingControl, TCustomControl)
 public:
  using TCustomControl::TCustomControl;
  static void Publish(TPublisher<TScrollingControl>& p) {
    p.BoolProp("ReadOnly", &TScrollingControl::readOnly, &TScrollingControl::readOnly).Default(false);
  }
  bool readOnly = false;
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL) scrolls.push_back({m.Msg, static_cast<int>(m.WParam)});
    TCustomControl::WndProc(m);
  }
  std::vector<std::pair<UINT, int>> scrolls;
};

// What one generic controller saw.
struct TSeen {
  std::vector<String> dropped;  // OnSetDataTarget texts
  std::vector<TkuvExecuteAction> actions;
  std::vector<TCursor> sourceCursors;  // the source control's drag cursor at each feedback
};

class DragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 500, 300);
    left = AddControl(10, left_);
    right = AddControl(250, right_);
    other = CreateSimulatedProcess("EDITOR.EXE");
    otherTarget = new TOtherProgramDropTarget;
    otherWnd = CreateOtherProgramWindow(other, RECT{700, 100, 900, 300}, otherTarget.get());
    form->Show();
    form->HandleNeeded();
    // The user works in the application: its form is active and receives the keys.
    SetActiveWindow(form->Handle());
  }
  void TearDown() override {
    RevokeDragDrop(otherWnd);
    DestroyWindow(otherWnd);
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }

  TScrollingControl* AddControl(int x, TkuvWinControl*& controller) {
    auto* control = new TScrollingControl(form);
    control->SetParent(form);
    control->SetBounds(x, 10, 200, 100);
    controller = new TkuvWinControl(form);
    MakeTextInFormat(form, controller);
    MakeTextOutFormat(form, controller);
    TSeen& seen = controller == left_ ? leftSeen : rightSeen;
    String& text = controller == left_ ? leftText : rightText;
    controller->OnPickTest = [](TObject*, Integer, Integer, bool& pickUp) { pickUp = true; };
    controller->OnGetDataOut = [&text](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) { data = new TextData(text); };
    controller->OnSetDataTarget = [&seen](TObject*, const ComPtr<IUnknown>& data, Integer, Integer) {
      seen.dropped.push_back(TextOf(data));
    };
    controller->OnExecuteAction = [&seen](TObject*, TkuvExecuteAction a) { seen.actions.push_back(a); };
    controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
    controller->SetControl(control);
    return control;
  }

  // Another program drags Data (copy only) onto the right control: a press on it, a move,
  // the release.
  HRESULT DropOnRight(IDataObject* data, DWORD* effect) {
    ComPtr<TOtherProgramDropSource> source(new TOtherProgramDropSource);
    SimMouseMove(Screen(right, 50, 50));
    SimButtonDown();
    Application->ProcessMessages();
    SimMouseMove(Screen(right, 60, 50));
    SimButtonUp();
    return DoDragDrop(data, source.get(), DROPEFFECT_COPY, effect);
  }

  static POINT Screen(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint{x, y});
    return POINT{p.x, p.y};
  }
  // Presses at the left control's data and moves a little: the VCL drag is running.
  void PickUpFromLeft() {
    SimMouseMove(Screen(left, 20, 20));
    SimButtonDown();
    SimMouseMove(Screen(left, 30, 30));
  }

  TForm* form = nullptr;
  TScrollingControl* left = nullptr;
  TScrollingControl* right = nullptr;
  TkuvWinControl* left_ = nullptr;
  TkuvWinControl* right_ = nullptr;
  TSeen leftSeen, rightSeen;
  String leftText = "a\tb";
  String rightText = "c";
  DWORD other = 0;
  ComPtr<TOtherProgramDropTarget> otherTarget;
  HWND otherWnd = nullptr;
};

TEST_F(DragTest, DragOutWithShiftMovesTheDataToAnotherProgram) {
  PickUpFromLeft();
  SimKeyDown(VK_SHIFT);
  SimMouseMove(650, 150);  // leaves the application: the drag turns into an OLE drag
  SimMouseMove(750, 150);
  SimMouseMove(760, 160);
  SimButtonUp();
  SimKeyUp(VK_SHIFT);
  Application->ProcessMessages();

  EXPECT_EQ(otherTarget->Sequence(), "DragEnter DragOver Drop");
  ASSERT_FALSE(otherTarget->Calls().empty());
  EXPECT_EQ(otherTarget->Calls().back().effect, DROPEFFECT_MOVE);
  const std::string* text = FindReceived(otherTarget->Received(), CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->c_str(), "a\tb");
  EXPECT_EQ(leftSeen.actions, std::vector<TkuvExecuteAction>{eaDelete}) << "a move deletes the source";
  EXPECT_FALSE(left->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragTest, DragOutWithoutKeysCopies) {
  PickUpFromLeft();
  SimMouseMove(750, 150);
  SimButtonUp();
  Application->ProcessMessages();
  ASSERT_FALSE(otherTarget->Calls().empty());
  EXPECT_EQ(otherTarget->Calls().back().name, "Drop");
  EXPECT_EQ(otherTarget->Calls().back().effect, DROPEFFECT_COPY);
  EXPECT_TRUE(leftSeen.actions.empty());
}

TEST_F(DragTest, EscapeDuringTheOleDragEndsTheWholeDragWithoutADrop) {
  PickUpFromLeft();
  SimMouseMove(750, 150);
  SimKeyDown(VK_ESCAPE);
  SimKeyUp(VK_ESCAPE);
  SimMouseMove(Screen(right, 50, 50));  // back over the application: no VCL drag any more
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(otherTarget->Sequence(), "DragEnter DragLeave");
  EXPECT_TRUE(otherTarget->Received().empty());
  EXPECT_TRUE(rightSeen.dropped.empty());
  EXPECT_TRUE(leftSeen.actions.empty());
  EXPECT_FALSE(left->Dragging());
}

TEST_F(DragTest, ComingBackIntoTheApplicationResumesTheVclDrag) {
  PickUpFromLeft();
  SimMouseMove(650, 150);                // out: OLE drag
  SimMouseMove(Screen(right, 50, 50));   // back over the other control: refused by OLE, VCL again
  SimMouseMove(Screen(right, 60, 50));   // the OLE loop cancels here
  SimMouseMove(Screen(right, 70, 50));   // and the VCL drag follows the mouse again
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(rightSeen.dropped, std::vector<String>{"a\tb"});
  EXPECT_TRUE(otherTarget->Calls().empty());
  EXPECT_EQ(leftSeen.actions, std::vector<TkuvExecuteAction>{eaDelete}) << "a plain VCL drag moves";
  EXPECT_FALSE(left->Dragging());
}

TEST_F(DragTest, ControlHeldShowsTheCopyCursorWhenDragCursorsArePresent) {
  auto* cursors = new TkuvDragCursors(form);
  HMODULE ole32 = LoadLibrary("OLE32.DLL");
  delete cursors;
  cursors = new TkuvDragCursors(form);  // counted now that OLE32.DLL is loaded
  right_->OnTargetFeedback = [this](TObject*, TDragState, bool, Integer, Integer) {
    rightSeen.sourceCursors.push_back(left->DragCursor());
  };
  PickUpFromLeft();
  SimMouseMove(Screen(right, 50, 50));
  SimKeyDown(VK_CONTROL);
  SimMouseMove(Screen(right, 55, 50));
  SimKeyDown(VK_SHIFT);
  SimMouseMove(Screen(right, 60, 50));
  SimKeyUp(VK_SHIFT);
  SimKeyUp(VK_CONTROL);
  SimKeyDown(VK_ESCAPE);
  Application->ProcessMessages();
  // Each feedback shows the cursor the keys chose at that moment: plain move, then Control
  // (copy), then Control and Shift (link, which is off by default).
  const auto& seen = rightSeen.sourceCursors;
  auto copyAt = std::find(seen.begin(), seen.end(), TCursor(23679));
  ASSERT_NE(copyAt, seen.end()) << "Control shows the copy cursor";
  EXPECT_EQ(seen.front(), crDrag);
  EXPECT_NE(std::find(copyAt, seen.end(), crNoDrop), seen.end()) << "Control and Shift show no-drop";
  EXPECT_EQ(left->DragCursor(), crDrag) << "restored when the drag ends";
  delete cursors;
  FreeLibrary(ole32);
}

// Another program drags its text over the right control and drops it.
TEST_F(DragTest, AnotherProgramsDropIsInsertedWithTheEffectTheKeysChoose) {
  struct {
    Byte key;
    DWORD allowed;
    DWORD effect;
  } cases[] = {
      {VK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {VK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {0, DROPEFFECT_COPY, DROPEFFECT_COPY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " allowed " << c.allowed);
    rightSeen.dropped.clear();
    ComPtr<TStandardDataObject> data(new TStandardDataObject);
    data->Add(CF_TEXT, std::string("from editor\0", 12));
    ComPtr<TOtherProgramDropSource> source(new TOtherProgramDropSource);
    SimMouseMove(800, 200);
    SimButtonDown();
    Application->ProcessMessages();
    if (c.key) SimKeyDown(c.key);
    SimMouseMove(Screen(right, 50, 50));
    SimMouseMove(Screen(right, 60, 50));
    SimButtonUp();
    if (c.key) SimKeyUp(c.key);
    DWORD effect = 0;
    HRESULT hr;
    {
      TProcessScope scope(other);
      hr = DoDragDrop(data.get(), source.get(), c.allowed, &effect);
    }
    Application->ProcessMessages();
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(rightSeen.dropped, std::vector<String>{"from editor"});
  }
}

TEST_F(DragTest, TextTheInListCannotReadIsRefused) {
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(RegisterClipboardFormatA("Editor Private"), std::string("x"));
  DWORD effect = 0xFF;
  EXPECT_EQ(DropOnRight(data.get(), &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_TRUE(rightSeen.dropped.empty());
}

TEST_F(DragTest, ScrollZonesAreElevenPixelsWide) {
  // The control's client area is 200 x 100.
  struct {
    int x, y;
    TkuvScrollDirections directions;
  } cases[] = {
      {11, 50, {sdLeft}},     {12, 50, {}},       {0, 50, {sdLeft}},  {189, 50, {sdRight}},
      {200, 50, {sdRight}},   {201, 50, {}},      {100, 11, {sdUp}},  {100, 12, {}},
      {100, 89, {sdDown}},    {5, 95, {sdLeft, sdDown}}, {-1, 50, {}},
  };
  for (const auto& c : cases) {
    right_->ScrollTest(TPoint{c.x, c.y});
    EXPECT_EQ(right_->ScrollDirections(), c.directions) << c.x << "," << c.y;
  }
  right_->SetOptions(right_->Options() - TkuvControllerOptions{coTargetScroll});
  right_->ScrollTest(TPoint{5, 5});
  EXPECT_EQ(right_->ScrollDirections(), TkuvScrollDirections{});
  right_->SetScrollDirections({});
}

TEST_F(DragTest, ScrollingStartsAfterTheDelayAndStopsAtTheEnd) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_POS;
  info.nMin = 0;
  info.nMax = 10;
  info.nPos = 2;
  SetScrollInfo(right->Handle(), SB_HORZ, &info, FALSE);  // no vertical range at all
  right_->SetScrollDirections({sdLeft, sdUp});
  SimWait(right_->ScrollDelay() - 1);
  Application->ProcessMessages();
  EXPECT_TRUE(right->scrolls.empty());
  SimWait(1 + right_->ScrollInterval());
  Application->ProcessMessages();
  ASSERT_EQ(right->scrolls.size(), 1u) << "first scroll after delay + interval; nothing vertical";
  EXPECT_EQ(right->scrolls[0], (std::pair<UINT, int>{WM_HSCROLL, SB_LINELEFT}));

  info.nPos = 0;  // fully to the left: the left zone posts nothing more
  SetScrollInfo(right->Handle(), SB_HORZ, &info, FALSE);
  SimWait(5 * right_->ScrollInterval());
  Application->ProcessMessages();
  EXPECT_EQ(right->scrolls.size(), 1u);
  right_->SetScrollDirections({});
}

}  // namespace

namespace {

TEST_F(DragTest, ThePickCursorAppearsWhenTheMouseRestsOverData) {
  HCURSOR pick = ::Screen->Cursors(left_->PickCursor());
  SimMouseMove(Screen(left, 40, 40));
  SimWait(left_->PickCursorHoverTime() - 10);
  Application->ProcessMessages();
  EXPECT_NE(GetCursor(), pick) << "not before the hover time";
  SimWait(20);
  Application->ProcessMessages();
  EXPECT_EQ(GetCursor(), pick);

  // A right-click blocks that spot until the mouse has moved and rested again.
  SetCursor(nullptr);
  SimMouseMove(Screen(left, 50, 40));
  SimButtonDown(TSimButton::Right);
  SimButtonUp(TSimButton::Right);
  SimWait(2 * left_->PickCursorHoverTime());
  Application->ProcessMessages();
  EXPECT_NE(GetCursor(), pick) << "blocked where the right button was pressed";
  SimMouseMove(Screen(left, 60, 40));
  SimWait(2 * left_->PickCursorHoverTime());
  Application->ProcessMessages();
  EXPECT_EQ(GetCursor(), pick);
}

}  // namespace

namespace {

TEST_F(DragTest, ADragInsideTheApplicationMovesBetweenTwoControls) {
  PickUpFromLeft();
  SimMouseMove(Screen(right, 40, 40));
  SimMouseMove(Screen(right, 50, 40));
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(rightSeen.dropped, std::vector<String>{"a\tb"});
  EXPECT_EQ(leftSeen.actions, std::vector<TkuvExecuteAction>{eaDelete});
  EXPECT_TRUE(otherTarget->Calls().empty()) << "never left the application";
}

// An exception inside a method another program calls never crosses into that program: the
// call fails with an OLE error code and the application reports the exception as usual.
TEST_F(DragTest, ExceptionsAtTheOleBoundaryBecomeErrorCodesAndAreReported) {
  std::vector<std::string> reported;
  Application->OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
  right_->OnSetDataTarget = [](TObject*, const ComPtr<IUnknown>&, Integer, Integer) {
    throw Exception("the control is read-only");
  };
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_TEXT, std::string("x\0", 2));
  DWORD effect = 0xFF;
  EXPECT_EQ(DropOnRight(data.get(), &effect), E_UNEXPECTED);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(reported, std::vector<std::string>{"the control is read-only"});

  // The same for a render request from the clipboard.
  auto* out = static_cast<TkuvOutFormat*>(left_->FormatList(dOut)->GetFormat(0));
  out->OnGetData = [](TObject*, const ComPtr<IUnknown>&, const FORMATETC&, STGMEDIUM&, bool, HRESULT&) {
    throw Exception("disk full");
  };
  left->Perform(WM_COPY, 0, 0);
  ComPtr<IDataObject> clip;
  ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
  FORMATETC etc = MakeFormatEtc(CF_TEXT);
  STGMEDIUM medium;
  EXPECT_EQ(clip->GetData(&etc, &medium), E_UNEXPECTED);
  EXPECT_EQ(reported, (std::vector<std::string>{"the control is read-only", "disk full"}));
  Application->OnException = nullptr;
}

}  // namespace

namespace {

// Another program's data object that stops offering its data once the user lets go: the
// program withdrew it between entering the control and the drop.
class TWithdrawnAtDrop : public TStandardDataObject {
 public:
  HRESULT QueryGetData(const FORMATETC* format) override {
    return withdrawn ? DV_E_FORMATETC : TStandardDataObject::QueryGetData(format);
  }
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    return withdrawn ? DV_E_FORMATETC : TStandardDataObject::GetData(format, medium);
  }
  bool withdrawn = false;
};

// Another program's drag source that withdraws its data object's data at the release.
class TWithdrawingDropSource : public TOtherProgramDropSource {
 public:
  explicit TWithdrawingDropSource(TWithdrawnAtDrop* data) : data_(data) {}
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    HRESULT hr = TOtherProgramDropSource::QueryContinueDrag(escapePressed, keyState);
    if (hr == DRAGDROP_S_DROP) data_->withdrawn = true;
    return hr;
  }

 private:
  TWithdrawnAtDrop* data_;
};

// Another program's drop target that accepts while the drag is over it but writes nothing
// when the data is dropped (its document is locked, say).
class TWritesNothingDropTarget : public TOtherProgramDropTarget {
 public:
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
    TOtherProgramDropTarget::Drop(data, keyState, pt, effect);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
};

// Another program moves its text onto the right control (Shift held, copy and move allowed),
// but at the drop nothing can be inserted: the effect it is told must keep it from deleting.
TEST_F(DragTest, AMoveDropThatInsertsNothingReportsNoEffect) {
  struct {
    const char* name;
    bool withdraw;            // the format is gone at the drop
    bool conversionFails;     // the format is there but its data cannot be had
    std::vector<String> told; // what the control was told
  } cases[] = {
      {"format withdrawn", true, false, {}},
      {"conversion gives nothing", false, true, {"<nil>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rightSeen.dropped.clear();
    ComPtr<TWithdrawnAtDrop> data(new TWithdrawnAtDrop);
    if (c.conversionFails)
      data->AddProducer(MakeFormatEtc(CF_TEXT), [](const FORMATETC&, std::string&) { return E_OUTOFMEMORY; });
    else
      data->Add(CF_TEXT, std::string("from editor\0", 12));
    ComPtr<TOtherProgramDropSource> source(c.withdraw ? new TWithdrawingDropSource(data.get())
                                                      : new TOtherProgramDropSource);
    SimMouseMove(800, 200);
    SimButtonDown();
    Application->ProcessMessages();
    SimKeyDown(VK_SHIFT);
    SimMouseMove(Screen(right, 50, 50));
    SimMouseMove(Screen(right, 60, 50));
    SimButtonUp();
    SimKeyUp(VK_SHIFT);
    DWORD effect = 0xFF;
    HRESULT hr;
    {
      TProcessScope scope(other);
      hr = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    }
    Application->ProcessMessages();
    EXPECT_EQ(hr, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DROPEFFECT_NONE) << "the source must not delete what was not inserted";
    EXPECT_EQ(rightSeen.dropped, c.told);
  }
}

// The package's own drag source deletes nothing when its move wrote nothing: inside the
// application when the target's format converts nothing, outside when the other program's
// target says it did nothing.
TEST_F(DragTest, AMoveThatWroteNothingDeletesNothingFromTheSource) {
  auto* in = static_cast<TkuvInFormat*>(right_->FormatList(dIn)->GetFormat(0));
  in->OnSetData = [](TObject*, const ComPtr<IDataObject>&, ComPtr<IUnknown>&) {};
  PickUpFromLeft();
  SimMouseMove(Screen(right, 40, 40));
  SimMouseMove(Screen(right, 50, 40));
  SimButtonUp();
  Application->ProcessMessages();
  EXPECT_EQ(rightSeen.dropped, std::vector<String>{"<nil>"});
  EXPECT_TRUE(leftSeen.actions.empty()) << "inside the application";

  ComPtr<TWritesNothingDropTarget> locked(new TWritesNothingDropTarget);
  RevokeDragDrop(otherWnd);
  {
    TProcessScope scope(other);
    RegisterDragDrop(otherWnd, locked.get());
  }
  PickUpFromLeft();
  SimKeyDown(VK_SHIFT);
  SimMouseMove(650, 150);
  SimMouseMove(750, 150);
  SimMouseMove(760, 160);
  SimButtonUp();
  SimKeyUp(VK_SHIFT);
  Application->ProcessMessages();
  ASSERT_EQ(locked->Sequence(), "DragEnter DragOver Drop");
  EXPECT_EQ(locked->Calls().back().effect, DROPEFFECT_MOVE) << "it chose a move, then wrote nothing";
  EXPECT_TRUE(leftSeen.actions.empty()) << "out of the application";
}

// Every order of pressing Control and Shift during a drag shows the effect of both keys at
// once (a link, allowed here), without waiting for the mouse to move.
TEST_F(DragTest, ModifierKeysPressedDuringADragCombine) {
  auto* cursors = new TkuvDragCursors(form);
  HMODULE ole32 = LoadLibrary("OLE32.DLL");
  delete cursors;
  cursors = new TkuvDragCursors(form);
  left_->SetOptions(left_->Options() + TkuvControllerOptions{coSourceVclLink});
  struct {
    Byte first, second;
  } orders[] = {{VK_CONTROL, VK_SHIFT}, {VK_SHIFT, VK_CONTROL}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << "first " << int(order.first));
    PickUpFromLeft();
    SimMouseMove(Screen(right, 50, 50));
    Application->ProcessMessages();
    ASSERT_TRUE(left->Dragging());
    SimKeyDown(order.first);
    Application->ProcessMessages();
    EXPECT_EQ(left->DragCursor(), order.first == VK_CONTROL ? crKuvDragCopy : crDrag);
    SimKeyDown(order.second);
    Application->ProcessMessages();
    EXPECT_EQ(left->DragCursor(), crKuvDragLink) << "both keys held";
    SimKeyUp(order.first);
    Application->ProcessMessages();
    EXPECT_EQ(left->DragCursor(), order.second == VK_CONTROL ? crKuvDragCopy : crDrag);
    SimKeyUp(order.second);
    SimKeyDown(VK_ESCAPE);
    SimKeyUp(VK_ESCAPE);
    SimButtonUp();
    Application->ProcessMessages();
    EXPECT_FALSE(left->Dragging());
  }
  EXPECT_TRUE(rightSeen.dropped.empty());
  delete cursors;
  FreeLibrary(ole32);
}

// A disabled or read-only control takes no drop, from another program or from the
// application.
TEST_F(DragTest, AControlThatTakesNoInputTakesNoDrop) {
  struct {
    const char* name;
    std::function<void(bool)> takeNoInput;
  } cases[] = {
      {"disabled", [this](bool on) { right->SetEnabled(!on); }},
      {"read-only", [this](bool on) { right->readOnly = on; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.takeNoInput(true);
    ComPtr<TStandardDataObject> data(new TStandardDataObject);
    data->Add(CF_TEXT, std::string("from editor\0", 12));
    DWORD effect = 0xFF;
    EXPECT_EQ(DropOnRight(data.get(), &effect), DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);

    PickUpFromLeft();
    SimMouseMove(Screen(right, 40, 40));
    SimMouseMove(Screen(right, 50, 40));
    SimButtonUp();
    Application->ProcessMessages();
    EXPECT_TRUE(rightSeen.dropped.empty());
    EXPECT_TRUE(leftSeen.actions.empty()) << "the source keeps its data";
    EXPECT_FALSE(left->Dragging());
    c.takeNoInput(false);
  }
}

}  // namespace

namespace {

// A second controller with the default options on the right control: a drop from the
// application and one from another program are each inserted once, by the controller
// attached last, and a move deletes once.
TEST_F(DragTest, ADropOnAControlSharedByTwoControllersIsInsertedOnce) {
  auto* second = new TkuvWinControl(form);
  MakeTextInFormat(form, second);
  std::vector<String> secondDropped;
  second->OnSetDataTarget = [&secondDropped](TObject*, const ComPtr<IUnknown>& data, Integer, Integer) {
    secondDropped.push_back(TextOf(data));
  };
  second->SetControl(right);

  PickUpFromLeft();
  SimMouseMove(Screen(right, 40, 40));
  SimMouseMove(Screen(right, 50, 40));
  SimButtonUp();
  Application->ProcessMessages();
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_TEXT, std::string("from editor\0", 12));
  DWORD effect = 0;
  EXPECT_EQ(DropOnRight(data.get(), &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);

  EXPECT_EQ(secondDropped, (std::vector<String>{"a\tb", "from editor"}));
  EXPECT_TRUE(rightSeen.dropped.empty());
  EXPECT_EQ(leftSeen.actions, std::vector<TkuvExecuteAction>{eaDelete});
  second->SetControl(nullptr);
  second->OnSetDataTarget = nullptr;
}

}  // namespace
