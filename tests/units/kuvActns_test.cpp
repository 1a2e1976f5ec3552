// The unit kuvActns through its umbrella header, which comes first so that it must compile on
// its own.
#include "kuvActns.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"
#include "win/winuser.h"

namespace {

TEST(kuvActnsUnit, AnEditActionServesTheFocusedWindowedControlOnly) {
  auto* form = new TForm(nullptr);
  auto* first = new TEdit(form);
  first->SetParent(form);
  auto* second = new TEdit(form);
  second->SetParent(form);
  second->SetTop(30);
  auto* copy = new TkuvCopy(form);
  form->Show();
  second->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(copy->HandlesTarget(second));
  EXPECT_FALSE(copy->HandlesTarget(first));
  EXPECT_FALSE(copy->HandlesTarget(copy));
  EXPECT_THROW(copy->GetControl(copy), EInvalidCast);
  delete form;
  ResetWindowSystem();
}

}  // namespace
