// Device contexts, brushes and bitmaps drawing on the windows' pixel surfaces.
#include "win/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "win/font_engine.h"
#include "win/gdi_objects.h"
#include "rtl/codepage.h"

using namespace wintable;

namespace gdistate {

// Holds all GDI objects and device contexts keyed by handle values; each kind counts up in steps
// of 4 from its own base, and the counters only grow, so handles are not reused.
struct GdiState {
  std::map<uintptr_t, GdiObject> objects;
  uintptr_t nextObject = 0x1000;
  std::map<uintptr_t, DeviceContext> dcs;
  uintptr_t nextDC = 0x2000;
  // Stock objects by stock index, each created on its first request.
  std::map<int, HGDIOBJ> stock;
};

GdiState& G() {
  static GdiState g;
  return g;
}

GdiObject* FindObject(HGDIOBJ h) {
  auto it = G().objects.find(HandleValue(h));
  return it == G().objects.end() ? nullptr : &it->second;
}

DeviceContext* FindDC(HDC dc) {
  auto it = G().dcs.find(HandleValue(dc));
  return it == G().dcs.end() ? nullptr : &it->second;
}

// A context with no window draws on the desktop; the desktop's rect is refreshed from
// GetClientRect each time before SurfaceOf is asked for its surface.
Surface* DCSurface(DeviceContext* dc) {
  Window* w = Find(dc->wnd ? dc->wnd : GetDesktopWindow());
  if (!w) return nullptr;
  if (w->handle == GetDesktopWindow()) GetClientRect(w->handle, &w->rect);
  return &SurfaceOf(w);
}

}  // namespace gdistate

using namespace gdistate;

namespace {

HGDIOBJ AddObject(GdiObject o) {
  GdiState& g = G();
  HGDIOBJ h = HandleFromValue<HGDIOBJ>(g.nextObject);
  g.nextObject += 4;
  g.objects[HandleValue(h)] = std::move(o);
  return h;
}

HDC NewDC(HWND wnd) {
  GdiState& g = G();
  HDC h = HandleFromValue<HDC>(g.nextDC);
  g.nextDC += 4;
  DeviceContext dc;
  dc.wnd = wnd;
  // Each new context starts with the white brush and the system font selected; their selectedCount
  // rises here and falls in FreeDC, keeping the counts that DeleteObject checks.
  dc.brush = GetStockObject(WHITE_BRUSH);
  FindObject(dc.brush)->selectedCount++;
  dc.font = GetStockObject(SYSTEM_FONT);
  FindObject(dc.font)->selectedCount++;
  g.dcs[HandleValue(h)] = dc;
  return h;
}

void FreeDC(HDC h) {
  DeviceContext* dc = FindDC(h);
  if (!dc) return;
  if (GdiObject* b = FindObject(dc->brush)) b->selectedCount--;
  if (GdiObject* f = FindObject(dc->font)) f->selectedCount--;
  G().dcs.erase(HandleValue(h));
}

// The brush's colour at device point (x, y), or false for the null brush.
bool BrushColor(const GdiObject& b, const DeviceContext& dc, int x, int y, COLORREF& color) {
  switch (b.kind) {
    case GdiObject::SolidBrush: color = b.color; return true;
    case GdiObject::PatternBrush: {
      // This is the position within the 8-by-8 tile relative to the brush origin; adding 8 before
      // the second % keeps negative offsets in 0..7, e.g. x - org = -3 gives 5.
      int px = ((x - dc.brushOrg.x) % 8 + 8) % 8;
      int py = ((y - dc.brushOrg.y) % 8 + 8) % 8;
      // A pattern smaller than 8 repeats inside the tile: a 3-wide pattern at px 5 reads column 2.
      px %= std::max(b.width, 1);
      py %= std::max(b.height, 1);
      COLORREF v = b.bits.empty() ? 0 : b.bits[static_cast<size_t>(py) * b.width + px];
      // Monochrome patterns hold 0 or 1: set bits take the background colour and clear bits the
      // text colour.
      color = b.mono ? (v ? dc.bkColor : dc.textColor) : v;
      return true;
    }
    default: return false;
  }
}

}  // namespace

