// The unit kuvGrids through its umbrella header, which comes first so that it must compile on
// its own.
#include "kuvGrids.h"

#include <gtest/gtest.h>

#include "vcl/forms.h"

namespace {

TEST(kuvGridsUnit, TheStringGridControllerTakesStringGridsOnly) {
  auto* form = new TForm(nullptr);
  auto* grid = new TStringGrid(form);
  grid->SetParent(form);
  auto* other = new TCustomControl(form);
  auto* controller = new TkuvStringGrid(form);
  EXPECT_THROW(controller->SetControl(other), EInvalidCast);
  controller->SetControl(grid);
  EXPECT_EQ(FindController(grid), controller);
  delete form;
  kuvCntrrFinalize();
}

}  // namespace
