/*
 * Implements the process-wide application, screen and mouse objects, the base behaviour of forms,
 * and a message dialog that records what it shows instead of waiting for a user. TApplication
 * takes one queued message at a time, offers key messages to form shortcuts and then to controls
 * as CN_ notifications, and only then translates and dispatches them. When the queue is empty it
 * updates the actions of visible forms. Each TCustomForm adds itself to TScreen's form list on
 * construction and removes itself on destruction, and the first form made becomes the main form.
 * MessageDlg picks its answer from a scripted queue or from its buttons, paints the dialog on a
 * hidden form and appends it to a log.
 */
#include "vcl/forms.h"

#include "vcl/stdctrls.h"

#include <algorithm>
#include <cstdio>

#include "vcl/comctrls.h"
#include "vcl/menus.h"

namespace {

// Window procedure of the application's hidden window; every message gets the default handling.
LRESULT ApplicationWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// Function-local statics exist from their first use, so MessageDlg works whatever the order in
// which static objects of other files are initialised.
std::deque<TModalResult>& ScriptedAnswers() {
  static std::deque<TModalResult> answers;
  return answers;
}

std::vector<TShownDialog>& DialogLog() {
  static std::vector<TShownDialog> log;
  return log;
}

}  // namespace

// Allocated with new on the first call; every later call returns the same pointer.
TApplication* GetApplication() {
  static TApplication* app = new TApplication(nullptr);
  return app;
}

TScreen* GetScreen() {
  static TScreen* screen = new TScreen(nullptr);
  return screen;
}

TMouse* GetMouse() {
  static TMouse mouse;
  return &mouse;
}

// TApplication.

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  if (handle_) DestroyWindow(handle_);
}

// Recreates the window when it was never made or has since been destroyed, so callers get a live
// handle. The class is registered at most once per module, because GetClassInfo finds it after the
// first registration.
HWND TApplication::Handle() {
  if (!handle_ || !IsWindow(handle_)) {
    WNDCLASS wc;
    if (!GetClassInfo(HInstance, "TApplication", &wc)) {
      WNDCLASS reg;
      reg.lpfnWndProc = ApplicationWndProc;
      reg.hInstance = HInstance;
      reg.lpszClassName = "TApplication";
      RegisterClass(&reg);
    }
    handle_ = CreateWindowEx(0, "TApplication", title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, HInstance, nullptr);
  }
  return handle_;
}

// Key messages go first to the capture window, or else to the nearest control of the class
// library at or above the message's window, as CN_KEYDOWN and friends; a non-zero answer
// means the key was used.
bool TApplication::IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  // Shortcuts are only tried for key-down messages and only when no window has the capture, so a
  // drag's capture window gets the key untouched.
  if (!wnd && (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN)) {
    // Shortcuts go to the form of the focused control before the control sees the key.
    TWinControl* control = nullptr;
    // Walks up the window parents until a window has a class-library control attached.
    for (HWND w = Msg.hwnd; w && !control; w = GetParent(w)) control = FindControl(w);
    if (TCustomForm* form = control ? GetParentForm(control) : nullptr)
      if (form->IsShortCut(static_cast<Word>(Msg.wParam), KeyboardStateToShiftState())) return true;
  }
  // Without capture, the CN_ message goes to the nearest class-library window; when none is found
  // it goes to the message's own window anyway.
  if (!wnd) {
    wnd = Msg.hwnd;
    while (wnd && !FindControl(wnd)) wnd = GetParent(wnd);
    if (!wnd) wnd = Msg.hwnd;
  }
  // For example, WM_KEYDOWN arrives as CN_KEYDOWN, since CN_BASE is added to the message number.
  return SendMessage(wnd, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  // WM_QUIT counts as a processed message, so ProcessMessages keeps draining whatever is left in
  // the queue.
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // A consumed key is neither turned into WM_CHAR by TranslateMessage nor dispatched.
  if (!IsKeyMsg(msg)) {
    TranslateMessage(&msg);
    // Exceptions from window procedures stop here, so one failing handler does not end the message
    // loop.
    try {
      DispatchMessage(&msg);
    } catch (...) {
      HandleException(this);
    }
  }
  return true;
}

