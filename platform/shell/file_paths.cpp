/*
 * Converts a path from ANSI or wide form to the real file system's UTF-8 form by way of the wide
 * form, and back. A path exists when stat succeeds on it, and an empty path is never checked. An
 * existing file's short name is the path unchanged.
 */
#include "shell/file_paths.h"

#include <sys/stat.h>

#include <cstring>

#include "rtl/codepage.h"

std::string RealPathOfWide(const WideString& path) { return WideToUtf8(path); }

WideString WidePathOfReal(const std::string& path) { return Utf8ToWide(path); }

std::string RealPathOfAnsi(const String& path) { return RealPathOfWide(AnsiToWide(path)); }

bool RealPathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

DWORD GetShortPathNameA(LPCSTR longPath, char* shortPath, DWORD size) {
  if (!longPath) return 0;
  const String path(longPath);
  if (!RealPathExists(RealPathOfAnsi(path))) return 0;
  const DWORD length = static_cast<DWORD>(path.size());
  // Example: "/a/b.txt" is 7 characters, so Size 7 returns 8 and copies nothing, while Size 8
  // copies it and returns 7.
  if (!shortPath || size <= length) return length + 1;
  // The caller may pass the same buffer for both paths.
  std::memmove(shortPath, path.data(), length);
  shortPath[length] = '\0';
  return length;
}
