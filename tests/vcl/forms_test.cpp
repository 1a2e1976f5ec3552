/*
 * Checks form behaviour against the simulated window system: the create and destroy events, the
 * close sequence under each close action and a refused close query, key preview order, clamping to
 * a minimum tracking size during resize, and raising and activation on show. TLogForm wires its
 * events in its constructor and appends each one to the shared Log() vector, which the tests
 * compare with expected sequences. FormTest resets the window system and simulated input and
 * empties the log before each test, so windows, focus, queued keys and log entries cannot carry
 * over from one test to the next.
 */
#include "vcl/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/comctrls.h"

namespace {

// A function-local static, so the log exists before any form is constructed and can be reached
// from TLogForm's lambdas, which hold no pointer to the test.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A form that wires its own events in its constructor, as a designed form does, and keeps a
// minimum tracking size of 165 x 160.
class TLogForm : public TForm {
  KUV_CLASS(TLogForm, TForm)
 public:
  explicit TLogForm(TComponent* AOwner) : TForm(AOwner) {
    // Records the width at creation time: the first test expects "create 400", the width a fresh
    // form has when OnCreate fires.
    OnCreate = [this](TObject* sender) {
      EXPECT_EQ(sender, this);
      Log().push_back("create " + std::to_string(Width()));
    };
    OnDestroy = [](TObject*) { Log().push_back("destroy"); };
    // Hands back whatever closeAction the test set, so one form class covers every close action;
    // the empty log in the refused case shows this runs only after OnCloseQuery allows the close.
    OnClose = [this](TObject*, TCloseAction& action) {
      Log().push_back("close");
      action = closeAction;
    };
    // With canCloseAnswer false, nothing is logged and the form stays visible, even when
    // closeAction is caFree.
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = canCloseAnswer; };
  }
  TCloseAction closeAction = caHide;
  bool canCloseAnswer = true;

 protected:
  // The base class fills in its defaults first and only the minimum track size is overwritten
  // afterwards; in the other order the base would replace 165 x 160.
  void WMGetMinMaxInfo(TMessage& Message) override {
    TForm::WMGetMinMaxInfo(Message);
    auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
    info->ptMinTrackSize = POINT{165, 160};
  }
};

class FormTest : public ::testing::Test {
 protected:
  // Input is reset as well as the window system, so simulated keys left from a previous test are
  // not delivered to this one.
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    Log().clear();
  }
  void TearDown() override {
    SimResetInput();
    ResetWindowSystem();
  }
};

TEST_F(FormTest, CreatedThroughItsClassItRunsOnCreateOnce) {
  // Built through the class object rather than new, and OnCreate, assigned in the constructor,
  // must still fire exactly once.
  auto* form = static_cast<TLogForm*>(TLogForm::StaticClass()->CreateComponent(nullptr));
  EXPECT_EQ(Log(), std::vector<std::string>{"create 400"});
  delete form;
  EXPECT_EQ(Log(), (std::vector<std::string>{"create 400", "destroy"}));
}

