#include "rtl/variant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/large_memory.h"
#include "rtl/sysutils.h"

struct Variant::WideRep {
  int32_t refs;
  WideString value;
};

Currency Currency::FromDouble(double d) {
  return Currency{static_cast<int64_t>(std::llround(d * 10000.0))};
}

Variant::Variant(const String& s) : vt_(varString) {
  if (s.size() <= kInlineCapacity)
    SetInline(s.data(), s.size());
  else
    p_.vString = new StrRep{1, s};
}
Variant::Variant(String&& s) : vt_(varString) {
  if (s.size() <= kInlineCapacity)
    SetInline(s.data(), s.size());
  else
    p_.vString = new StrRep{1, std::move(s)};
}
Variant::Variant(const char* s) : Variant(String(s ? s : "")) {}
Variant::Variant(const WideString& s) : vt_(varOleStr) { p_.vOleStr = new WideRep{1, s}; }
Variant::Variant(const char16_t* s) : Variant(WideString(s ? s : u"")) {}

void Variant::AddStringRef() {
  if (vt_ == varString) {
    if (kind_ == kPooledString)
      ++Block()->live;
    else if (kind_ == kOwnString)
      ++p_.vString->refs;
  } else if (vt_ == varOleStr) {
    ++p_.vOleStr->refs;
  }
}
Variant& Variant::AssignShared(const Variant& o) {
  if (this != &o) {
    Clear();
    CopyFrom(o);
  }
  return *this;
}
void Variant::CopyFrom(const Variant& o) {
  CopyRecord(o);
  AddStringRef();
}

namespace {

// Strings in the largest pool block: 64 KB, under the allocator's mapping threshold.
constexpr size_t kMaxPoolBlock = 2048;

// Largest blocks whose strings are all gone, kept for the next pool (up to about 48 MB). The
// allocator hands large freed areas back to the system, so a table read again would take all
// its memory fresh, page by page; strings allocated one by one did not, as the allocator keeps
// small freed blocks on its own lists. Never destroyed, so that strings released during the
// program's exit still find it; shared by threads, hence the lock.
class TSpareBlocks {
 public:
  static constexpr size_t kCount = 1024;

  // A spare block of the largest size, or nil.
  void* Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) return nullptr;
    void* b = blocks_.back();
    blocks_.pop_back();
    return b;
  }
  // Keeps the block when there is room; false when the caller must free it.
  bool Keep(void* block) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.size() >= blocks_.capacity()) return false;
    blocks_.push_back(block);  // within the reserved capacity: never allocates
    return true;
  }
  static TSpareBlocks& Instance() {
    static TSpareBlocks* spares = new TSpareBlocks;
    return *spares;
  }

 private:
  TSpareBlocks() {
    try {
      blocks_.reserve(kCount);
    } catch (...) {
      // Nothing to report: without room for spares every block is simply freed (Keep).
    }
  }
  std::mutex mutex_;
  std::vector<void*> blocks_;
};

}  // namespace

void Variant::ReleaseBlock(PoolBlock* block, size_t count) noexcept {
  block->live -= count;
  if (block->live != 0) return;
  if (block->heap) {
    auto* strings = reinterpret_cast<String*>(reinterpret_cast<char*>(block) + kPoolStringsOffset);
    for (size_t i = 0; i < block->used; ++i) strings[i].~String();
  }
  // Strings without a buffer of their own need no destructor: their storage goes with the block.
  if (block->capacity == kMaxPoolBlock && TSpareBlocks::Instance().Keep(block)) return;
  ::operator delete(static_cast<void*>(block));
}

void Variant::Clear() {
  if (vt_ == varString) {
    if (kind_ == kPooledString) {
      ReleaseBlock(Block());
    } else if (kind_ == kOwnString && --p_.vString->refs == 0) {
      delete p_.vString;
    }
  } else if (vt_ == varOleStr) {
    if (--p_.vOleStr->refs == 0) delete p_.vOleStr;
  }
  Forget();
}

// The array's allocation starts with its capacity, which freeing it needs; 16 bytes keep the
// variants aligned as they are in a plain array.
constexpr size_t kArrayHeader = 16;
static_assert(kArrayHeader >= sizeof(size_t) && kArrayHeader % alignof(Variant) == 0);

Variant* Variant::NewArray(size_t n) {
  // An empty variant is all zero bits (varEmpty, no payload), so zeroed memory is an array of
  // empty variants. Large tables get pages that the system has already zeroed, instead of
  // writing every cell twice (once empty, once by the reader that fills it).
  static_assert(varEmpty == 0);
  if (n > (SIZE_MAX - kArrayHeader) / sizeof(Variant)) throw std::bad_alloc();
  size_t capacity = 0;
  void* p = AllocBuffer(kArrayHeader + n * sizeof(Variant), capacity, true);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = capacity;
  return reinterpret_cast<Variant*>(static_cast<char*>(p) + kArrayHeader);
}

