// Runs the built kuvSetup as an installer would, against a temporary registry and
// temporary host folders, and looks at what it left in the registry and the help files.
#include "setup/kuv_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/elf_image.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "vcl/registry.h"

namespace {

namespace fs = std::filesystem;

const char kProgram[] = KUV_BUILD_DIR "/apps/kuvSetup/kuvSetup";
const char kBuiltPackage[] = KUV_BUILD_DIR "/src/design/kuv.bpl";
const char kHelpKey[] = "Software\\Microsoft\\Windows\\Help";

// The three tables run in parallel: index i gives the selector, the host's registry key and the
// base name of its help files. Indexes 0 to 3 are the Delphi hosts and 4 to 6 the C++Builder ones,
// which is how InstallHost picks $(DELPHI) or $(BCB).
const char* const kSelectors[] = {"D4", "D5", "D6", "D7", "C4", "C5", "C6"};
const char* const kHostKeys[] = {
    "Software\\Borland\\Delphi\\4.0",     "Software\\Borland\\Delphi\\5.0",     "Software\\Borland\\Delphi\\6.0",
    "Software\\Borland\\Delphi\\7.0",     "Software\\Borland\\C++Builder\\4.0", "Software\\Borland\\C++Builder\\5.0",
    "Software\\Borland\\C++Builder\\6.0"};
const char* const kHelpBases[] = {"delphi4", "delphi5", "delphi6", "d7", "bcb4", "bcb5", "bcb6"};

// Every key below path with its values, one line each, for comparing whole subtrees.
void DumpKey(HKEY root, const std::string& path, std::string& out) {
  HKEY key = nullptr;
  // A key that cannot be opened adds nothing, so a subtree that never existed and one that was
  // deleted dump alike.
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  out += "[" + path + "]\n";
  char name[512];
  BYTE data[4096];
  for (DWORD i = 0;; ++i) {
    // Both lengths are reset on every pass because RegEnumValue overwrites them with what it
    // returned; the loop ends at the first failure, normally when the index runs past the last
    // value.
    DWORD nameLength = sizeof name, size = sizeof data, type = 0;
    if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // Each value is written with its type number and its raw bytes, so a changed type or a changed
    // terminator makes two dumps differ.
    out += std::string(name) + "=" + std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size) + "\n";
  }
  // Subkey names are collected and the key is closed before recursing, so only one handle is open
  // at a time.
  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = sizeof name;
    if (RegEnumKeyEx(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subKeys.emplace_back(name);
  }
  RegCloseKey(key);
  // An empty path stands for the root itself, so its children get no leading backslash.
  for (const std::string& sub : subKeys) DumpKey(root, path.empty() ? sub : path + "\\" + sub, out);
}

// Both hives go under their own headings, so a value that moves from one hive to the other also
// changes the dump.
std::string DumpRegistry() {
  std::string out = "HKEY_CURRENT_USER\n";
  DumpKey(HKEY_CURRENT_USER, "", out);
  out += "HKEY_LOCAL_MACHINE\n";
  DumpKey(HKEY_LOCAL_MACHINE, "", out);
  return out;
}

// Every file below folder (except WinHelp's .GID caches) with its bytes.
std::string DumpFiles(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // WinHelp rebuilds .GID files by itself; skipping them lets
    // InstallingTwiceLeavesOneEntryOfEach rewrite one between runs and still compare snapshots.
    if (entry.is_regular_file() && entry.path().extension() != ".GID") paths.push_back(entry.path().string());
  }
  // recursive_directory_iterator gives no fixed order; sorting makes dumps of equal trees equal.
  std::sort(paths.begin(), paths.end());
  std::string out;
  for (const std::string& p : paths) out += "== " + p + "\n" + ReadWholeFile(p);
  return out;
}

// Each test gets its own temporary registry and folder, so hosts and files never carry over from
// one test to the next.
class SetupProgramTest : public ::testing::Test {
 protected:
  TempRegistry registry_;
  TempFolder disk_;

