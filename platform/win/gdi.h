// Drawing: a pixel surface per window, device contexts on it, brushes (solid and 8x8
// pattern), bitmaps, PatBlt and FillRect, fonts and text, and PNG output of a surface.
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
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);
// A brush repeating an 8x8 corner of a bitmap. For a monochrome bitmap, 0 bits take the
// device context's text colour and 1 bits its background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// A bitmap of width x height; bitsPerPixel 1 (rows of bits, most significant first, each
// row padded to 16 bits) or 32 (COLORREF values, row by row). bits may be nullptr (zeros).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Selects a brush or a font into a device context; returns the one it replaces.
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
// The device point that logical (0, 0) maps to: every drawing function of the context adds it
// to its coordinates (default (0, 0)). Brush origins stay in device coordinates.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
// The current position, which text drawn with TA_UPDATECP starts at and moves.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);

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

// Fonts and text.
//
// A logical font names a face, a height and a style; the first use realises it with a font
// installed on the machine, rasterised by FreeType. Faces are looked up by family name among
// the TrueType and OpenType files under /usr/share/fonts and /usr/local/share/fonts; the
// classic names "MS Sans Serif", "MS Shell Dlg", "System", "Arial", "Tahoma" and
// "Microsoft Sans Serif" map to DejaVu Sans, "Courier", "Courier New", "Fixedsys" and
// "Terminal" to DejaVu Sans Mono, "Times New Roman" to DejaVu Serif. Any other face that is
// not installed falls back to the fixed-pitch or the variable-pitch default (DejaVu Sans Mono
// for FIXED_PITCH or FF_MODERN, DejaVu Sans otherwise; fonts-dejavu-core provides them).
// A bold or italic style without a file of its own is synthesised (emboldened, slanted).
// Heights: negative is the character (em) height in pixels, positive the cell height (ascent
// plus descent), 0 a default of 16 pixels of cell. Width, escapement and orientation are
// ignored: text runs left to right, upright.
//
// Text: 8-bit strings are in the ANSI code page (CP_ACP), wide strings UTF-16. Glyphs are
// anti-aliased: each pixel blends the text colour into what is below it. With OPAQUE
// background mode the text's cell (its advance width by the font's height) is first filled
// with the background colour. Characters the face lacks show its missing-glyph box.
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE DEFAULT_QUALITY = 0;

struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = DEFAULT_QUALITY;
  BYTE lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  char lfFaceName[LF_FACESIZE] = {};
};
struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = DEFAULT_QUALITY;
  BYTE lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  WCHAR lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTA;
// nullptr for a null pointer; the face name is read up to its terminator or LF_FACESIZE.
HFONT CreateFontIndirect(const LOGFONTA* lf);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
// GetObject for fonts: copies the LOGFONTA that made the font; returns the bytes copied
// (sizeof(LOGFONTA) when buffer is nullptr), 0 for other objects.
int GetObject(HGDIOBJ object, int size, void* buffer);
// The name of the installed face that draws the selected font ("DejaVu Sans"); returns the
// characters copied without the terminator (the length needed when name is nullptr).
int GetTextFace(HDC dc, int count, char* name);

struct TEXTMETRIC {
  LONG tmHeight = 0;            // ascent + descent
  LONG tmAscent = 0;            // above the baseline
  LONG tmDescent = 0;           // below the baseline
  LONG tmInternalLeading = 0;   // tmHeight minus the em height
  LONG tmExternalLeading = 0;   // extra space the face suggests between lines
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 96;
  LONG tmDigitizedAspectY = 96;
  char tmFirstChar = 0x20;
  char tmLastChar = static_cast<char>(0xFF);
  char tmDefaultChar = '?';
  char tmBreakChar = ' ';
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;  // TMPF_FIXED_PITCH set for a variable-pitch face, as the system has it
  BYTE tmCharSet = 0;
};
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// Width (sum of the advances) and height (the font's tmHeight) of count characters.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// 0 for an unknown context or mode.
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;
// How (x, y) of TextOut and ExtTextOut relates to the text: its left, right or centre, and
// its top, bottom or baseline. TA_UPDATECP draws at the current position and moves it past
// the text. Returns the previous alignment (GDI_ERROR for an unknown context).
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// count characters; a count of -1 is not accepted (TextOut needs a length).
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
// TextOut with options: ETO_OPAQUE fills rect with the background colour first, ETO_CLIPPED
// keeps the text inside rect. dx, when given, holds the advance of each character.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx);

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
// Draws text formatted in rect: lines break at CR/LF (unless DT_SINGLELINE) and, with
// DT_WORDBREAK, between words that would pass the right edge (a word longer than the line
// is broken between characters); DT_CENTER/DT_RIGHT align each line; DT_VCENTER and
// DT_BOTTOM place a single line vertically; DT_END_ELLIPSIS ends a line that does not fit
// with "..."; DT_EXPANDTABS expands tabs to eight average characters; an ampersand
// underlines the next character ("&&" is one ampersand) unless DT_NOPREFIX. The text is
// clipped to rect unless DT_NOCLIP. DT_CALCRECT draws nothing and sets rect's right and
// bottom to what the text needs. count -1: up to the terminator. Returns the text's height
// (0 on error).
int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);

// A copy of a window's surface, row by row (client width x client height COLORREFs).
std::vector<COLORREF> GetWindowPixels(HWND wnd);
// What a person sees of a window: its surface with the surfaces of its visible descendants
// drawn over it where they lie (top of the z-order last), clipped to each parent; a top-level
// window with WS_CAPTION has its caption bar (18 pixels, the window text in bold) above.
// width and height receive the picture's size.
std::vector<COLORREF> GetWindowImage(HWND wnd, int* width, int* height);
// Writes a window's image (GetWindowImage) as a PNG file; FALSE when the window does not
// exist or the file cannot be written.
BOOL SaveWindowToPng(HWND wnd, const String& fileName);
// Encodes width x height COLORREF pixels (row by row) as a compressed 8-bit RGB PNG file
// image; empty for a size that does not match the pixels.
std::vector<Byte> EncodePng(int width, int height, const std::vector<COLORREF>& pixels);
// Decodes a PNG file image of any colour type and depth into COLORREF pixels (alpha is
// dropped); false for bytes that are not a valid PNG.
bool DecodePng(const std::vector<Byte>& png, int& width, int& height, std::vector<COLORREF>& pixels);
bool LoadPngFile(const String& fileName, int& width, int& height, std::vector<COLORREF>& pixels);
