#include "formats/biff_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formats/biff_layouts.h"
#include "formats/biff_reading.h"
#include "rtl/codepage.h"
#include "formats/biff_records.h"
#include "formats/number_formats.h"
#include "rtl/exceptions.h"
#include "ole/ole2.h"
#include "ole/ole_stream.h"
#include "rtl/sysutils.h"
#include "transfer/transfer_error.h"

namespace {

constexpr size_t kPreBofCapacity = 20;
constexpr size_t kBiff5Capacity = biffHeaderSize + biff5MaxData;
constexpr size_t kBiff8Capacity = biffHeaderSize + biff8MaxData;
// Days from 30 December 1899 to 1 January 1904, the start of the 1904 date system.
constexpr double kDate1904Offset = 1462.0;

bool InRanges(Word index, std::initializer_list<std::pair<Word, Word>> ranges) {
  for (auto [lo, hi] : ranges)
    if (index >= lo && index <= hi) return true;
  return false;
}

// Money as ten-thousandths, halves to even; nothing when the value does not fit.
bool ToCurrency(double x, Currency& c) {
  double scaled = std::nearbyint(x * 10000.0);
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return false;
  c.Scaled = static_cast<int64_t>(scaled);
  return true;
}

}  // namespace

namespace {

bool IsDateLetter(char ch) {
  switch (ch) {
    case 'D': case 'H': case 'M': case 'S': case 'Y':
    case 'd': case 'h': case 'm': case 's': case 'y':
      return true;
    default:
      return false;
  }
}

// True for a bracketed elapsed-time part ([h], [mm], [ss]...): one time letter, repeated.
bool IsElapsedTime(const String& inner) {
  if (inner.empty()) return false;
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char ch : inner)
    if (std::tolower(static_cast<unsigned char>(ch)) != first) return false;
  return true;
}

// The currency signs that make a shown number money wherever the format shows them as text:
// the dollar, the locale's symbol and the euro, pound and yen signs as the ANSI page writes
// them (where it has them).
std::vector<String> CurrencySigns(const String& currencySymbol) {
  std::vector<String> signs{"$"};
  if (!currencySymbol.empty()) signs.push_back(currencySymbol);
  for (const char16_t* sign : {u"\u20AC", u"\u00A3", u"\u00A5"}) {
    bool usedDefault = false;
    String ansi = WideToAnsiEx(WideString(sign), CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
    if (!usedDefault && !ansi.empty()) signs.push_back(ansi);
  }
  return signs;
}

}  // namespace

TkuvBiffFormatKind ClassifyBiffFormat(const String& text, const String& currencySymbol) {
  bool numeric = false, money = false, dateLike = false;
  // Everything the format shows as it stands (quoted parts, escaped and plain characters),
  // where a currency sign makes its numbers money.
  String literal;
  const size_t n = text.size();
  size_t i = 0;
  bool afterSeconds = false;  // the last thing read was a seconds part (ss or [ss])
  while (i < n) {
    const char ch = text[i];
    const bool seconds = afterSeconds;
    afterSeconds = ch == 's' || ch == 'S';
    if (ch == '"') {
      // Quoted text is shown as it is: its letters are no date letters.
      size_t close = text.find('"', i + 1);
      if (close == String::npos) close = n;
      literal.append(text, i + 1, close - i - 1);
      literal += '\n';  // keeps apart what was apart
      i = close + 1;
      continue;
    }
    if (ch == '\\') {
      if (i + 1 < n) literal += text[i + 1];
      literal += '\n';
      i += 2;
      continue;
    }
    if (ch == '_' || ch == '*') {
      // The next character only sets a width (_) or fills the cell (*).
      i += 2;
      continue;
    }
    if (ch == '[') {
      size_t close = text.find(']', i + 1);
      if (close == String::npos) close = n;
      const String inner = text.substr(i + 1, close - i - 1);
      if (!inner.empty() && inner[0] == '$') {
        // [$symbol-locale]: a symbol means money; [$-409] only names a locale.
        const size_t dash = inner.find('-');
        if ((dash == String::npos ? inner.size() : dash) > 1) money = true;
      } else if (IsElapsedTime(inner)) {
        dateLike = true;
        afterSeconds = inner[0] == 's' || inner[0] == 'S';
        i = close + 1;
        continue;
      }
      // Colours ([Red], [Color10]) and conditions ([>100]) say nothing about the kind.
      i = close + 1;
      continue;
    }
    switch (ch) {
      case '#': case '0': case '?':
        numeric = true;
        break;
      case '.':
        // Fractions of a second: the zeros after ss. belong to the time.
        if (seconds) {
          while (i + 1 < n && text[i + 1] == '0') ++i;
        }
        break;
      case '$':
        money = true;
        break;
      default:
        if (IsDateLetter(ch))
          dateLike = true;
        else
          literal += ch;
        break;
    }
    ++i;
  }
  if (numeric && !money) {
    for (const String& sign : CurrencySigns(currencySymbol))
      if (literal.find(sign) != String::npos) money = true;
  }
  if (money && numeric) return bfkMoney;
  if (dateLike && !numeric) return bfkDate;
  return bfkPlain;
}

