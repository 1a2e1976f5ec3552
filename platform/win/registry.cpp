/*
 * Emulates the registry calls over two root keys, each mirrored by a text hive file named after
 * its root inside the storage folder. Every public call takes the process-wide lock. It then
 * resolves its handle into a root index, a key path and access rights, reloads the hive when the
 * file's stamp has changed, and walks down to the key. Any change rewrites the whole hive through
 * a temporary file and a rename. An opened handle holds only a path, so a key deleted after
 * opening makes later calls through that handle answer ERROR_KEY_DELETED.
 */
#include "win/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "win/registry_hive.h"

namespace {

// Handle values for opened keys are counted from here in steps of 4.
constexpr std::uintptr_t kFirstHandle = 0x1000;

struct RootInfo {
  HKEY Key;
  const char* Name;
};

// A root's index is its position in this table; hives_ uses the same index, and the name becomes
// the file name and is given to the hive parser and formatter.
const RootInfo kRoots[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
};

// What identifies one version of a hive file on disk; a rename gives a new inode, so a
// file written by another process is seen as changed.
struct FileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  std::int64_t ModifiedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

// A missing or unreadable file gives a stamp with Exists false. The modification time is kept to
// the nanosecond, so two writes of the same size within one second still compare as different.
FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.Exists = true;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  s.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// One root as last read from its file.
struct Hive {
  // False forces the next Load to read the file again, whatever the stamp says.
  bool Loaded = false;
  std::string Path;
  FileStamp Stamp;
  RegistryKey Root;
  std::string Error;  // why the file could not be read; empty when it was
};

// Path holds the key names below the root, outermost first; Access holds the rights asked for when
// the handle was opened.
struct OpenKey {
  std::size_t RootIndex;
  std::vector<std::string> Path;
  REGSAM Access;
};

// The registry of this process: the cached roots and the open handles.
class Registry {
 public:
  // Guards the hives and the handle map; each public function below holds it for the whole call.
  std::mutex Lock;

  static Registry& Instance() {
    static Registry r;
    return r;
  }

  // Finds the root index of a predefined key; -1 for anything else.
  static int RootIndexOf(HKEY key) {
    for (std::size_t i = 0; i < std::size(kRoots); ++i) {
      if (kRoots[i].Key == key) return static_cast<int>(i);
    }
    return -1;
  }

  // Resolves a handle into its root, path and access. Predefined roots have every right.
  bool Resolve(HKEY key, OpenKey& out) const {
    const int root = RootIndexOf(key);
    if (root >= 0) {
      out = OpenKey{static_cast<std::size_t>(root), {}, KEY_ALL_ACCESS};
      return true;
    }
    auto it = handles_.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles_.end()) return false;
    out = it->second;
    return true;
  }

  // The counter only grows, so a closed handle's value is never handed out again.
  HKEY AddHandle(OpenKey key) {
    const std::uintptr_t id = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
  }

  bool CloseHandle(HKEY key) { return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1; }

  // Makes sure the root mirrors its file; answers ERROR_BADDB when the file is damaged.
  LONG Load(std::size_t rootIndex, Hive*& out) {
    Hive& hive = hives_[rootIndex];
    const std::string path = RegGetStorageFolder() + "/" + kRoots[rootIndex].Name + ".reg";
    const FileStamp stamp = StampOf(path);
    if (!hive.Loaded || hive.Path != path || !(hive.Stamp == stamp)) {
      hive = Hive();
      hive.Path = path;
      hive.Stamp = stamp;
      hive.Loaded = true;
      if (stamp.Exists) ReadHiveFile(hive, kRoots[rootIndex].Name);
    }
    out = &hive;
    return hive.Error.empty() ? ERROR_SUCCESS : ERROR_BADDB;
  }

  // Writes the root to its file atomically. On failure the cached copy is dropped so that
  // the next call sees what the file still holds.
  LONG Save(std::size_t rootIndex) {
    Hive& hive = hives_[rootIndex];
    const std::string text = FormatRegistryHive(hive.Root, kRoots[rootIndex].Name);
    if (!WriteFileAtomically(hive.Path, text)) {
      hive.Loaded = false;
      return ERROR_REGISTRY_IO_FAILED;
    }
    hive.Stamp = StampOf(hive.Path);
    return ERROR_SUCCESS;
  }

  // Runs Load first, so the error describes the file as it is now.
  std::string HiveError(std::size_t rootIndex) {
    Hive* hive = nullptr;
    Load(rootIndex, hive);
    return hive->Error;
  }

 private:
  // Reads the whole file in 64 KiB chunks and retries reads cut short by a signal. A parse failure
  // leaves an empty root and a message, so Load answers ERROR_BADDB until the file changes.
  static void ReadHiveFile(Hive& hive, const char* rootName) {
    std::string text;
    const int fd = ::open(hive.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      hive.Error = hive.Path + ": cannot be read (" + std::strerror(errno) + ")";
      return;
    }
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        hive.Error = hive.Path + ": cannot be read (" + std::strerror(errno) + ")";
        ::close(fd);
        return;
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    try {
      ParseRegistryHive(text, rootName, hive.Root);
    } catch (const RegistryHiveError& e) {
      hive.Root = RegistryKey();
      hive.Error = hive.Path + " is damaged: " + e.what();
    }
  }

