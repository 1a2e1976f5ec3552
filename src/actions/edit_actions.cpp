/*
 * Maps each edit command onto Windows messages. Execute posts the command to the target's window,
 * so it runs when the message loop delivers it. Update sends a query message and enables the
 * action when the answer is non-zero. Before either, NewTarget swaps a data source for its focused
 * grid. Plain edits are judged directly from their selection, text or the clipboard. The in-place
 * editor of a specialised grid also needs its grid's consent. TkuvShowPasteErrors keeps the
 * dataset found at its last update and registers for its free notification so that pointer never
 * dangles.
 */
#include "actions/edit_actions.h"

#include "db/dbgrids.h"
#include "ole/clipboard.h"
#include "transfer/controller.h"
#include "vcl/grids.h"

namespace {

// The category the TkuvAction constructor gives every action here.
constexpr const char* kCategory = "Kuv";

// The in-place editor of a grid class that specialises the standard editor (as the
// data-aware grid's does): its class's parent class derives from TInplaceEdit.
TInplaceEdit* SpecialisedInplaceEditor(TObject* Target) {
  // A plain TInplaceEdit gives null, because its parent class lies above TInplaceEdit; only an
  // editor of a class derived from it qualifies.
  auto* editor = dynamic_cast<TInplaceEdit*>(Target);
  if (!editor) return nullptr;
  TClass parent = editor->ClassType()->ClassParent();
  return parent && parent->InheritsFrom(TInplaceEdit::StaticClass()) ? editor : nullptr;
}

// The grid's consent: false when the editor has no grid; otherwise the grid window's immediate
// answer to Msg, with both parameters zero.
bool GridAnswers(TInplaceEdit* Editor, UINT Msg) {
  TCustomGrid* grid = Editor->Grid();
  return grid && SendMessage(grid->Handle(), Msg, 0, 0) != 0;
}

}  // namespace

// ---- TkuvAction ----

TkuvAction::TkuvAction(TComponent* AOwner) : TAction(AOwner) { SetCategory(kCategory); }

// Scans the data source's links in index order and takes the first focused data-aware grid. With
// no grid focused, the data source itself is returned.
TObject* TkuvAction::NewTarget(TObject* Target) {
  if (auto* source = dynamic_cast<TDataSource*>(Target)) {
    for (int i = 0; i < source->DataLinkCount(); ++i)
      if (auto* link = dynamic_cast<TGridDataLink*>(source->DataLinks(i)))
        if (link->Grid() && link->Grid()->Focused()) return link->Grid();
  }
  return Target;
}

// A null Target gives null without throwing; only a non-null object that is not a windowed control
// raises EInvalidCast.
TWinControl* TkuvAction::GetControl(TObject* Target) {
  TObject* target = NewTarget(Target);
  auto* control = dynamic_cast<TWinControl*>(target);
  if (target && !control) throw EInvalidCast("Invalid class typecast");
  return control;
}

// Unlike GetControl this never throws: anything other than a focused windowed control simply
// answers false.
bool TkuvAction::HandlesTarget(TObject* Target) {
  auto* control = dynamic_cast<TWinControl*>(NewTarget(Target));
  return control && control->Focused();
}

// Posting defers the command to the message loop. A null control posts nothing, and a destroyed
// window makes PostMessage fail quietly.
void TkuvAction::ExecuteMessage(TObject* Target, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (TWinControl* control = GetControl(Target)) PostMessage(control->Handle(), Msg, WParam, LParam);
}

// SendMessage runs the window procedure now and gives 0 for a window that no longer exists, so a
// vanished target leaves the action disabled.
bool TkuvAction::UpdateMessage(TObject* Target, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* control = GetControl(Target);
  return control && SendMessage(control->Handle(), Msg, WParam, LParam) != 0;
}

// The specialised editor is tested first so it gets the stricter rule. For example, three selected
// characters still leave Cut disabled when the grid answers 0.
void TkuvAction::UpdateCutDelete(TObject* Target, UINT Msg) {
  if (TInplaceEdit* editor = SpecialisedInplaceEditor(Target))
    SetEnabled(editor->SelLength() > 0 && GridAnswers(editor, Msg));
  else if (auto* edit = dynamic_cast<TCustomEdit*>(Target))
    SetEnabled(edit->SelLength() > 0);
  else
    SetEnabled(UpdateMessage(Target, Msg, 0, 0));
}

// Same shape as UpdateCutDelete, with text on the clipboard (CF_TEXT) in place of a selection.
void TkuvAction::UpdatePaste(TObject* Target, UINT Msg) {
  if (TInplaceEdit* editor = SpecialisedInplaceEditor(Target))
    SetEnabled(IsClipboardFormatAvailable(CF_TEXT) && GridAnswers(editor, Msg));
  else if (dynamic_cast<TCustomEdit*>(Target))
    SetEnabled(IsClipboardFormatAvailable(CF_TEXT));
  else
    SetEnabled(UpdateMessage(Target, Msg, 0, 0));
}

void TkuvAction::SetStandard(const String& Caption, const String& Hint, TShortCut ShortCut, Integer ImageIndex) {
  SetCaption(Caption);
  SetHint(Hint);
  SetShortCut(ShortCut);
  SetImageIndex(ImageIndex);
}

// ---- the actions ----

TkuvUndo::TkuvUndo(TComponent* AOwner) : TkuvAction(AOwner) { SetStandard("&Undo", "Undo", scCtrl | 'Z', 0); }
void TkuvUndo::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, EM_UNDO, 0, 0); }
void TkuvUndo::UpdateTarget(TObject* Target) { SetEnabled(UpdateMessage(Target, EM_CANUNDO, 0, 0)); }

