/*
 * Converts component trees to and from a tagged binary stream. TWriter buffers bytes and writes
 * the signature, then each component as an optional flag prefix, its class name, its name, a
 * property list and a child list. Each list is closed by a zero byte, and when an ancestor is
 * given only properties that differ from it are stored. TReader pulls bytes through its own
 * buffer, checking every length against what the stream has left, then creates or finds components
 * and applies properties by dotted name path. It queues component references as fixups that are
 * resolved once the root's data ends, and it then calls Loaded on the components it collected.
 */
#include "vcl/filer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/little_endian.h"
#include "rtl/scope_guard.h"
#include "rtl/sysutils.h"
#include "rtl/strings.h"

namespace {

// Every stream begins with these four bytes; ReadSignature rejects a stream whose first four bytes
// differ.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
// The highest tag a reader accepts: NextValue rejects any byte above it, and ValueTypeName uses it
// as the bound of its table.
constexpr Byte kLastValueType = vaUTF8String;

// The 80-bit extended format of vaExtended: 64-bit mantissa with explicit integer bit,
// 15-bit exponent biased by 16383, sign in the top bit.
void DoubleToExtended(double d, Byte out[10]) {
  uint64_t mantissa = 0;
  uint16_t exponent = 0;
  bool negative = std::signbit(d);
  // Zero keeps mantissa and exponent at 0, so only the sign bit marks -0.0. NaN sets the top two
  // mantissa bits, and infinity sets only the integer bit.
  if (std::isnan(d)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(d)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (d != 0) {
    int e = 0;
    // Worked example: for 1.0, frexp gives m 0.5 and e 1, so the mantissa is 0.5 * 2^64 = 2^63
    // (only the integer bit set) and the exponent is 1 - 1 + 16383 = 16383. For 6.0, m is 0.75 and
    // e is 3, which gives top bits 11 and exponent 16385. A double's 53 significant bits fit the
    // 64-bit mantissa, so the conversion is exact.
    double m = std::frexp(std::fabs(d), &e);  // m in [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    exponent = static_cast<uint16_t>(e - 1 + 16383);
  }
  le::StoreU64(out, mantissa);
  le::StoreU16(out + 8, static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0)));
}

double ExtendedToDouble(const Byte in[10]) {
  uint64_t mantissa = le::LoadU64(in);
  uint16_t se = le::LoadU16(in + 8);
  bool negative = (se & 0x8000) != 0;
  int exponent = se & 0x7FFF;
  double v;
  // With an all-ones exponent, a mantissa with nothing below the integer bit is infinity and
  // anything else is NaN; the shift drops the integer bit from the test.
  if (exponent == 0x7FFF)
    v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  else if (mantissa == 0)
    v = 0;
  else
    v = std::ldexp(static_cast<double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  return negative ? -v : v;
}

const char* ValueTypeName(int v) {
  static const char* const names[] = {"vaNull",   "vaList",     "vaInt8",     "vaInt16",   "vaInt32",  "vaExtended",
                                      "vaString", "vaIdent",    "vaFalse",    "vaTrue",    "vaBinary", "vaSet",
                                      "vaLString", "vaNil",     "vaCollection", "vaSingle", "vaCurrency", "vaDate",
                                      "vaWString", "vaInt64",   "vaUTF8String"};
  // The table is indexed by tag value, so its order must follow the TValueType enumeration; a tag
  // outside the range shows as unknown in error messages.
  return v >= 0 && v <= kLastValueType ? names[v] : "unknown";
}

// Whether p is c or lives inside it (through GetOwner: sub-objects, items, owned components).
bool IsUnder(TPersistent* p, TComponent* c) {
  // The step limit ends the walk on an ownership chain that loops back on itself.
  for (int guard = 0; p && guard < 10000; ++guard) {
    if (p == c) return true;
    p = p->GetOwner();
  }
  return false;
}

TFindGlobalComponent& GlobalFinder() {
  // A function-local static exists on first use, so registration works whatever order globals are
  // initialized in.
  static TFindGlobalComponent finder;
  return finder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFiler

TFiler::TFiler(TStream* Stream, int BufSize) : stream_(Stream), buffer_(static_cast<size_t>(std::max(BufSize, 16))) {}

// ---------------------------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream* Stream, int BufSize) : TFiler(Stream, BufSize) {}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // A destructor cannot report the failure; writers that must know call FlushBuffer.
  }
}

void TWriter::FlushBuffer() {
  if (bufPos_ > 0) {
    size_t n = bufPos_;
    // bufPos_ is reset before the stream write, so if WriteBuffer throws, the destructor's later
    // flush does not write the same bytes again.
    bufPos_ = 0;
    stream_->WriteBuffer(buffer_.data(), static_cast<int64_t>(n));
  }
}

void TWriter::WriteRaw(const void* Buf, size_t Count) {
  const Byte* p = static_cast<const Byte*>(Buf);
  while (Count > 0) {
    // The buffer is flushed only when full, so small writes gather into one stream write, and a
    // count larger than the buffer is copied in buffer-sized pieces.
    if (bufPos_ == buffer_.size()) FlushBuffer();
    size_t n = std::min(Count, buffer_.size() - bufPos_);
    std::memcpy(buffer_.data() + bufPos_, p, n);
    bufPos_ += n;
    p += n;
    Count -= n;
  }
}

void TWriter::Write(const void* Buf, size_t Count) { WriteRaw(Buf, Count); }

void TWriter::DefineProperty(const String& Name, TReaderProc, TWriterProc WriteData, bool HasData) {
  // The reader proc is ignored on this side; nothing is written unless the owner reports data and
  // supplies a writer.
  if (HasData && WriteData) {
    WritePropName(Name);
    WriteData(this);
  }
}

void TWriter::DefineBinaryProperty(const String& Name, TStreamProc, TStreamProc WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteValue(vaBinary);
  // The data is written to the stream in its place and its length filled in after it, so that
  // a large value is never held twice.
  Byte n[4] = {};
  WriteRaw(n, 4);
  // Flushing makes the stream position the true start of the payload, because WriteData writes to
  // the stream directly and bypasses the buffer.
  FlushBuffer();
  const int64_t start = stream_->Position();
  WriteData(stream_);
  const int64_t end = stream_->Position();
  if (end - start > 0x7FFFFFFF) throw EWriteError("Binary property too large");
  le::StoreU32(n, static_cast<uint32_t>(end - start));
  // Seeks back over the four placeholder bytes, patches in the real length and returns to the end;
  // the stream must therefore support seeking backwards.
  stream_->SetPosition(start - 4);
  stream_->WriteBuffer(n, 4);
  stream_->SetPosition(end);
}

