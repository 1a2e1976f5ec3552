// The application, the screen, the mouse, forms and message dialogs.
//
// `Application`, `Screen` and `Mouse` are the process's single instances, made on first use.
// `Application->ProcessMessages()` runs the message loop until nothing is left to do: posted
// messages, the simulated input script (win/input.h), paint requests and due timers. Key
// messages are first offered to the capture window (or the control they are for) as CN_KEYDOWN
// / CN_KEYUP, as the class library does, so that a drag's capture window sees Escape.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "vcl/controls.h"

class TCustomForm;
class TMainMenu;

// The designer of a form under design: told of every component inserted into or removed from
// the form, so that it can keep its selection and its windows up to date.
class IDesignerNotify {
 public:
  virtual ~IDesignerNotify() = default;
  virtual void Notification(TPersistent* AnObject, TOperation Operation) = 0;
};

// A user-facing report of an exception, as ShowException recorded it.
struct TShownException {
  String ClassName;
  String Message;
};

class TApplication : public TComponent {
  KUV_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // The application's hidden window.
  HWND Handle();
  const String& Title() const { return title_; }
  void SetTitle(const String& Value) { title_ = Value; }

  // Delivers messages, input and timers until idle, then lets the visible forms update
  // their actions (Idle).
  void ProcessMessages();
  // What the application does when its message loop has nothing left: the actions of
  // every visible form's action lists, menu and tool bars update themselves.
  void Idle();
  // Takes and delivers one message; false when there was none.
  bool ProcessMessage();
  // Delivers one message, or waits until one arrives from outside the process (a
  // connection the loop serves) when none is there.
  void HandleMessage();
  // Runs the termination procedures (in the order they were added); when all allow it, the
  // application is terminated. Returns whether it is.
  bool Terminate();
  bool Terminated() const { return terminated_; }
  // Procedures called when the application is about to terminate; false refuses.
  void AddTerminateProc(std::function<bool()> Proc);
  // Number of termination procedures installed.
  size_t TerminateProcCount() const { return terminateProcs_.size(); }
  bool CallTerminateProcs();

  // Call from within a catch handler: EAbort is ignored, OnException gets the rest when
  // assigned, else ShowException.
  void HandleException(TObject* Sender);
  // Records what a user would be shown and, with PrintExceptions, prints it to stderr.
  void ShowException(const std::exception& E);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;
  const std::vector<TShownException>& ShownExceptions() const { return shown_; }
  void ClearShownExceptions() { shown_.clear(); }
  // Command-line tools print shown exceptions.
  bool PrintExceptions = false;

  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* Value) { mainForm_ = Value; }

 private:
  bool IsKeyMsg(MSG& Msg);
  HWND handle_ = nullptr;
  String title_;
  bool terminated_ = false;
  std::vector<std::function<bool()>> terminateProcs_;
  std::vector<TShownException> shown_;
  TCustomForm* mainForm_ = nullptr;
};

class TScreen : public TComponent {
  KUV_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* AOwner);

  // The cursor shown over the whole application; crDefault lets each control choose.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value);
  // The cursor table: a missing entry gives the crDefault cursor; setting 0 removes one
  // (a standard cursor goes back to its standard image).
  HCURSOR Cursors(int Index) const;
  void SetCursors(int Index, HCURSOR Handle);
  // Whether the table has its own entry for Index.
  bool HasCursor(int Index) const { return cursors_.count(Index) != 0; }
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* Value) { activeControl_ = Value; }
  int PixelsPerInch() const { return 96; }
  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int Index) const { return forms_.at(static_cast<size_t>(Index)); }

 private:
  friend class TCustomForm;
  void LoadStandardCursor(int Index);
  TCursor cursor_ = crDefault;
  std::map<int, HCURSOR> cursors_;
  TWinControl* activeControl_ = nullptr;
  std::vector<TCustomForm*> forms_;
};

class TMouse {
 public:
  // Lines per wheel notch; -1 scrolls a page per notch (the system setting). Default 3.
  int WheelScrollLines() const { return wheelScrollLines_; }
  void SetWheelScrollLines(int Value) { wheelScrollLines_ = Value; }
  // Pixels the mouse must move before a non-immediate drag starts. Default 5.
  int DragThreshold() const { return dragThreshold_; }
  void SetDragThreshold(int Value) { dragThreshold_ = Value; }
  TPoint CursorPos() const;
  HWND Capture() const { return GetCapture(); }

