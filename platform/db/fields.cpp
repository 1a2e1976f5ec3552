/*
 * Implements the field layer of a dataset: field definitions that create typed field objects, the
 * dataset's list of fields, and the TField hierarchy that converts a record value to and from
 * strings, numbers, dates, booleans, variants and blob streams. Most writes end in
 * TField::SetData, which checks the dataset's state and the read-only flag, runs OnValidate and
 * only then hands the buffer to the dataset's SetFieldData; reads go through GetData or
 * NativeValue. The base TField's typed getters and setters raise a type-mismatch error, and each
 * subclass overrides the ones its type supports. Lookup fields hold no value of their own: they
 * read and write their dataset's key field through a search in LookupDataSet. Text parsing tries
 * the locale's forms first, then falls back to money text with a currency symbol and to ISO dates.
 */
#include "db/fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "db/dataset.h"
#include "rtl/codepage.h"

using namespace dbconsts;

namespace {

// The currency symbols money text may carry: the locale's and the common ones ($, euro, pound,
// yen) as the ANSI code page in force writes them (a sign the page lacks is left out), longest
// first so that "US$" is tried before "$".
std::vector<String> CurrencySymbols() {
  std::vector<String> symbols;
  auto add = [&](const String& symbol) {
    // Empty strings and duplicates are skipped, so a locale whose currency string is one of the
    // common signs lists that sign once.
    if (!symbol.empty() && std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) symbols.push_back(symbol);
  };
  // The locale's symbol is trimmed because it may carry a blank; the list is built on every call,
  // so a change of locale applies to the next parse.
  add(Trim(FormatSettings().CurrencyString));
  for (const char16_t* sign : {u"$", u"\u20AC", u"\u00A3", u"\u00A5"}) {
    bool lacking = false;
    // WC_NO_BEST_FIT_CHARS keeps the conversion from substituting a look-alike character; lacking
    // is set when the code page has no form of the sign, and that sign is then left out.
    String ansi = WideToAnsiEx(WideString(sign), CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &lacking);
    if (!lacking) add(ansi);
  }
  // stable_sort keeps the original order among symbols of equal length, so the locale's symbol
  // stays ahead of a common sign of the same length.
  std::stable_sort(symbols.begin(), symbols.end(), [](const String& a, const String& b) { return a.size() > b.size(); });
  return symbols;
}

// Digits with the locale's decimal separator and thousand separators between groups of three
// ("1,234.50"), as plain number text ("1234.50"); false for anything else.
bool PlainAmount(const String& s, String& plain) {
  const TFormatSettings& fs = FormatSettings();
  // Only the first decimal separator splits the text; a second one lands in the fraction and fails
  // the digit test. With ',' for thousands and '.' for decimals, "1,234.50" gives whole "1,234"
  // and fraction "50".
  size_t point = s.find(fs.DecimalSeparator);
  String whole = s.substr(0, point), fraction = point == String::npos ? String() : s.substr(point + 1);
  auto digits = [](const String& t) { return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }); };
  // Either part may be empty ("12." or ".5"), but not both; "12." comes out as "12.".
  if (!digits(fraction) || (whole.empty() && fraction.empty())) return false;
  plain.clear();
  size_t start = 0;
  // Each pass takes the text up to the next thousand separator. For "1,234" the first group "1"
  // must be 1 to 3 digits, then "234" exactly three; "12,34" fails on "34" and ",123" on its empty
  // first group. Text with no separator is one ungrouped run of any length.
  for (bool first = true;; first = false) {
    size_t sep = whole.find(fs.ThousandSeparator, start);
    String group = whole.substr(start, sep == String::npos ? String::npos : sep - start);
    bool grouped = sep != String::npos || !first;
    if (!digits(group) || (grouped && (first ? group.empty() || group.size() > 3 : group.size() != 3))) return false;
    plain += group;
    if (sep == String::npos) break;
    start = sep + 1;
  }
  // The locale's decimal separator is kept as it is, not replaced by '.'.
  if (point != String::npos) plain += fs.DecimalSeparator + fraction;
  return true;
}

// The plain number text ("-1234.50") of an amount written with a currency symbol before or
// after it, with or without a blank: "$4.20", "4.20 \u20AC", "-$1,234.50", "$-4.20", "($4.20)".
// Without a symbol it is not money text.
bool MoneyNumberText(const String& text, String& number) {
  String s = Trim(text);
  bool negative = false;
  // Parentheses mark a negative amount only when something lies between them; a leading minus also
  // does, but the two are not combined: "-($4.20)" keeps its parentheses, no symbol is found at
  // either end, and the text is refused.
  if (s.size() > 2 && s.front() == '(' && s.back() == ')') {
    negative = true;
    s = Trim(s.substr(1, s.size() - 2));
  } else if (!s.empty() && s.front() == '-') {
    negative = true;
    s = TrimLeft(s.substr(1));
  }
  bool symbol = false;
  // Symbols are tried longest first and only the first match is removed, from the front or the
  // back; a symbol must leave something beside it, so "$" alone is refused.
  for (const String& c : CurrencySymbols()) {
    if (s.size() <= c.size()) continue;
    if (s.compare(0, c.size(), c) == 0) {
      s = TrimLeft(s.substr(c.size()));
      symbol = true;
    } else if (s.compare(s.size() - c.size(), c.size(), c) == 0) {
      s = TrimRight(s.substr(0, s.size() - c.size()));
      symbol = true;
    }
    if (symbol) break;
  }
  if (!symbol) return false;
  // A minus after a leading symbol ("$-4.20") also counts, but only once: "-$-4.20" keeps its
  // second minus and PlainAmount refuses it.
  if (!s.empty() && s.front() == '-' && !negative) {
    negative = true;
    s = s.substr(1);
  }
  if (!PlainAmount(s, number)) return false;
  // The minus goes in front of the plain number, so "($1,234.50)" ends as "-1234.50".
  if (negative) number.insert(number.begin(), '-');
  return true;
}