  // Lays out the product before each test: the built package in Kuvamo/Lib and a product contents
  // file in Kuvamo/Help, which an install is expected to extend with an :INCLUDE of the host's
  // link file.
  void SetUp() override {
    fs::create_directories(PackageDir());
    fs::create_directories(HelpDir());
    fs::copy_file(kBuiltPackage, PackageDir() + "/kuv.bpl");
    ASSERT_TRUE(WriteWholeFile(HelpDir() + "/kuv.cnt", ":Base kuv.hlp\r\n:Title Kuvamo Help\r\n1 Kuvamo\r\n"));
  }

  std::string PackageDir() const { return disk_ / "Kuvamo/Lib"; }
  std::string HelpDir() const { return disk_ / "Kuvamo/Help"; }
  // Each host root is named after its selector, e.g. index 1 gives <disk>/HostD5.
  static std::string RootDir(const TempFolder& disk, int index) { return disk / (std::string("Host") + kSelectors[index]); }
  std::string RootDir(int index) const { return RootDir(disk_, index); }
  std::string HostHelpDir(int index) const { return RootDir(index) + "/Help"; }
  // The host's contents, index and link files (one file plays two roles for index 0).
  std::string HostFile(int index, const char* role) const {
    const std::string base = HostHelpDir(index) + "/" + kHelpBases[index];
    const std::string r = role;
    // For index 0 both "contents" and "index" map to delphi4.cnt and "link" to delphi4.cfg. Other
    // hosts use .ohc, .ohi and, for any other role, .ohl, e.g. index 3 with "link" gives
    // .../HostD7/Help/d7.ohl.
    if (index == 0) return base + (r == "link" ? ".cfg" : ".cnt");
    return base + (r == "contents" ? ".ohc" : r == "index" ? ".ohi" : ".ohl");
  }

