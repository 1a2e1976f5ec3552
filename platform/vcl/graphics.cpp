/*
 * Describes fonts, brushes and small bitmaps, turns them into window-system objects, and draws
 * text and fills on a device context. Every setter on TFont and TBrush that really changes a field
 * goes through Changed, which frees the cached handle and fires OnChange, so the next Handle()
 * call rebuilds the object from the current fields. TCanvas owns one font and one brush. For each
 * text call it selects them into the context through a scoped TextState and restores the context's
 * own state afterwards. ColorToRGB is the single point where a TColor, plain or system, becomes an
 * RGB value for the window system.
 */
#include "vcl/graphics.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "win/gdi.h"

// Pairs every named colour constant with the identifier that form files use; ColorToIdent,
// IdentToColor and the published Color properties all look names up here.
const TIdentMap ColorIdents = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// Maps the window system's charset numbers to their identifiers, so a font's Charset is streamed
// by name when one exists.
const TIdentMap CharsetIdents = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},   {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},       {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},    {134, "GB2312_CHARSET"},  {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},    {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},  {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},  {222, "THAI_CHARSET"},    {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// The names are listed in the same order as the values of the matching enum.
const TEnumInfo TFontPitchInfo{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};
const TEnumInfo TFontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
const TEnumInfo TBrushStyleInfo{"TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}};

bool ColorToIdent(TColor color, String& ident) { return IntToIdent(color, ident, ColorIdents); }

bool IdentToColor(const String& ident, TColor& color) { return IdentToInt(ident, color, ColorIdents); }

// A colour with no entry in ColorIdents is written as "$" followed by IntToHex of its 32-bit value
// with 8 digits.
String ColorToString(TColor color) {
  String ident;
  if (ColorToIdent(color, ident)) return ident;
  String text = "$";
  text += IntToHex(static_cast<uint32_t>(color), 8);
  return text;
}

namespace {

// Pixels to points and back, rounded as the platform's MulDiv rounds (half away from zero).
Integer MulDiv(Integer number, Integer numerator, Integer denominator) {
  // The product is formed in 64 bits so that number times numerator cannot overflow before the
  // division. For example, MulDiv(-11, 72, 96) gives -792, then (-792 - 48) / 96 = -8.
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t half = denominator / 2;
  return static_cast<Integer>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

// Size is computed only from Height and pixelsPerInch_, so Height is the single stored field
// behind both properties.
void TFont::Publish(TPublisher<TFont>& p) {
  p.IntProp("Charset", &TFont::Charset, &TFont::SetCharset).Idents(CharsetIdents);
  p.IntProp("Color", &TFont::Color, &TFont::SetColor).Idents(ColorIdents);
  p.IntProp("Height", &TFont::Height, &TFont::SetHeight);
  p.StrProp("Name", &TFont::Name, &TFont::SetName);
  p.EnumProp("Pitch", &TFont::Pitch, &TFont::SetPitch, TFontPitchInfo).Default(fpDefault);
  p.IntProp("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.SetProp("Style", &TFont::Style, &TFont::SetStyle, TFontStyleInfo);
}

// Another TFont goes to the typed overload; any other source is left to TPersistent::Assign.
void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    Assign(static_cast<const TFont*>(f));
    return;
  }
  TPersistent::Assign(Source);
}

// A null source or self-assignment returns without calling Changed. The source's handle is not
// copied, and Changed at the end frees this font's own handle and fires OnChange exactly once.
void TFont::Assign(const TFont* Source) {
  if (!Source || Source == this) return;
  charset_ = Source->charset_;
  color_ = Source->color_;
  // A font of another resolution keeps its size in points.
  height_ = Source->pixelsPerInch_ == pixelsPerInch_
                ? Source->height_
                : MulDiv(Source->height_, pixelsPerInch_, Source->pixelsPerInch_);
  // With a source at 96 pixels per inch and this font at 120, a height of -11 becomes MulDiv(-11,
  // 120, 96) = (-1320 - 48) / 96 = -14.
  name_ = Source->name_;
  pitch_ = Source->pitch_;
  style_ = Source->style_;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (charset_ == Value) return;
  charset_ = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  Changed();
}

void TFont::SetHeight(Integer Value) {
  if (height_ == Value) return;
  height_ = Value;
  Changed();
}

void TFont::SetName(const String& Value) {
  // An empty name is ignored, so the font keeps its previous face.
  if (Value.empty() || name_ == Value) return;
  name_ = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (pitch_ == Value) return;
  pitch_ = Value;
  Changed();
}

// Height is negative for a character height, so the sign is flipped. The default -11 at 96 pixels
// per inch gives -MulDiv(-11, 72, 96) = 8 points.
Integer TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

// SetSize(8) at 96 pixels per inch gives MulDiv(8, 96, 72) = (768 + 36) / 72 = 11, so the height
// becomes -11 and round-trips with Size.
void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, pixelsPerInch_, 72)); }

