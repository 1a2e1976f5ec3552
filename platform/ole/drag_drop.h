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

// Runs a modal drag of Data from Source, allowing the effects in OkEffects. The loop captures
// the mouse and consumes the simulated input (win/input.h): each mouse or key event asks the
// source whether to go on (QueryContinueDrag with Escape and the MK_ key state), moves the
// drag over the registered target under the cursor (the window's own or its nearest
// ancestor's; DragEnter, DragOver, DragLeave, called as the window's process) and lets the
// source show feedback for the effect the target answered; other messages are dispatched.
// Returns DRAGDROP_S_DROP with the target's effect after Drop, DRAGDROP_S_CANCEL (effect
// none) when the source cancels, the drop lands where nobody accepts or the input script
// ends, or the failure a source or target returned. E_INVALIDARG for missing arguments and
// E_UNEXPECTED while another drag is running.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
// Whether a DoDragDrop loop is running.
bool DragLoopRunning();
