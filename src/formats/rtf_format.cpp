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
// Cells without column widths get a grid's default column width: an RTF table row needs cell
// boundaries for readers to see a table at all.
constexpr int kDefaultColumnWidth = 64;
// The platform's "default charset", which RTF readers do not map to any code page.
constexpr int kDefaultCharset = 1;

// The RTF font charset of an ANSI code page (0, ANSI, for the Western pages and for UTF-8,
// whose characters are written as Unicode escapes).
int CharsetOfCodePage(UINT codePage) {
  switch (codePage) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1258: return 163;
    default: return 0;
  }
}

// The document with every character above 127 written as an escape, since RTF readers take
// only 7-bit text: \'hh (the byte in the document's code page) in single-byte pages, \uN
// (the UTF-16 unit as a signed number) under UTF-8, followed by the one character \uc1 lets
// readers without Unicode show instead: a question mark, written \'3f, since some readers
// take a plain ? together with the letters after it as one word and skip them all.
String EscapeHighCharacters(const String& doc, UINT codePage) {
  size_t first = 0;
  while (first < doc.size() && static_cast<unsigned char>(doc[first]) < 0x80) ++first;
  if (first == doc.size()) return doc;
  static const char kHex[] = "0123456789abcdef";
  String out(doc, 0, first);
  out.reserve(doc.size() + 16);
  size_t i = first;
  while (i < doc.size()) {
    const unsigned char b = static_cast<unsigned char>(doc[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (codePage != CP_UTF8) {
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
      continue;
    }
    size_t j = i;
    while (j < doc.size() && static_cast<unsigned char>(doc[j]) >= 0x80) ++j;
    for (char16_t unit : AnsiToWide(doc.substr(i, j - i), CP_UTF8)) {
      out += "\\u";
      out += IntToStr(static_cast<int16_t>(unit));
      out += "\\'3f";
    }
    i = j;
  }
  return out;
}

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
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '\r' || c == '\n') {
      // Readers ignore bare line breaks: a break inside a cell is a line control word.
      if (c == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
      r += "\\line ";
      continue;
    }
    if (c == '\\' || c == '{' || c == '}') r += '\\';
    r += c;
  }
  return r;
}

TkuvOutRtf::TkuvOutRtf(TComponent* AOwner) : TkuvOutText(AOwner, "Rich Text Format") {}

String TkuvOutRtf::ValueToText(const Variant& Value, const String& Fmt) {
  if (Value.VType() == varString) return SafeStr(Value.AsString());
  String text = TkuvOutText::ValueToText(Value, Fmt);
  if (text.find_first_of("\\{}\r\n") != String::npos) text = BackslashStr(text);
  return text;
}

String TkuvOutRtf::GetString(IUnknown* Data) {
  ComPtr<IkuvCells> cells;
  if (!Supports<IkuvCells>(Data, &cells)) return String();
  CopyDisplayFormats(cells.get());
  String doc;
  auto line = [&](const String& text) {
    doc += text;
    doc += kLineEnd;
  };
  const UINT codePage = GetACP();
  // \uc1: one character (\'3f) follows each Unicode escape for readers that skip them.
  line(kDocumentStart + IntToStr(codePage) + (codePage == CP_UTF8 ? "\\uc1" : ""));
  if (SingleCell(cells)) {
    line(ValueToText(cells->GetValue(0, 0), DisplayFormat(0)));
    line(kDocumentEnd);
    return EscapeHighCharacters(doc, codePage);
  }
  const Integer cols = cells->ColCount();
  String rowDef = kRowDefinitionStart;
  ComPtr<IkuvColumnarCells> columnar;
  std::vector<TAlignment> alignments;
  if (Supports<IkuvColumnarCells>(cells, &columnar)) {
    TFont* font = columnar->GetFont();
    const int charset = font->Charset() == kDefaultCharset ? CharsetOfCodePage(codePage) : font->Charset();
    line(kFontTableStart + IntToStr(charset) + " " + font->Name() + kFontTableEnd);
    rowDef += kFontSelection + IntToStr(2 * font->Size());
    const double twipsPerPixel = 1440.0 / kLogPixelsPerInch;
    long long x = 0;
    for (Integer c = 0; c < cols; ++c) {
      x += RoundHalfEven(columnar->GetWidth(c) * twipsPerPixel) + 15;
      rowDef += kCellBoundary + IntToStr(x);
      alignments.push_back(columnar->GetAlignment(c));
    }
  } else {
    const long long width = RoundHalfEven(kDefaultColumnWidth * 1440.0 / kLogPixelsPerInch) + 15;
    for (Integer c = 0; c < cols; ++c) rowDef += kCellBoundary + IntToStr(width * (c + 1));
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
  return EscapeHighCharacters(doc, codePage);
}