void TFont::SetStyle(TFontStyles Value) {
  if (style_ == Value) return;
  style_ = Value;
  Changed();
}

TFont::~TFont() { FreeHandle(); }

// The handle is cached until Changed or the destructor frees it. Each style flag maps to one
// LOGFONTA field, and bold is the only weight other than normal.
HFONT TFont::Handle() {
  if (handle_) return handle_;
  LOGFONTA lf;
  lf.lfHeight = height_;
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic) ? 1 : 0;
  lf.lfUnderline = style_.Contains(fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = style_.Contains(fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = charset_;
  lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  // The face name is cut to at most LF_FACESIZE - 1 bytes; longer names are truncated.
  std::memcpy(lf.lfFaceName, name_.data(), std::min<size_t>(name_.size(), LF_FACESIZE - 1));
  handle_ = CreateFontIndirect(&lf);
  return handle_;
}

void TFont::FreeHandle() {
  if (!handle_) return;
  DeleteObject(handle_);
  handle_ = nullptr;
}

// The handle is freed before OnChange runs, so a handler that asks for Handle() gets one built
// from the new values.
void TFont::Changed() {
  FreeHandle();
  if (OnChange) OnChange(this);
}

// Pixels are copied by value, but no change notification is sent.
void TBitmap::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    width_ = b->width_;
    height_ = b->height_;
    pixels_ = b->pixels_;
    return;
  }
  TPersistent::Assign(Source);
}

// Resizing discards the old content and fills the whole area with clWhite; a zero width or height
// gives an Empty bitmap.
void TBitmap::SetSize(Integer Width, Integer Height) {
  if (Width < 0 || Height < 0) throw ERangeError("Invalid bitmap size");
  width_ = Width;
  height_ = Height;
  pixels_.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), clWhite);
}

TColor TBitmap::Pixel(Integer X, Integer Y) const {
  if (X < 0 || Y < 0 || X >= width_ || Y >= height_) throw ERangeError("Pixel out of range");
  // Pixels are stored row-major: in a bitmap 8 wide, (2, 1) is element 1 * 8 + 2 = 10.
  return pixels_[static_cast<size_t>(Y) * static_cast<size_t>(width_) + static_cast<size_t>(X)];
}

void TBitmap::SetPixel(Integer X, Integer Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= width_ || Y >= height_) throw ERangeError("Pixel out of range");
  pixels_[static_cast<size_t>(Y) * static_cast<size_t>(width_) + static_cast<size_t>(X)] = Color;
}

