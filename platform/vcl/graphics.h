// Fonts of the visual class library: a font's face, size, character set, colour, pitch and
// style, with the library's default settings ("MS Sans Serif", 8 points, DEFAULT_CHARSET).
#pragma once

#include <cstdint>

#include "rtl/types.h"

using TColor = int32_t;
using TFontCharset = uint8_t;

constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// Set of TFontStyle, one bit per member in declaration order.
using TFontStyles = uint8_t;

// The screen's logical pixels per inch, which turns point sizes into pixel heights.
constexpr int kScreenPixelsPerInch = 96;

class TFont {
 public:
  TFont() = default;
  virtual ~TFont() = default;

  const String& Name() const { return name_; }
  void SetName(const String& v) { name_ = v; }
  // Height in pixels; negative for the character height without internal leading.
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v; }
  // Size in points, derived from Height at the screen's pixels per inch.
  int Size() const;
  void SetSize(int points);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset v) { charset_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch v) { pitch_ = v; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v) { style_ = v; }

  // Copies every attribute of source.
  void Assign(const TFont* source);

 private:
  String name_ = "MS Sans Serif";
  int height_ = -11;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  TFontPitch pitch_ = fpDefault;
  TFontStyles style_ = 0;
};