  // Sets a host up as its own installer would: folders and help files on disk, the root
  // directory and the help directory in HKLM, packages, library paths and palette in HKCU.
  void InstallHost(int index) {
    const std::string base = kHelpBases[index];
    fs::create_directories(HostHelpDir(index));
    // The D4 contents file carries its :Include and :Index lines together, the form
    // D4KeepsContentsAndIndexInOneFile checks after install.
    if (index == 0) {
      ASSERT_TRUE(WriteWholeFile(HostFile(0, "contents"), ":Base delphi4.hlp\r\n:Title Delphi 4\r\n:Include delphi4.toc\r\n"
                                                          ":Index Delphi =delphi4.hlp\r\n1 Delphi\r\n"));
      ASSERT_TRUE(WriteWholeFile(HostFile(0, "link"), ":Link delphi4.hlp\r\n"));
    } else {
      ASSERT_TRUE(WriteWholeFile(HostFile(index, "contents"),
                                 ":Base " + base + ".hlp\r\n:Title Host Help\r\n:Include " + base + ".toc\r\n:Include vcl.toc\r\n"));
      ASSERT_TRUE(WriteWholeFile(HostFile(index, "index"), ":Index Host =" + base + ".hlp\r\n:Index VCL =vcl.hlp\r\n"));
      ASSERT_TRUE(WriteWholeFile(HostFile(index, "link"), ":Link " + base + ".hlp\r\n:Link vcl.hlp\r\n"));
    }
    // A WinHelp cache beside the help files: the tests expect an install that edits the help files
    // to delete it and one that edits nothing to leave it.
    ASSERT_TRUE(WriteWholeFile(HostHelpDir(index) + "/" + base + ".GID", "cache"));

    const std::string hostKey = kHostKeys[index];
    const std::string macro = index < 4 ? "$(DELPHI)" : "$(BCB)";
    // user keeps TRegistry's default root, HKEY_CURRENT_USER, while machine is switched to
    // HKEY_LOCAL_MACHINE. The leading backslash makes each OpenKey path start at the root rather
    // than below the key opened before.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\" + hostKey + "\\Known Packages", true));
    user.WriteString(macro + "/Bin/dclstd.bpl", "Standard Components");
    ASSERT_TRUE(user.OpenKey("\\" + hostKey + "\\Library", true));
    user.WriteString("Search Path", macro + "/Lib;" + macro + "/Bin");
    user.WriteString("Browsing Path", macro + "/Source/Vcl");
    ASSERT_TRUE(user.OpenKey("\\" + hostKey + "\\Palette", true));
    user.WriteString("Standard", "TMainMenu;TPopupMenu");
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey("\\" + hostKey, true));
    // RootDir is the folder that package directories are compared with when the expectations write
    // them with the host's macro.
    machine.WriteString("RootDir", RootDir(index));
    ASSERT_TRUE(machine.OpenKey(std::string("\\") + kHelpKey, true));
    // Under the shared help key each value is named after a help file and holds its folder, the
    // form the expectations also read back for kuv.hlp, kuv.cnt and kuv.toc.
    machine.WriteString(base + ".hlp", HostHelpDir(index));
  }

  static ProgramResult Run(const std::vector<std::string>& args) { return RunProgram(kProgram, args); }

  // Runs and expects a complete, silent run.
  static void RunOk(const std::vector<std::string>& args) {
    const ProgramResult r = Run(args);
    // A silent run means exit code 0 and nothing on either stream; the error text is printed if
    // the code differs.
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Output + r.Errors, "");
  }

  static std::string Read(HKEY root, const std::string& key, const std::string& name) {
    TRegistry reg;
    reg.SetRootKey(root);
    // The two markers tell a missing key from a missing value, so a failed expectation shows which
    // one it was.
    if (!reg.OpenKeyReadOnly(key)) return "<no key>";
    if (!reg.ValueExists(name)) return "<no value>";
    return reg.ReadString(name);
  }

  static std::string Library(int index, const char* name) {
    return Read(HKEY_CURRENT_USER, std::string(kHostKeys[index]) + "\\Library", name);
  }

  static std::vector<std::string> ValueNames(HKEY root, const std::string& key) {
    TRegistry reg;
    reg.SetRootKey(root);
    TStringList names;
    // A key that cannot be opened gives an empty list. Tests compare against ordered vectors, so
    // the order GetValueNames returns matters.
    if (reg.OpenKeyReadOnly(key)) reg.GetValueNames(&names);
    std::vector<std::string> out;
    for (int i = 0; i < names.Count(); ++i) out.push_back(names[i]);
    return out;
  }

  static std::vector<std::string> KnownPackages(int index) {
    return ValueNames(HKEY_CURRENT_USER, std::string(kHostKeys[index]) + "\\Known Packages");
  }

  std::string Snapshot() const { return DumpRegistry() + DumpFiles(disk_.Path()); }
};