// Reads exactly count digits starting at p into out, advancing p past each one; a short run or a
// non-digit gives false. Four digits at most reach 9999, which fits a Word.
bool IsoDigits(const String& s, size_t& p, int count, Word& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++p) {
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
    out = static_cast<Word>(out * 10 + (s[p] - '0'));
  }
  return true;
}

// Reads an ISO 8601 date "2026-04-01" and, when WithTime, also a date with a time after a blank
// or "T": "2026-04-01 13:45", "2026-04-01T13:45:00", "2026-04-01 13:45:00.250".
bool TryIsoDateTime(const String& s, bool WithTime, TDateTime& value) {
  size_t p = 0;
  Word y, mo, d, h, mi, sec = 0, ms = 0;
  // Each part must have its full width: a four-digit year and two-digit month and day, so a
  // one-digit month is refused.
  if (!IsoDigits(s, p, 4, y) || p >= s.size() || s[p++] != '-' || !IsoDigits(s, p, 2, mo) || p >= s.size() ||
      s[p++] != '-' || !IsoDigits(s, p, 2, d))
    return false;
  TDateTime date, time = 0;
  // TryEncodeDate checks the calendar, so a month of 13 or a day past the month's end fails here.
  if (!TryEncodeDate(y, mo, d, date)) return false;
  if (p < s.size()) {
    // Anything after the date must be a time; a date-only parse (WithTime false) refuses it.
    if (!WithTime || (s[p] != ' ' && s[p] != 'T')) return false;
    ++p;
    if (!IsoDigits(s, p, 2, h) || p >= s.size() || s[p++] != ':' || !IsoDigits(s, p, 2, mi)) return false;
    // Seconds are optional, and a fraction is read only after seconds.
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!IsoDigits(s, p, 2, sec)) return false;
      if (p < s.size() && s[p] == '.') {
        ++p;
        size_t start = p;
        // Up to three fraction digits, weighted 100, 10 and 1 ms: ".25" gives 200 + 50 = 250. A
        // fourth digit ends the loop and is then refused by the end-of-text test below.
        for (Word scale = 100; p < s.size() && s[p] >= '0' && s[p] <= '9' && p - start < 3; ++p, scale /= 10)
          ms = static_cast<Word>(ms + (s[p] - '0') * scale);
        if (p == start) return false;
      }
    }
    // The whole text must be used, and TryEncodeTime must accept the hour, minute, second and
    // millisecond, or the parse fails.
    if (p != s.size() || !TryEncodeTime(h, mi, sec, ms, time)) return false;
  }
  // A TDateTime before day 0 holds its time as a fraction counted away from zero, so the time is
  // subtracted there: date -2 with time 0.25 gives -2.25.
  value = date >= 0 ? date + time : date - time;
  return true;
}

}  // namespace

// The names are in the order of their enum values; Publish uses them for the enum properties and
// FieldTypeName for messages.
const TEnumInfo TFieldTypeInfo{
    "TFieldType",
    {"ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency",
     "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo",
     "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
     "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet"}};
const TEnumInfo TFieldKindInfo{"TFieldKind", {"fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate"}};
const TEnumInfo TAlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};

// Drops the first two characters of the enum name, so ftInteger gives "Integer"; a name of two
// characters or fewer is returned whole.
String FieldTypeName(TFieldType t) {
  String n = TFieldTypeInfo.NameOf(t);
  return n.size() > 2 ? n.substr(2) : n;
}

