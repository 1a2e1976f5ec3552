#include "formats/biff_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "formats/biff_records.h"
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

inline void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
inline void PutHeader(std::vector<uint8_t>& out, Word code, size_t length) {
  le::AppendU16(out, code);
  le::AppendU16(out, static_cast<uint16_t>(length));
}
void PutRecord(std::vector<uint8_t>& out, Word code, std::initializer_list<uint8_t> data) {
  PutHeader(out, code, data.size());
  out.insert(out.end(), data.begin(), data.end());
}
void PutUnits(std::vector<uint8_t>& out, const char16_t* units, size_t n) {
  size_t at = out.size();
  out.resize(at + 2 * n);
  uint8_t* p = out.data() + at;
  for (size_t i = 0; i < n; ++i) le::StoreU16(p + 2 * i, units[i]);
}

void PutBOF(std::vector<uint8_t>& out, Word substream) {
  PutHeader(out, biffBOF, 16);
  le::AppendU16(out, biffVersion8);
  le::AppendU16(out, substream);
  // Build 0, year 0, history flags 0, lowest version 6.
  for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}) le::AppendU8(out, b);
}

void PutDefaultFont(std::vector<uint8_t>& out) {
  PutRecord(out, biffFONT, {0xC8, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x90, 0x01, 0x00, 0x00, 0x00,
                            0x00, 0x01, 0x00, 0x05, 0x01, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0});
}

