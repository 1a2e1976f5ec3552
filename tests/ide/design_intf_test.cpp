// Registrations and the editors the environment picks from them.
#include "ide/design_intf.h"

#include <gtest/gtest.h>

#include <memory>

#include "ide/form_designer.h"
#include "vcl/actnlist.h"
#include "vcl/datamodule.h"
#include "vcl/stdctrls.h"

namespace {

// A small family of components with a property of each kind the look-up tells apart.
class TGadget : public TComponent {
  KUV_CLASS(TGadget, TComponent)
 public:
  // The component owns the string list it creates here, and the destructor frees it; Lines only
  // hands out the pointer.
  explicit TGadget(TComponent* AOwner) : TComponent(AOwner), lines_(new TStringList) {}
  ~TGadget() override { delete lines_; }
  static void Publish(TPublisher<TGadget>& p) {
    // Buddy is a read-write reference typed TWinControl, the property the class-type steps of the
    // first test look at; unset, its default editor shows an empty value.
    p.ObjectProp("Buddy", &TGadget::buddy, &TGadget::buddy);
    // Passing nullptr as the setter makes Lines read-only; with no registration it gets a class
    // editor with sub-properties, as DefaultEditorsByKind checks.
    p.ObjectProp("Lines", &TGadget::Lines, nullptr);
    // Size is the integer property used by the type, component-class and property-name steps.
    p.IntProp("Size", &TGadget::size, &TGadget::size).Default(0);
  }
  TStrings* Lines() const { return lines_; }
  TWinControl* buddy = nullptr;
  Integer size = 0;

 private:
  TStringList* lines_;
};

// TBigGadget adds nothing but a more derived class, so class-specific registrations can be told
// apart from base ones.
class TBigGadget : public TGadget {
  KUV_CLASS(TBigGadget, TGadget)
 public:
  using TGadget::TGadget;
};

// Each editor says who it is through its value.
template <int N>
class TMarkedEditor : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  // The value alone identifies which registration was picked, for example TMarkedEditor<3> reads
  // "editor3".
  String GetValue() override { return "editor" + std::to_string(N); }
};

class Registrations : public ::testing::Test {
 protected:
  // Registrations are process-wide, so they are cleared both before and after each test, keeping
  // tests independent of their order.
  void SetUp() override { UnregisterDesignTimeItems(); }
  void TearDown() override { UnregisterDesignTimeItems(); }
  // Which editor the look-up picks for Prop of an instance of Class ("hidden" for none).
  String Picked(TClass Class, const char* Prop) {
    // Picked builds a fresh instance with no owner, freed when the function returns, and asks with
    // no designer and a one-component selection.
    std::unique_ptr<TComponent> c(Class->CreateComponent(nullptr));
    auto e = GetPropertyEditor(nullptr, {c.get()}, Prop);
    return e ? e->GetValue() : "hidden";
  }
};

// Registrations accumulate: each row's registration stays in force for every later row, so a row's
// expected editor depends on all rows above it.
TEST_F(Registrations, MostSpecificPropertyEditorWinsAndLaterWinsTies) {
  // Rows are added one after the other; each row says what the look-up then picks.
  struct Step {
    const char* what;
    std::function<void()> reg;
    TClass instance;
    const char* prop;
    const char* picked;
  };
  TClass gadget = TGadget::StaticClass(), big = TBigGadget::StaticClass();
  const Step steps[] = {
      {"no registration: a reference", [] {}, gadget, "Buddy", ""},
      {"any integer", [] { RegisterPropertyEditor(IntegerTypeInfo(), nullptr, "", PropertyEditorClass<TMarkedEditor<1>>()); },
       big, "Size", "editor1"},
      {"a later one for the same type wins the tie",
       [] { RegisterPropertyEditor(IntegerTypeInfo(), nullptr, "", PropertyEditorClass<TMarkedEditor<2>>()); }, big,
       "Size", "editor2"},
      {"for the component class beats for any class",
       [&] { RegisterPropertyEditor(IntegerTypeInfo(), gadget, "", PropertyEditorClass<TMarkedEditor<3>>()); }, big,
       "Size", "editor3"},
      {"a more derived component class wins",
       [&] { RegisterPropertyEditor(IntegerTypeInfo(), big, "", PropertyEditorClass<TMarkedEditor<4>>()); }, big,
       "Size", "editor4"},
      {"the base still gets its own", [] {}, gadget, "Size", "editor3"},
      {"a named property beats the unnamed one of the same class",
       [&] { RegisterPropertyEditor(IntegerTypeInfo(), big, "Size", PropertyEditorClass<TMarkedEditor<5>>()); }, big,
       "Size", "editor5"},
      {"a name that is not the property's does not apply",
       [&] { RegisterPropertyEditor(IntegerTypeInfo(), big, "Tag", nullptr); }, big, "Size", "editor5"},
      {"a nil editor for a named property hides it", [] {}, big, "Tag", "hidden"},
      {"classes: any descendant type fits",
       [] { RegisterPropertyEditor(TypeInfoOf<TControl>(), nullptr, "", PropertyEditorClass<TMarkedEditor<6>>()); },
       gadget, "Buddy", "editor6"},
      {"a more derived property type wins",
       [] { RegisterPropertyEditor(TypeInfoOf<TWinControl>(), nullptr, "", PropertyEditorClass<TMarkedEditor<7>>()); },
       gadget, "Buddy", "editor7"},
      {"over a base type registered later too, and an unrelated type never fits",
       [] {
         // TControl is registered after TWinControl, yet Buddy, typed TWinControl, keeps editor7:
         // closeness of the property type beats registration order.
         RegisterPropertyEditor(TypeInfoOf<TControl>(), nullptr, "", PropertyEditorClass<TMarkedEditor<8>>());
         // TStrings is no ancestor of TWinControl, so editor9 never applies to Buddy.
         RegisterPropertyEditor(TypeInfoOf<TStrings>(), nullptr, "", PropertyEditorClass<TMarkedEditor<9>>());
       },
       gadget, "Buddy", "editor7"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The row's registration runs before the look-up, so the expectation reflects it.
    s.reg();
    String picked = Picked(s.instance, s.prop);
    // An empty expected string means the default editor is picked; for the unset Buddy that editor
    // shows an empty value.
    if (*s.picked)
      EXPECT_EQ(picked, s.picked);
    else
      EXPECT_EQ(picked, "") << "an unset reference shows empty";
  }
  std::unique_ptr<TComponent> g(new TBigGadget(nullptr));
  auto visible = VisibleProperties(g.get());
  // The nil registration for Tag on TBigGadget removes Tag from the visible list, while Size stays
  // listed exactly once.
  EXPECT_EQ(std::count(visible.begin(), visible.end(), "Tag"), 0);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), "Size"), 1);
  // An unknown property name gives no editor at all rather than an error.
  EXPECT_EQ(GetPropertyEditor(nullptr, {g.get()}, "NoSuchProperty"), nullptr);
}