// Always throws. A named component's name is put before the message ("Name: message"); a missing
// or unnamed component leaves the message bare.
void DatabaseError(const String& Message, TComponent* Component) {
  if (Component && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const String& Message, std::initializer_list<TVarRec> Args, TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

// ---- Field definitions ----

TFieldDef& TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
  // Names are compared with AnsiSameText, so a name that differs only in case counts as a
  // duplicate and raises. The new definition's field number is Count() + 1, counting from 1.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {Name});
  defs_.emplace_back(Name, DataType, Size, Required, Count() + 1);
  return defs_.back();
}

int TFieldDefs::IndexOf(const String& Name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (AnsiSameText(defs_[i].Name(), Name)) return static_cast<int>(i);
  return -1;
}

const TFieldDef* TFieldDefs::Find(const String& Name) const {
  int i = IndexOf(Name);
  return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

// Maps a data type to the field class made for it; several types share a class (both memo types
// use TMemoField, the binary and OLE types use TBlobField). ftUnknown, ftCursor, ftADT, ftArray,
// ftReference and ftDataSet have none and give nil.
TClass DefaultFieldClass(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: return TStringField::StaticClass();
    case ftWideString: return TWideStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftMemo: case ftFmtMemo: return TMemoField::StaticClass();
    case ftBlob: case ftGraphic: case ftTypedBinary: case ftBytes: case ftVarBytes:
    case ftParadoxOle: case ftDBaseOle: return TBlobField::StaticClass();
    default: return nullptr;
  }
}

TField* TFieldDef::CreateField(TComponent* Owner, TDataSet* DataSet) const {
  TClass cls = DefaultFieldClass(dataType_);
  // A type without a class raises here, before anything is created.
  if (!cls) DatabaseErrorFmt(SUnknownFieldType, {name_}, DataSet);
  auto* f = static_cast<TField*>(cls->CreateComponent(Owner));
  f->SetFieldName(name_);
  // The definition's type is set after construction and replaces the class's own, so ftFixedChar
  // makes a TStringField whose DataType is ftFixedChar.
  f->SetDataType(dataType_);
  // Size is copied for the string types and for the types IsBlob counts; any other type keeps the
  // size its constructor set.
  if (dataType_ == ftString || dataType_ == ftFixedChar || dataType_ == ftWideString || f->IsBlob())
    f->SetSize(size_);
  f->SetRequired(required_);
  if (readOnly_) f->SetReadOnly(true);
  // Attaching to the dataset comes last, once the field is set up, and adds it to the dataset's
  // field list.
  f->SetDataSet(DataSet);
  return f;
}

// ---- TFields ----

TField* TFields::FindField(const String& Name) const {
  // Case-insensitive; the first match wins, and nil means no field has that name.
  for (TField* f : fields_)
    if (AnsiSameText(f->FieldName(), Name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const String& Name) const {
  // Same search as FindField, but a missing name raises field-not-found instead of returning nil.
  TField* f = FindField(Name);
  if (!f) DatabaseErrorFmt(SFieldNotFound, {Name});
  return f;
}

int TFields::IndexOf(const TField* Field) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == Field) return static_cast<int>(i);
  return -1;
}

void TFields::Remove(TField* Field) {
  // Removing a field that is not in the list does nothing.
  int i = IndexOf(Field);
  if (i >= 0) fields_.erase(fields_.begin() + i);
}

// ---- TField ----

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// dataSet_ is cleared before the dataset's list drops the field. Setting the lookup dataset to nil
// also unregisters the free notification, so that dataset will not notify a destroyed field.
TField::~TField() {
  if (dataSet_) {
    TDataSet* ds = dataSet_;
    dataSet_ = nullptr;
    ds->fields_.Remove(this);
  }
  SetLookupDataSet(nullptr);
}

// DisplayWidth is bound to displayWidth_, not to DisplayWidth(), so what is stored is the width
// that was set (0 meaning derive it), not the derived width.
void TField::Publish(TPublisher<TField>& p) {
  p.EnumProp("Alignment", &TField::Alignment, &TField::SetAlignment, TAlignmentInfo).Default(taLeftJustify);
  p.StrProp("DisplayLabel", &TField::displayLabel_, &TField::SetDisplayLabel);
  p.IntProp("DisplayWidth", &TField::displayWidth_, &TField::SetDisplayWidth).Default(0);
  p.EnumProp("FieldKind", &TField::FieldKind, &TField::SetFieldKind, TFieldKindInfo).Default(fkData);
  p.StrProp("FieldName", &TField::FieldName, &TField::SetFieldName);
  p.StrProp("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
  p.ObjectProp("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
  p.StrProp("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
  p.StrProp("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
  p.BoolProp("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
  p.BoolProp("Required", &TField::Required, &TField::SetRequired).Default(false);
  p.IntProp("Size", &TField::Size, &TField::SetSize).Default(0);
  p.BoolProp("Visible", &TField::Visible, &TField::SetVisible).Default(true);
}

// Moves the field from the old dataset's list to the new one's; setting the same dataset again
// returns early, so repeating the call adds no second entry.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == dataSet_) return;
  if (dataSet_) dataSet_->fields_.Remove(this);
  dataSet_ = Value;
  if (dataSet_) dataSet_->fields_.Add(this);
}

// Keeps the free-notification registration in step with the pointer, so the removal of the current
// lookup dataset reaches Notification.
void TField::SetLookupDataSet(TDataSet* Value) {
  if (lookupDataSet_ == Value) return;
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
  lookupDataSet_ = Value;
  if (lookupDataSet_) lookupDataSet_->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The field's own dataset detaches its fields when it goes (they may be told of its
  // removal before that, while they are still in its list).
  if (Operation == opRemove && AComponent == lookupDataSet_) lookupDataSet_ = nullptr;
}

// An explicit width above 0 wins. Otherwise a string field of size 1 to 63 takes its size or its
// label's length, whichever is greater (size 5 with an 8-character label gives 8); size 0 or 64
// and up gives 20, booleans 5, every other type 10.
int TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  switch (dataType_) {
    case ftString: case ftFixedChar: case ftWideString: return size_ > 0 && size_ < 64 ? std::max<int>(size_, static_cast<int>(DisplayLabel().size())) : 20;
    case ftBoolean: return 5;
    default: return 10;
  }
}

// -1 while the field is not attached to a dataset.
int TField::Index() const { return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1; }

bool TField::IsBlob() const {
  switch (dataType_) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: return true;
    default: return false;
  }
}

// The field's flag, the dataset's activity and the dataset's own CanModify must all allow it;
// calculated, internal-calc and aggregate fields always answer false, while lookup fields may
// answer true because their writes go to the key field.
bool TField::CanModify() const {
  if (readOnly_ || !dataSet_ || !dataSet_->Active() || !dataSet_->CanModify()) return false;
  return fieldKind_ == fkData || fieldKind_ == fkLookup;
}

bool TField::GetData(void* Buffer) const {
  if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  if (validating_) {
    // OnValidate looks at the value being written (the field itself stands for null).
    return validating_ != this;
  }
  // IsNull passes a null Buffer and uses only the answer, present or not.
  return dataSet_->GetFieldData(const_cast<TField*>(this), Buffer);
}

void TField::SetData(const void* Buffer) {
  if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  // Writes are taken only in the edit, insert, set-key and new-value states; in any other state,
  // browse among them, not-editing is raised before the read-only check.
  TDataSetState s = dataSet_->State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsNewValue) DatabaseError(SNotEditing, dataSet_);
  if (readOnly_) DatabaseErrorFmt(SFieldReadOnly, {DisplayName()}, dataSet_);
  // OnValidate runs before the dataset is changed, so an exception from it leaves the stored value
  // as it was.
  Validate(Buffer);
  dataSet_->SetFieldData(this, Buffer);
}

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  // validating_ is reset on both the normal and the exception path, so a throwing handler does not
  // leave later GetData calls short-circuited.
  validating_ = Buffer ? Buffer : this;
  try {
    OnValidate(this);
  } catch (...) {
    validating_ = nullptr;
    throw;
  }
  validating_ = nullptr;
}

void TField::FocusControl() {
  if (!dataSet_) return;
  TField* f = this;
  // The event carries the address of a TField* local, which a data link receives as TField**, as
  // TGridDataLink::FocusControl declares.
  dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&f));
}