void Variant::DeleteArray(Variant* v, size_t n) noexcept {
  if (!v) return;
  PoolBlock* block = nullptr;  // the block of the last pooled strings seen
  size_t pending = 0;          // how many of them
  for (size_t i = 0; i < n; ++i) {
    Variant& x = v[i];
    if (x.vt_ == varString && x.kind_ == kPooledString) {
      PoolBlock* b = x.Block();
      if (b != block) {
        if (block) ReleaseBlock(block, pending);
        block = b;
        pending = 0;
      }
      ++pending;
    } else if (x.HoldsRef()) {
      x.Clear();
    }
  }
  if (block) ReleaseBlock(block, pending);
  // The variants hold nothing now; their storage goes without running their destructors.
  char* base = reinterpret_cast<char*>(v) - kArrayHeader;
  FreeBuffer(base, *reinterpret_cast<size_t*>(base));
}

// TVarStringPool

TVarStringPool::~TVarStringPool() {
  if (block_) Variant::ReleaseBlock(block_);
}

void TVarStringPool::NewBlock() {
  void* raw = nextSize_ == kMaxPoolBlock ? TSpareBlocks::Instance().Take() : nullptr;
  if (!raw) raw = ::operator new(Variant::kPoolStringsOffset + nextSize_ * sizeof(String));
  auto* fresh = new (raw) Variant::PoolBlock{1, nextSize_, 0, false};
  if (block_) Variant::ReleaseBlock(block_);
  block_ = fresh;
  next_ = reinterpret_cast<String*>(static_cast<char*>(raw) + Variant::kPoolStringsOffset);
  limit_ = next_ + nextSize_;
  nextSize_ = std::min(nextSize_ * 2, kMaxPoolBlock);
}

Variant Variant::Null() {
  Variant v;
  v.vt_ = varNull;
  return v;
}
Variant Variant::Date(TDateTime d) {
  Variant v;
  v.vt_ = varDate;
  v.p_.vDate = d;
  return v;
}
Variant Variant::Error(int32_t code) {
  Variant v;
  v.vt_ = varError;
  v.p_.vError = code;
  return v;
}

const WideString& Variant::AsOleStr() const {
  static const WideString empty;
  return vt_ == varOleStr ? p_.vOleStr->value : empty;
}

uint64_t Variant::RawPayload() const {
  if (vt_ == varString || vt_ == varOleStr) return 0;
  return p_.raw;
}

bool Variant::FromRaw(TVarType vt, uint64_t payload, Variant& out) {
  switch (vt) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle:
    case varDouble: case varCurrency: case varDate: case varError: case varBoolean:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      break;
    default:
      return false;
  }
  out.Clear();
  out.vt_ = vt;
  out.p_.raw = payload;
  return true;
}

