// Controls of the class library: TControl and TWinControl with their window procedure chain
// (WindowProc, WndProc, Dispatch, DefaultHandler), mouse and wheel handling, focus, and the
// drag manager (BeginDrag, drag objects, CM_DRAG messages, the "TPUtilWindow" capture window,
// drag cursors and drag images).
//
// Message routing: a windowed control's window procedure is an object instance bound to
// MainWndProc, which calls WindowProc. WindowProc starts as the control's own WndProc; code
// that wants to see a control's messages first saves WindowProc, assigns its own method and
// calls the saved one for what it passes on. WndProc handles mouse and drag details, then
// Dispatch calls the message method of the message's number; a message without one reaches
// DefaultHandler, which for a windowed control calls the window class's own procedure.
// Exceptions raised while a message is handled reach Application->HandleException.
//
// The drag manager: BeginDrag calls OnStartDrag (the control is Dragging() from then on),
// makes the drag object (a TDragControlObject unless the handler gave one), and gives the
// mouse capture to a utility window of class "TPUtilWindow" whose method is the drag
// object's MouseMsg. Mouse moves over the application become CM_DRAG messages (dmFindTarget,
// then dmDragEnter, dmDragMove, dmDragLeave) to the window under the cursor; the left button
// going up drops (dmDragLeave, then dmDragDrop to an accepting target, else dmDragCancel);
// Escape, the right button or losing the capture cancel. OnEndDrag ends every drag.
#pragma once

#include <functional>
#include <vector>

#include "vcl/component.h"
#include "vcl/graphics.h"
#include "vcl/utilwindow.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/winuser.h"

class TControl;
class TWinControl;
class TDragObject;
class TPopupMenu;
class TDragImageList;

using TCursor = Smallint;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };
// Where a control sits in its parent: docked to an edge (in the parent's client area left by
// the controls aligned before it) or filling what is left.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The shift state of a mouse message's key flags (MK_...).
TShiftState KeysToShiftState(WPARAM keys);
// The shift state of the keyboard now (GetKeyState of Shift, Control and Alt).
TShiftState KeyboardStateToShiftState();

// What CM_DRAG carries in LParam (WParam is the TDragMessage).
struct TDragRec {
  TPoint Pos;              // screen coordinates
  TDragObject* Source = nullptr;
  void* Target = nullptr;  // a TControl, or nil
  bool Docking = false;
};

// The class library's grid cell coordinates and cell ranges.
struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// Drag images shown under the cursor while dragging. The stand-in keeps where and whether the
// image is shown instead of drawing it.
class TDragImageList : public TObject {
 public:
  // Starts showing the image over window at (X, Y) in its client coordinates.
  bool BeginDrag(HWND Window, int X, int Y);
  bool DragMove(int X, int Y);
  bool EndDrag();
  void ShowDragImage();
  void HideDragImage();
  // Between BeginDrag and EndDrag.
  bool Dragging() const { return dragging_; }
  // Dragging and not hidden.
  bool Visible() const { return dragging_ && visible_; }
  HWND DragWindow() const { return window_; }
  // The image's position in screen coordinates.
  TPoint DragPosition() const { return pos_; }

 private:
  bool dragging_ = false;
  bool visible_ = false;
  HWND window_ = nullptr;
  TPoint pos_;
};

// What is being dragged. The drag manager keeps the current one in DragObject() while a drag
// runs; its capture window (class "TPUtilWindow") sends its messages to MouseMsg.
class TDragObject : public TObject {
  KUV_CLASS(TDragObject, TObject)
 public:
  TDragObject() = default;
  ~TDragObject() override;

  TControl* DragTarget() const { return dragTarget_; }
  void SetDragTarget(TControl* Value) { dragTarget_ = Value; }
  HWND DragHandle() const { return dragHandle_; }
  void SetDragHandle(HWND Value) { dragHandle_ = Value; }
  TPoint DragPos() const { return dragPos_; }
  void SetDragPos(TPoint Value) { dragPos_ = Value; }
  TPoint DragTargetPos() const { return dragTargetPos_; }
  void SetDragTargetPos(TPoint Value) { dragTargetPos_ = Value; }
  bool Dropped() const { return dropped_; }
  bool Cancelling() const { return cancelling_; }

  virtual TCursor GetDragCursor(bool Accepted, int X, int Y);
  virtual TDragImageList* GetDragImages() { return nullptr; }
  virtual void HideDragImage();
  virtual void ShowDragImage();
  // Called when the drag ends: Target is the control dropped on (nil when cancelled).
  virtual void Finished(TObject* Target, int X, int Y, bool Accepted);
  // The capture window's method.
  void MouseMsg(TMessage& Msg);

