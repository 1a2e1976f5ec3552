// Private to platform/win: the tables of GDI objects and device contexts shared by the drawing
// and the text functions.
#pragma once

#include <map>
#include <vector>

#include "win/gdi.h"
#include "win/window_table.h"

namespace fontengine {
class RealFont;
}

namespace gdistate {

struct GdiObject {
  enum Kind { SolidBrush, PatternBrush, NullBrush, Bitmap, Font } kind = SolidBrush;
  bool stock = false;
  COLORREF color = 0;
  // Bitmaps and pattern brushes: width x height pixels; monochrome ones hold 0 and 1.
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<COLORREF> bits;
  // Fonts: what was asked for, and the installed face at its size that draws it.
  LOGFONTW logFont;
  fontengine::RealFont* real = nullptr;
  int selectedCount = 0;
};

struct DeviceContext {
  HWND wnd = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  POINT brushOrg;
  POINT currentPos;
  // Device point of the logical origin (SetViewportOrgEx).
  POINT viewportOrg;
};

GdiObject* FindObject(HGDIOBJ h);
DeviceContext* FindDC(HDC dc);
wintable::Surface* DCSurface(DeviceContext* dc);
// Draws one line of ANSI text in a bold caption font, vertically centred in r from its left
// edge, clipped to r (the caption bars of top-level windows).
void DrawCaptionText(wintable::Surface& s, RECT r, const String& text, COLORREF color);

}  // namespace gdistate