void TWriter::WriteBinaryData(const void* Data, size_t Count) {
  // The count is stored in four bytes, but readers decode it as a signed 32-bit count and reject
  // negatives, so 0x7FFFFFFF is the largest length that reads back.
  if (Count > 0x7FFFFFFF) throw EWriteError("Binary property too large");
  WriteValue(vaBinary);
  Byte n[4];
  le::StoreU32(n, static_cast<uint32_t>(Count));
  WriteRaw(n, 4);
  WriteRaw(Data, Count);
}

void TWriter::WriteSignature() { WriteRaw(kSignature, 4); }

void TWriter::WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }

// These fields hold the context that WriteComponent and WriteProperty consult for the whole tree.
// A null ancestor makes every stored property compare with its declared default instead.
void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
  rootAncestor_ = AAncestor;
  ancestor_ = AAncestor;
  root_ = Root;
  lookupRoot_ = Root;
  WriteSignature();
  WriteComponent(Root);
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* Component) {
  TSavedValue savedAncestor(ancestor_);
  // The ancestor is chosen per component. The root pairs with the root ancestor; a named child
  // pairs with the ancestor's component of the same name, if this one's class derives from that
  // component's class; anything else has none and is written in full.
  if (Component == root_) {
    ancestor_ = rootAncestor_;
  } else if (rootAncestor_ && !Component->Name().empty()) {
    TComponent* match = rootAncestor_->FindComponent(Component->Name());
    ancestor_ = match && Component->InheritsFrom(match->ClassType()) ? match : nullptr;
  } else {
    ancestor_ = nullptr;
  }
  Component->IncludeState(csWriting);
  TScopeExit writingEnds([Component] { Component->ExcludeState(csWriting); });
  Component->WriteState(this);
}

void TWriter::WriteData(TComponent* Instance) {
  // A class that forgot KUV_CLASS reports its parent's name, which a reader would create
  // instead; storing that would lose the object silently.
  if (typeid(*Instance) != Instance->ClassType()->TypeId())
    throw EWriteError(String("Cannot write an object of C++ type ") + typeid(*Instance).name() +
                      ": its class does not name itself with KUV_CLASS (it reports " + Instance->ClassName() + ")");
  TFilerFlags flags;
  // ffInherited tells ReadComponent to look up an existing component by name instead of creating
  // one and naming it.
  if (ancestor_) flags << ffInherited;
  if (Instance->ComponentState().Contains(csInline)) flags << ffInline;
  // Only ffInherited and ffInline can be set here, so no child position follows the prefix byte.
  WritePrefix(flags, 0);
  WriteStr(Instance->ClassName());
  WriteStr(Instance->Name());
  // A component's properties start from an empty path; the path a sub-object writer was building
  // is restored afterwards.
  String savedPath = propPath_;
  propPath_.clear();
  WriteProperties(Instance);
  propPath_ = savedPath;
  // This list end closes the property list; the one after the children closes the child list,
  // which is written even when empty.
  WriteListEnd();
  if (!ignoreChildren_) {
    TPersistent* saved = ancestor_;
    // GetChildren is called with root_ as the root, so a data module at the root reports its
    // parentless owned components. Each child picks its own ancestor in WriteComponent, and
    // ancestor_ is restored for this component afterwards.
    Instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    ancestor_ = saved;
  }
  WriteListEnd();
}

void TWriter::WritePrefix(TFilerFlags Flags, int ChildPos) {
  if (Flags.Empty()) return;
  // Flags go in the low nibble of a byte whose high nibble is all ones, which is how ReadPrefix
  // recognizes a prefix. An empty set writes no byte at all.
  Byte prefix = static_cast<Byte>(0xF0 | (Flags.ToInt() & 0x0F));
  WriteRaw(&prefix, 1);
  if (Flags.Contains(ffChildPos)) WriteInteger(static_cast<int32_t>(ChildPos));
}

void TWriter::WriteProperties(TPersistent* Instance) {
  for (const TPropInfo& p : Instance->ClassType()->Properties())
    if (p.IsStored(Instance)) WriteProperty(Instance, p);
  // Published properties come first; then DefineProperties adds the instance's own entries through
  // DefineProperty and DefineBinaryProperty.
  Instance->DefineProperties(this);
}

void TWriter::WritePropName(const String& Name) { WriteStr(propPath_ + Name); }

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop) {
  // The ancestor's value is used only when this instance derives from the ancestor's class, and
  // only if the property exists there with the same kind. Otherwise the value is compared with the
  // declared default.
  TPersistent* anc = ancestor_ && Instance->InheritsFrom(ancestor_->ClassType()) ? ancestor_ : nullptr;
  const TPropInfo* ancProp = anc ? anc->ClassType()->FindProperty(Prop.Name) : nullptr;
  if (ancProp && ancProp->Kind != Prop.Kind) ancProp = nullptr;
  // Read-only properties are skipped, except for object properties, whose inline sub-properties
  // can still be written.
  if (Prop.ReadOnly && Prop.Kind != tkClass) return;

  switch (Prop.Kind) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkEnumeration:
    case tkSet: {
      int64_t v = Prop.GetOrd(Instance);
      // Int64 properties have no default clause; zero is never stored.
      int64_t def = Prop.Kind == tkInt64 && Prop.Default == TPropInfo::NoDefault ? 0 : Prop.Default;
      // Examples: an Int64 with NoDefault compares with 0, so 0 is skipped and 5 is stored. An
      // Integer with default 0 and value 0 is skipped. Any other kind with NoDefault stores every
      // value.
      bool store = ancProp ? v != ancProp->GetOrd(anc) : (def == TPropInfo::NoDefault || v != def);
      if (!store) return;
      WritePropName(Prop.Name);
      if (Prop.Kind == tkInteger) {
        String ident;
        // When the property has an ident map with an entry for the value, the identifier is
        // written instead of the number; ReadPropValue maps it back through the same map.
        if (Prop.IdentMap && IntToIdent(static_cast<int32_t>(v), ident, *Prop.IdentMap))
          WriteIdent(ident);
        else
          WriteInteger(static_cast<int32_t>(v));
      } else if (Prop.Kind == tkInt64) {
        WriteInteger(static_cast<int64_t>(v));
      } else if (Prop.Kind == tkChar) {
        // A char is stored as a one-character string, which ReadChar checks for length 1.
        WriteChar(static_cast<char>(v));
      } else if (Prop.Kind == tkEnumeration) {
        String name = Prop.EnumInfo->NameOf(v);
        if (name.empty()) throw EWriteError("Value " + IntToStr(v) + " of " + Prop.Name + " is out of range");
        WriteIdent(name);
      } else {
        WriteValue(vaSet);
        // Each set bit i below 32 writes the name of element i, and an empty string ends the set.
        // Example: mask 5 (bits 0 and 2) over names a, b, c writes "a", "c", then "".
        for (size_t i = 0; i < Prop.EnumInfo->Names.size() && i < 32; ++i)
          if (v & (int64_t{1} << i)) WriteStr(Prop.EnumInfo->Names[i]);
        WriteStr(String());
      }
      return;
    }
    case tkFloat: {
      if (Prop.FloatType == ftCurr) {
        int64_t v = Prop.GetCurr(Instance);
        // Currency is compared exactly as its scaled 64-bit integer; without an ancestor, zero
        // acts as the default and is not stored.
        if (ancProp ? v == ancProp->GetCurr(anc) : v == 0) return;
        WritePropName(Prop.Name);
        WriteCurrency(Currency{v});
        return;
      }
      double v = Prop.GetFloat(Instance);
      // Floats have no default clause, so without an ancestor only non-zero values are stored, and
      // each float type gets its own tag.
      if (ancProp ? v == ancProp->GetFloat(anc) : v == 0) return;
      WritePropName(Prop.Name);
      if (Prop.FloatType == ftSingle)
        WriteSingle(static_cast<float>(v));
      else if (Prop.FloatType == ftTDateTime)
        WriteDate(v);
      else
        WriteFloat(v);
      return;
    }
    case tkString:
    case tkLString: {
      String v = Prop.GetStr(Instance);
      if (ancProp ? v == ancProp->GetStr(anc) : v.empty()) return;
      WritePropName(Prop.Name);
      WriteString(v);
      return;
    }
    case tkWString: {
      WideString v = Prop.GetWStr(Instance);
      if (ancProp ? v == ancProp->GetWStr(anc) : v.empty()) return;
      WritePropName(Prop.Name);
      WriteWideString(v);
      return;
    }
    case tkMethod: {
      String name = Prop.GetMethodName(Instance);
      String ancName = ancProp ? ancProp->GetMethodName(anc) : String();
      if (name == ancName) return;
      // A handler assigned without a published method name can be neither named nor cleared, so it
      // is left out of the stream.
      if (name.empty() && Prop.IsMethodAssigned(Instance)) return;  // a handler with no published name
      WritePropName(Prop.Name);
      // An empty name reaching here means the ancestor had a handler that this instance removed,
      // and vaNil records that removal.
      if (name.empty())
        WriteValue(vaNil);
      else
        WriteIdent(name);
      return;
    }
    case tkClass: {
      TObject* value = Prop.GetObject(Instance);
      TObject* ancValue = ancProp ? ancProp->GetObject(anc) : nullptr;
      WriteSubObject(Instance, Prop, value, ancProp ? ancValue : nullptr);
      return;
    }
    default:
      return;
  }
}

