// The platform registry: a tree of keys under predefined roots, each key holding named,
// typed values. Keys and value names are compared without regard to case.
//
// Storage. Each root is kept as a registry export text file (REGEDIT4 format) named after
// the root, "HKEY_CURRENT_USER.reg" and "HKEY_LOCAL_MACHINE.reg", in the folder named by the
// environment variable WIN_REGISTRY_DIR. When the variable is unset or empty the folder is
// $XDG_CONFIG_HOME/win-registry, or ~/.config/win-registry. A missing file is an empty
// root. Every change is written at once, atomically (temporary file, then rename), so that a
// crash never leaves a half-written hive. A hive file that cannot be read back makes every
// call on that root fail with ERROR_BADDB; RegGetHiveError says what is wrong and where.
// A root is read again whenever its file changed on disk (another process wrote it) and
// whenever WIN_REGISTRY_DIR names another folder.
//
// Handles name a key by its path; a handle whose key was deleted answers ERROR_KEY_DELETED.
// Calls are serialised by one lock; keys keep no class names, security or write times.
#pragma once

#include <string>

#include "win/winerror.h"
#include "win/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// Predefined roots. Only these two are kept by the stand-in.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

// Access rights asked for when a key is opened (REGSAM).
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = 0x20019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below hKey; a missing key gives ERROR_FILE_NOT_FOUND. An empty or
// null lpSubKey opens another handle to hKey itself.
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired,
                  PHKEY phkResult);

// Opens a key below hKey, creating it and any missing keys on its path. lpdwDisposition
// (optional) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass,
                    DWORD dwOptions, REGSAM samDesired, void* lpSecurityAttributes,
                    PHKEY phkResult, DWORD* lpdwDisposition);

// Reads a value's type and bytes. With lpData null only the size is returned; with a buffer
// too small for the data *lpcbData receives the size and the call answers ERROR_MORE_DATA.
// A null or empty name reads the key's default value.
LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                     BYTE* lpData, DWORD* lpcbData);

// Writes a value: exactly cbData bytes of lpData under type dwType (string values are
// expected to include their terminating zero, as the platform's callers pass them).
LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                   const BYTE* lpData, DWORD cbData);

LONG RegDeleteValue(HKEY hKey, const char* lpValueName);

// Enumerates values in the order they were first written. *lpcchValueName is the buffer
// size in characters on entry and the name's length (without the zero) on return.
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName,
                  DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

// Enumerates subkeys in the order of their names (case-insensitive). Class names and last
// write times are not kept: *lpcchClass becomes 0 and lpftLastWriteTime is left untouched.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved,
                  char* lpClass, DWORD* lpcchClass, void* lpftLastWriteTime);

// Counts and maximum lengths of a key's subkeys and values (every pointer is optional).
LONG RegQueryInfoKey(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved,
                     DWORD* lpcSubKeys, DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen,
                     DWORD* lpcValues, DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                     DWORD* lpcbSecurityDescriptor, void* lpftLastWriteTime);

// Deletes a key that has no subkeys (a key with subkeys gives ERROR_ACCESS_DENIED, as on
// the platform's NT line); an empty lpSubKey deletes hKey's own key.
LONG RegDeleteKey(HKEY hKey, const char* lpSubKey);

// Writes are immediate, so flushing only checks the handle.
LONG RegFlushKey(HKEY hKey);

LONG RegCloseKey(HKEY hKey);

// Stand-in extension: why the hive of the root that hKey belongs to cannot be read ("" when
// it can). Callers that got ERROR_BADDB use it to report the damage.
std::string RegGetHiveError(HKEY hKey);

// Stand-in extension: the folder that holds the hive files (see the comment at the top).
std::string RegGetStorageFolder();