bool VarIsNumeric(const Variant& v) {
  switch (v.VType()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

bool VarIsStr(const Variant& v) { return v.VType() == varString || v.VType() == varOleStr; }

namespace {

// The numeric value of a variant of a numeric, date or boolean type.
bool NumericValue(const Variant& v, double& out) {
  uint64_t raw = v.RawPayload();
  switch (v.VType()) {
    case varSmallint: out = v.AsSmallint(); return true;
    case varInteger: out = v.AsInteger(); return true;
    case varSingle: out = v.AsSingle(); return true;
    case varDouble: out = v.AsDouble(); return true;
    case varDate: out = v.AsDate(); return true;
    case varCurrency: out = v.AsCurrency().ToDouble(); return true;
    case varBoolean: out = v.AsBoolean() ? -1 : 0; return true;
    case varByte: out = v.AsByte(); return true;
    case varShortInt: out = static_cast<int8_t>(raw & 0xFF); return true;
    case varWord: out = static_cast<uint16_t>(raw & 0xFFFF); return true;
    case varLongWord: out = static_cast<uint32_t>(raw & 0xFFFFFFFF); return true;
    case varInt64: out = static_cast<double>(static_cast<int64_t>(raw)); return true;
    default: return false;
  }
}

[[noreturn]] void RaiseConvert(TVarType from, TVarType to) {
  throw EVariantError("Could not convert variant of type (" + VarTypeName(from) +
                      ") into type (" + VarTypeName(to) + ")");
}

String StringOf(const Variant& v) {
  return v.VType() == varOleStr ? WideToAnsi(v.AsOleStr()) : v.AsString();
}

}  // namespace

bool operator==(const Variant& a, const Variant& b) {
  if (a.vt_ == b.vt_) {
    switch (a.vt_) {
      case varEmpty: case varNull: return true;
      case varString: return a.AsStringView() == b.AsStringView();
      case varOleStr: return a.AsOleStr() == b.AsOleStr();
      case varSingle: return a.AsSingle() == b.AsSingle();
      case varDouble: case varDate: return a.AsDouble() == b.AsDouble();
      case varBoolean: return a.AsBoolean() == b.AsBoolean();
      default: return a.p_.raw == b.p_.raw;
    }
  }
  if (VarIsStr(a) && VarIsStr(b)) return VarToWideStr(a) == VarToWideStr(b);
  double x, y;
  if (VarIsNumeric(a) && VarIsNumeric(b) && NumericValue(a, x) && NumericValue(b, y))
    return x == y;
  return false;
}

String VarToStr(const Variant& v) {
  switch (v.VType()) {
    case varEmpty: case varNull: return String();
    case varString: return v.AsString();
    case varOleStr: return WideToAnsi(v.AsOleStr());
    case varBoolean: return v.AsBoolean() ? "True" : "False";
    case varDate: return DateTimeToStr(v.AsDate());
    case varCurrency: return CurrToStr(v.AsCurrency());
    case varSingle: return FloatToStrF(v.AsSingle(), ffGeneral, 7, 0);
    case varDouble: return FloatToStr(v.AsDouble());
    case varInt64: return IntToStr(static_cast<int64_t>(v.RawPayload()));
    case varError: return IntToStr(v.AsError());
    default: {
      double d;
      if (NumericValue(v, d)) return IntToStr(static_cast<int64_t>(d));
      RaiseConvert(v.VType(), varString);
    }
  }
}

WideString VarToWideStr(const Variant& v) {
  if (v.VType() == varOleStr) return v.AsOleStr();
  return AnsiToWide(VarToStr(v));
}

double VarAsDouble(const Variant& v) {
  double d;
  if (NumericValue(v, d)) return d;
  if (VarIsStr(v)) {
    if (TryStrToFloat(StringOf(v), d)) return d;
    RaiseConvert(v.VType(), varDouble);
  }
  if (v.IsEmpty()) return 0;
  RaiseConvert(v.VType(), varDouble);
}

int32_t VarAsInteger(const Variant& v) {
  if (VarIsStr(v)) {
    int32_t i;
    if (TryStrToInt(StringOf(v), i)) return i;
    double d;
    if (TryStrToFloat(StringOf(v), d) && std::fabs(d) < 2147483648.0)
      return static_cast<int32_t>(std::nearbyint(d));
    RaiseConvert(v.VType(), varInteger);
  }
  double d = VarAsDouble(v);
  if (!(std::fabs(d) < 2147483648.0)) RaiseConvert(v.VType(), varInteger);
  // Variant conversions round to nearest, ties to even, as the processor does.
  return static_cast<int32_t>(std::nearbyint(d));
}

Currency VarAsCurrency(const Variant& v) {
  if (v.VType() == varCurrency) return v.AsCurrency();
  if (VarIsStr(v)) {
    Currency c;
    if (TryStrToCurr(StringOf(v), c)) return c;
    RaiseConvert(v.VType(), varCurrency);
  }
  double d = VarAsDouble(v);
  if (!(std::fabs(d) < 922337203685477.0)) RaiseConvert(v.VType(), varCurrency);
  return Currency::FromDouble(d);
}

TDateTime VarAsDate(const Variant& v) {
  if (VarIsStr(v)) {
    TDateTime d;
    if (TryStrToDateTime(StringOf(v), d)) return d;
    RaiseConvert(v.VType(), varDate);
  }
  return VarAsDouble(v);
}

bool VarAsBoolean(const Variant& v) {
  if (VarIsStr(v)) {
    String s = StringOf(v);
    if (SameText(s, "True")) return true;
    if (SameText(s, "False")) return false;
    double d;
    if (TryStrToFloat(s, d)) return d != 0;
    RaiseConvert(v.VType(), varBoolean);
  }
  if (v.VType() == varBoolean) return v.AsBoolean();
  return VarAsDouble(v) != 0;
}

Variant VarAsType(const Variant& v, TVarType vt) {
  if (v.VType() == vt) return v;
  switch (vt) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant(static_cast<int16_t>(VarAsInteger(v)));
    case varInteger: return Variant(VarAsInteger(v));
    case varSingle: return Variant(static_cast<float>(VarAsDouble(v)));
    case varDouble: return Variant(VarAsDouble(v));
    case varCurrency: return Variant(VarAsCurrency(v));
    case varDate: return Variant::Date(VarAsDate(v));
    case varBoolean: return Variant(VarAsBoolean(v));
    case varByte: return Variant(static_cast<uint8_t>(VarAsInteger(v)));
    case varString: return Variant(VarToStr(v));
    case varOleStr: return Variant(VarToWideStr(v));
    default: RaiseConvert(v.VType(), vt);
  }
}

String VarTypeName(TVarType vt) {
  switch (vt & varTypeMask) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varError: return "Error";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varUnknown: return "Unknown";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    default: return IntToHex(vt, 4);
  }
}

void PrintTo(const Variant& v, std::ostream* os) {
  *os << VarTypeName(v.VType());
  if (v.IsEmpty() || v.IsNull()) return;
  try {
    *os << "(" << VarToStr(v) << ")";
  } catch (const Exception&) {
    *os << "(?)";
  }
}
