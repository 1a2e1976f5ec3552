// Global memory: the movable and fixed blocks that TYMED_HGLOBAL media, clipboard data and
// compound files in memory are held in.
//
// Blocks live in one process-wide table and are addressed by handle. A movable block's
// handle is an odd number that is never a data address; a fixed block's handle is its data
// address, as the system hands them out. Every call checks its handle against the table, so
// a freed, foreign or zero handle fails the way the system's calls fail instead of crashing.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/types.h"

using HGLOBAL = void*;
using HANDLE = void*;
using SIZE_T = size_t;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags: the lock count lives in the low byte.
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

// A new block of Bytes bytes; 0 when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's data, and one more lock; nullptr for an invalid handle.
void* GlobalLock(HGLOBAL mem);
// One lock fewer; nonzero while the block stays locked, 0 when unlocked (or not a block).
BOOL GlobalUnlock(HGLOBAL mem);
// The block's size in bytes; 0 for an invalid handle.
SIZE_T GlobalSize(HGLOBAL mem);
// Resizes (or with GMEM_MODIFY only re-flags) the block; the handle, or 0 on failure. A
// locked movable block and a fixed block without GMEM_MOVEABLE cannot move, so they fail
// when the new size does not fit where they are.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Frees the block; 0 on success, the handle itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL mem);
// GMEM_ flags and lock count of the block; GMEM_INVALID_HANDLE for an invalid handle.
UINT GlobalFlags(HGLOBAL mem);
// The handle of the block whose data starts at Data; 0 when none does.
HGLOBAL GlobalHandle(const void* data);

// Stand-in: how many times a movable block has been locked since it was made. Its bytes can be
// written only through a lock, so a reader that finds the count one past its own last lock,
// and no other lock held, knows the bytes are as it left them. 0 for a fixed block (written
// through its handle at any time) and for an invalid handle.
uint64_t GlobalLockSerial(HGLOBAL mem);

// Stand-in controls for tests: the number of live blocks (to find leaks), and a budget
// of bytes after which allocations fail (to exercise out-of-memory paths).
size_t GlobalBlockCount();
// Allocations that would raise the live total above Limit bytes fail; SIZE_MAX lifts it.
void SetGlobalMemoryLimit(size_t limit);
size_t GlobalMemoryInUse();

// A copy of Bytes bytes of Data in a new movable block; 0 when it cannot be had.
HGLOBAL GlobalAllocCopy(const void* data, SIZE_T bytes);
