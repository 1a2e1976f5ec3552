// The host IDEs that setup knows, and the names it derives from them: registry keys,
// help file names, the package's source directory and the root-directory macro.
#pragma once

#include "rtl/types.h"

struct TkuvSetupHost {
  const char* Selector;  // command-line selector, compared case-sensitively
  const char* Product;   // the product key under Software\Borland
  int Version;           // the version digit
  const char* HelpBase;  // base name of the host's WinHelp files
  const char* Macro;     // the macro that stands for the host's root directory in its paths
};

inline constexpr int kuvSetupHostCount = 7;
extern const TkuvSetupHost kuvSetupHosts[kuvSetupHostCount];

// The index of the host with this selector (case-sensitive), or -1.
int FindSetupHost(const String& Selector);

// "Software\Borland\" + product + "\" + version + ".0".
String SetupHostKey(int Index);

// The text up to and including the last "/" or "\" followed by "Source" (/opt/x/lib gives
// /opt/x/Source, C:\X\Lib gives C:\X\Source); "" when Dir has neither.
String SourceDirectory(const String& Dir);

// Dir with a leading RootDir (compared without regard to case) replaced by Macro; Dir
// unchanged when it does not begin with RootDir or RootDir is empty.
String ReplaceRootWithMacro(const String& Dir, const String& RootDir, const String& Macro);

// Whether a Known Packages value name names the file "kuv.bpl" (without regard to case,
// after a path separator, at the end); Dir receives the directory before the separator.
bool IsKuvPackageName(const String& Name, String& Dir);