 private:
  friend void DragDone(bool Drop);
  TControl* dragTarget_ = nullptr;
  HWND dragHandle_ = nullptr;
  TPoint dragPos_;
  TPoint dragTargetPos_;
  bool dropped_ = false;
  bool cancelling_ = false;
};

// Drags a control: the drag cursor and images come from the control, and its OnEndDrag is
// raised when the drag ends.
class TBaseDragControlObject : public TDragObject {
  KUV_CLASS(TBaseDragControlObject, TDragObject)
 public:
  explicit TBaseDragControlObject(TControl* AControl) : control_(AControl) {}
  TControl* Control() const { return control_; }
  void SetControl(TControl* Value) { control_ = Value; }
  void Finished(TObject* Target, int X, int Y, bool Accepted) override;

 private:
  TControl* control_;
};

class TDragControlObject : public TBaseDragControlObject {
  KUV_CLASS(TDragControlObject, TBaseDragControlObject)
 public:
  using TBaseDragControlObject::TBaseDragControlObject;
  TCursor GetDragCursor(bool Accepted, int X, int Y) override;
  TDragImageList* GetDragImages() override;
  void HideDragImage() override;
  void ShowDragImage() override;
};

// The drag in progress: its object, the control that started it, and the capture window.
TDragObject* DragObject();
TControl* DragControl();
HWND DragCaptureWindow();
// Moves the drag to a screen point: finds the target and sends it CM_DRAG messages.
void DragTo(const TPoint& Pos);
// Ends the drag: a drop on an accepting target when Drop, a cancel otherwise.
void DragDone(bool Drop);

// The windowed control of this application (and process) under a screen point, or nil.
TWinControl* FindVCLWindow(const TPoint& Pos);
// The control of this process that owns a window, or nil.
TWinControl* FindControl(HWND Handle);
// The control (windowed or not) under a screen point, or nil.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);

// A visual component: position in its parent, visibility, cursors, font, mouse and drag
// events, and the message chain through WindowProc.
class TControl : public TComponent {
  KUV_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* AParent);
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  // A control read from a form file inside a windowed control becomes its child.
  void SetParentComponent(TComponent* Value) override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int Value) { SetBounds(Value, top_, width_, height_); }
  void SetTop(int Value) { SetBounds(left_, Value, width_, height_); }
  void SetWidth(int Value) { SetBounds(left_, top_, Value, height_); }
  void SetHeight(int Value) { SetBounds(left_, top_, width_, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  // Docking in the parent; setting it lets the parent lay its children out again.
  TAlign Align() const { return align_; }
  virtual void SetAlign(TAlign Value);
  // Brings the control to the top of its siblings (a form: of the screen's windows).
  virtual void BringToFront();
  // The menu shown when the control is clicked with the right button (the parent's when nil).
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* Value);
  Integer HelpContext() const { return helpContext_; }
  void SetHelpContext(Integer Value) { helpContext_ = Value; }
  // Controls have no frame here: the client area is the whole control.
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }
  TRect ClientRect() const { return Rect(0, 0, width_, height_); }
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(const TPoint& Point) const;
  TPoint ScreenToClient(const TPoint& Point) const;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool Value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value) { cursor_ = Value; }
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor Value) { dragCursor_ = Value; }
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode Value) { dragMode_ = Value; }
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  // The background colour the control paints (default clWindow).
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  const String& Caption() const { return text_; }
  void SetCaption(const String& Value) { SetText(Value); }
  virtual String GetText() const { return text_; }
  virtual void SetText(const String& Value);
  // The accumulated wheel rotation not yet turned into whole notches.
  int WheelAccumulator() const { return wheelAccumulator_; }
  void SetWheelAccumulator(int Value) { wheelAccumulator_ = Value; }
  // Mouse capture for this control's window (or its parent's for a non-windowed control).
  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  // The message chain.
  TWndMethod WindowProc;
  virtual void WndProc(TMessage& Message);
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);
  // Calls WindowProc with the message and returns its result.
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

  // Dragging.
  // Starts a drag of this control. Immediate: at once; otherwise once the mouse moved
  // Threshold pixels (negative: Mouse->DragThreshold()).
  void BeginDrag(bool Immediate, int Threshold = -1);
  bool Dragging() const;
  void EndDrag(bool Drop);
  virtual TDragImageList* GetDragImages() { return nullptr; }
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(TObject* Target, int X, int Y);

  void Invalidate();
  virtual void Repaint() { Invalidate(); }

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnClick;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  // After the control's size changed (and its children were aligned again).
  TNotifyEvent OnResize;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Called after the size changed: OnResize.
  virtual void Resize();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  // The wheel: OnMouseWheel, then whole notches to DoMouseWheelDown/Up. True when handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
  // The default handling of CM_DRAG: finds the target, raises the drag events.
  void CMDrag(TMessage& Message);
  void DoDragMsg(TMessage& Message);
  void CMMouseWheel(TMessage& Message);
  // Called when the bounds change (after the window, if any, was moved).
  virtual void BoundsChanged() {}
  // Called after the font changed: repaints (windowed controls also pass the font on to their
  // window with WM_SETFONT).
  virtual void FontChanged();
  // Whether the control takes the capture while a mouse button is down.
  bool captureMouse_ = true;

 private:
  friend class TWinControl;
  void MouseButtonMessage(TMessage& Message, TMouseButton Button, bool Down);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  TCursor cursor_ = crDefault;
  TCursor dragCursor_ = crDrag;
  TDragMode dragMode_ = dmManual;
  TFont* font_;
  TColor color_ = clWindow;
  String text_;
  int wheelAccumulator_ = 0;
  TAlign align_ = alNone;
  TPopupMenu* popupMenu_ = nullptr;
  Integer helpContext_ = 0;
};