void TWriter::WriteSubObject(TPersistent* Instance, const TPropInfo& Prop, TObject* Value, TObject* AncestorValue) {
  (void)Instance;
  // A property typed as a component, or a component value not marked csSubComponent, is stored by
  // reference as a name; any other object is stored inline.
  bool isReference = Prop.PropClass && Prop.PropClass->InheritsFrom(TComponent::StaticClass());
  auto* component = dynamic_cast<TComponent*>(Value);
  if (isReference || (component && !component->ComponentStyle().Contains(csSubComponent))) {
    if (Prop.ReadOnly) return;
    String ref = component ? ComponentReference(component) : String();
    if (component && ref.empty()) return;  // an unnamed component cannot be found again
    String ancRef;
    if (auto* ancComponent = dynamic_cast<TComponent*>(AncestorValue)) {
      // An ancestor reference to the ancestor root is translated into this tree's reference for
      // its own root, so equivalent references compare equal.
      if (ancComponent->Owner() == rootAncestor_ || ancComponent == rootAncestor_)
        ancRef = ancComponent == rootAncestor_ ? ComponentReference(root_) : ancComponent->Name();
      else
        ancRef = ancComponent->Name();
    }
    // Without an ancestor, only a non-null reference is stored. With one, any difference is
    // stored, including nil where the ancestor pointed at a component.
    bool store = ancestor_ ? ref != ancRef : component != nullptr;
    if (!store) return;
    WritePropName(Prop.Name);
    if (ref.empty())
      WriteValue(vaNil);
    else
      WriteIdent(ref);
    return;
  }
  if (!Value) return;
  if (auto* collection = dynamic_cast<TCollection*>(Value)) {
    auto* ancCollection = dynamic_cast<TCollection*>(AncestorValue);
    if (ancCollection) {
      // Equal collections write equal bytes.
      TMemoryStream mine, theirs;
      {
        TWriter w(&mine);
        w.root_ = root_;
        w.lookupRoot_ = lookupRoot_;
        w.WriteCollection(collection);
      }
      {
        TWriter w(&theirs);
        w.root_ = rootAncestor_;
        w.lookupRoot_ = rootAncestor_;
        w.WriteCollection(ancCollection);
      }
      if (mine.Size() == theirs.Size() &&
          std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) == 0)
        return;
    } else if (collection->Count() == 0) {
      return;
    }
    WritePropName(Prop.Name);
    WriteCollection(collection);
    return;
  }
  if (auto* strings = dynamic_cast<TStrings*>(Value)) {
    auto* ancStrings = dynamic_cast<TStrings*>(AncestorValue);
    if (ancStrings ? strings->Equals(*ancStrings) : strings->Count() == 0) return;
    // A string list is written under the path suffix .Strings as a list of strings, which
    // ReadProperty routes to ReadStringsValue.
    WritePropName(Prop.Name + ".Strings");
    WriteListBegin();
    for (int i = 0; i < strings->Count(); ++i) WriteString(strings->Get(i));
    WriteListEnd();
    return;
  }
  if (auto* sub = dynamic_cast<TPersistent*>(Value)) {
    TSavedValue savedPath(propPath_);
    TSavedValue savedAncestor(ancestor_);
    auto* ancSub = dynamic_cast<TPersistent*>(AncestorValue);
    // Any other persistent object is written inline under the prefix "Name.": a property Font with
    // a Size gives Font.Size. It is compared with the ancestor's sub-object only when the classes
    // agree.
    propPath_ += Prop.Name + ".";
    ancestor_ = ancSub && sub->InheritsFrom(ancSub->ClassType()) ? ancSub : nullptr;
    WriteProperties(sub);
  }
}

String TWriter::ComponentReference(TComponent* Component) const {
  // Cases in order: the lookup root is written as its name, or as Owner when unnamed; its direct
  // components use the bare name; a component of another named owner uses Owner.Name; anything
  // else falls back to its own name. FindNestedComponent resolves each of these forms.
  if (Component == lookupRoot_) return Component->Name().empty() ? String("Owner") : Component->Name();
  if (Component->Owner() == lookupRoot_) return Component->Name();
  if (Component->Owner() && !Component->Owner()->Name().empty() && !Component->Name().empty())
    return Component->Owner()->Name() + "." + Component->Name();
  return Component->Name();
}

