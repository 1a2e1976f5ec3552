/*
 * Wraps the platform registry API around one root key and at most one open current key, together
 * with its path. A key path without a leading backslash resolves against the current key, and one
 * with a backslash resolves against the root. Each result code passes through CheckHive, which
 * raises on a damaged hive and leaves every other failure to the method, which then returns false
 * or throws. TRegIniFile treats subkeys of the key opened in its constructor as sections and their
 * values as entries. WithSectionKey makes a section current for the length of one call.
 */
#include "vcl/registry.h"

#include "rtl/little_endian.h"
#include "rtl/sysutils.h"

#include <cstring>
#include <vector>

namespace {

// An empty key is relative and means the base key itself.
bool IsRelative(const std::string& Key) { return Key.empty() || Key.front() != '\\'; }

// Strips a single leading backslash: "\Software\X" becomes "Software\X".
std::string WithoutLeadingSlash(const std::string& Key) {
  return IsRelative(Key) ? Key : Key.substr(1);
}

// Every type other than these four maps to rdUnknown.
TRegDataType DataTypeOf(DWORD Type) {
  switch (Type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string& Name) {
  throw ERegistryException("Invalid data type for '" + Name + "'");
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::CheckHive(LONG Result) const {
  // Only ERROR_BADDB raises here; every other code is left to the caller.
  if (Result == ERROR_BADDB) {
    std::string damage = RegGetHiveError(FRootKey);
    if (damage.empty()) damage = "the registry hive cannot be read";
    throw ERegistryException(damage);
  }
}

void TRegistry::SetRootKey(HKEY Value) {
  if (Value != FRootKey) {
    FRootKey = Value;
    // The open key belongs to the old root, so changing the root closes it.
    CloseKey();
  }
}

void TRegistry::CloseKey() {
  if (FCurrentKey != nullptr) {
    // Flushes before closing unless lazy writing is on.
    if (!FLazyWrite) RegFlushKey(FCurrentKey);
    RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
  }
}

void TRegistry::ChangeKey(HKEY Value, const std::string& Path) {
  CloseKey();
  FCurrentKey = Value;
  FCurrentPath = Path;
}

HKEY TRegistry::GetBaseKey(bool Relative) const {
  // An absolute path, or having no open key, resolves against the root.
  return (FCurrentKey == nullptr || !Relative) ? FRootKey : FCurrentKey;
}

HKEY TRegistry::GetKey(const std::string& Key) {
  HKEY result = nullptr;
  const LONG rc = RegOpenKeyEx(GetBaseKey(IsRelative(Key)), WithoutLeadingSlash(Key).c_str(), 0,
                               FAccess, &result);
  CheckHive(rc);
  // On success the caller gets a handle it must close; every failure returns null.
  return rc == ERROR_SUCCESS ? result : nullptr;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  const bool relative = IsRelative(Key);
  std::string s = WithoutLeadingSlash(Key);
  HKEY temp = nullptr;
  LONG rc;
  // An empty path opens the base key again as a new handle, even when CanCreate is set.
  if (!CanCreate || s.empty()) {
    rc = RegOpenKeyEx(GetBaseKey(relative), s.c_str(), 0, FAccess, &temp);
  } else {
    DWORD disposition = 0;
    rc = RegCreateKeyEx(GetBaseKey(relative), s.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        FAccess, nullptr, &temp, &disposition);
  }
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) return false;
  // A relative path is stored joined to the current path, so "App" under "Software" becomes
  // "Software\App"; an absolute path is stored without its backslash.
  if (FCurrentKey != nullptr && relative) s = FCurrentPath + "\\" + s;
  ChangeKey(temp, s);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const bool relative = IsRelative(Key);
  std::string s = WithoutLeadingSlash(Key);
  HKEY temp = nullptr;
  const LONG rc = RegOpenKeyEx(GetBaseKey(relative), s.c_str(), 0, KEY_READ, &temp);
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) return false;
  // The access stays KEY_READ for later opens through this object.
  FAccess = KEY_READ;
  if (FCurrentKey != nullptr && relative) s = FCurrentPath + "\\" + s;
  ChangeKey(temp, s);
  return true;
}

bool TRegistry::CreateKey(const std::string& Key) {
  HKEY temp = nullptr;
  DWORD disposition = 0;
  const LONG rc = RegCreateKeyEx(GetBaseKey(IsRelative(Key)), WithoutLeadingSlash(Key).c_str(), 0,
                                 nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &temp,
                                 &disposition);
  CheckHive(rc);
  // Failure throws instead of returning false. The new key is closed at once, and the current key
  // is not changed.
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to create key " + Key);
  RegCloseKey(temp);
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  const bool relative = IsRelative(Key);
  const std::string s = WithoutLeadingSlash(Key);
  const HKEY oldKey = FCurrentKey;
  if (HKEY doomed = GetKey(Key); doomed != nullptr) {
    // The platform deletes only keys without subkeys, so the tree goes first.
    TStringList names;
    // Making the doomed key current lets GetKeyNames list its subkeys and lets the recursive
    // calls, whose names are relative, resolve beneath it. Both paths restore the previous current
    // key and close the handle.
    SetCurrentKey(doomed);
    try {
      GetKeyNames(&names);
      for (int i = 0; i < names.Count(); ++i) DeleteKey(names[i]);
    } catch (...) {
      SetCurrentKey(oldKey);
      RegCloseKey(doomed);
      throw;
    }
    SetCurrentKey(oldKey);
    RegCloseKey(doomed);
  }
  // Computed after the restore, so a relative name resolves against the caller's current key.
  const LONG rc = RegDeleteKey(GetBaseKey(relative), s.c_str());
  CheckHive(rc);
  return rc == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& Key) {
  const REGSAM oldAccess = FAccess;
  // Probes with read access only, and restores the previous access even when GetKey throws.
  FAccess = KEY_READ;
  HKEY temp = nullptr;
  try {
    temp = GetKey(Key);
  } catch (...) {
    FAccess = oldAccess;
    throw;
  }
  FAccess = oldAccess;
  if (temp != nullptr) RegCloseKey(temp);
  return temp != nullptr;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& Value) {
  // Cleared first, so a failed query leaves zeros.
  Value = TRegKeyInfo();
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
  const LONG rc = RegQueryInfoKey(FCurrentKey, nullptr, nullptr, nullptr, &subKeys, &maxSubKey,
                                  nullptr, &values, &maxValueName, &maxData, nullptr, nullptr);
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) return false;
  Value.NumSubKeys = static_cast<int>(subKeys);
  Value.MaxSubKeyLen = static_cast<int>(maxSubKey);
  Value.NumValues = static_cast<int>(values);
  // MaxValueLen holds the longest value name, not the longest data.
  Value.MaxValueLen = static_cast<int>(maxValueName);
  Value.MaxDataLen = static_cast<int>(maxData);
  return true;
}

