/*
 * Checks TRegistry and TRegIniFile against a temporary registry owned by the fixture, one per
 * test. The TRegistry tests cover relative and absolute key paths, created-on-demand keys, typed
 * values that round-trip through separate TRegistry objects, exceptions for missing or mistyped
 * values, read-only access, recursive key deletion, value renaming, and a damaged hive file
 * raising errors instead of looking empty. The TRegIniFile test treats each section as a subkey of
 * the file name's key, with integers and bools stored as text. It also shows how the INI reads
 * cope with values that are not text.
 */
#include "vcl/registry.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

// Copies a TStrings into a vector so gtest can compare whole lists and print both sides when they
// differ.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

class TRegistryTest : public ::testing::Test {
 protected:
  // Held for the whole test. The damaged-hive test writes its broken file through it.
  TempRegistry registry_;
};

TEST_F(TRegistryTest, OpenKeyCreatesOnlyWhenAsked) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  // With create false, a missing key fails and leaves no current key. Since "Software" does not
  // exist either, the registry starts empty.
  EXPECT_FALSE(reg.OpenKey("Software\\Zorvex", false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_FALSE(reg.KeyExists("Software"));
  ASSERT_TRUE(reg.OpenKey("Software\\Zorvex", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zorvex");
  // Relative to the current key, and absolute with a leading backslash.
  ASSERT_TRUE(reg.OpenKey("Kuvamo", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zorvex\\Kuvamo");
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.CurrentPath(), "Software");
  // Key names match regardless of case ("KUVAMO" finds "Kuvamo").
  EXPECT_TRUE(reg.KeyExists("Zorvex\\KUVAMO"));
  EXPECT_EQ(reg.CurrentPath(), "Software") << "KeyExists changed the current key";
  EXPECT_TRUE(reg.HasSubKeys());
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.CurrentPath(), "");
}

TEST_F(TRegistryTest, TypedValuesRoundTrip) {
  {
    TRegistry reg;
    // Written through one TRegistry that is destroyed at the end of this scope. A second object
    // then reads the values back through a path in different case.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Values", true));
    reg.WriteString("Text", "C:\\Borland\\Delphi5");
    reg.WriteExpandString("Expand", "%ROOT%\\x");
    reg.WriteInteger("Negative", -42);
    reg.WriteBool("Flag", true);
    reg.WriteFloat("Float", 2.5);
    const unsigned char bytes[3] = {1, 0, 255};
    reg.WriteBinaryData("Bytes", bytes, 3);
  }
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\values"));
  EXPECT_EQ(reg.ReadString("Text"), "C:\\Borland\\Delphi5");
  EXPECT_EQ(reg.ReadString("Expand"), "%ROOT%\\x");
  EXPECT_EQ(reg.ReadInteger("Negative"), -42);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadFloat("Float"), 2.5);
  unsigned char back[8] = {};
  EXPECT_EQ(reg.ReadBinaryData("Bytes", back, sizeof back), 3);
  EXPECT_EQ(back[2], 255);
  EXPECT_EQ(reg.GetDataType("Text"), rdString);
  EXPECT_EQ(reg.GetDataType("Expand"), rdExpandString);
  EXPECT_EQ(reg.GetDataType("Negative"), rdInteger);
  EXPECT_EQ(reg.GetDataType("Bytes"), rdBinary);
  // The text is 18 characters long, and the reported size of 19 includes a terminating null.
  EXPECT_EQ(reg.GetDataSize("Text"), 19);
  // A missing value reports -1 instead of throwing.
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  TStringList names;
  reg.GetValueNames(&names);
  // The names come back in the order the values were written.
  EXPECT_EQ(Lines(names), (std::vector<std::string>{"Text", "Expand", "Negative", "Flag", "Float", "Bytes"}));
}

TEST_F(TRegistryTest, ReadErrorsAreExceptions) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Errors", true));
  reg.WriteInteger("Number", 1);
  reg.WriteString("Text", "1");
  // Reading a missing string and reading a missing integer behave differently: the string reads as
  // empty, but the integer throws.
  EXPECT_EQ(reg.ReadString("Missing"), "") << "a missing string reads as empty";
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  try {
    reg.ReadString("Number");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    // The message names the value that failed.
    EXPECT_STREQ(e.what(), "Invalid data type for 'Number'");
  }
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(reg.ReadFloat("Number"), ERegistryException);
  unsigned char small[1];
  reg.WriteBinaryData("Blob", "abc", 3);
  // A buffer smaller than the stored data (1 byte for 3) throws; the data is not truncated.
  EXPECT_THROW(reg.ReadBinaryData("Blob", small, 1), ERegistryException);
}

TEST_F(TRegistryTest, ReadOnlyKeysRefuseWrites) {
  {
    // Creates the key and releases it, so the read-only open below finds an existing key.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("RO", true));
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("RO"));
  // Opening read-only requests KEY_READ only, so the write throws and DeleteValue returns false
  // instead of throwing.
  EXPECT_EQ(reg.Access(), KEY_READ);
  try {
    reg.WriteString("v", "x");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'v'");
  }
  EXPECT_FALSE(reg.DeleteValue("v"));
}

TEST_F(TRegistryTest, DeleteKeyTakesTheWholeTree) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Tree\\A\\B", true));
  reg.WriteString("v", "x");
  ASSERT_TRUE(reg.OpenKey("\\Tree\\A\\C", true));
  ASSERT_TRUE(reg.OpenKey("\\Tree", false));
  TStringList keys;
  reg.GetKeyNames(&keys);
  // Only direct children are listed: "A", not B or C.
  EXPECT_EQ(Lines(keys), std::vector<std::string>{"A"});
  // Removes A together with B, which holds a value, and C. A second delete returns false, and the
  // current key stays at Tree.
  EXPECT_TRUE(reg.DeleteKey("A"));
  EXPECT_FALSE(reg.KeyExists("A"));
  EXPECT_FALSE(reg.DeleteKey("A"));
  EXPECT_EQ(reg.CurrentPath(), "Tree");
  EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(TRegistryTest, RenameValueKeepsTypeAndData) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Ren", true));
  reg.WriteInteger("Old", 5);
  reg.RenameValue("Old", "New");
  EXPECT_FALSE(reg.ValueExists("Old"));
  EXPECT_EQ(reg.ReadInteger("New"), 5);
}