void TWriter::WriteCollection(TCollection* Value) {
  WriteValue(vaCollection);
  {
    TSavedValue savedPath(propPath_);
    TSavedValue savedAncestor(ancestor_);
    propPath_.clear();
    // Items are written without a path prefix or an ancestor, each as its own property list, with
    // one list end after all of them.
    ancestor_ = nullptr;
    for (int i = 0; i < Value->Count(); ++i) {
      WriteListBegin();
      WriteProperties(Value->Items(i));
      WriteListEnd();
    }
  }
  WriteListEnd();
}

void TWriter::WriteValue(TValueType Value) {
  Byte b = Value;
  WriteRaw(&b, 1);
}

void TWriter::WriteInteger(int32_t Value) {
  Byte b[4];
  // The smallest tag that holds the value is used: 100 gives vaInt8 plus 1 byte, 1000 gives
  // vaInt16 plus 2 bytes, and 100000 gives vaInt32 plus 4 bytes, all little-endian.
  if (Value >= -128 && Value <= 127) {
    WriteValue(vaInt8);
    b[0] = static_cast<Byte>(Value);
    WriteRaw(b, 1);
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(vaInt16);
    le::StoreI16(b, static_cast<int16_t>(Value));
    WriteRaw(b, 2);
  } else {
    WriteValue(vaInt32);
    le::StoreI32(b, Value);
    WriteRaw(b, 4);
  }
}

void TWriter::WriteInteger(int64_t Value) {
  // Values within 32 bits take the shorter encodings that ReadInteger understands; only wider
  // values get the 8-byte vaInt64.
  if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteInteger(static_cast<int32_t>(Value));
    return;
  }
  WriteValue(vaInt64);
  Byte b[8];
  le::StoreI64(b, Value);
  WriteRaw(b, 8);
}

void TWriter::WriteChar(char Value) { WriteString(String(1, Value)); }

void TWriter::WriteFloat(double Value) {
  WriteValue(vaExtended);
  Byte b[10];
  DoubleToExtended(Value, b);
  WriteRaw(b, 10);
}

void TWriter::WriteSingle(float Value) {
  WriteValue(vaSingle);
  Byte b[4];
  le::StoreF32(b, Value);
  WriteRaw(b, 4);
}

void TWriter::WriteCurrency(Currency Value) {
  WriteValue(vaCurrency);
  Byte b[8];
  le::StoreI64(b, Value.Scaled);
  WriteRaw(b, 8);
}

void TWriter::WriteDate(TDateTime Value) {
  WriteValue(vaDate);
  Byte b[8];
  le::StoreF64(b, Value);
  WriteRaw(b, 8);
}

void TWriter::WriteIdent(const String& Ident) {
  // These four identifiers, matched without regard to case, get one-byte tags that ReadIdent maps
  // back to fixed spellings, so "TRUE" reads back as "True". Any other identifier is written as
  // vaIdent with a short string.
  if (SameText(Ident, "False"))
    WriteValue(vaFalse);
  else if (SameText(Ident, "True"))
    WriteValue(vaTrue);
  else if (SameText(Ident, "Null"))
    WriteValue(vaNull);
  else if (SameText(Ident, "nil"))
    WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteString(const String& Value) {
  // Up to 255 bytes fits the one-byte length of vaString; longer strings use vaLString with a
  // four-byte length.
  if (Value.size() <= 255) {
    WriteValue(vaString);
    WriteStr(Value);
    return;
  }
  if (Value.size() > 0x7FFFFFFF) throw EWriteError("String too long");
  WriteValue(vaLString);
  Byte n[4];
  le::StoreU32(n, static_cast<uint32_t>(Value.size()));
  WriteRaw(n, 4);
  WriteRaw(Value.data(), Value.size());
}

void TWriter::WriteWideString(const WideString& Value) {
  // This limit keeps the byte count, two per UTF-16 unit, within the signed 32-bit range that
  // ReadCount accepts.
  if (Value.size() > 0x3FFFFFFF) throw EWriteError("String too long");
  WriteValue(vaWString);
  Byte n[4];
  le::StoreU32(n, static_cast<uint32_t>(Value.size()));
  WriteRaw(n, 4);
  for (char16_t c : Value) {
    Byte u[2];
    le::StoreU16(u, c);
    WriteRaw(u, 2);
  }
}

void TWriter::WriteUTF8String(const String& Utf8) {
  if (Utf8.size() > 0x7FFFFFFF) throw EWriteError("String too long");
  WriteValue(vaUTF8String);
  Byte n[4];
  le::StoreU32(n, static_cast<uint32_t>(Utf8.size()));
  WriteRaw(n, 4);
  WriteRaw(Utf8.data(), Utf8.size());
}

void TWriter::WriteStr(const String& Value) {
  // Short strings carry a one-byte length, so names, class names and property paths over 255 bytes
  // cannot be stored and fail here.
  if (Value.size() > 255) throw EWriteError("Name too long for the stream (" + IntToStr(Value.size()) + " > 255): " + Value.substr(0, 40) + "...");
  Byte n = static_cast<Byte>(Value.size());
  WriteRaw(&n, 1);
  WriteRaw(Value.data(), Value.size());
}

// ---------------------------------------------------------------------------------------------
// TReader

class TReader::DepthGuard {
 public:
  explicit DepthGuard(TReader* r) : r_(r) {
    // Counts nesting of components, property data, collections and skipped values. Past MaxDepth
    // it undoes its own increment before throwing, because the destructor does not run for an
    // object whose constructor threw.
    if (++r_->depth_ > MaxDepth) {
      --r_->depth_;
      throw EReadError("Stream nested more than " + IntToStr(MaxDepth) + " levels deep");
    }
  }
  ~DepthGuard() { --r_->depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  TReader* r_;
};

TReader::TReader(TStream* Stream, int BufSize) : TFiler(Stream, BufSize) {
  int64_t pos = Stream->Position();
  int64_t size = Stream->Size();
  // streamLeft_ counts the bytes not yet pulled into the buffer, so every length can be checked
  // against what the stream still holds before anything is allocated.
  streamLeft_ = size > pos ? size - pos : 0;
}

TReader::~TReader() {
  // Leave the stream just after what was consumed, so that what follows can be read.
  if (bufEnd_ > bufPos_) {
    try {
      stream_->Seek(-static_cast<int64_t>(bufEnd_ - bufPos_), soCurrent);
    } catch (...) {
      // A destructor cannot report it; the reading itself has already succeeded or raised,
      // and only the stream's position after the read is left where the buffer ended.
    }
  }
}

// Unread buffered bytes plus those still in the stream.
int64_t TReader::Remaining() const { return static_cast<int64_t>(bufEnd_ - bufPos_) + streamLeft_; }

size_t TReader::Fill(size_t Need) {
  size_t have = bufEnd_ - bufPos_;
  // Returns early when enough is buffered or the stream is done; the result may be less than Need,
  // and callers treat 0 as the end of the stream.
  if (have >= Need || streamLeft_ == 0) return have;
  if (bufPos_ > 0) {
    // Unread bytes are moved to the front so the free room at the end is as large as possible.
    // With a 16-byte buffer, bufPos_ 12 and bufEnd_ 16, the 4 unread bytes move down and 12 bytes
    // of room remain.
    std::memmove(buffer_.data(), buffer_.data() + bufPos_, have);
    bufPos_ = 0;
    bufEnd_ = have;
  }
  size_t room = buffer_.size() - bufEnd_;
  // Reads no more than the free room or the bytes the stream reported, whichever is smaller.
  int32_t want = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(room), streamLeft_));
  int32_t got = stream_->Read(buffer_.data() + bufEnd_, want);
  if (got < 0) got = 0;
  bufEnd_ += static_cast<size_t>(got);
  streamLeft_ -= got;
  if (got < want) streamLeft_ = 0;  // the stream was shorter than it said
  return bufEnd_ - bufPos_;
}

