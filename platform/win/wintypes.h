// The window system's basic types: scalar names with the sizes the platform gives them (LONG
// is 32 bits even though long is 64 bits on this host), handles, points, rectangles and the
// rectangle helpers.
//
// Handles are small integers wrapped in distinct pointer types, so that a window handle
// cannot be passed where a device context is expected. 0 (nullptr) is "no handle".
#pragma once

#include <cstdint>

#include "rtl/types.h"

struct HWND__;
struct HINSTANCE__;
struct HCURSOR__;
struct HDC__;
struct HGDIOBJ__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HCURSOR = HCURSOR__*;
using HICON = HCURSOR;
using HDC = HDC__*;
using HGDIOBJ = HGDIOBJ__*;
using HBRUSH = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HPEN = HGDIOBJ;
using HRGN = HGDIOBJ;
using HFONT = HGDIOBJ;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using COLORREF = uint32_t;
using ATOM = uint16_t;
using SHORT = int16_t;
using LPCSTR = const char*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Handle <-> integer, for the handle tables and for messages that carry handles.
template <class H>
inline uintptr_t HandleValue(H h) {
  return reinterpret_cast<uintptr_t>(h);
}
template <class H>
inline H HandleFromValue(uintptr_t v) {
  return reinterpret_cast<H>(v);
}

// 100-nanosecond intervals since 1 January 1601, in two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
using TPoint = POINT;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};
using TRect = RECT;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

inline POINT Point(LONG x, LONG y) { return POINT{x, y}; }
inline RECT Rect(LONG left, LONG top, LONG right, LONG bottom) {
  return RECT{left, top, right, bottom};
}
inline RECT Bounds(LONG left, LONG top, LONG width, LONG height) {
  return RECT{left, top, left + width, top + height};
}

// The rectangle helpers of the window system. A rectangle holds its left and top edges and
// excludes its right and bottom edges.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL IsRectEmpty(const RECT* r);
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL PtInRect(const RECT* r, POINT p);
BOOL EqualRect(const RECT* a, const RECT* b);
// The overlap of a and b; FALSE (and an empty dst) when they do not overlap.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The smallest rectangle holding a and b; an empty one contributes nothing.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);

// Packing of 16-bit halves into message parameters, as the window system does it.
constexpr Word LOWORD(uintptr_t v) { return static_cast<Word>(v & 0xFFFF); }
constexpr Word HIWORD(uintptr_t v) { return static_cast<Word>((v >> 16) & 0xFFFF); }
constexpr int32_t MAKELONG(Word lo, Word hi) {
  return static_cast<int32_t>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(MAKELONG(static_cast<Word>(lo), static_cast<Word>(hi)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<uint32_t>(MAKELONG(static_cast<Word>(lo), static_cast<Word>(hi))));
}
// The signed coordinates of a mouse message's LParam.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }
constexpr LPARAM PointToLParam(POINT p) { return MAKELPARAM(p.x, p.y); }
inline POINT LParamToPoint(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

constexpr COLORREF RGB(Byte r, Byte g, Byte b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr Byte GetRValue(COLORREF c) { return static_cast<Byte>(c & 0xFF); }
constexpr Byte GetGValue(COLORREF c) { return static_cast<Byte>((c >> 8) & 0xFF); }
constexpr Byte GetBValue(COLORREF c) { return static_cast<Byte>((c >> 16) & 0xFF); }

// Resource names: a string, or a small integer identifier carried in the pointer.
inline LPCSTR MAKEINTRESOURCE(int id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<Word>(id)));
}
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
