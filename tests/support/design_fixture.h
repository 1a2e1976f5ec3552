// A development environment with the design-time package loaded and one form open in the
// designer, as a developer has it before dropping components.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "design/formats_editor.h"
#include "design/registration.h"
#include "ide/form_designer.h"
#include "ide/tool_services.h"
#include "kuvGrids.h"
#include "support/temp_folder.h"
#include "vcl/forms.h"
#include "win/input.h"
#include "win/winuser.h"

// Before each test the fixture resets the window system, simulated input, design-time
// registrations and recorded dialogs. It then registers the package and opens "Form1" in a
// designer. TearDown closes the editors and the designer before pending messages run, and only
// then finalises the package.
class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    SimResetInput();
    UnregisterDesignTimeItems();
    kuvRegInitialize();
    Register();
    ClearShownDialogs();
    ClearStringListDialogs();
    ClearInspectorActivations();
    Application->ClearShownExceptions();
    ToolServices()->Clear();
    designer_ = std::make_unique<TFormDesigner>("Form1");
  }

  void TearDown() override {
    CloseFormatsEditors();
    designer_.reset();
    Application->ProcessMessages();
    ToolServices()->Clear();
    kuvRegFinalize();
    UnregisterDesignTimeItems();
    kuvCntrrFinalize();
    SimResetInput();
    ResetWindowSystem();
  }

  TFormDesigner& Designer() { return *designer_; }
  TCustomForm* Form() { return designer_->Form(); }
  template <class T>
  T* Drop(TWinControl* Parent = nullptr) {
    // The static_cast is valid only because DropComponent is given T's own class.
    return static_cast<T*>(designer_->DropComponent(T::StaticClass(), Parent));
  }

  // Declared before designer_, so it is destroyed after the designer.
  TempRegistry registry_;
  std::unique_ptr<TFormDesigner> designer_;
};
