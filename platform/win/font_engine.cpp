// Installed fonts found by family name and rasterised with FreeType.
#include "win/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "rtl/codepage.h"

namespace fontengine {

namespace {

// One face of an installed font file.
struct IndexedFace {
  String path;
  String family;  // lower case
  String familyName;
  bool bold = false;
  bool italic = false;
  bool fixed = false;
  // These defaults stand when the face has no usable OS/2 table: the weight follows the bold style
  // flag, and width class 5 is the normal width that Best prefers.
  int weight = FW_NORMAL;
  int widthClass = 5;
};

String Lower(String s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The classic face names and the installed family that stands in for each.
const std::map<String, String>& Aliases() {
  // Keys are lower case because Realise lowers the requested name before looking it up.
  static const std::map<String, String> aliases = {
      {"ms sans serif", "dejavu sans"},      {"ms shell dlg", "dejavu sans"},
      {"ms shell dlg 2", "dejavu sans"},     {"system", "dejavu sans"},
      {"arial", "dejavu sans"},              {"tahoma", "dejavu sans"},
      {"microsoft sans serif", "dejavu sans"}, {"courier", "dejavu sans mono"},
      {"courier new", "dejavu sans mono"},   {"fixedsys", "dejavu sans mono"},
      {"terminal", "dejavu sans mono"},      {"times new roman", "dejavu serif"},
  };
  return aliases;
}

constexpr const char* kDefaultFamily = "dejavu sans";
constexpr const char* kDefaultFixedFamily = "dejavu sans mono";

// Holds the FreeType library, the index of installed faces built on the first Realise, and the
// cache of realised fonts keyed by face file path, requested height, weight and italic flag.
struct Engine {
  FT_Library lib = nullptr;
  bool indexed = false;
  std::vector<IndexedFace> faces;
  std::map<std::tuple<String, int, int, bool>, std::unique_ptr<RealFont>> fonts;

  Engine() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Engine() {
    fonts.clear();  // their faces go before the library
    if (lib) FT_Done_FreeType(lib);
  }

  void Index() {
    // Runs at most once: indexed is set before the scan, so an empty or failed scan is not
    // retried, and a missing library leaves the index empty.
    if (indexed || !lib) return;
    indexed = true;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
      std::error_code ec;
      if (!std::filesystem::is_directory(root, ec)) continue;
      // An error while walking a root ends the walk of that root, and files that FreeType cannot
      // open are skipped, so no single file stops the index.
      for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        String ext = Lower(it->path().extension().string());
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        FT_Face face = nullptr;
        String path = it->path().string();
        // Only face index 0 is read from each file, .ttc collections included.
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) continue;
        if (face->family_name && FT_IS_SCALABLE(face)) {
          IndexedFace f;
          f.path = path;
          f.familyName = face->family_name;
          f.family = Lower(f.familyName);
          f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
          f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
          f.fixed = FT_IS_FIXED_WIDTH(face);
          f.weight = f.bold ? FW_BOLD : FW_NORMAL;
          // OS/2 version 0xFFFF marks a table that is not there; a zero weight class keeps the
          // weight taken from the style flags.
          if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            if (os2->usWeightClass) f.weight = os2->usWeightClass;
            f.widthClass = os2->usWidthClass;
          }
          faces.push_back(std::move(f));
        }
        FT_Done_Face(face);
      }
    }
    // A stable order, whatever order the directories list their files in.
    std::sort(faces.begin(), faces.end(), [](const IndexedFace& a, const IndexedFace& b) { return a.path < b.path; });
  }

  // The installed face of a family closest to the weight and slant asked for; nullptr when
  // the family is not installed.
  const IndexedFace* Best(const String& family, int weight, bool italic) {
    const IndexedFace* best = nullptr;
    long bestScore = 0;
    for (const IndexedFace& f : faces) {
      if (f.family != family) continue;
      // A slant mismatch costs 1000, each width step away from normal costs 300, and weight costs
      // its distance. Example: asking for 400 upright, a 700 upright face scores 300 and a 400
      // italic face 1000, so the bold upright one wins. On equal scores the first face in path
      // order stays.
      long score = std::abs(f.weight - weight) + (f.italic != italic ? 1000 : 0) + std::abs(f.widthClass - 5) * 300;
      if (!best || score < bestScore) {
        best = &f;
        bestScore = score;
      }
    }
    return best;
  }
};

Engine& E() {
  static Engine engine;
  return engine;
}

String FaceNameOf(const LOGFONTW& lf) {
  WideString name;
  // Stops at the first zero or after LF_FACESIZE characters, so a name that fills the whole array
  // still ends.
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
  return WideToUtf8(name);
}

}  // namespace

struct RealFont::Impl {
  FT_Face face = nullptr;
  bool synthBold = false;
  bool synthItalic = false;
  FT_Pos emboldenStrength = 0;
  ~Impl() {
    if (face) FT_Done_Face(face);
  }
};

RealFont::~RealFont() = default;