void TApplication::HandleMessage() {
  // Blocks only when the queue was empty.
  if (!ProcessMessage()) WaitMessage();
}

void TApplication::ProcessMessages() {
  // Drains the queue completely, then runs Idle exactly once.
  while (ProcessMessage()) {
  }
  Idle();
}

void TApplication::Idle() {
  TScreen* screen = Screen;
  // Takes a snapshot, because UpdateActions may create or free forms. Each form is checked against
  // the live list before use, so a form freed by an earlier form's update is skipped.
  std::vector<TCustomForm*> forms;
  for (int i = 0; i < screen->FormCount(); ++i) forms.push_back(screen->Forms(i));
  for (TCustomForm* form : forms) {
    bool alive = false;
    for (int i = 0; i < screen->FormCount() && !alive; ++i) alive = screen->Forms(i) == form;
    if (!alive || !form->Visible()) continue;
    try {
      form->UpdateActions();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::AddTerminateProc(std::function<bool()> Proc) {
  terminateProcs_.push_back(std::move(Proc));
}

bool TApplication::CallTerminateProcs() {
  bool ok = true;
  // Because the call comes before `&&`, every procedure runs even after one refuses, and the
  // result is false if any refused.
  for (auto& proc : terminateProcs_) ok = proc() && ok;
  return ok;
}

bool TApplication::Terminate() {
  // When a procedure refuses, terminated_ is left as it was.
  if (!CallTerminateProcs()) return false;
  terminated_ = true;
  return true;
}

void TApplication::HandleException(TObject* Sender) {
  try {
    // Rethrows the exception being handled. Outside a catch block there is none, and `throw;` then
    // calls std::terminate.
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    if (OnException)
      OnException(Sender, e);
    else
      ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  TShownException shown;
  // Class-library exceptions keep their own class name; other std exceptions are labelled
  // Exception and use what().
  if (auto* ex = dynamic_cast<const Exception*>(&E)) {
    shown.ClassName = ex->ClassName();
    shown.Message = ex->Message();
  } else {
    shown.ClassName = "Exception";
    shown.Message = E.what();
  }
  // "File not found" becomes "File not found."; an empty message or one that already ends in a
  // period is kept as it is.
  if (!shown.Message.empty() && shown.Message.back() != '.') shown.Message += '.';
  shown_.push_back(shown);
  if (PrintExceptions) std::fprintf(stderr, "%s\n", shown.Message.c_str());
}

// TScreen.

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

// The standard cursors: the window system's for most, the class library's own resources
// (in the program's module) for the drag cursors and splitters.
void TScreen::LoadStandardCursor(int Index) {
  struct Std {
    int index;
    bool library;
    int id;
  };
  static const Std kStandard[] = {
      {crDefault, false, 32512},  {crArrow, false, 32512},     {crCross, false, 32515},
      {crIBeam, false, 32513},    {crSizeNESW, false, 32643},  {crSizeNS, false, 32645},
      {crSizeNWSE, false, 32642}, {crSizeWE, false, 32644},    {crUpArrow, false, 32516},
      {crHourGlass, false, 32514}, {crDrag, true, 32766},      {crNoDrop, true, 32767},
      {crHSplit, true, 32765},    {crVSplit, true, 32764},     {crMultiDrag, true, 32763},
      {crSQLWait, true, 32762},   {crNo, false, 32648},        {crAppStart, false, 32650},
      {crHelp, false, 32651},     {crHandPoint, false, 32649}, {crSizeAll, false, 32646}};
  // An index with no entry in the table leaves cursors_ untouched, and Cursors then falls back.
  for (const Std& s : kStandard) {
    if (s.index == Index) {
      // The library flag chooses between the program's module and nullptr, which loads a system
      // cursor.
      cursors_[Index] = LoadCursor(s.library ? HInstance : nullptr, MAKEINTRESOURCE(s.id));
      return;
    }
  }
}

// Looks up an own entry first, then loads a standard cursor. If neither exists, crNone gives
// nullptr and anything else gives the crDefault cursor. crDefault is in the standard table, so the
// recursive call finds its entry after one load.
HCURSOR TScreen::Cursors(int Index) const {
  auto it = cursors_.find(Index);
  if (it != cursors_.end()) return it->second;
  // Filling the cache does not change what Cursors reports, so the const method casts constness
  // away to store the loaded cursor.
  auto* self = const_cast<TScreen*>(this);
  self->LoadStandardCursor(Index);
  it = cursors_.find(Index);
  if (it != cursors_.end()) return it->second;
  if (Index == crNone) return nullptr;
  return Cursors(crDefault);
}

void TScreen::SetCursors(int Index, HCURSOR Handle) {
  // Setting nullptr only removes the entry; a standard index is then reloaded by the next Cursors
  // call.
  cursors_.erase(Index);
  if (Handle) cursors_[Index] = Handle;
}

void TScreen::SetCursor(TCursor Value) {
  // Setting the same value again does nothing, so the window under the cursor is not asked to
  // choose again.
  if (Value == cursor_) return;
  cursor_ = Value;
  POINT p;
  GetCursorPos(&p);
  // Any cursor other than crDefault overrides whatever the controls would choose.
  if (Value != crDefault) {
    ::SetCursor(Cursors(Value));
  } else if (HWND w = WindowFromPoint(p); w && FindControl(w)) {
    // Let the window under the cursor choose again.
    SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  } else {
    ::SetCursor(Cursors(crDefault));
  }
}

TPoint TMouse::CursorPos() const {
  POINT p;
  GetCursorPos(&p);
  return p;
}

// Forms.

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // Called while constructing, so this class's SetVisible runs, and the events are still
  // unassigned and cannot fire.
  SetVisible(false);
  SetColor(clBtnFace);
  // Goes through the override below, so the initial size is already clamped to the tracking
  // limits.
  SetBounds(100, 100, 400, 300);
  Screen->forms_.push_back(this);
  // Only the first form constructed while there is no main form becomes the main form.
  if (!Application->MainForm()) Application->SetMainForm(this);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == menu_) return;
  // Free notifications make Notification clear menu_ when the menu is destroyed first.
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = Value;
  if (menu_) menu_->FreeNotification(this);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == menu_) menu_ = nullptr;
  if (designer_) designer_->Notification(AComponent, Operation);
}

bool TCustomForm::IsShortCut(Word Key, TShiftState Shift) {
  bool handled = false;
  // A handler that sets handled stops the key before the menu and the action lists see it.
  if (OnShortCut) OnShortCut(Key, Shift, handled);
  if (handled) return true;
  if (menu_ && menu_->IsShortCut(Key, Shift)) return true;
  return IsOwnedActionShortCut(this, Key, Shift);
}

void TCustomForm::UpdateActions() {
  UpdateOwnedActions(this);
  if (menu_) menu_->UpdateItems();
  // Walks windowed controls depth first without recursion. Tool bars are found at any depth, but
  // only TWinControl children are descended into.
  std::vector<TWinControl*> pending{this};
  while (!pending.empty()) {
    TWinControl* control = pending.back();
    pending.pop_back();
    for (int i = 0; i < control->ControlCount(); ++i) {
      TControl* child = control->Controls(i);
      if (auto* bar = dynamic_cast<TToolBar*>(child)) bar->UpdateButtons();
      if (auto* win = dynamic_cast<TWinControl*>(child)) pending.push_back(win);
    }
  }
}

TCustomForm::~TCustomForm() {
  // Guarded by destroyCalled_, so a form freed through CM_RELEASE does not run OnDestroy a second
  // time.
  DoDestroy();
  auto& forms = Screen->forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // The main form is cleared, not handed to another form.
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Turns the control's window into a top-level popup with a caption bar and no parent window.
  Params.Style &= ~WS_CHILD;
  Params.Style |= WS_POPUP | WS_CAPTION;
  Params.WndParent = nullptr;
}

void TCustomForm::PaintWindow(HDC DC) {
  // The brush is made for each paint and deleted after the fill.
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  RECT r = ClientRect();
  FillRect(DC, &r, brush);
  DeleteObject(brush);
  TWinControl::PaintWindow(DC);
}

namespace {

// Marks every windowed control of the tree with its background to be erased.
void InvalidateTree(TWinControl* control) {
  InvalidateRect(control->Handle(), nullptr, TRUE);
  for (int i = 0; i < control->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(control->Controls(i))) InvalidateTree(w);
}

// UpdateWindow sends WM_PAINT only to windows whose update region is not empty.
void UpdateTree(TWinControl* control) {
  UpdateWindow(control->Handle());
  for (int i = 0; i < control->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(control->Controls(i))) UpdateTree(w);
}

}  // namespace

void TCustomForm::Update() { UpdateTree(this); }

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // OnCreate runs only after the base class has finished, when the whole object is built.
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (destroyCalled_) return;
  destroyCalled_ = true;
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::SetVisible(bool Value) {
  // The old visibility is read before the base call, so OnShow and OnHide fire only on a real
  // change.
  bool was = Visible();
  TWinControl::SetVisible(Value);
  if (Value == was) return;
  if (Value && OnShow) OnShow(this);
  if (!Value && OnHide) OnHide(this);
}

void TCustomForm::BringToFront() {
  TWinControl::BringToFront();
  // Activates only a visible form whose window already exists.
  if (HandleAllocated() && Visible()) SetActiveWindow(Handle());
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  if (!CloseQuery()) return;
  // Close without an OnClose handler hides the form; caMinimize also only hides it.
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caHide:
    case caMinimize: Hide(); break;
    case caFree: Release(); break;
    case caNone: break;
  }
}

