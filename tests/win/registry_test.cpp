/*
 * Tests the registry API (RegCreateKeyEx, RegSetValueEx, RegQueryValueEx and the rest) against
 * hive files kept per root in a temporary folder. The tests check that each write reaches the
 * root's .reg file at once, that a file replaced by someone else is read again, that a damaged
 * file makes its root fail rather than look empty, and that a failed write changes neither memory
 * nor file. They also cover case-insensitive names, the size protocol of queries, enumeration
 * order, deletion, and access rights stored on handles. The fixture's helpers open and close a key
 * on each call, so every check goes through a fresh lookup.
 */
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/temp_folder.h"
#include "win/registry_hive.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets its own registry_, whose Folder() and HiveFile(root) name where the hive files
  // live.
  TempRegistry registry_;

  // Creates a key and closes it again.
  static void Create(HKEY root, const char* path) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
  }

  static LONG SetString(HKEY key, const char* name, const std::string& value) {
    // The size passed includes the terminating zero, as REG_SZ data is stored with it.
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
  }

  // Reads a string value through a freshly opened key; "<error N>" when a call fails.
  static std::string GetString(HKEY root, const char* path, const char* name) {
    HKEY k = nullptr;
    if (LONG rc = RegOpenKeyEx(root, path, 0, KEY_READ, &k); rc != ERROR_SUCCESS)
      return "<error " + std::to_string(rc) + ">";
    // The buffer starts zeroed and the size handed over is one byte short, so the result stays
    // zero-terminated even if the stored data has no zero.
    char buf[256] = {};
    DWORD size = sizeof buf - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return "<error " + std::to_string(rc) + ">";
    return std::string(buf);
  }

  // Reads the root's hive file as it is on disk; a root never written reads as empty (see the
  // HKEY_LOCAL_MACHINE check).
  std::string Hive(const char* root = "HKEY_CURRENT_USER") const {
    return ReadWholeFile(registry_.HiveFile(root));
  }
};

// The hive text is compared before RegCloseKey, so the two values must already be in the file
// without any close or flush.
TEST_F(RegistryTest, WritesReachTheHiveFileAtOnce) {
  HKEY k = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zorvex", 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetString(k, "Name", "Kuvamo"), ERROR_SUCCESS);
  const BYTE seven[4] = {7, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(k, "Count", 0, REG_DWORD, seven, 4), ERROR_SUCCESS);
  EXPECT_EQ(Hive(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Zorvex]\r\n\"Name\"=\"Kuvamo\"\r\n\"Count\"=dword:00000007\r\n\r\n");
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_TRUE(Hive("HKEY_LOCAL_MACHINE").empty()) << "the other root was written";

  // Opening again with different case must find the same key, which RegCreateKeyEx reports as
  // REG_OPENED_EXISTING_KEY.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\ZORVEX", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(k);
  // Only .reg files may remain in the folder, so no temporary file from the writes is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(registry_.Folder()))
    EXPECT_EQ(entry.path().extension(), ".reg") << "left behind: " << entry.path();
}

// A failed open must neither create the missing key nor rewrite the hive, so the file text is
// compared before and after.
TEST_F(RegistryTest, OpeningNeverCreates) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  Create(HKEY_LOCAL_MACHINE, "Software");
  const std::string before = Hive("HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Hive("HKEY_LOCAL_MACHINE"), before);
}

// Setting "SEARCH PATH" after "Search Path" replaces the value: the count stays 1, the data is the
// latest, and any spelling reads it back.
TEST_F(RegistryTest, KeysAndValueNamesIgnoreCase) {
  Create(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\5.0\\Library");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\borland\\DELPHI\\5.0\\library", 0, KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "Search Path", "a"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "SEARCH PATH", "b"), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 1u);
  RegCloseKey(k);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\5.0\\Library", "search path"), "b");
  EXPECT_NE(Hive().find("\"Search Path\"=\"b\""), std::string::npos) << "the first spelling is kept";
}

