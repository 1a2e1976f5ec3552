// The stage of the drag tests: a form of the application and, beside it, a window of another
// program that is a drop target. A fixture makes the form, adds its controls, then makes the
// other program; TearDown takes everything down again and leaves a clean window system.
#pragma once

#include <gtest/gtest.h>

#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "support/other_program.h"
#include "transfer/controller.h"
#include "vcl/forms.h"
#include "win/process.h"
#include "win/winuser.h"

class TwoProgramsFixture : public ::testing::Test {
 protected:
  void CreateForm(int left, int top, int width, int height) {
    ResetWindowSystem();
    form = new TForm(nullptr);
    form->SetBounds(left, top, width, height);
  }
  void CreateOtherProgram(const char* exeName, const RECT& bounds) {
    other = CreateSimulatedProcess(exeName);
    otherTarget = new TOtherProgramDropTarget;
    otherWnd = CreateOtherProgramWindow(other, bounds, otherTarget.get());
  }
  void TearDown() override {
    RevokeDragDrop(otherWnd);
    DestroyWindow(otherWnd);
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
  }

  // A client point of a control on the screen.
  static POINT Screen(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint{x, y});
    return POINT{p.x, p.y};
  }

  TForm* form = nullptr;
  DWORD other = 0;
  ComPtr<TOtherProgramDropTarget> otherTarget;
  HWND otherWnd = nullptr;
};