void TCustomForm::Release() {
  // Stops a second CM_RELEASE from being posted, which would delete the form twice.
  if (releasing_) return;
  releasing_ = true;
  Hide();
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Only a change of size asks for limits; a pure move keeps the size it has. With a minimum of
  // 112 x 27, a request for 50 x 10 becomes 112 x 27. Taking the max of both limits keeps the
  // lower bound of std::clamp no higher than the upper one, even when a handler sets the maximum
  // below the minimum.
  if (AWidth != Width() || AHeight != Height()) {
    MINMAXINFO info;
    Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    AWidth = std::clamp<int>(AWidth, info.ptMinTrackSize.x, std::max(info.ptMinTrackSize.x, info.ptMaxTrackSize.x));
    AHeight = std::clamp<int>(AHeight, info.ptMinTrackSize.y, std::max(info.ptMinTrackSize.y, info.ptMaxTrackSize.y));
  }
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomForm::WMGetMinMaxInfo(TMessage& Message) {
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  if (!info) return;
  // On a 1024 x 768 screen the largest tracking size is 1036 x 780.
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  info->ptMaxSize = POINT{cx, cy};
  info->ptMaxPosition = POINT{0, 0};
  info->ptMinTrackSize = POINT{112, 27};
  info->ptMaxTrackSize = POINT{cx + 12, cy + 12};
  Message.Result = 0;
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(Message); break;
    // Routed through Close, so OnCloseQuery and OnClose decide what happens to the form.
    case WM_CLOSE: Close(); break;
    case CM_RELEASE:
      // Runs OnDestroy while the whole form is still there, then frees it.
      DoDestroy();
      // Nothing may touch the form after this line, so the case only breaks out.
      delete this;
      break;
    default: TWinControl::Dispatch(Message);
  }
}