bool TField::IsNull() const {
  // A lookup field is null when the looked-up value is null, which includes a missing or null key
  // and a closed lookup dataset.
  if (fieldKind_ == fkLookup) return LookupValue().IsNull();
  if (IsBlob()) return !GetData(nullptr);
  return !GetData(nullptr);
}

void TField::Clear() {
  // Clearing a lookup field clears its key field instead.
  if (fieldKind_ == fkLookup) {
    SetLookupValue(Variant::Null());
    return;
  }
  SetData(nullptr);
}

void TField::AccessError(const char* TypeName) const {
  // The message names the field, the type asked for, and the field's own type through
  // FieldTypeName.
  DatabaseErrorFmt(SFieldTypeMismatch, {DisplayName(), TypeName, FieldTypeName(dataType_)});
}

void TField::ConvertError(const char* Message, const String& Value) const {
  DatabaseErrorFmt(Message, {Value, DisplayName()});
}

// The base accessors raise a type mismatch; subclasses override the ones their type supports. A
// lookup field reads its string and variant from the looked-up value.
String TField::GetAsString() const {
  if (fieldKind_ == fkLookup) return VarToStr(LookupValue());
  AccessError("String");
}
void TField::SetAsStringValue(const String&) { AccessError("String"); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int32_t) { AccessError("Integer"); }
void TField::SetAsLargeIntValue(int64_t Value) {
  // Values outside 32 bits are refused before narrowing: 2147483648 raises a Largeint mismatch
  // instead of wrapping into SetAsIntegerValue.
  if (Value < INT32_MIN || Value > INT32_MAX) AccessError("Largeint");
  SetAsIntegerValue(static_cast<int32_t>(Value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }

Variant TField::GetAsVariant() const {
  if (fieldKind_ == fkLookup) return LookupValue();
  AccessError("Variant");
}

void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& Value) {
  if (fieldKind_ == fkLookup) {
    SetLookupValue(Value);
    return;
  }
  // Null and empty variants clear the field and never reach the type's converter.
  if (Value.IsNull() || Value.IsEmpty()) {
    Clear();
    return;
  }
  try {
    SetVarValue(Value);
  } catch (const EVariantError&) {
    DatabaseErrorFmt(SFieldValueNotConvertible, {VarTypeName(Value.VType()), DisplayName()});
  } catch (const EConvertError&) {
    DatabaseErrorFmt(SFieldValueNotConvertible, {VarTypeName(Value.VType()), DisplayName()});
  }
}

// When OnGetText is set it alone gives the text, with false asking for edit text; a lookup field
// otherwise shows its looked-up value for both edit and display text.
String TField::Text() const {
  String s;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), s, false);
  else
    s = fieldKind_ == fkLookup ? VarToStr(LookupValue()) : GetText(false);
  return s;
}

String TField::DisplayText() const {
  String s;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), s, true);
  else
    s = fieldKind_ == fkLookup ? VarToStr(LookupValue()) : GetText(true);
  return s;
}

// OnSetText, when set, takes over all parsing; for a lookup field an empty text becomes null,
// which clears the key field.
void TField::SetText(const String& Value) {
  if (OnSetText)
    OnSetText(this, Value);
  else if (fieldKind_ == fkLookup)
    SetLookupValue(Value.empty() ? Variant::Null() : Variant(Value));
  else
    SetAsStringValue(Value);
}

// The key fields of this record's lookup, looked up in LookupDataSet.
Variant TField::LookupValue() const {
  // KeyFields is searched for as one field name. Any missing piece gives null rather than an
  // error: no dataset, no lookup dataset or a closed one, no such key field, or a null key.
  if (!dataSet_ || !lookupDataSet_ || !lookupDataSet_->Active()) return Variant::Null();
  TField* key = dataSet_->FindField(keyFields_);
  if (!key || key->IsNull()) return Variant::Null();
  // Searches LookupKeyFields for the key and returns LookupResultField of the record found.
  return lookupDataSet_->Lookup(lookupKeyFields_, key->AsVariant(), lookupResultField_);
}

