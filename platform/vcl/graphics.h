// Fonts, brushes and small bitmaps as the class library describes them; drawing with them
// belongs to the window system's surfaces.
#pragma once

#include <vector>

#include "vcl/persistent.h"
#include "win/wintypes.h"

// An RGB value 0x00BBGGRR, or a system colour (0x80000000 | COLOR_xxx), clNone, clDefault.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Colour names as form files store them ("clWindowText").
extern const TIdentMap ColorIdents;
bool ColorToIdent(TColor color, String& ident);
bool IdentToColor(const String& ident, TColor& color);
String ColorToString(TColor color);
// The RGB value of a colour; system colours give the classic scheme's values.
COLORREF ColorToRGB(TColor color);

using TFontCharset = Byte;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset OEM_CHARSET = 255;
extern const TIdentMap CharsetIdents;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
extern const TEnumInfo TFontPitchInfo;
extern const TEnumInfo TFontStyleInfo;

// The screen's logical resolution, through which font sizes in points become pixel heights.
constexpr int ScreenPixelsPerInch = 96;

// A font description. Height is in pixels (negative: character height without internal
// leading); Size is the same in points at 96 pixels per inch. OnChange fires after every
// change, once per Assign.
class TFont : public TPersistent {
  KUV_CLASS(TFont, TPersistent)
 public:
  TFont() = default;
  ~TFont() override;
  static void Publish(TPublisher<TFont>& p);

  // The window system's font for this description (face name, height, bold, italic,
  // underline, strike-out, charset, pitch), made on first use and owned by the font; it is
  // remade after a change. A face that is not installed draws with the window system's
  // fallback face (win/gdi.h).
  HFONT Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  void Assign(TPersistent* Source) override;
  // Copies every attribute of Source (nil: nothing).
  void Assign(const TFont* Source);

  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  Integer Height() const { return height_; }
  void SetHeight(Integer Value);
  const String& Name() const { return name_; }
  void SetName(const String& Value);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch Value);
  Integer Size() const;
  void SetSize(Integer Value);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles Value);
  Integer PixelsPerInch() const { return pixelsPerInch_; }

  TNotifyEvent OnChange;

 protected:
  virtual void Changed();

 private:
  void FreeHandle();

  HFONT handle_ = nullptr;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  Integer height_ = -11;
  String name_ = "MS Sans Serif";
  TFontPitch pitch_ = fpDefault;
  TFontStyles style_;
  Integer pixelsPerInch_ = ScreenPixelsPerInch;
};

// A small picture held as colour values, row by row (brush patterns, glyphs).
class TBitmap : public TPersistent {
  KUV_CLASS(TBitmap, TPersistent)
 public:
  TBitmap() = default;
  void Assign(TPersistent* Source) override;

  Integer Width() const { return width_; }
  Integer Height() const { return height_; }
  void SetSize(Integer Width, Integer Height);
  // Raises ERangeError outside the bitmap.
  TColor Pixel(Integer X, Integer Y) const;
  void SetPixel(Integer X, Integer Y, TColor Color);
  bool Empty() const { return width_ == 0 || height_ == 0; }

 private:
  Integer width_ = 0;
  Integer height_ = 0;
  std::vector<TColor> pixels_;
};

// The process's shared 8x8 checkerboard of two colours (a dithered half-tone with black and
// white). Owned by the library; callers never free it.
TBitmap* AllocPatternBitmap(TColor BkColor, TColor FgColor);

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
extern const TEnumInfo TBrushStyleInfo;

// A fill description: colour and style, or a pattern bitmap that the brush refers to but does
// not own.
class TBrush : public TPersistent {
  KUV_CLASS(TBrush, TPersistent)
 public:
  TBrush() = default;
  ~TBrush() override;
  static void Publish(TPublisher<TBrush>& p);

  void Assign(TPersistent* Source) override;

  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle Value);
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* Value);
  // The window system's brush for this description, made on first use and owned by the
  // brush (it is remade after a change). A pattern bitmap gives a pattern brush of its 8x8
  // corner, bsClear the null brush, any other style a solid brush of Color (the stand-in
  // draws no hatches).
  HBRUSH Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  TNotifyEvent OnChange;

 protected:
  virtual void Changed();

 private:
  void FreeHandle();

  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  HBRUSH handle_ = nullptr;
};

// Drawing on a device context with a font and a brush, as controls paint themselves. The
// canvas selects its font into the context only while it draws text, so the context is left
// as it was found. Text is drawn with the font's colour; a solid brush fills the text's
// background with the brush colour, a clear one leaves it.
class TCanvas : public TPersistent {
  KUV_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  ~TCanvas() override;

  // The device context; a canvas without one asks CreateHandle, and raises EInvalidOperation
  // ("Canvas does not allow drawing") when it still has none.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return handle_ != nullptr; }
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  TBrush* Brush() const { return brush_; }
  void SetBrush(TBrush* Value) { brush_->Assign(Value); }
  // ExtTextOut options added to every text call (ETO_CLIPPED, ETO_OPAQUE).
  int TextFlags() const { return textFlags_; }
  void SetTextFlags(int Value) { textFlags_ = Value; }
  TPoint PenPos() const { return penPos_; }
  void MoveTo(int X, int Y) { penPos_ = Point(X, Y); }

  void FillRect(const TRect& Rect);
  // Draws Text with its top-left corner at (X, Y); the pen moves to the text's end.
  void TextOut(int X, int Y, const String& Text);
  void TextOut(int X, int Y, const WideString& Text);
  // Draws Text at (X, Y) clipped to Rect; a solid brush fills Rect first.
  void TextRect(const TRect& Rect, int X, int Y, const String& Text);
  void TextRect(const TRect& Rect, int X, int Y, const WideString& Text);
  // The window system's DrawText (DT_ flags) with the canvas's font and colours.
  int DrawText(const String& Text, TRect& Rect, UINT Format);
  SIZE TextExtent(const String& Text);
  SIZE TextExtent(const WideString& Text);
  int TextWidth(const String& Text) { return TextExtent(Text).cx; }
  int TextWidth(const WideString& Text) { return TextExtent(Text).cx; }
  int TextHeight(const String& Text) { return TextExtent(Text).cy; }
  int TextHeight(const WideString& Text) { return TextExtent(Text).cy; }

 protected:
  // Gives the canvas a device context when it has none (TControlCanvas).
  virtual void CreateHandle() {}

 private:
  // Selects the font and sets the colours and background mode for text; the destructor puts
  // the context's own font back.
  class TextState;

  HDC handle_ = nullptr;
  TFont* font_;
  TBrush* brush_;
  int textFlags_ = 0;
  TPoint penPos_;
};
