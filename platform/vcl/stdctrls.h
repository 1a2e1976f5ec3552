// Edit controls: TCustomEdit and TEdit over the window system's native "EDIT" class, whose
// procedure does the editing (typing, selection, EM_UNDO and EM_CANUNDO, WM_CUT, WM_COPY,
// WM_PASTE and WM_CLEAR with the clipboard's text).
#pragma once

#include <functional>

#include "vcl/controls.h"

// The text clipboard that native edit controls cut, copy and paste with. By default it is
// the OLE clipboard: copying offers CF_UNICODETEXT and CF_TEXT, pasting takes the Unicode
// text (converted to the ANSI page) or else the ANSI text. Tests may install their own;
// with none (nil handlers) edits copy nothing and paste nothing.
void SetEditClipboardHandlers(std::function<bool(String& Text)> GetText,
                              std::function<void(const String& Text)> SetText);

class TCustomEdit : public TWinControl {
  KUV_CLASS(TCustomEdit, TWinControl)
 public:
  explicit TCustomEdit(TComponent* AOwner);
  static void Publish(TPublisher<TCustomEdit>& p);

  String Text() const { return GetText(); }
  void SetTextValue(const String& Value) { SetText(Value); }
  int SelStart();
  void SetSelStart(int Value);
  int SelLength();
  void SetSelLength(int Value);
  String SelText();
  void SelectAll();
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value);
  bool CanUndo() { return Perform(EM_CANUNDO, 0, 0) != 0; }
  void Undo() { Perform(EM_UNDO, 0, 0); }
  void CutToClipboard() { Perform(WM_CUT, 0, 0); }
  void CopyToClipboard() { Perform(WM_COPY, 0, 0); }
  void PasteFromClipboard() { Perform(WM_PASTE, 0, 0); }
  void ClearSelection() { Perform(WM_CLEAR, 0, 0); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  bool readOnly_ = false;
};

class TEdit : public TCustomEdit {
  KUV_CLASS(TEdit, TCustomEdit)
 public:
  using TCustomEdit::TCustomEdit;
};
