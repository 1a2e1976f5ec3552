#include "formats/html_format.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

#include "formats/biff_parser.h"
#include "formats/number_formats.h"
#include "ole/html_clipboard.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// Limits on what a document may make the reader build: a worksheet's rows and columns, and
// cells in all (16 bytes each), so that a few bytes of spans cannot ask for gigabytes. The
// text itself is handed to the parser whole, which counts its bytes in an int.
constexpr size_t kMaxHtmlBytes = size_t{1} << 30;
static_assert(kMaxHtmlBytes <= static_cast<size_t>(std::numeric_limits<int>::max()));
constexpr int kMaxDepth = 256;
constexpr Integer kMaxRows = 1 << 20;
constexpr Integer kMaxColumns = 1 << 14;
constexpr size_t kMaxCells = size_t{1} << 24;
// A table may hold a million cells, or more when its text is long enough to hold them
// itself: spans alone never make more than a few cells per byte of the document.
constexpr size_t kFreeCells = size_t{1} << 20;
constexpr size_t kCellsPerByte = 4;
// The largest spans browsers honour.
constexpr int kMaxColSpan = 1000;
constexpr int kMaxRowSpan = 65534;

// The language LibreOffice Calc reads the number formats of sdnum in (English, United States).
constexpr const char* kNumberLanguage = "1033";

inline bool IsHtmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// UTF-8 from the parser in the ANSI code page.
String Utf8ToAnsi(std::string&& s) {
  if (GetACP() == CP_UTF8 || IsAscii(s)) return String(std::move(s));
  return WideToAnsi(Utf8ToWide(String(std::move(s))));
}

String AnsiToUtf8(String&& s) {
  if (GetACP() == CP_UTF8 || IsAscii(s)) return std::move(s);
  return WideToUtf8(AnsiToWide(s));
}

bool NameIs(const xmlChar* name, const char* what) {
  return std::strcmp(reinterpret_cast<const char*>(name), what) == 0;
}

// The elements the reader tells apart; the parser gives their names in lower case.
enum THtmlTag {
  tagOther,
  tagTable,
  tagTr,
  tagTd,
  tagTh,
  tagBr,
  tagThead,
  tagColgroup,
  tagCol,
  tagBlock,  // starts and ends a line inside a cell
  tagSkip,   // its text is no cell text (script, style, title ...)
};

THtmlTag TagOf(const xmlChar* tag) {
  const char* n = reinterpret_cast<const char*>(tag);
  auto is = [n](const char* w) { return std::strcmp(n, w) == 0; };
  switch (n[0]) {
    case 't':
      if (n[1] == 'd' && !n[2]) return tagTd;
      if (n[1] == 'r' && !n[2]) return tagTr;
      if (n[1] == 'h' && !n[2]) return tagTh;
      if (is("table")) return tagTable;
      if (is("thead")) return tagThead;
      if (is("title") || is("template")) return tagSkip;
      return tagOther;
    case 'b':
      if (n[1] == 'r' && !n[2]) return tagBr;
      return is("blockquote") ? tagBlock : tagOther;
    case 'c':
      if (is("col")) return tagCol;
      if (is("colgroup")) return tagColgroup;
      return is("caption") ? tagSkip : tagOther;
    case 'p':
      return !n[1] || is("pre") ? tagBlock : tagOther;
    case 'd':
      return is("div") || is("dl") || is("dt") || is("dd") ? tagBlock : tagOther;
    case 'l':
      return is("li") ? tagBlock : tagOther;
    case 'u':
    case 'o':
      return n[1] == 'l' && !n[2] ? tagBlock : tagOther;
    case 'h':
      if (n[1] >= '1' && n[1] <= '6' && !n[2]) return tagBlock;
      if (n[1] == 'r' && !n[2]) return tagBlock;
      return is("head") ? tagSkip : tagOther;
    case 's':
      return is("script") || is("style") ? tagSkip : tagOther;
    case 'n':
      return is("noscript") ? tagSkip : tagOther;
    default:
      return tagOther;
  }
}

// The leading decimal digits of an attribute value (after blanks), as browsers read spans
// and widths; Fallback when there are none.
int LeadingNumber(const char* v, int Fallback) {
  if (!v) return Fallback;
  while (IsHtmlSpace(static_cast<unsigned char>(*v))) ++v;
  if (*v < '0' || *v > '9') return Fallback;
  long n = 0;
  while (*v >= '0' && *v <= '9') {
    n = n * 10 + (*v - '0');
    if (n > 100000000) n = 100000000;
    ++v;
  }
  return static_cast<int>(n);
}

