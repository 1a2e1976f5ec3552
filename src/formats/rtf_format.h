// Rich text output: a cells object as a small RTF document holding one table.
#pragma once

#include "formats/text_formats.h"

// S with backslashes doubled and braces escaped; nothing else is touched (bytes above 127 stay
// in the ANSI code page, line breaks stay as they are).
String BackslashStr(const String& S);

// Copies and drags cells as "Rich Text Format": one table row per cells row, an optional
// centred title row, cumulative column boundaries from the widths, per-cell alignment and the
// table's font. There is no incoming rich text format.
class TkuvOutRtf : public TkuvOutText {
  KUV_CLASS(TkuvOutRtf, TkuvOutText)
 public:
  explicit TkuvOutRtf(TComponent* AOwner);

  // The RTF document for cells; the empty string for anything else (links included).
  String GetString(IUnknown* Data) override;
  String SafeStr(const String& S) override { return BackslashStr(S); }
};