void TReader::Read(void* Buf, size_t Count) {
  Byte* p = static_cast<Byte*>(Buf);
  // Checking against Remaining first makes a truncated stream fail before any byte of this read is
  // consumed.
  if (static_cast<int64_t>(Count) > Remaining()) throw EReadError("Stream read error");
  while (Count > 0) {
    // Never asks for more than the buffer holds; a larger read is served by several fills.
    size_t have = Fill(std::min(Count, buffer_.size()));
    if (have == 0) throw EReadError("Stream read error");
    size_t n = std::min(have, Count);
    std::memcpy(p, buffer_.data() + bufPos_, n);
    bufPos_ += n;
    p += n;
    Count -= n;
  }
}

void TReader::DefineProperty(const String& Name, TReaderProc ReadData, TWriterProc, bool) {
  // Only the property that ReadProperty is looking for is read; clearing propName_ tells
  // ReadProperty that the owner claimed it.
  if (!propName_.empty() && ReadData && SameText(Name, propName_)) {
    propName_.clear();
    ReadData(this);
  }
}

void TReader::DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc, bool) {
  if (propName_.empty() || !ReadData || !SameText(Name, propName_)) return;
  propName_.clear();
  if (ReadValue() != vaBinary) PropValueError("Invalid property value");
  // ReadCount rejects a negative length, or one longer than what is left, before the memory stream
  // is sized.
  int32_t count = ReadCount("binary data", 1);
  TMemoryStream data;
  data.SetSize(count);
  if (count > 0) Read(data.Memory(), static_cast<size_t>(count));
  // The handler gets a memory stream of exactly count bytes positioned at 0, so it cannot read
  // into the data that follows.
  data.SetPosition(0);
  ReadData(&data);
}

void TReader::ReadSignature() {
  char sig[4];
  if (Remaining() < 4) throw EReadError("Invalid stream format: " + IntToStr(Remaining()) + " bytes, no signature");
  Read(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) throw EReadError("Invalid stream format: signature is not TPF0");
}

// Peeks without consuming, since bufPos_ is unchanged, so callers can choose a reader by tag and
// leave the tag for it.
TValueType TReader::NextValue() {
  if (Fill(1) == 0) throw EReadError("Stream read error: unexpected end of stream");
  Byte b = buffer_[bufPos_];
  if (b > kLastValueType) throw EReadError("Invalid value type " + IntToStr(b) + " in stream");
  return static_cast<TValueType>(b);
}

bool TReader::EndOfList() {
  if (Fill(1) == 0) throw EReadError("Stream read error: unexpected end of stream");
  // A zero byte ends a list; it is only inspected here and stays in the buffer.
  return buffer_[bufPos_] == vaNull;
}

TValueType TReader::ReadValue() {
  TValueType v = NextValue();
  ++bufPos_;
  return v;
}

void TReader::CheckValue(TValueType Value) {
  TValueType v = ReadValue();
  if (v != Value)
    throw EReadError(String("Invalid stream format: expected ") + ValueTypeName(Value) + ", found " + ValueTypeName(v));
}

int32_t TReader::ReadCount(const char* what, int64_t unitSize) {
  Byte b[4];
  Read(b, 4);
  int32_t count = le::LoadI32(b);
  // Example: a wide string of 10 units needs 20 bytes; with 15 bytes left, it is rejected before a
  // buffer of that size is made.
  if (count < 0 || static_cast<int64_t>(count) * unitSize > Remaining())
    throw EReadError(String("Invalid stream format: ") + what + " of " + IntToStr(count) + " units of " +
                     IntToStr(unitSize) + " bytes with " + IntToStr(Remaining()) + " bytes left");
  return count;
}

void TReader::SkipValue() {
  // Skips one value of any type. Lists and collections recurse under the depth guard, so a deeply
  // nested stream raises an error instead of recursing further.
  DepthGuard guard(this);
  Byte b[10];
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      return;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8:
      Read(b, 1);
      return;
    case vaInt16:
      Read(b, 2);
      return;
    case vaInt32:
    case vaSingle:
      Read(b, 4);
      return;
    case vaInt64:
    case vaCurrency:
    case vaDate:
      Read(b, 8);
      return;
    case vaExtended:
      Read(b, 10);
      return;
    case vaString:
    case vaIdent:
      ReadStr();
      return;
    case vaBinary:
    case vaLString:
    case vaUTF8String: {
      int32_t n = ReadCount("string", 1);
      String skip(static_cast<size_t>(n), '\0');
      if (n) Read(skip.data(), skip.size());
      return;
    }
    case vaWString: {
      int32_t n = ReadCount("wide string", 2);
      String skip(static_cast<size_t>(n) * 2, '\0');
      if (n) Read(skip.data(), skip.size());
      return;
    }
    case vaSet:
      // A set is a run of short strings ended by an empty one.
      while (!ReadStr().empty()) {
      }
      return;
    case vaCollection:
      while (!EndOfList()) {
        TValueType v = NextValue();
        // A collection item may be preceded by an integer index, which is read and discarded; then
        // come its name and value pairs.
        if (v == vaInt8 || v == vaInt16 || v == vaInt32) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
}

int32_t TReader::ReadInteger() {
  Byte b[4];
  TValueType v = ReadValue();
  switch (v) {
    case vaInt8:
      Read(b, 1);
      // The cast through int8_t sign-extends, so byte 0xFF reads as -1.
      return static_cast<int8_t>(b[0]);
    case vaInt16:
      Read(b, 2);
      return le::LoadI16(b);
    case vaInt32:
      Read(b, 4);
      return le::LoadI32(b);
    default:
      throw EReadError(String("Invalid property value: integer expected, found ") + ValueTypeName(v));
  }
}

int64_t TReader::ReadInt64() {
  // Only vaInt64 takes eight bytes; other tags go to ReadInteger, which also raises for anything
  // that is not an integer.
  if (NextValue() == vaInt64) {
    ReadValue();
    Byte b[8];
    Read(b, 8);
    return le::LoadI64(b);
  }
  return ReadInteger();
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v == vaTrue) return true;
  if (v == vaFalse) return false;
  throw EReadError(String("Invalid property value: Boolean expected, found ") + ValueTypeName(v));
}