// The alignment an align attribute or a style's text-align names; -1 for none.
int AlignmentOf(const char* align, const char* style) {
  auto word = [](const char* v) -> int {
    while (IsHtmlSpace(static_cast<unsigned char>(*v))) ++v;
    auto is = [&](const char* w) { return strncasecmp(v, w, std::strlen(w)) == 0; };
    if (is("right")) return taRightJustify;
    if (is("center") || is("middle")) return taCenter;
    if (is("left") || is("justify")) return taLeftJustify;
    return -1;
  };
  if (style) {
    for (const char* p = style; (p = strcasestr(p, "text-align")) != nullptr;) {
      p += 10;
      while (IsHtmlSpace(static_cast<unsigned char>(*p))) ++p;
      if (*p != ':') continue;
      int a = word(p + 1);
      if (a >= 0) return a;
    }
  }
  return align ? word(align) : -1;
}

// A column as <col> or <colgroup> describes it.
struct ColumnSpec {
  int Width = -1;  // pixels; -1 when not given
  int Align = -1;  // TAlignment; -1 when not given
};

// Reads the first table of a document from libxml2's HTML parser events, as a browser lays
// the table out. One reader reads one document; its handlers never throw through the parser
// (a limit stops the parser and is raised afterwards).
class THtmlTableReader {
 public:
  THtmlTableReader(htmlParserCtxtPtr ctxt, size_t size)
      : ctxt_(ctxt), maxCells_(std::min(kMaxCells, std::max(kFreeCells, size * kCellsPerByte))) {}

  static void StartElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
    Self(ctx).Start(name, atts);
  }
  static void EndElement(void* ctx, const xmlChar* name) { Self(ctx).End(name); }
  static void Characters(void* ctx, const xmlChar* ch, int len) { Self(ctx).Text(ch, len); }

  // The error a limit raised, or empty.
  const String& Error() const { return error_; }
  ComPtr<IUnknown> Result();

 private:
  static THtmlTableReader& Self(void* ctx) {
    return *static_cast<THtmlTableReader*>(static_cast<htmlParserCtxtPtr>(ctx)->_private);
  }

  // A cell read, laid out (columns stay below kMaxColumns, rows below kMaxRows).
  struct CellRec {
    int32_t Row;
    int16_t Col;
    int8_t Align;  // TAlignment the cell names; -1 for none
    Variant Value;
  };
  struct RowRec {
    bool AnyTd = false;     // holds a <td> (a row of <th> only is a title row)
    bool InHead = false;    // inside <thead>
    size_t FirstCell = 0;   // index of its first cell in cells_
  };

  void Fail(const String& message) {
    if (error_.empty()) error_ = message;
    xmlStopParser(ctxt_);
  }

  void Start(const xmlChar* name, const xmlChar** atts);
  void End(const xmlChar* name);
  void Text(const xmlChar* ch, int len);

  static const char* Attr(const xmlChar** atts, const char* key) {
    if (!atts) return nullptr;
    for (size_t i = 0; atts[i]; i += 2)
      if (NameIs(atts[i], key)) return atts[i + 1] ? reinterpret_cast<const char*>(atts[i + 1]) : "";
    return nullptr;
  }

  void BeginTable() {
    tableDepth_ = 1;
    inTable_ = true;
  }
  void BeginRow();
  void BeginCell(bool th, const xmlChar** atts);
  void EndCell();
  void EndTable();
  // A new line inside the cell before the next text (blocks, nested rows).
  void BlockBreak() {
    if (inCell_) pendingBreak_ = true;
  }
  void LineBreak();
  void AddColumns(const ColumnSpec& spec, int span);
  Variant TypedValue(const char* sdval, const char* sdnum);
  Variant CellValue();

  htmlParserCtxtPtr ctxt_;
  size_t maxCells_;
  String error_;
  int depth_ = 0;
  int skipDepth_ = 0;     // inside script, style, title ...: their text is no cell text
  int tableDepth_ = 0;    // 1 inside the table read, more inside tables nested in its cells
  bool inTable_ = false;  // the table read has begun
  bool done_ = false;     // the table read has ended
  bool inHead_ = false;   // inside its <thead>
  bool inRow_ = false;

  // The cell being read.
  bool inCell_ = false;
  bool cellTh_ = false;
  int colSpan_ = 1, rowSpan_ = 1, cellAlign_ = -1;
  std::string text_;
  Variant typed_;  // the value its sdval and sdnum give, or empty
  // The kind of the last number format read (sdnum), for the cells that share it.
  std::string kindSdnum_;
  bool kindKnown_ = false, kindBoolean_ = false;
  TkuvBiffFormatKind kind_ = bfkPlain;
  bool pendingSpace_ = false, pendingBreak_ = false;

  // The layout so far.
  std::vector<RowRec> rows_;
  std::vector<CellRec> cells_;
  std::vector<Integer> busyUntil_; // per column: the first row a span from above leaves free
  Integer cursor_ = 0;             // next column of the current row
  Integer width_ = 0;
  std::vector<ColumnSpec> columns_;
  bool inColGroup_ = false, colGroupHasCols_ = false;
  ColumnSpec colGroup_;
  int colGroupSpan_ = 1;
  TVarStringPool pool_;
};

