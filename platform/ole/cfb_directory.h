// The directory of a compound file: 128-byte entries for the root, storages and streams,
// whose siblings form one red-black tree per storage, ordered by name length and then by the
// upper-cased name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/guid.h"

namespace cfb {

constexpr size_t kDirEntrySize = 128;

enum ObjectType : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };
enum Color : uint8_t { kRed = 0, kBlack = 1 };

struct DirEntry {
  std::u16string name;        // 0x00: up to 31 UTF-16 units, zero-terminated in 64 bytes
  // 0x40: name length in bytes including the terminating zero (uint16).
  uint8_t type = kUnused;     // 0x42: ObjectType
  uint8_t color = kBlack;     // 0x43: Color in the sibling tree
  uint32_t left = 0xFFFFFFFF;   // 0x44: left sibling (smaller name) or NOSTREAM
  uint32_t right = 0xFFFFFFFF;  // 0x48: right sibling (larger name) or NOSTREAM
  uint32_t child = 0xFFFFFFFF;  // 0x4C: root of the children's tree (storages) or NOSTREAM
  TGUID clsid;                // 0x50: class id of a storage; zero allowed
  uint32_t stateBits = 0;     // 0x60: user flags of a storage
  uint64_t created = 0;       // 0x64: FILETIME; zero allowed
  uint64_t modified = 0;      // 0x6C: FILETIME; zero allowed
  uint32_t start = 0;         // 0x74: first sector of the stream (or of the mini stream, root)
  uint64_t size = 0;          // 0x78: stream size; version 3 files use only the low 32 bits
};

// Reads one entry; an empty string when it is sound, otherwise what is wrong.
std::string ParseDirEntry(const unsigned char* p, bool version3, DirEntry& e);
void SerializeDirEntry(const DirEntry& e, unsigned char* p);

// Orders names as the sibling trees do: shorter first, then by upper-cased code units.
int CompareNames(const std::u16string& a, const std::u16string& b);

// Links Indices (entries already sorted by name) into a valid red-black tree through their
// left/right/color fields; returns the root's index, or NOSTREAM for none.
uint32_t BuildSiblingTree(std::vector<DirEntry>& entries, const std::vector<uint32_t>& indices);

// Checks the tree under Root: in order by name, no red node with a red child, the same
// number of black nodes on every path; an empty string when valid.
std::string CheckSiblingTree(const std::vector<DirEntry>& entries, uint32_t root);

}  // namespace cfb