// What a windowed control's window is created with.
struct TCreateParams {
  String Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  // The window class: its name and, for controls built on a system class ("EDIT"), that
  // class's procedure, which becomes the control's default handler.
  String WinClassName;
  String SubClassName;
};

// A control with a window: child controls, a lazily created handle, focus and keys.
class TWinControl : public TControl {
  KUV_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The window, created (with its parents') on first use.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  void DestroyHandle();
  void RecreateWnd();
  // The window's own procedure (the object instance bound to MainWndProc).
  WNDPROC ObjectInstance() const { return objectInstance_; }
  // The procedure of the window class; messages without a method end there.
  WNDPROC DefWndProc() const { return defWndProc_; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // Form files store the child controls that the root owns inside their parent.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;
  TControl* Controls(int Index) const { return controls_.at(static_cast<size_t>(Index)); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // The child control (visible; enabled unless AllowDisabled) under a client point.
  TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = true);
  // Lays the aligned children out in the client area: the top and bottom ones (in the order
  // of their Top), then the left and right ones (in the order of their Left), then the
  // client-aligned ones in what is left.
  void Realign();
  void BringToFront() override;
  bool ContainsControl(const TControl* Control) const;

  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool Value) { tabStop_ = Value; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetVisible(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetParent(TWinControl* AParent) override;
  TPoint ClientOrigin() const override;
  String GetText() const override;
  void SetText(const String& Value) override;

  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  // The window procedure: WindowProc, with exceptions handed to the application.
  void MainWndProc(TMessage& Message);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

 protected:
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // After the window exists (children's windows are created here).
  virtual void CreateHandle();
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void Paint() {}
  // Paints the window on a device context: Paint here; TCustomControl paints on its canvas.
  virtual void PaintWindow(HDC DC);
  // Paints the visible non-windowed children (labels) over the window, each with the
  // context's origin at its top-left corner.
  void PaintControls(HDC DC);
  void FontChanged() override;
  void WMPaint(TMessage& Message);
  void WMSetCursor(TMessage& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);
  void UpdateWindowBounds();
  // The area that aligned children share (the client area; a page control leaves its tabs).
  virtual TRect AlignRect() { return ClientRect(); }
  static TWinControl* PreviewForm(TWinControl* Control);

 private:
  friend class TControl;
  friend LRESULT InitWndProc(HWND, UINT, WPARAM, LPARAM);
  HWND handle_ = nullptr;
  WNDPROC objectInstance_ = nullptr;
  WNDPROC defWndProc_ = nullptr;
  std::vector<TControl*> controls_;
  bool tabStop_ = false;
  bool destroyingHandle_ = false;
  bool aligning_ = false;
};

// A canvas drawing on a control: while the control paints it has the paint's device context;
// used at other times it takes one of the control's window (for a non-windowed control, its
// parent's, with the origin at the control's corner) and keeps it until FreeHandle.
class TControlCanvas : public TCanvas {
  KUV_CLASS(TControlCanvas, TCanvas)
 public:
  explicit TControlCanvas(TControl* AControl) : control_(AControl) {}
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  // Releases a device context that the canvas took itself.
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_;
  HWND ownWindow_ = nullptr;
  HDC ownDC_ = nullptr;
};

// A windowed control drawn by the class library (grids, panels) on its Canvas in Paint.
class TCustomControl : public TWinControl {
  KUV_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_; }

 protected:
  void PaintWindow(HDC DC) override;

 private:
  TControlCanvas* canvas_;
};

// A control without a window (labels), painted by its parent on its Canvas in Paint.
class TGraphicControl : public TControl {
  KUV_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_; }
  // Called by the parent while it paints, with the canvas on the parent's context.
  void PaintOn(HDC DC);

 protected:
  virtual void Paint() {}

 private:
  TControlCanvas* canvas_;
};

using TWinControlClass = TClass;
