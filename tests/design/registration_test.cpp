// Loading the design-time package: what it registers, the names it gives new formats, and
// the property editors a developer meets in the Object Inspector.
#include "design/registration.h"

#include <gtest/gtest.h>

#include "design/action_defaults.h"
#include "design/property_editors.h"
#include "kuvActns.h"
#include "kuvFrmts.h"
#include "support/design_fixture.h"
#include "vcl/grids.h"
#include "vcl/stdctrls.h"

namespace {

using Registration = DesignTest;

TEST_F(Registration, RegisterPutsEverythingInPlaceInOrder) {
  const auto& palette = PaletteEntries();
  // ASSERT rather than EXPECT because the loop below indexes four entries, and a shorter list
  // would be read past its end.
  ASSERT_EQ(palette.size(), 4u);
  const TClass onPalette[] = {TkuvWinControl::StaticClass(), TkuvStringGrid::StaticClass(),
                              TkuvDbGrid::StaticClass(), TkuvDragCursors::StaticClass()};
  // Each entry is paired by index with onPalette, so the palette order is checked as well as which
  // classes are on it.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(palette[i].Page, "Kuvamo");
    EXPECT_EQ(palette[i].ComponentClass, onPalette[i]);
  }
  // Format classes are registered without a palette icon, while controller classes such as the
  // string grid controller keep theirs.
  EXPECT_TRUE(IsNoIcon(TkuvInText::StaticClass())) << "formats live inside controllers";
  EXPECT_FALSE(IsNoIcon(TkuvStringGrid::StaticClass()));

  const auto& formats = RegisteredFormatClasses();
  // The list must hold exactly 24 classes; the checks on the front, index 8 and the back pin its
  // order at three points without spelling out every entry.
  ASSERT_EQ(formats.size(), 24u);
  EXPECT_EQ(formats.front(), TkuvInFormat::StaticClass());
  EXPECT_EQ(formats[8], TkuvOutRtf::StaticClass());
  EXPECT_EQ(formats.back(), TkuvInURLNetscape4::StaticClass());
  // TkuvOutURLNetscape4 is not in the design-time list, although the next test shows the hook
  // accepts it; only the In variant is registered here.
  EXPECT_EQ(std::count(formats.begin(), formats.end(), TkuvOutURLNetscape4::StaticClass()), 0);
  // Every registered class must also come back from GetClass by its own name, so a name read back
  // resolves to the same class.
  for (TClass c : formats) EXPECT_EQ(GetClass(c->ClassName()), c) << c->ClassName();

  auto* controller = Drop<TkuvStringGrid>();
  EXPECT_EQ(Designer().Verbs(controller), std::vector<String>{"&Formats Editor..."});
  // dynamic_cast only checks which editor class the designer picked for the Control property.
  EXPECT_NE(dynamic_cast<TkuvControlProperty*>(Designer().PropertyEditor(controller, "Control").get()), nullptr);
  auto formatsEditor = Designer().PropertyEditor(controller, "Formats");
  ASSERT_NE(dynamic_cast<TkuvFormatsProperty*>(formatsEditor.get()), nullptr);
  // The formats editor adds the dialog attribute and drops sub-properties, but keeps read-only
  // from its base editor's attributes.
  EXPECT_TRUE(formatsEditor->GetAttributes().Contains(paDialog));
  EXPECT_FALSE(formatsEditor->GetAttributes().Contains(paSubProperties));
  EXPECT_TRUE(formatsEditor->GetAttributes().Contains(paReadOnly)) << "the base class's attributes stay";
  // The class-id editor is found on the paste-special dialog object the controller exposes, not on
  // the controller itself.
  auto clsids = GetPropertyEditor(&Designer(), {controller->PasteSpecialDlg()}, "ClsidExclude");
  EXPECT_NE(dynamic_cast<TkuvClsidExcludeProperty*>(clsids.get()), nullptr);

