// HTML tables: "HTML Format", the platform's clipboard HTML (UTF-8 text after a header of
// byte offsets that frame the document and the fragment copied), in both directions.
// Spreadsheet programs and browsers exchange tables this way; neither format is among the
// controllers' default formats, an application lists them itself.
#pragma once

#include <cstddef>

#include "cells/cells.h"
#include "com/unknown.h"
#include "formats/text_formats.h"
#include "rtl/types.h"
#include "transfer/format.h"

// The first table of the UTF-8 HTML text P[0, Size) as cells (see TkuvInHtml), or nil when it
// has no table. Raises the runtime's Exception for a text too large or nested too deeply.
ComPtr<IUnknown> ParseHtmlTable(const char* P, size_t Size);

// Pastes and drops "HTML Format": the first table of the fragment (of the whole block when it
// has no usable header), read by libxml2's HTML parser as a browser shows it. Cells spanning
// columns or rows keep their value in the first cell of the span, the others stay empty;
// leading rows of <th> cells (or rows of <thead>) become the column titles; entities are
// decoded, <br> gives a line feed and blocks inside a cell start a new line, other
// whitespace runs are one blank. A cell with a typed value as LibreOffice Calc writes it
// (sdval, the number, and sdnum, its number format) gives a date, money, a truth value or a
// number by the number format's kind, as a workbook's cell would; any other cell its text.
// Column widths (<col>, <colgroup>) and alignments (align or text-align) make the cells
// columnar. Texts are converted from UTF-8 to the ANSI code page.
class TkuvInHtml : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInHtml, TkuvInCustomFormat)
 public:
  explicit TkuvInHtml(TComponent* AOwner);

  // The offered table as cells named after this format in "CompName", or nil.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
  // The first table of a block of Size bytes as it lies in the medium, or nil.
  ComPtr<IUnknown> ParseBlock(const char* P, size_t Size);
};

// S with &, <, >, " and ' written as character references and each line break (CR LF, CR or
// LF) as <br>; a text that ends with a line break gets one more <br>, since browsers show
// no empty line after a last <br>.
String HtmlEscape(const String& S);
// Appends the Size bytes at S to Out as HtmlEscape writes them.
void AppendHtmlEscaped(String& Out, const char* S, size_t Size);

// Copies and drags cells as "HTML Format": a complete UTF-8 document holding one table, with
// the titles of headed cells as a row of <th>, the widths and alignments of columnar cells,
// and every value as its display text under DisplayStyle (as the text formats show it).
// Numbers, money, dates and truth values carry their value for spreadsheet programs as well
// (sdval and sdnum, which LibreOffice Calc reads). A link is a document holding the link.
class TkuvOutHtml : public TkuvOutText {
  KUV_CLASS(TkuvOutHtml, TkuvOutText)
 public:
  explicit TkuvOutHtml(TComponent* AOwner);

  // The whole block: the header with its offsets, then the document; empty for data that is
  // neither cells nor a link.
  String GetString(IUnknown* Data) override;
  String SafeStr(const String& S) override { return HtmlEscape(S); }

  // The table element for Cells (the fragment), in the ANSI code page.
  String TableHtml(IkuvCells* Cells);
};
