// Window methods: a window procedure bound to an object's method, and the class library's
// utility windows (class "TPUtilWindow") whose messages go to such a method.
#pragma once

#include <functional>

#include "rtl/exceptions.h"
#include "win/messages.h"
#include "win/winuser.h"

KUV_DECLARE_EXCEPTION(EOutOfResources, Exception);

// A method that handles a window's messages and leaves the answer in Message.Result.
using TWndMethod = std::function<void(TMessage& Message)>;

// A window procedure that calls method; install it with SetWindowLong(GWL_WNDPROC) and free
// it with FreeObjectInstance when no window uses it any more. The procedures come from a
// fixed pool; running out raises EOutOfResources.
WNDPROC MakeObjectInstance(TWndMethod method);
void FreeObjectInstance(WNDPROC objectInstance);
// Number of object instances not yet freed (a leak check for tests).
size_t ObjectInstanceCount();

// Creates a hidden top-level utility window of this module, class "TPUtilWindow", whose
// messages go to method.
HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd and frees its window procedure.
void DeallocateHWnd(HWND wnd);
