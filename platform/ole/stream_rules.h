// The seek and size rules that every IStream of the platform follows (the stream on global
// memory and the stream inside a compound file), written once.
#pragma once

#include <cstdint>

#include "ole/ole_errors.h"
#include "ole/ole_types.h"

// The largest position and size of a stream: 4 GB - 1, as streams on global memory and in
// compound files of 512-byte sectors allow.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFu;

// The position that Seek(move, origin) reaches from position in a stream of size bytes. A
// position past the end is allowed (reading there gives nothing, writing fills the gap with
// zeros); STG_E_INVALIDFUNCTION for an unknown origin or a position before the start or beyond
// kMaxStreamSize, with target untouched.
inline HRESULT StreamSeekTarget(uint64_t position, uint64_t size, LARGE_INTEGER move, DWORD origin,
                                uint64_t& target) {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  if ((move < 0 && base + move < 0) || (move > 0 && base + move > static_cast<int64_t>(kMaxStreamSize)))
    return STG_E_INVALIDFUNCTION;
  target = static_cast<uint64_t>(base + move);
  return S_OK;
}

// Whether SetSize(newSize) is within what a stream can hold: STG_E_MEDIUMFULL beyond
// kMaxStreamSize. The position stays where it is whatever the new size, and grown bytes are
// zeros.
inline HRESULT CheckStreamSize(ULARGE_INTEGER newSize) {
  return newSize > kMaxStreamSize ? STG_E_MEDIUMFULL : S_OK;
}