void THtmlTableReader::Start(const xmlChar* name, const xmlChar** atts) {
  if (++depth_ > kMaxDepth) {
    Fail("HTML elements nested deeper than " + IntToStr(kMaxDepth));
    return;
  }
  if (done_) return;
  const THtmlTag tag = TagOf(name);
  if (skipDepth_ > 0 || tag == tagSkip) {
    ++skipDepth_;
    return;
  }
  if (tag == tagTable) {
    if (!inTable_) {
      BeginTable();
    } else {
      ++tableDepth_;
      BlockBreak();
    }
    return;
  }
  const bool cellOrRow = tag == tagTd || tag == tagTh || tag == tagTr;
  if (!inTable_) {
    // Rows and cells of a fragment cut out of a table (its table tag left behind).
    if (!cellOrRow) return;
    BeginTable();
  }
  if (tableDepth_ > 1) {
    // A table inside a cell reads as text: rows on lines, cells apart.
    if (tag == tagTr || tag == tagBlock) BlockBreak();
    else if (cellOrRow && inCell_) pendingSpace_ = true;
    else if (tag == tagBr && inCell_) LineBreak();
    return;
  }
  switch (tag) {
    case tagTr:
      BeginRow();
      break;
    case tagTd:
    case tagTh:
      BeginCell(tag == tagTh, atts);
      break;
    case tagBr:
      if (inCell_) LineBreak();
      break;
    case tagThead:
      inHead_ = true;
      break;
    case tagColgroup:
      if (rows_.empty()) {
        inColGroup_ = true;
        colGroupHasCols_ = false;
        colGroup_.Width = LeadingNumber(Attr(atts, "width"), -1);
        colGroup_.Align = AlignmentOf(Attr(atts, "align"), Attr(atts, "style"));
        colGroupSpan_ = std::clamp(LeadingNumber(Attr(atts, "span"), 1), 1, kMaxColSpan);
      }
      break;
    case tagCol:
      if (rows_.empty()) {
        ColumnSpec spec = inColGroup_ ? colGroup_ : ColumnSpec();
        spec.Width = LeadingNumber(Attr(atts, "width"), spec.Width);
        int a = AlignmentOf(Attr(atts, "align"), Attr(atts, "style"));
        if (a >= 0) spec.Align = a;
        colGroupHasCols_ = true;
        AddColumns(spec, std::clamp(LeadingNumber(Attr(atts, "span"), 1), 1, kMaxColSpan));
      }
      break;
    case tagBlock:
      BlockBreak();
      break;
    default:
      break;
  }
}

void THtmlTableReader::End(const xmlChar* name) {
  --depth_;
  if (done_) return;
  if (skipDepth_ > 0) {
    --skipDepth_;
    return;
  }
  if (!inTable_) return;
  const THtmlTag tag = TagOf(name);
  if (tag == tagTable) {
    if (tableDepth_ > 1) {
      --tableDepth_;
      BlockBreak();
    } else {
      EndTable();
    }
    return;
  }
  if (tableDepth_ > 1) {
    if (tag == tagBlock) BlockBreak();
    return;
  }
  switch (tag) {
    case tagTd:
    case tagTh:
      EndCell();
      break;
    case tagTr:
      EndCell();
      inRow_ = false;
      break;
    case tagThead:
      EndCell();
      inRow_ = false;
      inHead_ = false;
      break;
    case tagColgroup:
      if (inColGroup_ && !colGroupHasCols_) AddColumns(colGroup_, colGroupSpan_);
      inColGroup_ = false;
      break;
    case tagBlock:
      BlockBreak();
      break;
    default:
      break;
  }
}

void THtmlTableReader::LineBreak() {
  // A line break (<br>) is kept as it is, whatever blank was pending.
  text_ += '\n';
  pendingSpace_ = pendingBreak_ = false;
}

