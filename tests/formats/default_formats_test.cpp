// The default formats of controllers made at run time: one call gives each controller class
// the formats it names, owned by and attached to the controller, once.
#include "formats/default_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/text_formats.h"
#include "grids/db_grid.h"
#include "grids/string_grid.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"
#include "transfer/transfer_error.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "vcl/persistent.h"

namespace {

// Returns the class names the controller asks for in one direction, in its order.
std::vector<std::string> DefaultNames(TkuvController* controller, TkuvDirection direction) {
  TStringList names;
  controller->GetDefaultFormats(direction, &names);
  std::vector<std::string> result;
  for (int i = 0; i < names.Count(); ++i) result.push_back(names.Get(i));
  return result;
}

// Returns the class names of the formats actually attached in one direction, for comparing with
// DefaultNames.
std::vector<std::string> ListedNames(TkuvController* controller, TkuvDirection direction) {
  std::vector<std::string> result;
  TkuvFormatList* list = controller->FormatList(direction);
  for (int i = 0; i < list->Count(); ++i) result.push_back((*list)[i]->ClassName());
  return result;
}

// A generic controller whose defaults name what each case needs.
class TNamingController : public TkuvWinControl {
 public:
  TNamingController(TComponent* owner, std::vector<String> names, TClass carried = nullptr)
      : TkuvWinControl(owner), names_(std::move(names)), carried_(carried) {}
  // Only the output direction gets names, leaving input empty; the carried class is added with its
  // class object attached, not only its name.
  void GetDefaultFormats(TkuvDirection direction, TStrings* list) override {
    if (direction != dOut) return;
    for (const String& name : names_) list->Add(name);
    if (carried_) list->AddObject(carried_->ClassName(), ClassToObject(carried_));
  }

 private:
  std::vector<String> names_;
  TClass carried_;
};

// An application's own format class, known to the class registry only.
class TTestOutNote : public TkuvOutText {
  KUV_CLASS(TTestOutNote, TkuvOutText)
 public:
  explicit TTestOutNote(TComponent* owner) : TkuvOutText(owner) {}
};

struct ControllerCase {
  const char* Name;
  TkuvController* (*Make)(TComponent* owner);
};

// Each test runs once per controller class listed below; TearDown deletes the form and with it
// every controller made on it.
class DefaultFormatsTest : public ::testing::TestWithParam<ControllerCase> {
 protected:
  void TearDown() override { delete form; }
  TForm* form = new TForm(nullptr);
};

// With nothing attached beforehand, the return value counts every name in both directions, and
// each list matches its names in order.
TEST_P(DefaultFormatsTest, CreatesEveryNamedClassInOrderOwnedByTheController) {
  TkuvController* controller = GetParam().Make(form);
  const auto in = DefaultNames(controller, dIn);
  const auto out = DefaultNames(controller, dOut);
  // Non-empty lists keep the order checks below from passing vacuously.
  ASSERT_FALSE(in.empty());
  ASSERT_FALSE(out.empty());

  EXPECT_EQ(kuvCreateDefaultFormats(controller), static_cast<int>(in.size() + out.size()));

  EXPECT_EQ(ListedNames(controller, dIn), in);
  EXPECT_EQ(ListedNames(controller, dOut), out);
  for (TkuvDirection direction : {dIn, dOut}) {
    TkuvFormatList* list = controller->FormatList(direction);
    for (int i = 0; i < list->Count(); ++i) {
      // Formats are owned by the controller, not the form, and attached to it as well.
      EXPECT_EQ((*list)[i]->Owner(), controller) << (*list)[i]->ClassName();
      EXPECT_EQ((*list)[i]->Controller(), controller) << (*list)[i]->ClassName();
    }
  }
}

TEST_P(DefaultFormatsTest, SecondCallCreatesNothing) {
  TkuvController* controller = GetParam().Make(form);
  kuvCreateDefaultFormats(controller);
  const auto in = ListedNames(controller, dIn);
  const auto out = ListedNames(controller, dOut);

  // A second call finds every default class already present, creates nothing and leaves both lists
  // unchanged.
  EXPECT_EQ(kuvCreateDefaultFormats(controller), 0);
  EXPECT_EQ(ListedNames(controller, dIn), in);
  EXPECT_EQ(ListedNames(controller, dOut), out);
}

TEST_P(DefaultFormatsTest, KeepsAFormatOfADefaultClassPlacedBeforeAndAddsTheOthersAfterIt) {
  TkuvController* controller = GetParam().Make(form);
  const auto out = DefaultNames(controller, dOut);
  auto* placed = new TkuvOutText(form);
  placed->SetController(controller);

  // The earlier TkuvOutText keeps the front place and is not duplicated; the missing classes are
  // appended after it in default order.
  kuvCreateDefaultFormats(controller);

  std::vector<std::string> expected = {"TkuvOutText"};
  for (const std::string& name : out)
    if (name != "TkuvOutText") expected.push_back(name);
  EXPECT_EQ(ListedNames(controller, dOut), expected);
  // Compares pointers: the very object attached before the call, not a new TkuvOutText.
  EXPECT_EQ((*controller->FormatList(dOut))[0], placed);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, DefaultFormatsTest,
    ::testing::Values(
        ControllerCase{"Generic", [](TComponent* o) -> TkuvController* { return new TkuvWinControl(o); }},
        ControllerCase{"StringGrid", [](TComponent* o) -> TkuvController* { return new TkuvStringGrid(o); }},
        ControllerCase{"DbGrid", [](TComponent* o) -> TkuvController* { return new TkuvDbGrid(o); }}),
    [](const ::testing::TestParamInfo<ControllerCase>& info) { return std::string(info.param.Name); });

// Names match without regard to case against the package's own classes first, so tkuvoutrtf gives
// TkuvOutRtf; TTestOutNote is found only through the class registry.
TEST(DefaultFormatsNames, ResolveToThePackagesClassesThenToRegisteredOnes) {
  TForm form(nullptr);
  RegisterClass<TTestOutNote>();
  auto* controller =
      new TNamingController(&form, {"tkuvoutrtf", "TkuvOutURLNetscape4", "TTestOutNote"});
  const int created = kuvCreateDefaultFormats(controller);
  // Unregistered right after the call so other tests do not see it; the created formats stay
  // attached.
  UnRegisterClass(TTestOutNote::StaticClass());
  EXPECT_EQ(created, 3);
  EXPECT_EQ(ListedNames(controller, dOut),
            (std::vector<std::string>{"TkuvOutRtf", "TkuvOutURLNetscape4", "TTestOutNote"}));
}

TEST(DefaultFormatsNames, AnUnknownNameOrAClassThatIsNoFormatRaises) {
  TForm form(nullptr);
  auto* unknown = new TNamingController(&form, {"TkuvOutRtf", "TkuvOutNoSuchThing"});
  // An unknown name raises EClassNotFound.
  EXPECT_THROW(kuvCreateDefaultFormats(unknown), EClassNotFound);
  auto* notAFormat = new TNamingController(&form, {}, TForm::StaticClass());
  // A carried class that is no format raises EkuvError, and no output format is left attached.
  EXPECT_THROW(kuvCreateDefaultFormats(notAFormat), EkuvError);
  EXPECT_EQ(notAFormat->FormatList(dOut)->Count(), 0);
}

}  // namespace
