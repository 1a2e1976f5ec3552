// File groups: the shell's description of files offered without a file on disk (mail
// attachments, links). "FileGroupDescriptor" holds a FILEGROUPDESCRIPTOR with one
// FILEDESCRIPTOR per file; "FileContents" holds the bytes of file lindex.
//
// The records keep the platform's ANSI layout: FILEDESCRIPTOR is 332 bytes, naturally
// aligned, integers little-endian. A block is read by copying a record out of it at its
// offset (4 + 332 x i), never by pointing into it.
#pragma once

#include <cstddef>

#include "ole/ole_types.h"
#include "rtl/guid.h"
#include "shell/file_paths.h"

// Clipboard format names of file groups.
inline constexpr const char* CFSTR_FILEDESCRIPTORA = "FileGroupDescriptor";
inline constexpr const char* CFSTR_FILECONTENTS = "FileContents";

// Which fields of a FILEDESCRIPTOR hold data (dwFlags).
constexpr DWORD FD_CLSID = 0x0001;
constexpr DWORD FD_SIZEPOINT = 0x0002;
constexpr DWORD FD_ATTRIBUTES = 0x0004;
constexpr DWORD FD_CREATETIME = 0x0008;
constexpr DWORD FD_ACCESSTIME = 0x0010;
constexpr DWORD FD_WRITESTIME = 0x0020;
constexpr DWORD FD_FILESIZE = 0x0040;
constexpr DWORD FD_PROGRESSUI = 0x4000;
// The target shows the link user interface (a shortcut is made, not a copy).
constexpr DWORD FD_LINKUI = 0x8000;

struct SIZEL {
  LONG cx = 0;
  LONG cy = 0;
};

// One file of a group (ANSI form).
struct FILEDESCRIPTORA {
  DWORD dwFlags = 0;           // FD_ flags: which of the fields below are valid
  CLSID clsid;                 // class of the file's object
  SIZEL sizel;                 // width and height of the file's icon or object
  POINTL pointl;               // where the file was dragged from, in screen units
  DWORD dwFileAttributes = 0;  // FILE_ATTRIBUTE_ values
  FILETIME ftCreationTime;     // UTC
  FILETIME ftLastAccessTime;   // UTC
  FILETIME ftLastWriteTime;    // UTC
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  char cFileName[MAX_PATH] = {};  // zero-terminated when shorter than the field
};
using FILEDESCRIPTOR = FILEDESCRIPTORA;

// The group: a count and that many descriptors.
struct FILEGROUPDESCRIPTORA {
  UINT cItems = 0;
  FILEDESCRIPTORA fgd[1];
};
using FILEGROUPDESCRIPTOR = FILEGROUPDESCRIPTORA;

static_assert(sizeof(SIZEL) == 8 && sizeof(POINTL) == 8 && sizeof(FILETIME) == 8);
static_assert(sizeof(FILEDESCRIPTORA) == 332, "the platform's FILEDESCRIPTORA layout");
static_assert(offsetof(FILEDESCRIPTORA, clsid) == 4 && offsetof(FILEDESCRIPTORA, sizel) == 20 &&
              offsetof(FILEDESCRIPTORA, pointl) == 28 && offsetof(FILEDESCRIPTORA, dwFileAttributes) == 36 &&
              offsetof(FILEDESCRIPTORA, ftCreationTime) == 40 && offsetof(FILEDESCRIPTORA, ftLastAccessTime) == 48 &&
              offsetof(FILEDESCRIPTORA, ftLastWriteTime) == 56 && offsetof(FILEDESCRIPTORA, nFileSizeHigh) == 64 &&
              offsetof(FILEDESCRIPTORA, nFileSizeLow) == 68 && offsetof(FILEDESCRIPTORA, cFileName) == 72);
static_assert(offsetof(FILEGROUPDESCRIPTORA, fgd) == 4 && sizeof(FILEGROUPDESCRIPTORA) == 336);