void THtmlTableReader::Text(const xmlChar* ch, int len) {
  if (!inCell_ || skipDepth_ > 0 || done_) return;
  const char* p = reinterpret_cast<const char*>(ch);
  const char* const e = p + std::max(len, 0);
  while (p < e) {
    if (IsHtmlSpace(static_cast<unsigned char>(*p))) {
      pendingSpace_ = true;
      ++p;
      continue;
    }
    const char* run = p;
    while (p < e && !IsHtmlSpace(static_cast<unsigned char>(*p))) ++p;
    if (!text_.empty() && text_.back() != '\n') {
      if (pendingBreak_) text_ += '\n';
      else if (pendingSpace_) text_ += ' ';
    }
    pendingSpace_ = pendingBreak_ = false;
    text_.append(run, static_cast<size_t>(p - run));
  }
  if (text_.size() > kMaxHtmlBytes) Fail("HTML cell text too long");
}

void THtmlTableReader::BeginRow() {
  EndCell();
  if (static_cast<Integer>(rows_.size()) >= kMaxRows) {
    Fail("HTML table of more than " + IntToStr(kMaxRows) + " rows");
    return;
  }
  RowRec row;
  row.InHead = inHead_;
  row.FirstCell = cells_.size();
  rows_.push_back(row);
  inRow_ = true;
  cursor_ = 0;
}

void THtmlTableReader::BeginCell(bool th, const xmlChar** atts) {
  EndCell();
  if (!inRow_) BeginRow();
  if (!inRow_) return;
  inCell_ = true;
  cellTh_ = th;
  // The attributes a cell may have, in one pass (the first of a name counts).
  const char *colspan = nullptr, *rowspan = nullptr, *align = nullptr, *style = nullptr;
  const char *sdval = nullptr, *sdnum = nullptr;
  for (size_t i = 0; atts && atts[i]; i += 2) {
    const char* key = reinterpret_cast<const char*>(atts[i]);
    const char* value = atts[i + 1] ? reinterpret_cast<const char*>(atts[i + 1]) : "";
    const char** slot = nullptr;
    switch (key[0]) {
      case 'a': slot = std::strcmp(key, "align") == 0 ? &align : nullptr; break;
      case 'c': slot = std::strcmp(key, "colspan") == 0 ? &colspan : nullptr; break;
      case 'r': slot = std::strcmp(key, "rowspan") == 0 ? &rowspan : nullptr; break;
      case 's':
        slot = std::strcmp(key, "sdval") == 0   ? &sdval
               : std::strcmp(key, "sdnum") == 0 ? &sdnum
               : std::strcmp(key, "style") == 0 ? &style
                                                : nullptr;
        break;
      default: break;
    }
    if (slot && !*slot) *slot = value;
  }
  colSpan_ = std::clamp(LeadingNumber(colspan, 1), 1, kMaxColSpan);
  // rowspan 0 spans the rest of the table.
  rowSpan_ = std::min(LeadingNumber(rowspan, 1), kMaxRowSpan);
  cellAlign_ = AlignmentOf(align, style);
  typed_ = TypedValue(sdval, sdnum);
  text_.clear();
  pendingSpace_ = pendingBreak_ = false;
}

Variant THtmlTableReader::TypedValue(const char* sdval, const char* sdnum) {
  // The value LibreOffice Calc writes beside the text, typed by its number format
  // ("language;format language;format", the format possibly holding semicolons itself).
  if (!sdval) return Variant();
  const char* b = sdval;
  const char* e = b + std::strlen(b);
  while (b < e && IsHtmlSpace(static_cast<unsigned char>(*b))) ++b;
  while (e > b && IsHtmlSpace(static_cast<unsigned char>(e[-1]))) --e;
  double x = 0;
  auto [end, ec] = std::from_chars(b, e, x);
  if (ec != std::errc() || end != e || b == e || !std::isfinite(x)) return Variant();
  // Neighbouring cells mostly share their number format: its kind is kept for the next.
  if (!sdnum) sdnum = "";
  if (!kindKnown_ || kindSdnum_ != sdnum) {
    kindSdnum_ = sdnum;
    String format;
    size_t first = kindSdnum_.find(';');
    size_t second = first == std::string::npos ? first : kindSdnum_.find(';', first + 1);
    if (second != std::string::npos) format = Utf8ToAnsi(kindSdnum_.substr(second + 1));
    kindBoolean_ = strcasecmp(format.c_str(), "BOOLEAN") == 0;
    kind_ = ClassifyBiffFormat(format, FormatSettings().CurrencyString);
    kindKnown_ = true;
  }
  if (kindBoolean_) return Variant(x != 0);
  return SpreadsheetNumberValue(kind_, x);
}