TkuvBiffParser::TkuvBiffParser(IStream* Stream)
    : FOwnedStream(std::make_unique<TOleStream>(Stream)), FStream(FOwnedStream.get()) {
  FStream->SetPosition(0);
}

TkuvBiffParser::TkuvBiffParser(TStream* Stream) : FStream(Stream) {
  FStream->SetPosition(0);
}

TkuvBiffParser::~TkuvBiffParser() = default;

bool TkuvBiffParser::IsDateXF(Integer XF) const {
  if (XF < 0 || static_cast<size_t>(XF) >= FXFFormats.size()) return false;
  Word f = FXFFormats[static_cast<size_t>(XF)];
  if (InRanges(f, {{14, 22}, {45, 47}})) return true;
  for (Word d : FDateFormats)
    if (d == f) return true;
  return false;
}

bool TkuvBiffParser::IsCurrencyXF(Integer XF) const {
  if (XF < 0 || static_cast<size_t>(XF) >= FXFFormats.size()) return false;
  Word f = FXFFormats[static_cast<size_t>(XF)];
  if (InRanges(f, {{5, 8}, {42, 42}, {44, 44}})) return true;
  for (Word c : FCurrencyFormats)
    if (c == f) return true;
  return false;
}

Variant TkuvBiffParser::DateValue(double x) const {
  // Under the 1904 system day 0 is 1 January 1904; a value below one day is a time of day
  // in either system (as xlrd reads it too) and keeps its meaning unshifted.
  if (FDate1904 && !(x >= 0 && x < 1)) x += kDate1904Offset;
  return Variant::Date(x);
}

void TkuvBiffParser::ClassifyXFs() const {
  // Classify once per XF; the table is rebuilt after the last XF or FORMAT record.
  FXFKinds.resize(FXFFormats.size() + 1);  // never empty once built
  for (size_t i = 0; i < FXFFormats.size(); ++i) {
    Integer xf = static_cast<Integer>(i);
    FXFKinds[i] = IsDateXF(xf) ? bfkDate : IsCurrencyXF(xf) ? bfkMoney : bfkPlain;
  }
  FXFKinds.back() = bfkPlain;
}

Variant SpreadsheetNumberValue(TkuvBiffFormatKind Kind, double X) {
  // Spreadsheet dates run from 1 January 0001 to 31 December 9999; a number outside that
  // range shows no date and stays a number.
  if (Kind == bfkDate && X >= -693593.0 && X < 2958466.0) return Variant::Date(X);
  if (Kind == bfkDate) Kind = bfkPlain;
  if (Kind == bfkMoney) {
    Currency c;
    if (ToCurrency(X, c)) return Variant(c);
    return Variant(X);
  }
  // A double that is a 32-bit integer comes back as an integer.
  if (X >= -2147483648.0 && X <= 2147483647.0) {
    double t = std::trunc(X);
    if (t == X) return Variant(static_cast<int32_t>(t));
  }
  return Variant(X);
}

Variant TkuvBiffParser::NumberValue(Integer XF, double X) const {
  const auto kind = static_cast<TkuvBiffFormatKind>(XFKind(XF));
  if (kind == bfkDate) return DateValue(X);
  return SpreadsheetNumberValue(kind, X);
}

Variant TkuvBiffParser::DecodeRK(Integer XF, uint32_t RK) const {
  // The 30 high bits as a signed integer.
  int32_t asInt = static_cast<int32_t>(RK) >> 2;
  const uint8_t kind = XFKind(XF);
  // Writers store whole numbers, whole-day dates and whole amounts as RK integers, so the
  // cell format decides here too: a date stays a date and money stays money.
  if ((RK & 3) == 2) {
    if (kind == bfkDate) return DateValue(asInt);
    if (kind == bfkMoney) return Variant(Currency{int64_t{asInt} * 10000});
    return Variant(asInt);
  }
  double x;
  if (RK & 2) {
    x = asInt;
  } else {
    uint64_t bits = static_cast<uint64_t>(RK & 0xFFFFFFFCu) << 32;
    std::memcpy(&x, &bits, sizeof x);
  }
  if (RK & 1) x /= 100;
  if (kind == bfkDate) return DateValue(x);
  if (kind == bfkMoney) {
    Currency c;
    if (ToCurrency(x, c)) return Variant(c);
  }
  return Variant(x);
}

