// The OLE Automation variant, extended by varString (an 8-bit string in the ANSI code page).
//
// 16 bytes: a 16-bit type code, three reserved words and an 8-byte payload, exactly as the
// platform lays out a VARIANT, so that a table of N cells is one allocation of N variants and
// the private cells format can store the record itself. Strings are shared by counting, so
// copying a variant never allocates; numeric values never allocate at all. An 8-bit string of
// up to 12 bytes lives in the record itself (the reserved words and the payload), so that the
// short texts tables are mostly made of cost their cell and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <new>
#include <string_view>
#include <utility>

#include "rtl/types.h"

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varStrArg = 0x0048;
constexpr TVarType varString = 0x0100;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

// Money: a 64-bit count of ten-thousandths.
struct Currency {
  int64_t Scaled = 0;

  static Currency FromDouble(double d);
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.Scaled == b.Scaled; }
};

class Variant {
 public:
  Variant() = default;
  Variant(int16_t v) : vt_(varSmallint) { p_.vSmallint = v; }
  Variant(int32_t v) : vt_(varInteger) { p_.vInteger = v; }
  Variant(float v) : vt_(varSingle) { p_.vSingle = v; }
  Variant(double v) : vt_(varDouble) { p_.vDouble = v; }
  Variant(Currency v) : vt_(varCurrency) { p_.vCurrency = v.Scaled; }
  Variant(bool v) : vt_(varBoolean) { p_.vBoolean = v ? -1 : 0; }
  Variant(uint8_t v) : vt_(varByte) { p_.vByte = v; }
  Variant(const String& s);
  // Takes over the string's buffer instead of copying it.
  Variant(String&& s);
  Variant(const char* s);
  Variant(const WideString& s);
  Variant(const char16_t* s);

