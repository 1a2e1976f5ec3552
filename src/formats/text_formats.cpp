#include "formats/text_formats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "formats/text_scanner.h"
#include "formats/word_bytes.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

constexpr char kTab = '\t';
constexpr char kLF = '\n';
constexpr char kCR = '\r';

// The value of a quoted field f[0, k) that begins with the quote character Q and ends with its
// closing Q: the text between them, where Q Q stands for one Q.
String UnquoteField(const char* f, size_t k) {
  const char q = f[0];
  String value;
  value.reserve(k);
  size_t i = 1;
  while (i < k) {
    if (f[i] == q) {
      if (i + 1 < k && f[i + 1] == q) {
        value += q;
        i += 2;
        continue;
      }
      break;
    }
    const char* next = static_cast<const char*>(std::memchr(f + i, q, k - i));
    size_t stop = next ? static_cast<size_t>(next - f) : k;
    value.append(f + i, stop - i);
    i = stop;
  }
  return value;
}

// Stores the fields of every line as varStrings; empty fields stay Unassigned. A quoted
// field (see SplitTextLines) gives the text between its quotes; any other field is taken
// whole, a quote it begins with included.
void FillCells(const char* text, const std::vector<TTextLine>& lines, TkuvCells& cells) {
  const Integer cols = cells.ColCount();
  // The strings lie in one pool in reading order, which is the order renderers read them and
  // the table frees them.
  TVarStringPool pool;
  for (size_t r = 0; r < lines.size(); ++r) {
    const char* p = text + lines[r].Start;
    const char* const e = p + lines[r].Length;
    if (p == e) continue;
    TQuoteFinder quotes(e);
    for (Integer c = 0;; ++c) {
      const char* close = p < e && IsQuoteChar(*p) ? quotes.Closing(p) : nullptr;
      const bool quoted = close && (close + 1 == e || close[1] == kTab);
      const char* tab = quoted ? close + 1 : NextTab(p, e);
      const size_t k = static_cast<size_t>(tab - p);
      if (k > 0 && c < cols) {
        if (quoted)
          cells.MoveNewValue(c, static_cast<Integer>(r), pool.Make(UnquoteField(p, k)));
        else
          cells.MoveNewValue(c, static_cast<Integer>(r), pool.Make(p, k));
      }
      if (tab == e) break;
      p = tab + 1;
    }
  }
}

// True when S must be quoted to come back as one field: it holds a line break or a tab, or
// begins with a quote character (which the parser would take as an opening quote).
bool NeedsQuotes(std::string_view S) {
  if (!S.empty() && IsQuoteChar(S[0])) return true;
  for (char ch : S)
    if (static_cast<unsigned char>(ch) <= kCR && (ch == kLF || ch == kCR || ch == kTab)) return true;
  return false;
}

// Appends the text TkuvOutText gives V when that text is written as it is: a string that
// needs no quotes, nothing for an empty value, and a number in a column without a display
// format (PlainColumn). False, and nothing appended, for any other value.
template <class TText>
bool AppendPlainValue(TText& Out, const Variant& V, bool PlainColumn) {
  switch (V.VType()) {
    case varString: {
      const std::string_view s = V.AsStringView();
      if (NeedsQuotes(s)) return false;
      Out.append(s.data(), s.size());
      return true;
    }
    case varEmpty:
    case varNull:
      return true;
    case varDouble:
      if (!PlainColumn) return false;
      AppendFloatGeneral(Out, V.AsDouble(), 15, 0);
      return true;
    case varInteger:
      if (!PlainColumn) return false;
      AppendInt(Out, V.AsInteger());
      return true;
    default:
      return false;
  }
}

// 8-bit text written straight into a new movable block of global memory, which stays locked
// while it is written and is unlocked only to grow: a large table's text is never held twice.
class TGlobalText {
 public:
  TGlobalText() : block_(GlobalAlloc(GMEM_MOVEABLE, 1)) {
    if (!block_) throw EOutOfMemory("Out of memory");
    Lock();
  }
  ~TGlobalText() {
    if (!block_) return;
    GlobalUnlock(block_);
    GlobalFree(block_);
  }
  TGlobalText(const TGlobalText&) = delete;
  TGlobalText& operator=(const TGlobalText&) = delete;

