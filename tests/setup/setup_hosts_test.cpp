/*
 * Checks the host table and the path helpers the setup relies on: selector lookup, each host's
 * registry key, help base name and macro, the Source folder beside a package folder, replacing a
 * host root by its macro, recognising the product's package value names, and adding and removing
 * entries of ;-separated path lists. Every test is driven by a table and streams the failing input
 * into its message.
 */
#include "setup/setup_hosts.h"

#include <gtest/gtest.h>

#include "setup/path_list.h"

namespace {

TEST(SetupHosts, KeysAndHelpNamesFollowTheHostTable) {
  const struct {
    const char* selector;
    const char* key;
    const char* helpBase;
    const char* macro;
  } hosts[] = {
      {"D4", "Software\\Borland\\Delphi\\4.0", "delphi4", "$(DELPHI)"},
      {"D5", "Software\\Borland\\Delphi\\5.0", "delphi5", "$(DELPHI)"},
      {"D6", "Software\\Borland\\Delphi\\6.0", "delphi6", "$(DELPHI)"},
      {"D7", "Software\\Borland\\Delphi\\7.0", "d7", "$(DELPHI)"},
      {"C4", "Software\\Borland\\C++Builder\\4.0", "bcb4", "$(BCB)"},
      {"C5", "Software\\Borland\\C++Builder\\5.0", "bcb5", "$(BCB)"},
      {"C6", "Software\\Borland\\C++Builder\\6.0", "bcb6", "$(BCB)"},
  };
  // The table must cover every host, so a host added to the program needs a row here too.
  ASSERT_EQ(std::size(hosts), static_cast<size_t>(kuvSetupHostCount));
  for (int i = 0; i < kuvSetupHostCount; ++i) {
    EXPECT_EQ(FindSetupHost(hosts[i].selector), i);
    EXPECT_EQ(SetupHostKey(i), hosts[i].key);
    EXPECT_STREQ(kuvSetupHosts[i].HelpBase, hosts[i].helpBase);
    EXPECT_STREQ(kuvSetupHosts[i].Macro, hosts[i].macro);
  }
  // Lookup is exact and case-sensitive: lower case, a trailing space, an empty string and an
  // unknown version all give -1.
  for (const char* unknown : {"d5", "", "D8", "Custom", "D5 ", "c4"}) EXPECT_EQ(FindSetupHost(unknown), -1) << unknown;
}

TEST(SetupHosts, SourceDirectory) {
  // The last component, after either separator, is replaced by Source, e.g. "/lib" gives
  // "/Source"; a path with no separator, or an empty one, gives an empty string.
  EXPECT_EQ(SourceDirectory("/opt/x/lib"), "/opt/x/Source");
  EXPECT_EQ(SourceDirectory("$(DELPHI)/Kuvamo/Lib"), "$(DELPHI)/Kuvamo/Source");
  EXPECT_EQ(SourceDirectory("/lib"), "/Source");
  EXPECT_EQ(SourceDirectory("lib"), "");
  EXPECT_EQ(SourceDirectory("C:\\X\\Lib"), "C:\\X\\Source");
  EXPECT_EQ(SourceDirectory("$(DELPHI)\\Kuvamo\\Lib"), "$(DELPHI)\\Kuvamo\\Source");
  EXPECT_EQ(SourceDirectory("/opt/x\\lib"), "/opt/x\\Source");
  EXPECT_EQ(SourceDirectory(""), "");
}

// The root is matched without case and replaced by the macro; a directory outside the root, a
// parent of it, or an empty root leaves the path unchanged.
TEST(SetupHosts, RootDirectoryBecomesTheMacro) {
  const struct {
    const char* dir;
    const char* root;
    const char* expected;
  } cases[] = {
      {"/opt/Delphi5/Kuvamo/Lib", "/opt/Delphi5", "$(DELPHI)/Kuvamo/Lib"},
      {"/OPT/delphi5/Lib", "/opt/Delphi5", "$(DELPHI)/Lib"},
      {"/opt/Delphi5", "/opt/Delphi5", "$(DELPHI)"},
      {"/opt/other/Lib", "/opt/Delphi5", "/opt/other/Lib"},
      {"/opt", "/opt/Delphi5", "/opt"},
      {"/opt/x/Lib", "", "/opt/x/Lib"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceRootWithMacro(c.dir, c.root, "$(DELPHI)"), c.expected) << c.dir;
}

// The value is ours when its last component is kuv.bpl in any case and follows a separator; dir is
// what lies before that separator, so "/kuv.bpl" gives an empty dir.
TEST(SetupHosts, RecognisesThePackagesValueNames) {
  const struct {
    const char* name;
    bool ours;
    const char* dir;
  } cases[] = {
      {"/opt/x/lib/kuv.bpl", true, "/opt/x/lib"},
      {"$(DELPHI)/Lib/KUV.BPL", true, "$(DELPHI)/Lib"},
      {"C:\\Kuvamo\\Lib\\kuv.bpl", true, "C:\\Kuvamo\\Lib"},
      {"/kuv.bpl", true, ""},
      {"kuv.bpl", false, ""},
      {"/opt/x/mykuv.bpl", false, ""},
      {"/opt/x/kuv.bpl.old", false, ""},
      {"/opt/x/dclstd50.bpl", false, ""},
  };
  for (const auto& c : cases) {
    String dir = "unchanged";
    EXPECT_EQ(IsKuvPackageName(c.name, dir), c.ours) << c.name;
    if (c.ours) {
      EXPECT_EQ(dir, c.dir) << c.name;
    }
  }
}

// Entries are compared whole and without case, so lib2 stays. A list whose first entry matches is
// never changed, even where the entry repeats later; an empty first entry does not count, so
// ";/opt/x/lib" becomes empty.
TEST(PathList, AddsAndRemovesWholeEntries) {
  const struct {
    const char* list;
    const char* entry;
    bool changed;
    const char* expected;
  } removals[] = {
      {"$(DELPHI)/Lib;/opt/x/lib", "/opt/x/lib", true, "$(DELPHI)/Lib"},
      {"$(DELPHI)/Lib;/OPT/X/LIB;$(DELPHI)/Bin", "/opt/x/lib", true, "$(DELPHI)/Lib;$(DELPHI)/Bin"},
      {"/opt/x/lib;$(DELPHI)/Lib", "/opt/x/lib", false, "/opt/x/lib;$(DELPHI)/Lib"},
      {"/opt/x/lib;$(DELPHI)/Lib;/opt/x/lib", "/opt/x/lib", false, "/opt/x/lib;$(DELPHI)/Lib;/opt/x/lib"},
      {"a;/opt/x/lib2;/opt/x/lib", "/opt/x/lib", true, "a;/opt/x/lib2"},
      {"a;/opt/x/lib2", "/opt/x/lib", false, "a;/opt/x/lib2"},
      {";/opt/x/lib", "/opt/x/lib", true, ""},
      {"a;b", "", false, "a;b"},
      {"", "/opt/x/lib", false, ""},
  };
  for (const auto& c : removals) {
    String list = c.list;
    EXPECT_EQ(RemovePathListEntry(list, c.entry), c.changed) << c.list;
    EXPECT_EQ(list, c.expected) << c.list;
  }
  // Adding always appends with a separator, so an empty list gains a leading one.
  EXPECT_EQ(AddPathListEntry("$(DELPHI)/Lib", "/opt/x/lib"), "$(DELPHI)/Lib;/opt/x/lib");
  EXPECT_EQ(AddPathListEntry("", "/opt/x/lib"), ";/opt/x/lib");
}

}  // namespace