HDC GetDC(HWND wnd) {
  // A null window asks for a desktop context; a handle that is not a live window gets none.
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
  // With paintTaken set the rectangle starts from paintRect, otherwise from update, and any
  // pending update is unioned in.
  RECT r = w->paintTaken ? w->paintRect : w->update;
  if (w->hasUpdate) UnionRect(&r, &r, &w->update);
  ps->rcPaint = r;
  ps->fErase = w->erase ? TRUE : FALSE;
  // All update bookkeeping is cleared before the context is made, so the window has no pending
  // update once painting begins.
  w->hasUpdate = false;
  w->paintTaken = false;
  w->erase = false;
  w->update = RECT{};
  ps->hdc = NewDC(wnd);
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  // The window argument is not used; the context in ps is what gets freed.
  FreeDC(ps->hdc);
  return TRUE;
}

namespace {

HFONT NewFont(const LOGFONTW& lf) {
  GdiObject o;
  o.kind = GdiObject::Font;
  o.logFont = lf;
  return AddObject(o);
}

LOGFONTW StockLogFont(LONG height, LONG weight, const char* face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return lf;
}

}  // namespace

HGDIOBJ GetStockObject(int object) {
  GdiState& g = G();
  auto found = g.stock.find(object);
  // Unknown indexes return nullptr below without being stored, so they are looked up again each
  // time.
  if (found != g.stock.end()) return found->second;
  GdiObject o;
  o.stock = true;
  switch (object) {
    case WHITE_BRUSH: o.color = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o.color = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o.color = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o.color = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o.color = RGB(0, 0, 0); break;
    case NULL_BRUSH: o.kind = GdiObject::NullBrush; break;
    // The first two heights are positive and so are cell heights; DEFAULT_GUI_FONT's -11 is an
    // 11-pixel em, as Realise reads negative heights.
    case ANSI_VAR_FONT: o.kind = GdiObject::Font; o.logFont = StockLogFont(13, FW_NORMAL, "MS Sans Serif"); break;
    case SYSTEM_FONT: o.kind = GdiObject::Font; o.logFont = StockLogFont(16, FW_BOLD, "System"); break;
    case DEFAULT_GUI_FONT: o.kind = GdiObject::Font; o.logFont = StockLogFont(-11, FW_NORMAL, "MS Shell Dlg"); break;
    default: return nullptr;
  }
  HGDIOBJ h = AddObject(o);
  g.stock[object] = h;
  return h;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  LOGFONTW copy = *lf;
  // The last face name slot is forced to zero because the caller's name may fill the whole array.
  copy.lfFaceName[LF_FACESIZE - 1] = 0;
  return NewFont(copy);
}

