#include "formats/biff_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "formats/biff_layouts.h"
#include "formats/biff_parser.h"
#include "formats/biff_records.h"
#include "formats/number_formats.h"
#include "formats/word_bytes.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/little_endian.h"
#include "rtl/large_memory.h"
#include "rtl/sysutils.h"
#include "transfer/transfer_error.h"
#include "vcl/graphics.h"

const WideString WSEuroPrefix = u"[$\u20AC-2] * #,##0.00; [$\u20AC-2] * -#,##0.00";
const WideString WSEuroPostfix = u"#,##0.00 [$\u20AC-1]";

namespace {

constexpr Word kStyleXFCount = 15;
constexpr Word kDefaultCellXF = 15;
constexpr Word kFirstColumnXF = 16;
constexpr Word kFirstCustomFormat = 164;
constexpr Word kTextFormat = 0x31;
constexpr size_t kMaxFormatText = 255;
// What a column's number format shows.
constexpr uint8_t kShowsMoney = 1, kShowsDate = 2, kShowsTime = 4;

// What a number format shows: money, a date, a time of day (both for a date-time).
uint8_t ShowsOf(const String& format) {
  switch (ClassifyBiffFormat(format, FormatSettings().CurrencyString)) {
    case bfkMoney: return kShowsMoney;
    case bfkPlain: return 0;
    case bfkDate: break;
  }
  uint8_t shows = 0;
  bool minutes = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (format[i] == '"') {
      const size_t close = format.find('"', i + 1);
      if (close == String::npos) break;
      i = close;
    } else if (format[i] == '\\' || format[i] == '_' || format[i] == '*') {
      ++i;
    } else if (format[i] == '[') {
      const size_t close = format.find(']', i + 1);
      if (close == String::npos) break;
      if (close > i + 1 && std::strchr("hms", std::tolower(static_cast<unsigned char>(format[i + 1])))) shows |= kShowsTime;
      i = close;
    } else if (ch == 'd' || ch == 'y') {
      shows |= kShowsDate;
    } else if (ch == 'h' || ch == 's') {
      shows |= kShowsTime;
    } else if (ch == 'm') {
      minutes = true;
    }
  }
  // Months alone (mmm yyyy, mm) show a date.
  if (minutes && !(shows & kShowsTime)) shows |= kShowsDate;
  return shows;
}

// What a built-in number format shows.
uint8_t ShowsOfBuiltIn(Word index) {
  if ((index >= 5 && index <= 8) || index == 42 || index == 44) return kShowsMoney;
  if (index >= 14 && index <= 17) return kShowsDate;
  if (index == 22) return kShowsDate | kShowsTime;
  if ((index >= 18 && index <= 21) || (index >= 45 && index <= 47)) return kShowsTime;
  return 0;
}

// The font of the whole table (font 1): size, pitch, charset and face; no styles or colour.
TkuvBiffFont TableFont(TFont* font) {
  TkuvBiffFont f;
  f.Name = AnsiToWide(font->Name());
  if (f.Name.size() > 255) f.Name.resize(255);
  f.Height = static_cast<Word>(std::clamp(font->Size() * 20, 0, 0xFFFF));
  f.Family = font->Pitch() == fpVariable ? 2 : font->Pitch() == fpFixed ? 1 : 0;
  f.Charset = font->Charset();
  return f;
}

struct BuiltInFormat {
  Word index;
  const char* text;
};
// Written in this order, as 8-bit texts.
const BuiltInFormat kBuiltInFormats[] = {
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
};

void PutXF(std::vector<uint8_t>& out, Word font, Word format, Word typeProt, uint8_t align) {
  TkuvBiffXF xf;
  xf.Font = font;
  xf.Format = format;
  xf.TypeProtection = typeProt;
  xf.Alignment = align;
  xf.Append(out);
}

bool IsNumberType(TVarType vt) {
  switch (vt) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varDate: case varByte: case varShortInt: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

double NumberOf(const Variant& v) {
  switch (v.VType()) {
    case varCurrency: return v.AsCurrency().ToDouble();
    case varDate: return v.AsDate();
    default: return VarAsDouble(v);
  }
}

// A text cut to the longest a cell holds, without splitting a surrogate pair.
void LimitCellText(WideString& text) {
  if (text.size() <= static_cast<size_t>(biffMaxCellText)) return;
  size_t n = biffMaxCellText;
  if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  text.resize(n);
}

}  // namespace

