// Editing the host's directory lists ("Search Path", "Browsing Path"): directories
// separated by ";".
#pragma once

#include "rtl/types.h"

// Appends ";" + Entry (also to an empty list, as the host writes its lists).
String AddPathListEntry(const String& List, const String& Entry);

// Removes the first entry equal to Entry (without regard to case) together with the ";"
// before it. The first entry of the list has no ";" before it and is kept, so a list that
// starts with Entry is left alone. Returns whether List changed.
bool RemovePathListEntry(String& List, const String& Entry);