// The package lies below the host's root, so every expectation writes it through the macro:
// <root>/Kuvamo/Lib becomes $(DELPHI)/Kuvamo/Lib, and the Source folder beside it joins the
// browsing path as $(DELPHI)/Kuvamo/Source.
TEST_F(SetupProgramTest, InstallsIntoD5BelowTheRootDirectory) {
  InstallHost(1);
  const std::string package = RootDir(1) + "/Kuvamo/Lib";
  fs::create_directories(package);
  fs::create_directories(RootDir(1) + "/Kuvamo/Source");
  fs::copy_file(kBuiltPackage, package + "/kuv.bpl");

  RunOk({"D5", package, HelpDir()});

  const std::string hostKey = kHostKeys[1];
  EXPECT_EQ(KnownPackages(1), (std::vector<std::string>{"$(DELPHI)/Bin/dclstd.bpl", "$(DELPHI)/Kuvamo/Lib/kuv.bpl"}));
  // The value's data is the description read from the built package.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, hostKey + "\\Known Packages", "$(DELPHI)/Kuvamo/Lib/kuv.bpl"), "Zorvex Kuvamo 1.3");
  EXPECT_EQ(Library(1, "Search Path"), "$(DELPHI)/Lib;$(DELPHI)/Bin;$(DELPHI)/Kuvamo/Lib");
  EXPECT_EQ(Library(1, "Browsing Path"), "$(DELPHI)/Source/Vcl;$(DELPHI)/Kuvamo/Source");
  for (const char* file : {"kuv.hlp", "kuv.cnt", "kuv.toc"}) EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, kHelpKey, file), HelpDir());

  EXPECT_EQ(ReadWholeFile(HostFile(1, "contents")),
            ":Base delphi5.hlp\r\n:Title Host Help\r\n:Include delphi5.toc\r\n:Include vcl.toc\r\n:Include kuv.toc\r\n");
  EXPECT_EQ(ReadWholeFile(HostFile(1, "index")),
            ":Index Host =delphi5.hlp\r\n:Index VCL =vcl.hlp\r\n:Index Kuvamo Help =kuv.hlp\r\n");
  EXPECT_EQ(ReadWholeFile(HostFile(1, "link")), ":Link delphi5.hlp\r\n:Link vcl.hlp\r\n:Link kuv.hlp\r\n");
  // The host's help files changed, so its .GID cache must be gone.
  EXPECT_FALSE(fs::exists(HostHelpDir(1) + "/delphi5.GID")) << "WinHelp's stale index stayed";
  // The product's contents file gains an :INCLUDE of the host's link file before its topic line,
  // here by file name alone, while the D4 test expects the full path of delphi4.cfg.
  EXPECT_EQ(ReadWholeFile(HelpDir() + "/kuv.cnt"), ":Base kuv.hlp\r\n:Title Kuvamo Help\r\n:INCLUDE delphi5.ohl\r\n1 Kuvamo\r\n");
  // The palette is only cleaned on removal.
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, hostKey + "\\Palette"), std::vector<std::string>{"Standard"});
}

TEST_F(SetupProgramTest, PackageOutsideTheRootKeepsItsPath) {
  InstallHost(5);
  // The package folder is outside HostC5, so its path is written unchanged rather than through
  // $(BCB).
  RunOk({"C5", PackageDir(), HelpDir()});
  EXPECT_EQ(Read(HKEY_CURRENT_USER, std::string(kHostKeys[5]) + "\\Known Packages", PackageDir() + "/kuv.bpl"),
            "Zorvex Kuvamo 1.3");
  EXPECT_EQ(Library(5, "Search Path"), "$(BCB)/Lib;$(BCB)/Bin;" + PackageDir());
  EXPECT_EQ(Library(5, "Browsing Path"), "$(BCB)/Source/Vcl") << "there is no Source folder beside the package";
  // The Source folder only now exists; the second run adds it, so its presence is checked on every
  // run.
  fs::create_directories(disk_ / "Kuvamo/Source");
  RunOk({"C5", PackageDir(), HelpDir()});
  EXPECT_EQ(Library(5, "Browsing Path"), "$(BCB)/Source/Vcl;" + (disk_ / "Kuvamo/Source"));
}

TEST_F(SetupProgramTest, InstallingTwiceLeavesOneEntryOfEach) {
  InstallHost(1);
  fs::create_directories(disk_ / "Kuvamo/Source");
  RunOk({"D5", PackageDir(), HelpDir()});
  const std::string once = Snapshot();
  // The cache is rewritten between runs; because Snapshot skips .GID files, equality shows the
  // registry and every help text are byte for byte as after the first run, and the last
  // expectation shows the second run left the cache in place.
  ASSERT_TRUE(WriteWholeFile(HostHelpDir(1) + "/delphi5.GID", "rebuilt by WinHelp"));
  RunOk({"D5", PackageDir(), HelpDir()});
  EXPECT_EQ(Snapshot(), once);
  EXPECT_EQ(KnownPackages(1), (std::vector<std::string>{"$(DELPHI)/Bin/dclstd.bpl", PackageDir() + "/kuv.bpl"}));
  EXPECT_EQ(Library(1, "Search Path"), "$(DELPHI)/Lib;$(DELPHI)/Bin;" + PackageDir());
  EXPECT_EQ(Library(1, "Browsing Path"), "$(DELPHI)/Source/Vcl;" + (disk_ / "Kuvamo/Source"));
  EXPECT_TRUE(fs::exists(HostHelpDir(1) + "/delphi5.GID")) << "help files did not change, so the index stays";
}