TEST_F(TRegistryTest, DamagedHiveRaisesInsteadOfLookingEmpty) {
  // The second line of the hive file lacks its closing bracket, and the error names both the file
  // and that line.
  ASSERT_TRUE(WriteWholeFile(registry_.HiveFile("HKEY_CURRENT_USER"), "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n"));
  TRegistry reg;
  try {
    reg.OpenKey("A", false);
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("HKEY_CURRENT_USER.reg is damaged: line 2: expected \"]\""), std::string::npos) << what;
  }
  EXPECT_THROW(reg.KeyExists("A"), ERegistryException);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The damage stays within one root's file.
  EXPECT_FALSE(reg.KeyExists("A")) << "the other root is readable";
}

class TRegIniFileTest : public TRegistryTest {};

TEST_F(TRegIniFileTest, SectionsAreKeysAndNumbersAreText) {
  {
    TRegIniFile ini("Software\\Zorvex\\Property Editors\\Collection Editor");
    // FileName is the key path passed to the constructor, and every read before the writes returns
    // its default.
    EXPECT_EQ(ini.FileName(), "Software\\Zorvex\\Property Editors\\Collection Editor");
    EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Width", 165), 165);
    EXPECT_TRUE(ini.ReadBool("TkuvFormats", "Toolbar", true));
    EXPECT_EQ(ini.ReadString("TkuvFormats", "Name", "none"), "none");
    ini.WriteInteger("TkuvFormats", "Width", 320);
    ini.WriteBool("TkuvFormats", "LargeButtons", true);
    ini.WriteString("TkuvFormats", "Name", "x");
    ini.WriteInteger("Other", "ActivePage", -1);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Zorvex\\Property Editors\\Collection Editor\\TkuvFormats", false));
  // Integers written through the INI view are stored as strings, and bools as "1".
  EXPECT_EQ(reg.GetDataType("Width"), rdString);
  EXPECT_EQ(reg.ReadString("Width"), "320");
  EXPECT_EQ(reg.ReadString("LargeButtons"), "1");
  // Sets up two values the INI reads must handle: text that is not a number, and a real integer
  // value.
  reg.WriteString("Broken", "12abc");
  reg.WriteInteger("Binary", 77);
  reg.CloseKey();

  TRegIniFile ini("Software\\Zorvex\\Property Editors\\Collection Editor");
  EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Width", 0), 320);
  EXPECT_TRUE(ini.ReadBool("TkuvFormats", "LargeButtons", false));
  EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Broken", 9), 9) << "text that is not a number";
  EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Binary", 9), 77) << "an integer value";
  // The negative integer written as text reads back as -1.
  EXPECT_EQ(ini.ReadInteger("Other", "ActivePage", 0), -1);
  TStringList list;
  ini.ReadSections(&list);
  // "Other" is listed first even though it was written second.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Other", "TkuvFormats"}));
  // ReadString on an integer value throws, while ReadInteger accepts one.
  EXPECT_THROW(ini.ReadString("TkuvFormats", "Binary", ""), ERegistryException) << "not text";
  ini.DeleteKey("TkuvFormats", "Binary");
  list.Clear();
  list.Add("Stays=here");
  list.Add("Name=replaced");
  ini.WriteString("TkuvFormats", "Empty", "");
  // The list is not cleared first. "Name=replaced" is updated in place to "Name=x", the other
  // values are appended in write order, and "Empty", with its empty text, does not appear.
  ini.ReadSectionValues("TkuvFormats", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Stays=here", "Name=x", "Width=320", "LargeButtons=1",
                                                   "Broken=12abc"}));
  ini.DeleteKey("TkuvFormats", "Empty");
  ini.DeleteKey("TkuvFormats", "Name");
  // Unlike ReadSectionValues, this replaces the list's contents (five lines become three names).
  ini.ReadSection("TkuvFormats", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Width", "LargeButtons", "Broken"}));
  // Removes the whole subkey, so later reads in that section return their defaults.
  ini.EraseSection("TkuvFormats");
  ini.ReadSections(&list);
  EXPECT_EQ(Lines(list), std::vector<std::string>{"Other"});
  EXPECT_EQ(ini.ReadInteger("TkuvFormats", "Width", 5), 5);
}

}  // namespace
