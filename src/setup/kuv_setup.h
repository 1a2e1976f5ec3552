// kuvSetup: registers the design-time package "kuv.bpl" and the product's WinHelp files
// with the host IDEs, or removes that registration. It edits the hosts' per-user registry
// settings, the system's WinHelp registry key and the hosts' help files, and shows nothing.
//
// Command line (positional, case-sensitive): 1 host selector ("D4" ... "C6", or "Custom" /
// "Automatic" for all seven in order); 2 the directory that holds kuv.bpl, empty or absent
// to remove; 3 the directory that holds kuv.hlp, kuv.cnt and kuv.toc, empty to leave help
// alone when installing.
#pragma once

#include <vector>

#include "rtl/types.h"

// Exit codes a script running setup relies on.
inline constexpr int kuvSetupDone = 0;
inline constexpr int kuvSetupFailed = 1;
inline constexpr int kuvSetupUnknownHost = 2;

class TkuvSetup {
 public:
  // Params: the command line without the program name.
  explicit TkuvSetup(const std::vector<String>& Params);

  // Runs the host passes the selector asks for; an unknown selector beeps and answers
  // kuvSetupUnknownHost. Run-time errors propagate and end the run where they happen.
  int Run();

  // Registers with, or removes from, one host (index into kuvSetupHosts).
  void HostPass(int Index);

 private:
  void Packages(int Index);
  void Help(int Index);
  // Adds Entry to, or removes it from, the list value ValueName of the host's Library key;
  // nothing happens when the key does not exist.
  void EditLibraryList(int Index, const String& ValueName, const String& Entry, bool Add);

  String FSelector;
  String FPackageDir;
  String FHelpDir;
  bool FRemove;
};

// The program: runs TkuvSetup on argv and turns a run-time error into kuvSetupFailed,
// without a message.
int kuvSetupMain(int argc, char** argv);