// A removal run passes only the selector. The package value goes, but the search path keeps the
// package folder because it is the list's first entry, which the PathList tests show
// RemovePathListEntry never removes.
TEST_F(SetupProgramTest, FirstSearchPathEntryIsKeptOnRemoval) {
  InstallHost(1);
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(std::string(kHostKeys[1]) + "\\Known Packages", false));
  user.WriteString(PackageDir() + "/kuv.bpl", "Zorvex Kuvamo 1.3");
  // With a key already open, the leading backslash is needed to reach Library from the root
  // instead of below Known Packages.
  ASSERT_TRUE(user.OpenKey(std::string("\\") + kHostKeys[1] + "\\Library", false));
  user.WriteString("Search Path", PackageDir() + ";$(DELPHI)/Lib");
  user.CloseKey();

  RunOk({"D5"});
  EXPECT_EQ(KnownPackages(1), std::vector<std::string>{"$(DELPHI)/Bin/dclstd.bpl"});
  EXPECT_EQ(Library(1, "Search Path"), PackageDir() + ";$(DELPHI)/Lib");
}

TEST_F(SetupProgramTest, RemovalOfABackslashPathAlsoRemovesItsBrowsingPath) {
  // The host writes its own paths with backslashes: the source directory beside such a
  // package directory must be found as well as with slashes.
  InstallHost(1);
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(std::string(kHostKeys[1]) + "\\Known Packages", false));
  user.WriteString("$(DELPHI)\\Kuvamo\\Lib\\kuv.bpl", "Zorvex Kuvamo 1.3");
  ASSERT_TRUE(user.OpenKey(std::string("\\") + kHostKeys[1] + "\\Library", false));
  user.WriteString("Search Path", "$(DELPHI)/Lib;$(DELPHI)\\Kuvamo\\Lib");
  user.WriteString("Browsing Path", "$(DELPHI)/Source/Vcl;$(DELPHI)\\Kuvamo\\Source");
  user.CloseKey();

  RunOk({"D5"});
  EXPECT_EQ(KnownPackages(1), std::vector<std::string>{"$(DELPHI)/Bin/dclstd.bpl"});
  EXPECT_EQ(Library(1, "Search Path"), "$(DELPHI)/Lib");
  EXPECT_EQ(Library(1, "Browsing Path"), "$(DELPHI)/Source/Vcl");
}

// The file has LF breaks and no :Include line; the new line goes first and takes the file's LF
// break.
TEST_F(SetupProgramTest, ContentsFileWithoutIncludeGetsTheLineFirst) {
  InstallHost(3);
  ASSERT_TRUE(WriteWholeFile(HostFile(3, "contents"), ":Base d7.hlp\n:Title Delphi 7\n1 Delphi\n"));
  RunOk({"D7", PackageDir(), HelpDir()});
  EXPECT_EQ(ReadWholeFile(HostFile(3, "contents")), ":Include kuv.toc\n:Base d7.hlp\n:Title Delphi 7\n1 Delphi\n");
}

TEST_F(SetupProgramTest, D4KeepsContentsAndIndexInOneFile) {
  InstallHost(0);
  RunOk({"D4", PackageDir(), HelpDir()});
  EXPECT_EQ(ReadWholeFile(HostFile(0, "contents")),
            ":Base delphi4.hlp\r\n:Title Delphi 4\r\n:Include delphi4.toc\r\n:Include kuv.toc\r\n"
            ":Index Delphi =delphi4.hlp\r\n:Index Kuvamo Help =kuv.hlp\r\n1 Delphi\r\n");
  EXPECT_EQ(ReadWholeFile(HostFile(0, "link")), ":Link delphi4.hlp\r\n:Link kuv.hlp\r\n");
  EXPECT_EQ(ReadWholeFile(HelpDir() + "/kuv.cnt"),
            ":Base kuv.hlp\r\n:Title Kuvamo Help\r\n:INCLUDE " + HostHelpDir(0) + "/delphi4.cfg\r\n1 Kuvamo\r\n");
}