  auto* cursors = Drop<TkuvDragCursors>();
  // A null editor means the designer shows no editor for Tag on the drag cursors component.
  EXPECT_EQ(Designer().PropertyEditor(cursors, "Tag"), nullptr) << "Tag is hidden";
  auto shown = VisibleProperties(cursors);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Tag"), 0);
  // Tag is hidden for one class only, so a controller dropped on the same form still has its Tag
  // editor.
  EXPECT_NE(Designer().PropertyEditor(controller, "Tag"), nullptr) << "only the drag cursors' Tag";

  const auto& actions = RegisteredActions();
  const TClass actionClasses[] = {TkuvUndo::StaticClass(),  TkuvRedo::StaticClass(),
                                  TkuvCut::StaticClass(),   TkuvCopy::StaticClass(),
                                  TkuvPaste::StaticClass(), TkuvPasteSpecial::StaticClass(),
                                  TkuvDelete::StaticClass(), TkuvSelectAll::StaticClass(),
                                  TkuvShowPasteErrors::StaticClass()};
  // Asserted before the indexed loop below, which reads nine entries; each must sit in
  // registration order, share the same category and take its defaults from the TkuvRegActDm
  // module.
  ASSERT_EQ(actions.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(actions[i].ActionClass, actionClasses[i]);
    EXPECT_EQ(actions[i].Category, "Kuvamo");
    EXPECT_EQ(actions[i].Resource, TkuvRegActDm::StaticClass());
  }
}

// Unloads and reloads the registration unit to show that RegisterFormats needs the hook installed
// by initialization and that it drops repeated classes.
TEST_F(Registration, FormatClassesAreRegisteredOnceThroughTheInstalledHook) {
  // Finalization frees the list and removes the hook, so a later RegisterFormats raises EkuvError.
  kuvRegFinalize();
  EXPECT_TRUE(RegisteredFormatClasses().empty()) << "finalization frees the list";
  EXPECT_THROW(RegisterFormats({TkuvInText::StaticClass()}), EkuvError) << "no hook once unloaded";
  // The list starts empty again, so the expected vector below holds only what the next two calls
  // add.
  kuvRegInitialize();
  // Repeats within one call and across calls are dropped while first-seen order stays: In, Out, In
  // then Out, Netscape4 leave In, Out, Netscape4.
  RegisterFormats({TkuvInText::StaticClass(), TkuvOutText::StaticClass(), TkuvInText::StaticClass()});
  RegisterFormats({TkuvOutText::StaticClass(), TkuvOutURLNetscape4::StaticClass()});
  EXPECT_EQ(RegisteredFormatClasses(), (std::vector<TClass>{TkuvInText::StaticClass(), TkuvOutText::StaticClass(),
                                                            TkuvOutURLNetscape4::StaticClass()}));
  // A class added through the hook also becomes findable by name.
  EXPECT_EQ(GetClass("TkuvOutURLNetscape4"), TkuvOutURLNetscape4::StaticClass());
}