// The worksheet's cell records, gathered in blocks of memory so that growing never copies
// what was written.
class TkuvBiffBlocks {
 public:
  // n contiguous bytes to fill.
  uint8_t* Grab(size_t n) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < n) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(n, kBlockSize));
    }
    TByteBuffer& b = blocks_.back();
    const size_t at = b.size();
    b.resize(at + n);  // zero pages fresh from the system are not written twice
    total_ += n;
    return reinterpret_cast<uint8_t*>(b.data() + at);
  }
  size_t Size() const { return total_; }
  void WriteTo(TStream* stream) const {
    for (const TByteBuffer& b : blocks_) stream->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  }

 private:
  // Large enough to be a mapping of its own (see AllocBuffer).
  static constexpr size_t kBlockSize = size_t{2} << 20;
  std::vector<TByteBuffer> blocks_;
  size_t total_ = 0;
};

namespace {

// A record of Length data bytes at the end of Out, its header written; returns where its data
// starts.
inline uint8_t* GrabRecord(TkuvBiffBlocks& out, Word code, size_t length) {
  return StoreBiffHeader(out.Grab(biffHeaderSize + length), code, length);
}

// True when the N bytes at S are ASCII without a carriage return. Read a word at a time; the
// last word may overlap the one before it.
bool PlainAscii(const char* s, size_t n) {
  auto check = [](uint64_t w) { return (w & kWordHighs) | WordBytesEqual(w, '\r'); };
  if (n >= 8) {
    uint64_t bad = 0;
    for (size_t i = 0; i + 8 < n; i += 8) bad |= check(le::LoadU64(s + i));
    return !(bad | check(le::LoadU64(s + n - 8)));
  }
  if (n >= 4) return !check(le::LoadU32(s) | uint64_t{le::LoadU32(s + n - 4)} << 32);
  for (size_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(s[i]) >= 0x80 || s[i] == '\r') return false;
  return true;
}

// The N ASCII bytes at S as UTF-16 units at P, four at a time (the last four may overlap).
void WidenAscii(uint8_t* p, const char* s, size_t n) {
  auto widen = [](uint32_t w) {
    uint64_t x = w;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    return (x | x << 8) & 0x00FF00FF00FF00FFu;
  };
  if (n < 4) {
    for (size_t i = 0; i < n; ++i) le::StoreU16(p + 2 * i, static_cast<uint8_t>(s[i]));
    return;
  }
  for (size_t i = 0; i + 4 < n; i += 4) le::StoreU64(p + 2 * i, widen(le::LoadU32(s + i)));
  le::StoreU64(p + 2 * (n - 4), widen(le::LoadU32(s + n - 4)));
}

}  // namespace

TkuvBiffWriter::TkuvBiffWriter(TStream* Stream, const TkuvBiffWriterOptions& Format,
                               const ComPtr<IkuvCells>& Cells)
    : FFormat(Format), FStream(Stream), FCells(Cells) {
  FColumnar = Cells.As<IkuvColumnarCells>();
  if (!SingleCell(Cells)) FHeaded = Cells.As<IkuvHeadedCells>();
}

void TkuvBiffWriter::ClassifyColumnFormats() {
  const Integer cols = FCells->ColCount();
  FColumnShows.assign(static_cast<size_t>(std::max(cols, 0)), 0);
  FValueXFs.assign(static_cast<size_t>(std::max(cols, 0)) * vkKinds, 0);
  FCustomFormats = 0;
  if (FColumnar) {
    for (Integer c = 0; c < cols; ++c) {
      Variant d = FColumnar->GetDisplayFormat(c, FFormat.DisplayStyle);
      uint8_t& shows = FColumnShows[static_cast<size_t>(c)];
      switch (d.VType()) {
        case varSmallint: case varInteger: case varByte:
          shows = ShowsOfBuiltIn(static_cast<Word>(VarAsInteger(d)));
          break;
        case varString:
          shows = ShowsOf(d.AsString());
          ++FCustomFormats;
          break;
        case varOleStr:
          shows = ShowsOf(WideToAnsi(d.AsOleStr()));
          ++FCustomFormats;
          break;
        default:
          break;
      }
    }
  }
  FFirstExtraXF = static_cast<Word>(kFirstColumnXF + (FColumnar ? cols + (FHeaded ? 1 : 0) : 0));
}