// True for the texts spreadsheet programs show for a formula's error value.
bool IsSpreadsheetError(const std::string& text) {
  static const char* const kErrors[] = {"#DIV/0!", "#N/A", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#NULL!"};
  if (text.empty() || text[0] != '#') return false;
  for (const char* e : kErrors)
    if (text == e) return true;
  return false;
}

Variant THtmlTableReader::CellValue() {
  // A last line break shows no empty line after it.
  if (!text_.empty() && text_.back() == '\n') text_.pop_back();
  // LibreOffice Calc writes an error cell's value as sdval 0 beside the error's text: the
  // text is the cell, the 0 is no number it holds. It writes a truth value as the number 1 or
  // 0 in a plain number format beside the text TRUE or FALSE: that is the truth value.
  if (!typed_.IsEmpty() && typed_.VType() == varInteger && typed_.AsInteger() >= 0 && typed_.AsInteger() <= 1 &&
      strcasecmp(text_.c_str(), typed_.AsInteger() ? "TRUE" : "FALSE") == 0)
    return Variant(typed_.AsInteger() == 1);
  if (!typed_.IsEmpty() && !IsSpreadsheetError(text_)) return std::move(typed_);
  typed_.Clear();
  if (text_.empty()) return Variant();
  if (GetACP() == CP_UTF8 || IsAscii(text_)) return pool_.Make(text_.data(), text_.size());
  return pool_.Make(WideToAnsi(Utf8ToWide(String(text_))));
}

void THtmlTableReader::EndCell() {
  if (!inCell_) return;
  inCell_ = false;
  const Integer row = static_cast<Integer>(rows_.size()) - 1;
  RowRec& rec = rows_.back();
  if (!cellTh_) rec.AnyTd = true;
  // The first column of this row that no span from above covers.
  Integer col = cursor_;
  while (static_cast<size_t>(col) < busyUntil_.size() && busyUntil_[static_cast<size_t>(col)] > row) ++col;
  if (col + colSpan_ > kMaxColumns) {
    Fail("HTML table of more than " + IntToStr(kMaxColumns) + " columns");
    return;
  }
  if (rowSpan_ != 1) {
    const Integer until = rowSpan_ == 0 ? std::numeric_limits<Integer>::max() : row + rowSpan_;
    const size_t end = static_cast<size_t>(col + colSpan_);
    if (busyUntil_.size() < end) busyUntil_.resize(end, 0);
    for (Integer c = col; c < col + colSpan_; ++c)
      busyUntil_[static_cast<size_t>(c)] = std::max(busyUntil_[static_cast<size_t>(c)], until);
  }
  cursor_ = col + colSpan_;
  width_ = std::max(width_, cursor_);
  if (cells_.size() >= maxCells_) {
    Fail("HTML table of more than " + IntToStr(static_cast<Integer>(maxCells_)) + " cells");
    return;
  }
  cells_.push_back({row, static_cast<int16_t>(col), static_cast<int8_t>(cellAlign_), CellValue()});
  text_.clear();
  // The buffer serves the next cell, unless a long text made it large.
  if (text_.capacity() > (size_t{1} << 16)) text_.shrink_to_fit();
}

void THtmlTableReader::EndTable() {
  EndCell();
  done_ = true;
  inRow_ = false;
  tableDepth_ = 0;
}

void THtmlTableReader::AddColumns(const ColumnSpec& spec, int span) {
  if (columns_.size() + static_cast<size_t>(span) > static_cast<size_t>(kMaxColumns)) return;
  columns_.insert(columns_.end(), static_cast<size_t>(span), spec);
}

ComPtr<IUnknown> THtmlTableReader::Result() {
  if (!done_) EndTable();
  const Integer cols = width_;
  // Leading rows of <th> cells only, or the rows of <thead>, are the titles.
  size_t titleRows = 0;
  while (titleRows < rows_.size() && (rows_[titleRows].InHead || !rows_[titleRows].AnyTd) &&
         rows_[titleRows].FirstCell < (titleRows + 1 < rows_.size() ? rows_[titleRows + 1].FirstCell : cells_.size()))
    ++titleRows;
  const Integer rows = static_cast<Integer>(rows_.size() - titleRows);
  if (cols == 0 || (rows == 0 && titleRows == 0)) return ComPtr<IUnknown>();
  if (static_cast<size_t>(cols) * static_cast<size_t>(std::max(rows, 1)) > maxCells_)
    throw Exception("HTML table of " + IntToStr(cols) + " x " + IntToStr(rows) + " cells is too large");

  std::vector<int> aligns(static_cast<size_t>(cols), -1);
  std::vector<int> widths(static_cast<size_t>(cols), -1);
  bool columnar = false;
  for (size_t c = 0; c < columns_.size() && c < static_cast<size_t>(cols); ++c) {
    widths[c] = columns_[c].Width;
    aligns[c] = columns_[c].Align;
    columnar = columnar || widths[c] >= 0 || aligns[c] >= 0;
  }
  const size_t firstData = titleRows < rows_.size() ? rows_[titleRows].FirstCell : cells_.size();
  for (size_t i = firstData; i < cells_.size(); ++i) {
    int& a = aligns[static_cast<size_t>(cells_[i].Col)];
    if (a < 0 && cells_[i].Align >= 0) {
      a = cells_[i].Align;
      columnar = true;
    }
  }

  TkuvCells* cells;
  TkuvColumnarCells* columnarCells = nullptr;
  TkuvHeadedCells* headed = nullptr;
  if (titleRows > 0) {
    headed = new TkuvHeadedCells(cols, rows);
    cells = columnarCells = headed;
  } else if (columnar) {
    cells = columnarCells = new TkuvColumnarCells(cols, rows);
  } else {
    cells = new TkuvCells(cols, rows);
  }
  ComPtr<IkuvPropCells> keep(cells);
  if (headed) {
    std::vector<String> titles(static_cast<size_t>(cols));
    for (size_t i = 0; i < firstData; ++i) {
      const Variant& v = cells_[i].Value;
      if (v.IsEmpty()) continue;
      String& t = titles[static_cast<size_t>(cells_[i].Col)];
      if (!t.empty()) t += ' ';
      t += VarToStr(v);
    }
    for (Integer c = 0; c < cols; ++c)
      if (!titles[static_cast<size_t>(c)].empty()) headed->SetTitle(c, titles[static_cast<size_t>(c)]);
  }
  if (columnarCells && columnar) {
    for (Integer c = 0; c < cols; ++c) {
      if (aligns[static_cast<size_t>(c)] >= 0)
        columnarCells->SetAlignment(c, static_cast<TAlignment>(aligns[static_cast<size_t>(c)]));
      if (widths[static_cast<size_t>(c)] >= 0) columnarCells->SetWidth(c, widths[static_cast<size_t>(c)]);
    }
  }
  const Integer offset = static_cast<Integer>(titleRows);
  for (size_t i = firstData; i < cells_.size(); ++i)
    if (!cells_[i].Value.IsEmpty())
      cells->MoveValue(cells_[i].Col, cells_[i].Row - offset, std::move(cells_[i].Value));
  return ComPtr<IUnknown>(cells->AsUnknown());
}

String NumberText(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return ec == std::errc() ? String(buf, end) : String("0");
}

// Money's exact decimal value: the ten-thousandths without trailing zeros.
String CurrencyText(Currency c) {
  const bool negative = c.Scaled < 0;
  const uint64_t u = negative ? 0 - static_cast<uint64_t>(c.Scaled) : static_cast<uint64_t>(c.Scaled);
  String s = (negative ? "-" : "") + std::to_string(u / 10000);
  uint64_t frac = u % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", static_cast<unsigned>(frac));
    String f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return s;
}

// Appends the sdval and sdnum attributes of a typed value to Out; nothing for texts and
// empty cells.
void AppendTypedAttributes(String& Out, const Variant& v, const String& money) {
  char digits[32];
  String value;
  const char* format = "";
  switch (v.VType()) {
    case varSmallint: case varInteger: case varByte: {
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, VarAsInteger(v));
      value.assign(digits, ec == std::errc() ? end : digits);
      break;
    }
    case varSingle: case varDouble: {
      double x = v.VType() == varSingle ? static_cast<double>(v.AsSingle()) : v.AsDouble();
      if (!std::isfinite(x)) return;
      value = NumberText(x);
      break;
    }
    case varCurrency:
      value = CurrencyText(v.AsCurrency());
      format = money.c_str();
      break;
    case varDate: {
      double d = v.AsDate();
      if (!std::isfinite(d)) return;
      value = NumberText(d);
      const bool whole = d == std::floor(d);
      format = whole ? "YYYY-MM-DD" : d >= 0 && d < 1 ? "HH:MM:SS" : "YYYY-MM-DD HH:MM:SS";
      break;
    }
    case varBoolean:
      value = v.AsBoolean() ? "1" : "0";
      format = "BOOLEAN";
      break;
    default:
      return;
  }
  Out += " sdval=\"";
  Out += value;
  Out += "\" sdnum=\"";
  Out += kNumberLanguage;
  Out += ';';
  if (*format) {
    Out += "0;";
    AppendHtmlEscaped(Out, format, std::strlen(format));
  }
  Out += '"';
}

