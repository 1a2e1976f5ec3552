// Field definitions and fields: the typed view of one column of a dataset's active record.
//
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData) in the
// field type's native form:
//   ftString, ftFixedChar          String
//   ftWideString                   WideString
//   ftSmallint                     int16_t
//   ftInteger, ftAutoInc           int32_t
//   ftWord                         uint16_t
//   ftLargeint                     int64_t
//   ftBoolean                      int16_t (0 false, anything else true)
//   ftFloat, ftCurrency            double
//   ftBCD                          Currency
//   ftDate, ftTime, ftDateTime     TDateTime
//   blob types                     no buffer; read and written through CreateBlobStream
// A nil buffer asks GetFieldData only whether the value is present (not null) and makes
// SetFieldData store null.
//
// Text conversions follow the process locale (FormatSettings). A value that does not fit its
// field raises EDatabaseError naming the field; nothing is truncated silently.
#pragma once

#include <functional>
#include <vector>

#include "rtl/classes.h"
#include "rtl/types.h"
#include "rtl/sysutils.h"
#include "rtl/variant.h"
#include "vcl/component.h"

class TDataSet;
class TField;

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet
};
extern const TEnumInfo TFieldTypeInfo;
// The runtime's name of a field type ("String", "Integer" ...), for messages.
String FieldTypeName(TFieldType t);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
extern const TEnumInfo TFieldKindInfo;

// TAlignment comes from the runtime (rtl/types.h), shared with the controls and the cells.
extern const TEnumInfo TAlignmentInfo;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Raises EDatabaseError with Message, prefixed by "Name: " when Component has a name.
[[noreturn]] void DatabaseError(const String& Message, TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const String& Message, std::initializer_list<TVarRec> Args,
                                   TComponent* Component = nullptr);

// The description of one physical column, from which a dataset makes its default fields.
class TFieldDef {
 public:
  TFieldDef(String Name, TFieldType DataType, int Size, bool Required, int FieldNo)
      : name_(std::move(Name)), dataType_(DataType), size_(Size), required_(Required), fieldNo_(FieldNo) {}
  const String& Name() const { return name_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }
  void SetRequired(bool Value) { required_ = Value; }
  int FieldNo() const { return fieldNo_; }
  // Columns the dataset fills itself (auto-increment keys): their fields are read-only.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  // Makes the field of this definition for Owner's dataset.
  TField* CreateField(TComponent* Owner, TDataSet* DataSet) const;

 private:
  String name_;
  TFieldType dataType_;
  int size_;
  bool required_;
  int fieldNo_;
  bool readOnly_ = false;
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(defs_.size()); }
  TFieldDef& Items(int Index) { return defs_.at(static_cast<size_t>(Index)); }
  const TFieldDef& Items(int Index) const { return defs_.at(static_cast<size_t>(Index)); }
  // Adds a definition numbered after the last; a duplicate name raises EDatabaseError.
  TFieldDef& Add(const String& Name, TFieldType DataType, int Size = 0, bool Required = false);
  void Clear() { defs_.clear(); }
  // Index of the definition of that name (without regard to case), or -1.
  int IndexOf(const String& Name) const;
  const TFieldDef* Find(const String& Name) const;

 private:
  std::vector<TFieldDef> defs_;
};

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const String& Text)>;

