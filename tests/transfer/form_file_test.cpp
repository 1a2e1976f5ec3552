// Controllers and their formats stored in form files and loaded back at run time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtl/classes.h"
#include "transfer/win_control.h"
#include "vcl/filer.h"
#include "vcl/forms.h"
#include "vcl/persistent.h"

namespace {

// Writes the component tree to a binary stream, rewinds it, and converts it to form-file text. The
// rewind is needed because `ObjectBinaryToText` reads from the current position, which is the end
// right after writing.
std::string FormText(TComponent* root) {
  TMemoryStream bin;
  WriteComponent(&bin, root);
  bin.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&bin, &text);
  return std::string(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

// Does the reverse of `FormText`: text to binary, then `ReadComponent` with no owner. Each stream
// is rewound before it is read, and the caller owns the returned root.
std::unique_ptr<TComponent> LoadForm(const std::string& text) {
  TMemoryStream in;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  TMemoryStream bin;
  ObjectTextToBinary(&in, &bin);
  bin.SetPosition(0);
  return std::unique_ptr<TComponent>(ReadComponent(&bin, nullptr));
}

// Registering the classes lets `ReadComponent` build objects from the class names in the text.
// `TearDown` calls `kuvCntrrFinalize` after every test.
class FormFile : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClasses({TForm::StaticClass(), TCustomControl::StaticClass(), TkuvWinControl::StaticClass(),
                     TkuvInFormat::StaticClass(), TkuvOutFormat::StaticClass()});
  }
  void TearDown() override { kuvCntrrFinalize(); }
};

// Three in formats and one out format are saved, then loaded back. The loaded in list must keep
// their order and names, and a registered name must resolve to the id `RegisterClipboardFormatA`
// gives for it.
TEST_F(FormFile, FormatsAreChildrenOfTheirControllerAndLoadInOrder) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Form1");
  auto* control = new TCustomControl(form.get());
  control->SetName("Panel1");
  control->SetParent(form.get());
  auto* controller = new TkuvWinControl(form.get());
  controller->SetName("Transfer1");
  controller->SetControl(control);
  const char* names[] = {"CF_TEXT", "Editor Cells", "CF_UNICODETEXT"};
  for (int i = 0; i < 3; ++i) {
    auto* f = new TkuvInFormat(form.get());
    f->SetName("In" + std::to_string(i + 1));
    f->SetFormatName(names[i]);
    f->SetController(controller);
  }
  auto* out = new TkuvOutFormat(form.get());
  out->SetName("Out1");
  out->SetFormatName("CF_TEXT");
  out->SetController(controller);

  std::string text = FormText(form.get());
  // The `Default` marker is written only when a list is empty, and both lists have formats here.
  EXPECT_EQ(text.find("Default"), std::string::npos) << "both lists have formats:\n" << text;
  size_t controllerAt = text.find("object Transfer1: TkuvWinControl");
  size_t in1At = text.find("object In1: TkuvInFormat");
  ASSERT_NE(controllerAt, std::string::npos) << text;
  ASSERT_NE(in1At, std::string::npos) << text;
  // The format objects appear after their controller's object line, which shows they are nested
  // inside it rather than stored as siblings.
  EXPECT_GT(in1At, controllerAt) << "formats are stored inside their controller";

  // The original form is destroyed first, so every lookup below can only find loaded components.
  form.reset();
  auto loaded = LoadForm(text);
  auto* loadedController = dynamic_cast<TkuvWinControl*>(loaded->FindComponent("Transfer1"));
  ASSERT_NE(loadedController, nullptr);
  // The controller's link to its control is restored by name after loading.
  EXPECT_EQ(loadedController->Control(), loaded->FindComponent("Panel1"));
  TkuvFormatList* in = loadedController->FormatList(dIn);
  ASSERT_EQ(in->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(in->GetFormat(i)->Name(), "In" + std::to_string(i + 1));
  EXPECT_EQ(in->GetFormat(0)->FormatEtc().cfFormat, CF_TEXT);
  EXPECT_EQ(in->GetFormat(1)->FormatName(), "Editor Cells");
  EXPECT_EQ(in->GetFormat(1)->FormatEtc().cfFormat, RegisterClipboardFormatA("Editor Cells"));
  ASSERT_EQ(loadedController->FormatList(dOut)->Count(), 1);
  EXPECT_EQ(loadedController->FormatList(dOut)->GetFormat(0)->Name(), "Out1");
}

// With no formats, the marker holds two True values. The second case below shows their order: the
// in list comes first, then the out list.
TEST_F(FormFile, AControllerWithoutFormatsStoresTheDefaultMarker) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Form1");
  auto* controller = new TkuvWinControl(form.get());
  controller->SetName("Transfer1");
  std::string text = FormText(form.get());
  // The expected text includes the line breaks and indentation that the text conversion writes for
  // a list property.
  EXPECT_NE(text.find("Formats.Default = (\r\n      True\r\n      True)"), std::string::npos) << text;

  // The generic controller names its defaults only, so loading creates no formats for it.
  auto loaded = LoadForm(text);
  auto* loadedController = dynamic_cast<TkuvWinControl*>(loaded->FindComponent("Transfer1"));
  ASSERT_NE(loadedController, nullptr);
  EXPECT_EQ(loadedController->FormatList(dIn)->Count(), 0);
  EXPECT_EQ(loadedController->FormatList(dOut)->Count(), 0);

  // With only an in format, the marker says the out list is the empty one.
  auto* in = new TkuvInFormat(form.get());
  in->SetName("In1");
  in->SetController(controller);
  text = FormText(form.get());
  EXPECT_NE(text.find("Formats.Default = (\r\n      False\r\n      True)"), std::string::npos) << text;
}

}  // namespace
