// One root of the registry in memory, and its text form: a registry export file in the
// REGEDIT4 format, which is how the stand-in keeps each root on disk.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Zorvex]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff
//   "Other"=hex(7):61,00,00
//   @="the key's default value"
//
// Lines end with CR LF when written; LF alone is accepted when read. Hex data may continue
// on the next line after a trailing backslash. Key deletions ("[-...]") and value deletions
// ("=-") belong to import scripts, not to a hive, and are rejected.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "win/wintypes.h"

// Compares two names the way the registry does: ASCII letters without regard to case,
// every other byte exactly.
bool RegistryNamesEqual(std::string_view a, std::string_view b);

struct RegistryValue {
  std::string Name;  // "" is the key's default value
  DWORD Type = 0;
  std::string Data;  // the value's bytes as written (strings include their zero)
};

// A key owns its subkeys (kept sorted by name, case-insensitively) and its values (kept in
// the order they were first written).
struct RegistryKey {
  std::string Name;
  std::vector<RegistryValue> Values;
  std::vector<std::unique_ptr<RegistryKey>> SubKeys;

  RegistryKey* FindSubKey(std::string_view name) const;
  // Returns the existing subkey of that name or a new one.
  RegistryKey* AddSubKey(std::string_view name, bool* created = nullptr);
  bool RemoveSubKey(std::string_view name);

  RegistryValue* FindValue(std::string_view name);
  const RegistryValue* FindValue(std::string_view name) const;
  void SetValue(std::string_view name, DWORD type, std::string data);
  bool RemoveValue(std::string_view name);
};

// Raised by ParseRegistryHive with the line number and what was expected.
class RegistryHiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a key path at "\" into its names. Returns false for an empty name inside the path
// or a path that starts with "\"; one trailing "\" is allowed.
bool SplitRegistryPath(std::string_view path, std::vector<std::string>& names);

// Reads the text of a hive file whose sections all lie below rootName (for example
// "HKEY_CURRENT_USER") into root, which must be empty.
void ParseRegistryHive(std::string_view text, std::string_view rootName, RegistryKey& root);

// Writes root and every key below it, depth first, in subkey order. Every key gets its
// section, also an empty one, so that empty keys survive; the root's own section is written
// only when it holds values.
std::string FormatRegistryHive(const RegistryKey& root, std::string_view rootName);