// A new format's name is the controller name, In or Out, and the lowest free number for that
// direction, checked without regard to letter case against every component name on the form.
TEST_F(Registration, UniqueNamesCountPerDirectionAndSkipTakenNamesInAnyCase) {
  auto* controller = Drop<TkuvWinControl>();
  controller->SetName("Ctrl1");
  // The name is computed before the format is attached; attaching it afterwards makes its name
  // count as taken for later calls.
  auto make = [&](TClass c) {
    auto* f = static_cast<TkuvFormat*>(c->CreateComponent(Form()));
    f->SetName(CreateUniqueName(controller, f));
    f->SetController(controller);
    return f->Name();
  };
  // Input formats count 1, 2 for Ctrl1, and the first output format starts its own count at 1.
  EXPECT_EQ(make(TkuvInText::StaticClass()), "Ctrl1In1");
  EXPECT_EQ(make(TkuvInFormat::StaticClass()), "Ctrl1In2");
  EXPECT_EQ(make(TkuvOutRtf::StaticClass()), "Ctrl1Out1");

  auto* other = Drop<TkuvWinControl>();
  other->SetName("Ctrl2");
  // An unrelated edit named in lower case blocks Ctrl2In1 for the other controller.
  Drop<TEdit>()->SetName("ctrl2in1");
  // Ctrl1's input numbering continues at 3; the edit's name only clashes with Ctrl2's candidates.
  EXPECT_EQ(make(TkuvInText::StaticClass()), "Ctrl1In3");
  auto* f = new TkuvInText(Form());
  EXPECT_EQ(CreateUniqueName(other, f), "Ctrl2In2") << "another letter case clashes too";
  f->SetName("Ctrl2In2");
  // A format that already holds the candidate name does not clash with itself.
  EXPECT_EQ(CreateUniqueName(other, f), "Ctrl2In2") << "the format's own name is no clash";
  // Ctrl2In3 to Ctrl2In98 are taken by formats attached to no controller, showing that every name
  // on the form counts, not only this controller's formats.
  for (int n = 3; n <= 98; ++n) (new TkuvInText(Form()))->SetName("Ctrl2In" + std::to_string(n));
  auto* late = new TkuvInText(Form());
  // With 1 to 98 all taken, the search stops at its last candidate, 98, and returns it although it
  // is taken.
  EXPECT_EQ(CreateUniqueName(other, late), "Ctrl2In98") << "all 98 taken: the last candidate";
  Designer().DeleteComponent(Designer().GetComponent("ctrl2in1"));
  // Deleting the edit frees number 1, which the search reaches first again.
  EXPECT_EQ(CreateUniqueName(other, late), "Ctrl2In1");
}

TEST_F(Registration, ControlDropDownListsControlsOfTheControllersClass) {
  auto* grid1 = Drop<TStringGrid>();
  Drop<TDrawGrid>();
  Drop<TEdit>();
  Drop<TLabel>();
  auto* grid2 = Drop<TStringGrid>();
  auto* gridController = Drop<TkuvStringGrid>();
  auto* anyController = Drop<TkuvWinControl>();
  // The string grid controller lists only string grids; the draw grid, edit and label are left
  // out.
  EXPECT_EQ(Designer().PropertyEditor(gridController, "Control")->ValueList(),
            (std::vector<String>{"StringGrid1", "StringGrid2"}));
  EXPECT_EQ(Designer().PropertyEditor(anyController, "Control")->ValueList(),
            (std::vector<String>{"DrawGrid1", "Edit1", "StringGrid1", "StringGrid2"}))
      << "every windowed control, sorted; the label is not windowed";
  auto control = Designer().PropertyEditor(gridController, "Control");
  // Setting the property by name links the controller to that control, and the editor reads back
  // the same name.
  control->SetValue("StringGrid2");
  EXPECT_EQ(gridController->Control(), grid2);
  EXPECT_EQ(control->GetValue(), "StringGrid2");
  // A name the list does not offer raises EPropertyError and leaves the earlier link in place.
  EXPECT_THROW(control->SetValue("Label1"), EPropertyError);
  EXPECT_EQ(gridController->Control(), grid2);
  (void)grid1;
}

TEST_F(Registration, ClassIdListDropsBlankLinesAndReportsBadOnesKeepingThem) {
  const String good = "{00000000-0000-0000-C000-000000000046}";
  struct Case {
    const char* what;
    std::vector<String> typed;
    std::vector<String> kept;
    std::vector<String> reported;
  };
  // Each case holds the typed lines, the lines kept afterwards, and the lines reported as bad, in
  // that order.
  const Case cases[] = {
      {"an empty line and a class id", {"", good}, {good}, {}},
      {"blanks only and padding: what the dialog accepts", {"   ", " " + good + " ", "\t"}, {" " + good + " "}, {}},
      {"a line that is no class id", {good, "not a clsid", "", "{1234}"}, {good, "not a clsid", "{1234}"},
       {"not a clsid", "{1234}"}},
  };
  auto* controller = Drop<TkuvWinControl>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Dialogs shown in the previous case are cleared, so the count below covers this case only.
    ClearShownDialogs();
    // The scripted lines become the result of the string-list dialog that Edit opens next.
    ScriptStringListDialog(c.typed);
    GetPropertyEditor(&Designer(), {controller->PasteSpecialDlg()}, "ClsidExclude")->Edit();
    TStrings* lines = controller->PasteSpecialDlg()->ClsidExclude();
    std::vector<String> kept;
    for (int i = 0; i < lines->Count(); ++i) kept.push_back(lines->Strings(i));
    EXPECT_EQ(kept, c.kept);
    ASSERT_EQ(ShownDialogs().size(), c.reported.size());
    for (size_t i = 0; i < c.reported.size(); ++i)
      EXPECT_EQ(ShownDialogs()[i].Message, c.reported[i] + "\r\n" + SysErrorMessage(CO_E_CLASSSTRING));
  }
}

