/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp and deletes it
 * with all its contents on destruction. TempRegistry owns such a folder and points
 * WIN_REGISTRY_DIR at it, remembering any earlier value so it can be put back.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kuvtest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // pattern rather than the string's own storage.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TempRegistry::TempRegistry() {
  // hadOld_ tells an unset variable from one set to an empty value, so the destructor restores
  // exactly the earlier state.
  if (const char* old = std::getenv("WIN_REGISTRY_DIR")) {
    hadOld_ = true;
    old_ = old;
  }
  ::setenv("WIN_REGISTRY_DIR", folder_.Path().c_str(), 1);
}

TempRegistry::~TempRegistry() {
  if (hadOld_) {
    ::setenv("WIN_REGISTRY_DIR", old_.c_str(), 1);
  } else {
    ::unsetenv("WIN_REGISTRY_DIR");
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}
