// IStream over a global memory block (CreateStreamOnHGlobal), as data objects hand out
// TYMED_ISTREAM media and as the package reads them.
#pragma once

#include "ole/ole_interfaces.h"

// A stream over Mem (a new empty block when Mem is 0) whose size is the block's size; with
// DeleteOnRelease the block is freed when the last stream over it goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* mem);
// A new stream on a new block holding a copy of the bytes, positioned at 0; nullptr when
// memory runs out.
ComPtr<IStream> CreateStreamOnBytes(const void* data, size_t size);
