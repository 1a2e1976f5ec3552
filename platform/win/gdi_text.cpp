// Text on the drawing surfaces: the selected font realised through the font engine, glyphs
// blended into the surface, extents, metrics and the DrawText layout.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "rtl/codepage.h"
#include "win/font_engine.h"
#include "win/gdi.h"
#include "win/gdi_objects.h"

using namespace gdistate;
using wintable::Surface;

namespace {

using Text = std::u32string;

// Decodes UTF-16 into one code point per element, so the result is shorter than n when pairs
// occur. A high surrogate followed by a low one combines: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
Text FromWide(const WCHAR* s, size_t n) {
  Text out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

// n is a byte count, and String(s, n) keeps embedded NULs. The bytes go through the ANSI code page
// to UTF-16 and then to code points.
Text FromAnsi(LPCSTR s, size_t n) {
  WideString w = AnsiToWide(String(s, n));
  return FromWide(w.data(), w.size());
}

// Counts UTF-16 units up to the terminator; s must not be null, which DrawTextW checks first.
size_t WideLength(LPCWSTR s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The context's selected font, realised; nullptr when no font can be.
fontengine::RealFont* SelectedFont(DeviceContext& d, const LOGFONTW** logFont = nullptr) {
  // The realised font is cached in the object on first use. A failed Realise leaves real null, so
  // the next call tries again. logFont is set only when a font object is found.
  GdiObject* o = FindObject(d.font);
  if (!o || o->kind != GdiObject::Font) return nullptr;
  if (!o->real) o->real = fontengine::Realise(o->logFont);
  if (logFont) *logFont = &o->logFont;
  return o->real;
}

// Cell height, the same value GetTextMetrics reports as tmHeight and GetTextExtentPoint32 as cy.
int Height(const fontengine::RealFont& f) { return f.ascent + f.descent; }

// With dx, entry i replaces the advance of character i, so dx needs at least t.size() entries.
int Width(fontengine::RealFont& f, const Text& t, const int* dx = nullptr) {
  int w = 0;
  for (size_t i = 0; i < t.size(); ++i) w += dx ? dx[i] : f.Advance(t[i]);
  return w;
}

// Fills r (device coordinates) with a colour, inside clip.
void Fill(Surface& s, RECT r, const RECT& clip, COLORREF color) {
  // r is cut to clip and to the surface, and nothing is drawn when either is empty. The colour's
  // top byte is masked off before it is stored.
  RECT bounds = Rect(0, 0, s.width, s.height);
  if (!IntersectRect(&r, &r, &clip) || !IntersectRect(&r, &r, &bounds)) return;
  for (LONG y = r.top; y < r.bottom; ++y)
    std::fill_n(s.pixels.begin() + static_cast<ptrdiff_t>(y) * s.width + r.left, r.right - r.left, color & 0x00FFFFFF);
}

// a is glyph coverage from 0 to 255; the + 127 rounds. Black at a = 128 over white gives (255 *
// 127 + 127) / 255 = 127 per channel.
COLORREF Blend(COLORREF dst, COLORREF src, unsigned a) {
  auto mix = [a](unsigned d, unsigned s) { return (d * (255 - a) + s * a + 127) / 255; };
  return RGB(mix(GetRValue(dst), GetRValue(src)), mix(GetGValue(dst), GetGValue(src)), mix(GetBValue(dst), GetBValue(src)));
}

// Draws a run of text with its cell's top-left corner at device point (x, y), inside clip.
// underlined: indexes of characters to underline on their own (DrawText's prefixes).
void DrawRun(Surface& s, DeviceContext& d, fontengine::RealFont& f, const LOGFONTW& lf, int x, int y,
             const Text& t, const int* dx, RECT clip, const std::vector<size_t>& underlined = {}) {
  // Narrowing clip to the surface here lets the pixel loop index s.pixels after checking only
  // clip.
  RECT bounds = Rect(0, 0, s.width, s.height);
  if (!IntersectRect(&clip, &clip, &bounds)) return;
  const int width = Width(f, t, dx);
  // The background cell is filled before the glyphs so anti-aliased edges blend into bkColor, not
  // into the old pixels.
  if (d.bkMode == OPAQUE) Fill(s, Rect(x, y, x + width, y + Height(f)), clip, d.bkColor);
  // Each glyph bitmap sits g.left right of the pen and g.top above the baseline.
  const int baseline = y + f.ascent;
  int pen = x;
  for (size_t i = 0; i < t.size(); ++i) {
    const fontengine::Glyph& g = f.GlyphOf(t[i]);
    const int gx = pen + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.rows; ++row) {
      int py = gy + row;
      if (py < clip.top || py >= clip.bottom) continue;
      for (int col = 0; col < g.width; ++col) {
        int px = gx + col;
        if (px < clip.left || px >= clip.right) continue;
        // Coverage is stored row by row, g.width bytes per row.
        unsigned a = g.coverage[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)];
        if (a == 0) continue;
        COLORREF& dst = s.pixels[static_cast<size_t>(py) * static_cast<size_t>(s.width) + static_cast<size_t>(px)];
        // Full coverage stores the text colour directly, without calling Blend.
        dst = a == 255 ? d.textColor : Blend(dst, d.textColor, a);
      }
    }
    // A prefix underline spans the same advance the pen moves by, so it covers the character's
    // whole cell.
    int advance = dx ? dx[i] : g.advance;
    if (std::find(underlined.begin(), underlined.end(), i) != underlined.end()) {
      int top = baseline + f.underlinePos;
      Fill(s, Rect(pen, top, pen + advance, top + f.underlineThickness), clip, d.textColor);
    }
    pen += advance;
  }
  // The whole-run underline and strikeout run from x to the final pen position, and both use the
  // underline thickness.
  if (lf.lfUnderline) {
    int top = baseline + f.underlinePos;
    Fill(s, Rect(x, top, pen, top + f.underlineThickness), clip, d.textColor);
  }
  if (lf.lfStrikeOut) {
    int top = baseline - f.strikePos;
    Fill(s, Rect(x, top, pen, top + f.underlineThickness), clip, d.textColor);
  }
}

// The steps run in order. The rect is moved by the viewport origin, ETO_OPAQUE fills it clipped
// only to the surface, ETO_CLIPPED then narrows the clip, and the alignment is resolved in logical
// coordinates before the origin is added.
BOOL ExtTextOutRun(HDC dc, int x, int y, UINT options, const RECT* rect, const Text& t, const int* dx) {
  DeviceContext* d = FindDC(dc);
  if (!d) return FALSE;
  Surface* s = DCSurface(d);
  const LOGFONTW* lf = nullptr;
  fontengine::RealFont* f = SelectedFont(*d, &lf);
  if (!s || !f) return FALSE;
  const POINT org = d->viewportOrg;
  RECT clip = Rect(0, 0, s->width, s->height);
  RECT r;
  if (rect) r = Rect(rect->left + org.x, rect->top + org.y, rect->right + org.x, rect->bottom + org.y);
  if (rect && (options & ETO_OPAQUE)) Fill(*s, r, clip, d->bkColor);
  if (rect && (options & ETO_CLIPPED)) IntersectRect(&clip, &clip, &r);
  // TA_UPDATECP ignores x and y and starts at the current position, which is in logical
  // coordinates.
  const bool updateCP = (d->textAlign & TA_UPDATECP) != 0;
  if (updateCP) {
    x = d->currentPos.x;
    y = d->currentPos.y;
  }
  const int width = Width(*f, t, dx);
  int left = x;
  // TA_CENTER (6) contains the TA_RIGHT bit, so masking with 6 gives 0, 2 or 6. For width 50 at x
  // = 100, centred text starts at 75. The vertical mask of 24 works the same way for top, bottom
  // and baseline.
  switch (d->textAlign & TA_CENTER) {
    case TA_RIGHT: left = x - width; break;
    case TA_CENTER: left = x - width / 2; break;
    default: break;
  }
  int top = y;
  switch (d->textAlign & TA_BASELINE) {
    case TA_BOTTOM: top = y - Height(*f); break;
    case TA_BASELINE: top = y - f->ascent; break;
    default: break;
  }
  DrawRun(*s, *d, *f, *lf, left + org.x, top + org.y, t, dx, clip);
  // Only left- or right-aligned text moves the current position, and only along x; centred text
  // leaves it unchanged.
  if (updateCP) {
    if ((d->textAlign & TA_CENTER) == TA_LEFT) d->currentPos.x += width;
    else if ((d->textAlign & TA_CENTER) == TA_RIGHT) d->currentPos.x -= width;
  }
  return TRUE;
}

// DrawText's layout of a text into lines.
struct Line {
  Text text;
  // Indexes into text of the characters to underline.
  std::vector<size_t> underlined;
};

// Removes the ampersand prefixes: "&x" underlines x, "&&" is one ampersand.
Text StripPrefixes(const Text& t, std::vector<size_t>& underlined) {
  Text out;
  for (size_t i = 0; i < t.size(); ++i) {
    // A final lone '&' has no next character and is kept as a literal. Indexes are taken in the
    // stripped text: "&File" gives "File" with {0}, and "a&&b" gives "a&b" with no mark.
    if (t[i] == U'&' && i + 1 < t.size()) {
      ++i;
      if (t[i] != U'&') underlined.push_back(out.size());
    }
    out.push_back(t[i]);
  }
  return out;
}

// Strips prefixes, splits the text into paragraphs, wraps and ellipsises the lines, then either
// reports the size (DT_CALCRECT) or draws. Returns the total line height.
int DrawTextRun(HDC dc, const Text& input, RECT* rect, UINT format) {
  DeviceContext* d = FindDC(dc);
  if (!d || !rect) return 0;
  const LOGFONTW* lf = nullptr;
  fontengine::RealFont* f = SelectedFont(*d, &lf);
  if (!f) return 0;
  std::vector<size_t> marks;
  Text text = (format & DT_NOPREFIX) ? input : StripPrefixes(input, marks);
  const bool single = (format & DT_SINGLELINE) != 0;
  const int avail = rect->right - rect->left;

  // Paragraphs: text between line breaks, each with the prefix marks that fall in it.
  std::vector<Line> paragraphs(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // marks index the stripped text, and each one is moved into the paragraph's own index space as
    // its character is appended.
    bool marked = std::find(marks.begin(), marks.end(), i) != marks.end();
    if (c == U'\r' || c == U'\n') {
      // On a single line, CR and LF become spaces instead of breaking.
      if (single) {
        c = U' ';
      } else {
        // CRLF counts as one break. A trailing break leaves an empty last line, which still adds a
        // line of height.
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        paragraphs.emplace_back();
        continue;
      }
    }
    if (c == U'\t') {
      // Without DT_EXPANDTABS a tab is dropped.
      if (!(format & DT_EXPANDTABS)) continue;
      // Stops fall every 8 average widths, and the count of spaces is rounded up, with at least
      // one. With aveCharWidth 7, at = 20 and a space of 5: tab 56, and (56 - 20 + 4) / 5 = 8
      // spaces, ending at 60.
      int tab = 8 * f->aveCharWidth;
      int at = Width(*f, paragraphs.back().text);
      int spaces = std::max(1, (tab - at % tab + f->Advance(U' ') - 1) / std::max(1, f->Advance(U' ')));
      paragraphs.back().text.append(static_cast<size_t>(spaces), U' ');
      continue;
    }
    if (marked) paragraphs.back().underlined.push_back(paragraphs.back().text.size());
    paragraphs.back().text.push_back(c);
  }

  // Word breaking: the longest run of whole words that fits; a word wider than the line is
  // broken between characters. Spaces at a break are dropped.
  std::vector<Line> lines;
  for (Line& p : paragraphs) {
    // Paragraphs that fit, or any paragraph when word breaking is off, pass through whole; later
    // clipping or the ellipsis handles their overflow.
    if (single || !(format & DT_WORDBREAK) || Width(*f, p.text) <= avail) {
      lines.push_back(std::move(p));
      continue;
    }
    size_t start = 0;
    while (start < p.text.size()) {
      size_t end = start, lastBreak = Text::npos;
      int w = 0;
      // Characters accumulate until a non-space would pass avail. Spaces are always taken, even
      // past the edge, and the last one is remembered as a break point.
      while (end < p.text.size()) {
        int adv = f->Advance(p.text[end]);
        if (w + adv > avail && p.text[end] != U' ') break;
        w += adv;
        if (p.text[end] == U' ') lastBreak = end;
        ++end;
      }
      // When the paragraph is cut, the cut falls at the last space after start. Failing that, the
      // text breaks between characters where it overflowed, and at least one character is taken so
      // the loop always advances. With avail 30 and advances of 10, "ab cd" gives "ab" then "cd".
      if (end < p.text.size()) {
        if (lastBreak != Text::npos && lastBreak > start) end = lastBreak;
        else if (end == start) end = start + 1;
      }
      Line line;
      line.text = p.text.substr(start, end - start);
      while (!line.text.empty() && line.text.back() == U' ') line.text.pop_back();
      // Underline indexes are rebased to the line's start, and marks inside dropped spaces are
      // lost.
      for (size_t u : p.underlined)
        if (u >= start && u < start + line.text.size()) line.underlined.push_back(u - start);
      lines.push_back(std::move(line));
      start = end;
      while (start < p.text.size() && p.text[start] == U' ') ++start;
    }
  }

  // End ellipsis: a line that does not fit loses characters until it does with "...".
  if (format & DT_END_ELLIPSIS) {
    const Text dots = U"...";
    for (Line& line : lines) {
      if (Width(*f, line.text) <= avail) continue;
      int dotsWidth = Width(*f, dots);
      while (!line.text.empty() && Width(*f, line.text) + dotsWidth > avail) line.text.pop_back();
      // Marks on removed characters are discarded.
      std::erase_if(line.underlined, [&](size_t u) { return u >= line.text.size(); });
      line.text += dots;
    }
  }

  // Three lines of height 16 without external leading give total 48.
  const int lineHeight = Height(*f) + ((format & DT_EXTERNALLEADING) ? f->externalLeading : 0);
  const int total = lineHeight * static_cast<int>(lines.size());
  int widest = 0;
  for (const Line& line : lines) widest = std::max(widest, Width(*f, line.text));
  // Measures without drawing and without needing a surface. left and top stay unchanged, and right
  // and bottom are set in the caller's coordinates.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  Surface* s = DCSurface(d);
  if (!s) return 0;
  const POINT org = d->viewportOrg;
  RECT clip = Rect(0, 0, s->width, s->height);
  RECT r = Rect(rect->left + org.x, rect->top + org.y, rect->right + org.x, rect->bottom + org.y);
  if (!(format & DT_NOCLIP)) IntersectRect(&clip, &clip, &r);
  int y = r.top;
  // Vertical placement applies only with DT_SINGLELINE. A rect 40 high with lineHeight 16 puts the
  // line at top + 12.
  if (single && (format & DT_VCENTER)) y = r.top + (r.bottom - r.top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM)) y = r.bottom - lineHeight;
  for (const Line& line : lines) {
    int w = Width(*f, line.text);
    int x = r.left;
    // DT_RIGHT is tested before DT_CENTER, so right alignment wins when both are set.
    if (format & DT_RIGHT) x = r.right - w;
    else if (format & DT_CENTER) x = r.left + (r.right - r.left - w) / 2;
    DrawRun(*s, *d, *f, *lf, x, y, line.text, nullptr, clip, line.underlined);
    y += lineHeight;
  }
  return total;
}

}  // namespace