char TReader::ReadChar() {
  String s = ReadString();
  if (s.size() != 1) throw EReadError("Invalid property value: one character expected, found " + IntToStr(s.size()));
  return s[0];
}

double TReader::ReadFloat() {
  Byte b[10];
  // Accepts any numeric tag, so a float property reads back whether it was stored as extended,
  // single, currency, date or an integer.
  switch (NextValue()) {
    case vaExtended:
      ReadValue();
      Read(b, 10);
      return ExtendedToDouble(b);
    case vaSingle:
      return ReadSingle();
    case vaCurrency:
      return ReadCurrency().ToDouble();
    case vaDate:
      return ReadDate();
    case vaInt64:
      return static_cast<double>(ReadInt64());
    default:
      return ReadInteger();
  }
}

float TReader::ReadSingle() {
  if (NextValue() != vaSingle) return static_cast<float>(ReadFloat());
  ReadValue();
  Byte b[4];
  Read(b, 4);
  return le::LoadF32(b);
}

Currency TReader::ReadCurrency() {
  if (NextValue() != vaCurrency) {
    // Integers count whole currency units, so 12 becomes the scaled value 120000. The bound check
    // keeps v * 10000 inside int64 before the multiplication.
    if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32 || NextValue() == vaInt64) {
      int64_t v = ReadInt64();
      if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) throw EReadError("Invalid property value: currency out of range");
      return Currency{v * 10000};
    }
    double d = ReadFloat();
    // The negated test also rejects NaN, for which every comparison is false.
    if (!(std::fabs(d) < 9.2e14)) throw EReadError("Invalid property value: currency out of range");
    return Currency::FromDouble(d);
  }
  ReadValue();
  Byte b[8];
  Read(b, 8);
  return Currency{le::LoadI64(b)};
}

TDateTime TReader::ReadDate() {
  if (NextValue() != vaDate) return ReadFloat();
  ReadValue();
  Byte b[8];
  Read(b, 8);
  return le::LoadF64(b);
}

String TReader::ReadIdent() {
  TValueType v = ReadValue();
  switch (v) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    case vaNull:
      return "Null";
    default:
      throw EReadError(String("Invalid property value: identifier expected, found ") + ValueTypeName(v));
  }
}

String TReader::ReadString() {
  TValueType v = NextValue();
  // Wide and UTF-8 text are converted to the ANSI string type; vaString and vaLString bytes are
  // returned as stored.
  if (v == vaWString) return WideToAnsi(ReadWideString());
  ReadValue();
  switch (v) {
    case vaString:
      return ReadStr();
    case vaLString:
    case vaUTF8String: {
      int32_t n = ReadCount("string", 1);
      String s(static_cast<size_t>(n), '\0');
      if (n) Read(s.data(), s.size());
      return v == vaUTF8String ? WideToAnsi(Utf8ToWide(s)) : s;
    }
    default:
      throw EReadError(String("Invalid property value: string expected, found ") + ValueTypeName(v));
  }
}

WideString TReader::ReadWideString() {
  TValueType v = NextValue();
  if (v != vaWString) {
    if (v == vaUTF8String) {
      ReadValue();
      int32_t n = ReadCount("string", 1);
      String s(static_cast<size_t>(n), '\0');
      if (n) Read(s.data(), s.size());
      return Utf8ToWide(s);
    }
    // Any other tag goes through ReadString, which raises on non-strings, and the result is
    // widened.
    return AnsiToWide(ReadString());
  }
  ReadValue();
  int32_t n = ReadCount("wide string", 2);
  std::vector<Byte> bytes(static_cast<size_t>(n) * 2);
  if (n) Read(bytes.data(), bytes.size());
  WideString w(static_cast<size_t>(n), u'\0');
  // Each UTF-16 unit is decoded from two little-endian bytes.
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<char16_t>(le::LoadU16(bytes.data() + 2 * i));
  return w;
}

String TReader::ReadStr() {
  Byte n;
  Read(&n, 1);
  String s(n, '\0');
  if (n) Read(s.data(), n);
  return s;
}

void TReader::ReadPrefix(TFilerFlags& Flags, int& ChildPos) {
  Flags = TFilerFlags();
  ChildPos = 0;
  if (Fill(1) == 0) throw EReadError("Stream read error: unexpected end of stream");
  Byte b = buffer_[bufPos_];
  // A byte without the high nibble set is the class name's length, so it stays in the buffer for
  // ReadStr.
  if ((b & 0xF0) != 0xF0) return;
  ++bufPos_;
  Flags = TFilerFlags::FromInt(b & 0x07);
  if (Flags.Contains(ffChildPos)) ChildPos = ReadInteger();
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  TComponent* result = nullptr;
  bool created = false;
  // Fixups and the loaded list belong to one root read, so anything left from an earlier call is
  // dropped.
  fixups_.clear();
  loaded_.clear();
  try {
    TFilerFlags flags;
    int childPos;
    ReadPrefix(flags, childPos);
    String className = ReadStr();
    String name = ReadStr();
    // With no Root given, the stored class is looked up and created without an owner. Otherwise
    // the caller's instance is filled, and the stored class name is not compared with it.
    if (!Root) {
      TClass cls = FindClass(className);
      if (!cls->InheritsFrom(TComponent::StaticClass())) throw EClassNotFound("Class " + className + " not found");
      if (!cls->CanCreateComponent()) throw EReadError("Cannot create an instance of " + className);
      result = cls->CreateComponent(nullptr);
      created = true;
    } else {
      result = Root;
    }
    root_ = result;
    lookupRoot_ = result;
    owner_ = result;
    // The root is listed first, so FinishLoaded calls its Loaded before those of the components
    // read under it.
    loaded_.push_back(result);
    result->IncludeState(csLoading);
    result->IncludeState(csReading);
    try {
      // A rejected name from SetName is reported as a read error.
      result->SetName(name);
    } catch (const EComponentError& e) {
      throw EReadError(e.Message());
    }
    result->ReadState(this);
    result->ExcludeState(csReading);
    FinishLoaded(true);
  } catch (...) {
    fixups_.clear();
    if (created) {
      loaded_.clear();
      delete result;
    } else {
      FinishLoaded(false);
    }
    throw;
  }
  return result;
}

void TReader::FinishLoaded(bool callLoaded) {
  std::vector<TComponent*> loaded;
  // The list is moved out before any Loaded runs, so the reader's own list stays empty whatever
  // those calls do.
  loaded.swap(loaded_);
  // csReading is cleared on every component before the first Loaded runs.
  for (TComponent* c : loaded) c->ExcludeState(csReading);
  if (!callLoaded) {
    for (TComponent* c : loaded) c->ExcludeState(csLoading);
    return;
  }
  for (TComponent* c : loaded) c->Loaded();
}

