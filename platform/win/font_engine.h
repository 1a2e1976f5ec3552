// Private to platform/win: installed fonts found by family name and rasterised with FreeType.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "win/gdi.h"

namespace fontengine {

// One rendered glyph: coverage 0..255, width x rows, its top-left corner at (left, -top)
// from the pen on the baseline; the pen then moves by advance pixels.
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<Byte> coverage;
};

struct FaceFile;

// A face at one pixel size and style: the metrics and glyphs that a logical font draws with.
class RealFont {
 public:
  ~RealFont();
  const Glyph& GlyphOf(char32_t cp);
  int Advance(char32_t cp) { return GlyphOf(cp).advance; }

  String faceName;
  int ascent = 0;
  int descent = 0;
  int emPixels = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  bool fixedPitch = false;
  // Underline: its top below the baseline and its thickness; strike-out: its top above.
  int underlinePos = 0;
  int underlineThickness = 1;
  int strikePos = 0;

 private:
  friend RealFont* Realise(const LOGFONTW& lf);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::map<char32_t, Glyph> glyphs_;
};

// The realised font for a logical font, shared by every logical font that maps to the same
// face, size and style; owned by the engine. nullptr only when no font at all is installed.
RealFont* Realise(const LOGFONTW& lf);

}  // namespace fontengine