void TkuvBiffParser::CapacityExceeded(size_t length) {
  throw EkuvBiffCorrupt(Format("BIFF record %d bytes in length exceeds buffer capacity",
                         {static_cast<int>(length + biffHeaderSize)}));
}

void TkuvBiffParser::SetCapacityForVersion() {
  FCapacity = FVersion == 0 ? kBiff5Capacity : kBiff8Capacity;
}

void TkuvBiffParser::ReadContinues(std::vector<uint8_t>& joined, std::vector<size_t>& boundaries) {
  Word code = 0, length = 0;
  while (FSource->PeekCode(code) && code == biffCONTINUE) {
    FSource->NextHeader(code, length);
    CheckCapacity(length);
    const uint8_t* data = FSource->ReadData(length);
    boundaries.push_back(joined.size());
    joined.insert(joined.end(), data, data + length);
  }
}

// A record the reader handles: its code, whether CONTINUE records may carry on its data, and
// the handler that reads it.
struct TkuvBiffParser::THandler {
  Word Code;
  bool MayContinue;
  void (TkuvBiffParser::*Handle)(TkuvBiffCursor& r);
};

// The records the reader handles, one entry each; every other record is skipped unread.
struct TkuvBiffRecordTable {
  using P = TkuvBiffParser;
  static constexpr P::THandler kHandlers[] = {
      {biffBOF, false, &P::DoBOF},
      {biffEOF, false, &P::DoEOF},
      {biffDATEMODE, false, &P::DoDateMode},
      {biffCODEPAGE, false, &P::DoCodePage},
      {biffDIMENSIONS, false, &P::DoDimensions},
      {biffXF, false, &P::DoXF},
      {biffFORMAT, false, &P::DoFormat},
      {biffSST, true, &P::DoSharedStrings},
      {biffNUMBER, false, &P::DoNumber},
      {biffRK, false, &P::DoRK},
      {biffRK2, false, &P::DoRK},
      {biffMULRK, false, &P::DoMulRK},
      {biffBOOLERR, false, &P::DoBoolErr},
      {biffLABEL, true, &P::DoLabel},
      {biffRSTRING, true, &P::DoLabel},
      {biffLABELSST, false, &P::DoLabelSst},
      {biffFORMULA, false, &P::DoFormula},
      {biffFORMULA2, false, &P::DoFormula},
      {biffSTRING, true, &P::DoString},
  };
  static constexpr Word kLastCode = [] {
    Word last = 0;
    for (const P::THandler& h : kHandlers) last = std::max(last, h.Code);
    return last;
  }();
  // Position + 1 in kHandlers by record code; 0 for a record that is skipped.
  static constexpr auto kIndex = [] {
    std::array<uint8_t, kLastCode + 1> index{};
    for (size_t i = 0; i < std::size(kHandlers); ++i)
      index[kHandlers[i].Code] = static_cast<uint8_t>(i + 1);
    return index;
  }();

  static const P::THandler* Find(Word code) {
    if (code > kLastCode || !kIndex[code]) return nullptr;
    return &kHandlers[kIndex[code] - 1];
  }
};

// Inline: the reading loop stores most cells through these.
inline void TkuvBiffParser::StoreRK(const TkuvBiffRK& rk) {
  StoreNumber(rk.Cell.Col, rk.Cell.Row, rk.Cell.XF, DecodeRK(rk.Cell.XF, rk.RK));
}

template <class TCursorOf>
inline void TkuvBiffParser::StoreSharedString(const TkuvBiffLabelSst& l, const TCursorOf& CursorOf) {
  if (l.SstIndex >= FSharedStrings.size()) MissingSharedString(CursorOf(), l.SstIndex);
  Store(l.Cell.Col, l.Cell.Row, Variant(FSharedStrings[l.SstIndex]));
}

