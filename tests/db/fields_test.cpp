// Field text conversions under two locales, variants, and the published format properties.
#include <gtest/gtest.h>

#include <memory>

#include "db/memory_dataset.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "vcl/typinfo.h"

namespace {

// A memory dataset of one field F of the given type, in insert mode.
struct OneField {
  // The unique_ptr ties the dataset's life to this struct, and f is only used while the struct is
  // alive.
  std::unique_ptr<TMemoryDataSet> ds = std::make_unique<TMemoryDataSet>(nullptr);
  TField* f = nullptr;
  // The size is passed on to the field definition; ConvertsUnderTheLocale gives 5 only to
  // ftString, and the other tests pass 10 whatever the type.
  OneField(TFieldType type, int size = 0) {
    // The definition has to exist before Open builds the fields, and Append then puts the dataset
    // in insert mode so F can be written at once; WritingOutsideEditModeIsRefused shows a write in
    // browse mode is refused.
    ds->FieldDefs().Add("F", type, size);
    ds->Open();
    ds->Append();
    f = ds->FieldByName("F");
  }
};

// Loads one locale's formats into the global FormatSettings for a scope, and the destructor puts
// the defaults back even when a test returns early, as the refusal branch of
// ConvertsUnderTheLocale does.
class LocaleScope {
 public:
  // The cases use 1033 for the forms their names call US and 1031 for those they call DE.
  explicit LocaleScope(LCID locale) { GetLocaleFormatSettings(locale, FormatSettings()); }
  ~LocaleScope() { SetDefaultFormatSettings(); }
};

// One row drives one instance of ConvertsUnderTheLocale: input is given to SetText, then Text and
// DisplayText are compared with text and display.
struct TextCase {
  const char* name;
  LCID locale;
  TFieldType type;
  const char* property;  // "DisplayFormat=..." or "DisplayValues=..." or ""
  const char* input;
  const char* text;  // nullptr: the input is refused with EDatabaseError
  // Expected DisplayText, which may differ from the edit text: CurrencyUS stores "1234.5", edits
  // as "1234.50" and displays as "$1,234.50". It is nullptr whenever text is.
  const char* display;
};

// Each name becomes the test's name through the generator below, so names must stay unique and
// contain only letters and digits.
const TextCase kTextCases[] = {
    {"FloatUS", 1033, ftFloat, "", "1234.5", "1234.5", "1234.5"},
    {"FloatDE", 1031, ftFloat, "", "1234,5", "1234,5", "1234,5"},
    {"FloatDERefusesUSPoint", 1031, ftFloat, "", "1234.5", nullptr, nullptr},
    {"FloatFormatUS", 1033, ftFloat, "DisplayFormat=#,##0.00", "1234.5", "1234.5", "1,234.50"},
    {"FloatFormatDE", 1031, ftFloat, "DisplayFormat=#,##0.00", "1234,5", "1234,5", "1.234,50"},
    {"FloatText", 1033, ftFloat, "", "abc", nullptr, nullptr},
    {"CurrencyUS", 1033, ftCurrency, "", "1234.5", "1234.50", "$1,234.50"},
    {"CurrencyUSOwnDisplayText", 1033, ftCurrency, "", "$1,234.50", "1234.50", "$1,234.50"},
    {"CurrencyDE", 1031, ftCurrency, "", "1234,5", "1234,50", "1.234,50 \x80"},
    {"BCDUS", 1033, ftBCD, "", "12.3456", "12.3456", "12.3456"},
    {"IntegerTrimmed", 1033, ftInteger, "", " 42 ", "42", "42"},
    {"IntegerFormat", 1031, ftInteger, "DisplayFormat=#,##0", "1234567", "1234567", "1.234.567"},
    {"IntegerText", 1033, ftInteger, "", "4x", nullptr, nullptr},
    {"IntegerOutOfRange", 1033, ftInteger, "", "99999999999", nullptr, nullptr},
    {"SmallintOutOfRange", 1033, ftSmallint, "", "40000", nullptr, nullptr},
    {"WordNegative", 1033, ftWord, "", "-1", nullptr, nullptr},
    {"LargeInt", 1033, ftLargeint, "", "99999999999", "99999999999", "99999999999"},
    {"BooleanPrefix", 1033, ftBoolean, "", "t", "True", "True"},
    {"BooleanFalse", 1033, ftBoolean, "", "FALSE", "False", "False"},
    {"BooleanUnknown", 1033, ftBoolean, "", "maybe", nullptr, nullptr},
    {"BooleanDisplayValues", 1031, ftBoolean, "DisplayValues=Ja;Nein", "nein", "Nein", "Nein"},
    {"DateUS", 1033, ftDate, "", "12/31/2024", "12/31/2024", "12/31/2024"},
    {"DateDE", 1031, ftDate, "", "31.12.2024", "31.12.2024", "31.12.2024"},
    {"DateUSRefusesDayFirst", 1033, ftDate, "", "31/12/2024", nullptr, nullptr},
    {"DateFormat", 1033, ftDate, "DisplayFormat=yyyy-mm-dd", "2/3/2024", "2/3/2024", "2024-02-03"},
    {"DateTimeUS", 1033, ftDateTime, "", "12/31/2024 13:45:00", "12/31/2024 1:45:00 PM", "12/31/2024 1:45:00 PM"},
    {"DateTimeDE", 1031, ftDateTime, "", "31.12.2024 13:45", "31.12.2024 13:45:00", "31.12.2024 13:45:00"},
    {"TimeDE", 1031, ftTime, "", "07:05:09", "07:05:09", "07:05:09"},
    {"DateISO", 1033, ftDate, "", "2026-04-01", "4/1/2026", "4/1/2026"},
    {"DateISOUnderDE", 1031, ftDate, "", "2026-04-01", "01.04.2026", "01.04.2026"},
    {"DateISONoSuchDay", 1033, ftDate, "", "2026-02-30", nullptr, nullptr},
    {"DateISOWithTimeIsNoDate", 1033, ftDate, "", "2026-04-01 13:45:00", nullptr, nullptr},
    {"DateISOShortMonth", 1033, ftDate, "", "2026-4-01", nullptr, nullptr},
    {"DateTimeISO", 1033, ftDateTime, "", "2026-04-01 13:45:00", "4/1/2026 1:45:00 PM", "4/1/2026 1:45:00 PM"},
    {"DateTimeISOWithT", 1031, ftDateTime, "", "2026-04-01T13:45", "01.04.2026 13:45:00", "01.04.2026 13:45:00"},
    {"DateTimeISOFraction", 1031, ftDateTime, "", "2026-04-01T13:45:07.000", "01.04.2026 13:45:07", "01.04.2026 13:45:07"},
    {"DateTimeISODateOnly", 1033, ftDateTime, "", "2026-04-01", "4/1/2026", "4/1/2026"},
    {"DateTimeISONoSuchHour", 1033, ftDateTime, "", "2026-04-01 25:00", nullptr, nullptr},
    {"DateTimeISOTrailingText", 1033, ftDateTime, "", "2026-04-01 13:45 UTC", nullptr, nullptr},
    {"CurrencyEuroAfter", 1033, ftCurrency, "", "4.20 \x80", "4.20", "$4.20"},
    {"CurrencyEuroBefore", 1033, ftCurrency, "", "\x80" "4.20", "4.20", "$4.20"},
    {"CurrencyDEEuro", 1031, ftCurrency, "", "4,20 \x80", "4,20", "4,20 \x80"},
    {"CurrencyDEDollarGrouped", 1031, ftCurrency, "", "$1.234,50", "1234,50", "1.234,50 \x80"},
    {"FloatDERefusesPointDecimal", 1031, ftFloat, "", "4.20 \x80", nullptr, nullptr},
    {"CurrencyDERefusesPointDecimal", 1031, ftCurrency, "", "4.20 \x80", nullptr, nullptr},
    {"CurrencyDEGroupedWithoutSymbol", 1031, ftCurrency, "", "-1.234,50", "-1234,50", "-1.234,50 \x80"},
    {"CurrencyDERefusesBadGroups", 1031, ftCurrency, "", "12.34,50", nullptr, nullptr},
    {"CurrencyUSParenthesesGrouped", 1033, ftCurrency, "", "(1,234.50)", "-1234.50", "($1,234.50)"},
    {"FloatDollar", 1033, ftFloat, "", "$4.20", "4.2", "4.2"},
    {"FloatPoundNegativeGrouped", 1033, ftFloat, "", "-\xA3" "1,234.50", "-1234.5", "-1234.5"},
    {"FloatDollarMinusAfterSymbol", 1033, ftFloat, "", "$ -4.5", "-4.5", "-4.5"},
    {"FloatParenthesesNegative", 1033, ftFloat, "", "($4.20)", "-4.2", "-4.2"},
    {"FloatSymbolAlone", 1033, ftFloat, "", "$", nullptr, nullptr},
    {"FloatSymbolBadGroups", 1033, ftFloat, "", "$1,23.4", nullptr, nullptr},
    {"FloatTwoSymbols", 1033, ftFloat, "", "$4.20 \x80", nullptr, nullptr},
    {"FloatGroupsWithoutSymbol", 1033, ftFloat, "", "1,234.5", nullptr, nullptr},
    {"BCDYen", 1033, ftBCD, "", "\xA5" "1,000", "1000", "1000"},
    {"StringFits", 1033, ftString, "", "abcde", "abcde", "abcde"},
    {"StringTooLong", 1033, ftString, "", "abcdef", nullptr, nullptr},
};

// The fixture is empty: the TextCase parameter carries the locale, type, property and texts.
class FieldText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldText, ConvertsUnderTheLocale) {
  const TextCase& c = GetParam();
  LocaleScope locale(c.locale);
  // A size of 5 is what lets StringFits store "abcde" while StringTooLong, with six characters, is
  // refused.
  OneField one(c.type, c.type == ftString ? 5 : 0);
  String prop = c.property;
  if (!prop.empty()) {
    // The text is split at the first '=' only: "DisplayValues=Ja;Nein" sets DisplayValues to
    // "Ja;Nein".
    size_t eq = prop.find('=');
    SetStrProp(one.f, prop.substr(0, eq), prop.substr(eq + 1));
  }
  // A refused text must throw EDatabaseError, and since the record was just appended, the field
  // must still be null afterwards.
  if (!c.text) {
    EXPECT_THROW(one.f->SetText(c.input), EDatabaseError);
    EXPECT_TRUE(one.f->IsNull()) << "a refused text leaves the field as it was";
    return;
  }
  one.f->SetText(c.input);
  EXPECT_EQ(one.f->Text(), c.text);
  EXPECT_EQ(one.f->DisplayText(), c.display);
  // The edit text converts back to the same value.
  Variant v = one.f->AsVariant();
  one.f->SetText(one.f->Text());
  EXPECT_EQ(one.f->AsVariant(), v);
}

