// TkuvController: the non-visual component that gives one windowed control its data-transfer
// behaviour. Attached to a control (Control), it sits in front of the control's window
// procedure, turns the edit messages and the package's query messages into calls of its
// virtual operations, starts drags from the control, accepts drops onto it, and keeps the
// control's formats.
//
// Owned by the form it is placed on. Everything runs on the main thread; OLE calls the data
// object, drop source and drop target back on it, also re-entrantly while DoDragDrop runs.
#pragma once

#include <functional>

#include "com/unknown.h"
#include "ole/ole2.h"
#include "transfer/format.h"
#include "transfer/paste_special_dlg.h"
#include "vcl/controls.h"
#include "vcl/graphics.h"
#include "win/messages.h"

class TkuvController;

enum TkuvControllerOption : uint8_t {
  coCopy,
  coDelete,
  coPaste,
  coSource,
  coSourceOleCopy,
  coSourceOleMove,
  coSourceOleLink,
  coSourceVclCopy,
  coSourceVclMove,
  coSourceVclLink,
  coTarget,
  coTargetOleCopy,
  coTargetOleMove,
  coTargetOleLink,
  coTargetVclCopy,
  coTargetVclMove,
  coTargetVclLink,
  coTargetScroll,
  coTargetFeedback
};
using TkuvControllerOptions = TSet<TkuvControllerOption>;
extern const TEnumInfo TkuvControllerOptionInfo;

// Every option except the four link effects.
constexpr uint32_t kuvDefaultOptions = 449983;

enum TkuvScrollDirection : uint8_t { sdLeft, sdUp, sdRight, sdDown };
using TkuvScrollDirections = TSet<TkuvScrollDirection>;

using TkuvFlushClipboardEvent =
    std::function<void(TObject* Sender, const ComPtr<IUnknown>& Snapshot, bool& FlushClipboard)>;

// The package's messages: CM_BASE + 1848 and up.
constexpr UINT ZvCanCopy = CM_BASE + 1848;
constexpr UINT ZvCanCut = CM_BASE + 1849;
constexpr UINT ZvCanPaste = CM_BASE + 1850;
constexpr UINT ZvCanDelete = CM_BASE + 1851;
constexpr UINT ZvCanSelectAll = CM_BASE + 1852;
constexpr UINT ZvPasteSpecial = CM_BASE + 1857;
constexpr UINT ZvGetGridFunc = CM_BASE + 1867;
constexpr UINT ZvGetPasteErrors = CM_BASE + 1868;
constexpr UINT ZvFreePasteErrors = CM_BASE + 1869;
constexpr UINT ZvDeferFreePasteErrors = CM_BASE + 1870;
constexpr UINT ZvFindController = CM_BASE + 1871;

class TkuvController : public TComponent {
  KUV_CLASS(TkuvController, TComponent)
 public:
  explicit TkuvController(TComponent* AOwner);
  ~TkuvController() override;
  // Creates the formats collection with CreateFormats, so that a descendant's override runs.
  void AfterConstruction() override;

