// Item ID lists of the stand-in shell: the shell names every object (file, folder or virtual
// object) by a run of items, each a 16-bit byte count (counting itself) and that many bytes
// less two, ended by a zero count. Lists are absolute (from the desktop) or relative to a
// parent folder, and they are allocated through the shell's allocator (SHGetMalloc).
//
// Here the lists map to real paths: the desktop is the empty list (the root folder "/"), and
// each component of an absolute path is one self-contained item holding its name. A virtual
// folder without a path (the computer, CSIDL_DRIVES) exists so that items without a path can
// be had. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ole/ole_interfaces.h"
#include "win/wintypes.h"

using USHORT = uint16_t;

// One item: cb bytes, cb included. The bytes after cb are the owner folder's own.
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
// A list of items, ended by an item whose cb is 0.
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// "Shell IDList Array": cidl items; aoffset[0] is the offset of the parent folder's absolute
// list, aoffset[1..cidl] the offsets of the items' lists relative to it, all from the start
// of the block.
struct CIDA {
  UINT cidl;
  UINT aoffset[1];
};

// Special folders for SHGetSpecialFolderLocation.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_DRIVES = 0x0011;

// The first byte after cb in this shell's items: what the item stands for. A file-system item
// holds one component of a path as UTF-8 bytes after it; a virtual item holds its name.
constexpr BYTE kFileSystemItem = 0x31;
constexpr BYTE kVirtualItem = 0x1F;

// The shell's allocator, which allocates and frees item ID lists (the task allocator).
HRESULT SHGetMalloc(IMalloc** malloc);
// The absolute list of a special folder, allocated through the shell's allocator:
// CSIDL_DESKTOP gives the empty list, CSIDL_DRIVES the virtual computer folder. E_INVALIDARG
// for other folders.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
// The file-system path of an absolute list into Path (MAX_PATH characters). FALSE, with Path
// empty, for a list that holds a virtual item or a damaged item, or whose path does not fit.
// The 8-bit form converts the path through the ANSI code page, as the system does.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, char* path);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, char16_t* path);

// The absolute list of a real path (UTF-8, absolute, without "." or ".." components),
// allocated through the shell's allocator; nullptr when memory runs out.
LPITEMIDLIST ItemIDListOfRealPath(const std::string& path);

// The size of the list at P, terminator included, when the whole list lies within the
// Available bytes from P; 0 when it runs past them or an item's count is 1.
size_t ItemIDListSizeWithin(const void* p, size_t available);

// One list found in a block: where it starts and its size, terminator included.
struct TItemIDListSpan {
  const ITEMIDLIST* list = nullptr;
  size_t size = 0;
};
// Reads a CIDA block of Size bytes: the parent's list and each item's list, with every offset
// and item count checked against the block. False, with Problem saying what is wrong, when
// the block is damaged; nothing is read outside it.
bool ReadCida(const void* block, size_t size, TItemIDListSpan& parent, std::vector<TItemIDListSpan>& items,
              std::string& problem);
