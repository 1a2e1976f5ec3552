/*
 * Tests the text form of a registry tree: formatting a RegistryKey tree as REGEDIT4 export text,
 * parsing such text back, reporting damage with its line number, comparing names without case, and
 * splitting key paths. The round-trip test builds a tree, formats it, parses the text into a fresh
 * root and compares the two with SameTree. SameTree walks both trees in step: values by position
 * first, then subkeys by position, recursing into each pair. It stops at the first difference and
 * names it by its backslash-joined path.
 */
#include "win/registry_hive.h"

#include <gtest/gtest.h>

#include "win/registry.h"

namespace {

// REG_SZ data carries its terminating zero, so Str("ab") is three bytes; cases that need data
// without the zero build the string directly.
std::string Str(const char* s) { return std::string(s) + '\0'; }

::testing::AssertionResult SameTree(const RegistryKey& a, const RegistryKey& b, const std::string& path) {
  // Values are compared by position, not looked up by name, so the same values stored in another
  // order count as a difference.
  if (a.Values.size() != b.Values.size())
    return ::testing::AssertionFailure() << path << ": " << a.Values.size() << " values, expected "
                                         << b.Values.size();
  for (size_t i = 0; i < a.Values.size(); ++i) {
    const RegistryValue& x = a.Values[i];
    const RegistryValue& y = b.Values[i];
    if (x.Name != y.Name || x.Type != y.Type || x.Data != y.Data)
      return ::testing::AssertionFailure() << path << ": value " << i << " is \"" << x.Name << "\" type "
                                           << x.Type << " (" << x.Data.size() << " bytes), expected \""
                                           << y.Name << "\" type " << y.Type << " (" << y.Data.size()
                                           << " bytes)";
  }
  if (a.SubKeys.size() != b.SubKeys.size())
    return ::testing::AssertionFailure() << path << ": " << a.SubKeys.size() << " subkeys, expected "
                                         << b.SubKeys.size();
  for (size_t i = 0; i < a.SubKeys.size(); ++i) {
    // Subkey names are compared exactly here, so a difference only in case fails, even though
    // lookups ignore case.
    if (a.SubKeys[i]->Name != b.SubKeys[i]->Name)
      return ::testing::AssertionFailure() << path << ": subkey " << i << " is " << a.SubKeys[i]->Name
                                           << ", expected " << b.SubKeys[i]->Name;
    // The path grows one name per level, for example "HKEY_LOCAL_MACHINE\\Odd]Name\\Values", so a
    // failure points at the exact key.
    auto r = SameTree(*a.SubKeys[i], *b.SubKeys[i], path + "\\" + a.SubKeys[i]->Name);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

TEST(RegistryHiveFormat, WritesTheExportFormatByteForByte) {
  RegistryKey root;
  // Each AddSubKey returns the new child, so the chain builds four levels; the three intermediate
  // keys have no values yet still get their own sections in the expected text.
  RegistryKey* delphi = root.AddSubKey("Software")->AddSubKey("Borland")->AddSubKey("Delphi")->AddSubKey("5.0");
  delphi->SetValue("RootDir", REG_SZ, Str("C:\\Program Files\\Borland\\Delphi5"));
  delphi->SetValue("Say \"hi\"", REG_DWORD, std::string("\x2a\x00\x00\x00", 4));
  delphi->SetValue("", REG_SZ, Str("default"));
  delphi->AddSubKey("Known Packages");
  // Every key gets a bracketed header, its values follow, and a blank line ends the section;
  // backslashes and quotes are escaped, the empty name is written as @, and the little-endian
  // bytes 2a 00 00 00 become dword:0000002a.
  const std::string expected =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0]\r\n"
      "\"RootDir\"=\"C:\\\\Program Files\\\\Borland\\\\Delphi5\"\r\n"
      "\"Say \\\"hi\\\"\"=dword:0000002a\r\n"
      "@=\"default\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Known Packages]\r\n\r\n";
  EXPECT_EQ(FormatRegistryHive(root, "HKEY_CURRENT_USER"), expected);
}

// The cases include data that fits neither a plain quoted string nor a four-byte dword (no zero,
// an inner zero, a line break, a one-byte dword). The test only requires the same name, type and
// bytes after reading back, whatever form the formatter picks.
TEST(RegistryHiveFormat, EveryKindOfValueReadsBackTheSame) {
  RegistryKey root;
  root.SetValue("at the root", REG_SZ, Str("x"));
  // A "]" inside a key name must survive the section header it is written into.
  RegistryKey* key = root.AddSubKey("Odd]Name")->AddSubKey("Values");
  const struct {
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"quotes and backslashes", REG_SZ, Str("a\\\"b\\\\\"")},
      {"empty string", REG_SZ, Str("")},
      {"string without its zero", REG_SZ, "abc"},
      {"string with a line break", REG_SZ, Str("two\r\nlines")},
      {"string with an inner zero", REG_SZ, std::string("a\0b\0", 4)},
      {"empty data", REG_SZ, ""},
      {"high bytes", REG_SZ, Str("\xe9t\xe9")},
      {"expand", REG_EXPAND_SZ, Str("%PATH%")},
      {"dword", REG_DWORD, std::string("\xff\xfe\x00\x80", 4)},
      {"short dword", REG_DWORD, std::string("\x01", 1)},
      {"long binary", REG_BINARY, std::string(300, '\x5a')},
      {"empty binary", REG_BINARY, ""},
      {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {"none", REG_NONE, "zz"},
      {"", REG_QWORD, std::string(8, '\x01')},
  };
  for (const auto& c : cases) key->SetValue(c.name, c.type, c.data);
  // A key with neither values nor subkeys must still be written and read back.
  root.AddSubKey("empty key");

  const std::string text = FormatRegistryHive(root, "HKEY_LOCAL_MACHINE");
  RegistryKey back;
  ParseRegistryHive(text, "HKEY_LOCAL_MACHINE", back);
  EXPECT_TRUE(SameTree(back, root, "HKEY_LOCAL_MACHINE")) << text;
}

// The parser accepts a leading blank line, LF-only line ends, ";" comments, a root in lower case,
// spaces around "=", and a trailing backslash that continues a hex list onto an indented next
// line.
TEST(RegistryHiveFormat, ReadsLineFeedsCommentsAndContinuations) {
  const std::string text =
      "\nREGEDIT4\n\n; written by hand\n"
      "[hkey_current_user\\A]\n"
      "\"Bin\"=hex:01,02,\\\n   03\n"
      "\"Typed\" = hex(2):41,00\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "\"Later\"=\"merged into the same key\"\n";
  RegistryKey root;
  ParseRegistryHive(text, "HKEY_CURRENT_USER", root);
  // The file spelled the key "A", so finding it as "a" shows that lookup ignores case.
  RegistryKey* a = root.FindSubKey("a");
  ASSERT_NE(a, nullptr);
  // Three values: two from the first section and one from the repeated section, which merges into
  // the same key.
  ASSERT_EQ(a->Values.size(), 3u);
  EXPECT_EQ(a->Values[0].Data, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(a->Values[1].Type, REG_EXPAND_SZ);
  // hex(2) gives the type by number, and 2 is REG_EXPAND_SZ; the bytes 41,00 are stored unchanged.
  EXPECT_EQ(a->Values[1].Data, std::string("A\0", 2));
  EXPECT_EQ(a->Values[2].Name, "Later");
}

TEST(RegistryHiveFormat, DamageIsReportedWithItsLine) {
  const struct {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"empty file", "", "line 0: expected the header \"REGEDIT4\", found the end of the file"},
      {"other header", "Windows Registry Editor Version 5.00\r\n",
       "line 1: expected the header \"REGEDIT4\""},
      {"value before key", "REGEDIT4\r\n\"a\"=\"b\"\r\n", "line 2: value before the first key"},
      {"other root", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\X]\r\n", "line 2: expected a key below HKEY_CURRENT_USER"},
      {"root prefix only", "REGEDIT4\r\n[HKEY_CURRENT_USERS]\r\n", "line 2: expected a key below"},
      {"empty key name", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\\\\B]\r\n", "line 2: empty key name"},
      {"unclosed key", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n", "line 2: expected \"]\""},
      {"cut in a string", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"unfinish", "line 3: expected a closing quote"},
      {"cut in a name", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a", "line 3: expected a closing quote"},
      {"bad escape", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"x\\n\"", "line 3: expected \\\\ or"},
      {"text after string", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"x\" y", "line 3: unexpected text"},
      {"no equals", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\" \"x\"", "line 3: expected \"=\""},
      {"long dword", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=dword:123456789", "line 3: expected 1 to 8"},
      {"bad dword", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=dword:12g", "line 3: expected hexadecimal"},
      {"odd hex", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:1", "line 3: expected two hexadecimal"},
      {"hex without comma", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:0102", "line 3: expected \",\""},
      {"cut after continuation", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex:01,\\\r\n",
       "line 3: expected a continuation line"},
      {"bad hex type", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=hex(q):01", "line 3: expected a hexadecimal type"},
      {"unknown data", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=qword:1", "line 3: expected a quoted string"},
      {"stray line", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\nhello\r\n", "line 3: expected a key in brackets"},
      {"key deletion", "REGEDIT4\r\n[-HKEY_CURRENT_USER\\A]\r\n", "line 2: key deletions"},
      {"value deletion", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"a\"=-\r\n", "line 3: value deletions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegistryKey root;
    try {
      ParseRegistryHive(c.text, "HKEY_CURRENT_USER", root);
      ADD_FAILURE() << "no error";
    } catch (const RegistryHiveError& e) {
      // rfind starting at position 0 can only match at the start, so this tests that the message
      // begins with the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// Adding "ALPHA" returns the existing "Alpha", keeps its first spelling and clears *created. The
// order Alpha, beta, _under matches comparing upper-cased bytes, where "_" (0x5F) follows "Z"
// (0x5A).
TEST(RegistryHiveFormat, NamesCompareWithoutCaseAndKeysStaySorted) {
  RegistryKey root;
  root.AddSubKey("beta");
  root.AddSubKey("Alpha");
  root.AddSubKey("_under");
  bool created = true;
  EXPECT_EQ(root.AddSubKey("ALPHA", &created)->Name, "Alpha");
  EXPECT_FALSE(created);
  ASSERT_EQ(root.SubKeys.size(), 3u);
  EXPECT_EQ(root.SubKeys[0]->Name, "Alpha");
  EXPECT_EQ(root.SubKeys[1]->Name, "beta");
  EXPECT_EQ(root.SubKeys[2]->Name, "_under");
  EXPECT_TRUE(RegistryNamesEqual("Known Packages", "KNOWN packages"));
  // Bytes above 0x7F are not folded, so these two single bytes differ.
  EXPECT_FALSE(RegistryNamesEqual("\xe9", "\xc9"));
  EXPECT_FALSE(RegistryNamesEqual("ab", "abc"));
}

// An empty path gives no names, and a single trailing backslash is allowed. A leading backslash or
// an empty name between two backslashes fails; names are checked only when the split succeeds.
TEST(RegistryHiveFormat, SplitsPaths) {
  const struct {
    const char* path;
    bool ok;
    std::vector<std::string> names;
  } cases[] = {
      {"", true, {}},
      {"A", true, {"A"}},
      {"A\\B c\\D", true, {"A", "B c", "D"}},
      {"A\\", true, {"A"}},
      {"\\A", false, {}},
      {"A\\\\B", false, {}},
      {"A\\\\", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(SplitRegistryPath(c.path, names), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(names, c.names) << c.path;
    }
  }
}

}  // namespace