HFONT CreateFontIndirect(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  LOGFONTW w;
  w.lfHeight = lf->lfHeight;
  w.lfWidth = lf->lfWidth;
  w.lfEscapement = lf->lfEscapement;
  w.lfOrientation = lf->lfOrientation;
  w.lfWeight = lf->lfWeight;
  w.lfItalic = lf->lfItalic;
  w.lfUnderline = lf->lfUnderline;
  w.lfStrikeOut = lf->lfStrikeOut;
  w.lfCharSet = lf->lfCharSet;
  w.lfOutPrecision = lf->lfOutPrecision;
  w.lfClipPrecision = lf->lfClipPrecision;
  w.lfQuality = lf->lfQuality;
  w.lfPitchAndFamily = lf->lfPitchAndFamily;
  size_t n = 0;
  while (n < LF_FACESIZE && lf->lfFaceName[n]) ++n;
  WideString face = AnsiToWide(String(lf->lfFaceName, n));
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) w.lfFaceName[i] = face[i];
  return NewFont(w);
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
  GdiObject* o = FindObject(object);
  // Only fonts can be described; a null buffer asks for the size, which is that of LOGFONTA, and a
  // buffer that is too small gets 0.
  if (!o || o->kind != GdiObject::Font) return 0;
  if (!buffer) return static_cast<int>(sizeof(LOGFONTA));
  if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
  const LOGFONTW& w = o->logFont;
  LOGFONTA a;
  a.lfHeight = w.lfHeight;
  a.lfWidth = w.lfWidth;
  a.lfEscapement = w.lfEscapement;
  a.lfOrientation = w.lfOrientation;
  a.lfWeight = w.lfWeight;
  a.lfItalic = w.lfItalic;
  a.lfUnderline = w.lfUnderline;
  a.lfStrikeOut = w.lfStrikeOut;
  a.lfCharSet = w.lfCharSet;
  a.lfOutPrecision = w.lfOutPrecision;
  a.lfClipPrecision = w.lfClipPrecision;
  a.lfQuality = w.lfQuality;
  a.lfPitchAndFamily = w.lfPitchAndFamily;
  WideString face;
  for (int i = 0; i < LF_FACESIZE && w.lfFaceName[i]; ++i) face.push_back(w.lfFaceName[i]);
  String ansi = WideToAnsi(face);
  // At most LF_FACESIZE - 1 bytes of the converted name are copied.
  ansi.resize(std::min<size_t>(ansi.size(), LF_FACESIZE - 1));
  std::memcpy(a.lfFaceName, ansi.data(), ansi.size());
  std::memcpy(buffer, &a, sizeof a);
  return static_cast<int>(sizeof a);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  GdiObject o;
  o.kind = GdiObject::SolidBrush;
  // The top byte of the COLORREF is cleared so that only red, green and blue are kept; the colour
  // setters below mask the same way.
  o.color = color & 0x00FFFFFF;
  return AddObject(o);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObject* bmp = FindObject(bitmap);
  if (!bmp || bmp->kind != GdiObject::Bitmap || bmp->width <= 0 || bmp->height <= 0) return nullptr;
  GdiObject o;
  o.kind = GdiObject::PatternBrush;
  o.mono = bmp->mono;
  // Only the top-left 8-by-8 pixels are copied, because PatBlt tiles patterns in 8-pixel cells.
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
  // More than 2^26 pixels are refused: 8192 by 8192 is accepted, 8192 by 8193 is not.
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
      // Monochrome source rows are padded to 16-bit words, with one bit per pixel, high bit first;
      // width 20 gives a stride of 4 bytes.
      size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          o.bits[static_cast<size_t>(y) * width + x] = (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
    } else {
      // 32-bit input is copied as it stands, one COLORREF per pixel, row after row.
      std::memcpy(o.bits.data(), p, o.bits.size() * sizeof(COLORREF));
    }
  }
  return AddObject(o);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* d = FindDC(dc);
  GdiObject* o = FindObject(object);
  // Window device contexts take brushes and fonts; bitmaps need a memory context.
  if (!d || !o || o->kind == GdiObject::Bitmap) return nullptr;
  // Fonts go to the font slot and every other object, the null brush and pattern brushes included,
  // to the brush slot. The old object's count drops before the new one's rises, so selecting the
  // same object again leaves its count unchanged.
  HGDIOBJ* slot = o->kind == GdiObject::Font ? &d->font : &d->brush;
  HGDIOBJ old = *slot;
  if (GdiObject* prev = FindObject(old)) prev->selectedCount--;
  *slot = object;
  o->selectedCount++;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = FindObject(object);
  // Stock objects and objects still selected into a context are kept, and FALSE is returned.
  if (!o || o->stock || o->selectedCount > 0) return FALSE;
  G().objects.erase(HandleValue(object));
  return TRUE;
}

size_t GdiObjectCount() {
  size_t n = 0;
  // Stock objects are left out, so the count covers only objects a caller made and has not
  // deleted.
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

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->viewportOrg;
  d->viewportOrg = Point(x, y);
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  DeviceContext* d = FindDC(dc);
  if (!d || !origin) return FALSE;
  *origin = d->viewportOrg;
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->currentPos;
  d->currentPos = Point(x, y);
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
  DeviceContext* d = FindDC(dc);
  if (!d || !position) return FALSE;
  *position = d->currentPos;
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  // Logical coordinates become device coordinates by adding the viewport origin.
  x += d->viewportOrg.x;
  y += d->viewportOrg.y;
  Surface* s = DCSurface(d);
  if (!s) return FALSE;
  GdiObject* brush = FindObject(d->brush);
  // A negative width or height flips the rectangle: x 10 with width -4 fills columns 6 to 9.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  // The rectangle is clipped to the surface, so parts off the surface are skipped.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, s->width), y1 = std::min(y + height, s->height);
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      COLORREF& dst = s->pixels[static_cast<size_t>(py) * s->width + px];
      COLORREF pat = 0;
      bool hasPattern = brush && BrushColor(*brush, *d, px, py, pat);
      // With the null brush, PATCOPY and PATINVERT leave pixels as they are. An unknown raster
      // operation returns FALSE at the first pixel, before anything is written; a rectangle that
      // clips to nothing returns TRUE for any operation.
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
  // The brush is selected only for the blit and the old one is put back, so the context's
  // selection and the selected counts end as they were.
  HGDIOBJ old = SelectObject(dc, brush);
  if (!old) return 0;
  PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
  SelectObject(dc, old);
  return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext* d = FindDC(dc);
  Surface* s = d ? DCSurface(d) : nullptr;
  if (d) {
    // The viewport origin is added before the bounds test, so x and y are logical coordinates; the
    // return value is the colour written, with its top byte cleared.
    x += d->viewportOrg.x;
    y += d->viewportOrg.y;
  }
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  s->pixels[static_cast<size_t>(y) * s->width + x] = color & 0x00FFFFFF;
  return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* d = FindDC(dc);
  Surface* s = d ? DCSurface(d) : nullptr;
  if (d) {
    x += d->viewportOrg.x;
    y += d->viewportOrg.y;
  }
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  return s->pixels[static_cast<size_t>(y) * s->width + x];
}