COLORREF ColorToRGB(TColor color) {
  // The classic scheme's system colours, indexed by COLOR_xxx.
  static const COLORREF kSystem[] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
      RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
      RGB(255, 255, 225)};
  // System colours have the high bit set, so they are negative as int32_t, and their low byte
  // indexes kSystem. For example, clInfoBk (0x80000018) gives index 24, the last entry. Any index
  // past the table gives black.
  if (color < 0) {
    auto index = static_cast<size_t>(static_cast<uint32_t>(color) & 0xFF);
    return index < std::size(kSystem) ? kSystem[index] : RGB(0, 0, 0);
  }
  // Non-negative values keep only their low 24 bits; clDefault (0x20000000), for instance, becomes
  // 0.
  return static_cast<COLORREF>(color) & 0x00FFFFFF;
}

TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor) {
  // The bitmap for each colour pair is built once and kept in this function-local map for the life
  // of the process, so every caller with the same pair shares the same object.
  static std::map<std::pair<TColor, TColor>, std::unique_ptr<TBitmap>> cache;
  auto& slot = cache[{BkColor, FgColor}];
  if (!slot) {
    slot = std::make_unique<TBitmap>();
    slot->SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) slot->SetPixel(x, y, ((x + y) % 2 == 0) ? BkColor : FgColor);
  }
  return slot.get();
}

void TBrush::Publish(TPublisher<TBrush>& p) {
  // The default here matches the field initializer clWhite.
  p.IntProp("Color", &TBrush::Color, &TBrush::SetColor).Idents(ColorIdents).Default(clWhite);
  p.EnumProp("Style", &TBrush::Style, &TBrush::SetStyle, TBrushStyleInfo).Default(bsSolid);
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    color_ = b->color_;
    style_ = b->style_;
    // Only the pointer is copied, so both brushes refer to the same pattern bitmap afterwards.
    bitmap_ = b->bitmap_;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  // A clear brush that gets a colour becomes solid even when the colour is unchanged. For example,
  // SetColor(clWhite) on a white bsClear brush still switches it to bsSolid and fires Changed.
  if (color_ == Value && style_ != bsClear) return;
  color_ = Value;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  Changed();
}

void TBrush::SetBitmap(TBitmap* Value) {
  if (bitmap_ == Value) return;
  bitmap_ = Value;
  Changed();
}

TBrush::~TBrush() { FreeHandle(); }