// The bold font is realised on each call, outside the object table. A local DeviceContext carries
// only the colour and the transparent mode, and the zeroed LOGFONTW adds no underline or
// strikeout.
void gdistate::DrawCaptionText(Surface& s, RECT r, const String& text, COLORREF color) {
  LOGFONTW lf;
  lf.lfHeight = -11;
  lf.lfWeight = FW_BOLD;
  const char16_t face[] = u"MS Sans Serif";
  // The copy includes the terminator, which fits within LF_FACESIZE.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  fontengine::RealFont* f = fontengine::Realise(lf);
  if (!f) return;
  DeviceContext d;
  d.textColor = color;
  d.bkMode = TRANSPARENT;
  DrawRun(s, d, *f, lf, r.left, r.top + (r.bottom - r.top - Height(*f)) / 2, FromAnsi(text.data(), text.size()),
          nullptr, r);
}

int GetTextFace(HDC dc, int count, char* name) {
  DeviceContext* d = FindDC(dc);
  fontengine::RealFont* f = d ? SelectedFont(*d) : nullptr;
  if (!f) return 0;
  String face = f->faceName;
  // With name null, the result counts the terminator (size + 1). Otherwise the name is cut to
  // count - 1 characters and always terminated.
  if (!name) return static_cast<int>(face.size()) + 1;
  if (count <= 0) return 0;
  size_t n = std::min<size_t>(face.size(), static_cast<size_t>(count - 1));
  std::memcpy(name, face.data(), n);
  name[n] = '\0';
  return static_cast<int>(n);
}