const char* AlignAttribute(TAlignment a) {
  switch (a) {
    case taRightJustify: return " align=\"right\"";
    case taCenter: return " align=\"center\"";
    default: return " align=\"left\"";
  }
}

}  // namespace

ComPtr<IUnknown> ParseHtmlTable(const char* P, size_t Size) {
  if (!P || Size == 0) return ComPtr<IUnknown>();
  if (Size > kMaxHtmlBytes)
    throw Exception("HTML text of " + IntToStr(static_cast<Integer>(Size >> 20)) + " MB is too large");
  static const bool initialized = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialized;
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = &THtmlTableReader::StartElement;
  sax.endElement = &THtmlTableReader::EndElement;
  sax.characters = &THtmlTableReader::Characters;
  sax.ignorableWhitespace = &THtmlTableReader::Characters;
  // Parse errors are the document's and are not reported: a browser shows what it can.
  sax.initialized = XML_SAX2_MAGIC;
  sax.serror = [](void*, xmlErrorPtr) {};
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (!ctxt) throw EOutOfMemory("Out of memory");
  struct FreeContext {
    htmlParserCtxtPtr c;
    ~FreeContext() { htmlFreeParserCtxt(c); }
  } freeContext{ctxt};
  // The text is UTF-8 whatever its meta element says. (The html and body elements a fragment
  // leaves out are made up for it: without them the parser ends the document with the first
  // element that closes at the top.)
  htmlCtxtUseOptions(ctxt, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
  THtmlTableReader reader(ctxt, Size);
  ctxt->_private = &reader;
  // The handlers receive the parser context (user data nil).
  ctxt->userData = ctxt;
  // The whole text in one piece, as the last: the parser then reads each token as it comes
  // instead of first looking ahead for its end, as it must while more text may follow.
  htmlParseChunk(ctxt, P, static_cast<int>(Size), 1);
  if (!reader.Error().empty()) throw Exception(reader.Error());
  return reader.Result();
}

// TkuvInHtml

TkuvInHtml::TkuvInHtml(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  SetFormatName("HTML Format");
  SetPasteSpecialName("HTML Format");
  SetPasteSpecialResult("an HTML table");
}

ComPtr<IUnknown> TkuvInHtml::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [this](const void* p, size_t size) {
    ComPtr<IUnknown> data = ParseBlock(static_cast<const char*>(p), size);
    if (ComPtr<IkuvPropCells> props = data.As<IkuvPropCells>()) props->SetProperty("CompName", Variant(Name()));
    return data;
  });
}

