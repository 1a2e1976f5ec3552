// The standard edit actions: Undo, Redo, Cut, Copy, Paste, Paste Special, Delete, Select All
// and Show Paste Errors. They serve the focused windowed control and never call a controller
// directly: they post it the edit messages to execute and send it the query messages to
// decide whether they are enabled, which a control with a transfer controller answers
// through the controller and a plain edit answers natively.
//
// Actions live on the main thread; Execute posts, so the command runs when the message loop
// next delivers it.
#pragma once

#include "db/dataset.h"
#include "vcl/actnlist.h"
#include "vcl/controls.h"

class TkuvAction : public TAction {
  KUV_CLASS(TkuvAction, TAction)
 public:
  explicit TkuvAction(TComponent* AOwner);

  // The object the action works on: for a data source, the focused data-aware grid among
  // its links' grids (when one is); otherwise Target itself.
  TObject* NewTarget(TObject* Target);
  // NewTarget(Target) as a windowed control; EInvalidCast for anything else.
  virtual TWinControl* GetControl(TObject* Target);
  // A focused windowed control.
  bool HandlesTarget(TObject* Target) override;

 protected:
  // Posts Msg to the control's window.
  void ExecuteMessage(TObject* Target, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Sends Msg to the control's window; whether it answered non-zero.
  bool UpdateMessage(TObject* Target, UINT Msg, WPARAM WParam, LPARAM LParam);
  // Enabled for Cut and Delete: an edit's selection (and, for the in-place editor of a
  // specialised grid, the grid's consent), or the control's answer to Msg.
  void UpdateCutDelete(TObject* Target, UINT Msg);
  // Enabled for Paste: text on the clipboard for an edit (and the grid's consent for the
  // in-place editor of a specialised grid), or the control's answer to Msg.
  void UpdatePaste(TObject* Target, UINT Msg);
  // Sets the caption, hint, shortcut and image the standard instances carry.
  void SetStandard(const String& Caption, const String& Hint, TShortCut ShortCut, Integer ImageIndex);
};

class TkuvUndo : public TkuvAction {
  KUV_CLASS(TkuvUndo, TkuvAction)
 public:
  explicit TkuvUndo(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvRedo : public TkuvAction {
  KUV_CLASS(TkuvRedo, TkuvAction)
 public:
  explicit TkuvRedo(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvCut : public TkuvAction {
  KUV_CLASS(TkuvCut, TkuvAction)
 public:
  explicit TkuvCut(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvCopy : public TkuvAction {
  KUV_CLASS(TkuvCopy, TkuvAction)
 public:
  explicit TkuvCopy(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvPaste : public TkuvAction {
  KUV_CLASS(TkuvPaste, TkuvAction)
 public:
  explicit TkuvPaste(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvPasteSpecial : public TkuvAction {
  KUV_CLASS(TkuvPasteSpecial, TkuvAction)
 public:
  explicit TkuvPasteSpecial(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  // Disabled for edits (an edit and a grid's in-place editor have no Paste Special);
  // otherwise the control's answer to ZvCanPaste.
  void UpdateTarget(TObject* Target) override;
};

class TkuvDelete : public TkuvAction {
  KUV_CLASS(TkuvDelete, TkuvAction)
 public:
  explicit TkuvDelete(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

class TkuvSelectAll : public TkuvAction {
  KUV_CLASS(TkuvSelectAll, TkuvAction)
 public:
  explicit TkuvSelectAll(TComponent* AOwner);
  void ExecuteTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
};

// Enabled while the focused control has a paste-errors dataset; the application's OnExecute
// shows it.
class TkuvShowPasteErrors : public TkuvAction {
  KUV_CLASS(TkuvShowPasteErrors, TkuvAction)
 public:
  explicit TkuvShowPasteErrors(TComponent* AOwner);
  ~TkuvShowPasteErrors() override;

  // The dataset found at the last update, or nil; nil again once that dataset is destroyed.
  TDataSet* PasteErrorsDataSet() const { return pasteErrorsDataSet_; }
  void SetTDataSet(TDataSet* Value);
  // ZvGetPasteErrors on the control's window procedure.
  void UpdateTarget(TObject* Target) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TDataSet* pasteErrorsDataSet_ = nullptr;
};