  size_t size() const { return size_; }
  void reserve(size_t n) {
    if (n > room_) Resize(n);
  }
  void append(const char* s, size_t n) {
    if (room_ - size_ < n) Grow(n);
    if (n) std::memcpy(data_ + size_, s, n);
    size_ += n;
  }
  TGlobalText& operator+=(const String& s) {
    append(s.data(), s.size());
    return *this;
  }
  TGlobalText& operator+=(const char* s) {
    append(s, std::strlen(s));
    return *this;
  }
  TGlobalText& operator+=(char ch) {
    if (size_ == room_) Grow(1);
    data_[size_++] = ch;
    return *this;
  }
  void pop_back() { --size_; }
  // Room for n more bytes at the end, to be written and then counted by Commit.
  char* Room(size_t n) {
    if (room_ - size_ < n) Grow(n);
    return data_ + size_;
  }
  void Commit(size_t n) { size_ += n; }

  // The block holding the text and its terminator, sized to them; the caller owns it.
  HGLOBAL Finish() {
    *this += '\0';
    GlobalUnlock(block_);
    GlobalReAlloc(block_, size_, 0);
    HGLOBAL block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void Lock() {
    data_ = static_cast<char*>(GlobalLock(block_));
    room_ = GlobalSize(block_);
  }
  // Room for N more bytes, and half as much again as the block holds, so that appending
  // stays linear.
  void Grow(size_t n) {
    if (n > SIZE_MAX - size_) throw EOutOfMemory("Out of memory");
    Resize(std::max(size_ + n, room_ <= SIZE_MAX / 3 ? room_ + room_ / 2 : SIZE_MAX));
  }
  void Resize(size_t bytes) {
    GlobalUnlock(block_);
    const bool grown = GlobalReAlloc(block_, bytes, GMEM_MOVEABLE) != nullptr;
    Lock();
    if (!grown) throw EOutOfMemory("Out of memory");
  }

  HGLOBAL block_;
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
};

// True when one of the 8 bytes of W is a tab, a line feed or a carriage return. Most words
// have no byte from 9 to 13 at all, which one test tells.
bool HasFieldBreak(uint64_t W) {
  if (!WordBytesBetween(W, kTab - 1, kCR + 1)) return false;
  return (WordBytesEqual(W, kTab) | WordBytesEqual(W, kLF) | WordBytesEqual(W, kCR)) != 0;
}

// A short text that needs no quotes, followed by a tab, copied from the variant by fixed-size
// moves into the text block; false, and nothing appended, for anything else.
bool AppendShortField(TGlobalText& Out, const Variant& V) {
  constexpr size_t kShort = Variant::kInlineCapacity;
  if (V.VType() != varString) return false;
  const std::string_view s = V.AsStringView();
  if (s.size() > kShort) return false;
  // The record's bytes after the text are zero, which matches no field break.
  uint64_t a = 0;
  uint32_t b = 0;
  std::memcpy(&a, s.data(), 8);
  std::memcpy(&b, s.data() + 8, 4);
  if ((!s.empty() && IsQuoteChar(s[0])) || HasFieldBreak(a) || HasFieldBreak(b)) return false;
  char* d = Out.Room(kShort + 1);
  std::memcpy(d, &a, 8);
  std::memcpy(d + 8, &b, 4);
  d[s.size()] = kTab;
  Out.Commit(s.size() + 1);
  return true;
}

// AppendPlainValue followed by a tab; the text block takes short texts the quick way.
template <class TText>
bool AppendPlainField(TText& Out, const Variant& V, bool PlainColumn) {
  if constexpr (std::is_same_v<TText, TGlobalText>)
    if (AppendShortField(Out, V)) return true;
  if (!AppendPlainValue(Out, V, PlainColumn)) return false;
  Out += kTab;
  return true;
}

size_t TextEnd(const char* T, size_t Size) {
  const void* nul = std::memchr(T, 0, Size);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - T) : Size;
}

}  // namespace

// TkuvTextParser

void TkuvTextParser::ParseText(const char* T, ComPtr<IUnknown>& Data) {
  ParseText(T, T ? std::strlen(T) : 0, Data);
}