// Sets the key field to the key of the lookup record whose result field shows Value.
void TField::SetLookupValue(const Variant& Value) {
  if (!dataSet_) return;
  // Unlike LookupValue, a missing key field raises here, through FieldByName.
  TField* key = dataSet_->FieldByName(keyFields_);
  // A null clears the key even while the lookup dataset is closed.
  if (Value.IsNull() || Value.IsEmpty()) {
    key->Clear();
    return;
  }
  if (!lookupDataSet_ || !lookupDataSet_->Active()) DatabaseError(SDataSetClosed, lookupDataSet_);
  // The reverse search: the result field is searched for the shown value, and the key fields of
  // that record become the new key.
  Variant k = lookupDataSet_->Lookup(lookupResultField_, Value, lookupKeyFields_);
  // A value that no lookup record shows is refused rather than clearing the key.
  if (k.IsNull()) DatabaseErrorFmt(SLookupValueNotFound, {VarToStr(Value), DisplayName()});
  key->SetAsVariant(k);
}

// ---- String fields ----

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  // A string field has size 20 until a definition or the Size property changes it.
  SetDataType(ftString);
  SetSize(20);
}

String TStringField::GetAsString() const { return NativeValue<String>(); }

void TStringField::SetAsStringValue(const String& Value) { SetStringData(Value); }

void TField::CheckTextLength(const String& Value) const {
  // The length checked is AnsiCharCount over the bytes; it is clamped to INT32_MAX only for the
  // message.
  const size_t n = AnsiCharCount(Value.data(), Value.size());
  if (n > static_cast<size_t>(size_)) TextTooLong(static_cast<int>(std::min<size_t>(n, INT32_MAX)));
}

void TField::CheckTextLength(const WideString& Value) const {
  TextTooLong(static_cast<int>(std::min<size_t>(Value.size(), INT32_MAX)));
}

void TField::TextTooLong(int Length) const {
  // The message gives the rejected length, the field's name and its size.
  DatabaseErrorFmt(SFieldValueTooLong, {Length, DisplayName(), size_}, dataSet_);
}

int32_t TStringField::GetAsInteger() const {
  int32_t v;
  String s = GetAsString();
  // The stored text is parsed; text that does not parse raises with that text in the message.
  if (!TryStrToInt(s, v)) ConvertError(SInvalidIntegerValue, s);
  return v;
}

double TStringField::GetAsFloat() const {
  double v;
  String s = GetAsString();
  if (!TryStrToFloat(s, v)) ConvertError(SInvalidFloatValue, s);
  return v;
}

bool TStringField::GetAsBoolean() const {
  String s = GetAsString();
  // Never raises: text starting with T or Y in either case is true, and anything else, empty text
  // included, is false.
  if (!s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y')) return true;
  return false;
}

TDateTime TStringField::GetAsDateTime() const {
  TDateTime d;
  String s = GetAsString();
  if (!TryStrToDateTime(s, d)) ConvertError(SInvalidDateTimeValue, s);
  return d;
}

// Stores the STextTrue or STextFalse text.
void TStringField::SetAsBooleanValue(bool Value) { SetAsStringValue(Value ? STextTrue : STextFalse); }

Variant TStringField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsString());
}

void TStringField::SetVarValue(const Variant& Value) {
  // A boolean variant goes through SetAsBooleanValue, so it is stored as that text; any other
  // variant is stored as VarToStr gives it.
  if (Value.VType() == varBoolean) {
    SetAsBooleanValue(Value.AsBoolean());
    return;
  }
  SetAsStringValue(VarToStr(Value));
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

WideString TWideStringField::AsWideString() const { return NativeValue<WideString>(); }

void TWideStringField::SetAsWideString(const WideString& Value) { SetStringData(Value); }

// String access converts between ANSI and wide text; AsWideString and the variant keep the wide
// form.
String TWideStringField::GetAsString() const { return WideToAnsi(AsWideString()); }
void TWideStringField::SetAsStringValue(const String& Value) { SetAsWideString(AnsiToWide(Value)); }

Variant TWideStringField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsWideString());
}

void TWideStringField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varBoolean) {
    SetAsBooleanValue(Value.AsBoolean());
    return;
  }
  SetAsWideString(VarToWideStr(Value));
}

// ---- Numeric fields ----

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

// Alignment is published again with right-justify as its default, matching the constructor.
void TNumericField::Publish(TPublisher<TNumericField>& p) {
  p.EnumProp("Alignment", &TField::Alignment, &TField::SetAlignment, TAlignmentInfo).Default(taRightJustify);
  p.StrProp("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
  p.StrProp("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  SetRange(INT16_MIN, INT16_MAX);
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  SetRange(0, UINT16_MAX);
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftLargeint);
  SetRange(INT64_MIN, INT64_MAX);
}

// Reads the stored value at the width of its data type and widens it to 64 bits; ftInteger and
// ftAutoInc use the 32-bit default case.
int64_t TIntegerField::GetAsLargeInt() const {
  switch (DataType()) {
    case ftSmallint: return NativeValue<int16_t>();
    case ftWord: return NativeValue<uint16_t>();
    case ftLargeint: return NativeValue<int64_t>();
    default: return NativeValue<int32_t>();
  }
}

int32_t TIntegerField::GetAsInteger() const {
  int64_t v = GetAsLargeInt();
  // A value outside 32 bits raises an Integer mismatch instead of being cut.
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<int32_t>(v);
}

void TIntegerField::SetAsLargeIntValue(int64_t Value) {
  // The range check runs before the narrowing casts below: a smallint refuses 40000 instead of
  // storing it wrapped to a negative number.
  if (Value < minValue_ || Value > maxValue_)
    DatabaseErrorFmt(SFieldRangeError, {IntToStr(Value), DisplayName(), IntToStr(minValue_), IntToStr(maxValue_)}, DataSet());
  switch (DataType()) {
    case ftSmallint: {
      int16_t x = static_cast<int16_t>(Value);
      SetData(&x);
      break;
    }
    case ftWord: {
      uint16_t x = static_cast<uint16_t>(Value);
      SetData(&x);
      break;
    }
    case ftLargeint: SetData(&Value); break;
    default: {
      int32_t x = static_cast<int32_t>(Value);
      SetData(&x);
    }
  }
}

void TIntegerField::SetAsFloatValue(double Value) {
  // Floats must be finite whole numbers inside the range: 3.0 becomes 3, while 2.5 or NaN raise a
  // range error.
  if (!std::isfinite(Value) || Value != std::floor(Value) || Value < static_cast<double>(minValue_) ||
      Value > static_cast<double>(maxValue_))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(Value), DisplayName(), IntToStr(minValue_), IntToStr(maxValue_)}, DataSet());
  SetAsLargeIntValue(static_cast<int64_t>(Value));
}

