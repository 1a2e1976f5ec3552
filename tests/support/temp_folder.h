// A fresh, empty folder under the system's temporary directory, removed with everything
// in it when the object goes away.
#pragma once

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the stand-in registry (WIN_REGISTRY_DIR) at a fresh, empty folder while the
// object lives, and restores the previous setting afterwards.
class TempRegistry {
 public:
  TempRegistry();
  ~TempRegistry();
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const std::string& Folder() const { return folder_.Path(); }
  // The hive file of a root, by the root's name ("HKEY_CURRENT_USER").
  std::string HiveFile(const std::string& rootName) const { return folder_ / (rootName + ".reg"); }

 private:
  TempFolder folder_;
  bool hadOld_ = false;
  std::string old_;
};

// Reads a whole file as bytes; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes bytes to a file, replacing it; returns false when it cannot be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