TEST_F(RegistryTest, SeesWhatAnotherProcessWrote) {
  Create(HKEY_CURRENT_USER, "A");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "A", "v"), "<error 2>");
  // Another process replaces the file (by rename, as the registry itself writes).
  const std::string temp = registry_.Folder() + "/other.tmp";
  // The replacement file lives in the same folder, so the rename below replaces the hive in one
  // step.
  ASSERT_TRUE(WriteWholeFile(temp, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"from outside\"\r\n"));
  ASSERT_EQ(std::rename(temp.c_str(), registry_.HiveFile("HKEY_CURRENT_USER").c_str()), 0);
  // The key was looked up once before, so this read must notice the replaced file instead of
  // serving the earlier state.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "A", "v"), "from outside");
}

// While `other` exists, RegGetStorageFolder returns its folder and the key made in the first
// folder is not found; once it is destroyed, the first folder is used again.
TEST_F(RegistryTest, FollowsTheFolderVariable) {
  Create(HKEY_CURRENT_USER, "First");
  {
    TempRegistry other;
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "First", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetStorageFolder(), other.Folder());
  }
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "First", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  // Records whether the variable was set and its old value before changing it; a null value unsets
  // the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the old value, or unsets the variable if it was absent before.
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every call here passes a string
  // literal.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A non-empty WIN_REGISTRY_DIR is used as it is, and an empty one counts as unset. XDG_CONFIG_HOME
// is used only when absolute, otherwise $HOME/.config is; "win-registry" is appended in both
// cases.
TEST(RegistryStorageFolder, DefaultsToTheUsersConfigFolder) {
  const struct {
    const char* folderVariable;
    const char* config;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/reg", "/cfg", "/home/u", "/reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/win-registry"},
      {"", "/cfg", "/home/u", "/cfg/win-registry"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/win-registry"},
      {nullptr, "relative", "/home/u", "/home/u/.config/win-registry"},
  };
  for (const auto& c : cases) {
    // The three guards are destroyed in reverse order at the end of each iteration, so every case
    // starts from the environment the test began with.
    ScopedEnv folder("WIN_REGISTRY_DIR", c.folderVariable);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(RegGetStorageFolder(), c.expected);
  }
}

TEST_F(RegistryTest, DamagedHiveIsAnErrorNotAnEmptyRoot) {
  const std::string damaged = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"cut off";
  ASSERT_TRUE(WriteWholeFile(registry_.HiveFile("HKEY_CURRENT_USER"), damaged));
  HKEY k = nullptr;
  // Opening, creating and setting a value directly on the root handle all return ERROR_BADDB
  // rather than acting on an empty root.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, &k), ERROR_BADDB);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_BADDB);
  EXPECT_EQ(SetString(HKEY_CURRENT_USER, "v", "x"), ERROR_BADDB);
  const std::string error = RegGetHiveError(HKEY_CURRENT_USER);
  EXPECT_NE(error.find(registry_.HiveFile("HKEY_CURRENT_USER")), std::string::npos) << error;
  EXPECT_NE(error.find("line 4: expected a closing quote"), std::string::npos) << error;
  // None of the failed calls may replace the damaged file with a freshly written one.
  EXPECT_EQ(Hive(), damaged) << "a damaged hive must not be overwritten";
  // The other root is unaffected.
  EXPECT_EQ(RegGetHiveError(HKEY_LOCAL_MACHINE), "");
  // The other root still works, since each root has its own file and its own error state.
  Create(HKEY_LOCAL_MACHINE, "Fine");
  // Repairing the file repairs the root.
  ASSERT_TRUE(WriteWholeFile(registry_.HiveFile("HKEY_CURRENT_USER"), damaged + "\"\r\n"));
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "A", "v"), "cut off");
}

// A directory at the temporary path the write is expected to use makes the write fail. The result
// must be ERROR_REGISTRY_IO_FAILED, with the old value kept both in the file and in memory.
TEST_F(RegistryTest, FailedWriteLeavesTheStoredState) {
  Create(HKEY_CURRENT_USER, "A");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "v", "stored"), ERROR_SUCCESS);
  const std::string before = Hive();
  // Make the folder unusable for the temporary file: a directory where the file would go.
  const std::string temp = registry_.HiveFile("HKEY_CURRENT_USER") + "." + std::to_string(::getpid()) + ".tmp";
  // The directory has a child, so it is not empty and cannot simply be opened or replaced as a
  // file.
  std::filesystem::create_directories(temp + "/blocker");
  EXPECT_EQ(SetString(k, "v", "lost"), ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(Hive(), before);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "A", "v"), "stored") << "memory and file disagree";
  // Once the blocker is gone, the same handle writes successfully again.
  std::filesystem::remove_all(temp);
  EXPECT_EQ(SetString(k, "v", "now"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, "A", "v"), "now");
  RegCloseKey(k);
}