Word TkuvBiffWriter::TypedCellXF(Integer col, const Variant& value, Word columnXF) {
  TValueKind kind = vkMoney;
  if (value.VType() == varDate) {
    // Whole days without floor(), a library call on the baseline instruction set; dates lie
    // well within 64-bit integers (a NaN is no whole day either).
    const double d = value.AsDate();
    const bool whole = d > -9.2e18 && d < 9.2e18 && static_cast<double>(static_cast<int64_t>(d)) == d;
    kind = whole ? vkDate : d >= 0 && d < 1 ? vkTime : vkDateTime;
  }
  Word& xf = FValueXFs[static_cast<size_t>(col) * vkKinds + kind];
  if (xf) return xf;
  const uint8_t shows = FColumnShows[static_cast<size_t>(col)];
  bool fits = false;
  switch (kind) {
    case vkMoney: fits = shows & kShowsMoney; break;
    case vkDate: fits = (shows & kShowsDate) && !(shows & kShowsTime); break;
    case vkDateTime: fits = shows & kShowsDate; break;
    case vkTime: fits = (shows & kShowsTime) && !(shows & kShowsDate); break;
    default: break;
  }
  if (fits) return xf = columnXF;
  Word& format = FKindFormats[kind];
  if (!format) {
    format = static_cast<Word>(kFirstCustomFormat + FCustomFormats + FKindOrder.size());
    FKindOrder.push_back(kind);
  }
  xf = static_cast<Word>(FFirstExtraXF + FExtraXFs.size());
  FExtraXFs.push_back({FColumnar ? col : -1, format});
  return xf;
}

void TkuvBiffWriter::WriteValueFormats(std::vector<uint8_t>& out) {
  for (TValueKind kind : FKindOrder) {
    String text;
    switch (kind) {
      case vkMoney: text = LocaleMoneyFormat(); break;
      case vkDate: text = "yyyy-mm-dd"; break;
      case vkDateTime: text = "yyyy-mm-dd hh:mm:ss"; break;
      case vkTime: text = "hh:mm:ss"; break;
      default: break;
    }
    const Word index = FKindFormats[kind];
    if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<uint8_t>(ch) < 0x80; })) {
      TkuvBiffFormat::AppendNarrow(out, index, text.data(), std::min(text.size(), kMaxFormatText));
    } else {
      WideString w = AnsiToWide(text);
      if (w.size() > kMaxFormatText) w.resize(kMaxFormatText);
      TkuvBiffFormat::AppendWide(out, index, w);
    }
  }
}

