#include "setup/setup_hosts.h"

#include "rtl/sysutils.h"

const TkuvSetupHost kuvSetupHosts[kuvSetupHostCount] = {
    {"D4", "Delphi", 4, "delphi4", "$(DELPHI)"},   {"D5", "Delphi", 5, "delphi5", "$(DELPHI)"},
    {"D6", "Delphi", 6, "delphi6", "$(DELPHI)"},   {"D7", "Delphi", 7, "d7", "$(DELPHI)"},
    {"C4", "C++Builder", 4, "bcb4", "$(BCB)"},     {"C5", "C++Builder", 5, "bcb5", "$(BCB)"},
    {"C6", "C++Builder", 6, "bcb6", "$(BCB)"},
};

int FindSetupHost(const String& Selector) {
  for (int i = 0; i < kuvSetupHostCount; ++i) {
    if (Selector == kuvSetupHosts[i].Selector) return i;
  }
  return -1;
}

String SetupHostKey(int Index) {
  const TkuvSetupHost& host = kuvSetupHosts[Index];
  return String("Software\\Borland\\") + host.Product + "\\" + IntToStr(host.Version) + ".0";
}

String SourceDirectory(const String& Dir) {
  // Paths written by the host use backslashes, paths of this system slashes; the last of
  // either ends the parent directory.
  const size_t slash = Dir.find_last_of("/\\");
  if (slash == String::npos) return String();
  return Dir.substr(0, slash + 1) + "Source";
}

String ReplaceRootWithMacro(const String& Dir, const String& RootDir, const String& Macro) {
  // An empty root directory would put the macro in front of every path.
  if (RootDir.empty() || Dir.size() < RootDir.size()) return Dir;
  if (!AnsiSameText(Dir.substr(0, RootDir.size()), RootDir)) return Dir;
  return Macro + Dir.substr(RootDir.size());
}

bool IsKuvPackageName(const String& Name, String& Dir) {
  static const String kFile = "KUV.BPL";
  // The separator before the file name makes it start after the first character.
  if (Name.size() < kFile.size() + 1) return false;
  const size_t at = Name.size() - kFile.size();
  if (AnsiUpperCase(Name.substr(at)) != kFile) return false;
  if (Name[at - 1] != '/' && Name[at - 1] != '\\') return false;
  Dir = Name.substr(0, at - 1);
  return true;
}
