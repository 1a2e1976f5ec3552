// Edit controls: TCustomEdit and TEdit over the window system's native "EDIT" class, whose
// procedure does the editing (typing, selection, EM_UNDO and EM_CANUNDO, WM_CUT, WM_COPY,
// WM_PASTE and WM_CLEAR with the clipboard's text) and paints the text in its font (WM_SETFONT),
// the selection highlighted while it has the focus. Buttons over the native "BUTTON" class,
// which paints a raised face with the caption centred. Labels: texts painted by their parent.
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

class TButton : public TWinControl {
  KUV_CLASS(TButton, TWinControl)
 public:
  explicit TButton(TComponent* AOwner);
  // The result a modal form takes when the button is clicked (mrNone: none).
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int Value) { modalResult_ = Value; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  int modalResult_ = 0;
};

enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text on its parent: the caption drawn in the label's font with its alignment and layout,
// on the parent's colour unless Transparent; "&" underlines the next letter unless
// ShowAccelChar is off. AutoSize (default) fits the bounds to the text (keeping the width
// when WordWrap breaks lines).
class TLabel : public TGraphicControl {
  KUV_CLASS(TLabel, TGraphicControl)
 public:
  explicit TLabel(TComponent* AOwner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool Value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool Value);
  void SetText(const String& Value) override;

 protected:
  void Paint() override;
  void FontChanged() override;

 private:
  UINT TextFormat() const;
  void AdjustBounds();
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  bool autoSize_ = true;
  bool transparent_ = false;
  bool showAccelChar_ = true;
};
