/*
 * Checks the published-property tables that each class builds in its static Publish. Inherited
 * properties come first, in declaration order, and a subclass that publishes an inherited name
 * again replaces that entry where it stands. A class that publishes nothing gets its parent's
 * table. The tests also drive properties through the generic accessors, which go through getters
 * and setters and apply the Stored and read-only rules, and they check TSet bit masks and class
 * ancestry.
 */
#include "vcl/typinfo.h"

#include <gtest/gtest.h>

#include "vcl/component.h"

namespace {

enum TFlavour { flPlain, flSalty, flSweet };
const TEnumInfo TFlavourInfo{"TFlavour", {"flPlain", "flSalty", "flSweet"}};

class TBase : public TComponent {
  KUV_CLASS(TBase, TComponent)
 public:
  explicit TBase(TComponent* owner) : TComponent(owner) {}
  // Size goes through GetSize/SetSize rather than a field. Label is published with a null setter,
  // which makes it read-only.
  static void Publish(TPublisher<TBase>& p) {
    p.IntProp("Size", &TBase::GetSize, &TBase::SetSize).Default(10);
    p.EnumProp("Flavour", &TBase::Flavour, &TBase::Flavour, TFlavourInfo).Default(flPlain);
    p.StrProp("Label", &TBase::Label, nullptr);
  }
  int GetSize() const { return size_; }
  // Negative sizes become 0, so setting -5 through SetOrdProp leaves GetSize() at 0.
  void SetSize(int v) { size_ = v < 0 ? 0 : v; }
  TFlavour Flavour = flPlain;
  String Label = "fixed";
  bool IsSweet() const { return Flavour == flSweet; }

 private:
  int size_ = 10;
};

class TDerived : public TBase {
  KUV_CLASS(TDerived, TBase)
 public:
  explicit TDerived(TComponent* owner) : TBase(owner) {}
  static void Publish(TPublisher<TDerived>& p) {
    p.IntProp("Extra", &TDerived::Extra, &TDerived::Extra);
    // Publishing an inherited name again replaces it in place.
    p.IntProp("Size", &TDerived::GetSize, &TDerived::SetSize).Default(20).Stored(&TDerived::IsSweet);
  }
  int Extra = 0;
};

// Publishes nothing of its own: it has its parent's table.
class TQuiet : public TDerived {
  KUV_CLASS(TQuiet, TDerived)
 public:
  explicit TQuiet(TComponent* owner) : TDerived(owner) {}
};

TEST(PublishedProperties, InheritedFirstInDeclarationOrderWithReplacementInPlace) {
  std::vector<String> names;
  for (const TPropInfo& p : TQuiet::StaticClass()->Properties()) names.push_back(p.Name);
  // Name and Tag, from TComponent, come first. Size keeps its third place even though TDerived
  // published it again after Extra.
  EXPECT_EQ(names, (std::vector<String>{"Name", "Tag", "Size", "Flavour", "Label", "Extra"}));
  // The lookup uses "size" in lower case, so FindProperty matches names regardless of case.
  EXPECT_EQ(TBase::StaticClass()->FindProperty("size")->Default, 10);
  EXPECT_EQ(TDerived::StaticClass()->FindProperty("Size")->Default, 20);
  EXPECT_EQ(TDerived::StaticClass()->ClassParent(), TBase::StaticClass());
  EXPECT_EQ(TQuiet::StaticClass()->ClassName(), "TQuiet");
}

TEST(PublishedProperties, AccessorsGoThroughGettersSettersAndStoredRules) {
  TDerived d(nullptr);
  SetOrdProp(&d, "Size", -5);
  EXPECT_EQ(d.GetSize(), 0);  // through the setter
  SetOrdProp(&d, "Flavour", flSweet);
  EXPECT_EQ(d.Flavour, flSweet);
  EXPECT_EQ(GetPropValueText(&d, "Flavour"), "flSweet");
  const TPropInfo* size = GetPropInfo(&d, "Size");
  // Size's Stored rule is TDerived::IsSweet, so the result changes with Flavour: true for flSweet,
  // false once Flavour is back to flPlain.
  EXPECT_TRUE(size->IsStored(&d));
  d.Flavour = flPlain;
  EXPECT_FALSE(size->IsStored(&d));
  EXPECT_TRUE(GetPropInfo(&d, "Label")->ReadOnly);
  EXPECT_EQ(GetStrProp(&d, "Label"), "fixed");
  EXPECT_THROW(SetStrProp(&d, "Label", "x"), EPropertyError);
  EXPECT_THROW(GetOrdProp(&d, "Missing"), EPropertyError);
}

TEST(PublishedProperties, SetsAreBitMasksInDeclarationOrder) {
  TSet<TFlavour> s{flSalty, flSweet};
  // Each element is the bit 1 << ordinal: flSalty (1) gives 2 and flSweet (2) gives 4, total 6.
  // Adding flPlain (bit 1) to {flSalty} gives 3.
  EXPECT_EQ(s.ToInt(), 6u);
  EXPECT_TRUE(s.Contains(flSweet));
  // The >> operator takes an element out of the set.
  s >> flSweet;
  EXPECT_EQ(s, TSet<TFlavour>{flSalty});
  EXPECT_EQ((s + TSet<TFlavour>{flPlain}).ToInt(), 3u);
  EXPECT_TRUE((s - s).Empty());
}

TEST(ClassReferences, ObjectsOutsideTheComponentModelReportTheirNearestNamedAncestor) {
  TObject plain;
  EXPECT_EQ(plain.ClassName(), "TObject");
  TBase b(nullptr);
  EXPECT_TRUE(b.InheritsFrom(TPersistent::StaticClass()));
  EXPECT_FALSE(b.InheritsFrom(TDerived::StaticClass()));
}

}  // namespace
