#include "ole/cfb_header.h"

#include <cstring>

#include "ole/cfb_bytes.h"

namespace cfb {

namespace {
std::string Expected(const char* what, uint32_t found, const char* expected) {
  return std::string(what) + " is " + std::to_string(found) + " (expected " + expected + ")";
}
}  // namespace

std::string ParseHeader(const unsigned char* b, size_t size, Header& h, bool& notCompound) {
  notCompound = false;
  if (size < kHeaderSize || std::memcmp(b, kSignature, sizeof kSignature) != 0) {
    notCompound = true;
    return size < kHeaderSize ? "file of " + std::to_string(size) + " bytes is shorter than a header"
                              : "no compound file signature";
  }
  h.minorVersion = Get16(b + 0x18);
  h.majorVersion = Get16(b + 0x1A);
  h.byteOrder = Get16(b + 0x1C);
  h.sectorShift = Get16(b + 0x1E);
  h.miniSectorShift = Get16(b + 0x20);
  h.directorySectors = Get32(b + 0x28);
  h.fatSectors = Get32(b + 0x2C);
  h.firstDirectorySector = Get32(b + 0x30);
  h.transactionSignature = Get32(b + 0x34);
  h.miniStreamCutoff = Get32(b + 0x38);
  h.firstMiniFatSector = Get32(b + 0x3C);
  h.miniFatSectors = Get32(b + 0x40);
  h.firstDifatSector = Get32(b + 0x44);
  h.difatSectors = Get32(b + 0x48);
  for (int i = 0; i < kHeaderDifatEntries; ++i) h.difat[i] = Get32(b + 0x4C + 4 * i);

  if (h.byteOrder != 0xFFFE) return Expected("byte order mark", h.byteOrder, "65534");
  if (h.majorVersion == 3 && h.sectorShift != 9)
    return Expected("sector shift of a version 3 file", h.sectorShift, "9");
  if (h.majorVersion == 4 && h.sectorShift != 12)
    return Expected("sector shift of a version 4 file", h.sectorShift, "12");
  if (h.majorVersion != 3 && h.majorVersion != 4)
    return Expected("major version", h.majorVersion, "3 or 4");
  if (h.miniSectorShift != 6) return Expected("mini sector shift", h.miniSectorShift, "6");
  if (h.miniStreamCutoff != 4096) return Expected("mini stream cutoff", h.miniStreamCutoff, "4096");
  return std::string();
}

void SerializeHeader(const Header& h, unsigned char* b) {
  std::memset(b, 0, kHeaderSize);
  std::memcpy(b, kSignature, sizeof kSignature);
  Put16(b + 0x18, h.minorVersion);
  Put16(b + 0x1A, h.majorVersion);
  Put16(b + 0x1C, h.byteOrder);
  Put16(b + 0x1E, h.sectorShift);
  Put16(b + 0x20, h.miniSectorShift);
  Put32(b + 0x28, h.directorySectors);
  Put32(b + 0x2C, h.fatSectors);
  Put32(b + 0x30, h.firstDirectorySector);
  Put32(b + 0x34, h.transactionSignature);
  Put32(b + 0x38, h.miniStreamCutoff);
  Put32(b + 0x3C, h.firstMiniFatSector);
  Put32(b + 0x40, h.miniFatSectors);
  Put32(b + 0x44, h.firstDifatSector);
  Put32(b + 0x48, h.difatSectors);
  for (int i = 0; i < kHeaderDifatEntries; ++i) Put32(b + 0x4C + 4 * i, h.difat[i]);
}

}  // namespace cfb