// Returns only the window's own surface, without its children or a caption bar.
std::vector<COLORREF> GetWindowPixels(HWND wnd) {
  Window* w = Find(wnd);
  if (!w) return {};
  if (wnd == GetDesktopWindow()) GetClientRect(wnd, &w->rect);
  return SurfaceOf(w).pixels;
}

namespace {

// Draws the visible children of w (bottom of the z-order first, each with its own children)
// into image, whose (0, 0) is w's client origin, clipped to clip.
void ComposeChildren(Window* w, std::vector<COLORREF>& image, int width, POINT origin, RECT clip) {
  // Walking children from the back draws the first entry last, so it ends up on top.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = Find(*it);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    POINT o = Point(origin.x + c->rect.left, origin.y + c->rect.top);
    RECT area = Rect(o.x, o.y, o.x + (c->rect.right - c->rect.left), o.y + (c->rect.bottom - c->rect.top));
    RECT inside;
    // inside is the child's area cut by its parent's clip; passing it down keeps grandchildren
    // inside every ancestor.
    if (!IntersectRect(&inside, &area, &clip)) continue;
    Surface& s = SurfaceOf(c);
    for (LONG y = inside.top; y < inside.bottom; ++y)
      for (LONG x = inside.left; x < inside.right; ++x) {
        int sx = x - o.x, sy = y - o.y;
        // Where the child's surface is smaller than its rect, the pixels beneath are kept.
        if (sx < s.width && sy < s.height)
          image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
              s.pixels[static_cast<size_t>(sy) * static_cast<size_t>(s.width) + static_cast<size_t>(sx)];
      }
    ComposeChildren(c, image, width, o, inside);
  }
}

}  // namespace

std::vector<COLORREF> GetWindowImage(HWND wnd, int* width, int* height) {
  Window* w = Find(wnd);
  if (!w) return {};
  if (wnd == GetDesktopWindow()) GetClientRect(wnd, &w->rect);
  Surface& s = SurfaceOf(w);
  std::vector<COLORREF> image = s.pixels;
  ComposeChildren(w, image, s.width, Point(0, 0), Rect(0, 0, s.width, s.height));
  int h = s.height;
  // A top-level window with a caption gets the bar that the system draws above its client
  // area: the active caption colour with the window's text in bold white.
  if (!(w->style & WS_CHILD) && (w->style & WS_CAPTION) == WS_CAPTION && wnd != GetDesktopWindow()) {
    constexpr int kCaption = 18;
    Surface bar;
    bar.width = s.width;
    bar.height = kCaption;
    bar.pixels.assign(static_cast<size_t>(s.width) * kCaption, RGB(10, 36, 106));
    DrawCaptionText(bar, Rect(4, 0, s.width - 4, kCaption), w->text, RGB(255, 255, 255));
    // Putting the bar's rows first moves the client image down 18 rows, so the image stays as wide
    // as the client area and becomes 18 rows taller.
    image.insert(image.begin(), bar.pixels.begin(), bar.pixels.end());
    h += kCaption;
  }
  if (width) *width = s.width;
  if (height) *height = h;
  return image;
}

BOOL SaveWindowToPng(HWND wnd, const String& fileName) {
  int width = 0, height = 0;
  // The desktop is accepted here even if IsWindow does not count it as a window.
  if (!IsWindow(wnd) && wnd != GetDesktopWindow()) return FALSE;
  std::vector<COLORREF> image = GetWindowImage(wnd, &width, &height);
  std::vector<Byte> png = EncodePng(width, height, image);
  // An empty encoding counts as failure, and then no file is opened.
  if (png.empty()) return FALSE;
  std::FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return FALSE;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose runs even after a short write, and a failed close also fails the call.
  ok = std::fclose(f) == 0 && ok;
  return ok ? TRUE : FALSE;
}