class SetupAllHostsTest : public SetupProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SetupAllHostsTest, TouchesOnlyTheInstalledHost) {
  InstallHost(2);
  std::string keysBefore;
  DumpKey(HKEY_CURRENT_USER, "Software\\Borland", keysBefore);
  // Both selectors are given with only D6 installed, and the expectations require that the install
  // lands in D6 and nowhere else.
  RunOk({GetParam(), PackageDir(), HelpDir()});
  EXPECT_EQ(KnownPackages(2), (std::vector<std::string>{"$(DELPHI)/Bin/dclstd.bpl", PackageDir() + "/kuv.bpl"}));
  EXPECT_EQ(Library(2, "Search Path"), "$(DELPHI)/Lib;$(DELPHI)/Bin;" + PackageDir());
  EXPECT_NE(ReadWholeFile(HostFile(2, "link")).find(":Link kuv.hlp"), std::string::npos);
  // No key of another host appeared.
  TRegistry reg;
  TStringList names;
  // One subkey below Software\Borland and one below Delphi, named 6.0, leave no room for another
  // host's key.
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Borland"));
  reg.GetKeyNames(&names);
  EXPECT_EQ(names.Count(), 1);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Borland\\Delphi"));
  reg.GetKeyNames(&names);
  EXPECT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "6.0");
  // The help key holds D6's own entry and the three product entries, in this order.
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kHelpKey),
            (std::vector<std::string>{"delphi6.hlp", "kuv.hlp", "kuv.cnt", "kuv.toc"}));
}

INSTANTIATE_TEST_SUITE_P(Selectors, SetupAllHostsTest, ::testing::Values("Automatic", "Custom"));

TEST_F(SetupProgramTest, UnknownSelectorsOnlyBeep) {
  InstallHost(1);
  const std::string before = Snapshot();
  // Selectors are matched exactly and with case: lower case, an unknown version, a trailing space,
  // an empty selector and no arguments at all must each exit with code 2, write only the bell to
  // stderr and change nothing.
  const std::vector<std::vector<std::string>> commandLines = {
      {"d5", PackageDir(), HelpDir()}, {"D8", PackageDir()}, {"automatic", PackageDir()}, {"custom"},
      {"Automatic ", PackageDir()},    {"", PackageDir()},   {}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(args.empty() ? "<no arguments>" : "\"" + args[0] + "\"");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Errors, "\a") << "the terminal bell and nothing else";
    EXPECT_EQ(r.Output, "");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SetupProgramTest, RemovalReversesAnInstall) {
  // The three hosts share one registry and folder across iterations, so each before-dump already
  // holds the hosts handled earlier and their removal must leave those as they were.
  for (int index : {0, 1, 4}) {
    SCOPED_TRACE(kSelectors[index]);
    InstallHost(index);
    fs::create_directories(disk_ / "Kuvamo/Source");
    // The product's own contents file is the product's; removal leaves it.
    const std::string before = DumpRegistry() + DumpFiles(RootDir(index));
    RunOk({kSelectors[index], PackageDir(), HelpDir()});
    ASSERT_NE(DumpRegistry() + DumpFiles(RootDir(index)), before);
    // An empty package directory asks for removal; the help directory is still given.
    RunOk({kSelectors[index], "", HelpDir()});
    EXPECT_EQ(DumpRegistry() + DumpFiles(RootDir(index)), before);
  }
}

