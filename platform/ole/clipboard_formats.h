// The process-wide registry of named clipboard formats.
#pragma once

#include "ole/ole_types.h"
#include "rtl/types.h"

// The identifier of the named format (0xC000 and up): the same name, compared without regard
// to case, always gives the same identifier; 0 for an empty or missing name.
UINT RegisterClipboardFormatA(const char* name);
// Copies the registered name of Format into Buffer (at most MaxCount - 1 characters and a
// terminating zero); the number of characters copied, or 0 for a predefined or unknown
// format (or no room).
int GetClipboardFormatNameA(UINT format, char* buffer, int maxCount);

// The same calls on the runtime's strings.
inline UINT RegisterClipboardFormatA(const String& name) { return RegisterClipboardFormatA(name.c_str()); }
// The registered name of Format; empty for predefined or unknown formats.
String GetClipboardFormatNameA(UINT format);
