// The OLE clipboard: one process-wide slot holding a lazily rendered data object, as the
// system keeps it. It outlives whoever put data there: it holds its own reference until
// another owner takes the clipboard, it is emptied, or its data is flushed into a rendered
// copy. Main thread only; the data object's methods may be called from inside these calls.
#pragma once

#include "ole/ole_interfaces.h"

// Places Data on the clipboard (nil empties it); the previous data object is released.
HRESULT OleSetClipboard(IDataObject* data);
// The clipboard's data object (nil and S_OK when the clipboard is empty). When it holds text,
// the text formats it lacks come with it, made on request (ole/clipboard_text.h).
HRESULT OleGetClipboard(IDataObject** data);
// S_OK while Data is the object on the clipboard, S_FALSE otherwise.
HRESULT OleIsCurrentClipboard(IDataObject* data);
// Renders every format the clipboard's data object offers into a copy that stays on the
// clipboard, then releases the object.
HRESULT OleFlushClipboard();
// Nonzero when the clipboard offers Format, or makes it from the text it holds.
BOOL IsClipboardFormatAvailable(UINT format);
// How many times the clipboard's contents changed since the process started.
DWORD GetClipboardSequenceNumber();

// OLE start-up of the process: S_OK the first time, S_FALSE when already started.
HRESULT OleInitialize(void* reserved);
// Undoes one OleInitialize.
void OleUninitialize();