void TkuvBiffWriter::WriteWorkbook() {
  Integer cols = FCells->ColCount();
  Integer rows = FCells->RowCount() + (FHeaded ? 1 : 0);
  if (rows > biff8MaxRows || cols > biff8MaxCols)
    TransferError(Format("A table of %d rows and %d columns does not fit a BIFF8 worksheet "
                         "(at most %d rows and %d columns)",
                         {rows, cols, biff8MaxRows, biff8MaxCols}),
                  FFormat.Component);

  // The cell records come first so that the texts for the shared string table, and the
  // cell formats that money and dates need, are known when the globals are written.
  ClassifyColumnFormats();
  TkuvBiffBlocks cells;
  WriteCells(cells);

  int64_t start = FStream->Position();
  std::vector<uint8_t> out;
  WriteGlobals(out, start);
  // Sized once, so that a memory stream does not grow (and copy) step by step.
  constexpr size_t kSheetFrame = 20 + 18 + 22 + 4;
  FStream->SetSize(std::max(FStream->Size(), start + static_cast<int64_t>(out.size() +
                                                                        kSheetFrame + cells.Size())));
  FStream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));

  // The worksheet's BOF position goes into BOUNDSHEET.
  int64_t sheetBof = FStream->Position();
  uint8_t pos[4];
  le::StoreU32(pos, static_cast<uint32_t>(sheetBof));
  FStream->SetPosition(FSheetPos + biffHeaderSize + TkuvBiffBoundSheet::PositionOffset);
  FStream->WriteBuffer(pos, 4);
  FStream->SetPosition(sheetBof);

  out.clear();
  TkuvBiffBof{.Substream = biffSubstreamWorksheet}.Append(out);
  TkuvBiffDimensions{.LastRow = static_cast<uint32_t>(rows), .LastCol = static_cast<Word>(cols)}.Append(out);
  FStream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  cells.WriteTo(FStream);
  out.clear();
  TkuvBiffWindow2{}.Append(out);
  AppendBiffHeader(out, biffEOF, 0);
  FStream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TkuvBiffWriter::WriteGlobals(std::vector<uint8_t>& out, int64_t streamStart) {
  TkuvBiffBof{.Substream = biffSubstreamGlobals}.Append(out);
  TkuvBiffCodePage{}.Append(out);
  TkuvBiffDsf{}.Append(out);
  TkuvBiffWindow1{}.Append(out);
  // Five fonts: the default one, then the table's (font 1, which the column XFs may use) or
  // the default again.
  const TkuvBiffFont defaultFont;
  defaultFont.Append(out);
  if (FColumnar)
    TableFont(FColumnar->GetFont()).Append(out);
  else
    defaultFont.Append(out);
  for (int i = 0; i < 3; ++i) defaultFont.Append(out);
  for (const BuiltInFormat& f : kBuiltInFormats)
    TkuvBiffFormat::AppendNarrow(out, f.index, f.text, std::strlen(f.text));
  if (FColumnar) WriteColumnFormats(out);
  WriteValueFormats(out);
  WriteXFs(out);
  TkuvBiffStyle{}.Append(out);
  FSheetPos = streamStart + static_cast<int64_t>(out.size());
  TkuvBiffBoundSheet{}.Append(out);
  TkuvBiffCountry{}.Append(out);
  WriteSharedStrings(out, streamStart);
  AppendBiffHeader(out, biffEOF, 0);
}

void TkuvBiffWriter::WriteColumnFormats(std::vector<uint8_t>& out) {
  Integer cols = FCells->ColCount();
  FColFormats.assign(static_cast<size_t>(cols), 0);
  Word next = kFirstCustomFormat;
  for (Integer c = 0; c < cols; ++c) {
    Variant d = FColumnar->GetDisplayFormat(c, FFormat.DisplayStyle);
    switch (d.VType()) {
      case varSmallint:
      case varInteger:
      case varByte:
        FColFormats[static_cast<size_t>(c)] = static_cast<Word>(VarAsInteger(d));
        break;
      case varString:
      case varOleStr: {
        Word index = next++;
        FColFormats[static_cast<size_t>(c)] = index;
        // 8-bit characters of a BIFF8 string are Latin-1, so only ASCII texts keep the 8-bit
        // form; anything else goes as UTF-16.
        const bool narrow = d.VType() == varString;
        const String ansi = d.AsString();  // "" for a wide text
        bool ascii = narrow && std::all_of(ansi.begin(), ansi.end(),
                                           [](char ch) { return static_cast<uint8_t>(ch) < 0x80; });
        if (ascii) {
          TkuvBiffFormat::AppendNarrow(out, index, ansi.data(), std::min(ansi.size(), kMaxFormatText));
        } else {
          WideString w = narrow ? AnsiToWide(ansi) : d.AsOleStr();
          if (w.size() > kMaxFormatText) w.resize(kMaxFormatText);
          TkuvBiffFormat::AppendWide(out, index, w);
        }
        break;
      }
      default:
        break;
    }
  }
}