  // Loops because write may accept fewer bytes than asked; an interrupted write is retried, and
  // any other error stops with false.
  static bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The temporary name carries the process id, so two processes never share one. fsync runs before
  // the rename, so the target is only ever replaced by a complete file. On any failure the
  // temporary file is removed and the target is left as it was. A failed create_directories is
  // ignored, because the open then fails.
  static bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    return true;
  }

  Hive hives_[std::size(kRoots)];
  std::map<std::uintptr_t, OpenKey> handles_;
  std::uintptr_t nextHandle_ = kFirstHandle;
};

bool HasCrOrLf(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

// Walks path below key; nullptr when a name is missing.
RegistryKey* Walk(RegistryKey* key, const std::vector<std::string>& path) {
  for (const std::string& name : path) {
    if (key == nullptr) return nullptr;
    key = key->FindSubKey(name);
  }
  return key;
}

// Everything a call needs about its handle: the resolved handle, its hive and its key.
struct Target {
  OpenKey Handle;
  Hive* HiveData = nullptr;
  RegistryKey* Key = nullptr;
};

// Fails with ERROR_INVALID_HANDLE for an unknown handle, ERROR_BADDB for a damaged hive, and
// ERROR_KEY_DELETED when the handle's path no longer exists in the reloaded tree.
LONG Locate(Registry& reg, HKEY hKey, Target& t) {
  if (!reg.Resolve(hKey, t.Handle)) return ERROR_INVALID_HANDLE;
  const LONG rc = reg.Load(t.Handle.RootIndex, t.HiveData);
  if (rc != ERROR_SUCCESS) return rc;
  t.Key = Walk(&t.HiveData->Root, t.Handle.Path);
  return t.Key == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Copies bytes to a caller's buffer with the platform's size protocol.
LONG CopyData(const std::string& data, BYTE* lpData, DWORD* lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  if (lpData != nullptr) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), data.size());
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// Copies a name with its terminating zero; *lpcch is the buffer size on entry and the
// length without the zero on return.
LONG CopyName(const std::string& name, char* buffer, DWORD* lpcch) {
  if (buffer == nullptr || lpcch == nullptr) return ERROR_INVALID_PARAMETER;
  if (*lpcch <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *lpcch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// Tries WIN_REGISTRY_DIR first, then XDG_CONFIG_HOME (only when it is an absolute path), then
// HOME, then the password entry. With none of them the result is "/.config/win-registry".
std::string RegGetStorageFolder() {
  if (const char* dir = std::getenv("WIN_REGISTRY_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return std::string(config) + "/win-registry";
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  return home + "/.config/win-registry";
}

// An unknown handle gives an empty string rather than an error.
std::string RegGetHiveError(HKEY hKey) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  OpenKey h;
  if (!reg.Resolve(hKey, h)) return std::string();
  return reg.HiveError(h.RootIndex);
}

// Opening does not check the parent handle's rights; the new handle gets samDesired. A null or
// empty subkey opens a second handle to the same key.
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> names;
  if (!SplitRegistryPath(lpSubKey ? lpSubKey : "", names)) return ERROR_BAD_PATHNAME;
  if (Walk(t.Key, names) == nullptr) return ERROR_FILE_NOT_FOUND;
  OpenKey opened{t.Handle.RootIndex, t.Handle.Path, samDesired};
  opened.Path.insert(opened.Path.end(), names.begin(), names.end());
  *phkResult = reg.AddHandle(std::move(opened));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired,
                    void*, PHKEY phkResult, DWORD* lpdwDisposition) {
  // The line-break check runs before the lock is taken, so it applies even when the handle is bad.
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  // The export format has no way to write a line break inside a key name.
  if (HasCrOrLf(lpSubKey)) return ERROR_INVALID_PARAMETER;
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> names;
  if (!SplitRegistryPath(lpSubKey ? lpSubKey : "", names)) return ERROR_BAD_PATHNAME;
  // Opening an existing key needs no KEY_CREATE_SUB_KEY; only creating one does. The file is saved
  // only when something was added.
  const bool exists = Walk(t.Key, names) != nullptr;
  if (!exists) {
    if ((t.Handle.Access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    RegistryKey* key = t.Key;
    // Each name is added below the previous one. If the save then fails, Save drops the cache, so
    // the new keys vanish and the next call sees the file's contents.
    for (const std::string& name : names) key = key->AddSubKey(name);
    if (const LONG rc = reg.Save(t.Handle.RootIndex); rc != ERROR_SUCCESS) return rc;
  }
  OpenKey opened{t.Handle.RootIndex, t.Handle.Path, samDesired};
  opened.Path.insert(opened.Path.end(), names.begin(), names.end());
  *phkResult = reg.AddHandle(std::move(opened));
  if (lpdwDisposition != nullptr) *lpdwDisposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                     DWORD* lpcbData) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  if ((t.Handle.Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  // A null value name means the default value, stored under the empty name.
  const RegistryValue* v = t.Key->FindValue(lpValueName ? lpValueName : "");
  if (v == nullptr) return ERROR_FILE_NOT_FOUND;
  if (lpType != nullptr) *lpType = v->Type;
  return CopyData(v->Data, lpData, lpcbData);
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                   DWORD cbData) {
  // A null pointer with a size of zero stores an empty value.
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  if (HasCrOrLf(lpValueName)) return ERROR_INVALID_PARAMETER;
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  if ((t.Handle.Access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  t.Key->SetValue(lpValueName ? lpValueName : "", dwType,
                  std::string(reinterpret_cast<const char*>(lpData), cbData));
  return reg.Save(t.Handle.RootIndex);
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  if ((t.Handle.Access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (!t.Key->RemoveValue(lpValueName ? lpValueName : "")) return ERROR_FILE_NOT_FOUND;
  return reg.Save(t.Handle.RootIndex);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*,
                  DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  if ((t.Handle.Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  // Indexes follow the order of the key's Values list.
  if (dwIndex >= t.Key->Values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& v = t.Key->Values[dwIndex];
  // The name is copied first; if its buffer is too small, neither type nor data is reported.
  if (const LONG rc = CopyName(v.Name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
  if (lpType != nullptr) *lpType = v.Type;
  return CopyData(v.Data, lpData, lpcbData);
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                  DWORD* lpcchClass, void*) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  if ((t.Handle.Access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  if (dwIndex >= t.Key->SubKeys.size()) return ERROR_NO_MORE_ITEMS;
  if (const LONG rc = CopyName(t.Key->SubKeys[dwIndex]->Name, lpName, lpcchName); rc != ERROR_SUCCESS)
    return rc;
  // Keys have no class, so a class request gets an empty string of length 0.
  if (lpcchClass != nullptr) {
    if (lpClass != nullptr && *lpcchClass > 0) *lpClass = '\0';
    *lpcchClass = 0;
  }
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                     DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                     DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                     DWORD* lpcbSecurityDescriptor, void*) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  // The lengths report characters or bytes without any terminating zero; class and security sizes
  // are always 0.
  if ((t.Handle.Access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  DWORD maxSubKey = 0, maxValueName = 0, maxValue = 0;
  for (const auto& sub : t.Key->SubKeys) maxSubKey = std::max<DWORD>(maxSubKey, static_cast<DWORD>(sub->Name.size()));
  for (const RegistryValue& v : t.Key->Values) {
    maxValueName = std::max<DWORD>(maxValueName, static_cast<DWORD>(v.Name.size()));
    maxValue = std::max<DWORD>(maxValue, static_cast<DWORD>(v.Data.size()));
  }
  if (lpcchClass != nullptr) {
    if (lpClass != nullptr && *lpcchClass > 0) *lpClass = '\0';
    *lpcchClass = 0;
  }
  if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(t.Key->SubKeys.size());
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = static_cast<DWORD>(t.Key->Values.size());
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY hKey, const char* lpSubKey) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  if (const LONG rc = Locate(reg, hKey, t); rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> names;
  if (!SplitRegistryPath(lpSubKey ? lpSubKey : "", names)) return ERROR_BAD_PATHNAME;
  std::vector<std::string> full = t.Handle.Path;
  full.insert(full.end(), names.begin(), names.end());
  // Checks the full path rather than only the subkey, so a handle to a root with an empty subkey
  // is refused too.
  if (full.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
  RegistryKey* key = Walk(t.Key, names);
  if (key == nullptr) return ERROR_FILE_NOT_FOUND;
  // Only a key without subkeys can be deleted; its values go with it.
  if (!key->SubKeys.empty()) return ERROR_ACCESS_DENIED;
  const std::string last = full.back();
  full.pop_back();
  // The parent exists because the key itself was just found along the same path.
  Walk(&t.HiveData->Root, full)->RemoveSubKey(last);
  return reg.Save(t.Handle.RootIndex);
}

// Every change is already saved when it is made, so this only resolves the handle and reloads the
// hive, answering the same errors as any other call.
LONG RegFlushKey(HKEY hKey) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  Target t;
  return Locate(reg, hKey, t);
}

LONG RegCloseKey(HKEY hKey) {
  Registry& reg = Registry::Instance();
  std::lock_guard guard(reg.Lock);
  // Closing a predefined root is a successful no-op, because roots are never in the handle map.
  if (Registry::RootIndexOf(hKey) >= 0) return ERROR_SUCCESS;
  return reg.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