TWinControl* TCustomForm::ActiveControl() const {
  // The screen's active control wins when it is on this form; otherwise the control last set
  // through SetActiveControl is returned.
  TWinControl* a = Screen->ActiveControl();
  return a && ContainsControl(a) ? a : activeControl_;
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  activeControl_ = Value;
  // The control is remembered even when it cannot take the focus yet.
  if (Value && Visible() && Value->CanFocus()) Value->SetFocus();
}

TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->Parent()) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

// Message dialogs.

namespace {

// Lays the dialog out as the class library does (the message above a centred row of buttons
// 75 x 25 pixels, 8 apart), paints it on a hidden form and keeps the picture.
void PaintDialog(TShownDialog& shown) {
  // Indexed by TMsgDlgType and TMsgDlgBtn order; mtCustom uses the application's title instead of
  // the empty entry.
  static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
  static const char* const kButtons[] = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore",
                                         "&All", "N&o to All", "Yes to &All", "&Help"};
  TCustomForm* mainForm = Application->MainForm();
  TForm dialog(nullptr);
  // Constructing the dialog made it the main form when there was none, so the previous main form
  // is put back.
  Application->SetMainForm(mainForm);
  dialog.SetCaption(shown.DlgType == mtCustom ? Application->Title() : String(kCaptions[shown.DlgType]));
  dialog.Font()->SetName("MS Sans Serif");
  auto* label = new TLabel(&dialog);
  label->SetParent(&dialog);
  label->SetFont(dialog.Font());
  label->SetCaption(shown.Message);
  if (label->Width() > 400) {
    label->SetWordWrap(true);
    label->SetWidth(400);
    label->SetCaption(shown.Message);
  }
  label->SetLeft(16);
  label->SetTop(16);
  std::vector<TButton*> buttons;
  // Buttons are laid out in enum order, whatever order the set was written in.
  for (int b = mbYes; b <= mbHelp; ++b) {
    if (!shown.Buttons.Contains(static_cast<TMsgDlgBtn>(b))) continue;
    auto* button = new TButton(&dialog);
    button->SetParent(&dialog);
    button->SetFont(dialog.Font());
    button->SetCaption(kButtons[b]);
    buttons.push_back(button);
  }
  // Three buttons give 3 * 83 - 8 = 241 pixels. With a label 200 wide the form is 241 + 32 = 273
  // wide, and the row starts at x = (273 - 241) / 2 = 16.
  int rowWidth = buttons.empty() ? 0 : static_cast<int>(buttons.size()) * 83 - 8;
  int width = std::max(label->Width(), rowWidth) + 32;
  int top = label->Top() + label->Height() + 16;
  int x = (width - rowWidth) / 2;
  for (TButton* button : buttons) {
    button->SetBounds(x, top, 75, 25);
    x += 83;
  }
  // The height ends 16 below the button row, or at the top of the row when there are no buttons.
  dialog.SetBounds(0, 0, width, top + (buttons.empty() ? 0 : 25 + 16));
  dialog.HandleNeeded();
  InvalidateTree(&dialog);
  dialog.Update();
  shown.Image = GetWindowImage(dialog.Handle(), &shown.ImageWidth, &shown.ImageHeight);
}

}  // namespace

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
  static const std::pair<TMsgDlgBtn, TModalResult> kOrder[] = {
      {mbYes, mrYes},     {mbNo, mrNo},       {mbOK, mrOk},         {mbCancel, mrCancel},
      {mbAbort, mrAbort}, {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll},
      {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}};
  TModalResult result = mrNone;
  // A scripted answer is used even when it matches none of the offered buttons.
  if (!ScriptedAnswers().empty()) {
    result = ScriptedAnswers().front();
    ScriptedAnswers().pop_front();
  } else {
    // The first button in kOrder decides. mbHelp has no entry, so a dialog with only Help answers
    // mrNone.
    for (auto& [btn, res] : kOrder) {
      if (Buttons.Contains(btn)) {
        result = res;
        break;
      }
    }
  }
  // The dialog is painted and logged even when its answer was scripted.
  TShownDialog shown{Msg, DlgType, Buttons, result, 0, 0, {}};
  PaintDialog(shown);
  DialogLog().push_back(std::move(shown));
  return result;
}

void ScriptMessageDlgAnswer(TModalResult Answer) { ScriptedAnswers().push_back(Answer); }
const std::vector<TShownDialog>& ShownDialogs() { return DialogLog(); }
void ClearShownDialogs() {
  DialogLog().clear();
  // Clears the log and any answers still queued.
  ScriptedAnswers().clear();
}

void TCustomForm::GetChildren(TGetChildProc Proc, TComponent* Root) {
  TWinControl::GetChildren(Proc, Root);
  // Components without a parent are added only when the form itself is the root being streamed.
  if (Root != this) return;
  for (int i = 0; i < ComponentCount(); ++i)
    if (!Components(i)->HasParent()) Proc(Components(i));
}