  // ---- virtual operations, in slot order ----
  virtual HRESULT DataObject_GetData(const FORMATETC& FormatEtc, STGMEDIUM& Medium, TkuvKind Kind);
  virtual HRESULT DataObject_GetDataHere(const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                         TkuvKind Kind);
  virtual HRESULT DataObject_QueryGetData(const FORMATETC& FormatEtc, TkuvKind Kind);
  virtual HRESULT DataObject_GetCanonicalFormatEtc(const FORMATETC& FormatEtc,
                                                   FORMATETC& FormatEtcOut, TkuvKind Kind);
  virtual HRESULT DataObject_EnumFormatEtc(ComPtr<IEnumFORMATETC>& Enum, TkuvKind Kind);
  virtual HRESULT DropSource_QueryContinueDrag(bool EscapePressed, Integer KeyState);
  virtual HRESULT DropSource_GiveFeedback(Integer Effect);
  virtual HRESULT DropTarget_DragEnter(const ComPtr<IDataObject>& DataObject, Integer KeyState,
                                       const TPoint& Pt, Integer& Effect);
  virtual HRESULT IDropTarget_DragOver(Integer KeyState, const TPoint& Pt, Integer& Effect);
  virtual HRESULT IDropTarget_DragLeave();
  virtual HRESULT DropTarget_Drop(const ComPtr<IDataObject>& DataObject, Integer KeyState,
                                  const TPoint& Pt, Integer& Effect);
  virtual bool CanCopy();
  virtual bool CanDelete();
  virtual bool CanFlushClipboard();
  virtual bool CanPaste();
  virtual bool CanPickUp(const TPoint& Pt);
  virtual bool CanRedo();
  virtual bool CanSelectAll();
  virtual bool CanUndo();
  virtual bool Copy();
  virtual TkuvFormats* CreateFormats();
  virtual TDragObject* CreateTargetDragObject();
  virtual TkuvFormatClass CustomizableFormatClass(TkuvDirection Direction);
  virtual void Cut();
  virtual void Delete();
  virtual void DoBeforeLeftButtonDown(TShiftState Shift, Integer X, Integer Y);
  virtual TCursor DragCursor(Integer Effect);
  virtual bool DragDone(bool Drop);
  virtual bool DragDrop(TObject* Source, Integer X, Integer Y);
  virtual void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
  virtual bool DragTo(const TPoint& Pt);
  virtual Integer ExecutePasteSpecial(const ComPtr<IDataObject>& DataObject);
  virtual TClass GetControlClass() = 0;
  virtual ComPtr<IUnknown> GetData(TkuvKind Kind) = 0;
  virtual void GetDefaultFormats(TkuvDirection Direction, TStrings* List) = 0;
  virtual void GiveFeedback(Integer Effect);
  virtual void KeepDragOrigin();
  virtual void LeftButtonDown(TShiftState Shift, const TPoint& Pt);
  virtual void Paste(bool PasteSpecial);
  virtual void Redo();
  virtual void ReleaseSnapshot();
  virtual void ScrollTest(const TPoint& Pt);
  virtual void SelectAll();
  virtual void SetControl(TWinControl* Value);
  virtual void SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) = 0;
  virtual void TargetFeedback(TDragState State, bool Accept, const TPoint& Pt);
  virtual void Undo();
  virtual void WndProc(TMessage& Message);

  // ---- formats ----
  TkuvFormatList* FormatList(TkuvDirection Direction) const { return Formats()->FormatList(Direction); }
  TkuvFormatList* FormatList(TkuvKind Kind) const { return Formats()->FormatList(Kind); }
  // Adds the class names to List; with the classes as item objects unless designing.
  void PopulateList(TStrings* List, const std::vector<TClass>& FormatClasses);
  // The class reference a default-format list carries as an item object, and back.
  static TObject* ClassToObject(TClass FormatClass);
  static TClass ObjectToClass(TObject* Object);
  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

  // ---- clipboard ----
  // Matches the formats DataObject offers against FormatList(Kind); the first acceptable
  // format (or all, with All) is appended to List in the list's order.
  bool AcceptableDataObject(const ComPtr<IDataObject>& DataObject, TkuvKind Kind, bool All,
                            bool VclTag, TkuvFormatList* List);
  void FlushClipboard();
  const ComPtr<IUnknown>& Snapshot() const { return snapshot_; }
  TkuvFormatList* AcceptableList() const { return acceptable_; }

  // ---- drop effects ----
  // A control that takes no input (disabled, or read-only) offers no move and accepts nothing.
  Integer DropEffectsSource(bool Vcl) const;
  Integer DropEffectsTarget(bool Vcl) const;
  // Whether the control may be changed by paste, cut, delete and drops: it and its parents are
  // enabled, and it is not read-only (a published Boolean ReadOnly property that is true).
  bool ControlTakesInput() const;

  // ---- drag source ----
  void OleDragDrop();
  TPoint CursorPos() const;
  void DragCaptureSetHook(HWND Wnd);
  void DragCaptureWndMethod(TMessage& Message);
  void HoverTimerOnTimer(TObject* Sender);
  void ControlOnStartDrag(TObject* Sender, TDragObject*& DragObject);
  void ControlOnEndDrag(TObject* Sender, TObject* Target, Integer X, Integer Y);

  // ---- drop target ----
  void RegisterTarget();
  void RevokeTarget();
  bool TargetRegistered() const { return static_cast<bool>(dropTarget_); }
  // The answer of the control's CM_DRAG handling (a control for dmFindTarget, hence LRESULT).
  LRESULT DragMessage(TDragMessage Msg, void* Target, const TPoint& Pt);
  void FreeTargetDragObject();
  void SetScrollDirections(TkuvScrollDirections Value);
  TkuvScrollDirections ScrollDirections() const { return scrollDirections_; }
  void ScrollTimerOnTimer(TObject* Sender);
  TDragObject* TargetDragObject() const { return targetDragObject_; }

  // ---- hooks ----
  // Several controllers may hook one control: messages pass through the most recently
  // attached first, and detaching in any order keeps the chain whole. The most recently
  // attached controller with coTarget is the control's drop target.
  void ControlSetHook();
  void ControlRemoveHook();
  // The controller that is the drop target of Control among those hooked to it, or nil.
  static TkuvController* DropTargetHolder(const TWinControl* Control);

  // ---- properties ----
  TWinControl* Control() const { return control_; }
  bool DragImmediate() const { return dragImmediate_; }
  void SetDragImmediate(bool Value) { dragImmediate_ = Value; }
  Integer DragThreshold() const { return dragThreshold_; }
  void SetDragThreshold(Integer Value) { dragThreshold_ = Value; }
  TBrush* FeedbackBrush() const { return feedbackBrush_; }
  void SetFeedbackBrush(TBrush* Value);
  // Created by the after-construction step; a controller made with new and never completed
  // creates it on first use.
  TkuvFormats* Formats() const { return formats_ ? formats_ : EnsureFormats(); }
  void SetFormats(TkuvFormats* Value);
  TkuvControllerOptions Options() const { return options_; }
  void SetOptions(TkuvControllerOptions Value);
  TkuvPasteSpecialDlg* PasteSpecialDlg() const { return pasteSpecialDlg_; }
  void SetPasteSpecialDlg(TkuvPasteSpecialDlg* Value);
  TCursor PickCursor() const { return pickCursor_; }
  void SetPickCursor(TCursor Value) { pickCursor_ = Value; }
  Integer PickCursorHoverTime() const { return pickCursorHoverTime_; }
  void SetPickCursorHoverTime(Integer Value) { pickCursorHoverTime_ = Value; }
  Cardinal ScrollDelay() const { return scrollDelay_; }
  void SetScrollDelay(Cardinal Value) { scrollDelay_ = Value; }
  Cardinal ScrollInterval() const { return scrollInterval_; }
  void SetScrollInterval(Cardinal Value) { scrollInterval_ = Value; }
  bool MoveDeletesFirst() const { return moveDeletesFirst_; }

  TMouseEvent OnBeforeLeftButtonDown;
  TkuvFlushClipboardEvent OnFlushClipboard;

  // The published properties every concrete controller shows, in order.
  template <class T>
  static void PublishController(TPublisher<T>& p);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Passes a message the controller does not handle to the control's own window procedure.
  void DefaultHandler(TMessage& Message);
  void SetMoveDeletesFirst(bool Value) { moveDeletesFirst_ = Value; }
  // Called by SetData for a drop that wrote nothing into the control: the drop does not
  // count, and the source of a move keeps its data.
  void DropWroteNothing() { dropWroteNothing_ = true; }

  // Message methods.
  void WMSetSel(TMessage& Message);
  void EMCanUndo(TMessage& Message);
  void EMUndo(TMessage& Message);
  void WMCut(TMessage& Message);
  void WMCopy(TMessage& Message);
  void WMPaste(TMessage& Message);
  void WMClear(TMessage& Message);
  void EMRedo(TMessage& Message);
  void EMCanRedo(TMessage& Message);
  void ZvCanCopyMsg(TMessage& Message);
  void ZvCanCutMsg(TMessage& Message);
  void ZvCanPasteMsg(TMessage& Message);
  void ZvCanDeleteMsg(TMessage& Message);
  void ZvCanSelectAllMsg(TMessage& Message);
  void ZvPasteSpecialMsg(TMessage& Message);
  void ZvFindControllerMsg(TMessage& Message);
  // Dispatches to the message methods above; false when none handles the message.
  virtual bool DispatchMessage(TMessage& Message);

 private:
  friend class TkuvOutDataObject;
  friend class TkuvScrollTimer;
  friend class TkuvHoverTimer;

  TkuvFormats* EnsureFormats() const;
  // Registers the drop target with the controller that should hold it and revokes it from
  // the others hooked to the same control.
  static void UpdateDropTargets(TWinControl* Control);
  // Whether this controller follows the drag that the control has just started.
  bool FollowsStartedDrag() const;
  void SetCursorTest(TMessage& Message);
  void CMDragProcess(TMessage& Message);
  bool IsTargetDragSource(TObject* Source) const;

  TkuvFormatList* acceptable_ = nullptr;
  TWinControl* control_ = nullptr;
  HWND captureWnd_ = nullptr;
  Integer dragThreshold_ = -1;
  TBrush* feedbackBrush_ = nullptr;
  TkuvFormats* formats_ = nullptr;
  ComPtr<IDropTarget> dropTarget_;
  TCursor savedDragCursor_ = crDrag;
  TWndMethod savedWindowProc_;
  WNDPROC captureWndProc_ = nullptr;
  WNDPROC captureHookProc_ = nullptr;
  TEndDragEvent savedOnEndDrag_;
  TStartDragEvent savedOnStartDrag_;
  bool hooked_ = false;
  bool followingDrag_ = false;
  // Set by DragDrop when an OLE drop wrote data into the control.
  bool targetDropInserted_ = false;
  bool dropWroteNothing_ = false;
  TkuvPasteSpecialDlg* pasteSpecialDlg_ = nullptr;
  TCursor pickCursor_ = crDrag;
  Integer pickCursorHoverTime_ = 200;
  Cardinal scrollDelay_ = 200;
  Cardinal scrollInterval_ = 50;
  ComPtr<IUnknown> snapshot_;
  ComPtr<IDataObject> dropDataObject_;
  TDragControlObject* targetDragObject_ = nullptr;
  TControl* targetDragControl_ = nullptr;
  bool moveDeletesFirst_ = false;
  bool dragImmediate_ = true;
  bool captureActive_ = false;
  TkuvControllerOptions options_ = TkuvControllerOptions::FromInt(kuvDefaultOptions);
  bool returnToVcl_ = false;
  TkuvScrollDirections scrollDirections_;
  bool feedbackShown_ = false;
};

