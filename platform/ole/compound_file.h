// A compound file as a tree of storages and streams held in memory, read from and written to
// the genuine format (version 3, 512-byte sectors, FAT, DIFAT, mini stream, red-black
// directory). The IStorage and IStream objects of storage.cpp work on this tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ole/ole_interfaces.h"
#include "rtl/large_memory.h"

// Where a stream of a file being read lies: its chain of sectors in the file.
struct TStreamSectors {
  ComPtr<ILockBytes> bytes;
  uint64_t fileSize = 0;
  uint32_t sectorSize = 0;
  std::vector<uint32_t> chain;
  uint64_t size = 0;  // the stream's bytes
};

// One storage or stream of an open compound file. Shared between the tree and the objects
// that have it open; Removed is set when it is destroyed while still open.
//
// A stream read from a file stays in the file, read through its sector chain, until it is
// changed or the file is written: only then are its bytes copied into Data.
struct TCompoundNode {
  WideString name;
  bool isStorage = false;
  CLSID clsid;
  DWORD stateBits = 0;
  uint64_t created = 0;   // FILETIME as one 64-bit count
  uint64_t modified = 0;
  std::vector<std::shared_ptr<TCompoundNode>> children;  // storages only, in name order
  TByteBuffer data;                                      // streams only, once loaded
  std::unique_ptr<TStreamSectors> sectors;               // streams still in their file
  bool removed = false;
  int openCount = 0;

  uint64_t Size() const { return sectors ? sectors->size : data.size(); }
  // Up to Count bytes from Pos into Out (fewer at the stream's end); Read receives how many.
  HRESULT ReadAt(uint64_t pos, void* out, ULONG count, ULONG* read) const;
  // Brings a stream still in its file into Data, so that it can be changed or written.
  HRESULT Load();
};

// Reads the compound file held by Bytes into a tree. Every sector number, chain, size and
// directory link is checked against the file: a file that is no compound file gives
// STG_E_FILEALREADYEXISTS, a bad header STG_E_INVALIDHEADER (STG_E_OLDDLL for an unknown
// version), damaged structures STG_E_DOCFILECORRUPT, and Detail says what was expected and
// what was found.
HRESULT ReadCompoundFile(ILockBytes* bytes, std::shared_ptr<TCompoundNode>& root,
                         std::string* detail = nullptr);
// Writes the tree as a version 3 compound file over the whole of Bytes (resized to fit); the
// streams still in their file are loaded first.
HRESULT WriteCompoundFile(TCompoundNode& root, ILockBytes* bytes);

// Finds a child by name as the format compares names (without regard to case).
std::shared_ptr<TCompoundNode> FindChild(const TCompoundNode& storage, const WideString& name);
// Inserts Child into Storage's children, keeping them in the directory's name order.
void InsertChild(TCompoundNode& storage, std::shared_ptr<TCompoundNode> child);
