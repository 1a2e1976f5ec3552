/*
 * Adapts the generic controller to any windowed control by turning each hook into a call of an
 * application event. Queries start from false or null, so with no handler assigned nothing is
 * enabled, picked up or supplied, and commands and incoming data are dropped. Copy, delete and
 * paste must pass the base controller's own check before the application is asked; redo, select
 * all and undo depend on the application alone. Publish lists the events by name so they are
 * streamed with the form.
 */
#include "transfer/win_control.h"

#include "rtl/strings.h"

TkuvWinControl::TkuvWinControl(TComponent* AOwner) : TkuvController(AOwner) {}

// Base controller properties are registered first; the two events declared on TkuvController are
// published here by member pointer alongside this class's own.
void TkuvWinControl::Publish(TPublisher<TkuvWinControl>& p) {
  PublishController(p);
  p.EventProp("OnBeforeLeftButtonDown", &TkuvController::OnBeforeLeftButtonDown,
              &TkuvController::OnBeforeLeftButtonDown);
  p.EventProp("OnExecuteAction", &TkuvWinControl::OnExecuteAction, &TkuvWinControl::OnExecuteAction);
  p.EventProp("OnFlushClipboard", &TkuvController::OnFlushClipboard,
              &TkuvController::OnFlushClipboard);
  p.EventProp("OnGetDataOut", &TkuvWinControl::OnGetDataOut, &TkuvWinControl::OnGetDataOut);
  p.EventProp("OnPickTest", &TkuvWinControl::OnPickTest, &TkuvWinControl::OnPickTest);
  p.EventProp("OnSetDataPaste", &TkuvWinControl::OnSetDataPaste, &TkuvWinControl::OnSetDataPaste);
  p.EventProp("OnSetDataTarget", &TkuvWinControl::OnSetDataTarget,
              &TkuvWinControl::OnSetDataTarget);
  p.EventProp("OnTargetFeedback", &TkuvWinControl::OnTargetFeedback,
              &TkuvWinControl::OnTargetFeedback);
  p.EventProp("OnUpdateAction", &TkuvWinControl::OnUpdateAction, &TkuvWinControl::OnUpdateAction);
}

// The && stops at a refusing base check, so OnUpdateAction never hears of a copy, delete or paste
// the base controller has already ruled out.
bool TkuvWinControl::CanCopy() { return TkuvController::CanCopy() && DoUpdateAction(uaCopy); }
bool TkuvWinControl::CanDelete() {
  return TkuvController::CanDelete() && DoUpdateAction(uaDelete);
}
bool TkuvWinControl::CanPaste() { return TkuvController::CanPaste() && DoUpdateAction(uaPaste); }

// With no OnPickTest, or one that leaves the flag alone, no point is pickable.
bool TkuvWinControl::CanPickUp(const TPoint& Pt) {
  bool pickUp = false;
  if (OnPickTest) OnPickTest(this, Pt.x, Pt.y, pickUp);
  return pickUp;
}

bool TkuvWinControl::CanRedo() { return DoUpdateAction(uaRedo); }
bool TkuvWinControl::CanSelectAll() { return DoUpdateAction(uaSelectAll); }
bool TkuvWinControl::CanUndo() { return DoUpdateAction(uaUndo); }
void TkuvWinControl::Delete() { DoExecuteAction(eaDelete); }
void TkuvWinControl::Redo() { DoExecuteAction(eaRedo); }
void TkuvWinControl::SelectAll() { DoExecuteAction(eaSelectAll); }
void TkuvWinControl::Undo() { DoExecuteAction(eaUndo); }

TClass TkuvWinControl::GetControlClass() { return TWinControl::StaticClass(); }

ComPtr<IUnknown> TkuvWinControl::GetData(TkuvKind Kind) {
  ComPtr<IUnknown> data;
  // A handler that leaves data untouched, or no handler at all, yields a null pointer to the
  // caller.
  if (OnGetDataOut) OnGetDataOut(this, Kind, data);
  return data;
}

void TkuvWinControl::GetDefaultFormats(TkuvDirection Direction, TStrings* List) {
  // The format classes live in the formats unit, which depends on this one: names only.
  static const char* const kIn[] = {
      "TkuvInCells", "TkuvInBiff8",       "TkuvInBiff5",        "TkuvInUnicodeText",
      "TkuvInText",  "TkuvInHDrop",       "TkuvInShellIDList",  "TkuvInFileContents",
      "TkuvInOEMessage", "TkuvInURL",     "TkuvInURLNetscape4"};
  static const char* const kOut[] = {
      "TkuvOutBiff8", "TkuvOutRtf",         "TkuvOutUnicodeText",     "TkuvOutText",
      "TkuvOutCells", "TkuvOutHDrop",       "TkuvOutShellIDList",     "TkuvOutPreferredEffect",
      "TkuvOutURL",   "TkuvOutURLShortcut", "TkuvOutURLShortcutTitle"};
  // Both lists hold eleven names and are appended in order without clearing List; any direction
  // other than dIn gets the out names.
  if (Direction == dIn)
    for (const char* name : kIn) List->Add(name);
  else
    for (const char* name : kOut) List->Add(name);
}

void TkuvWinControl::SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) {
  // Paste data carries no position; every other kind goes to OnSetDataTarget with Pt split into X
  // and Y.
  if (Kind == kPaste) {
    if (OnSetDataPaste) OnSetDataPaste(this, Data);
  } else if (OnSetDataTarget) {
    OnSetDataTarget(this, Data, Pt.x, Pt.y);
  }
}

void TkuvWinControl::TargetFeedback(TDragState State, bool Accept, const TPoint& Pt) {
  if (OnTargetFeedback) OnTargetFeedback(this, State, Accept, Pt.x, Pt.y);
}

bool TkuvWinControl::DoUpdateAction(TkuvUpdateAction Action) {
  // Every Can* method but CanPickUp ends here, with this controller as Sender.
  bool enable = false;
  if (OnUpdateAction) OnUpdateAction(this, Action, enable);
  return enable;
}

void TkuvWinControl::DoExecuteAction(TkuvExecuteAction Action) {
  if (OnExecuteAction) OnExecuteAction(this, Action);
}