TkuvRedo::TkuvRedo(TComponent* AOwner) : TkuvAction(AOwner) { SetStandard("&Redo", "Redo", scCtrl | 'Y', 1); }
void TkuvRedo::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, EM_REDO, 0, 0); }
void TkuvRedo::UpdateTarget(TObject* Target) { SetEnabled(UpdateMessage(Target, EM_CANREDO, 0, 0)); }

TkuvCut::TkuvCut(TComponent* AOwner) : TkuvAction(AOwner) { SetStandard("Cu&t", "Cut", scCtrl | 'X', 2); }
void TkuvCut::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, WM_CUT, 0, 0); }
// Cut shares its enabling rule with Delete, differing only in the query message.
void TkuvCut::UpdateTarget(TObject* Target) { UpdateCutDelete(Target, ZvCanCut); }

TkuvCopy::TkuvCopy(TComponent* AOwner) : TkuvAction(AOwner) { SetStandard("&Copy", "Copy", scCtrl | 'C', 3); }
void TkuvCopy::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, WM_COPY, 0, 0); }
// Any edit, a grid's in-place editor included, is judged by its selection alone; Copy never asks
// the grid for consent.
void TkuvCopy::UpdateTarget(TObject* Target) {
  if (auto* edit = dynamic_cast<TCustomEdit*>(Target))
    SetEnabled(edit->SelLength() > 0);
  else
    SetEnabled(UpdateMessage(Target, ZvCanCopy, 0, 0));
}

TkuvPaste::TkuvPaste(TComponent* AOwner) : TkuvAction(AOwner) { SetStandard("&Paste", "Paste", scCtrl | 'V', 4); }
void TkuvPaste::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, WM_PASTE, 0, 0); }
void TkuvPaste::UpdateTarget(TObject* Target) { UpdatePaste(Target, ZvCanPaste); }

TkuvPasteSpecial::TkuvPasteSpecial(TComponent* AOwner) : TkuvAction(AOwner) {
  SetStandard("Paste &Special...", "Paste Special", scNone, -1);
}
void TkuvPasteSpecial::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, ZvPasteSpecial, 0, 0); }
// Here UpdatePaste only receives targets that failed both edit tests, so it reduces to the
// control's answer to ZvCanPaste.
void TkuvPasteSpecial::UpdateTarget(TObject* Target) {
  // A plain edit would ignore ZvPasteSpecial: nothing would happen. An edit with a controller
  // answers through it, and the controller shows the dialog.
  if (SpecialisedInplaceEditor(Target))
    SetEnabled(false);
  else if (dynamic_cast<TCustomEdit*>(Target))
    SetEnabled(UpdateMessage(Target, ZvCanPaste, 0, 0));
  else
    UpdatePaste(Target, ZvCanPaste);
}

TkuvDelete::TkuvDelete(TComponent* AOwner) : TkuvAction(AOwner) {
  SetStandard("&Delete", "Delete", scCtrl | VK_DELETE, 5);
}
void TkuvDelete::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, WM_CLEAR, 0, 0); }
void TkuvDelete::UpdateTarget(TObject* Target) { UpdateCutDelete(Target, ZvCanDelete); }

TkuvSelectAll::TkuvSelectAll(TComponent* AOwner) : TkuvAction(AOwner) {
  SetStandard("Select &All", "Select All", scCtrl | 'A', -1);
}
// A start of 0 and an end of -1 select the whole text.
void TkuvSelectAll::ExecuteTarget(TObject* Target) { ExecuteMessage(Target, EM_SETSEL, 0, -1); }
void TkuvSelectAll::UpdateTarget(TObject* Target) {
  // An edit qualifies as soon as it has any text, whatever is selected.
  if (auto* edit = dynamic_cast<TCustomEdit*>(Target))
    SetEnabled(!edit->Text().empty());
  else
    SetEnabled(UpdateMessage(Target, ZvCanSelectAll, 0, 0));
}

// ---- TkuvShowPasteErrors ----

TkuvShowPasteErrors::TkuvShowPasteErrors(TComponent* AOwner) : TkuvAction(AOwner) {
  SetStandard("Show Paste Errors...", "Show Paste Errors", scNone, 6);
}

// Dropping the dataset unregisters the free notification, so the dataset will not notify a
// destroyed action.
TkuvShowPasteErrors::~TkuvShowPasteErrors() { SetTDataSet(nullptr); }

// Re-setting the same dataset returns early. Otherwise the old dataset is unregistered before the
// new one is registered, so at most one dataset can ever call Notification.
void TkuvShowPasteErrors::SetTDataSet(TDataSet* Value) {
  if (Value == pasteErrorsDataSet_) return;
  if (pasteErrorsDataSet_) pasteErrorsDataSet_->RemoveFreeNotification(this);
  pasteErrorsDataSet_ = Value;
  if (pasteErrorsDataSet_) pasteErrorsDataSet_->FreeNotification(this);
}

// Perform calls the control's window procedure directly. The answer is read as a dataset pointer,
// so a control that answers 0 clears the held dataset and disables the action.
void TkuvShowPasteErrors::UpdateTarget(TObject* Target) {
  TWinControl* control = GetControl(Target);
  LRESULT answer = control ? control->Perform(ZvGetPasteErrors, 0, 0) : 0;
  SetTDataSet(reinterpret_cast<TDataSet*>(answer));
  SetEnabled(pasteErrorsDataSet_ != nullptr);
}

// The pointer is cleared without RemoveFreeNotification, since the dataset is already being freed.
void TkuvShowPasteErrors::Notification(TComponent* AComponent, TOperation Operation) {
  TkuvAction::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == pasteErrorsDataSet_) pasteErrorsDataSet_ = nullptr;
}