HBRUSH TBrush::Handle() {
  if (handle_) return handle_;
  // A non-empty pattern bitmap overrides both style and colour. Only its top-left corner, at most
  // 8 by 8 pixels, is sampled, and each pixel goes through ColorToRGB.
  if (bitmap_ && !bitmap_->Empty()) {
    int w = std::min<int>(bitmap_->Width(), 8);
    int h = std::min<int>(bitmap_->Height(), 8);
    std::vector<COLORREF> bits(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        bits[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            ColorToRGB(bitmap_->Pixel(x, y));
    HBITMAP bmp = CreateBitmap(w, h, 1, 32, bits.data());
    handle_ = CreatePatternBrush(bmp);
    DeleteObject(bmp);  // the pattern brush keeps its own copy of the bits
  } else if (style_ == bsClear) {
    handle_ = GetStockObject(NULL_BRUSH);
  } else {
    // Every style other than bsClear, hatched ones included, ends up as a solid brush of color_.
    handle_ = CreateSolidBrush(ColorToRGB(color_));
  }
  return handle_;
}

void TBrush::FreeHandle() {
  if (!handle_) return;
  DeleteObject(handle_);  // refuses stock objects, which need no deleting
  handle_ = nullptr;
}

void TBrush::Changed() {
  FreeHandle();
  if (OnChange) OnChange(this);
}

class TCanvas::TextState {
 public:
  // The four values saved here are put back by the destructor, so the context looks as before once
  // the enclosing drawing call's scope ends. The background colour always comes from the brush,
  // and opaqueBrush only chooses OPAQUE or TRANSPARENT mode.
  TextState(TCanvas& canvas, bool opaqueBrush) : dc_(canvas.Handle()) {
    oldFont_ = SelectObject(dc_, canvas.font_->Handle());
    oldColor_ = SetTextColor(dc_, ColorToRGB(canvas.font_->Color()));
    oldBk_ = SetBkColor(dc_, ColorToRGB(canvas.brush_->Color()));
    oldMode_ = SetBkMode(dc_, opaqueBrush ? OPAQUE : TRANSPARENT);
  }
  ~TextState() {
    if (oldFont_) SelectObject(dc_, oldFont_);
    SetTextColor(dc_, oldColor_);
    SetBkColor(dc_, oldBk_);
    if (oldMode_) SetBkMode(dc_, oldMode_);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ oldFont_;
  COLORREF oldColor_, oldBk_;
  int oldMode_;
};

// The canvas owns this font and brush; SetFont and SetBrush copy into them with Assign instead of
// replacing them.
TCanvas::TCanvas() : font_(new TFont), brush_(new TBrush) {}

TCanvas::~TCanvas() {
  delete font_;
  delete brush_;
}

// CreateHandle is given one chance to supply a context; a canvas still without one raises
// EInvalidOperation.
HDC TCanvas::Handle() {
  if (!handle_) CreateHandle();
  if (!handle_) throw EInvalidOperation("Canvas does not allow drawing");
  return handle_;
}

// The context is only recorded, not owned; the canvas never releases it.
void TCanvas::SetHandle(HDC Value) { handle_ = Value; }

void TCanvas::FillRect(const TRect& Rect) {
  // Handle() runs before the style test, so a canvas without a context raises even when a clear
  // brush would draw nothing.
  HDC dc = Handle();
  if (brush_->Style() == bsClear && !brush_->Bitmap()) return;
  ::FillRect(dc, &Rect, brush_->Handle());
}

namespace {

// Only bsClear counts as not opaque; a brush with a pattern bitmap still counts as opaque when its
// style is bsClear.
bool OpaqueBrush(TBrush* brush) { return brush->Style() != bsClear; }

}  // namespace

// The text's width is measured with the same selected font, and the pen moves to X plus that width
// while Y stays unchanged.
void TCanvas::TextOut(int X, int Y, const WideString& Text) {
  TextState state(*this, OpaqueBrush(brush_));
  ExtTextOutW(state.dc(), X, Y, static_cast<UINT>(textFlags_), nullptr, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  SIZE size;
  GetTextExtentPoint32W(state.dc(), Text.data(), static_cast<int>(Text.size()), &size);
  MoveTo(X + size.cx, Y);
}

void TCanvas::TextOut(int X, int Y, const String& Text) { TextOut(X, Y, AnsiToWide(Text)); }

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const WideString& Text) {
  bool opaque = OpaqueBrush(brush_);
  TextState state(*this, opaque);
  // ETO_OPAQUE makes ExtTextOutW fill Rect with the background colour set by TextState, which is
  // the brush colour.
  UINT options = static_cast<UINT>(textFlags_) | ETO_CLIPPED | (opaque ? ETO_OPAQUE : 0);
  ExtTextOutW(state.dc(), X, Y, options, &Rect, Text.data(), static_cast<UINT>(Text.size()), nullptr);
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const String& Text) { TextRect(Rect, X, Y, AnsiToWide(Text)); }

int TCanvas::DrawText(const String& Text, TRect& Rect, UINT Format) {
  TextState state(*this, OpaqueBrush(brush_));
  // This passes the narrow String straight to ::DrawText, without the conversion the TextOut and
  // TextRect overloads make.
  return ::DrawText(state.dc(), Text.c_str(), static_cast<int>(Text.size()), &Rect, Format);
}

SIZE TCanvas::TextExtent(const WideString& Text) {
  // Measuring draws nothing, so the background mode does not matter here.
  TextState state(*this, false);
  SIZE size;
  GetTextExtentPoint32W(state.dc(), Text.data(), static_cast<int>(Text.size()), &size);
  return size;
}

SIZE TCanvas::TextExtent(const String& Text) { return TextExtent(AnsiToWide(Text)); }
