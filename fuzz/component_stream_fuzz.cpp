// Feeds arbitrary bytes to the component-stream reader and to the binary-to-text converter,
// and arbitrary text to the text-to-binary converter (whose output is then read as well).
// Every failure must be one of the platform's exceptions; nothing may leak or overrun.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/strings.h"
#include "vcl/classes.h"
#include "vcl/filer.h"
#include "vcl/graphics.h"

namespace {

// Publishes a test component with one property of each kind (numbers, text, enum, set, floats,
// embedded font, lines and collection, a link, an event) plus two defined properties, so that the
// component-stream readers meet every property shape. The first input byte picks the path: odd
// reads the rest as a binary stream; even converts it from text to binary first and reads the
// result only if the conversion succeeds. ReadAll reads one stream three ways, each from position
// zero and each catching the platform's exceptions on its own, so one failure does not skip the
// others.
enum TFuzzMode { fmOne, fmTwo, fmThree };
// Value names in order, shared by the Mode enum property and the Modes set property.
const TEnumInfo TFuzzModeInfo{"TFuzzMode", {"fmOne", "fmTwo", "fmThree"}};

class TFuzzItem : public TCollectionItem {
  KUV_CLASS(TFuzzItem, TCollectionItem)
 public:
  explicit TFuzzItem(TCollection* c) : TCollectionItem(c) {}
  static void Publish(TPublisher<TFuzzItem>& p) {
    p.StrProp("Text", &TFuzzItem::Text, &TFuzzItem::Text);
    p.ObjectProp("Ref", &TFuzzItem::Ref, &TFuzzItem::Ref);
  }
  String Text;
  TComponent* Ref = nullptr;
};

class TFuzzPart : public TComponent {
  KUV_CLASS(TFuzzPart, TComponent)
 public:
  explicit TFuzzPart(TComponent* AOwner) : TComponent(AOwner), Items(this, TFuzzItem::StaticClass()) {}
  static void Publish(TPublisher<TFuzzPart>& p) {
    p.IntProp("Number", &TFuzzPart::Number, &TFuzzPart::Number).Idents(ColorIdents);
    p.Int64Prop("Big", &TFuzzPart::Big, &TFuzzPart::Big);
    p.CharProp("Letter", &TFuzzPart::Letter, &TFuzzPart::Letter);
    p.BoolProp("Flag", &TFuzzPart::Flag, &TFuzzPart::Flag);
    p.EnumProp("Mode", &TFuzzPart::Mode, &TFuzzPart::Mode, TFuzzModeInfo);
    p.SetProp("Modes", &TFuzzPart::Modes, &TFuzzPart::Modes, TFuzzModeInfo);
    p.FloatProp("Real", &TFuzzPart::Real, &TFuzzPart::Real);
    p.FloatProp("Small", &TFuzzPart::Small, &TFuzzPart::Small, ftSingle);
    p.FloatProp("Money", &TFuzzPart::Money, &TFuzzPart::Money);
    p.FloatProp("When", &TFuzzPart::When, &TFuzzPart::When, ftTDateTime);
    p.StrProp("Text", &TFuzzPart::Text, &TFuzzPart::Text);
    p.WideStrProp("Wide", &TFuzzPart::Wide, &TFuzzPart::Wide);
    // Font, Lines and Items have no setter; they are reached only through getters returning
    // embedded members.
    p.ObjectProp("Font", &TFuzzPart::GetFont, nullptr);
    p.ObjectProp("Lines", &TFuzzPart::GetLines, nullptr);
    p.ObjectProp("Items", &TFuzzPart::GetItems, nullptr);
    p.ObjectProp("Link", &TFuzzPart::Link, &TFuzzPart::SetLink);
    p.EventProp("OnChange", &TFuzzPart::OnChange, &TFuzzPart::OnChange);
  }
  void DefineProperties(TFiler* Filer) override {
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(
        "Values",
        [this](TReader* r) {
          // The Values list is read string by string until its end marker; with a null writer it
          // is only ever read.
          r->ReadListBegin();
          while (!r->EndOfList()) Values.push_back(r->ReadString());
          r->ReadListEnd();
        },
        nullptr, false);
    Filer->DefineBinaryProperty(
        "Data",
        [this](TStream* s) {
          // The buffer takes the whole size of the property's stream; a zero-size property skips
          // ReadBuffer.
          Data.resize(static_cast<size_t>(s->Size()));
          if (!Data.empty()) s->ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
        },
        nullptr, false);
  }
  TFont* GetFont() { return &Font; }
  TStrings* GetLines() { return &Lines; }
  TCollection* GetItems() { return &Items; }
  TFuzzPart* Link() const { return link_; }
  void SetLink(TFuzzPart* v) {
    link_ = v;
    // Asks the linked component to notify this one, so Notification can clear link_ before it
    // dangles.
    if (v) v->FreeNotification(this);
  }

  int32_t Number = 0;
  int64_t Big = 0;
  char Letter = 0;
  bool Flag = false;
  TFuzzMode Mode = fmOne;
  TSet<TFuzzMode> Modes;
  double Real = 0;
  float Small = 0;
  Currency Money;
  TDateTime When = 0;
  String Text;
  WideString Wide;
  TFont Font;
  TStringList Lines;
  TOwnedCollection Items;
  TNotifyEvent OnChange;
  std::vector<String> Values;
  std::vector<Byte> Data;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Only the removal of the component currently linked clears the link.
    if (Operation == opRemove && AComponent == link_) link_ = nullptr;
  }

 private:
  TFuzzPart* link_ = nullptr;
};

class TFuzzRoot : public TDataModule {
  KUV_CLASS(TFuzzRoot, TDataModule)
 public:
  explicit TFuzzRoot(TComponent* AOwner) : TDataModule(AOwner) {}
  // Publishes Changed as a method of the root.
  static void Publish(TPublisher<TFuzzRoot>& p) { p.Method("Changed", &TFuzzRoot::Changed); }
  void Changed(TObject*) {}
};

void ReadAll(TMemoryStream& s) {
  s.SetPosition(0);
  try {
    // The component read with no root is owned here and freed when the block ends.
    std::unique_ptr<TComponent> c(ReadComponent(&s, nullptr));
  } catch (const Exception&) {
  }
  // Rewinds because the previous read left the position wherever it stopped.
  s.SetPosition(0);
  try {
    TFuzzRoot into(nullptr);
    ReadComponent(&s, &into);
  } catch (const Exception&) {
  }
  s.SetPosition(0);
  try {
    TMemoryStream text;
    ObjectBinaryToText(&s, &text);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer registers the classes once per process, before any stream can name
  // them.
  static const bool registered = [] {
    RegisterClasses({TFuzzPart::StaticClass(), TFuzzRoot::StaticClass(), TDataModule::StaticClass()});
    return true;
  }();
  (void)registered;
  // An empty input has no selector byte.
  if (size == 0) return 0;
  // The first byte picks the reader: binary as it is, or text converted first.
  TMemoryStream input;
  input.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  if (data[0] & 1) {
    ReadAll(input);
    return 0;
  }
  // WriteBuffer left the position at the end; the converter must start at the first byte.
  input.SetPosition(0);
  TMemoryStream bin;
  try {
    ObjectTextToBinary(&input, &bin);
  } catch (const Exception&) {
    // A failed conversion leaves no binary stream worth reading.
    return 0;
  }
  ReadAll(bin);
  return 0;
}
