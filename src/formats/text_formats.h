// Text formats: tab-separated lines as 8-bit (CF_TEXT) and UTF-16 (CF_UNICODETEXT) clipboard
// text, in both directions, with per-column display formats when rendering.
#pragma once

#include <cstddef>

#include "cells/cells.h"
#include "com/unknown.h"
#include "rtl/types.h"
#include "rtl/variant.h"
#include "transfer/format.h"

// Parses tab-separated lines into a TkuvCells. Stateless; one instance parses one text.
class TkuvTextParser {
 public:
  // Data := a TkuvCells (as IkuvPropCells) for the NUL-terminated text T, or nil when T is
  // absent or empty.
  void ParseText(const char* T, ComPtr<IUnknown>& Data);
  // The same over at most Size bytes: the text ends at the first NUL or after Size bytes,
  // whichever comes first (a clipboard block may lack its terminator).
  void ParseText(const char* T, size_t Size, ComPtr<IUnknown>& Data);
};

// The NUL-terminated UTF-16 text in a block of Size bytes, converted to the ANSI code page
// with the platform's default character for what the page lacks.
String UnicodeBlockToAnsi(const void* P, size_t Size);

// Pastes and drops CF_TEXT: tab-separated lines as cells, or the whole text as one cell.
class TkuvInText : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInText, TkuvInCustomFormat)
 public:
  explicit TkuvInText(TComponent* AOwner);
  static void Publish(TPublisher<TkuvInText>& p);

  // The offered text as cells named after this format in "CompName", or nil.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
  // The text in a medium block of Size bytes: the 8-bit text as it lies. Size becomes the
  // number of bytes the text may use; it ends there or at its first NUL.
  virtual const char* GetText(const void* P, size_t& Size);
  // A 1 x 1 TkuvCells holding the text up to its first NUL as a varString.
  ComPtr<IUnknown> GetPlainText(const char* T, size_t Size);
  ComPtr<IUnknown> GetParsedText(const char* T, size_t Size);

  // Take the whole text as one cell instead of parsing it.
  bool PlainText() const { return FPlainText; }
  void SetPlainText(bool Value) { FPlainText = Value; }

 protected:
  // The format's own settings in a descendant's constructor.
  TkuvInText(TComponent* AOwner, const char* FormatName, const char* PasteSpecialName);
  // The text T (Size bytes) as cells named after this format in "CompName", or nil.
  ComPtr<IUnknown> TextData(const char* T, size_t Size);

 private:
  bool FPlainText = false;
};

// Pastes and drops CF_UNICODETEXT, converted to the ANSI code page, then as TkuvInText.
class TkuvInUnicodeText : public TkuvInText {
  KUV_CLASS(TkuvInUnicodeText, TkuvInText)
 public:
  explicit TkuvInUnicodeText(TComponent* AOwner);

  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
  const char* GetText(const void* P, size_t& Size) override;

 private:
  // The converted text of the transfer in progress.
  String FText;
};

// Copies and drags cells as tab-separated CF_TEXT lines through the display formats of the
// style DisplayStyle, or a link as its anchor. The base of the rich text and URL formats.
class TkuvOutText : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutText, TkuvOutCustomFormat)
 public:
  explicit TkuvOutText(TComponent* AOwner);
  static void Publish(TPublisher<TkuvOutText>& p);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;

  // Cells as text, a link as its anchor, anything else as the empty string.
  virtual String GetString(IUnknown* Data);
  String GetStringFromCells(IkuvCells* Cells);
  // Takes the display format of every column under DisplayStyle, as text, for this transfer.
  void CopyDisplayFormats(IUnknown* Data);
  // The display format of column Col for this transfer; empty outside the table.
  String DisplayFormat(Integer Col) const;
  const String& DisplayFormatRef(Integer Col) const;
  virtual String ValueToText(const Variant& Value, const String& Fmt);
  // A text holding a line break or a tab, or beginning with a double or single quote, enclosed
  // in double quotes with inner double quotes doubled, so that the parser gives it back whole;
  // any other text unchanged.
  virtual String SafeStr(const String& S);
  // Bytes needed for S in the medium, with its terminator.
  virtual Integer BufferSize(const String& S);
  // Writes S into a block of Size bytes, truncated and always terminated.
  virtual void StringToBuffer(void* Buffer, const String& S, Integer Size);

  // Cells as our own class when they are one, for reading values in place.
  static TkuvCells* OwnCells(IkuvCells* Cells);
  // ValueToText of cell (Col, Row) with the column's display format.
  String CellText(IkuvCells* Cells, TkuvCells* Own, Integer Col, Integer Row);

 protected:
  TkuvOutText(TComponent* AOwner, const char* FormatName);

 private:
  // What GetStringFromCells returns, appended to Out (a String, or a text any writer of it
  // can append to).
  template <class TText>
  void WriteCellsText(IkuvCells* Cells, TText& Out);

  TkuvStrArr FDisplayFormatTexts;
};

// Copies and drags the same text as CF_UNICODETEXT (UTF-16 with a zero unit at the end).
class TkuvOutUnicodeText : public TkuvOutText {
  KUV_CLASS(TkuvOutUnicodeText, TkuvOutText)
 public:
  explicit TkuvOutUnicodeText(TComponent* AOwner);

  Integer BufferSize(const String& S) override;
  void StringToBuffer(void* Buffer, const String& S, Integer Size) override;
};