// The struct is reset to its defaults first, so fields not set below keep their declared values.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  DeviceContext* d = FindDC(dc);
  const LOGFONTW* lf = nullptr;
  fontengine::RealFont* f = d ? SelectedFont(*d, &lf) : nullptr;
  if (!f || !tm) return FALSE;
  *tm = TEXTMETRIC{};
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmHeight = f->ascent + f->descent;
  // The cell height minus the em height; a -16 font whose cell is 19 gives 3.
  tm->tmInternalLeading = tm->tmHeight - f->emPixels;
  tm->tmExternalLeading = f->externalLeading;
  tm->tmAveCharWidth = f->aveCharWidth;
  tm->tmMaxCharWidth = f->maxCharWidth;
  tm->tmWeight = f->weight;
  tm->tmItalic = f->italic ? 1 : 0;
  tm->tmUnderlined = lf->lfUnderline ? 1 : 0;
  tm->tmStruckOut = lf->lfStrikeOut ? 1 : 0;
  // The pitch bit is set when the face is not fixed-pitch, and the family is FF_MODERN for
  // fixed-pitch faces, FF_SWISS otherwise.
  tm->tmPitchAndFamily = static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (f->fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                           (f->fixedPitch ? FF_MODERN : FF_SWISS));
  tm->tmCharSet = lf->lfCharSet;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  DeviceContext* d = FindDC(dc);
  fontengine::RealFont* f = d ? SelectedFont(*d) : nullptr;
  // count is in UTF-16 units, and a surrogate pair measures as one character. A null text with
  // count 0 is accepted and measures 0 wide.
  if (!f || !size || count < 0 || (!text && count > 0)) return FALSE;
  Text t = FromWide(text, static_cast<size_t>(count));
  size->cx = Width(*f, t);
  size->cy = Height(*f);
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int count, SIZE* size) {
  // The count is in bytes; the text is converted to UTF-16 before it is measured.
  if (count < 0 || (!text && count > 0)) return FALSE;
  WideString w = AnsiToWide(String(text ? text : "", static_cast<size_t>(count)));
  return GetTextExtentPoint32W(dc, w.data(), static_cast<int>(w.size()), size);
}

