// Clipboard format identifiers: the predefined CF_ numbers and the process-wide table of
// registered format names.
#pragma once

#include "ole/data_object.h"

constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr CLIPFORMAT CF_METAFILEPICT = 3;
constexpr CLIPFORMAT CF_SYLK = 4;
constexpr CLIPFORMAT CF_DIF = 5;
constexpr CLIPFORMAT CF_TIFF = 6;
constexpr CLIPFORMAT CF_OEMTEXT = 7;
constexpr CLIPFORMAT CF_DIB = 8;
constexpr CLIPFORMAT CF_PALETTE = 9;
constexpr CLIPFORMAT CF_PENDATA = 10;
constexpr CLIPFORMAT CF_RIFF = 11;
constexpr CLIPFORMAT CF_WAVE = 12;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr CLIPFORMAT CF_LOCALE = 16;
constexpr CLIPFORMAT CF_MAX = 17;
constexpr CLIPFORMAT CF_OWNERDISPLAY = 0x0080;
constexpr CLIPFORMAT CF_DSPTEXT = 0x0081;
constexpr CLIPFORMAT CF_DSPBITMAP = 0x0082;
constexpr CLIPFORMAT CF_DSPMETAFILEPICT = 0x0083;
constexpr CLIPFORMAT CF_DSPENHMETAFILE = 0x008E;

// The identifier of a named format, registering the name on first use (0xC000..0xFFFF).
// Names compare without regard to case; an empty name gives 0.
UINT RegisterClipboardFormatA(const String& name);
// The registered name of a format identifier; empty for predefined or unknown identifiers.
String GetClipboardFormatNameA(UINT format);