TEST_F(FormTest, CloseDoesWhatTheCloseActionSays) {
  struct Case {
    const char* name;
    bool canClose;
    TCloseAction action;
    std::vector<std::string> log;  // after the message loop ran
    bool visible;
    bool freed;
  };
  // The log is what remains after the message loop runs, and freed means the window handle no
  // longer exists.
  const Case cases[] = {
      {"hide", true, caHide, {"close"}, false, false},
      {"minimize hides", true, caMinimize, {"close"}, false, false},
      {"none keeps it", true, caNone, {"close"}, true, false},
      {"free", true, caFree, {"close", "destroy"}, false, true},
      {"refused", false, caFree, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* form = new TLogForm(nullptr);
    form->closeAction = c.action;
    form->canCloseAnswer = c.canClose;
    form->Show();
    HWND wnd = form->Handle();
    // Emptied after Show, so the comparison sees only the events caused by WM_CLOSE and not the
    // create entry.
    Log().clear();
    // The window's close box sends WM_CLOSE.
    PostMessage(wnd, WM_CLOSE, 0, 0);
    // The posted WM_CLOSE is handled only here, so the close and, for caFree, the destruction
    // happen inside this call.
    Application->ProcessMessages();
    EXPECT_EQ(Log(), c.log);
    // A freed form's object is gone, so only its handle is checked; the form is neither touched
    // nor deleted again.
    EXPECT_EQ(IsWindow(wnd) == FALSE, c.freed);
    if (!c.freed) {
      EXPECT_EQ(form->Visible(), c.visible);
      EXPECT_EQ(IsWindowVisible(wnd) != FALSE, c.visible);
      delete form;
    }
  }
}

TEST_F(FormTest, KeyPreviewLetsTheFormSeeKeysFirst) {
  auto* form = new TForm(nullptr);
  auto* view = new TListView(form);
  view->SetParent(form);
  view->SetBounds(0, 0, 100, 100);
  std::vector<std::string> seen;
  form->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
    seen.push_back("form down " + std::to_string(key));
    // Setting the key to 0 swallows it: with KeyPreview on, Delete (46) never reaches the view's
    // OnKeyDown in the second expected log.
    if (key == VK_DELETE) key = 0;
  };
  form->OnKeyPress = [&](TObject*, char& key) {
    seen.push_back(std::string("form press ") + key);
    // Likewise 'x' shows up as "form press x" but never as "view press x".
    if (key == 'x') key = 0;
  };
  view->OnKeyDown = [&](TObject*, Word& key, TShiftState) { seen.push_back("view down " + std::to_string(key)); };
  view->OnKeyPress = [&](TObject*, char& key) { seen.push_back(std::string("view press ") + key); };
  form->Show();
  view->SetFocus();
  // Delete gives only a key-down event. 'X' gives key code 88 and the unshifted character 'x', as
  // the first expected log shows.
  SimKeyPress(VK_DELETE);
  SimKeyPress('X');
  SimKeyPress('Y');
  Application->ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::string>{"view down 46", "view down 88", "view press x", "view down 89",
                                            "view press y"}))
      << "without KeyPreview the form hears nothing";
  seen.clear();
  // From here on the form's handler runs before the view's for every key, and it can cancel the
  // view's event.
  form->SetKeyPreview(true);
  SimKeyPress(VK_DELETE);
  SimKeyPress('X');
  SimKeyPress('Y');
  Application->ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::string>{"form down 46", "form down 88", "view down 88", "form press x",
                                            "form down 89", "view down 89", "form press y", "view press y"}));
  delete form;
}

TEST_F(FormTest, ResizingKeepsTheMinimumTrackingSizeAndRealignsBeforeOnResize) {
  auto* form = new TLogForm(nullptr);
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetAlign(alTop);
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetAlign(alClient);
  std::vector<std::pair<int, int>> resized;
  // Alignment has already run when OnResize fires, so the page control's size equals the form size
  // minus the toolbar height.
  form->OnResize = [&](TObject*) { resized.emplace_back(pages->Width(), pages->Height()); };
  form->Show();
  struct Case {
    int width, height;
    int expectWidth, expectHeight;
  };
  // Each case is {requested width, requested height, expected width, expected height}. For
  // example, 100 x 100 clamps to 165 x 160, and 164 x 500 raises only the width, to 165.
  const Case cases[] = {{300, 250, 300, 250}, {100, 100, 165, 160}, {164, 500, 165, 500}, {600, 159, 600, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    resized.clear();
    form->SetBounds(form->Left(), form->Top(), c.width, c.height);
    EXPECT_EQ(form->Width(), c.expectWidth);
    EXPECT_EQ(form->Height(), c.expectHeight);
    RECT r;
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.right - r.left, c.expectWidth);
    // Exactly one OnResize per SetBounds, even when the requested size was clamped.
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], std::make_pair(c.expectWidth, c.expectHeight - bar->Height()));
    EXPECT_EQ(pages->Top(), bar->Height());
  }
  // Without an override the limit is the system's small default.
  auto* plain = new TForm(nullptr);
  plain->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(plain->Width(), 112);
  EXPECT_EQ(plain->Height(), 27);
  delete plain;
  delete form;
}

TEST_F(FormTest, ShowBringsTheFormToTheFront) {
  auto* a = new TForm(nullptr);
  auto* b = new TForm(nullptr);
  a->SetBounds(100, 100, 300, 200);
  b->SetBounds(150, 150, 300, 200);
  int shown = 0;
  a->OnShow = [&](TObject*) { ++shown; };
  // a is shown after b, so a covers b at (200, 200), a point inside both rectangles.
  b->Show();
  a->Show();
  EXPECT_EQ(shown, 1);
  POINT overlap{200, 200};
  EXPECT_EQ(WindowFromPoint(overlap), a->Handle());
  // BringToFront both raises b and makes it the active window.
  b->BringToFront();
  EXPECT_EQ(WindowFromPoint(overlap), b->Handle());
  EXPECT_EQ(GetActiveWindow(), b->Handle());
  // Showing a form that is already visible raises it again without a second OnShow.
  a->Show();
  EXPECT_EQ(WindowFromPoint(overlap), a->Handle());
  EXPECT_EQ(shown, 1) << "showing a shown form raises no OnShow";
  delete a;
  delete b;
}

}  // namespace
