/*
 * Tests the text side of the GDI layer by drawing into a 320x120 window and checking the pixels
 * against the metrics and extents the same DC reports. The Text fixture opens a window DC in SetUp
 * and records the GDI object count. TearDown reselects the stock system font, deletes whatever
 * font was left selected, and expects the count to be back where it started. Tests change fonts
 * through Use, which deletes the font it replaces. InkBox reduces a rendering to the bounding box
 * of its non-background pixels, and most assertions compare against that box.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rtl/codepage.h"
#include "win/gdi.h"
#include "win/win_fixture.h"

namespace {

// The colour Clear fills with, and InkBox's default background.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The smallest rectangle holding every pixel of the window that is not the background.
RECT InkBox(HWND w, COLORREF background = kWhite) {
  // Starts inverted so the first ink pixel sets all four edges; right and bottom are exclusive, so
  // a single ink pixel at (3, 4) gives {3, 4, 4, 5}.
  RECT box = Rect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  RECT client;
  GetClientRect(w, &client);
  // Pixels are row-major with client.right per row, so (x, y) is at y * width + x.
  std::vector<COLORREF> px = GetWindowPixels(w);
  for (LONG y = 0; y < client.bottom; ++y)
    for (LONG x = 0; x < client.right; ++x)
      if (px[static_cast<size_t>(y * client.right + x)] != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  // With no ink, left is still INT32_MAX and an all-zero RECT is returned, which IsRectEmpty
  // reports as empty.
  return box.left == INT32_MAX ? RECT{} : box;
}

// A negative height asks for an em height and a positive one for a cell height, as the metrics
// test checks. The font is not selected; pass it to Use so it gets deleted.
HFONT MakeFont(const char* face, LONG height, LONG weight = FW_NORMAL, bool italic = false, bool underline = false) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Reports the face the DC actually draws with after mapping, which may differ from the face asked
// for.
String FaceOf(HDC dc) {
  char name[LF_FACESIZE] = {};
  GetTextFace(dc, LF_FACESIZE, name);
  return name;
}

class Text : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Counted before the window and DC exist; TearDown releases the DC before comparing.
    objects = GdiObjectCount();
    wnd = Make(Rect(0, 0, 320, 120));
    dc = GetDC(wnd);
  }
  void TearDown() override {
    // Deselects the test's last font so it can be deleted, because a selected font cannot be (see
    // BadArgumentsFail); the stock font itself is never deleted.
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    if (old != GetStockObject(SYSTEM_FONT)) DeleteObject(old);
    ReleaseDC(wnd, dc);
    EXPECT_EQ(GdiObjectCount(), objects) << "every font deleted";
    WinTest::TearDown();
  }
  // Selects a new font, deleting the one the test selected before.
  void Use(HFONT font) {
    // A failed ASSERT here returns only from Use, and the test goes on.
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // The stock font selected at the start is skipped; any other previous font came from an
    // earlier Use.
    if (old != GetStockObject(SYSTEM_FONT)) DeleteObject(old);
  }
  void Clear() {
    RECT all = Rect(0, 0, 320, 120);
    // Covers the whole client area, so InkBox afterwards sees only what is drawn next.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  HWND wnd = nullptr;
  HDC dc = nullptr;
  // GDI object count taken in SetUp, checked in TearDown.
  size_t objects = 0;
};

}  // namespace

TEST_F(Text, MetricsAndExtentsMatchTheRasterisedPixels) {
  // Cases cover negative (em), positive (cell) and zero (default) heights, both weights and
  // italics.
  struct Case {
    const char* face;
    LONG height;
    LONG weight;
    bool italic;
  } cases[] = {
      {"MS Sans Serif", -11, FW_NORMAL, false}, {"DejaVu Sans", -16, FW_NORMAL, false},
      {"DejaVu Sans", 20, FW_BOLD, false},      {"Courier New", -13, FW_NORMAL, false},
      {"DejaVu Serif", -24, FW_NORMAL, true},   {"Times New Roman", -9, FW_BOLD, true},
      {"Tahoma", 0, FW_NORMAL, false},
  };
  SetBkMode(dc, TRANSPARENT);
  int previousWidth = 0;
  LONG previousEm = 0;
  for (const Case& c : cases) {
    // Labels any failure with the face and height of the case.
    SCOPED_TRACE(String(c.face) + " " + std::to_string(c.height));
    Use(MakeFont(c.face, c.height, c.weight, c.italic));
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // The cell is exactly ascent plus descent.
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // For -11 the em is 11, so tmHeight minus internal leading must be 11; for 20 the cell may be
    // 19 to 21; height 0 checks neither.
    if (c.height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height) << "the em height asked for";
    } else if (c.height > 0) {
      EXPECT_NEAR(tm.tmHeight, c.height, 1) << "the cell height asked for";
    }
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmItalic, c.italic ? 1 : 0);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);

    const char* sample = "Hxgj|";
    SIZE ext;
    ASSERT_TRUE(GetTextExtentPoint32(dc, sample, 5, &ext));
    // The extent's height is the cell height, whatever glyphs the string has.
    EXPECT_EQ(ext.cy, tm.tmHeight);
    Clear();
    ASSERT_TRUE(TextOut(dc, 20, 30, sample, 5));
    RECT ink = InkBox(wnd);
    ASSERT_FALSE(IsRectEmpty(&ink));
    // The ink lies in the text's cell (italics may lean a little past the advance).
    int slack = c.italic ? tm.tmHeight / 4 + 1 : 1;
    EXPECT_GE(ink.left, 20 - slack);
    EXPECT_LE(ink.right, 20 + ext.cx + slack);
    // The default TA_TOP alignment puts (20, 30) at the top-left of the cell.
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.bottom, 30 + tm.tmHeight);
    EXPECT_GT(ink.right - ink.left, ext.cx * 3 / 4) << "the extent is about the ink's width";
    EXPECT_GT(ink.bottom - ink.top, (tm.tmHeight - tm.tmInternalLeading) / 2);
    // "H" sits on the baseline: its bottom row is the last row of the ascent.
    Clear();
    TextOut(dc, 20, 30, "H", 1);
    // Bottom is exclusive, so the lowest row of "H" is row 30 + tmAscent - 1.
    EXPECT_EQ(InkBox(wnd).bottom, 30 + tm.tmAscent);
    // Compares only consecutive em-height cases: previousEm is 0 after a positive or zero height.
    // In this table that means -16 after -11 and -24 after -13.
    if (previousEm && -c.height > previousEm) {
      EXPECT_GT(ext.cx, previousWidth) << "a larger font is wider";
    }
    previousWidth = ext.cx;
    previousEm = c.height < 0 ? -c.height : 0;
  }
}

// An installed face maps to itself and a known name to a substitute. An unknown or empty name
// falls back to the proportional default, or to the monospace one when FIXED_PITCH is asked for.
TEST_F(Text, FacesMapToInstalledFontsWithADefault) {
  struct Case {
    const char* asked;
    BYTE pitch;
    const char* drawnWith;
  } cases[] = {
      {"DejaVu Sans", 0, "DejaVu Sans"},       {"DejaVu Serif", 0, "DejaVu Serif"},
      {"MS Sans Serif", 0, "DejaVu Sans"},     {"Courier New", 0, "DejaVu Sans Mono"},
      {"No Such Face", 0, "DejaVu Sans"},      {"No Such Face", FIXED_PITCH, "DejaVu Sans Mono"},
      {"", 0, "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    LOGFONT lf;
    lf.lfHeight = -12;
    // Only the pitch bits are set; the family part stays 0.
    lf.lfPitchAndFamily = c.pitch;
    std::strncpy(lf.lfFaceName, c.asked, LF_FACESIZE - 1);
    Use(CreateFontIndirect(&lf));
    EXPECT_EQ(FaceOf(dc), c.drawnWith) << c.asked;
  }
  // A fixed-pitch face gives every character the same advance.
  Use(MakeFont("Courier New", -12));
  SIZE narrow, wide;
  GetTextExtentPoint32(dc, "iii", 3, &narrow);
  GetTextExtentPoint32(dc, "WWW", 3, &wide);
  // Fixed pitch: three narrow letters take as much room as three wide ones.
  EXPECT_EQ(narrow.cx, wide.cx);
  Use(MakeFont("DejaVu Sans", -12));
  GetTextExtentPoint32(dc, "iii", 3, &narrow);
  GetTextExtentPoint32(dc, "WWW", 3, &wide);
  EXPECT_LT(narrow.cx, wide.cx);
  // GetObject gives back the description.
  LOGFONT back;
  // Deselecting hands back the last font from Use, so it can be deleted here; TearDown then finds
  // the stock font and deletes nothing.
  HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  // GetObject returns the number of bytes written, which must be a whole LOGFONT.
  ASSERT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -12);
  // The stored description keeps the face asked for.
  EXPECT_STREQ(back.lfFaceName, "DejaVu Sans");
  EXPECT_TRUE(DeleteObject(font));
}

TEST_F(Text, ColoursAndBackgroundModes) {
  Use(MakeFont("DejaVu Sans", -20, FW_BOLD));
  SetTextColor(dc, RGB(200, 0, 0));
  SetBkColor(dc, RGB(0, 0, 200));
  // OPAQUE fills the whole text cell with the background colour before drawing.
  EXPECT_EQ(GetBkMode(dc), OPAQUE) << "the default";
  SIZE ext;
  GetTextExtentPoint32(dc, "IM", 2, &ext);
  TextOut(dc, 10, 10, "IM", 2);
  std::vector<COLORREF> px = GetWindowPixels(wnd);
  // Indexes with the fixed 320-pixel width of the fixture's window.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 320 + x)]; };
  EXPECT_EQ(at(10, 10), RGB(0, 0, 200)) << "the cell's corner has the background colour";
  // The cell spans [10, 10 + cx) by [10, 10 + cy), so this is its last pixel.
  EXPECT_EQ(at(10 + ext.cx - 1, 10 + ext.cy - 1), RGB(0, 0, 200));
  EXPECT_EQ(at(10 + ext.cx, 10), kWhite) << "nothing beyond the cell";
  int red = 0, other = 0;
  for (COLORREF c : px) {
    if (c == RGB(200, 0, 0)) ++red;
    else if (c != RGB(0, 0, 200) && c != kWhite && GetGValue(c) != 0) ++other;
  }
  EXPECT_GT(red, 20) << "solid strokes in the text colour";
  EXPECT_EQ(other, 0) << "edges blend text colour into background colour only";

  Clear();
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 10, 10, "IM", 2);
  px = GetWindowPixels(wnd);
  EXPECT_EQ(at(10, 10), kWhite) << "a transparent background leaves the surface";
  // In transparent mode edges blend red into white, so every inked pixel has at least as much red
  // as green.
  for (COLORREF c : px) EXPECT_TRUE(c == kWhite || GetRValue(c) >= GetGValue(c)) << "only text-coloured ink";
}

TEST_F(Text, ExtTextOutClipsAndFillsItsRectangle) {
  Use(MakeFont("DejaVu Sans", -16));
  SetBkColor(dc, RGB(0, 160, 0));
  const char* text = "A long text that does not fit";
  RECT r = Rect(30, 20, 90, 50);
  // ETO_OPAQUE fills r with the background and ETO_CLIPPED cuts the text at r. The text starts at
  // (34, 24) and runs past 90, yet the only ink is r itself.
  ASSERT_TRUE(ExtTextOut(dc, 34, 24, ETO_CLIPPED | ETO_OPAQUE, &r, text, static_cast<UINT>(std::strlen(text)), nullptr));
  RECT ink = InkBox(wnd);
  EXPECT_EQ(ink, r) << "filled and clipped to the rectangle";
  std::vector<COLORREF> px = GetWindowPixels(wnd);
  int dark = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      if (px[static_cast<size_t>(y * 320 + x)] != RGB(0, 160, 0)) ++dark;
  EXPECT_GT(dark, 30) << "the text is drawn inside";

  // Without ETO_CLIPPED the text runs on; dx spaces the characters.
  Clear();
  SetBkMode(dc, TRANSPARENT);
  // Each dx entry is one character's advance, so the glyphs start at 10, 40 and 70: the ink spans
  // at least 60 and ends by 100.
  const int dx[] = {30, 30, 30};
  ExtTextOut(dc, 10, 10, 0, nullptr, "lll", 3, dx);
  ink = InkBox(wnd);
  EXPECT_GE(ink.right - ink.left, 60);
  EXPECT_LE(ink.right, 10 + 90);
}

TEST_F(Text, AlignmentMovesTheText) {
  Use(MakeFont("DejaVu Sans", -14));
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  SIZE ext;
  GetTextExtentPoint32(dc, "HHHH", 4, &ext);
  // Example: with a 40-pixel extent, TA_RIGHT puts the cell's left edge at 120.
  struct Case {
    UINT align;
    LONG left, top;  // where the text's cell starts for (160, 60)
  } cases[] = {
      {TA_LEFT | TA_TOP, 160, 60},
      {TA_RIGHT | TA_TOP, 160 - ext.cx, 60},
      {TA_CENTER | TA_TOP, 160 - ext.cx / 2, 60},
      {TA_LEFT | TA_BOTTOM, 160, 60 - tm.tmHeight},
      {TA_LEFT | TA_BASELINE, 160, 60 - tm.tmAscent},
  };
  Clear();
  // Drawn at (0, 0) with default alignment, the ink's offset within the cell; subtracting it makes
  // each case compare cell positions, not ink.
  TextOut(dc, 0, 0, "HHHH", 4);
  RECT reference = InkBox(wnd);
  for (const Case& c : cases) {
    Clear();
    SetTextAlign(dc, c.align);
    TextOut(dc, 160, 60, "HHHH", 4);
    RECT ink = InkBox(wnd);
    EXPECT_EQ(ink.left - reference.left, c.left) << c.align;
    EXPECT_EQ(ink.top - reference.top, c.top) << c.align;
  }
  // TA_UPDATECP draws at the current position and moves it past the text.
  SetTextAlign(dc, TA_UPDATECP);
  // With TA_UPDATECP the (200, 200) arguments are ignored, and the text starts at (5, 5).
  MoveToEx(dc, 5, 5, nullptr);
  TextOut(dc, 200, 200, "HHHH", 4);
  POINT cp;
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 5 + ext.cx);
  // TA_LEFT and TA_TOP are zero, so only the update flag remains.
  EXPECT_EQ(GetTextAlign(dc), TA_UPDATECP);
}

TEST_F(Text, DrawTextLaysOutInItsRectangle) {
  Use(MakeFont("DejaVu Sans", -12));
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const RECT r = Rect(40, 20, 240, 100);
  struct Case {
    UINT format;
    const char* what;
  } cases[] = {
      {DT_LEFT | DT_TOP | DT_SINGLELINE, "top left"},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centred"},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "bottom right"},
  };
  RECT boxes[3];
  for (int i = 0; i < 3; ++i) {
    Clear();
    RECT rr = r;
    // Each call gets a fresh copy of r; the return value is the height drawn, which is one cell
    // for one line.
    EXPECT_EQ(DrawText(dc, "Cell", -1, &rr, cases[i].format), tm.tmHeight);
    boxes[i] = InkBox(wnd);
    EXPECT_GE(boxes[i].left, r.left) << cases[i].what;
    EXPECT_LE(boxes[i].right, r.right) << cases[i].what;
    EXPECT_GE(boxes[i].top, r.top) << cases[i].what;
    EXPECT_LE(boxes[i].bottom, r.bottom) << cases[i].what;
  }
  EXPECT_LE(boxes[0].left - r.left, 2);
  // The ink of the top-left case starts below the internal leading, so that much gap is allowed.
  EXPECT_LE(boxes[0].top - r.top, tm.tmInternalLeading + 2);
  EXPECT_NEAR((boxes[1].left + boxes[1].right) / 2, (r.left + r.right) / 2, 2);
  // The ink of "Cell" is not centred in its cell, hence a third of a cell of tolerance.
  EXPECT_NEAR((boxes[1].top + boxes[1].bottom) / 2, (r.top + r.bottom) / 2, tm.tmHeight / 3);
  EXPECT_LE(r.right - boxes[2].right, 2);
  // "Cell" has no descender, so its ink may end up to the descent above the bottom.
  EXPECT_LE(r.bottom - boxes[2].bottom, tm.tmDescent + 1);

  // Word breaking: more lines, none wider than the rectangle; DT_CALCRECT measures them.
  const char* words = "several words that need more than one line here";
  // With DT_CALCRECT nothing is drawn; the bottom of 0 is replaced by the height of the wrapped
  // text.
  RECT calc = Rect(0, 0, 100, 0);
  int height = DrawText(dc, words, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(height, 3 * tm.tmHeight);
  // The height is a whole number of lines.
  EXPECT_EQ(height % tm.tmHeight, 0);
  EXPECT_EQ(calc.bottom, height);
  EXPECT_LE(calc.right, 100);
  Clear();
  RECT narrow = Rect(10, 10, 110, 110);
  DrawText(dc, words, -1, &narrow, DT_WORDBREAK);
  RECT ink = InkBox(wnd);
  EXPECT_LE(ink.right, 110);
  EXPECT_GT(ink.bottom - ink.top, 2 * tm.tmHeight);

  // Line breaks start new lines unless DT_SINGLELINE.
  RECT two = Rect(0, 0, 300, 0);
  // "\r\n" breaks the line, giving two cells.
  EXPECT_EQ(DrawText(dc, "one\r\ntwo", -1, &two, DT_CALCRECT), 2 * tm.tmHeight);
  two = Rect(0, 0, 300, 0);
  EXPECT_EQ(DrawText(dc, "one\r\ntwo", -1, &two, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);

  // End ellipsis: the text ends in "..." inside the rectangle.
  SIZE full;
  GetTextExtentPoint32(dc, words, static_cast<int>(std::strlen(words)), &full);
  Clear();
  RECT small = Rect(10, 10, 80, 40);
  // DT_NOCLIP leaves only the ellipsis shortening to keep the text inside; right above 60 shows it
  // fills most of the 70-pixel width.
  DrawText(dc, words, -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  ink = InkBox(wnd);
  EXPECT_LE(ink.right, 80) << "shortened, not clipped";
  EXPECT_GT(ink.right, 60);
  // Clipping: without DT_NOCLIP nothing reaches past the rectangle.
  Clear();
  DrawText(dc, words, -1, &small, DT_SINGLELINE);
  ink = InkBox(wnd);
  // The text runs past the edge, so clipping leaves ink reaching exactly to 80.
  EXPECT_EQ(ink.right, 80) << "clipped at the edge";
  Clear();
  DrawText(dc, words, -1, &small, DT_SINGLELINE | DT_NOCLIP);
  // Unclipped, the ink runs nearly the full extent from 10; 5 pixels allow for the last glyph's
  // side bearing.
  EXPECT_GT(InkBox(wnd).right, 10 + full.cx - 5);

  // An ampersand underlines the next letter and is not drawn; DT_NOPREFIX draws it.
  RECT m1 = Rect(0, 0, 300, 0), m2 = m1;
  DrawText(dc, "&Save", -1, &m1, DT_CALCRECT);
  DrawText(dc, "&Save", -1, &m2, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_LT(m1.right, m2.right);
  SIZE save;
  GetTextExtentPoint32(dc, "Save", 4, &save);
  // The prefixed width equals the width of "Save", so the ampersand adds nothing.
  EXPECT_EQ(m1.right, save.cx);
}

TEST_F(Text, AnsiAndWideTextDrawTheSameCharacters) {
  Use(MakeFont("DejaVu Sans", -18));
  const char ansi[] = "Gr\xFC\xDF" "e \x80";  // "Grüße €" in the ANSI page 1252
  const std::u16string wide = u"Gr\u00FC\u00DFe \u20AC";
  SIZE a, w;
  ASSERT_TRUE(GetTextExtentPoint32(dc, ansi, 7, &a));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &w));
  // Both encodings give the same advance.
  EXPECT_EQ(a.cx, w.cx);
  TextOut(dc, 10, 10, ansi, 7);
  std::vector<COLORREF> first = GetWindowPixels(wnd);
  Clear();
  TextOutW(dc, 10, 10, wide.data(), static_cast<int>(wide.size()));
  // The two renderings match pixel for pixel.
  EXPECT_EQ(GetWindowPixels(wnd), first);
  // A character outside the basic plane is one glyph: as wide as it, not as two halves.
  const std::u16string pair = u"\U0001D400";
  SIZE p;
  GetTextExtentPoint32W(dc, pair.data(), 2, &p);
  EXPECT_GT(p.cx, 0);
  // 3 * w.cx / 7 is three times the mean advance of the seven wide characters; a single glyph
  // stays under it.
  EXPECT_LT(p.cx, 3 * w.cx / 7);
}

TEST_F(Text, UnderlineAndStrikeOutDrawLinesAcrossTheText) {
  Use(MakeFont("DejaVu Sans", -16, FW_NORMAL, false, true));
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmUnderlined, 1);
  SIZE ext;
  GetTextExtentPoint32(dc, "a a", 3, &ext);
  TextOut(dc, 10, 10, "a a", 3);
  RECT ink = InkBox(wnd);
  // The underline lies below the baseline, so the ink reaches past 10 + tmAscent.
  EXPECT_GT(ink.bottom, 10 + tm.tmAscent) << "the line lies below the baseline";
  // Under the space between the letters there is ink only on the line.
  std::vector<COLORREF> px = GetWindowPixels(wnd);
  SIZE a;
  GetTextExtentPoint32(dc, "a ", 2, &a);
  // Two pixels left of the end of "a ", inside the space, where only the underline crosses, 1 to 3
  // pixels thick.
  int x = 10 + a.cx - 2, inked = 0;
  for (int y = 10; y < 10 + tm.tmHeight; ++y)
    if (px[static_cast<size_t>(y * 320 + x)] != kWhite) ++inked;
  EXPECT_GE(inked, 1);
  EXPECT_LE(inked, 3);
}

TEST_F(Text, BadArgumentsFail) {
  SIZE s;
  EXPECT_FALSE(GetTextExtentPoint32(nullptr, "x", 1, &s));
  EXPECT_FALSE(TextOut(dc, 0, 0, nullptr, 3));
  EXPECT_FALSE(TextOut(dc, 0, 0, "x", -1));
  // 7 is neither OPAQUE nor TRANSPARENT, so it is refused with 0.
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);
  EXPECT_EQ(SetTextAlign(nullptr, TA_LEFT), GDI_ERROR);
  // The stock font is drawn with the fallback face; it cannot be deleted.
  EXPECT_FALSE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));
  // A font still selected is not deleted.
  HFONT f = MakeFont("DejaVu Sans", -10);
  // f stays selected; TearDown deselects and deletes it, so the object count still balances.
  Use(f);
  EXPECT_FALSE(DeleteObject(f));
}