// The font of the whole table (font 1): size, pitch, charset and face; no styles or colour.
void PutTableFont(std::vector<uint8_t>& out, TFont* font) {
  WideString name = AnsiToWide(font->Name());
  if (name.size() > 255) name.resize(255);
  int height = std::clamp(font->Size() * 20, 0, 0xFFFF);
  uint8_t family = font->Pitch() == fpVariable ? 2 : font->Pitch() == fpFixed ? 1 : 0;
  PutHeader(out, biffFONT, 16 + 2 * name.size());
  le::AppendU16(out, static_cast<uint16_t>(height));
  le::AppendU16(out, 0);       // options
  le::AppendU16(out, 0x7FFF);  // colour: automatic
  le::AppendU16(out, 400);     // weight: normal
  le::AppendU16(out, 0);       // escapement
  le::AppendU8(out, 0);        // underline
  le::AppendU8(out, family);
  le::AppendU8(out, font->Charset());
  le::AppendU8(out, 0);
  le::AppendU8(out, static_cast<uint8_t>(name.size()));
  le::AppendU8(out, 1);
  PutUnits(out, name.data(), name.size());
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
  PutHeader(out, biffXF, 20);
  le::AppendU16(out, font);
  le::AppendU16(out, format);
  le::AppendU16(out, typeProt);
  le::AppendU8(out, align);
  for (int i = 0; i < 11; ++i) le::AppendU8(out, 0);  // rotation, indent, used attributes, borders
  le::AppendU8(out, 0xC0);                            // pattern colours
  le::AppendU8(out, 0x20);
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

// Header and row, column, XF of a cell record.
inline uint8_t* StoreCellHeader(uint8_t* p, Word code, size_t length, Word row, Word col, Word xf) {
  le::StoreU16(p, code);
  le::StoreU16(p + 2, static_cast<uint16_t>(length));
  le::StoreU16(p + 4, row);
  le::StoreU16(p + 6, col);
  le::StoreU16(p + 8, xf);
  return p + 10;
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
  // Large enough for huge pages (see AllocBuffer).
  static constexpr size_t kBlockSize = size_t{2} << 20;
  std::vector<TByteBuffer> blocks_;
  size_t total_ = 0;
};

TkuvBiffWriter::TkuvBiffWriter(TStream* Stream, const TkuvBiffWriterOptions& Format,
                               const ComPtr<IkuvCells>& Cells)
    : FFormat(Format), FStream(Stream), FCells(Cells) {
  FColumnar = Cells.As<IkuvColumnarCells>();
  if (!SingleCell(Cells)) FHeaded = Cells.As<IkuvHeadedCells>();
}

void TkuvBiffWriter::WriteWorkbook() {
  Integer cols = FCells->ColCount();
  Integer rows = FCells->RowCount() + (FHeaded ? 1 : 0);
  if (rows > biff8MaxRows || cols > biff8MaxCols)
    TransferError(Format("A table of %d rows and %d columns does not fit a BIFF8 worksheet "
                         "(at most %d rows and %d columns)",
                         {rows, cols, biff8MaxRows, biff8MaxCols}),
                  FFormat.Component);

  // The cell records come first so that the texts for the shared string table are known
  // when the globals are written.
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
  FStream->SetPosition(FSheetPos + 4);
  FStream->WriteBuffer(pos, 4);
  FStream->SetPosition(sheetBof);

  out.clear();
  PutBOF(out, biffSubstreamWorksheet);
  PutHeader(out, biffDIMENSIONS, 14);
  le::AppendU32(out, 0);
  le::AppendU32(out, static_cast<uint32_t>(rows));
  le::AppendU16(out, 0);
  le::AppendU16(out, static_cast<uint16_t>(cols));
  le::AppendU16(out, 0);
  FStream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  cells.WriteTo(FStream);
  out.clear();
  PutRecord(out, biffWINDOW2, {0xB6, 0x06, 0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  PutHeader(out, biffEOF, 0);
  FStream->WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TkuvBiffWriter::WriteGlobals(std::vector<uint8_t>& out, int64_t streamStart) {
  PutBOF(out, biffSubstreamGlobals);
  PutRecord(out, biffCODEPAGE, {0xB0, 0x04});
  PutRecord(out, biffDSF, {0, 0});
  PutRecord(out, biffWINDOW1,
            {0, 0, 0, 0, 0x01, 0, 0x01, 0, 0x38, 0, 0, 0, 0, 0, 0x01, 0, 0x58, 0x02});
  PutDefaultFont(out);
  if (FColumnar) {
    PutTableFont(out, FColumnar->GetFont());
    for (int i = 0; i < 3; ++i) PutDefaultFont(out);
  } else {
    for (int i = 0; i < 4; ++i) PutDefaultFont(out);
  }
  for (const BuiltInFormat& f : kBuiltInFormats) {
    size_t n = std::strlen(f.text);
    PutHeader(out, biffFORMAT, 5 + n);
    le::AppendU16(out, f.index);
    le::AppendU16(out, static_cast<uint16_t>(n));
    le::AppendU8(out, 0);
    PutBytes(out, f.text, n);
  }
  if (FColumnar) WriteColumnFormats(out);
  WriteXFs(out);
  PutRecord(out, biffSTYLE, {0x00, 0x80, 0x00, 0xFF});
  FSheetPos = streamStart + static_cast<int64_t>(out.size());
  PutRecord(out, biffBOUNDSHEET, {0, 0, 0, 0, 0, 0, 3, 0, 'k', 'u', 'v'});
  PutRecord(out, biffCOUNTRY, {1, 0, 1, 0});
  WriteSharedStrings(out, streamStart);
  PutHeader(out, biffEOF, 0);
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
        const String* ansi = d.VType() == varString ? &d.AsString() : nullptr;
        bool ascii = ansi && std::all_of(ansi->begin(), ansi->end(),
                                         [](char ch) { return static_cast<uint8_t>(ch) < 0x80; });
        if (ascii) {
          size_t n = std::min(ansi->size(), kMaxFormatText);
          PutHeader(out, biffFORMAT, 5 + n);
          le::AppendU16(out, index);
          le::AppendU16(out, static_cast<uint16_t>(n));
          le::AppendU8(out, 0);
          PutBytes(out, ansi->data(), n);
        } else {
          WideString w = ansi ? AnsiToWide(*ansi) : d.AsOleStr();
          if (w.size() > kMaxFormatText) w.resize(kMaxFormatText);
          PutHeader(out, biffFORMAT, 5 + 2 * w.size());
          le::AppendU16(out, index);
          le::AppendU16(out, static_cast<uint16_t>(w.size()));
          le::AppendU8(out, 1);
          PutUnits(out, w.data(), w.size());
        }
        break;
      }
      default:
        break;
    }
  }
}

void TkuvBiffWriter::WriteXFs(std::vector<uint8_t>& out) {
  for (Word i = 0; i < kStyleXFCount; ++i) PutXF(out, 0, 0, 0xFFF5, 0x20);
  PutXF(out, 0, 0, 0x0001, 0x20);
  if (!FColumnar) return;
  Word font = FFormat.CopyFont ? 1 : 0;
  Integer cols = FCells->ColCount();
  for (Integer c = 0; c < cols; ++c) {
    uint8_t align = 0x20;
    if (FFormat.CopyAlignment) {
      switch (FColumnar->GetAlignment(c)) {
        case taLeftJustify: align = 0x21; break;
        case taRightJustify: align = 0x23; break;
        case taCenter: align = 0x22; break;
        default: break;
      }
    }
    PutXF(out, font, FColFormats[static_cast<size_t>(c)], 0x0001, align);
  }
  if (FHeaded) PutXF(out, font, kTextFormat, 0x0001, 0x22);
}

void TkuvBiffWriter::WriteSharedStrings(std::vector<uint8_t>& out, int64_t streamStart) {
  if (FSharedStrings.empty()) {
    PutRecord(out, biffSST, {0, 0, 0, 0, 0, 0, 0, 0});
    PutRecord(out, biffEXTSST, {8, 0});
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
  PutHeader(out, biffSST, 0);
  le::AppendU32(out, static_cast<uint32_t>(count));
  le::AppendU32(out, static_cast<uint32_t>(count));
  auto used = [&] { return out.size() - recordStart - biffHeaderSize; };
  auto closeRecord = [&] {
    le::StoreU16(out.data() + recordStart + 2, static_cast<uint16_t>(used()));
  };
  auto startContinue = [&] {
    closeRecord();
    recordStart = out.size();
    PutHeader(out, biffCONTINUE, 0);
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
      PutUnits(out, s.data() + done, n);
      done += n;
    }
  }
  closeRecord();
  PutHeader(out, biffEXTSST, 2 + 8 * buckets.size());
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
    uint8_t* p = StoreCellHeader(out.Grab(biffHeaderSize + 9 + 2 * text.size()), biffLABEL,
                                 9 + 2 * text.size(), row, col, xf);
    le::StoreU16(p, static_cast<uint16_t>(text.size()));
    p[2] = 1;
    p += 3;
    for (char16_t u : text) {
      le::StoreU16(p, u);
      p += 2;
    }
    return;
  }
  // Longer texts live in the shared string table; the cell refers to them.
  LimitCellText(text);
  uint8_t* p = StoreCellHeader(out.Grab(biffHeaderSize + 10), biffLABELSST, 10, row, col, xf);
  le::StoreU32(p, static_cast<uint32_t>(FSharedStrings.size()));
  FSharedStrings.push_back(std::move(text));
}

