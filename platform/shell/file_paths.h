// Paths of the stand-in shell over the real file system. The system names files with wide
// strings and, for 8-bit callers, with strings in the ANSI code page; the real file system
// below names them with UTF-8 bytes. These routines convert between the three and answer the
// kernel's short-name question.
#pragma once

#include <string>

#include "rtl/types.h"
#include "win/wintypes.h"

// The longest path, in characters with its terminator, that 8-bit path buffers hold.
constexpr UINT MAX_PATH = 260;

// The real file system's name (UTF-8 bytes) of a wide path, and back.
std::string RealPathOfWide(const WideString& path);
WideString WidePathOfReal(const std::string& path);
// The real name of an ANSI path (through the ANSI code page).
std::string RealPathOfAnsi(const String& path);
// True when the real path names an existing file or folder.
bool RealPathExists(const std::string& path);

// The short (8.3) form of LongPath into ShortPath (Size characters). The real file system has
// no short names, so an existing file's short form is its path as given. Returns the
// characters copied without the terminator, the size needed with the terminator when
// ShortPath is too small (nothing copied), and 0 when the file does not exist.
DWORD GetShortPathNameA(LPCSTR longPath, char* shortPath, DWORD size);
