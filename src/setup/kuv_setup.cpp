/*
 * Carries out the setup command line. Run turns the selector into one pass per host, or a pass for
 * every host in order, and each HostPass edits that host's package registration before its help
 * registration. Packages first drops each known-package value that IsKuvPackageName accepts,
 * together with its Search Path and Browsing Path entries. When installing, it then writes the new
 * package path under the host's root-directory macro. Help writes or deletes the WinHelp values
 * and edits the host's contents and link files, clearing .GID files when any of them changed.
 * FRemove is set at construction from an empty package directory and steers every step.
 */
#include "setup/kuv_setup.h"

#include <filesystem>

#include "rtl/package_description.h"
#include "rtl/strings.h"
#include "rtl/sysutils.h"
#include "setup/path_list.h"
#include "setup/setup_hosts.h"
#include "setup/text_file.h"
#include "vcl/registry.h"
#include "win/winuser.h"

namespace {

const char kPackageFile[] = "kuv.bpl";
const char kHelpFile[] = "kuv.hlp";
const char kContentsFile[] = "kuv.cnt";
const char kTocFile[] = "kuv.toc";
const char kHelpKey[] = "Software\\Microsoft\\Windows\\Help";

// A missing positional argument reads as an empty string, so a command line with only a selector
// builds a remover with no help directory.
String Param(const std::vector<String>& Params, size_t Index) {
  return Index < Params.size() ? Params[Index] : String();
}

// WinHelp rebuilds its .GID index files from the contents files; stale ones would hide the
// new entries. Files that cannot be deleted are left, as the platform's DeleteFile leaves them.
void DeleteGidFiles(const String& Dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  // Listing stops at the first error from opening or advancing; matches are only collected here
  // and removed after the loop, so nothing is removed while the directory is still being listed.
  for (std::filesystem::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
    const String name = it->path().filename().string();
    // The suffix test ignores case, so "KUV.GID" and "kuv.gid" both match; names shorter than four
    // characters are skipped before substr is reached.
    if (name.size() >= 4 && AnsiUpperCase(name.substr(name.size() - 4)) == ".GID" && !it->is_directory(ec))
      doomed.push_back(it->path());
  }
  // The shared error code is overwritten on each failure and never checked, so one file that
  // cannot be removed does not stop the rest.
  for (const auto& path : doomed) std::filesystem::remove(path, ec);
}

}  // namespace

TkuvSetup::TkuvSetup(const std::vector<String>& Params)
    : FSelector(Param(Params, 0)),
      FPackageDir(Param(Params, 1)),
      FHelpDir(Param(Params, 2)),
      FRemove(FPackageDir.empty()) {}

int TkuvSetup::Run() {
  // Both all-host selectors run every index from 0 to kuvSetupHostCount - 1.
  if (FSelector == "Custom" || FSelector == "Automatic") {
    for (int i = 0; i < kuvSetupHostCount; ++i) HostPass(i);
    return kuvSetupDone;
  }
  const int index = FindSetupHost(FSelector);
  if (index < 0) {
    MessageBeep(MB_OK);
    return kuvSetupUnknownHost;
  }
  HostPass(index);
  return kuvSetupDone;
}

void TkuvSetup::HostPass(int Index) {
  Packages(Index);
  // Help is edited when removing, or when installing with a help directory; an install with an
  // empty help directory leaves help registration as it is.
  if (FRemove || !FHelpDir.empty()) Help(Index);
}