void TkuvTextParser::ParseText(const char* T, size_t Size, ComPtr<IUnknown>& Data) {
  Data = nullptr;
  if (!T || Size == 0) return;
  const size_t end = TextEnd(T, Size);
  std::vector<TTextLine> lines;
  const size_t widest = SplitTextLines(T, end, lines);
  if (lines.empty()) return;
  auto* cells = new TkuvCells(static_cast<Integer>(widest), static_cast<Integer>(lines.size()));
  ComPtr<IkuvPropCells> keep(cells);
  FillCells(T, lines, *cells);
  Data = cells->AsUnknown();
}

String UnicodeBlockToAnsi(const void* P, size_t Size) {
  if (!P) return String();
  // Converted in place: the block is read as it lies, up to its first NUL.
  const size_t units = Size / 2;
  const auto* w = static_cast<const char16_t*>(P);
  size_t n = 0;
  while (n < units && w[n] != u'\0') ++n;
  return WideToAnsiEx(w, n, CP_ACP, 0);
}

// TkuvInText

TkuvInText::TkuvInText(TComponent* AOwner) : TkuvInText(AOwner, "CF_TEXT", "Text") {}

TkuvInText::TkuvInText(TComponent* AOwner, const char* FormatName, const char* PasteSpecialName)
    : TkuvInCustomFormat(AOwner) {
  SetFormatName(FormatName);
  SetPasteSpecialName(PasteSpecialName);
  SetPasteSpecialResult("text");
}

void TkuvInText::Publish(TPublisher<TkuvInText>& p) {
  p.BoolProp("PlainText", &TkuvInText::PlainText, &TkuvInText::SetPlainText).Default(false);
}

ComPtr<IUnknown> TkuvInText::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [this](const void* p, size_t size) {
    // The block may lack its terminator: the text ends at the block's end as well.
    const char* text = GetText(p, size);
    return TextData(text, size);
  });
}

ComPtr<IUnknown> TkuvInText::TextData(const char* T, size_t Size) {
  ComPtr<IUnknown> data = PlainText() ? GetPlainText(T, Size) : GetParsedText(T, Size);
  if (ComPtr<IkuvPropCells> props = data.As<IkuvPropCells>()) props->SetProperty("CompName", Variant(Name()));
  return data;
}

const char* TkuvInText::GetText(const void* P, size_t&) { return static_cast<const char*>(P); }

ComPtr<IUnknown> TkuvInText::GetPlainText(const char* T, size_t Size) {
  auto* cells = new TkuvCells(1, 1);
  ComPtr<IUnknown> data(cells->AsUnknown());
  cells->MoveValue(0, 0, Variant(T ? String(T, TextEnd(T, Size)) : String()));
  return data;
}

ComPtr<IUnknown> TkuvInText::GetParsedText(const char* T, size_t Size) {
  ComPtr<IUnknown> data;
  TkuvTextParser().ParseText(T, Size, data);
  return data;
}

// TkuvInUnicodeText

TkuvInUnicodeText::TkuvInUnicodeText(TComponent* AOwner) : TkuvInText(AOwner, "CF_UNICODETEXT", "Unicode Text") {}

ComPtr<IUnknown> TkuvInUnicodeText::SetData(const ComPtr<IDataObject>& DataObject) {
  // The converted text is parsed once the medium is released, so that a large text is not
  // held in both forms while its table is built; it is let go of once parsed.
  try {
    bool converted = false;
    size_t size = 0;
    ComPtr<IUnknown> data = ReadGlobalData(DataObject, [&](const void* p, size_t n) {
      size = n;
      const char* text = GetText(p, size);
      converted = text == FText.c_str();
      return converted ? ComPtr<IUnknown>() : TextData(text, size);
    });
    if (converted) data = TextData(FText.c_str(), size);
    String().swap(FText);
    return data;
  } catch (...) {
    String().swap(FText);
    throw;
  }
}

const char* TkuvInUnicodeText::GetText(const void* P, size_t& Size) {
  FText = UnicodeBlockToAnsi(P, Size);
  Size = FText.size();
  return FText.c_str();
}

// TkuvOutText

TkuvOutText::TkuvOutText(TComponent* AOwner) : TkuvOutText(AOwner, "CF_TEXT") {}

TkuvOutText::TkuvOutText(TComponent* AOwner, const char* FormatName) : TkuvOutCustomFormat(AOwner) {
  SetFormatName(FormatName);
  SetDisplayStyle("Text");
}