String TIntegerField::GetAsString() const { return IsNull() ? String() : IntToStr(GetAsLargeInt()); }

String TIntegerField::GetText(bool DisplayText) const {
  if (IsNull()) return String();
  int64_t v = GetAsLargeInt();
  // Edit text uses EditFormat only, so that what the user edits reads back as the same value.
  const String& fmt = DisplayText ? DisplayFormat() : EditFormat();
  if (fmt.empty()) return IntToStr(v);
  return FormatFloat(fmt, static_cast<double>(v));
}

void TIntegerField::SetAsStringValue(const String& Value) {
  // Blanks around the number are ignored and a blank text clears the field; the error message
  // shows the text as given, untrimmed.
  String s = Trim(Value);
  if (s.empty()) {
    Clear();
    return;
  }
  int64_t v;
  // The text is parsed as 64-bit first and the range check comes after, so "70000" in a smallint
  // field gives a range error, not a parse error.
  if (!TryStrToInt64(s, v)) ConvertError(SInvalidIntegerValue, Value);
  SetAsLargeIntValue(v);
}

Variant TIntegerField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  int64_t v = GetAsLargeInt();
  // The variant type follows the data type: a smallint is 16-bit, a largeint a raw 64-bit variant,
  // and every other integer type, word and autoinc included, 32-bit.
  switch (DataType()) {
    case ftSmallint: return Variant(static_cast<int16_t>(v));
    case ftLargeint: {
      Variant r;
      Variant::FromRaw(varInt64, static_cast<uint64_t>(v), r);
      return r;
    }
    default: return Variant(static_cast<int32_t>(v));
  }
}

void TIntegerField::SetVarValue(const Variant& Value) {
  switch (Value.VType()) {
    case varOleStr: case varString: SetAsStringValue(VarToStr(Value)); return;
    // Int64 variants are taken from their raw payload, keeping all 64 bits; other numeric variants
    // go through double and SetAsFloatValue, so a fractional value is refused.
    case varInt64: SetAsLargeIntValue(static_cast<int64_t>(Value.RawPayload())); return;
    case varBoolean: SetAsLargeIntValue(Value.AsBoolean() ? 1 : 0); return;
    default: SetAsFloatValue(VarAsDouble(Value));
  }
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

void TFloatField::Publish(TPublisher<TFloatField>& p) {
  p.BoolProp("Currency", &TFloatField::IsCurrency, &TFloatField::SetCurrency).Default(false);
  p.IntProp("Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15);
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  // A currency field is a float field with the Currency flag on from the start; GetText and
  // SetAsStringValue branch on that flag.
  SetCurrency(true);
}

double TFloatField::GetAsFloat() const { return NativeValue<double>(); }

int32_t TFloatField::GetAsInteger() const {
  // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3; a result outside 32
  // bits raises.
  double d = std::round(GetAsFloat());
  if (d < INT32_MIN || d > INT32_MAX) AccessError("Integer");
  return static_cast<int32_t>(d);
}

void TFloatField::SetAsFloatValue(double Value) {
  // NaN and infinities are refused before anything is written.
  if (!std::isfinite(Value)) DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(Value), DisplayName()}, DataSet());
  SetData(&Value);
}

String TFloatField::GetAsString() const { return IsNull() ? String() : FloatToStr(GetAsFloat()); }

String TFloatField::GetText(bool DisplayText) const {
  if (IsNull()) return String();
  double v = GetAsFloat();
  // Edit text uses EditFormat only, so that what the user edits reads back as the same value.
  const String& fmt = DisplayText ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatFloat(fmt, v);
  // With no format, currency display text shows the locale symbol, while edit text has only fixed
  // digits with the locale's currency decimals: 1234.5 with two decimals is edited as 1234.50.
  if (currency_) {
    if (DisplayText) return FloatToStrF(v, ffCurrency, precision_, FormatSettings().CurrencyDecimals);
    return FloatToStrF(v, ffFixed, precision_, FormatSettings().CurrencyDecimals);
  }
  // Other floats use the general format with Precision significant digits.
  return FloatToStrF(v, ffGeneral, precision_, 0);
}

