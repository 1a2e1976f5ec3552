// Form-file streaming: the binary component stream (signature "TPF0", value-type codes,
// properties by name, child components) written by TWriter and read by TReader, and the
// conversions between that binary form and the text form ("object Name: TClass ... end").
//
// Layout of one component in the binary form:
//   [prefix]  optional: one byte 0xF0 | filer flags, then (ffChildPos) an integer value
//   class     short string (length byte + bytes)
//   name      short string
//   props     { name (short string, dotted for sub-objects: "Font.Name"), value }*, vaNull
//   children  { component }*, vaNull
// A root component is preceded by the four bytes "TPF0". Integers take the shortest of
// vaInt8, vaInt16, vaInt32 (vaInt64 beyond); all numbers are little-endian.
//
// Readers of outside bytes: every length is checked against the bytes left in the stream,
// nesting is bounded, and every failure raises EReadError (EClassNotFound for an unknown
// class) naming what was expected and what was found. A component the reader created is
// destroyed again when reading it fails; the root too, when ReadRootComponent created it.
#pragma once

#include <functional>
#include <vector>

#include "rtl/classes.h"
#include "vcl/collection.h"
#include "vcl/component.h"

// The value-type codes of the binary form.
enum TValueType : Byte {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
};

enum TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = TSet<TFilerFlag>;

class TReader;
class TWriter;
class TStrings;
using TReaderProc = std::function<void(TReader* Reader)>;
using TWriterProc = std::function<void(TWriter* Writer)>;
using TStreamProc = std::function<void(TStream* Stream)>;

// The text form's syntax errors: "<what> expected on line N".
KUV_DECLARE_EXCEPTION(EParserError, Exception);

// What TReader and TWriter share: the stream, its buffer, the roots and the ancestor.
class TFiler : public TObject {
 public:
  TFiler(TStream* Stream, int BufSize);
  ~TFiler() override = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  // Stores a property that is not published: Name with a reader and a writer procedure.
  // HasData says whether the writer should store it (compare with Ancestor when set).
  virtual void DefineProperty(const String& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
  // The same for a block of bytes (vaBinary), handed over as a stream.
  virtual void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                                    bool HasData) = 0;

  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* Value) { root_ = Value; }
  TComponent* LookupRoot() const { return lookupRoot_; }
  // While writing a descendant, the corresponding object of the ancestor (nil otherwise).
  TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(TPersistent* Value) { ancestor_ = Value; }
  bool IgnoreChildren() const { return ignoreChildren_; }
  void SetIgnoreChildren(bool Value) { ignoreChildren_ = Value; }

 protected:
  TStream* stream_;
  std::vector<Byte> buffer_;
  size_t bufPos_ = 0;
  size_t bufEnd_ = 0;
  TComponent* root_ = nullptr;
  TComponent* lookupRoot_ = nullptr;
  TPersistent* ancestor_ = nullptr;
  bool ignoreChildren_ = false;
};

// Writes components and values in the binary form. The buffer reaches the stream at
// FlushBuffer, at the end of WriteRootComponent/WriteDescendent, and on destruction.
class TWriter : public TFiler {
 public:
  explicit TWriter(TStream* Stream, int BufSize = 4096);
  ~TWriter() override;

  void DefineProperty(const String& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  void FlushBuffer();
  void Write(const void* Buf, size_t Count);

  void WriteSignature();
  // Root with the signature; no ancestor.
  void WriteRootComponent(TComponent* Root);
  // Root with the signature, storing only what differs from AAncestor (nil: everything).
  void WriteDescendent(TComponent* Root, TComponent* AAncestor);
  void WriteComponent(TComponent* Component);
  // Prefix, class, name, properties and children of Instance (TComponent::WriteState).
  void WriteData(TComponent* Instance);
  void WriteProperties(TPersistent* Instance);
  void WritePrefix(TFilerFlags Flags, int ChildPos);

  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteInteger(int32_t Value);
  void WriteInteger(int64_t Value);
  void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
  void WriteChar(char Value);
  void WriteFloat(double Value);
  void WriteSingle(float Value);
  void WriteCurrency(Currency Value);
  void WriteDate(TDateTime Value);
  void WriteIdent(const String& Ident);
  // vaString up to 255 bytes, vaLString beyond.
  void WriteString(const String& Value);
  void WriteWideString(const WideString& Value);
  void WriteUTF8String(const String& Utf8);
  // A short string without value type (names); raises EWriteError beyond 255 bytes.
  void WriteStr(const String& Value);
  void WriteCollection(TCollection* Value);
  void WriteBinaryData(const void* Data, size_t Count);

 private:
  void WritePropName(const String& Name);
  void WriteProperty(TPersistent* Instance, const TPropInfo& Prop);
  void WriteSubObject(TPersistent* Instance, const TPropInfo& Prop, TObject* Value, TObject* AncestorValue);
  String ComponentReference(TComponent* Component) const;
  void WriteRaw(const void* Buf, size_t Count);

  TComponent* rootAncestor_ = nullptr;
  String propPath_;
};

// Reads components and values of the binary form. On destruction the stream is left just
// after the last byte the reader consumed.
class TReader : public TFiler {
 public:
  explicit TReader(TStream* Stream, int BufSize = 4096);
  ~TReader() override;

