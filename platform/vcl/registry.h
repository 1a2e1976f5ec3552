// The class library's registry wrappers: TRegistry, one current key at a time below a
// root, with typed reads and writes; and TRegIniFile, which reads and writes a key like an
// ini file (sections are subkeys, identifiers are values, numbers are kept as text).
//
// Failures are reported as the class library does: opening and deleting answer false,
// reading a missing or mistyped value and failing writes raise ERegistryException. One
// addition: a damaged hive file raises ERegistryException with the damage from every call,
// so that it is never mistaken for a key that does not exist.
//
// Owned by its creator, used on one thread; the destructor closes the current key.
#pragma once

#include <string>

#include "rtl/exceptions.h"
#include "rtl/strings.h"
#include "win/registry.h"

KUV_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegKeyInfo {
  int NumSubKeys = 0;
  int MaxSubKeyLen = 0;
  int NumValues = 0;
  int MaxValueLen = 0;
  int MaxDataLen = 0;
};

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

class TRegistry {
 public:
  TRegistry();
  explicit TRegistry(REGSAM AAccess);
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY CurrentKey() const { return FCurrentKey; }
  const std::string& CurrentPath() const { return FCurrentPath; }
  HKEY RootKey() const { return FRootKey; }
  // Changing the root closes the current key.
  void SetRootKey(HKEY Value);
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM Value) { FAccess = Value; }
  bool LazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool Value) { FLazyWrite = Value; }

  void CloseKey();
  // Opens Key (relative to the current key, or to the root when it starts with "\" or no
  // key is open) and makes it current; with CanCreate missing keys are created.
  bool OpenKey(const std::string& Key, bool CanCreate);
  // Opens Key for reading only (KEY_READ).
  bool OpenKeyReadOnly(const std::string& Key);
  // Creates Key without making it current; raises when it cannot be created.
  bool CreateKey(const std::string& Key);
  // Deletes Key with everything below it.
  bool DeleteKey(const std::string& Key);
  bool KeyExists(const std::string& Key);
  bool HasSubKeys();
  bool GetKeyInfo(TRegKeyInfo& Value);
  // Replace the contents of Strings with the names of the current key's subkeys or values.
  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);

  bool ValueExists(const std::string& Name);
  bool DeleteValue(const std::string& Name);
  void RenameValue(const std::string& OldName, const std::string& NewName);
  bool GetDataInfo(const std::string& ValueName, TRegDataInfo& Value);
  // The size of a value's data, or -1 when it does not exist.
  int GetDataSize(const std::string& ValueName);
  TRegDataType GetDataType(const std::string& ValueName);

  // A missing value reads as ""; a value of another type raises.
  std::string ReadString(const std::string& Name);
  int ReadInteger(const std::string& Name);
  bool ReadBool(const std::string& Name);
  double ReadFloat(const std::string& Name);
  int ReadBinaryData(const std::string& Name, void* Buffer, int BufSize);

  void WriteString(const std::string& Name, const std::string& Value);
  void WriteExpandString(const std::string& Name, const std::string& Value);
  void WriteInteger(const std::string& Name, int Value);
  void WriteBool(const std::string& Name, bool Value);
  void WriteFloat(const std::string& Name, double Value);
  void WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize);

 protected:
  void ChangeKey(HKEY Value, const std::string& Path);
  HKEY GetBaseKey(bool Relative) const;
  // Opens Key with the current access without making it current; 0 when it cannot.
  HKEY GetKey(const std::string& Key);
  void SetCurrentKey(HKEY Value) { FCurrentKey = Value; }
  // Raises ERegistryException when Result says that the hive file is damaged.
  void CheckHive(LONG Result) const;

 private:
  void PutData(const std::string& Name, const void* Buffer, int BufSize, DWORD Type);
  int GetData(const std::string& Name, void* Buffer, int BufSize, TRegDataType& RegData);

  HKEY FCurrentKey = nullptr;
  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FLazyWrite = true;
  std::string FCurrentPath;
  REGSAM FAccess = KEY_ALL_ACCESS;
};

class TRegIniFile : public TRegistry {
 public:
  // Opens (creating it when needed) the key FileName below HKEY_CURRENT_USER.
  explicit TRegIniFile(const std::string& FileName);
  TRegIniFile(const std::string& FileName, REGSAM AAccess);

  const std::string& FileName() const { return FFileName; }

  // A missing section or identifier reads as Default.
  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  // Writing creates the section when needed.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

  // Replace the contents of Strings with the identifiers of Section, or with the sections.
  void ReadSection(const std::string& Section, TStrings* Strings);
  void ReadSections(TStrings* Strings);
  // Sets Strings.Values[Ident] for every identifier of Section (as the class library does,
  // an empty value removes that line rather than adding it).
  void ReadSectionValues(const std::string& Section, TStrings* Strings);
  void EraseSection(const std::string& Section);
  // Deletes the identifier Ident of Section (a value, not a key).
  void DeleteKey(const std::string& Section, const std::string& Ident);

  using TRegistry::DeleteKey;
  using TRegistry::ReadBool;
  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::WriteBool;
  using TRegistry::WriteInteger;
  using TRegistry::WriteString;

 private:
  // Makes Key current while Body runs, then restores the previous key and closes Key.
  template <class F>
  void WithSectionKey(HKEY Key, F Body);

  std::string FFileName;
};
