#include "formats/biff_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formats/biff_reading.h"
#include "rtl/codepage.h"
#include "formats/biff_records.h"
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

// Records whose contents may go on in CONTINUE records that follow them.
bool MayContinue(Word code) {
  return code == biffSST || code == biffLABEL || code == biffRSTRING || code == biffSTRING;
}

bool IsHandled(Word code) {
  switch (code) {
    case biffBOF: case biffEOF: case biffDIMENSIONS: case biffXF: case biffFORMAT:
    case biffNUMBER: case biffRK: case biffRK2: case biffMULRK: case biffLABEL:
    case biffRSTRING: case biffBOOLERR: case biffFORMULA: case biffFORMULA2: case biffSTRING:
    case biffSST: case biffLABELSST: case biffDATEMODE: case biffCODEPAGE:
      return true;
    default:
      return false;
  }
}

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

uint8_t TkuvBiffParser::XFKind(Integer XF) const {
  if (FXFKinds.empty()) {
    // Classify once per XF; the table is rebuilt after the last XF or FORMAT record.
    FXFKinds.resize(FXFFormats.size() + 1);  // never empty once built
    for (size_t i = 0; i < FXFFormats.size(); ++i) {
      Integer xf = static_cast<Integer>(i);
      FXFKinds[i] = IsDateXF(xf) ? bfkDate : IsCurrencyXF(xf) ? bfkMoney : bfkPlain;
    }
    FXFKinds.back() = bfkPlain;
  }
  return XF >= 0 && static_cast<size_t>(XF) < FXFFormats.size() ? FXFKinds[static_cast<size_t>(XF)]
                                                                 : static_cast<uint8_t>(bfkPlain);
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

void TkuvBiffParser::CheckCapacity(size_t length) const {
  if (length + biffHeaderSize > FCapacity)
    throw Exception(Format("BIFF record %d bytes in length exceeds buffer capacity",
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

void TkuvBiffParser::ReadCells(ComPtr<IUnknown>& Data) {
  Data = nullptr;
  FCapacity = kPreBofCapacity;
  FSource = std::make_unique<TkuvBiffRecordSource>(FStream);
  FDone = false;
  Word code = 0, length = 0;
  while (!FDone && FSource->NextHeader(code, length)) {
    if (!IsHandled(code)) {
      FSource->SkipData(length);
      continue;
    }
    CheckCapacity(length);
    bool biff8 = FVersion == 1;
    if (MayContinue(code)) {
      // Data read from the source stays valid until the next call on it: peek (which may
      // refill the buffer) before reading, and join only when CONTINUE records follow.
      Word next = 0;
      const bool continued = FSource->PeekCodeAfter(length, next) && next == biffCONTINUE;
      const uint8_t* data = FSource->ReadData(length);
      if (continued) {
        FJoined.assign(data, data + length);
        FBoundaries.clear();
        ReadContinues(FJoined, FBoundaries);
      }
      TkuvBiffCursor r(code, continued ? FJoined.data() : data, continued ? FJoined.size() : length,
                       biff8, continued ? &FBoundaries : nullptr);
      if (!biff8) r.SetCodePage(FCodePage);
      switch (code) {
        case biffSST:
          DoSharedStrings(r);
          break;
        case biffLABEL:
        case biffRSTRING:
          if (InTable()) {
            Integer row = r.U16At(0), col = r.U16At(2);
            r.Seek(6);
            Store(col, row, r.ReadPooledString(FStringPool));
          }
          break;
        case biffSTRING:
          if (InTable() && FStringPending) {
            FStringPending = false;
            Store(FStringCell.X, FStringCell.Y, FStringPool.Make(r.ReadString()));
          }
          break;
      }
      continue;
    }
    const uint8_t* data = FSource->ReadData(length);
    TkuvBiffCursor r(code, data, length, biff8);
    if (!biff8) r.SetCodePage(FCodePage);
    switch (code) {
      case biffBOF:
        DoBOF(r);
        break;
      case biffEOF:
        if (FIsWorksheet) FDone = true;
        break;
      case biffDATEMODE:
        FDate1904 = r.U16At(0) == 1;
        break;
      case biffCODEPAGE:
        FCodePage = r.U16At(0);
        break;
      case biffDIMENSIONS:
        if (FIsWorksheet) DoDimensions(r);
        break;
      case biffXF:
        FXFFormats.push_back(r.U16At(2));
        FXFKinds.clear();
        break;
      case biffFORMAT:
        DoFormat(r);
        FXFKinds.clear();
        break;
      case biffNUMBER:
        if (InTable()) Store(r.U16At(2), r.U16At(0), NumberValue(r.U16At(4), r.F64At(6)));
        break;
      case biffRK:
      case biffRK2:
        if (InTable()) Store(r.U16At(2), r.U16At(0), DecodeRK(r.U16At(4), r.U32At(6)));
        break;
      case biffMULRK:
        if (InTable()) DoMulRK(r);
        break;
      case biffBOOLERR:
        if (InTable() && r.U8At(7) == 0) Store(r.U16At(2), r.U16At(0), Variant(r.U8At(6) != 0));
        break;
      case biffFORMULA:
      case biffFORMULA2:
        if (InTable()) DoFormula(r);
        break;
      case biffLABELSST:
        if (InTable()) {
          uint32_t index = r.U32At(6);
          if (index >= FSharedStrings.size()) {
            char what[96];
            std::snprintf(what, sizeof what, "shared string %u not in a table of %zu", index,
                          FSharedStrings.size());
            r.Corrupt(what);
          }
          Variant v = FSharedStrings[index];
          Store(r.U16At(2), r.U16At(0), std::move(v));
        }
        break;
    }
  }
  if (FDone && FCells) Data = FCells->AsUnknown();
}

void TkuvBiffParser::DoBOF(const TkuvBiffCursor& r) {
  Byte type = r.U8At(2);
  if (type == biffSubstreamGlobals) {
    Byte version = r.U8At(1);
    if (version == 5)
      FVersion = 0;
    else if (version == 6)
      FVersion = 1;
    else
      TransferError("Wrong BIFF version");
  }
  FIsWorksheet = type == biffSubstreamWorksheet;
  SetCapacityForVersion();
}

void TkuvBiffParser::DoDimensions(const TkuvBiffCursor& r) {
  uint32_t firstRow, lastRow;
  Word firstCol, lastCol;
  if (FVersion == 1) {
    firstRow = r.U32At(0);
    lastRow = r.U32At(4);
    firstCol = r.U16At(8);
    lastCol = r.U16At(10);
  } else {
    firstRow = r.U16At(0);
    lastRow = r.U16At(2);
    firstCol = r.U16At(4);
    lastCol = r.U16At(6);
  }
  // The table is allocated from these numbers, so they must stay within a worksheet: the first
  // row and column too, or the size (last minus first) would overflow.
  if (firstRow > static_cast<uint32_t>(biff8MaxRows) || lastRow > static_cast<uint32_t>(biff8MaxRows) ||
      firstCol > biff8MaxCols || lastCol > biff8MaxCols)
    r.Corrupt("dimensions exceed 65536 rows or 256 columns");
  FFirstRow = static_cast<Integer>(firstRow);
  FLastRow = static_cast<Integer>(lastRow);
  FFirstCol = firstCol;
  FLastCol = lastCol;
  Integer cols = FLastCol > FFirstCol ? FLastCol - FFirstCol : 0;
  Integer rows = FLastRow > FFirstRow ? FLastRow - FFirstRow : 0;
  FCells = new TkuvCells(cols, rows);
  FTableCols = cols;
  FTableRows = rows;
  FWritten.assign((static_cast<size_t>(cols) * static_cast<size_t>(rows) + 63) / 64, 0);
}

void TkuvBiffParser::DoFormat(TkuvBiffCursor& r) {
  Word index = r.U16At(0);
  r.Seek(2);
  String text = r.ReadString(FVersion == 1 ? 2 : 1);
  switch (ClassifyBiffFormat(text, FormatSettings().CurrencyString)) {
    case bfkMoney:
      FCurrencyFormats.push_back(index);
      break;
    case bfkDate:
      FDateFormats.push_back(index);
      break;
    case bfkPlain:
      break;
  }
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

void TkuvBiffParser::DoMulRK(const TkuvBiffCursor& r) {
  Integer row = r.U16At(0);
  Integer first = r.U16At(2);
  if (r.Size() < 6) r.Corrupt("no room for the last column");
  Integer last = r.U16At(r.Size() - 2);
  if (last < first) r.Corrupt("last column before first column");
  size_t count = static_cast<size_t>(last - first + 1);
  if (4 + 6 * count + 2 > r.Size()) r.Corrupt("more columns than entries");
  for (size_t i = 0; i < count; ++i) {
    size_t off = 4 + 6 * i;
    Store(first + static_cast<Integer>(i), row, DecodeRK(r.U16At(off), r.U32At(off + 2)));
  }
}

void TkuvBiffParser::DoFormula(const TkuvBiffCursor& r) {
  Integer row = r.U16At(0), col = r.U16At(2), xf = r.U16At(4);
  FStringPending = false;
  if (r.U16At(12) == 0xFFFF) {
    switch (r.U8At(6)) {
      case 0:  // text: the value follows in a STRING record
        FStringCell.X = col;
        FStringCell.Y = row;
        FStringPending = true;
        break;
      case 1:
        Store(col, row, Variant(r.U8At(8) != 0));
        break;
      default:  // error or empty
        break;
    }
    return;
  }
  Store(col, row, NumberValue(xf, r.F64At(6)));
}

void TkuvBiffParser::Store(Integer col, Integer row, Variant&& value) {
  const Integer c = col - FFirstCol, r = row - FFirstRow;
  if (c >= 0 && c < FTableCols && r >= 0 && r < FTableRows) {
    // A cell written for the first time is written without being read (which would wait on
    // memory); one written again releases what it held.
    const size_t i = static_cast<size_t>(c) * static_cast<size_t>(FTableRows) + static_cast<size_t>(r);
    uint64_t& word = FWritten[i / 64];
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (!(word & bit)) {
      word |= bit;
      FCells->MoveNewValue(c, r, std::move(value));
      return;
    }
  }
  FCells->MoveValue(c, r, std::move(value));
}