void TkuvBiffWriter::WriteText(TkuvBiffBlocks& out, Word row, Word col, Word xf,
                               const String& text) {
  size_t n = text.size();
  bool plain = n <= static_cast<size_t>(biffMaxLabelText);
  for (size_t i = 0; plain && i < n; ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    plain = ch < 0x80 && ch != '\r';
  }
  if (plain) {
    // ASCII without carriage returns: each byte is one UTF-16 unit.
    uint8_t* p = StoreCellHeader(out.Grab(biffHeaderSize + 9 + 2 * n), biffLABEL, 9 + 2 * n, row,
                                 col, xf);
    le::StoreU16(p, static_cast<uint16_t>(n));
    p[2] = 1;
    p += 3;
    for (size_t i = 0; i < n; ++i) {
      p[2 * i] = static_cast<uint8_t>(text[i]);
      p[2 * i + 1] = 0;
    }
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
  Variant copy;
  for (Integer r = 0; r < rows; ++r) {
    Word row = static_cast<Word>(r + firstRow);
    for (Integer c = 0; c < cols; ++c) {
      Word col = static_cast<Word>(c);
      Word xf = FColumnar ? static_cast<Word>(kFirstColumnXF + c) : kDefaultCellXF;
      const Variant& v = own ? own->ValueRef(c, r) : (copy = FCells->GetValue(c, r));
      TVarType vt = v.VType();
      if (IsNumberType(vt)) {
        uint8_t* p = StoreCellHeader(out.Grab(biffHeaderSize + 14), biffNUMBER, 14, row, col, xf);
        le::StoreF64(p, NumberOf(v));
      } else if (vt == varBoolean) {
        uint8_t* p = StoreCellHeader(out.Grab(biffHeaderSize + 8), biffBOOLERR, 8, row, col, xf);
        p[0] = v.AsBoolean() ? 1 : 0;
        p[1] = 0;
      } else if (vt == varString) {
        WriteText(out, row, col, xf, v.AsString());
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