void TkuvBiffWriter::WriteXFs(std::vector<uint8_t>& out) {
  for (Word i = 0; i < kStyleXFCount; ++i)
    PutXF(out, 0, 0, TkuvBiffXF::StyleXF, TkuvBiffXF::AlignGeneral);
  PutXF(out, 0, 0, TkuvBiffXF::CellXF, TkuvBiffXF::AlignGeneral);
  const Word font = FColumnar && FFormat.CopyFont ? 1 : 0;
  auto alignOf = [this](Integer c) {
    if (FColumnar && FFormat.CopyAlignment) {
      switch (FColumnar->GetAlignment(c)) {
        case taLeftJustify: return TkuvBiffXF::AlignLeft;
        case taRightJustify: return TkuvBiffXF::AlignRight;
        case taCenter: return TkuvBiffXF::AlignCentre;
        default: break;
      }
    }
    return TkuvBiffXF::AlignGeneral;
  };
  if (FColumnar) {
    Integer cols = FCells->ColCount();
    for (Integer c = 0; c < cols; ++c)
      PutXF(out, font, FColFormats[static_cast<size_t>(c)], TkuvBiffXF::CellXF, alignOf(c));
    if (FHeaded) PutXF(out, font, kTextFormat, TkuvBiffXF::CellXF, TkuvBiffXF::AlignCentre);
  }
  // The cell formats of money and dates their column's format does not show: the column's
  // font and alignment with the format the value needs.
  for (const TValueXF& x : FExtraXFs)
    PutXF(out, font, x.Format, TkuvBiffXF::CellXF, x.Column >= 0 ? alignOf(x.Column) : TkuvBiffXF::AlignGeneral);
}

void TkuvBiffWriter::WriteSharedStrings(std::vector<uint8_t>& out, int64_t streamStart) {
  if (FSharedStrings.empty()) {
    AppendBiffHeader(out, biffSST, TkuvBiffSst::HeaderSize);
    le::AppendU32(out, 0);
    le::AppendU32(out, 0);
    AppendBiffHeader(out, biffEXTSST, TkuvBiffExtSst::HeaderSize);
    le::AppendU16(out, 8);
    return;
  }
  // The table is split into CONTINUE records of at most 8224 data bytes. A string header
  // never straddles a boundary; characters that do are continued after a restated flags byte.
  const size_t count = FSharedStrings.size();
  const size_t perBucket = std::max<size_t>(8, (count + 127) / 128);
  struct Bucket {
    uint32_t streamPos;
    uint16_t recordOffset;
  };
  std::vector<Bucket> buckets;
  size_t recordStart = out.size();
  AppendBiffHeader(out, biffSST, 0);
  le::AppendU32(out, static_cast<uint32_t>(count));
  le::AppendU32(out, static_cast<uint32_t>(count));
  auto used = [&] { return out.size() - recordStart - biffHeaderSize; };
  auto closeRecord = [&] {
    le::StoreU16(out.data() + recordStart + 2, static_cast<uint16_t>(used()));
  };
  auto startContinue = [&] {
    closeRecord();
    recordStart = out.size();
    AppendBiffHeader(out, biffCONTINUE, 0);
  };
  for (size_t i = 0; i < count; ++i) {
    const WideString& s = FSharedStrings[i];
    size_t needed = 3 + (s.empty() ? 0 : 2);
    if (biff8MaxData - used() < needed) startContinue();
    if (i % perBucket == 0)
      buckets.push_back({static_cast<uint32_t>(streamStart + static_cast<int64_t>(out.size())),
                         static_cast<uint16_t>(out.size() - recordStart)});
    le::AppendU16(out, static_cast<uint16_t>(s.size()));
    le::AppendU8(out, 1);
    size_t done = 0;
    while (done < s.size()) {
      size_t room = (biff8MaxData - used()) / 2;
      if (room == 0) {
        startContinue();
        le::AppendU8(out, 1);
        continue;
      }
      size_t n = std::min(room, s.size() - done);
      const size_t at = out.size();
      out.resize(at + 2 * n);
      for (size_t k = 0; k < n; ++k) le::StoreU16(out.data() + at + 2 * k, s[done + k]);
      done += n;
    }
  }
  closeRecord();
  AppendBiffHeader(out, biffEXTSST, TkuvBiffExtSst::HeaderSize + TkuvBiffExtSst::BucketSize * buckets.size());
  le::AppendU16(out, static_cast<uint16_t>(perBucket));
  for (const Bucket& b : buckets) {
    le::AppendU32(out, b.streamPos);
    le::AppendU16(out, b.recordOffset);
    le::AppendU16(out, 0);
  }
}

