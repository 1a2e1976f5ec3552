// Rich text output: a cells object as a small RTF document holding one table.
#pragma once

#include "formats/text_formats.h"

// S with backslashes doubled, braces escaped and each line break (CR LF, CR or LF) written as
// \line; bytes above 127 stay in the ANSI code page (the document escapes them as a whole).
String BackslashStr(const String& S);

// Copies and drags cells as "Rich Text Format": one table row per cells row, an optional
// centred title row, cumulative column boundaries from the widths (a default width for cells
// without columns), per-cell alignment and the table's font. Characters above 127 are written
// as \'hh escapes in single-byte code pages and as \uN\'3f escapes under UTF-8, so that the
// document is 7-bit text as RTF readers expect. There is no incoming rich text format.
class TkuvOutRtf : public TkuvOutText {
  KUV_CLASS(TkuvOutRtf, TkuvOutText)
 public:
  explicit TkuvOutRtf(TComponent* AOwner);

  // The RTF document for cells; the empty string for anything else (links included).
  String GetString(IUnknown* Data) override;
  String SafeStr(const String& S) override { return BackslashStr(S); }
  // The base's text of the value, escaped as SafeStr escapes strings: what display formats,
  // boolean texts and the locale write may hold backslashes, braces and line breaks too.
  String ValueToText(const Variant& Value, const String& Fmt) override;
};
