// Structured storage on byte arrays: compound files created on and opened from an
// ILockBytes (usually one over global memory, see hglobal_lockbytes.h).
//
// The storage and stream objects share the open file. Writes change it in memory; the file's
// bytes are rewritten on Commit and, in direct mode, when the last object of the file is
// released. Transacted files keep their bytes until Commit; Revert goes back to them.
// Main thread only; nothing re-enters.
#pragma once

#include "ole/hglobal_lockbytes.h"
#include "ole/ole_errors.h"
#include "ole/ole_interfaces.h"

// STGMOVE values of IStorage::MoveElementTo.
constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;

// Creates a new compound file on Bytes. Without STGM_CREATE, bytes that are already there
// give STG_E_FILEALREADYEXISTS. The mode must allow writing.
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved,
                                     IStorage** storage);
// Opens the compound file held by Bytes. Bytes that are no compound file give
// STG_E_FILEALREADYEXISTS, a damaged file STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT.
HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage* priority, DWORD mode,
                                   SNB exclude, DWORD reserved, IStorage** storage);
// S_OK when Bytes hold a compound file, S_FALSE when not.
HRESULT StgIsStorageILockBytes(ILockBytes* bytes);
