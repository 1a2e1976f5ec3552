// Text formats: tab-separated lines as 8-bit (CF_TEXT) and UTF-16 (CF_UNICODETEXT) clipboard
// text, in both directions, with per-column display formats when rendering.
#pragma once

#include <cstddef>

#include "cells/cells.h"
#include "com/unknown.h"
#include "rtl/types.h"
#include "rtl/variant.h"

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

// A 1 x 1 TkuvCells holding the text up to its first NUL (at most Size bytes) as a varString.
ComPtr<IUnknown> GetPlainText(const char* T, size_t Size);
ComPtr<IUnknown> GetParsedText(const char* T, size_t Size);
// The NUL-terminated UTF-16 text in a block of Size bytes, converted to the ANSI code page
// with the platform's default character for what the page lacks.
String UnicodeBlockToAnsi(const void* P, size_t Size);

// Renders cells (or a link) as tab-separated text through display formats. This is the
// string production of TkuvOutText; the rich text and URL formats override parts of it.
class TkuvTextRenderer {
 public:
  TkuvTextRenderer() = default;
  virtual ~TkuvTextRenderer() = default;

  // The display style whose display formats are applied; "Text" for the text formats.
  const String& DisplayStyle() const { return FDisplayStyle; }
  void SetDisplayStyle(const String& Value) { FDisplayStyle = Value; }

  // Cells as text, a link as its anchor, anything else as the empty string.
  virtual String GetString(IUnknown* Data);
  String GetStringFromCells(IkuvCells* Cells);
  // Takes the display format of every column under DisplayStyle, as text, for this transfer.
  void CopyDisplayFormats(IUnknown* Data);
  // The display format of column Col for this transfer; empty outside the table.
  String DisplayFormat(Integer Col) const;
  const String& DisplayFormatRef(Integer Col) const;
  virtual String ValueToText(const Variant& Value, const String& Fmt);
  // A text holding a line break, quoted with inner quotes doubled; any other text unchanged.
  virtual String SafeStr(const String& S);
  // Bytes needed for S in the medium, with its terminator.
  virtual Integer BufferSize(const String& S);
  // Writes S into a block of Size bytes, truncated and always terminated.
  virtual void StringToBuffer(void* Buffer, const String& S, Integer Size);

 protected:
  // Cells as our own class when they are one, for reading values in place.
  static TkuvCells* OwnCells(IkuvCells* Cells);
  // ValueToText of cell (Col, Row) with the column's display format.
  String CellText(IkuvCells* Cells, TkuvCells* Own, Integer Col, Integer Row);

 private:
  String FDisplayStyle = "Text";
  TkuvStrArr FDisplayFormatTexts;
};

// The UTF-16 medium of the Unicode text format.
class TkuvUnicodeTextRenderer : public TkuvTextRenderer {
 public:
  Integer BufferSize(const String& S) override;
  void StringToBuffer(void* Buffer, const String& S, Integer Size) override;
};
