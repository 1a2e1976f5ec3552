// The compound file header: the first 512 bytes, which locate everything else.
#pragma once

#include <cstdint>
#include <string>

namespace cfb {

constexpr size_t kHeaderSize = 512;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// FAT sector numbers held in the header itself; the rest live in DIFAT sectors.
constexpr int kHeaderDifatEntries = 109;

struct Header {
  // offset 0x00: signature (kSignature); 0x08: header CLSID, 16 zero bytes.
  uint16_t minorVersion = 0x003E;      // 0x18: 0x003E for versions 3 and 4
  uint16_t majorVersion = 3;           // 0x1A: 3 (512-byte sectors) or 4 (4096-byte sectors)
  uint16_t byteOrder = 0xFFFE;         // 0x1C: little-endian mark
  uint16_t sectorShift = 9;            // 0x1E: sector size is 1 << sectorShift
  uint16_t miniSectorShift = 6;        // 0x20: mini sector size is 64
  // 0x22: six reserved bytes, zero.
  uint32_t directorySectors = 0;       // 0x28: count of directory sectors; 0 in version 3
  uint32_t fatSectors = 0;             // 0x2C: count of FAT sectors
  uint32_t firstDirectorySector = 0;   // 0x30: start of the directory chain
  uint32_t transactionSignature = 0;   // 0x34: unused by this implementation, written as 0
  uint32_t miniStreamCutoff = 4096;    // 0x38: streams smaller than this live in the mini stream
  uint32_t firstMiniFatSector = 0;     // 0x3C: start of the mini FAT chain, ENDOFCHAIN if none
  uint32_t miniFatSectors = 0;         // 0x40: count of mini FAT sectors
  uint32_t firstDifatSector = 0;       // 0x44: start of the DIFAT chain, ENDOFCHAIN if none
  uint32_t difatSectors = 0;           // 0x48: count of DIFAT sectors
  uint32_t difat[kHeaderDifatEntries]; // 0x4C: the first 109 FAT sector numbers

  uint32_t SectorSize() const { return 1u << sectorShift; }
};

// Reads and checks a header. Returns an empty string when it is sound, otherwise what was
// expected and what was found. NotCompound is set when the bytes are no compound file at all
// (wrong signature or too short), as opposed to a damaged header.
std::string ParseHeader(const unsigned char* bytes, size_t size, Header& out, bool& notCompound);
// Writes the 512 header bytes.
void SerializeHeader(const Header& h, unsigned char* out);

}  // namespace cfb