TComponent* TReader::ReadComponent(TComponent* Component) {
  DepthGuard guard(this);
  TFilerFlags flags;
  int childPos;
  ReadPrefix(flags, childPos);
  String className = ReadStr();
  String name = ReadStr();
  TComponent* result = Component;
  bool created = false;
  if (!result) {
    if (flags.Contains(ffInherited)) {
      // An inherited entry names a component that already exists under the current owner, so it is
      // looked up instead of created, and its name is left unchanged.
      result = owner_ ? owner_->FindComponent(name) : nullptr;
      if (!result) throw EReadError("Ancestor for '" + name + "' not found");
    } else {
      TClass cls = FindClass(className);
      if (!cls->InheritsFrom(TComponent::StaticClass())) throw EClassNotFound("Class " + className + " not found");
      if (!cls->CanCreateComponent()) throw EReadError("Cannot create an instance of " + className);
      result = cls->CreateComponent(owner_);
      created = true;
    }
  }
  try {
    result->IncludeState(csLoading);
    // A component can be reached more than once; it is listed once, so Loaded runs once for it.
    if (std::find(loaded_.begin(), loaded_.end(), result) == loaded_.end()) loaded_.push_back(result);
    if (!flags.Contains(ffInherited)) {
      try {
        result->SetName(name);
      } catch (const EComponentError& e) {
        throw EReadError(e.Message());
      }
    }
    // The parent is set before the properties are read, and only for components that take a
    // parent.
    if (parent_ && result->HasParent()) result->SetParentComponent(parent_);
    result->IncludeState(csReading);
    result->ReadState(this);
    result->ExcludeState(csReading);
    // A stored child position is applied only once the component is fully read and has a parent.
    if (flags.Contains(ffChildPos) && parent_) parent_->SetChildOrder(result, childPos);
  } catch (...) {
    if (created) {
      // Before a component created here is deleted, the pending references and loaded entries
      // inside it are dropped, so later steps do not reach the deleted object.
      ForgetObjectsUnder(result);
      delete result;
    }
    throw;
  }
  return result;
}

void TReader::ReadData(TComponent* Instance) {
  DepthGuard guard(this);
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
  {
    TSavedValue savedParent(parent_);
    TSavedValue savedOwner(owner_);
    parent_ = Instance->GetChildParent();
    owner_ = Instance->GetChildOwner();
    if (!owner_) owner_ = root_;
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  }
  // References are resolved only after the root's whole tree is read, so a property may name a
  // component stored later.
  if (Instance == root_) FixupReferences();
}

void TReader::PropValueError(const char* what) { throw EReadError(what); }

void TReader::ReadProperty(TPersistent* AInstance) {
  String path = ReadStr();
  // propDepth_ distinguishes nested calls, such as those for collection items, from the outermost
  // call, which alone adds the owner's name path to an error.
  ++propDepth_;
  try {
    if (path.empty()) throw EReadError("Invalid stream format: empty property name");
    TPersistent* instance = AInstance;
    TStrings* strings = nullptr;
    size_t start = 0;
    // Walks a dotted path. Every part but the last must be an object property holding a string
    // list or a persistent that is not a component. For example, "Font.Size" sets Size on the
    // object that Font returns.
    for (;;) {
      size_t dot = path.find('.', start);
      String part = path.substr(start, dot == String::npos ? String::npos : dot - start);
      bool last = dot == String::npos;
      if (strings) {
        // A string list stores its lines as the list "Strings".
        if (!last || !SameText(part, "Strings")) throw EReadError("Property " + part + " does not exist");
        ReadStringsValue(strings);
        break;
      }
      const TPropInfo* prop = instance->ClassType()->FindProperty(part);
      if (last) {
        if (prop) {
          ReadPropValue(instance, *prop);
        } else {
          // A name that is not published is offered to DefineProperties. A matching handler clears
          // propName_, so a name still set afterwards means nobody claimed it.
          propName_ = part;
          instance->DefineProperties(this);
          if (!propName_.empty()) {
            propName_.clear();
            throw EReadError("Property " + part + " does not exist");
          }
        }
        break;
      }
      if (!prop || prop->Kind != tkClass) throw EReadError("Property " + part + " does not exist");
      TObject* sub = prop->GetObject(instance);
      if (auto* s = dynamic_cast<TStrings*>(sub)) {
        strings = s;
      } else if (auto* p = dynamic_cast<TPersistent*>(sub); p && !dynamic_cast<TComponent*>(sub)) {
        instance = p;
      } else {
        throw EReadError("Property " + part + " has no sub-properties");
      }
      start = dot + 1;
    }
  } catch (const Exception& e) {
    --propDepth_;
    propName_.clear();
    // Nested calls and class-not-found errors pass through unchanged. The outermost call rethrows
    // any other error as EReadError, prefixed with the owner and path, for example "Error reading
    // Form1.Caption: ...".
    if (propDepth_ > 0 || dynamic_cast<const EClassNotFound*>(&e)) throw;
    String owner = AInstance->GetNamePath();
    if (owner.empty()) owner = AInstance->ClassName();
    throw EReadError("Error reading " + owner + "." + path + ": " + e.Message());
  }
  --propDepth_;
}