ComPtr<IUnknown> TkuvInHtml::ParseBlock(const char* P, size_t Size) {
  if (!P) return ComPtr<IUnknown>();
  // The fragment the header frames; without a sound header, the whole text.
  const THtmlFormatHeader header = ReadHtmlFormatHeader(P, Size);
  if (header.Found && header.Sound && header.HasFragment)
    return ParseHtmlTable(P + header.StartFragment, header.EndFragment - header.StartFragment);
  return ParseHtmlTable(P, header.TextSize);
}

// TkuvOutHtml

void AppendHtmlEscaped(String& Out, const char* S, size_t Size) {
  size_t run = 0;  // start of the characters not yet appended, which need no escape
  for (size_t i = 0; i < Size; ++i) {
    const char* escaped;
    switch (S[i]) {
      case '&': escaped = "&amp;"; break;
      case '<': escaped = "&lt;"; break;
      case '>': escaped = "&gt;"; break;
      case '"': escaped = "&quot;"; break;
      case '\'': escaped = "&#39;"; break;
      case '\r': case '\n': escaped = nullptr; break;
      default: continue;
    }
    Out.append(S + run, i - run);
    if (escaped) {
      Out += escaped;
    } else {
      if (S[i] == '\r' && i + 1 < Size && S[i + 1] == '\n') ++i;
      Out += i + 1 == Size ? "<br><br>" : "<br>";
    }
    run = i + 1;
  }
  Out.append(S + run, Size - run);
}

String HtmlEscape(const String& S) {
  String r;
  r.reserve(S.size() + 8);
  AppendHtmlEscaped(r, S.data(), S.size());
  return r;
}

