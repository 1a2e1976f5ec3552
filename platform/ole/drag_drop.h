// OLE drag and drop: drop targets registered per window (of this program or another), and
// the locks that keep them alive while registered. Main thread only.
#pragma once

#include "ole/ole_errors.h"
#include "ole/ole_interfaces.h"
#include "win/wintypes.h"

// Registers Target for Window (holding a reference): DRAGDROP_E_INVALIDHWND for a window
// that does not exist, DRAGDROP_E_ALREADYREGISTERED when the window has a target already.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
// Drops the window's target: DRAGDROP_E_NOTREGISTERED when it has none.
HRESULT RevokeDragDrop(HWND window);
// The target registered for Window, or nil (for the drag loop and for tests).
ComPtr<IDropTarget> RegisteredDropTarget(HWND window);
// Keeps (Lock) or lets go of (unlock) an external reference to Object; an unlock without a
// lock fails with E_UNEXPECTED.
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);