  // Copies of values without references are a plain 16-byte copy, inline.
  Variant(const Variant& o)
      : vt_(o.vt_), kind_(o.kind_), length_(o.length_), index_(o.index_), p_(o.p_) {
    if (o.HoldsRef()) AddStringRef();
  }
  Variant(Variant&& o) noexcept
      : vt_(o.vt_), kind_(o.kind_), length_(o.length_), index_(o.index_), p_(o.p_) {
    o.Forget();
  }
  Variant& operator=(const Variant& o) {
    if (!HoldsRef() && !o.HoldsRef()) {
      CopyRecord(o);
      return *this;
    }
    return AssignShared(o);
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      if (HoldsRef()) Clear();
      CopyRecord(o);
      o.Forget();
    }
    return *this;
  }
  // Only strings held outside the record have anything to release.
  ~Variant() {
    if (HoldsRef()) Clear();
  }

  // n empty variants in one allocation, for tables; DeleteArray releases what they hold and
  // frees them. Strings from one pool block are let go together, so a table read by a pooling
  // reader is released at the cost of a pass over its variants.
  static Variant* NewArray(size_t n);
  static void DeleteArray(Variant* v, size_t n) noexcept;

  static Variant Null();
  static Variant Date(TDateTime d);
  static Variant Money(Currency c) { return Variant(c); }
  // An error value (varError with the given code), as spreadsheet cells carry.
  static Variant Error(int32_t code);

  TVarType VType() const { return vt_; }
  bool IsEmpty() const { return vt_ == varEmpty; }
  bool IsNull() const { return vt_ == varNull; }
  // Empties the variant (varEmpty), releasing a string it holds.
  void Clear();

  // Typed payload access; the caller checks VType first.
  int16_t AsSmallint() const { return p_.vSmallint; }
  int32_t AsInteger() const { return p_.vInteger; }
  float AsSingle() const { return p_.vSingle; }
  double AsDouble() const { return p_.vDouble; }
  Currency AsCurrency() const { return Currency{p_.vCurrency}; }
  TDateTime AsDate() const { return p_.vDate; }
  bool AsBoolean() const { return p_.vBoolean != 0; }
  int16_t AsBooleanWord() const { return p_.vBoolean; }
  uint8_t AsByte() const { return p_.vByte; }
  int32_t AsError() const { return p_.vError; }
  // The text of a varString ("" for other types). A copy: a short text has no String object
  // to refer to; AsStringView reads it without one.
  String AsString() const { return String(AsStringView()); }
  // The text of a varString ("" for other types), valid while the variant is unchanged.
  std::string_view AsStringView() const {
    if (vt_ != varString) return {};
    if (kind_ == kInlineString) return {InlineText(), length_};
    const String& s = kind_ == kPooledString ? *p_.vPooled : p_.vString->value;
    return {s.data(), s.size()};
  }
  // The longest text kept in the record itself. Every text up to this long is kept there, and
  // then kInlineCapacity bytes may be read at AsStringView().data() (zeros after the text).
  static constexpr size_t kInlineCapacity = 12;
  const WideString& AsOleStr() const;  // varOleStr only

  // The 8 payload bytes as stored (little-endian), for code that stores the variant record.
  uint64_t RawPayload() const;
  // Builds a variant of a type without references from its type code and payload bytes;
  // false for types that hold references (strings, interfaces, arrays, by-reference).
  static bool FromRaw(TVarType vt, uint64_t payload, Variant& out);

  // Equality by value: same type and value, numbers of different types compared as numbers,
  // the two string kinds compared after conversion.
  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }

 private:
  friend class TVarStringPool;
  // A block of strings carved by a TVarStringPool, followed by room for capacity of them. The
  // block is counted as a whole: live is the number of variants holding one of its strings,
  // plus one while the pool fills it, and the strings are destroyed together with the block.
  // This keeps a pooled string at the size of the string itself and makes releasing a cell a
  // decrement of a count that is shared by its neighbours (and so in the cache). used is the
  // number of strings built; heap says whether any of them has a buffer of its own.
  struct PoolBlock {
    size_t live;
    size_t capacity;
    size_t used;
    bool heap;
  };
  // Where a block's strings start: after its header, aligned for a string.
  static constexpr size_t kPoolStringsOffset =
      (sizeof(PoolBlock) + alignof(String) - 1) / alignof(String) * alignof(String);
  // A shared 8-bit string with an allocation of its own: its count of holders and the text.
  struct StrRep {
    int32_t refs;
    String value;
  };
  struct WideRep;
  // The block of a pooled string, found from the string's index in it.
  PoolBlock* Block() const {
    return reinterpret_cast<PoolBlock*>(const_cast<char*>(reinterpret_cast<const char*>(p_.vPooled)) -
                                        index_ * sizeof(String) - kPoolStringsOffset);
  }
  // Drops count references to a pool block, destroying its strings and freeing it with the last.
  static void ReleaseBlock(PoolBlock* block, size_t count = 1) noexcept;
  void CopyFrom(const Variant& o);
  // Where a varString's text is: its own shared record, a pool block, or the record itself.
  enum : uint8_t { kOwnString = 0, kPooledString = 1, kInlineString = 2 };
  // True when the variant holds a string outside its record, which copies share by counting.
  bool HoldsRef() const { return vt_ == varOleStr || (vt_ == varString && kind_ != kInlineString); }
  void AddStringRef();
  Variant& AssignShared(const Variant& o);
  void CopyRecord(const Variant& o) {
    vt_ = o.vt_;
    kind_ = o.kind_;
    length_ = o.length_;
    index_ = o.index_;
    p_ = o.p_;
  }
  // A short text lies in the 12 bytes after the type code, kind and length: over index_ and p_.
  static constexpr size_t kInlineOffset = 4;
  const char* InlineText() const { return reinterpret_cast<const char*>(this) + kInlineOffset; }
  // Makes the variant a varString holding the Size (<= kInlineCapacity) bytes at S in itself;
  // the variant holds nothing to release.
  void SetInline(const char* S, size_t Size);
  // Empties the variant without releasing anything (its contents were handed on).
  void Forget() {
    vt_ = varEmpty;
    kind_ = 0;
    length_ = 0;
    index_ = 0;
    p_.raw = 0;
  }

  TVarType vt_ = varEmpty;
  // The record's reserved words, used by varString only: kind_ says where the text is; for a
  // pooled string index_ is its place in the block, for an inline one length_ is its length
  // and index_ and p_ hold its bytes. Never stored: the cells format writes strings by their
  // text.
  uint8_t kind_ = kOwnString;
  uint8_t length_ = 0;
  uint32_t index_ = 0;
  union Payload {
    int16_t vSmallint;
    int32_t vInteger;
    float vSingle;
    double vDouble;
    int64_t vCurrency;
    double vDate;
    int16_t vBoolean;
    uint8_t vByte;
    int32_t vError;
    StrRep* vString;
    const String* vPooled;
    WideRep* vOleStr;
    uint64_t raw;
  } p_{.raw = 0};
};
static_assert(sizeof(Variant) == 16, "a variant is the platform's 16-byte record");