// No registrations are in force here, so each property gets the editor for its kind.
TEST_F(Registrations, DefaultEditorsByKind) {
  std::unique_ptr<TGadget> g(new TGadget(nullptr));
  g->size = 7;
  auto size = GetPropertyEditor(nullptr, {g.get()}, "Size");
  EXPECT_NE(dynamic_cast<TOrdinalProperty*>(size.get()), nullptr);
  EXPECT_EQ(size->GetValue(), "7");
  // SetValue parses the text and writes through the property setter; non-numeric text throws
  // EPropertyError.
  size->SetValue("12");
  EXPECT_EQ(g->size, 12);
  EXPECT_THROW(size->SetValue("twelve"), EPropertyError);
  auto lines = GetPropertyEditor(nullptr, {g.get()}, "Lines");
  EXPECT_NE(dynamic_cast<TClassProperty*>(lines.get()), nullptr);
  // A class property shows its declared class name in parentheses, here TStrings although the
  // object is a TStringList.
  EXPECT_EQ(lines->GetValue(), "(TStrings)");
  EXPECT_TRUE(lines->GetAttributes().Contains(paSubProperties));
}

TEST_F(Registrations, ComponentEditorOfTheNearestClassLaterWinsTies) {
  // TVerbEditor reports a single verb, the string it was built with, so the verb tells which
  // registration made it.
  struct TVerbEditor : TComponentEditor {
    TVerbEditor(TComponent* c, IFormDesigner* d, const char* verb) : TComponentEditor(c, d), verb_(verb) {}
    int GetVerbCount() override { return 1; }
    String GetVerb(int) override { return verb_; }
    const char* verb_;
  };
  std::unique_ptr<TComponent> big(new TBigGadget(nullptr)), plain(new TComponent(nullptr));
  auto verb = [](TComponent* c) {
    auto e = GetComponentEditor(c, nullptr);
    return e->GetVerbCount() ? e->GetVerb(0) : String("none");
  };
  // With nothing registered, GetComponentEditor still returns an editor, one with no verbs, which
  // the lambda shows as "none".
  EXPECT_EQ(verb(big.get()), "none");
  RegisterComponentEditor(TGadget::StaticClass(),
                          [](TComponent* c, IFormDesigner* d) { return new TVerbEditor(c, d, "gadget"); });
  RegisterComponentEditor(TComponent::StaticClass(),
                          [](TComponent* c, IFormDesigner* d) { return new TVerbEditor(c, d, "any"); });
  // TComponent was registered later, yet TBigGadget gets the TGadget editor: the nearest
  // registered ancestor wins before order counts.
  EXPECT_EQ(verb(big.get()), "gadget");
  EXPECT_EQ(verb(plain.get()), "any");
  RegisterComponentEditor(TGadget::StaticClass(),
                          [](TComponent* c, IFormDesigner* d) { return new TVerbEditor(c, d, "gadget2"); });
  // A second registration for the same class takes over from the earlier one in the look-up.
  EXPECT_EQ(verb(big.get()), "gadget2");
}

