// ILockBytes over a global memory block, the byte array under compound files in memory.
#pragma once

#include "ole/ole_interfaces.h"

// A lock-bytes object over Mem (a new empty block when Mem is 0); with DeleteOnRelease the
// block is freed together with the object.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, ILockBytes** lockBytes);
// The block under a lock-bytes object made by CreateILockBytesOnHGlobal; E_INVALIDARG for
// any other object.
HRESULT GetHGlobalFromILockBytes(ILockBytes* lockBytes, HGLOBAL* mem);