class TField : public TComponent {
  KUV_CLASS(TField, TComponent)
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  static void Publish(TPublisher<TField>& p);

  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field to Value's field list (and removes it from the old one's).
  void SetDataSet(TDataSet* Value);
  const String& FieldName() const { return fieldName_; }
  void SetFieldName(const String& Value) { fieldName_ = Value; }
  int FieldNo() const { return fieldNo_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind Value) { fieldKind_ = Value; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int Value) { size_ = Value; }
  // DisplayLabel when set, else the field name.
  String DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const String& Value) { displayLabel_ = Value; }
  String DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int Value) { displayWidth_ = Value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value) { alignment_ = Value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  bool Required() const { return required_; }
  void SetRequired(bool Value) { required_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value) { visible_ = Value; }
  int Index() const;
  bool IsBlob() const;
  // Whether the field may be written now: not read-only, a data or lookup field, and the
  // dataset allows modification.
  bool CanModify() const;

  // Lookup fields: the value is LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this dataset's KeyFields.
  const String& KeyFields() const { return keyFields_; }
  void SetKeyFields(const String& Value) { keyFields_ = Value; }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* Value);
  const String& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const String& Value) { lookupKeyFields_ = Value; }
  const String& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const String& Value) { lookupResultField_ = Value; }
  bool Lookup() const { return fieldKind_ == fkLookup; }

  bool IsNull() const;
  void Clear();
  String AsString() const { return fieldKind_ == fkLookup ? VarToStr(LookupValue()) : GetAsString(); }
  void SetAsString(const String& Value) {
    if (fieldKind_ == fkLookup)
      SetLookupValue(Value.empty() ? Variant::Null() : Variant(Value));
    else
      SetAsStringValue(Value);
  }
  int32_t AsInteger() const { return fieldKind_ == fkLookup ? VarAsInteger(LookupValue()) : GetAsInteger(); }
  void SetAsInteger(int32_t Value) { SetAsIntegerValue(Value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t Value) { SetAsLargeIntValue(Value); }
  double AsFloat() const { return fieldKind_ == fkLookup ? VarAsDouble(LookupValue()) : GetAsFloat(); }
  void SetAsFloat(double Value) { SetAsFloatValue(Value); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(Currency Value) { SetAsCurrencyValue(Value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetAsDateTimeValue(Value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value) { SetAsBooleanValue(Value); }
  Variant AsVariant() const { return fieldKind_ == fkLookup ? LookupValue() : GetAsVariant(); }
  void SetAsVariant(const Variant& Value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& Value) { SetAsVariant(Value); }
  // The text to edit (OnGetText with DisplayText false, else the plain text).
  String Text() const;
  // Goes through OnSetText when assigned, else the field's own text conversion.
  void SetText(const String& Value);
  // The text to show (OnGetText with DisplayText true, else the formatted text).
  String DisplayText() const;

  // Reads the native value; false when the value is null. Buffer may be nil.
  bool GetData(void* Buffer) const;
  // Writes the native value (nil: null) after checking state, read-only and OnValidate.
  void SetData(const void* Buffer);
  // Raises OnValidate (the value about to be written is readable through the field meanwhile).
  virtual void Validate(const void* Buffer);
  void FocusControl();

  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

 protected:
  friend class TDataSet;
  friend class TFieldDef;
  void SetDataType(TFieldType Value) { dataType_ = Value; }
  void SetFieldNo(int Value) { fieldNo_ = Value; }
  // The native value of type T: the one being validated while OnValidate runs, else the
  // record's (T{} for null).
  template <class T>
  T NativeValue() const {
    if (const void* v = validating_) return v == this ? T{} : *static_cast<const T*>(v);
    T x{};
    GetData(&x);
    return x;
  }
  // Writes a text of either string kind, refusing one of more than Size characters; empty is
  // null.
  template <class S>
  void SetStringData(const S& Value) {
    if (size_ > 0 && Value.size() > static_cast<size_t>(size_)) CheckTextLength(Value);
    SetData(Value.empty() ? nullptr : &Value);
  }
  // Size counts characters: bytes in a single-byte code page, code points under 65001.
  void CheckTextLength(const String& Value) const;
  void CheckTextLength(const WideString& Value) const;
  [[noreturn]] void TextTooLong(int Length) const;

  virtual String GetAsString() const;
  virtual void SetAsStringValue(const String& Value);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(int32_t Value);
  virtual int64_t GetAsLargeInt() const { return GetAsInteger(); }
  virtual void SetAsLargeIntValue(int64_t Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double Value);
  virtual Currency GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
  virtual void SetAsCurrencyValue(Currency Value) { SetAsFloatValue(Value.ToDouble()); }
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool Value);
  virtual Variant GetAsVariant() const;
  virtual void SetVarValue(const Variant& Value);
  // The field's text for display or for editing, without the OnGetText event.
  virtual String GetText(bool DisplayText) const { (void)DisplayText; return GetAsString(); }
  [[noreturn]] void AccessError(const char* TypeName) const;
  // Raises the "not valid for field" error for a text that does not convert.
  [[noreturn]] void ConvertError(const char* Message, const String& Value) const;

 private:
  Variant LookupValue() const;
  void SetLookupValue(const Variant& Value);

  TDataSet* dataSet_ = nullptr;
  String fieldName_;
  int fieldNo_ = 0;
  TFieldKind fieldKind_ = fkData;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  String displayLabel_;
  int displayWidth_ = 0;
  TAlignment alignment_ = taLeftJustify;
  bool readOnly_ = false;
  bool required_ = false;
  bool visible_ = true;
  String keyFields_;
  TDataSet* lookupDataSet_ = nullptr;
  String lookupKeyFields_;
  String lookupResultField_;
  mutable const void* validating_ = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
};

class TStringField : public TField {
  KUV_CLASS(TStringField, TField)
 public:
  explicit TStringField(TComponent* AOwner);

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  void SetAsIntegerValue(int32_t Value) override { SetAsStringValue(IntToStr(Value)); }
  void SetAsFloatValue(double Value) override { SetAsStringValue(FloatToStr(Value)); }
  void SetAsBooleanValue(bool Value) override;
  void SetAsDateTimeValue(TDateTime Value) override { SetAsStringValue(DateTimeToStr(Value)); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
};

class TWideStringField : public TStringField {
  KUV_CLASS(TWideStringField, TStringField)
 public:
  explicit TWideStringField(TComponent* AOwner);
  WideString AsWideString() const;
  void SetAsWideString(const WideString& Value);

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
};

// Integers, floats and money: DisplayFormat and EditFormat are FormatFloat patterns.
class TNumericField : public TField {
  KUV_CLASS(TNumericField, TField)
 public:
  explicit TNumericField(TComponent* AOwner);
  static void Publish(TPublisher<TNumericField>& p);
  const String& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const String& Value) { displayFormat_ = Value; }
  const String& EditFormat() const { return editFormat_; }
  void SetEditFormat(const String& Value) { editFormat_ = Value; }

 private:
  String displayFormat_;
  String editFormat_;
};

class TIntegerField : public TNumericField {
  KUV_CLASS(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(TComponent* AOwner);
  int64_t MinValue() const { return minValue_; }
  int64_t MaxValue() const { return maxValue_; }

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsIntegerValue(int32_t Value) override { SetAsLargeIntValue(Value); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t Value) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  String GetText(bool DisplayText) const override;
  void SetRange(int64_t Min, int64_t Max) {
    minValue_ = Min;
    maxValue_ = Max;
  }

 private:
  int64_t minValue_ = INT32_MIN;
  int64_t maxValue_ = INT32_MAX;
};

class TSmallintField : public TIntegerField {
  KUV_CLASS(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(TComponent* AOwner);
};

class TWordField : public TIntegerField {
  KUV_CLASS(TWordField, TIntegerField)
 public:
  explicit TWordField(TComponent* AOwner);
};

class TAutoIncField : public TIntegerField {
  KUV_CLASS(TAutoIncField, TIntegerField)
 public:
  explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TIntegerField {
  KUV_CLASS(TLargeintField, TIntegerField)
 public:
  explicit TLargeintField(TComponent* AOwner);
};

class TFloatField : public TNumericField {
  KUV_CLASS(TFloatField, TNumericField)
 public:
  explicit TFloatField(TComponent* AOwner);
  static void Publish(TPublisher<TFloatField>& p);
  // Shown with the locale's currency format when true.
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool Value) { currency_ = Value; }
  int Precision() const { return precision_; }
  void SetPrecision(int Value) { precision_ = Value; }

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double Value) override;
  void SetAsIntegerValue(int32_t Value) override { SetAsFloatValue(Value); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  String GetText(bool DisplayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 15;
};

class TCurrencyField : public TFloatField {
  KUV_CLASS(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(TComponent* AOwner);

 protected:
  Variant GetAsVariant() const override;
};

// A fixed-point decimal held as Currency (four decimals).
class TBCDField : public TNumericField {
  KUV_CLASS(TBCDField, TNumericField)
 public:
  explicit TBCDField(TComponent* AOwner);
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool Value) { currency_ = Value; }

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  int32_t GetAsInteger() const override;
  double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
  void SetAsFloatValue(double Value) override;
  void SetAsIntegerValue(int32_t Value) override { SetAsCurrencyValue(Currency{int64_t{Value} * 10000}); }
  ::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(::Currency Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  String GetText(bool DisplayText) const override;

 private:
  bool currency_ = false;
};

// DisplayValues: the true text, ";" and the false text; empty for the default texts.
class TBooleanField : public TField {
  KUV_CLASS(TBooleanField, TField)
 public:
  explicit TBooleanField(TComponent* AOwner);
  static void Publish(TPublisher<TBooleanField>& p);
  const String& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const String& Value);

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool Value) override;
  int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsIntegerValue(int32_t Value) override { SetAsBooleanValue(Value != 0); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;

 private:
  String displayValues_;
  String trueText_, falseText_;
};

// Dates and times; DisplayFormat is a FormatDateTime pattern.
class TDateTimeField : public TField {
  KUV_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TComponent* AOwner);
  static void Publish(TPublisher<TDateTimeField>& p);
  const String& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const String& Value) { displayFormat_ = Value; }

 protected:
  String GetAsString() const override { return GetText(false); }
  void SetAsStringValue(const String& Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double Value) override { SetAsDateTimeValue(Value); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  String GetText(bool DisplayText) const override;

 private:
  String displayFormat_;
};

class TDateField : public TDateTimeField {
  KUV_CLASS(TDateField, TDateTimeField)
 public:
  explicit TDateField(TComponent* AOwner);
};

class TTimeField : public TDateTimeField {
  KUV_CLASS(TTimeField, TDateTimeField)
 public:
  explicit TTimeField(TComponent* AOwner);
};

class TBlobField : public TField {
  KUV_CLASS(TBlobField, TField)
 public:
  explicit TBlobField(TComponent* AOwner);
  // The blob's bytes / replaces them.
  String AsBytes() const;
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;
  bool Modified() const { return modified_; }
  void SetModified(bool Value) { modified_ = Value; }

 protected:
  String GetAsString() const override;
  void SetAsStringValue(const String& Value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& Value) override;
  String GetText(bool DisplayText) const override;

 private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
  KUV_CLASS(TMemoField, TBlobField)
 public:
  explicit TMemoField(TComponent* AOwner);

 protected:
  String GetText(bool DisplayText) const override;
};

// The field class a definition of that type makes (TStringField for ftString ...).
TClass DefaultFieldClass(TFieldType t);

// A dataset's fields, in index order. Does not own them: fields are components.
class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int Index) const { return fields_.at(static_cast<size_t>(Index)); }
  TField* operator[](int Index) const { return Fields(Index); }
  TField* FindField(const String& Name) const;
  TField* FieldByName(const String& Name) const;
  int IndexOf(const TField* Field) const;
  void Add(TField* Field) { fields_.push_back(Field); }
  void Remove(TField* Field);
  void Clear() { fields_.clear(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::vector<TField*> fields_;
};