void TkuvOutText::Publish(TPublisher<TkuvOutText>& p) {
  p.StrProp("DisplayStyle", &TkuvOutCustomFormat::DisplayStyle, &TkuvOutCustomFormat::SetDisplayStyle);
}

HRESULT TkuvOutText::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                             bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  // A new block of this very format's text of cells is written into as the text is made,
  // instead of copying a finished String there. Descendants may render differently.
  ComPtr<IkuvCells> cells;
  if (!GetHere && typeid(*this) == typeid(TkuvOutText) && Supports<IkuvCells>(Data.get(), &cells)) {
    TGlobalText text;
    WriteCellsText(cells.get(), text);
    Medium.hGlobal = text.Finish();
    Medium.tymed = TYMED_HGLOBAL;
    return S_OK;
  }
  const String s = GetString(Data.get());
  const size_t newSize = GetHere ? 0 : static_cast<size_t>(BufferSize(s));
  WriteGlobalData(Medium, GetHere, newSize, [&](void* p, size_t size) {
    StringToBuffer(p, s, static_cast<Integer>(std::min<size_t>(size, INT32_MAX)));
  });
  return S_OK;
}


String TkuvOutText::GetString(IUnknown* Data) {
  ComPtr<IkuvCells> cells;
  if (Supports<IkuvCells>(Data, &cells)) return GetStringFromCells(cells.get());
  ComPtr<IkuvLink> link;
  if (Supports<IkuvLink>(Data, &link)) return link->GetAnchor();
  return String();
}

String TkuvOutText::GetStringFromCells(IkuvCells* Cells) {
  String result;
  WriteCellsText(Cells, result);
  return result;
}

template <class TText>
void TkuvOutText::WriteCellsText(IkuvCells* Cells, TText& result) {
  CopyDisplayFormats(Cells);
  if (SingleCell(Cells)) {
    result += ValueToText(Cells->GetValue(0, 0), DisplayFormat(0));
    return;
  }
  const Integer cols = Cells->ColCount();
  const Integer rows = Cells->RowCount();
  // Lines are every row's fields joined by tabs, each line ending in CR LF. A row of no
  // columns is an empty line ("the final tab removed" from nothing).
  auto endLine = [&](bool any) {
    if (any) result.pop_back();
    result += "\r\n";
  };
  ComPtr<IkuvHeadedCells> headed;
  if (Supports<IkuvHeadedCells>(Cells, &headed)) {
    for (Integer c = 0; c < cols; ++c) {
      result += SafeStr(headed->GetTitle(c));
      result += kTab;
    }
    endLine(cols > 0);
  }
  TkuvCells* own = OwnCells(Cells);
  // Our own two text formats write the commonest values of our own cells straight into the
  // result: the text ValueToText and SafeStr give them, without a String per cell.
  // Descendants may override those two, so they are called for every cell.
  const bool direct =
      own && (typeid(*this) == typeid(TkuvOutText) || typeid(*this) == typeid(TkuvOutUnicodeText));
  // The columns without a display format, whose numbers are written in the general format.
  std::vector<char> plain(static_cast<size_t>(std::max(cols, 0)));
  for (Integer c = 0; c < cols; ++c) plain[static_cast<size_t>(c)] = DisplayFormatRef(c).empty();
  result.reserve(result.size() +
                 static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(cols, 1)) * 8);
  // The direct path reads each row's cells from its columns' values.
  std::vector<const Variant*> columns;
  if (direct)
    for (Integer c = 0; c < cols; ++c) columns.push_back(own->ColumnValues(c));
  for (Integer r = 0; r < rows; ++r) {
    const size_t physical = direct ? static_cast<size_t>(own->CellsRow(r)) : 0;
    for (Integer c = 0; c < cols; ++c) {
      if (direct && AppendPlainField(result, columns[static_cast<size_t>(c)][physical],
                                     plain[static_cast<size_t>(c)]))
        continue;
      result += CellText(Cells, own, c, r);
      result += kTab;
    }
    endLine(cols > 0);
  }
}

TkuvCells* TkuvOutText::OwnCells(IkuvCells* Cells) { return dynamic_cast<TkuvCells*>(Cells); }