bool TRegistry::HasSubKeys() {
  TRegKeyInfo info;
  return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry::GetKeyNames(TStrings* Strings) {
  Strings->Clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  // The extra element leaves room for the terminating zero, which the maximum lengths do not
  // include.
  std::vector<char> buffer(static_cast<std::size_t>(info.MaxSubKeyLen) + 1);
  for (int i = 0; i < info.NumSubKeys; ++i) {
    // len is in/out, so it is reset to the buffer size before each call.
    DWORD len = static_cast<DWORD>(buffer.size());
    const LONG rc = RegEnumKeyEx(FCurrentKey, static_cast<DWORD>(i), buffer.data(), &len, nullptr,
                                 nullptr, nullptr, nullptr);
    CheckHive(rc);
    if (rc != ERROR_SUCCESS) break;
    Strings->Add(std::string(buffer.data(), len));
  }
}

void TRegistry::GetValueNames(TStrings* Strings) {
  Strings->Clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  std::vector<char> buffer(static_cast<std::size_t>(info.MaxValueLen) + 1);
  for (int i = 0; i < info.NumValues; ++i) {
    DWORD len = static_cast<DWORD>(buffer.size());
    const LONG rc = RegEnumValue(FCurrentKey, static_cast<DWORD>(i), buffer.data(), &len, nullptr,
                                 nullptr, nullptr, nullptr);
    CheckHive(rc);
    if (rc != ERROR_SUCCESS) break;
    Strings->Add(std::string(buffer.data(), len));
  }
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value) {
  Value = TRegDataInfo();
  DWORD type = 0, size = 0;
  // With a null buffer the query returns only the type and size.
  const LONG rc = RegQueryValueEx(FCurrentKey, ValueName.c_str(), nullptr, &type, nullptr, &size);
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) return false;
  Value.RegData = DataTypeOf(type);
  Value.DataSize = static_cast<int>(size);
  return true;
}