const Glyph& RealFont::GlyphOf(char32_t cp) {
  auto found = glyphs_.find(cp);
  if (found != glyphs_.end()) return found->second;
  Glyph& g = glyphs_[cp];
  FT_Face face = impl_->face;
  FT_UInt index = FT_Get_Char_Index(face, cp);
  // Embedded bitmaps are skipped so that the outline is loaded and can be emboldened and sheared
  // below.
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
  // A failed load leaves an empty glyph stored under cp, so later calls return it from the cache
  // without loading again.
  if (FT_Load_Glyph(face, index, flags) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (impl_->synthBold) {
      FT_Outline_Embolden(&slot->outline, impl_->emboldenStrength);
      // The advance grows by the same 26.6 amount as the outline.
      advance += impl_->emboldenStrength;
    }
    if (impl_->synthItalic) {
      FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // slanted by about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  // The advance is in 26.6 fixed point; adding 32 before the shift by 6 rounds to the nearest
  // pixel, e.g. 650 (10.16 pixels) becomes 10.
  g.advance = static_cast<int>((advance + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
  for (int y = 0; y < g.rows; ++y) {
    // A negative pitch means FreeType stored the rows bottom up, so they are read from the end to
    // keep coverage top down.
    const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                             : bm.buffer + static_cast<ptrdiff_t>(g.rows - 1 - y) * -bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      // Monochrome rows pack eight pixels to a byte, most significant bit first; a set bit becomes
      // coverage 255.
      Byte v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
      g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = v;
    }
  }
  return g;
}

RealFont* Realise(const LOGFONTW& lf) {
  Engine& e = E();
  e.Index();
  // FW_DONTCARE counts as normal weight, both for choosing a face and in the cache key.
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(lf.lfWeight);
  bool italic = lf.lfItalic != 0;
  // The low two bits of lfPitchAndFamily hold the pitch and the high four the family; fixed pitch
  // or the modern family asks for the monospaced default.
  bool wantsFixed = (lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;

  String family = Lower(FaceNameOf(lf));
  if (auto a = Aliases().find(family); a != Aliases().end()) family = a->second;
  // Fallback order: the named family, then the fixed or proportional default, then the
  // proportional default, then the first face in path order; nullptr comes back only when the
  // index is empty.
  const IndexedFace* chosen = e.Best(family, weight, italic);
  if (!chosen) chosen = e.Best(wantsFixed ? kDefaultFixedFamily : kDefaultFamily, weight, italic);
  if (!chosen) chosen = e.Best(kDefaultFamily, weight, italic);
  if (!chosen && !e.faces.empty()) chosen = &e.faces.front();
  if (!chosen) return nullptr;

  // The key uses the chosen face file, not the name asked for, so aliases and fallbacks that land
  // on the same file at the same height, weight and slant share one RealFont.
  auto key = std::make_tuple(chosen->path, static_cast<int>(lf.lfHeight), weight, italic);
  // operator[] inserts an empty entry, which is filled below or erased if the face cannot be
  // opened.
  auto& slot = e.fonts[key];
  if (slot) return slot.get();

  auto font = std::make_unique<RealFont>();
  font->impl_ = std::make_unique<RealFont::Impl>();
  FT_Face face = nullptr;
  if (FT_New_Face(e.lib, chosen->path.c_str(), 0, &face) != 0) {
    e.fonts.erase(key);
    return nullptr;
  }
  font->impl_->face = face;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  // The system's cell: ascent and descent from the face's Windows metrics where it has them.
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  double asc = face->ascender, desc = -face->descender, lineGap = face->height - (face->ascender - face->descender);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
    // The hhea line gap shrinks by however much the Windows ascent plus descent exceeds the hhea
    // ones, and never goes below zero.
    if (hhea) lineGap = std::max(0.0, hhea->Line_Gap - ((asc + desc) - (hhea->Ascender - hhea->Descender)));
  }
  int em = 0;
  // A negative lfHeight is the em size in pixels; a positive one is the cell height, ascent plus
  // descent, turned into an em by upem / (asc + desc); zero means a 16-pixel cell. Example: cell
  // 16, upem 2048, asc 1901, desc 483 gives round(32768 / 2384) = 14.
  if (lf.lfHeight < 0) {
    em = static_cast<int>(-static_cast<int64_t>(lf.lfHeight));
  } else {
    int cell = lf.lfHeight == 0 ? 16 : static_cast<int>(lf.lfHeight);
    em = static_cast<int>(std::lround(cell * upem / (asc + desc)));
  }
  // The pixel size is held between 1 and 2000.
  em = std::clamp(em, 1, 2000);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
  const double scale = em / upem;
  font->faceName = chosen->familyName;
  font->emPixels = em;
  // Subtracting 0.01 before ceil stops values a hair above a whole pixel from rounding up: 13.005
  // gives 13, while 13.5 gives 14.
  font->ascent = static_cast<int>(std::ceil(asc * scale - 0.01));
  font->descent = static_cast<int>(std::ceil(desc * scale - 0.01));
  font->externalLeading = static_cast<int>(std::lround(lineGap * scale));
  font->weight = weight;
  font->italic = italic;
  font->fixedPitch = chosen->fixed;
  // Styles are synthesised only when the chosen face lacks them: weight 600 or more asked from a
  // face under 600, or italic asked from an upright face.
  font->impl_->synthBold = weight >= FW_SEMIBOLD && chosen->weight < FW_SEMIBOLD;
  font->impl_->synthItalic = italic && !chosen->italic;
  // The embolden strength is em/24 pixels in 26.6 units, at least half a pixel; em 24 gives 64,
  // one pixel.
  font->impl_->emboldenStrength = std::max<FT_Pos>(em * 64 / 24, 32);
  font->underlineThickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
  font->underlinePos = std::max(1, static_cast<int>(std::lround(-face->underline_position * scale)));
  font->strikePos = std::max(1, static_cast<int>(std::lround(em * 0.3)));
  RealFont* f = font.get();
  slot = std::move(font);
  if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
    f->aveCharWidth = std::max(1, static_cast<int>(std::lround(os2->xAvgCharWidth * scale)));
  else
    f->aveCharWidth = std::max(1, f->Advance(U'x'));
  // max_advance is in 26.6 units and is rounded as in GlyphOf; the result is never below the
  // average width.
  f->maxCharWidth = std::max(f->aveCharWidth, static_cast<int>((face->size->metrics.max_advance + 32) >> 6));
  return f;
}

}  // namespace fontengine
