// Global memory blocks, the medium of TYMED_HGLOBAL: a handle names a block of a fixed size
// that is locked to reach its bytes. Handles are checked, so a stale or foreign handle gives
// a failure result instead of touching memory.
#pragma once

#include <cstddef>

#include "ole/data_object.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of bytes bytes (zeroed); nil when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's bytes, counting one more lock; nil for an invalid handle.
void* GlobalLock(HGLOBAL mem);
// Undoes one lock; false when no lock is left (or the handle is invalid).
BOOL GlobalUnlock(HGLOBAL mem);
// The block's size in bytes; 0 for an invalid handle.
size_t GlobalSize(HGLOBAL mem);
// Frees the block; nil on success, the handle itself when it was invalid.
HGLOBAL GlobalFree(HGLOBAL mem);
// Resizes the block, keeping its bytes; nil when the handle is invalid.
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
// The number of live blocks, so that tests can see that every medium was released.
size_t GlobalBlockCount();