int TRegistry::GetDataSize(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName) {
  TRegDataInfo info;
  return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

bool TRegistry::ValueExists(const std::string& Name) {
  TRegDataInfo info;
  return GetDataInfo(Name, info);
}

bool TRegistry::DeleteValue(const std::string& Name) {
  const LONG rc = RegDeleteValue(FCurrentKey, Name.c_str());
  CheckHive(rc);
  return rc == ERROR_SUCCESS;
}

void TRegistry::RenameValue(const std::string& OldName, const std::string& NewName) {
  // Does nothing when the old value is missing or the new name is already taken.
  if (!ValueExists(OldName) || ValueExists(NewName)) return;
  DWORD type = 0, size = 0;
  CheckHive(RegQueryValueEx(FCurrentKey, OldName.c_str(), nullptr, &type, nullptr, &size));
  // One extra byte keeps the buffer non-empty even for a zero-length value.
  std::vector<BYTE> data(size + 1);
  DWORD got = size;
  if (RegQueryValueEx(FCurrentKey, OldName.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
    return;
  // The old value is deleted only after the new one is written, so a failed write leaves the old
  // value in place.
  if (RegSetValueEx(FCurrentKey, NewName.c_str(), 0, type, data.data(), got) == ERROR_SUCCESS)
    RegDeleteValue(FCurrentKey, OldName.c_str());
}

void TRegistry::PutData(const std::string& Name, const void* Buffer, int BufSize, DWORD Type) {
  const LONG rc = RegSetValueEx(FCurrentKey, Name.c_str(), 0, Type, static_cast<const BYTE*>(Buffer),
                                static_cast<DWORD>(BufSize));
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to set data for '" + Name + "'");
}

int TRegistry::GetData(const std::string& Name, void* Buffer, int BufSize, TRegDataType& RegData) {
  DWORD type = 0;
  // BufSize goes in as the buffer capacity and comes back as the bytes copied; a value larger than
  // the buffer makes the query fail and this throws.
  DWORD size = static_cast<DWORD>(BufSize);
  const LONG rc = RegQueryValueEx(FCurrentKey, Name.c_str(), nullptr, &type,
                                  static_cast<BYTE*>(Buffer), &size);
  CheckHive(rc);
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to get data for '" + Name + "'");
  RegData = DataTypeOf(type);
  return static_cast<int>(size);
}

std::string TRegistry::ReadString(const std::string& Name) {
  const int len = GetDataSize(Name);
  // A missing value, or one of zero bytes, reads as an empty string.
  if (len <= 0) return std::string();
  std::string result(static_cast<std::size_t>(len), '\0');
  TRegDataType regData;
  const int got = GetData(Name, result.data(), len, regData);
  // The type is checked after the read, so a value of another type raises ReadError.
  if (regData != rdString && regData != rdExpandString) ReadError(Name);
  result.resize(static_cast<std::size_t>(got));
  // The text ends at its first zero; a value written without one is taken whole.
  if (const std::size_t zero = result.find('\0'); zero != std::string::npos) result.resize(zero);
  return result;
}

int TRegistry::ReadInteger(const std::string& Name) {
  std::uint32_t value = 0;
  TRegDataType regData;
  // Reads at most four bytes, and the value must have type REG_DWORD.
  GetData(Name, &value, sizeof value, regData);
  if (regData != rdInteger) ReadError(Name);
  return static_cast<int>(value);
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

double TRegistry::ReadFloat(const std::string& Name) {
  double value = 0;
  TRegDataType regData;
  const int len = GetData(Name, &value, sizeof value, regData);
  // A float is exactly eight REG_BINARY bytes, as WriteFloat stores it.
  if (regData != rdBinary || len != static_cast<int>(sizeof value)) ReadError(Name);
  return value;
}

int TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int BufSize) {
  TRegDataInfo info;
  // A missing value reads as zero bytes.
  if (!GetDataInfo(Name, info)) return 0;
  // The size is checked before reading, so a buffer that is too small raises ReadError instead of
  // a failed query.
  if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > BufSize)
    ReadError(Name);
  TRegDataType regData;
  return GetData(Name, Buffer, info.DataSize, regData);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  // The size includes the terminating zero, where ReadString later cuts the text.
  PutData(Name, Value.c_str(), static_cast<int>(Value.size()) + 1, REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, Value.c_str(), static_cast<int>(Value.size()) + 1, REG_EXPAND_SZ);
}

void TRegistry::WriteInteger(const std::string& Name, int Value) {
  BYTE bytes[4];
  // REG_DWORD data is stored as four little-endian bytes.
  le::StoreI32(bytes, Value);
  PutData(Name, bytes, 4, REG_DWORD);
}

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TRegistry::WriteFloat(const std::string& Name, double Value) {
  PutData(Name, &Value, sizeof Value, REG_BINARY);
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int BufSize) {
  PutData(Name, Buffer, BufSize, REG_BINARY);
}

TRegIniFile::TRegIniFile(const std::string& FileName) : TRegIniFile(FileName, KEY_ALL_ACCESS) {}

TRegIniFile::TRegIniFile(const std::string& FileName, REGSAM AAccess)
    : TRegistry(AAccess), FFileName(FileName) {
  // Opens, or creates, FileName as the current key that sections hang beneath; the result is not
  // checked.
  OpenKey(FileName, true);
}

template <class F>
void TRegIniFile::WithSectionKey(HKEY Key, F Body) {
  // The destructor runs on both normal exit and an exception, restoring the previous current key
  // and closing the section handle.
  struct Restore {
    TRegIniFile* Self;
    HKEY OldKey;
    HKEY Key;
    ~Restore() {
      Self->SetCurrentKey(OldKey);
      RegCloseKey(Key);
    }
  } restore{this, CurrentKey(), Key};
  SetCurrentKey(Key);
  Body();
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  std::string result = Default;
  if (const HKEY key = GetKey(Section); key != nullptr) {
    WithSectionKey(key, [&] {
      // A missing section or value leaves Default.
      if (ValueExists(Ident)) result = TRegistry::ReadString(Ident);
    });
  }
  return result;
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
  int result = Default;
  if (const HKEY key = GetKey(Section); key != nullptr) {
    WithSectionKey(key, [&] {
      if (!ValueExists(Ident)) return;
      // WriteInteger keeps numbers as text; an integer value written by other means reads too.
      if (GetDataType(Ident) != rdString) {
        result = TRegistry::ReadInteger(Ident);
        return;
      }
      // Text that is not a number gives Default.
      result = StrToIntDef(TRegistry::ReadString(Ident), Default);
    });
  }
  return result;
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
  // Creates the section first, relative to the current key, so that the GetKey below finds it.
  CreateKey(Section);
  if (const HKEY key = GetKey(Section); key != nullptr)
    WithSectionKey(key, [&] { TRegistry::WriteString(Ident, Value); });
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
  // Integers are stored as decimal text.
  WriteString(Section, Ident, IntToStr(Value));
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteInteger(Section, Ident, Value ? 1 : 0);
}

void TRegIniFile::ReadSection(const std::string& Section, TStrings* Strings) {
  Strings->Clear();
  if (const HKEY key = GetKey(Section); key != nullptr)
    WithSectionKey(key, [&] { GetValueNames(Strings); });
}

// Sections are the subkeys of the current key.
void TRegIniFile::ReadSections(TStrings* Strings) { GetKeyNames(Strings); }

void TRegIniFile::ReadSectionValues(const std::string& Section, TStrings* Strings) {
  TStringList names;
  ReadSection(Section, &names);
  Strings->BeginUpdate();
  try {
    // Each name is read through ReadString, which reopens the section. EndUpdate is paired with
    // BeginUpdate on both normal exit and an exception.
    for (int i = 0; i < names.Count(); ++i) Strings->SetValue(names[i], ReadString(Section, names[i], ""));
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void TRegIniFile::EraseSection(const std::string& Section) { TRegistry::DeleteKey(Section); }

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  const HKEY key = GetKey(Section);
  if (key == nullptr) return;
  const LONG rc = RegDeleteValue(key, Ident.c_str());
  // Deletes the value through the section handle without changing the current key. The handle is
  // closed before CheckHive can throw, so it is not left open.
  RegCloseKey(key);
  CheckHive(rc);
}
