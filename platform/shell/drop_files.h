// File lists that the shell hands on in drag and drop and on the clipboard (CF_HDROP): a
// DROPFILES header followed by the names, each ended by a zero character, and one more zero
// character after the last. Names are 8-bit ANSI or UTF-16, as the header says.
#pragma once

#include <cstdint>

#include "ole/global_memory.h"
#include "win/wintypes.h"

// A global memory block that begins with a DROPFILES header.
using HDROP = HGLOBAL;

// The header of a file list (20 bytes, little-endian).
struct DROPFILES {
  DWORD pFiles;  // offset of the first name from the start of the block
  POINT pt;      // drop point, in the client coordinates of the target (or screen: fNC)
  BOOL fNC;      // nonzero: pt is in screen coordinates (non-client area)
  BOOL fWide;    // nonzero: names are UTF-16; zero: 8-bit ANSI characters
};
static_assert(sizeof(DROPFILES) == 20, "DROPFILES keeps the platform's 20-byte layout");

// The aspect under which a file list is asked for with short (8.3) names.
constexpr DWORD DVASPECT_SHORTNAME = 2;

// The index that asks DragQueryFile for the number of names.
constexpr UINT kDragQueryFileCount = 0xFFFFFFFFu;

// One name of the list, in the caller's character set. With File = 0xFFFFFFFF: the number
// of names. With no buffer: the name's length in characters, without the terminator.
// Otherwise the name is copied, cut to Size - 1 characters and terminated, and the number
// of characters copied is returned. Wide names reach an 8-bit caller through the ANSI code
// page, and 8-bit names a wide caller the same way back. A block whose header, offsets or
// terminators do not lie within it holds no names: every question answers 0.
UINT DragQueryFileA(HDROP drop, UINT file, char* buffer, UINT size);
UINT DragQueryFileW(HDROP drop, UINT file, char16_t* buffer, UINT size);
