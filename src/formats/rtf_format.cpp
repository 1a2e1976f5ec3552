#include "formats/rtf_format.h"

#include <cmath>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "vcl/graphics.h"

namespace {

constexpr const char* kDocumentStart = "{\\rtf1\\ansi\\ansicpg";
constexpr const char* kFontTableStart = "\\deff0{\\fonttbl\\f0\\fnil\\fcharset";
constexpr const char* kFontTableEnd = ";}";
constexpr const char* kRowDefinitionStart = "\\trowd\\trgaph30\\trrh0\\pard\\b0";
constexpr const char* kFontSelection = "\\f0\\fs";
constexpr const char* kCellBoundary = "\\cellx";
constexpr const char* kCellTextStart = "\\intbl ";
constexpr const char* kCellEnd = "\\cell ";
constexpr const char* kRowEnd = "\\row";
constexpr const char* kAlignments[] = {"\\ql ", "\\qr ", "\\qc "};
constexpr const char* kDocumentEnd = "}";
constexpr const char* kLineEnd = "\r\n";

// The stand-in screen's logical pixels per inch; the real one is 96 on ordinary displays.
constexpr int kLogPixelsPerInch = 96;

// Rounds to the nearest integer, halves to even, as the runtime's Round does.
long long RoundHalfEven(double x) {
  double r = std::nearbyint(x);  // the default rounding mode rounds halves to even
  return static_cast<long long>(r);
}

const char* AlignmentText(TAlignment a) {
  return static_cast<unsigned>(a) < 3 ? kAlignments[a] : kAlignments[0];
}

}  // namespace

String BackslashStr(const String& S) {
  String r;
  r.reserve(S.size() + 8);
  for (char c : S) {
    if (c == '\\' || c == '{' || c == '}') r += '\\';
    r += c;
  }
  return r;
}

TkuvOutRtf::TkuvOutRtf(TComponent* AOwner) : TkuvOutText(AOwner, "Rich Text Format") {}

String TkuvOutRtf::GetString(IUnknown* Data) {
  ComPtr<IkuvCells> cells;
  if (!Supports<IkuvCells>(Data, &cells)) return String();
  CopyDisplayFormats(cells.get());
  String doc;
  auto line = [&](const String& text) {
    doc += text;
    doc += kLineEnd;
  };
  line(kDocumentStart + IntToStr(GetACP()));
  if (SingleCell(cells)) {
    line(ValueToText(cells->GetValue(0, 0), DisplayFormat(0)));
    line(kDocumentEnd);
    return doc;
  }
  const Integer cols = cells->ColCount();
  String rowDef = kRowDefinitionStart;
  ComPtr<IkuvColumnarCells> columnar;
  std::vector<TAlignment> alignments;
  if (Supports<IkuvColumnarCells>(cells, &columnar)) {
    TFont* font = columnar->GetFont();
    line(kFontTableStart + IntToStr(font->Charset()) + " " + font->Name() + kFontTableEnd);
    rowDef += kFontSelection + IntToStr(2 * font->Size());
    const double twipsPerPixel = 1440.0 / kLogPixelsPerInch;
    long long x = 0;
    for (Integer c = 0; c < cols; ++c) {
      x += RoundHalfEven(columnar->GetWidth(c) * twipsPerPixel) + 15;
      rowDef += kCellBoundary + IntToStr(x);
      alignments.push_back(columnar->GetAlignment(c));
    }
  }
  ComPtr<IkuvHeadedCells> headed;
  if (Supports<IkuvHeadedCells>(cells, &headed)) {
    line(rowDef + AlignmentText(taCenter));
    String titles = kCellTextStart;
    for (Integer c = 0; c < cols; ++c) {
      titles += BackslashStr(headed->GetTitle(c));
      titles += kCellEnd;
    }
    line(titles + kRowEnd);
  }
  line(rowDef + AlignmentText(taLeftJustify));
  const Integer rows = cells->RowCount();
  TkuvCells* own = OwnCells(cells.get());
  doc.reserve(doc.size() + static_cast<size_t>(rows) * (static_cast<size_t>(cols) * 20 + 16));
  for (Integer r = 0; r < rows; ++r) {
    doc += kCellTextStart;
    for (Integer c = 0; c < cols; ++c) {
      if (columnar) doc += AlignmentText(alignments[static_cast<size_t>(c)]);
      doc += CellText(cells.get(), own, c, r);
      doc += kCellEnd;
    }
    doc += kRowEnd;
    doc += kLineEnd;
  }
  line(kDocumentEnd);
  return doc;
}