void TReader::ReadStringsValue(TStrings* Strings) {
  ReadListBegin();
  // Existing lines are cleared first, so the stream replaces the list; EndUpdate is called on both
  // the success and failure paths.
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    while (!EndOfList()) Strings->Add(ReadString());
    ReadListEnd();
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
  if (Prop.ReadOnly && Prop.Kind != tkClass) throw EReadError("Property " + Prop.Name + " is read-only");
  switch (Prop.Kind) {
    case tkInteger: {
      // An identifier is accepted only through the property's ident map; any other tag goes to
      // ReadInteger.
      if (NextValue() == vaIdent) {
        String ident = ReadIdent();
        int32_t v;
        if (!Prop.IdentMap || !IdentToInt(ident, v, *Prop.IdentMap))
          throw EReadError("Invalid property value: " + ident);
        Prop.SetOrd(Instance, v);
      } else {
        Prop.SetOrd(Instance, ReadInteger());
      }
      return;
    }
    case tkInt64:
      Prop.SetOrd(Instance, ReadInt64());
      return;
    case tkChar:
      // The unsigned char cast keeps codes above 127 positive.
      Prop.SetOrd(Instance, static_cast<unsigned char>(ReadChar()));
      return;
    case tkEnumeration: {
      String ident = ReadIdent();
      int64_t v = Prop.EnumInfo->ValueOf(ident);
      if (v < 0) throw EReadError("Invalid property value: " + ident + " is not a " + Prop.EnumInfo->TypeName);
      Prop.SetOrd(Instance, v);
      return;
    }
    case tkSet: {
      TValueType v = ReadValue();
      if (v != vaSet) throw EReadError(String("Invalid property value: set expected, found ") + ValueTypeName(v));
      int64_t mask = 0;
      for (String name = ReadStr(); !name.empty(); name = ReadStr()) {
        int64_t bit = Prop.EnumInfo->ValueOf(name);
        // Element positions of 32 and above are rejected, matching the 32 bits the writer encodes.
        if (bit < 0 || bit >= 32) throw EReadError("Invalid property value: " + name + " is not a " + Prop.EnumInfo->TypeName);
        mask |= int64_t{1} << bit;
      }
      Prop.SetOrd(Instance, mask);
      return;
    }
    case tkFloat:
      if (Prop.FloatType == ftCurr)
        Prop.SetCurr(Instance, ReadCurrency().Scaled);
      else if (Prop.FloatType == ftSingle)
        Prop.SetFloat(Instance, ReadSingle());
      else if (Prop.FloatType == ftTDateTime)
        Prop.SetFloat(Instance, ReadDate());
      else
        Prop.SetFloat(Instance, ReadFloat());
      return;
    case tkString:
    case tkLString:
      Prop.SetStr(Instance, ReadString());
      return;
    case tkWString:
      Prop.SetWStr(Instance, ReadWideString());
      return;
    case tkMethod: {
      TValueType v = NextValue();
      if (v == vaNil || v == vaNull) {
        ReadValue();
        Prop.ClearMethod(Instance);
        return;
      }
      String name = ReadIdent();
      if (!Prop.SetMethodByName(Instance, lookupRoot_, name))
        throw EReadError("Invalid property value: " + (lookupRoot_ ? lookupRoot_->ClassName() : String("the root")) +
                         " publishes no method " + name + " of this event's type");
      return;
    }
    case tkClass: {
      TValueType v = NextValue();
      bool isReference = Prop.PropClass && Prop.PropClass->InheritsFrom(TComponent::StaticClass());
      if (v == vaNil) {
        ReadValue();
        if (!Prop.SetObject) throw EReadError("Property " + Prop.Name + " is read-only");
        // vaNil clears the object or reference, but only through a property that has a setter.
        Prop.SetObject(Instance, nullptr);
        return;
      }
      if (v == vaIdent && isReference) {
        if (!Prop.SetObject) throw EReadError("Property " + Prop.Name + " is read-only");
        // A reference is not resolved yet: the instance, property and name are queued, and
        // FixupReferences applies them after the root is read.
        fixups_.push_back(Fixup{Instance, &Prop, ReadIdent()});
        return;
      }
      if (v == vaCollection) {
        // A collection is read into the object the property already holds, so the property needs
        // no setter.
        auto* collection = dynamic_cast<TCollection*>(Prop.GetObject(Instance));
        if (!collection) throw EReadError("Invalid property value: " + Prop.Name + " is not a collection");
        ReadValue();
        ReadCollection(collection);
        return;
      }
      throw EReadError(String("Invalid property value: ") + ValueTypeName(v) + " for " + Prop.Name);
    }
    default:
      throw EReadError("Property " + Prop.Name + " cannot be read");
  }
}

void TReader::ReadCollection(TCollection* Collection) {
  DepthGuard guard(this);
  Collection->BeginUpdate();
  try {
    // An empty list keeps the existing items. Otherwise pending fixups whose instance lies inside
    // the collection are dropped first, so no queued reference is left for an item that Clear
    // removes.
    if (!EndOfList()) {
      ForgetItemsOf(Collection);
      Collection->Clear();
    }
    while (!EndOfList()) {
      TValueType v = NextValue();
      // As in SkipValue, an item's leading index is read and discarded; each item is added fresh
      // and its properties are applied to it.
      if (v == vaInt8 || v == vaInt16 || v == vaInt32) ReadInteger();
      TCollectionItem* item = Collection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    Collection->EndUpdate();
    throw;
  }
  Collection->EndUpdate();
}

void TReader::ForgetItemsOf(TCollection* Collection) {
  std::erase_if(fixups_, [Collection](const Fixup& f) {
    // Walks the GetOwner chain of the fixup's instance up to the collection.
    for (TPersistent* p = f.Instance; p; p = p->GetOwner())
      if (p == Collection) return true;
    return false;
  });
}

void TReader::ForgetObjectsUnder(TComponent* Gone) {
  std::erase_if(fixups_, [Gone](const Fixup& f) { return IsUnder(f.Instance, Gone); });
  std::erase_if(loaded_, [Gone](TComponent* c) { return IsUnder(c, Gone); });
}

void TReader::FixupReferences() {
  std::vector<Fixup> fixups;
  fixups.swap(fixups_);
  for (const Fixup& f : fixups) {
    // References to components of roots not loaded stay nil, as the platform leaves them
    // pending until such a root appears.
    TComponent* target = FindNestedComponent(root_, f.Name);
    // A name that resolves to nothing leaves the property unchanged.
    if (target) f.Prop->SetObject(f.Instance, target);
  }
}

// ---------------------------------------------------------------------------------------------
// Stream helpers

TComponent* ReadComponent(TStream* Stream, TComponent* Instance) {
  TReader reader(Stream);
  // The reader's destructor seeks back over bytes that were buffered but not used, so the stream
  // is left just after the component.
  return reader.ReadRootComponent(Instance);
}

void WriteComponent(TStream* Stream, TComponent* Instance) { WriteDescendent(Stream, Instance, nullptr); }

void WriteDescendent(TStream* Stream, TComponent* Instance, TComponent* Ancestor) {
  TWriter writer(Stream);
  writer.WriteDescendent(Instance, Ancestor);
}

TComponent* FindNestedComponent(TComponent* Root, const String& NamePath) {
  if (!Root || NamePath.empty()) return nullptr;
  TComponent* current = nullptr;
  size_t start = 0;
  bool first = true;
  for (;;) {
    size_t dot = NamePath.find('.', start);
    String part = NamePath.substr(start, dot == String::npos ? String::npos : dot - start);
    if (first) {
      // The first part is searched among Root's components, then matched against "Owner" or Root's
      // own name, then passed to the registered global finder. For example, "Panel1.Button1" finds
      // Panel1 and then its component Button1.
      current = Root->FindComponent(part);
      if (!current && (SameText(part, "Owner") || (!Root->Name().empty() && SameText(part, Root->Name()))))
        current = Root;
      if (!current && GlobalFinder()) current = GlobalFinder()(part);
      first = false;
    } else {
      TComponent* next = current->FindComponent(part);
      // "Owner" in a later part keeps the current component.
      if (!next && SameText(part, "Owner")) next = current;
      current = next;
    }
    if (!current || dot == String::npos) return current;
    start = dot + 1;
  }
}

// Only one finder is kept: registering replaces the previous one, and unregistering leaves none,
// so only the local lookups remain.
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) { GlobalFinder() = std::move(Proc); }

void UnregisterFindGlobalComponentProc() { GlobalFinder() = nullptr; }