String TkuvOutText::CellText(IkuvCells* Cells, TkuvCells* Own, Integer Col, Integer Row) {
  const String& fmt = DisplayFormatRef(Col);
  if (!Own) return ValueToText(Cells->GetValue(Col, Row), fmt);
  // Our own cells are read in place instead of through a copy per value; what is read is the
  // same (a stored varNull reads as Unassigned either way).
  static const Variant unassigned;
  const Variant& v = Own->ValueRef(Col, Row);
  return ValueToText(v.VType() == varNull ? unassigned : v, fmt);
}

void TkuvOutText::CopyDisplayFormats(IUnknown* Data) {
  FDisplayFormatTexts.clear();
  ComPtr<IkuvColumnarCells> columnar;
  if (!Supports<IkuvColumnarCells>(Data, &columnar)) return;
  const Integer cols = columnar->ColCount();
  FDisplayFormatTexts.resize(static_cast<size_t>(std::max(cols, 0)));
  for (Integer i = 0; i < cols; ++i)
    FDisplayFormatTexts[static_cast<size_t>(i)] = VarToStr(columnar->GetDisplayFormat(i, DisplayStyle()));
}

String TkuvOutText::DisplayFormat(Integer Col) const { return DisplayFormatRef(Col); }

const String& TkuvOutText::DisplayFormatRef(Integer Col) const {
  static const String none;
  if (Col < 0 || static_cast<size_t>(Col) >= FDisplayFormatTexts.size()) return none;
  return FDisplayFormatTexts[static_cast<size_t>(Col)];
}

String TkuvOutText::ValueToText(const Variant& Value, const String& Fmt) {
  switch (Value.VType()) {
    case varInteger:
      return Fmt.empty() ? IntToStr(Value.AsInteger()) : FormatFloat(Fmt, Value.AsInteger());
    case varDouble:
      return Fmt.empty() ? FloatToStrF(Value.AsDouble(), ffGeneral, 15, 0) : FormatFloat(Fmt, Value.AsDouble());
    case varCurrency: {
      double v = static_cast<double>(Value.AsCurrency().Scaled) / 10000.0;
      return Fmt.empty() ? FloatToStrF(v, ffCurrency, 15, FormatSettings().CurrencyDecimals) : FormatFloat(Fmt, v);
    }
    case varDate: {
      if (Fmt.empty()) return VarToStr(Value);
      String s;
      DateTimeToString(s, Fmt, Value.AsDate());
      return s;
    }
    case varBoolean: {
      if (Fmt.empty()) return VarToStr(Value);
      // TrueText;FalseText, split at the first semicolon; each text is at most 255 characters.
      size_t semi = Fmt.find(';');
      if (Value.AsBoolean()) return Fmt.substr(0, std::min<size_t>(semi == String::npos ? 255 : semi, 255));
      return semi == String::npos ? String() : Fmt.substr(semi + 1, 255);
    }
    case varString:
      return SafeStr(Value.AsString());
    default:
      return VarToStr(Value);
  }
}

String TkuvOutText::SafeStr(const String& S) {
  if (!NeedsQuotes(S)) return S;
  String quoted;
  quoted.reserve(S.size() + 2);
  quoted += '"';
  for (char ch : S) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

Integer TkuvOutText::BufferSize(const String& S) { return static_cast<Integer>(S.size()) + 1; }

void TkuvOutText::StringToBuffer(void* Buffer, const String& S, Integer Size) {
  if (Size <= 0) return;
  size_t n = std::min(S.size(), static_cast<size_t>(Size) - 1);
  std::memcpy(Buffer, S.data(), n);
  static_cast<char*>(Buffer)[n] = '\0';
}

// TkuvOutUnicodeText

TkuvOutUnicodeText::TkuvOutUnicodeText(TComponent* AOwner) : TkuvOutText(AOwner, "CF_UNICODETEXT") {}

// The text is converted straight into the block, its length counted first, so that a large
// table's text is never held as a wide string as well.
Integer TkuvOutUnicodeText::BufferSize(const String& S) {
  return 2 * (static_cast<Integer>(AnsiToWideInto(S.data(), S.size(), nullptr, 0)) + 1);
}

void TkuvOutUnicodeText::StringToBuffer(void* Buffer, const String& S, Integer Size) {
  if (Size < 2) return;
  const size_t room = static_cast<size_t>(Size / 2) - 1;
  const size_t n = std::min(AnsiToWideInto(S.data(), S.size(), static_cast<char16_t*>(Buffer), room), room);
  std::memset(static_cast<char*>(Buffer) + n * 2, 0, 2);
}