TEST_F(Registration, ActionDataModuleHoldsTheDefaultsOfEachStandardAction) {
  struct Row {
    const char* name;
    TClass cls;
    const char* caption;
    const char* hint;
    Integer image;
    TShortCut shortCut;
  };
  // Rows follow the data module's action order, which differs from registration order: paste
  // special comes after select all here. Select all and paste special have no image (-1), and the
  // other seven use indices 0 to 6, one per image.
  const Row rows[] = {
      {"kuvUndo0", TkuvUndo::StaticClass(), "&Undo", "Undo", 0, 16474},
      {"kuvRedo0", TkuvRedo::StaticClass(), "&Redo", "Redo", 1, 16473},
      {"kuvCut0", TkuvCut::StaticClass(), "Cu&t", "Cut", 2, 16472},
      {"kuvCopy0", TkuvCopy::StaticClass(), "&Copy", "Copy", 3, 16451},
      {"kuvPaste0", TkuvPaste::StaticClass(), "&Paste", "Paste", 4, 16470},
      {"kuvDelete0", TkuvDelete::StaticClass(), "&Delete", "Delete", 5, 16430},
      {"kuvSelectAll0", TkuvSelectAll::StaticClass(), "Select &All", "Select All", -1, 16449},
      {"kuvPasteSpecial0", TkuvPasteSpecial::StaticClass(), "Paste &Special...", "Paste Special", -1, 0},
      {"kuvShowPasteErrors0", TkuvShowPasteErrors::StaticClass(), "Show Paste Errors...", "Show Paste Errors", 6, 0},
  };
  TkuvRegActDm dm(nullptr);
  // Seven images, so index 6, used by show paste errors, is the last one.
  ASSERT_EQ(dm.ImageList0()->Count(), 7);
  EXPECT_EQ(dm.ImageList0()->Image(6)->Width(), 16);
  EXPECT_EQ(dm.ActionList0()->Images(), dm.ImageList0());
  ASSERT_EQ(dm.ActionList0()->ActionCount(), 9);
  for (int i = 0; i < 9; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    auto* a = dynamic_cast<TCustomAction*>(dm.ActionList0()->Actions(i));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), r.name);
    EXPECT_EQ(a->ClassType(), r.cls);
    // The actions' own category differs from the category they are registered under.
    EXPECT_EQ(a->Category(), "Kuv");
    EXPECT_EQ(a->Caption(), r.caption);
    EXPECT_EQ(a->Hint(), r.hint);
    EXPECT_EQ(a->ImageIndex(), r.image);
    EXPECT_EQ(a->ShortCut(), r.shortCut);
  }
  // A new action made in the environment takes these defaults.
  TActionList list(nullptr);
  // The test owns the created action through unique_ptr; its caption, image and category must
  // match the module's paste-special row.
  std::unique_ptr<TBasicAction> made(CreateAction(&list, TkuvPasteSpecial::StaticClass()));
  auto* action = dynamic_cast<TkuvPasteSpecial*>(made.get());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Caption(), "Paste &Special...");
  EXPECT_EQ(action->ImageIndex(), -1);
  EXPECT_EQ(action->Category(), "Kuv");
}

}  // namespace