int SetBkMode(HDC dc, int mode) {
  DeviceContext* d = FindDC(dc);
  // An unknown mode leaves the context unchanged and returns 0; otherwise the previous mode is
  // returned.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(d->bkMode, mode);
}

int GetBkMode(HDC dc) {
  DeviceContext* d = FindDC(dc);
  return d ? d->bkMode : 0;
}

UINT SetTextAlign(HDC dc, UINT align) {
  DeviceContext* d = FindDC(dc);
  if (!d) return GDI_ERROR;
  // Any value is stored unchecked, and the previous alignment is returned.
  return std::exchange(d->textAlign, align);
}

UINT GetTextAlign(HDC dc) {
  DeviceContext* d = FindDC(dc);
  return d ? d->textAlign : GDI_ERROR;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx) {
  if (!text && count > 0) return FALSE;
  Text t = FromWide(text, count);
  // dx has an entry per UTF-16 unit; a surrogate pair takes the sum of its two.
  std::vector<int> advances;
  // A lone surrogate keeps its own entry, matching the single U+FFFD that FromWide makes of it.
  // Units {D83D, DE00, 'a'} with dx {6, 4, 8} give {10, 8}.
  if (dx) {
    for (UINT i = 0; i < count; ++i) {
      bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
      advances.push_back(pair ? dx[i] + dx[i + 1] : dx[i]);
      if (pair) ++i;
    }
  }
  return ExtTextOutRun(dc, x, y, options, rect, t, dx ? advances.data() : nullptr);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx) {
  if (!text && count > 0) return FALSE;
  Text t = FromAnsi(text ? text : "", count);
  // dx has an entry per byte; with a multi-byte page a character takes its first byte's.
  std::vector<int> advances;
  if (dx) {
    // The loop stops once every character has an advance, and missing entries are padded with 0.
    // In UTF-8, "é!" (C3 A9 21) with dx {5, 3, 7} gives {5, 7}.
    for (UINT i = 0; i < count && advances.size() < t.size(); ++i) {
      auto b = static_cast<unsigned char>(text[i]);
      if (GetACP() == CP_UTF8 && (b & 0xC0) == 0x80) continue;
      advances.push_back(dx[i]);
    }
    advances.resize(t.size(), 0);
  }
  return ExtTextOutRun(dc, x, y, options, rect, t, dx ? advances.data() : nullptr);
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count) {
  // A negative count is rejected before the cast, where -1 would become a huge UINT.
  if (count < 0) return FALSE;
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  // Any negative count, not only -1, reads up to the terminator.
  size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  return DrawTextRun(dc, FromAnsi(text, n), rect, format);
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  size_t n = count < 0 ? WideLength(text) : static_cast<size_t>(count);
  return DrawTextRun(dc, FromWide(text, n), rect, format);
}