void TkuvBiffWriter::WriteWideText(TkuvBiffBlocks& out, Word row, Word col, Word xf,
                                   WideString text) {
  if (text.size() <= static_cast<size_t>(biffMaxLabelText)) {
    const size_t n = text.size();
    uint8_t* p = GrabRecord(out, biffLABEL, TkuvBiffLabel::SizeForUnits(n));
    p = TkuvBiffLabel::StoreWide(p, {row, col, xf}, n);
    for (char16_t u : text) {
      le::StoreU16(p, u);
      p += 2;
    }
    return;
  }
  // Longer texts live in the shared string table; the cell refers to them.
  LimitCellText(text);
  TkuvBiffLabelSst{{row, col, xf}, static_cast<uint32_t>(FSharedStrings.size())}.Store(
      GrabRecord(out, biffLABELSST, TkuvBiffLabelSst::Size));
  FSharedStrings.push_back(std::move(text));
}

void TkuvBiffWriter::WriteText(TkuvBiffBlocks& out, Word row, Word col, Word xf,
                               std::string_view text) {
  const size_t n = text.size();
  if (n <= static_cast<size_t>(biffMaxLabelText) && PlainAscii(text.data(), n)) {
    // ASCII without carriage returns: each byte is one UTF-16 unit.
    uint8_t* p = GrabRecord(out, biffLABEL, TkuvBiffLabel::SizeForUnits(n));
    WidenAscii(TkuvBiffLabel::StoreWide(p, {row, col, xf}, n), text.data(), n);
    return;
  }
  // A spreadsheet cell breaks lines at a line feed alone.
  String lf;
  lf.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
    lf.push_back(text[i]);
  }
  WriteWideText(out, row, col, xf, AnsiToWide(lf));
}

void TkuvBiffWriter::WriteCells(TkuvBiffBlocks& out) {
  Integer cols = FCells->ColCount();
  Integer rows = FCells->RowCount();
  Word firstRow = 0;
  if (FHeaded) {
    Word titleXF = static_cast<Word>(kFirstColumnXF + cols);
    for (Integer c = 0; c < cols; ++c)
      WriteText(out, 0, static_cast<Word>(c), titleXF, FHeaded->GetTitle(c));
    firstRow = 1;
  }
  // The package's own cells are read in place rather than through a copy of every value
  // (a stored Null, which GetValue reads as Unassigned, writes nothing either way).
  TkuvCells* own = dynamic_cast<TkuvCells*>(FCells.get());
  std::vector<const Variant*> columns;  // our own cells' values, read by physical row
  if (own)
    for (Integer c = 0; c < cols; ++c) columns.push_back(own->ColumnValues(c));
  Variant copy;
  for (Integer r = 0; r < rows; ++r) {
    Word row = static_cast<Word>(r + firstRow);
    const size_t physical = own ? static_cast<size_t>(own->CellsRow(r)) : 0;
    for (Integer c = 0; c < cols; ++c) {
      Word col = static_cast<Word>(c);
      Word xf = FColumnar ? static_cast<Word>(kFirstColumnXF + c) : kDefaultCellXF;
      const Variant& v = own ? columns[static_cast<size_t>(c)][physical] : (copy = FCells->GetValue(c, r));
      TVarType vt = v.VType();
      if (IsNumberType(vt)) {
        const Word cellXF = vt == varCurrency || vt == varDate ? TypedCellXF(c, v, xf) : xf;
        TkuvBiffNumber{{row, col, cellXF}, NumberOf(v)}.Store(GrabRecord(out, biffNUMBER, TkuvBiffNumber::Size));
      } else if (vt == varBoolean) {
        TkuvBiffBoolErr{{row, col, xf}, static_cast<uint8_t>(v.AsBoolean() ? 1 : 0), 0}.Store(
            GrabRecord(out, biffBOOLERR, TkuvBiffBoolErr::Size));
      } else if (vt == varString) {
        WriteText(out, row, col, xf, v.AsStringView());
      } else if (vt == varOleStr) {
        // Wide texts are written too: dropping them would lose the cell.
        WideString w;
        const WideString& s = v.AsOleStr();
        w.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
          if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') continue;
          w.push_back(s[i]);
        }
        WriteWideText(out, row, col, xf, std::move(w));
      }
    }
  }
}