TkuvOutHtml::TkuvOutHtml(TComponent* AOwner) : TkuvOutText(AOwner, "HTML Format") {}

String TkuvOutHtml::TableHtml(IkuvCells* Cells) {
  CopyDisplayFormats(Cells);
  const Integer cols = Cells->ColCount();
  const Integer rows = Cells->RowCount();
  ComPtr<IkuvColumnarCells> columnar;
  Supports<IkuvColumnarCells>(Cells, &columnar);
  String t = "<table border=\"1\" cellspacing=\"0\">\r\n";
  std::vector<const char*> aligns(static_cast<size_t>(std::max(cols, 0)), "");
  if (columnar) {
    t += "<colgroup>";
    for (Integer c = 0; c < cols; ++c) {
      t += "<col width=\"" + IntToStr(std::max(columnar->GetWidth(c), 0)) + "\">";
      aligns[static_cast<size_t>(c)] = AlignAttribute(columnar->GetAlignment(c));
    }
    t += "</colgroup>\r\n";
  }
  ComPtr<IkuvHeadedCells> headed;
  if (Supports<IkuvHeadedCells>(Cells, &headed)) {
    t += "<thead><tr>";
    for (Integer c = 0; c < cols; ++c) t += "<th>" + HtmlEscape(headed->GetTitle(c)) + "</th>";
    t += "</tr></thead>\r\n";
  }
  const String money = LocaleMoneyFormat();
  TkuvCells* own = OwnCells(Cells);
  t.reserve(t.size() + static_cast<size_t>(std::max(rows, 0)) * (static_cast<size_t>(std::max(cols, 0)) * 24 + 12));
  // This format's own texts are written straight from our own cells: a string escaped as
  // SafeStr escapes it, an integer without a display format as its digits. Descendants may
  // override SafeStr and ValueToText, so they get every cell's text through CellText.
  const bool inlineTexts = own && typeid(*this) == typeid(TkuvOutHtml);
  Variant held;
  for (Integer r = 0; r < rows; ++r) {
    t += "<tr>";
    for (Integer c = 0; c < cols; ++c) {
      t += "<td";
      t += aligns[static_cast<size_t>(c)];
      if (!own) held = Cells->GetValue(c, r);
      const Variant& v = own ? own->ValueRef(c, r) : held;
      AppendTypedAttributes(t, v, money);
      t += '>';
      const TVarType type = v.VType();
      if (inlineTexts && type == varString) {
        const std::string_view s = v.AsStringView();
        AppendHtmlEscaped(t, s.data(), s.size());
      } else if (inlineTexts && type == varInteger && DisplayFormatRef(c).empty()) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.AsInteger());
        t.append(digits, ec == std::errc() ? end : digits);
      } else if (type == varString) {
        // Strings are escaped by SafeStr inside ValueToText; the display texts of other
        // values are escaped here.
        t += CellText(Cells, own, c, r);
      } else if (type != varEmpty && type != varNull) {
        const String text = CellText(Cells, own, c, r);
        AppendHtmlEscaped(t, text.data(), text.size());
      }
      t += "</td>";
    }
    t += "</tr>\r\n";
  }
  t += "</table>";
  return t;
}

String TkuvOutHtml::GetString(IUnknown* Data) {
  String fragment;
  ComPtr<IkuvCells> cells;
  ComPtr<IkuvLink> link;
  if (Supports<IkuvCells>(Data, &cells)) {
    fragment = TableHtml(cells.get());
  } else if (Supports<IkuvLink>(Data, &link)) {
    const String text = link->GetText().empty() ? link->GetAnchor() : link->GetText();
    fragment = "<a href=\"" + HtmlEscape(link->GetAnchor()) + "\">" + HtmlEscape(text) + "</a>";
  } else {
    return String();
  }
  fragment = AnsiToUtf8(std::move(fragment));
  static const char kBefore[] =
      "<html>\r\n<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\r\n"
      "</head>\r\n<body>\r\n<!--StartFragment-->";
  static const char kAfter[] = "<!--EndFragment-->\r\n</body>\r\n</html>\r\n";
  const size_t startFragment = sizeof kBefore - 1;
  const size_t endFragment = startFragment + fragment.size();
  const size_t documentSize = endFragment + sizeof kAfter - 1;
  String block;
  block.reserve(documentSize + 128);
  AppendHtmlFormatHeader(block, documentSize, startFragment, endFragment);
  block += kBefore;
  block += fragment;
  block += kAfter;
  return block;
}