// The controller attached to Control (ZvFindController), or nil; nil for non-controls.
TkuvController* FindController(TObject* Control);
// For controls with their own OnDragOver / OnDragDrop handlers.
void AutoDragOver(TObject* Sender, TObject* Source, Integer X, Integer Y, TDragState State,
                  bool& Accept);
bool AutoDragDrop(TObject* Sender, TObject* Source, Integer X, Integer Y);
// Reduces the allowed DROPEFFECT bits in Effect to the one effect the keys ask for (or 0).
void KeyStateToDropEffect(Integer KeyState, Integer& Effect);

// ---- the unit's process-wide state ----
// The tag format of this process (nil until the first controller is created at run time).
TkuvTagFormat* kuvTagFormat();
// The data object a controller of this process last placed on the clipboard, or nil.
class TkuvOutDataObject;
TkuvOutDataObject* kuvClipboardDataObject();
// Starts the unit (OleInitialize) and shuts it down; the package's load and unload call them.
void kuvCntrrInitialize();
void kuvCntrrFinalize();

template <class T>
void TkuvController::PublishController(TPublisher<T>& p) {
  p.ObjectProp("Control", &TkuvController::Control, &TkuvController::SetControl);
  p.BoolProp("DragImmediate", &TkuvController::DragImmediate, &TkuvController::SetDragImmediate)
      .Default(true);
  p.IntProp("DragThreshold", &TkuvController::DragThreshold, &TkuvController::SetDragThreshold)
      .Default(-1);
  p.ObjectProp("FeedbackBrush", &TkuvController::FeedbackBrush, &TkuvController::SetFeedbackBrush);
  p.ObjectProp("Formats", &TkuvController::Formats, &TkuvController::SetFormats);
  p.SetProp("Options", &TkuvController::Options, &TkuvController::SetOptions,
            TkuvControllerOptionInfo)
      .Default(TkuvControllerOptions::FromInt(kuvDefaultOptions));
  p.ObjectProp("PasteSpecialDlg", &TkuvController::PasteSpecialDlg,
               &TkuvController::SetPasteSpecialDlg);
  p.IntProp("PickCursor", &TkuvController::PickCursor, &TkuvController::SetPickCursor)
      .Default(crDrag);
  p.IntProp("PickCursorHoverTime", &TkuvController::PickCursorHoverTime,
            &TkuvController::SetPickCursorHoverTime)
      .Default(200);
  p.IntProp("ScrollDelay", &TkuvController::ScrollDelay, &TkuvController::SetScrollDelay)
      .Default(200);
  p.IntProp("ScrollInterval", &TkuvController::ScrollInterval, &TkuvController::SetScrollInterval)
      .Default(50);
}
