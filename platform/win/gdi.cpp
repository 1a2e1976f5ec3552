// Device contexts, brushes and bitmaps drawing on the windows' pixel surfaces.
#include "win/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "win/window_table.h"

using namespace wintable;

namespace {

struct GdiObject {
  enum Kind { SolidBrush, PatternBrush, NullBrush, Bitmap } kind = SolidBrush;
  bool stock = false;
  COLORREF color = 0;
  // Bitmaps and pattern brushes: width x height pixels; monochrome ones hold 0 and 1.
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<COLORREF> bits;
  int selectedCount = 0;
};

struct DeviceContext {
  HWND wnd = nullptr;
  HBRUSH brush = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  POINT brushOrg;
};

struct GdiState {
  std::map<uintptr_t, GdiObject> objects;
  uintptr_t nextObject = 0x1000;
  std::map<uintptr_t, DeviceContext> dcs;
  uintptr_t nextDC = 0x2000;
  HGDIOBJ stock[6] = {};
};

GdiState& G() {
  static GdiState g;
  return g;
}

HGDIOBJ AddObject(GdiObject o) {
  GdiState& g = G();
  HGDIOBJ h = HandleFromValue<HGDIOBJ>(g.nextObject);
  g.nextObject += 4;
  g.objects[HandleValue(h)] = std::move(o);
  return h;
}

GdiObject* FindObject(HGDIOBJ h) {
  auto it = G().objects.find(HandleValue(h));
  return it == G().objects.end() ? nullptr : &it->second;
}

DeviceContext* FindDC(HDC dc) {
  auto it = G().dcs.find(HandleValue(dc));
  return it == G().dcs.end() ? nullptr : &it->second;
}

Surface* DCSurface(DeviceContext* dc) {
  Window* w = Find(dc->wnd ? dc->wnd : GetDesktopWindow());
  if (!w) return nullptr;
  if (w->handle == GetDesktopWindow()) GetClientRect(w->handle, &w->rect);
  return &SurfaceOf(w);
}

HDC NewDC(HWND wnd) {
  GdiState& g = G();
  HDC h = HandleFromValue<HDC>(g.nextDC);
  g.nextDC += 4;
  DeviceContext dc;
  dc.wnd = wnd;
  dc.brush = GetStockObject(WHITE_BRUSH);
  FindObject(dc.brush)->selectedCount++;
  g.dcs[HandleValue(h)] = dc;
  return h;
}

void FreeDC(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return;
  if (GdiObject* b = FindObject(dc->brush)) b->selectedCount--;
  G().dcs.erase(HandleValue(h));
}

// The brush's colour at device point (x, y), or false for the null brush.
bool BrushColor(const GdiObject& b, const DeviceContext& dc, int x, int y, COLORREF& color) {
  switch (b.kind) {
    case GdiObject::SolidBrush: color = b.color; return true;
    case GdiObject::PatternBrush: {
      int px = ((x - dc.brushOrg.x) % 8 + 8) % 8;
      int py = ((y - dc.brushOrg.y) % 8 + 8) % 8;
      px %= std::max(b.width, 1);
      py %= std::max(b.height, 1);
      COLORREF v = b.bits.empty() ? 0 : b.bits[static_cast<size_t>(py) * b.width + px];
      color = b.mono ? (v ? dc.bkColor : dc.textColor) : v;
      return true;
    }
    default: return false;
  }
}

}  // namespace

HDC GetDC(HWND wnd) {
  if (wnd && !IsWindow(wnd)) return nullptr;
  return NewDC(wnd);
}

HDC GetDCEx(HWND wnd, HRGN, DWORD) { return GetDC(wnd); }

int ReleaseDC(HWND, HDC dc) {
  if (!FindDC(dc)) return 0;
  FreeDC(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  DeviceContext* d = FindDC(dc);
  return d ? (d->wnd ? d->wnd : GetDesktopWindow()) : nullptr;
}

size_t OpenDCCount() { return G().dcs.size(); }

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
  Window* w = Find(wnd);
  if (!w || !ps) return nullptr;
  RECT r = w->paintTaken ? w->paintRect : w->update;
  if (w->hasUpdate) UnionRect(&r, &r, &w->update);
  ps->rcPaint = r;
  ps->fErase = w->erase ? TRUE : FALSE;
  w->hasUpdate = false;
  w->paintTaken = false;
  w->erase = false;
  w->update = RECT{};
  ps->hdc = NewDC(wnd);
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  FreeDC(ps->hdc);
  return TRUE;
}

HGDIOBJ GetStockObject(int object) {
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
  GdiState& g = G();
  if (!g.stock[object]) {
    static const COLORREF kColors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                       RGB(64, 64, 64), RGB(0, 0, 0)};
    GdiObject o;
    o.stock = true;
    if (object == NULL_BRUSH) {
      o.kind = GdiObject::NullBrush;
    } else {
      o.color = kColors[object];
    }
    g.stock[object] = AddObject(o);
  }
  return g.stock[object];
}