void TFloatField::SetAsStringValue(const String& Value) {
  String s = Trim(Value);
  if (s.empty()) {
    Clear();
    return;
  }
  double d;
  if (!TryStrToFloat(s, d)) {
    // Money text with a currency symbol (the currency field's own display text among it) is
    // read by currency and float fields alike; a currency field also takes a grouped amount
    // without a symbol. Thousand separators count only between groups of three, so that
    // "4.20 \u20AC" under a locale whose thousand separator is '.' is refused, not read as 420.
    String plain;
    bool read = MoneyNumberText(s, plain) && TryStrToFloat(plain, d);
    // For a currency field with ',' for thousands, "(1,234.50)" has no symbol, so MoneyNumberText
    // fails; the parentheses are then stripped, PlainAmount gives "1234.50", and the value is
    // negated to -1234.5. A plain float field refuses the same text.
    if (!read && currency_) {
      String amount = s;
      bool negative = amount.size() > 2 && amount.front() == '(' && amount.back() == ')';
      if (negative) amount = Trim(amount.substr(1, amount.size() - 2));
      if (!amount.empty() && amount.front() == '-' && !negative) {
        negative = true;
        amount = TrimLeft(amount.substr(1));
      }
      read = PlainAmount(amount, plain) && TryStrToFloat(plain, d);
      if (read && negative) d = -d;
    }
    if (!read) ConvertError(SInvalidFloatValue, Value);
  }
  // Every accepted form ends in SetAsFloatValue, which refuses a non-finite result.
  SetAsFloatValue(d);
}

Variant TFloatField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsFloat());
}

void TFloatField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varString || Value.VType() == varOleStr)
    SetAsStringValue(VarToStr(Value));
  else
    SetAsFloatValue(VarAsDouble(Value));
}

Variant TCurrencyField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  // The variant is a Currency made from the stored double.
  return Variant(Currency::FromDouble(GetAsFloat()));
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);
}

::Currency TBCDField::GetAsCurrency() const { return NativeValue<::Currency>(); }

void TBCDField::SetAsCurrencyValue(::Currency Value) { SetData(&Value); }

void TBCDField::SetAsFloatValue(double Value) {
  // A value that is not finite, or whose magnitude exceeds the bound, is refused before the
  // conversion to Currency.
  if (!std::isfinite(Value) || std::fabs(Value) > 922337203685477.0)
    DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(Value), DisplayName()}, DataSet());
  SetAsCurrencyValue(::Currency::FromDouble(Value));
}

int32_t TBCDField::GetAsInteger() const {
  double d = std::round(GetAsFloat());
  if (d < INT32_MIN || d > INT32_MAX) AccessError("Integer");
  return static_cast<int32_t>(d);
}

String TBCDField::GetAsString() const { return IsNull() ? String() : CurrToStr(GetAsCurrency()); }

String TBCDField::GetText(bool DisplayText) const {
  if (IsNull()) return String();
  ::Currency v = GetAsCurrency();
  // Edit text uses EditFormat only, so that what the user edits reads back as the same value.
  const String& fmt = DisplayText ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatCurr(fmt, v);
  // Display text uses the locale's symbol and decimals only when currency is set; edit text
  // without a format is the plain CurrToStr form, which TryStrToCurr reads back.
  if (currency_ && DisplayText) return CurrToStrF(v, ffCurrency, FormatSettings().CurrencyDecimals);
  return CurrToStr(v);
}

void TBCDField::SetAsStringValue(const String& Value) {
  String s = Trim(Value);
  if (s.empty()) {
    Clear();
    return;
  }
  ::Currency c;
  String plain;
  // Plain currency text is tried first, then money text with a symbol; unlike a currency float
  // field, a grouped amount without a symbol is not tried.
  if (!TryStrToCurr(s, c) && (!MoneyNumberText(s, plain) || !TryStrToCurr(plain, c)))
    ConvertError(SInvalidFloatValue, Value);
  SetAsCurrencyValue(c);
}

Variant TBCDField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsCurrency());
}

void TBCDField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varString || Value.VType() == varOleStr)
    SetAsStringValue(VarToStr(Value));
  else if (Value.VType() == varCurrency)
    SetAsCurrencyValue(Value.AsCurrency());
  else
    SetAsFloatValue(VarAsDouble(Value));
}

// ---- Boolean ----

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner), trueText_(STextTrue), falseText_(STextFalse) {
  SetDataType(ftBoolean);
}

void TBooleanField::Publish(TPublisher<TBooleanField>& p) {
  p.StrProp("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}

// Splits "Yes;No" at the first semicolon into the true and false texts; text without a semicolon
// becomes the true text and leaves the false text empty; an empty value restores STextTrue and
// STextFalse.
void TBooleanField::SetDisplayValues(const String& Value) {
  displayValues_ = Value;
  if (Value.empty()) {
    trueText_ = STextTrue;
    falseText_ = STextFalse;
    return;
  }
  size_t semi = Value.find(';');
  trueText_ = semi == String::npos ? Value : Value.substr(0, semi);
  falseText_ = semi == String::npos ? String() : Value.substr(semi + 1);
}

// Stored as a 16-bit value; any nonzero value reads as true, and writes store -1 and 0.
bool TBooleanField::GetAsBoolean() const { return NativeValue<int16_t>() != 0; }

void TBooleanField::SetAsBooleanValue(bool Value) {
  int16_t b = Value ? -1 : 0;
  SetData(&b);
}

String TBooleanField::GetAsString() const {
  if (IsNull()) return String();
  return GetAsBoolean() ? trueText_ : falseText_;
}

// Accepts the true or false text or a beginning of it, without regard to case.
void TBooleanField::SetAsStringValue(const String& Value) {
  // An empty value clears the field; the value is not trimmed first.
  if (Value.empty()) {
    Clear();
    return;
  }
  auto starts = [&](const String& text) {
    // A value matches a text that begins with it, ignoring case; an empty text never matches. With
    // "Yes;No", "y" matches only Yes and gives true.
    return !text.empty() && Value.size() <= text.size() && AnsiSameText(Value, text.substr(0, Value.size()));
  };
  bool t = starts(trueText_), f = starts(falseText_);
  // Both texts or neither matched. With "On;Off", "O" begins both and equals neither full text, so
  // it raises unless it equals a default text.
  if (t == f) {
    // Ambiguous or unknown: the full texts decide, then the default texts.
    if (AnsiSameText(Value, trueText_)) t = true, f = false;
    else if (AnsiSameText(Value, falseText_)) t = false, f = true;
    else if (AnsiSameText(Value, STextTrue)) t = true, f = false;
    else if (AnsiSameText(Value, STextFalse)) t = false, f = true;
    else ConvertError(SInvalidBoolValue, Value);
  }
  SetAsBooleanValue(t);
}

Variant TBooleanField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(GetAsBoolean());
}

void TBooleanField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varString || Value.VType() == varOleStr)
    SetAsStringValue(VarToStr(Value));
  else
    SetAsBooleanValue(VarAsBoolean(Value));
}

