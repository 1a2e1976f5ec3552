// The unit kuvCntrr through its umbrella header, which comes first so that it must compile on
// its own.
#include "kuvCntrr.h"

#include <gtest/gtest.h>

#include "vcl/forms.h"

namespace {

TEST(kuvCntrrUnit, AGenericControllerIsFoundThroughItsControlUntilDetached) {
  auto* form = new TForm(nullptr);
  auto* control = new TCustomControl(form);
  control->SetParent(form);
  auto* controller = new TkuvWinControl(form);
  controller->SetControl(control);
  EXPECT_EQ(FindController(control), controller);
  controller->SetControl(nullptr);
  EXPECT_EQ(FindController(control), nullptr);
  delete form;
  kuvCntrrFinalize();
}

}  // namespace