 private:
  int wheelScrollLines_ = 3;
  int dragThreshold_ = 5;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// A top-level window holding controls, painted in its Color (clBtnFace), with a caption bar
// that the window system draws from its Caption.
//
// Life: OnCreate runs once construction is complete (AfterConstruction), OnDestroy when the
// form goes (from Release, before any of it is torn down; otherwise from the destructor, when
// only the form's own base parts are left). Close asks OnCloseQuery, then OnClose with the
// action caHide: caHide hides the form, caFree releases it (freed by the message loop, after
// the message being handled), caNone keeps it. Sizes: every change of size first asks the
// form for its tracking limits (WM_GETMINMAXINFO with a MINMAXINFO) and keeps within them.
class TCustomForm : public TWinControl {
  KUV_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  void AfterConstruction() override;
  TWinControl* ActiveControl() const;
  void SetActiveControl(TWinControl* Value);
  void Close();
  // Frees the form once the message loop takes the CM_RELEASE this posts.
  void Release();
  // Shows the form and brings it to the front.
  void Show();
  void SetVisible(bool Value) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void BringToFront() override;
  // The form sees the keys of its controls first (OnKeyDown, OnKeyPress; a key set to 0 goes
  // no further).
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool Value) { keyPreview_ = Value; }
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons Value) { borderIcons_ = Value; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle Value) { borderStyle_ = Value; }
  void Dispatch(TMessage& Message) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // The form's menu bar, or nil.
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* Value);
  // A key with shift state for the form's menu and action lists, before the focused control
  // sees it: OnShortCut first, then the menu, then the action lists the form owns. True
  // when the key was used.
  virtual bool IsShortCut(Word Key, TShiftState Shift);
  // Updates the action lists the form owns, then the actions of its menu and tool bars.
  virtual void UpdateActions();
  std::function<void(Word Key, TShiftState Shift, bool& Handled)> OnShortCut;
  // The designer of the form while it is designed, or nil; it hears of the form's components.
  IDesignerNotify* Designer() const { return designer_; }
  void SetDesigner(IDesignerNotify* Value) { designer_ = Value; }
  // Child controls, then the components the form owns that have no parent of their own
  // (controllers, timers), as form files store them.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

  // Sends WM_PAINT now to the form and every windowed control on it that needs painting.
  void Update();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void PaintWindow(HDC DC) override;
  virtual bool CloseQuery();
  virtual void DoClose(TCloseAction& Action);
  void DoCreate();
  void DoDestroy();
  // The default tracking limits: 112 x 27 up to the screen's size plus a frame.
  virtual void WMGetMinMaxInfo(TMessage& Message);

 private:
  TWinControl* activeControl_ = nullptr;
  TMainMenu* menu_ = nullptr;
  IDesignerNotify* designer_ = nullptr;
  bool keyPreview_ = false;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TFormBorderStyle borderStyle_ = bsSizeable;
  bool destroyCalled_ = false;
  bool releasing_ = false;
};

class TForm : public TCustomForm {
  KUV_CLASS(TForm, TCustomForm)
 public:
  using TCustomForm::TCustomForm;
};

// The form a control is on, or nil.
TCustomForm* GetParentForm(TControl* Control);

// Accessors for the single instances, usable as `Application->ProcessMessages()`.
template <class T>
struct TSingletonRef {
  T* (*get)();
  T* operator->() const { return get(); }
  operator T*() const { return get(); }
};
TApplication* GetApplication();
TScreen* GetScreen();
TMouse* GetMouse();
inline const TSingletonRef<TApplication> Application{&GetApplication};
inline const TSingletonRef<TScreen> Screen{&GetScreen};
inline const TSingletonRef<TMouse> Mouse{&GetMouse};

// Message dialogs. The stand-in shows nothing on a screen: it records each dialog with the
// picture a user would see (a form with the type's caption, the message and a row of
// buttons) and answers with the next scripted answer, or with its first button when none is
// scripted.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

struct TShownDialog {
  String Message;
  TMsgDlgType DlgType;
  TMsgDlgButtons Buttons;
  TModalResult Result;
  // The dialog as painted (GetWindowImage), row by row.
  int ImageWidth = 0;
  int ImageHeight = 0;
  std::vector<COLORREF> Image;
};
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// Queues the answer of the next dialog.
void ScriptMessageDlgAnswer(TModalResult Answer);
const std::vector<TShownDialog>& ShownDialogs();
void ClearShownDialogs();