void TkuvBiffParser::StoreCellRun() {
  // The same checks and values as DoRK and DoLabelSst; a record the buffer holds only part of
  // goes to them after the source has read the rest.
  static_assert(TkuvBiffRK::Size == TkuvBiffLabelSst::Size);
  constexpr size_t kRecord = biffHeaderSize + TkuvBiffRK::Size;
  size_t n = 0;
  const uint8_t* const begin = FSource->Ahead(n);
  const uint8_t* const end = begin + n;
  const uint8_t* p = begin;
  for (; static_cast<size_t>(end - p) >= kRecord && le::LoadU16(p + 2) == TkuvBiffRK::Size; p += kRecord) {
    const Word code = le::LoadU16(p);
    const uint8_t* data = p + biffHeaderSize;
    if (code == biffRK) {
      StoreRK(TkuvBiffRK::Load(data));
    } else if (code == biffLABELSST) {
      StoreSharedString(TkuvBiffLabelSst::Load(data), [&] {
        return TkuvBiffCursor(code, data, TkuvBiffLabelSst::Size, FVersion == 1);
      });
    } else {
      break;
    }
  }
  FSource->Consume(static_cast<size_t>(p - begin));
}

void TkuvBiffParser::ReadCells(ComPtr<IUnknown>& Data) {
  Data = nullptr;
  FCapacity = kPreBofCapacity;
  FSource = std::make_unique<TkuvBiffRecordSource>(FStream);
  FDone = false;
  Word code = 0, length = 0;
  while (!FDone) {
    // The commonest cell records, of their usual size, go to the table in runs.
    if (InTable()) StoreCellRun();
    if (!FSource->NextHeader(code, length)) break;
    const THandler* handler = TkuvBiffRecordTable::Find(code);
    if (!handler) {
      FSource->SkipData(length);
      continue;
    }
    CheckCapacity(length);
    const bool biff8 = FVersion == 1;
    const uint8_t* data;
    size_t size = length;
    const std::vector<size_t>* boundaries = nullptr;
    if (handler->MayContinue) {
      // Data read from the source stays valid until the next call on it: peek (which may
      // refill the buffer) before reading, and join only when CONTINUE records follow.
      Word next = 0;
      const bool continued = FSource->PeekCodeAfter(length, next) && next == biffCONTINUE;
      data = FSource->ReadData(length);
      if (continued) {
        FJoined.assign(data, data + length);
        FBoundaries.clear();
        ReadContinues(FJoined, FBoundaries);
        data = FJoined.data();
        size = FJoined.size();
        boundaries = &FBoundaries;
      }
    } else {
      data = FSource->ReadData(length);
    }
    TkuvBiffCursor r(code, data, size, biff8, boundaries);
    if (!biff8) r.SetCodePage(FCodePage);
    (this->*handler->Handle)(r);
  }
  if (FDone && FCells) {
    ApplyColumnFormats();
    Data = FCells->AsUnknown();
  }
}

void TkuvBiffParser::DoBOF(TkuvBiffCursor& r) {
  const TkuvBiffBof bof = TkuvBiffBof::Read(r);
  if (bof.Substream == biffSubstreamGlobals) {
    if (bof.Version == biffVersion5)
      FVersion = 0;
    else if (bof.Version == biffVersion8)
      FVersion = 1;
    else
      TransferError("Wrong BIFF version");
  }
  FIsWorksheet = bof.Substream == biffSubstreamWorksheet;
  SetCapacityForVersion();
}

void TkuvBiffParser::DoEOF(TkuvBiffCursor&) {
  if (FIsWorksheet) FDone = true;
}

void TkuvBiffParser::DoDateMode(TkuvBiffCursor& r) { FDate1904 = TkuvBiffDateMode::Read1904(r); }

void TkuvBiffParser::DoCodePage(TkuvBiffCursor& r) { FCodePage = TkuvBiffCodePage::Read(r); }

void TkuvBiffParser::DoXF(TkuvBiffCursor& r) {
  FXFFormats.push_back(TkuvBiffXF::ReadFormat(r));
  FXFKinds.clear();
}