inline void Variant::SetInline(const char* S, size_t Size) {
  static_assert(kInlineOffset + kInlineCapacity == sizeof(Variant));
  vt_ = varString;
  kind_ = kInlineString;
  length_ = static_cast<uint8_t>(Size);
  index_ = 0;
  p_.raw = 0;
  // Two overlapping copies of fixed size cover any length in their range, without a call.
  char* d = reinterpret_cast<char*>(this) + kInlineOffset;
  if (Size >= 8) {
    std::memcpy(d, S, 8);
    std::memcpy(d + Size - 4, S + Size - 4, 4);
  } else if (Size >= 4) {
    std::memcpy(d, S, 4);
    std::memcpy(d + Size - 4, S + Size - 4, 4);
  } else if (Size > 0) {
    d[0] = S[0];
    d[Size / 2] = S[Size / 2];
    d[Size - 1] = S[Size - 1];
  }
}

// Makes varString variants for readers that build many strings at once (a parsed text, a
// shared string table): their string records are carved from shared blocks instead of taking
// one heap allocation each. The variants are ordinary ones: they copy, compare and outlive the
// pool alike; a block is freed when the last variant made from it lets go. A plain object for
// one thread, as variants are.
class TVarStringPool {
 public:
  TVarStringPool() = default;
  ~TVarStringPool();
  TVarStringPool(const TVarStringPool&) = delete;
  TVarStringPool& operator=(const TVarStringPool&) = delete;

  // A varString holding the Size bytes at S (in the variant itself when they fit there).
  Variant Make(const char* S, size_t Size) {
    if (Size <= Variant::kInlineCapacity) {
      Variant v;
      v.SetInline(S, Size);
      return v;
    }
    if (next_ == limit_) NewBlock();
    // The string is built in its place (no move); it counts once it is whole.
    return Placed(Build(next_, S, Size, std::make_index_sequence<16>()));
  }
  // A varString holding S, taking over its buffer (a short text is copied into the variant).
  Variant Make(String&& S) {
    if (S.size() <= Variant::kInlineCapacity) return Make(S.data(), S.size());
    if (next_ == limit_) NewBlock();
    return Placed(new (next_) String(std::move(S)));
  }

 private:
  // Builds the string at At. Texts that fit in the string object itself are copied with a
  // size known here (a few moves) instead of a call to memcpy, which dominated for the short
  // fields of tables.
  template <size_t... N>
  static String* Build(String* At, const char* S, size_t Size, std::index_sequence<N...>) {
    String* s = nullptr;
    static_cast<void>(((Size == N && (s = new (At) String(S, N))) || ...));
    return s ? s : new (At) String(S, Size);
  }
  // The variant holding the string just built at next_.
  Variant Placed(String* s) {
    // A string whose text is not inside the object has a buffer to free with the block.
    const char* text = s->data();
    if (text < reinterpret_cast<const char*>(s) || text >= reinterpret_cast<const char*>(s + 1))
      block_->heap = true;
    Variant v;
    v.vt_ = varString;
    v.kind_ = Variant::kPooledString;
    v.index_ = static_cast<uint32_t>(block_->used++);
    v.p_.vPooled = s;
    ++next_;
    ++block_->live;
    return v;
  }
  // Starts a block, letting go of the full one.
  void NewBlock();

  Variant::PoolBlock* block_ = nullptr;  // the block being filled; the pool holds one reference
  String* next_ = nullptr;               // its next free place
  String* limit_ = nullptr;              // its end
  size_t nextSize_ = 16;                 // strings in the next block: small texts stay small
};

inline TVarType VarType(const Variant& v) { return v.VType(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
// True for the numeric types (integers, floating point, money; not dates or booleans).
bool VarIsNumeric(const Variant& v);
bool VarIsStr(const Variant& v);

// The standard variant-to-string conversion: Empty and Null give "", numbers, money and dates
// go through the locale, booleans give "True"/"False".
String VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
// Conversions that raise EVariantError ("Could not convert variant of type (X) into type (Y)")
// when the value cannot be converted.
int32_t VarAsInteger(const Variant& v);
double VarAsDouble(const Variant& v);
Currency VarAsCurrency(const Variant& v);
TDateTime VarAsDate(const Variant& v);
bool VarAsBoolean(const Variant& v);
// The runtime's VarAsType for the simple types and the two string kinds.
Variant VarAsType(const Variant& v, TVarType vt);
// The runtime's name of a variant type ("Double", "String", "OleStr" ...).
String VarTypeName(TVarType vt);

// For readable test failures.
void PrintTo(const Variant& v, std::ostream* os);