void TkuvSetup::Packages(int Index) {
  const String hostKey = SetupHostKey(Index);
  TRegistry known;
  if (known.OpenKey(hostKey + "\\Known Packages", false)) {
    TStringList names;
    known.GetValueNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
      String dir;
      // Matching packages are unregistered even when installing, so a registration from another
      // directory is gone before the new one is written.
      if (!IsKuvPackageName(names[i], dir)) continue;
      known.DeleteValue(names[i]);
      EditLibraryList(Index, "Search Path", dir, false);
      EditLibraryList(Index, "Browsing Path", SourceDirectory(dir), false);
    }
    if (!FRemove) {
      String rootDir;
      {
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        if (machine.OpenKeyReadOnly(hostKey)) rootDir = machine.ReadString("RootDir");
      }
      // If RootDir cannot be read, rootDir stays empty for the macro replacement.
      const String packageDir = ReplaceRootWithMacro(FPackageDir, rootDir, kuvSetupHosts[Index].Macro);
      const String description = GetPackageDescription(FPackageDir + "/" + kPackageFile);
      known.WriteString(packageDir + "/" + kPackageFile, description);
      EditLibraryList(Index, "Search Path", packageDir, true);
      // The test is made on the directory with the macro expanded, which is the directory
      // as given; the list receives the form that is written.
      std::error_code ec;
      const String sourceDir = SourceDirectory(FPackageDir);
      if (!sourceDir.empty() && std::filesystem::is_directory(sourceDir, ec))
        EditLibraryList(Index, "Browsing Path", SourceDirectory(packageDir), true);
    }
  }
  if (FRemove) {
    TRegistry palette;
    if (palette.OpenKey(hostKey + "\\Palette", false)) {
      TStringList names;
      palette.GetValueNames(&names);
      for (int i = 0; i < names.Count(); ++i) {
        // Every palette value whose name contains KUVAMO, in any case, is deleted.
        if (AnsiUpperCase(names[i]).find("KUVAMO") != String::npos) palette.DeleteValue(names[i]);
      }
    }
  }
}

void TkuvSetup::EditLibraryList(int Index, const String& ValueName, const String& Entry, bool Add) {
  TRegistry library;
  if (!library.OpenKey(SetupHostKey(Index) + "\\Library", false)) return;
  String list = library.ReadString(ValueName);
  if (Add) {
    list = AddPathListEntry(list, Entry);
  } else if (!RemovePathListEntry(list, Entry)) {
    return;
  }
  library.WriteString(ValueName, list);
}

void TkuvSetup::Help(int Index) {
  const TkuvSetupHost& host = kuvSetupHosts[Index];
  String helpDir;
  {
    TRegistry winHelp;
    winHelp.SetRootKey(HKEY_LOCAL_MACHINE);
    if (winHelp.OpenKey(kHelpKey, false)) {
      for (const char* file : {kHelpFile, kContentsFile, kTocFile}) {
        if (FRemove) {
          winHelp.DeleteValue(file);
        } else {
          winHelp.WriteString(file, FHelpDir);
        }
      }
      // This is read after the writes above, so the host's help directory comes from the WinHelp
      // entry for its own .hlp file.
      helpDir = winHelp.ReadString(String(host.HelpBase) + ".hlp");
    }
  }
  const String base = helpDir + "/" + host.HelpBase;
  if (!helpDir.empty()) {
    // Host 0 keeps its include and index lines in one .cnt file and its link line in .cfg; the
    // other hosts use separate .ohc, .ohi and .ohl files.
    const bool first = Index == 0;
    bool changed = EditTextFile(base + (first ? ".cnt" : ".ohc"), String(":Include ") + kTocFile, "INCLUDE", FRemove);
    changed |= EditTextFile(base + (first ? ".cnt" : ".ohi"), String(":Index ") + "Kuvamo Help =" + kHelpFile, "INDEX",
                            FRemove);
    changed |= EditTextFile(base + (first ? ".cfg" : ".ohl"), String(":Link ") + kHelpFile, "", FRemove);
    if (changed) DeleteGidFiles(helpDir);
  }
  if (!FRemove) {
    const String includeTarget = Index == 0 ? base + ".cfg" : String(host.HelpBase) + ".ohl";
    // The product's own contents file includes the host's link file: a full path for host 0 and a
    // bare file name for the other hosts.
    EditTextFile(FHelpDir + "/" + kContentsFile, ":INCLUDE " + includeTarget, "TITLE", false);
  }
}

int kuvSetupMain(int argc, char** argv) {
  std::vector<String> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  try {
    return TkuvSetup(params).Run();
  } catch (...) {
    return kuvSetupFailed;
  }
}