void TkuvBiffParser::DoDimensions(TkuvBiffCursor& r) {
  if (!FIsWorksheet) return;
  const TkuvBiffDimensions d = TkuvBiffDimensions::Read(r, FVersion == 1);
  // The table is allocated from these numbers, so they must stay within a worksheet: the first
  // row and column too, or the size (last minus first) would overflow.
  if (d.FirstRow > static_cast<uint32_t>(biff8MaxRows) || d.LastRow > static_cast<uint32_t>(biff8MaxRows) ||
      d.FirstCol > biff8MaxCols || d.LastCol > biff8MaxCols)
    r.Corrupt("dimensions exceed 65536 rows or 256 columns");
  FFirstRow = static_cast<Integer>(d.FirstRow);
  FLastRow = static_cast<Integer>(d.LastRow);
  FFirstCol = d.FirstCol;
  FLastCol = d.LastCol;
  Integer cols = FLastCol > FFirstCol ? FLastCol - FFirstCol : 0;
  Integer rows = FLastRow > FFirstRow ? FLastRow - FFirstRow : 0;
  FFiller.reset();
  FCells = new TkuvCells(cols, rows);
  FFiller.emplace(*FCells);
  FColumnFormats.assign(static_cast<size_t>(cols), kNoFormat);
  // XFs are 16-bit: no cell has this one.
  FColumnXFs.assign(static_cast<size_t>(cols), kNoFormat);
  FTableCols = cols;
  FTableRows = rows;
}

void TkuvBiffParser::DoFormat(TkuvBiffCursor& r) {
  Word index = r.U16At(TkuvBiffFormat::IndexOffset);
  r.Seek(TkuvBiffFormat::TextOffset);
  String text = r.ReadString(FVersion == 1 ? 2 : 1);
  switch (ClassifyBiffFormat(text, FormatSettings().CurrencyString)) {
    case bfkMoney:
      FCurrencyFormats.push_back(index);
      FFormatTexts.emplace_back(index, text);
      break;
    case bfkDate:
      FDateFormats.push_back(index);
      FFormatTexts.emplace_back(index, text);
      break;
    case bfkPlain:
      break;
  }
  FXFKinds.clear();
}

void TkuvBiffParser::DoSharedStrings(TkuvBiffCursor& r) {
  // The total count (references from cells) is not used: writers disagree on it. The unique
  // count only bounds the loop; the strings themselves must fit the data.
  r.U32();
  uint32_t unique = r.U32();
  FSharedStrings.clear();
  FSharedStrings.reserve(std::min<size_t>(unique, r.Remaining() / 3));
  for (uint32_t i = 0; i < unique && r.Remaining() > 0; ++i)
    FSharedStrings.push_back(FStringPool.Make(r.ReadString()));
}

void TkuvBiffParser::DoNumber(TkuvBiffCursor& r) {
  if (!InTable()) return;
  const TkuvBiffNumber n = TkuvBiffNumber::Read(r);
  StoreNumber(n.Cell.Col, n.Cell.Row, n.Cell.XF, NumberValue(n.Cell.XF, n.Value));
}

void TkuvBiffParser::DoRK(TkuvBiffCursor& r) {
  if (!InTable()) return;
  StoreRK(TkuvBiffRK::Read(r));
}

void TkuvBiffParser::DoMulRK(TkuvBiffCursor& r) {
  if (!InTable()) return;
  using L = TkuvBiffMulRK;
  Integer row = r.U16At(L::RowOffset);
  Integer first = r.U16At(L::FirstColOffset);
  if (r.Size() < L::EntriesOffset + L::LastColSize) r.Corrupt("no room for the last column");
  Integer last = r.U16At(r.Size() - L::LastColSize);
  if (last < first) r.Corrupt("last column before first column");
  size_t count = static_cast<size_t>(last - first + 1);
  if (L::EntriesOffset + L::EntrySize * count + L::LastColSize > r.Size()) r.Corrupt("more columns than entries");
  for (size_t i = 0; i < count; ++i) {
    size_t off = L::EntriesOffset + L::EntrySize * i;
    const Integer xf = r.U16At(off);
    StoreNumber(first + static_cast<Integer>(i), row, xf, DecodeRK(xf, r.U32At(off + 2)));
  }
}

void TkuvBiffParser::DoBoolErr(TkuvBiffCursor& r) {
  if (!InTable()) return;
  const TkuvBiffBoolErr b = TkuvBiffBoolErr::Read(r);
  // Error values are left empty.
  if (b.IsError == 0) Store(b.Cell.Col, b.Cell.Row, Variant(b.Value != 0));
}

void TkuvBiffParser::DoLabel(TkuvBiffCursor& r) {
  if (!InTable()) return;
  const TkuvBiffCell cell = TkuvBiffCell::Read(r);
  r.Seek(TkuvBiffLabel::TextOffset);
  Store(cell.Col, cell.Row, r.ReadPooledString(FStringPool));
}

void TkuvBiffParser::DoLabelSst(TkuvBiffCursor& r) {
  if (!InTable()) return;
  StoreSharedString(TkuvBiffLabelSst::Read(r), [&r]() -> const TkuvBiffCursor& { return r; });
}