TEST_F(SetupProgramTest, RemovalCleansThePalette) {
  InstallHost(6);
  TRegistry user;
  ASSERT_TRUE(user.OpenKey(std::string(kHostKeys[6]) + "\\Palette", false));
  // Of these three names the expectation keeps only Samples: both Kuvamo and My KUVAMO Extras, the
  // one in capitals too, must go.
  user.WriteString("Kuvamo", "TkuvWinControl;TkuvStringGrid");
  user.WriteString("Samples", "TGauge");
  user.WriteString("My KUVAMO Extras", "TThing");
  user.CloseKey();
  // Both directories empty: a removal with no help directory.
  RunOk({"C6", "", ""});
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, std::string(kHostKeys[6]) + "\\Palette"),
            (std::vector<std::string>{"Standard", "Samples"}));
}

TEST_F(SetupProgramTest, WithoutAHelpDirectoryHelpIsLeftAlone) {
  InstallHost(1);
  const std::string files = DumpFiles(disk_.Path());
  // No help directory argument: the help files stay byte for byte, the help key keeps only D5's
  // entry, and the package is still registered beside dclstd.bpl.
  RunOk({"D5", PackageDir()});
  EXPECT_EQ(DumpFiles(disk_.Path()), files);
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kHelpKey), std::vector<std::string>{"delphi5.hlp"});
  EXPECT_EQ(KnownPackages(1).size(), 2u);
}

TEST_F(SetupProgramTest, DescriptionIsReadFromThePackageFile) {
  InstallHost(1);
  // A small ELF image whose description section holds the text and a zero; the expected value is
  // the text without the zero.
  const ElfImage package = MakeElfImage({{".text", "code"}, {".package_description", std::string("Kuvamo Test Build") + '\0'}});
  ASSERT_TRUE(WriteWholeFile(PackageDir() + "/kuv.bpl", package.Bytes));
  RunOk({"D5", PackageDir(), ""});
  EXPECT_EQ(Read(HKEY_CURRENT_USER, std::string(kHostKeys[1]) + "\\Known Packages", PackageDir() + "/kuv.bpl"),
            "Kuvamo Test Build");
}

TEST_F(SetupProgramTest, UnwritableHelpFileEndsTheRun) {
  InstallHost(1);
  InstallHost(2);
  // /proc/version can be read but refuses writes, also to the superuser.
  fs::remove(HostFile(1, "index"));
  fs::create_symlink("/proc/version", HostFile(1, "index"));
  std::string d6Before;
  DumpKey(HKEY_CURRENT_USER, kHostKeys[2], d6Before);
  const std::string d6Files = DumpFiles(RootDir(2));

  const ProgramResult r = Run({"Automatic", PackageDir(), HelpDir()});
  // Exit code 1 with no message, and D6's registry subtree, files and .GID cache all as before the
  // run.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Output + r.Errors, "") << "no message";
  std::string d6After;
  DumpKey(HKEY_CURRENT_USER, kHostKeys[2], d6After);
  EXPECT_EQ(d6After, d6Before);
  EXPECT_EQ(DumpFiles(RootDir(2)), d6Files);
  EXPECT_TRUE(fs::exists(HostHelpDir(2) + "/delphi6.GID"));
}

TEST_F(SetupProgramTest, RunTimeErrorsAreNotSuccess) {
  InstallHost(1);
  {
    SCOPED_TRACE("no package file");
    fs::remove(PackageDir() + "/kuv.bpl");
    const ProgramResult r = Run({"D5", PackageDir(), HelpDir()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output + r.Errors, "");
  }
  {
    SCOPED_TRACE("no contents file of the product");
    fs::copy_file(kBuiltPackage, PackageDir() + "/kuv.bpl");
    fs::remove(HelpDir() + "/kuv.cnt");
    EXPECT_EQ(Run({"D5", PackageDir(), HelpDir()}).ExitCode, 1);
  }
  {
    SCOPED_TRACE("damaged registry");
    // The file behind HKEY_CURRENT_USER ends in an unclosed section header; both an install and a
    // removal must then fail with code 1.
    ASSERT_TRUE(WriteWholeFile(registry_.HiveFile("HKEY_CURRENT_USER"), "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\r\n"));
    EXPECT_EQ(Run({"D5", PackageDir()}).ExitCode, 1);
    EXPECT_EQ(Run({"D5"}).ExitCode, 1);
  }
}

}  // namespace