HBRUSH CreateSolidBrush(COLORREF color) {
  GdiObject o;
  o.kind = GdiObject::SolidBrush;
  o.color = color & 0x00FFFFFF;
  return AddObject(o);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObject* bmp = FindObject(bitmap);
  if (!bmp || bmp->kind != GdiObject::Bitmap || bmp->width <= 0 || bmp->height <= 0) return nullptr;
  GdiObject o;
  o.kind = GdiObject::PatternBrush;
  o.mono = bmp->mono;
  o.width = std::min(bmp->width, 8);
  o.height = std::min(bmp->height, 8);
  o.bits.resize(static_cast<size_t>(o.width) * o.height);
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x)
      o.bits[static_cast<size_t>(y) * o.width + x] = bmp->bits[static_cast<size_t>(y) * bmp->width + x];
  return AddObject(o);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32))
    return nullptr;
  if (static_cast<int64_t>(width) * height > (1 << 26)) return nullptr;
  GdiObject o;
  o.kind = GdiObject::Bitmap;
  o.width = width;
  o.height = height;
  o.mono = bitsPerPixel == 1;
  o.bits.assign(static_cast<size_t>(width) * height, 0);
  if (bits) {
    const auto* p = static_cast<const Byte*>(bits);
    if (o.mono) {
      size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          o.bits[static_cast<size_t>(y) * width + x] = (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
    } else {
      std::memcpy(o.bits.data(), p, o.bits.size() * sizeof(COLORREF));
    }
  }
  return AddObject(o);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* d = FindDC(dc);
  GdiObject* o = FindObject(object);
  // Window device contexts take brushes only; bitmaps need a memory context.
  if (!d || !o || o->kind == GdiObject::Bitmap) return nullptr;
  HGDIOBJ* slot = &d->brush;
  HGDIOBJ old = *slot;
  if (GdiObject* prev = FindObject(old)) prev->selectedCount--;
  *slot = object;
  o->selectedCount++;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = FindObject(object);
  if (!o || o->stock || o->selectedCount > 0) return FALSE;
  G().objects.erase(HandleValue(object));
  return TRUE;
}

size_t GdiObjectCount() {
  size_t n = 0;
  for (auto& [h, o] : G().objects)
    if (!o.stock) ++n;
  return n;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DeviceContext* d = FindDC(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->textColor, color & 0x00FFFFFF);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DeviceContext* d = FindDC(dc);
  if (!d) return CLR_INVALID;
  return std::exchange(d->bkColor, color & 0x00FFFFFF);
}

COLORREF GetTextColor(HDC dc) {
  DeviceContext* d = FindDC(dc);
  return d ? d->textColor : CLR_INVALID;
}

COLORREF GetBkColor(HDC dc) {
  DeviceContext* d = FindDC(dc);
  return d ? d->bkColor : CLR_INVALID;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->brushOrg;
  d->brushOrg = Point(x, y);
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  Surface* s = DCSurface(d);
  if (!s) return FALSE;
  GdiObject* brush = FindObject(d->brush);
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, s->width), y1 = std::min(y + height, s->height);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      COLORREF& dst = s->pixels[static_cast<size_t>(py) * s->width + px];
      COLORREF pat = 0;
      bool hasPattern = brush && BrushColor(*brush, *d, px, py, pat);
      switch (rop) {
        case PATCOPY:
          if (hasPattern) dst = pat;
          break;
        case PATINVERT:
          if (hasPattern) dst = (dst ^ pat) & 0x00FFFFFF;
          break;
        case DSTINVERT: dst = (~dst) & 0x00FFFFFF; break;
        case BLACKNESS: dst = RGB(0, 0, 0); break;
        case WHITENESS: dst = RGB(255, 255, 255); break;
        default: return FALSE;
      }
    }
  }
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!rect || !FindObject(brush)) return 0;
  HGDIOBJ old = SelectObject(dc, brush);
  if (!old) return 0;
  PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
  SelectObject(dc, old);
  return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext* d = FindDC(dc);
  Surface* s = d ? DCSurface(d) : nullptr;
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  s->pixels[static_cast<size_t>(y) * s->width + x] = color & 0x00FFFFFF;
  return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* d = FindDC(dc);
  Surface* s = d ? DCSurface(d) : nullptr;
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  return s->pixels[static_cast<size_t>(y) * s->width + x];
}

std::vector<COLORREF> GetWindowPixels(HWND wnd) {
  Window* w = Find(wnd);
  if (!w) return {};
  if (wnd == GetDesktopWindow()) GetClientRect(wnd, &w->rect);
  return SurfaceOf(w).pixels;
}

BOOL SaveWindowToPng(HWND wnd, const String& fileName) {
  Window* w = Find(wnd);
  if (!w) return FALSE;
  Surface& s = SurfaceOf(w);
  std::vector<Byte> png = EncodePng(s.width, s.height, s.pixels);
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return FALSE;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? TRUE : FALSE;
}