void TkuvBiffParser::MissingSharedString(const TkuvBiffCursor& r, uint32_t index) const {
  char what[96];
  std::snprintf(what, sizeof what, "shared string %u not in a table of %zu", index, FSharedStrings.size());
  r.Corrupt(what);
}

void TkuvBiffParser::DoFormula(TkuvBiffCursor& r) {
  if (!InTable()) return;
  const TkuvBiffFormula f = TkuvBiffFormula::Read(r);
  FStringPending = false;
  if (f.IsNumber) {
    StoreNumber(f.Cell.Col, f.Cell.Row, f.Cell.XF, NumberValue(f.Cell.XF, f.Number));
    return;
  }
  switch (f.Kind) {
    case TkuvBiffFormula::FormulaResultText:  // the value follows in a STRING record
      FStringCell.X = f.Cell.Col;
      FStringCell.Y = f.Cell.Row;
      FStringPending = true;
      break;
    case TkuvBiffFormula::FormulaResultBoolean:
      Store(f.Cell.Col, f.Cell.Row, Variant(f.Value != 0));
      break;
    default:  // error or empty
      break;
  }
}

void TkuvBiffParser::DoString(TkuvBiffCursor& r) {
  if (!InTable() || !FStringPending) return;
  FStringPending = false;
  Store(FStringCell.X, FStringCell.Y, FStringPool.Make(r.ReadString()));
}

void TkuvBiffParser::OutsideTable(Integer c, Integer r) const {
  throw EkuvBiffCorrupt(Format(SInvalidCoordinate, {c, r, FTableCols, FTableRows}));
}

void TkuvBiffParser::NoteNumberFormat(Integer col, Integer XF, Word& last) {
  // Store has checked the column against the table.
  last = static_cast<Word>(XF);
  Word& noted = FColumnFormats[static_cast<size_t>(col)];
  if (noted == kMixedFormats) return;
  const Word format = static_cast<size_t>(XF) < FXFFormats.size() ? FXFFormats[static_cast<size_t>(XF)] : 0;
  if (noted == kNoFormat)
    noted = format;
  else if (noted != format)
    noted = kMixedFormats;
}

String TkuvBiffParser::FormatText(Word Index) const {
  // A workbook may redefine a built-in index: its own FORMAT record counts.
  for (auto it = FFormatTexts.rbegin(); it != FFormatTexts.rend(); ++it)
    if (it->first == Index) return it->second;
  switch (Index) {
    case 5: return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
    case 6: return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
    case 7: return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    case 8: return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 45: return "mm:ss";
    case 47: return "mm:ss.0";
    default: return String();
  }
}

void TkuvBiffParser::ApplyColumnFormats() {
  ComPtr<TkuvColumnarCells> columnar;
  TkuvCells* table = FCells.get();  // the values, wherever they are now
  const Integer rows = FCells->RowCount();
  for (Integer c = 0; c < FTableCols; ++c) {
    const Word index = FColumnFormats[static_cast<size_t>(c)];
    if (index == kNoFormat || index == kMixedFormats) continue;
    const String text = FormatText(index);
    if (text.empty()) continue;
    // Every number of the column must be of the kind the format shows, or the display format
    // (which applies to the whole column) would show the others wrongly.
    bool dates = false, money = false, others = false;
    const Variant* values = table->ColumnValues(c);
    for (Integer r = 0; r < rows && !others; ++r) {
      switch (values[table->CellsRow(r)].VType()) {
        case varDate: dates = true; break;
        case varCurrency: money = true; break;
        case varSmallint: case varInteger: case varDouble: case varSingle: case varByte: others = true; break;
        default: break;
      }
    }
    if (others || dates == money) continue;
    String picture;
    if (money) {
      const String symbol = CurrencySymbolOfFormat(text);
      if (symbol.empty() || symbol == FormatSettings().CurrencyString) continue;
      picture = MoneyPictureOf(text);
    } else {
      picture = DatePictureOf(text);
    }
    if (picture.empty()) continue;
    if (!columnar) {
      columnar = new TkuvColumnarCells(FTableCols, 0);
      columnar->SwapRows(*FCells);
      table = columnar.get();
    }
    columnar->SetDisplayFormat(c, "Text", Variant(picture));
    columnar->SetDisplayFormat(c, "Biff8", Variant(text));
  }
  if (!columnar) return;
  FFiller.reset();
  FCells = static_cast<TkuvCells*>(columnar.get());
}