// The generator returns the case's own name, so a failure reports as, for example,
// Cases/FieldText.FloatDE.
INSTANTIATE_TEST_SUITE_P(Cases, FieldText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Without a LocaleScope, this test runs under the default format settings.
TEST(Fields, IsoTimesKeepTheirFractionOfASecond) {
  OneField one(ftDateTime);
  one.f->SetText("2026-04-01 13:45:07.25");
  Word h, m, sec, ms;
  DecodeTime(one.f->AsDateTime(), h, m, sec, ms);
  // Packing hours, minutes and seconds into one number checks all three at once: 13:45:07 gives
  // 134507, and the ".25" must come back as 250 milliseconds.
  EXPECT_EQ(h * 10000 + m * 100 + sec, 134507);
  EXPECT_EQ(ms, 250);
  // A trailing point with no digits after it is refused, not read as zero milliseconds.
  EXPECT_THROW(one.f->SetText("2026-04-01 13:45:07."), EDatabaseError);
}

TEST(Fields, MoneyTextInTheUtf8CodePage) {
  SetACP(CP_UTF8);
  // The destructor puts code page 1252 back when the test ends, so later tests do not run under
  // UTF-8.
  struct Restore {
    ~Restore() { SetACP(1252); }
  } restore;
  OneField one(ftCurrency);
  one.f->SetText("4.20 \xE2\x82\xAC");  // the euro sign in UTF-8
  EXPECT_DOUBLE_EQ(one.f->AsFloat(), 4.2);
  one.f->SetText("\xC2\xA3" "7");  // the pound sign
  EXPECT_DOUBLE_EQ(one.f->AsFloat(), 7.0);
  EXPECT_THROW(one.f->SetText("4.20 \x80"), EDatabaseError) << "a 1252 byte is no sign in UTF-8";
}

TEST(Fields, EmptyTextClearsAndNullShowsEmpty) {
  // Each sample text is valid for its type: "1" parses as integer, float, currency and string,
  // while Boolean and date get texts of their own.
  for (TFieldType t : {ftInteger, ftFloat, ftCurrency, ftDate, ftBoolean, ftString}) {
    OneField one(t, 10);
    one.f->SetText(t == ftBoolean ? "True" : t == ftDate ? "1/2/2024" : "1");
    EXPECT_FALSE(one.f->IsNull()) << FieldTypeName(t);
    // An empty text clears the field to null rather than being refused, and a null field shows as
    // an empty DisplayText.
    one.f->SetText("");
    EXPECT_TRUE(one.f->IsNull()) << FieldTypeName(t);
    EXPECT_EQ(one.f->DisplayText(), "");
    EXPECT_TRUE(one.f->AsVariant().IsNull());
  }
}

// Each case assigns a variant of one type and checks that the field stores its own variant type
// and text: Variant(2.0) into ftInteger comes back as varInteger "2", and Variant(true) into
// ftString as the text "True".
TEST(Fields, VariantsKeepTheirTypesAndConvertWhenAssigned) {
  struct Case {
    TFieldType type;
    Variant in;
    TVarType out;
    const char* text;
  } cases[] = {
      {ftInteger, Variant(2.0), varInteger, "2"},
      {ftInteger, Variant("17"), varInteger, "17"},
      {ftSmallint, Variant(int32_t{5}), varSmallint, "5"},
      {ftFloat, Variant(int32_t{3}), varDouble, "3"},
      {ftCurrency, Variant(2.5), varCurrency, "2.50"},
      {ftBCD, Variant(1.25), varCurrency, "1.25"},
      {ftBoolean, Variant(int32_t{1}), varBoolean, "True"},
      {ftString, Variant(true), varString, "True"},
      {ftString, Variant(int32_t{12}), varString, "12"},
      {ftDate, Variant::Date(45000.75), varDate, "3/15/2023"},
      {ftWideString, Variant(u"\u00e9t\u00e9"), varOleStr, "\xe9t\xe9"},
  };
  for (const Case& c : cases) {
    OneField one(c.type, 10);
    one.f->SetAsVariant(c.in);
    EXPECT_EQ(one.f->AsVariant().VType(), c.out) << FieldTypeName(c.type);
    EXPECT_EQ(one.f->Text(), c.text) << FieldTypeName(c.type);
  }
  // The refusals use one integer field: a text that is no number, a fraction, and a date read from
  // a field that holds none.
  OneField bad(ftInteger);
  EXPECT_THROW(bad.f->SetAsVariant(Variant("x1")), EDatabaseError);
  EXPECT_THROW(bad.f->SetAsFloat(1.5), EDatabaseError) << "a fraction does not fit an integer field";
  EXPECT_THROW(bad.f->AsDateTime(), EDatabaseError) << "an integer field has no date";
}

// DisplayFormat is looked up through RTTI, so GetPropInfo returning nullptr means the property is
// not published on that field class: here, strings and Booleans.
TEST(Fields, FormatPropertiesArePublished) {
  OneField num(ftFloat), date(ftDateTime), flag(ftBoolean), text(ftString, 5);
  EXPECT_NE(GetPropInfo(num.f, "DisplayFormat"), nullptr);
  EXPECT_NE(GetPropInfo(date.f, "DisplayFormat"), nullptr);
  EXPECT_NE(GetPropInfo(flag.f, "DisplayValues"), nullptr);
  EXPECT_EQ(GetPropInfo(text.f, "DisplayFormat"), nullptr);
  EXPECT_EQ(GetPropInfo(flag.f, "DisplayFormat"), nullptr);
  // The typed setter and the RTTI getter must see one and the same property value.
  static_cast<TDateTimeField*>(date.f)->SetDisplayFormat("h:mm AMPM");
  EXPECT_EQ(GetStrProp(date.f, "DisplayFormat"), "h:mm AMPM");
  // The part before ';' is the text shown for true.
  SetStrProp(flag.f, "DisplayValues", "Yes;No");
  flag.f->SetAsBoolean(true);
  EXPECT_EQ(flag.f->DisplayText(), "Yes");
}

// With both events set, the field's own conversion is bypassed: OnSetText gets the raw text, so
// "four", four characters long, stores 4. OnGetText's display flag tells DisplayText (true) from
// Text (false).
TEST(Fields, GetAndSetTextEventsReplaceTheConversion) {
  OneField one(ftInteger);
  one.f->OnGetText = [](TField* f, String& text, bool display) {
    text = (display ? "shown " : "edit ") + (f->IsNull() ? String("none") : IntToStr(f->AsInteger()));
  };
  one.f->OnSetText = [](TField* f, const String& text) { f->SetAsInteger(static_cast<int32_t>(text.size())); };
  one.f->SetText("four");
  EXPECT_EQ(one.f->AsInteger(), 4);
  EXPECT_EQ(one.f->DisplayText(), "shown 4");
  EXPECT_EQ(one.f->Text(), "edit 4");
}

TEST(Fields, WritingOutsideEditModeIsRefused) {
  OneField one(ftInteger);
  one.f->SetAsInteger(1);
  // Post leaves the dataset in browse mode, so the next write must be refused with the exact
  // message checked below.
  one.ds->Post();
  try {
    one.f->SetAsInteger(2);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.Message()), "Dataset not in edit or insert mode");
  }
  // Once the dataset is read-only, the field reports it cannot be modified, and Edit throws
  // instead of entering edit mode.
  one.ds->SetReadOnly(true);
  EXPECT_FALSE(one.f->CanModify());
  EXPECT_THROW(one.ds->Edit(), EDatabaseError);
}

}  // namespace