TEST_F(Registrations, PaletteNoIconAndActionsAreKeptInOrder) {
  RegisterComponents("Tools", {TGadget::StaticClass(), TBigGadget::StaticClass()});
  RegisterNoIcon({TBigGadget::StaticClass()});
  // Palette entries keep registration order, so index 1 is TBigGadget on the Tools page.
  ASSERT_EQ(PaletteEntries().size(), 2u);
  EXPECT_EQ(PaletteEntries()[1].Page, "Tools");
  EXPECT_EQ(PaletteEntries()[1].ComponentClass, TBigGadget::StaticClass());
  // RegisterNoIcon marks only the listed class; its base class is unaffected.
  EXPECT_TRUE(IsNoIcon(TBigGadget::StaticClass()));
  EXPECT_FALSE(IsNoIcon(TGadget::StaticClass()));
  EXPECT_EQ(GetClass("TGadget"), TGadget::StaticClass()) << "palette classes can be read from form files";
}

// A resource module with one preset action, as a package supplies for its actions.
class TPresetModule : public TDataModule {
  KUV_CLASS(TPresetModule, TDataModule)
 public:
  // The module's TAction holds the values that CreateAction copies onto the new action in the test
  // below.
  explicit TPresetModule(TComponent* AOwner) : TDataModule(AOwner) {
    auto* a = new TAction(this);
    a->SetName("Preset1");
    a->SetCaption("&Frob");
    a->SetHint("Frob it");
    a->SetImageIndex(4);
    // The shortcut value is compared verbatim in that test.
    a->SetShortCut(16454);
    a->SetCategory("Frobs");
  }
};

TEST_F(Registrations, NewActionsTakeTheDefaultsOfTheResourceModule) {
  // The category given here belongs to the registration, while the new action's Category comes
  // from the preset action.
  RegisterActions("Frobbing", {TAction::StaticClass()}, TPresetModule::StaticClass());
  ASSERT_EQ(RegisteredActions().size(), 1u);
  EXPECT_EQ(RegisteredActions()[0].Category, "Frobbing");
  TActionList list(nullptr);
  std::unique_ptr<TBasicAction> made(CreateAction(&list, TAction::StaticClass()));
  auto* action = dynamic_cast<TAction*>(made.get());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Caption(), "&Frob");
  EXPECT_EQ(action->Hint(), "Frob it");
  EXPECT_EQ(action->ImageIndex(), 4);
  EXPECT_EQ(action->ShortCut(), 16454);
  EXPECT_EQ(action->Category(), "Frobs");
  // Every preset property checked above is carried over except the name.
  EXPECT_EQ(action->Name(), "") << "the name is the designer's to give";
}

TEST_F(Registrations, StringListDialogEditsEveryComponentOrNothing) {
  // TStringListProperty replaces the default class editor for any TStrings property, trading
  // sub-properties for a dialog.
  RegisterPropertyEditor(TypeInfoOf<TStrings>(), nullptr, "", PropertyEditorClass<TStringListProperty>());
  TFormDesigner designer("Form1");
  // DropComponent returns a TComponent; the cast holds because the dropped class is TGadget.
  auto* a = static_cast<TGadget*>(designer.DropComponent(TGadget::StaticClass()));
  auto* b = static_cast<TGadget*>(designer.DropComponent(TGadget::StaticClass()));
  a->Lines()->Add("old");
  // The dialog record is global, so it is emptied before the editor runs and again at the end.
  ClearStringListDialogs();
  // The editor covers both components; only a has lines at this point, and b's list is empty.
  auto editor = GetPropertyEditor(&designer, {a, b}, "Lines");
  ASSERT_NE(dynamic_cast<TStringListProperty*>(editor.get()), nullptr);
  EXPECT_TRUE(editor->GetAttributes().Contains(paDialog));
  EXPECT_FALSE(editor->GetAttributes().Contains(paSubProperties));

  // The scripted dialog is answered with Cancel, so its lines are thrown away and the form is not
  // marked modified.
  ScriptStringListDialog({"x"}, false);
  int modified = designer.ModifiedCount();
  editor->Edit();
  EXPECT_EQ(a->Lines()->Text(), "old\r\n") << "Cancel changes nothing";
  EXPECT_EQ(designer.ModifiedCount(), modified);

  // Answered with OK, the dialog's three lines, the empty middle one included, go to both
  // components and mark the form modified once.
  ScriptStringListDialog({"one", "", "two"});
  editor->Edit();
  EXPECT_EQ(a->Lines()->Text(), "one\r\n\r\ntwo\r\n");
  EXPECT_EQ(b->Lines()->Text(), "one\r\n\r\ntwo\r\n");
  EXPECT_EQ(designer.ModifiedCount(), modified + 1);
  ASSERT_EQ(ShownStringListDialogs().size(), 2u);
  // The second dialog was seeded from a, the first component in the selection, whose lines were
  // still "old" after the cancel.
  EXPECT_EQ(ShownStringListDialogs()[1].Lines, std::vector<String>{"old"}) << "the first component's lines";
  ClearStringListDialogs();
}

}  // namespace