// "default value" has 13 characters, so with its zero the value needs 14 bytes. A null name and ""
// both refer to the default value.
TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, "", "default value"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(k, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 14u);
  char small[4] = {'x', 'x', 'x', 'x'};
  size = sizeof small;
  // A 4-byte buffer is too small: the call returns ERROR_MORE_DATA and sets the size needed, 14,
  // without touching the buffer.
  EXPECT_EQ(RegQueryValueEx(k, "", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(std::string(small, 4), "xxxx") << "a too small buffer was written";
  // A data buffer without a size pointer is rejected.
  EXPECT_EQ(RegQueryValueEx(k, "", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(k, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

// Values come back in the order they were written; subkeys come back sorted without case, so "a",
// "b", "C".
TEST_F(RegistryTest, EnumeratesValuesInWritingOrderAndKeysByName) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "E", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  for (const char* name : {"zeta", "alpha", "Mid"}) ASSERT_EQ(SetString(k, name, name), ERROR_SUCCESS);
  for (const char* sub : {"E\\b", "E\\C", "E\\a"}) Create(HKEY_CURRENT_USER, sub);
  std::vector<std::string> values, keys;
  char name[16];
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name;
    const LONG rc = RegEnumValue(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // The returned length counts the name's characters without its terminating zero.
    EXPECT_EQ(len, std::strlen(name));
    values.emplace_back(name);
  }
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name;
    const LONG rc = RegEnumKeyEx(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    keys.emplace_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"zeta", "alpha", "Mid"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "C"}));
  DWORD len = 4;  // "zeta" needs 5 with its zero
  EXPECT_EQ(RegEnumValue(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(k);
}

// A key that still has subkeys cannot be deleted. Names match without case for deletion too, and a
// handle to a deleted key fails with ERROR_KEY_DELETED until it is closed.
TEST_F(RegistryTest, DeletingKeysAndValues) {
  Create(HKEY_CURRENT_USER, "P\\Q\\R");
  HKEY q = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "P\\Q", 0, KEY_ALL_ACCESS, &q), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "P\\Q"), ERROR_ACCESS_DENIED) << "a key with subkeys";
  EXPECT_EQ(RegDeleteKey(q, "r"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(q, "r"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetString(q, "v", "x"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(q, "V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(q, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "P\\Q"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(q, "v", "x"), ERROR_KEY_DELETED) << "a handle to a deleted key";
  EXPECT_EQ(RegCloseKey(q), ERROR_SUCCESS);
  // A handle closed once is no longer valid.
  EXPECT_EQ(RegCloseKey(q), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a root";
  // Only P remains, with no values, once Q and R are gone.
  EXPECT_EQ(Hive(), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\P]\r\n\r\n");
}

// Rights come from the open, not the key: a KEY_READ handle cannot set, delete or create, and a
// KEY_SET_VALUE handle can write but not query.
TEST_F(RegistryTest, HandlesKeepTheirAccessRights) {
  Create(HKEY_CURRENT_USER, "R");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(SetString(k, "v", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyEx(k, "S", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "R", 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
  EXPECT_EQ(SetString(k, "v", "x"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
}

TEST_F(RegistryTest, RejectsBadHandlesAndNames) {
  HKEY k = nullptr;
  // Both made-up handle values are rejected with ERROR_INVALID_HANDLE before any path is looked
  // at.
  const HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x12345));
  const HKEY classesRoot = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
  EXPECT_EQ(RegOpenKeyEx(bogus, "A", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyEx(classesRoot, "A", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
  // A leading backslash or an empty name between two backslashes gives ERROR_BAD_PATHNAME.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "\\A", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A\\\\B", 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // Key names and value names containing line breaks are both rejected as invalid parameters.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "two\nlines", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetString(HKEY_CURRENT_USER, "two\r\nlines", "x"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  // Closing the HKEY_CURRENT_USER root handle reports success.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

}  // namespace