// ---- Dates and times ----

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

void TDateTimeField::Publish(TPublisher<TDateTimeField>& p) {
  p.StrProp("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}

TDateTime TDateTimeField::GetAsDateTime() const { return NativeValue<TDateTime>(); }

void TDateTimeField::SetAsDateTimeValue(TDateTime Value) {
  if (!std::isfinite(Value)) DatabaseErrorFmt(SInvalidDateTimeValue, {FloatToStr(Value), DisplayName()}, DataSet());
  // A date field keeps only whole days, cut toward zero; a time field keeps the size of the
  // fraction, so 1.75 and -1.75 both store 0.75.
  if (DataType() == ftDate) Value = std::trunc(Value);
  if (DataType() == ftTime) Value = std::fabs(Value - std::trunc(Value));
  SetData(&Value);
}

String TDateTimeField::GetText(bool DisplayText) const {
  if (IsNull()) return String();
  TDateTime v = GetAsDateTime();
  // Edit text ignores DisplayFormat and uses the locale's short date, the long time, or "c" for
  // the combined date and time.
  String fmt = DisplayText ? displayFormat_ : String();
  if (fmt.empty()) {
    switch (DataType()) {
      case ftDate: fmt = FormatSettings().ShortDateFormat; break;
      case ftTime: fmt = FormatSettings().LongTimeFormat; break;
      default: fmt = "c";
    }
  }
  return FormatDateTime(fmt, v);
}

void TDateTimeField::SetAsStringValue(const String& Value) {
  String s = Trim(Value);
  if (s.empty()) {
    Clear();
    return;
  }
  TDateTime d;
  // Each type tries the locale parser for its own kind first.
  bool ok = DataType() == ftDate   ? TryStrToDate(s, d)
            : DataType() == ftTime ? TryStrToTime(s, d)
                                   : TryStrToDateTime(s, d);
  // Dates are also read in ISO form, whatever the locale (a date field takes a date only).
  if (!ok && DataType() != ftTime) ok = TryIsoDateTime(s, DataType() == ftDateTime, d);
  if (!ok) ConvertError(SInvalidDateTimeValue, Value);
  // The parsed value still goes through SetAsDateTimeValue, so the truncation for date and time
  // fields applies.
  SetAsDateTimeValue(d);
}

Variant TDateTimeField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::Date(GetAsDateTime());
}

void TDateTimeField::SetVarValue(const Variant& Value) {
  if (Value.VType() == varString || Value.VType() == varOleStr)
    SetAsStringValue(VarToStr(Value));
  else
    SetAsDateTimeValue(VarAsDate(Value));
}

// ---- Blobs ----

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBlob);
  SetSize(0);
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

// Reads the whole blob through a read stream in 4096-byte chunks until Read returns 0 or less; a
// detached or null field gives empty text.
String TBlobField::AsBytes() const {
  String s;
  if (!DataSet() || IsNull()) return s;
  std::unique_ptr<TStream> st(DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  char buf[4096];
  for (;;) {
    int32_t n = st->Read(buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

void TBlobField::LoadFromStream(TStream* Stream) {
  // Copies Stream into the blob through a write stream the dataset creates; that stream is
  // destroyed when this returns.
  std::unique_ptr<TStream> st(DataSet()->CreateBlobStream(this, bmWrite));
  st->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream* Stream) const {
  String s = AsBytes();
  Stream->WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

// A blob's string is its raw bytes, with no code-page conversion.
String TBlobField::GetAsString() const { return AsBytes(); }

void TBlobField::SetAsStringValue(const String& Value) {
  if (!DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  // The write stream is opened even for an empty value, and nothing is written then.
  std::unique_ptr<TStream> st(DataSet()->CreateBlobStream(this, bmWrite));
  if (!Value.empty()) st->WriteBuffer(Value.data(), static_cast<int64_t>(Value.size()));
}

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsBytes());
}

// Variants are written as their VarToStr text.
void TBlobField::SetVarValue(const Variant& Value) { SetAsStringValue(VarToStr(Value)); }

String TBlobField::GetText(bool DisplayText) const {
  (void)DisplayText;
  // Display and edit text are both a placeholder: lowercase when null, uppercase when there is
  // data.
  return IsNull() ? "(blob)" : "(BLOB)";
}

String TMemoField::GetText(bool DisplayText) const {
  // A memo's display text is a placeholder with the same case rule as a blob's, but its edit text
  // is the memo's contents.
  if (DisplayText) return IsNull() ? "(memo)" : "(MEMO)";
  return AsBytes();
}
