// Drawing: a pixel surface per window, device contexts on it, brushes (solid and 8x8
// pattern), bitmaps, PatBlt and FillRect, and PNG output of a surface.
//
// A window's surface has the size of its client area, starts white and keeps what was drawn
// until something draws over it; children have surfaces of their own (nothing is composed).
// The desktop window's surface covers the screen. Device contexts draw with their window's
// client origin at (0, 0), clipped to the surface.
#pragma once

#include <vector>

#include "win/wintypes.h"

// Device contexts.
constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
constexpr DWORD DCX_PARENTCLIP = 0x00000020;
constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x00000400;
// nullptr: the screen (the desktop window's surface).
HDC GetDC(HWND wnd);
HDC GetDCEx(HWND wnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND wnd, HDC dc);
// The window a device context draws on.
HWND WindowFromDC(HDC dc);
// Number of device contexts obtained and not released (a leak check for tests).
size_t OpenDCCount();

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};
// Validates the window's update region and gives a device context for painting it.
HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND wnd, const PAINTSTRUCT* ps);

// GDI objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);
// A brush repeating an 8x8 corner of a bitmap. For a monochrome bitmap, 0 bits take the
// device context's text colour and 1 bits its background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A bitmap of width x height; bitsPerPixel 1 (rows of bits, most significant first, each
// row padded to 16 bits) or 32 (COLORREF values, row by row). bits may be nullptr (zeros).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Selects a brush into a device context; returns the one it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for stock objects, unknown handles and objects still selected into a device context.
BOOL DeleteObject(HGDIOBJ object);
// Number of GDI objects created and not deleted (a leak check for tests).
size_t GdiObjectCount();
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);
// Where pattern brushes start, in device coordinates (default (0, 0)).
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);

// Raster operations of PatBlt.
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Paints a rectangle with the selected brush combined with the surface by rop.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the surface.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC dc, int x, int y);

// A copy of a window's surface, row by row (client width x client height COLORREFs).
std::vector<COLORREF> GetWindowPixels(HWND wnd);
// Writes a window's surface as an 8-bit RGB PNG file; FALSE when the window does not exist or
// the file cannot be written.
BOOL SaveWindowToPng(HWND wnd, const String& fileName);
// Encodes width x height COLORREF pixels (row by row) as a PNG file image.
std::vector<Byte> EncodePng(int width, int height, const std::vector<COLORREF>& pixels);