  void DefineProperty(const String& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) override;
  void DefineBinaryProperty(const String& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;

  // Raises EReadError "Stream read error" when fewer than Count bytes are left.
  void Read(void* Buf, size_t Count);
  // Bytes left in the stream (buffered ones included).
  int64_t Remaining() const;

  void ReadSignature();
  // Reads a whole root: creates it from the class registry when Root is nil (no owner),
  // reads its properties and children, fixes up component references and calls Loaded on
  // every component read.
  TComponent* ReadRootComponent(TComponent* Root);
  // Reads one component (its header, properties and children) into Component, or into a new
  // one owned by Owner() when Component is nil.
  TComponent* ReadComponent(TComponent* Component);
  void ReadData(TComponent* Instance);
  void ReadPrefix(TFilerFlags& Flags, int& ChildPos);
  void ReadProperty(TPersistent* AInstance);

  TValueType NextValue();
  TValueType ReadValue();
  void CheckValue(TValueType Value);
  // Whether the next byte is vaNull (a component prefix byte is not a value type).
  bool EndOfList();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  // Skips one value of any type.
  void SkipValue();

  int32_t ReadInteger();
  int64_t ReadInt64();
  bool ReadBoolean();
  char ReadChar();
  double ReadFloat();
  float ReadSingle();
  Currency ReadCurrency();
  TDateTime ReadDate();
  // Identifiers; also True, False, nil and Null for those value types.
  String ReadIdent();
  // Any string value, wide and UTF-8 ones converted to the ANSI code page.
  String ReadString();
  WideString ReadWideString();
  // A short string without value type.
  String ReadStr();
  // Reads a collection's items (after its vaCollection) into Collection, replacing its items.
  void ReadCollection(TCollection* Collection);

  TComponent* Owner() const { return owner_; }
  void SetOwner(TComponent* Value) { owner_ = Value; }
  TComponent* Parent() const { return parent_; }
  void SetParent(TComponent* Value) { parent_ = Value; }

  // Nesting of components, lists and collections the reader accepts.
  static constexpr int MaxDepth = 200;

 private:
  struct Fixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    String Name;
  };
  class DepthGuard;

  size_t Fill(size_t Need);
  void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop);
  void ReadStringsValue(TStrings* Strings);
  [[noreturn]] void PropValueError(const char* what);
  int32_t ReadCount(const char* what, int64_t unitSize);
  void FixupReferences();
  void ForgetObjectsUnder(TComponent* Gone);
  void ForgetItemsOf(TCollection* Collection);
  void FinishLoaded(bool callLoaded);

  int64_t streamLeft_ = 0;
  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  String propName_;
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> loaded_;
  int depth_ = 0;
  int propDepth_ = 0;
};

// The stream forms of TStream's ReadComponent, WriteComponent and WriteDescendent.
// ReadComponent reads a root into Instance (or into a new component of the stream's class
// when Instance is nil) and returns it.
TComponent* ReadComponent(TStream* Stream, TComponent* Instance);
void WriteComponent(TStream* Stream, TComponent* Instance);
void WriteDescendent(TStream* Stream, TComponent* Instance, TComponent* Ancestor);

// Finds the component a reference names: "Name" among Root's components (or Root itself by
// its own name or as "Owner"), "Other.Name" through the global look-up hook.
TComponent* FindNestedComponent(TComponent* Root, const String& NamePath);
// Roots that references to other roots ("Form2.Button1") are looked up in.
using TFindGlobalComponent = std::function<TComponent*(const String& Name)>;
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc();

// The binary form of one root (from the signature on) to the text form and back. Both read
// outside bytes: bad input raises EReadError (binary) or EParserError (text).
void ObjectBinaryToText(TStream* Input, TStream* Output);
void ObjectTextToBinary(TStream* Input, TStream* Output);
