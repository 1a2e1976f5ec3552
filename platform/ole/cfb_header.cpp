/*
 * Converts between the 512-byte compound file header and the Header struct. ParseHeader decodes
 * each little-endian field at its fixed offset and then checks the fields the reader relies on.
 * SerializeHeader writes the same offsets back over a zeroed block. Both functions use the same
 * offset table, so a field added to one must be added to the other. ParseHeader reports trouble as
 * text rather than as a code, and notCompound lets the caller tell a file that is not a compound
 * file from a damaged header.
 */
#include "ole/cfb_header.h"

#include <cstring>

#include "rtl/little_endian.h"


namespace cfb {

namespace {
// Builds the message text: for example, Expected("mini sector shift", 7, "6") gives "mini sector
// shift is 7 (expected 6)".
std::string Expected(const char* what, uint32_t found, const char* expected) {
  return std::string(what) + " is " + std::to_string(found) + " (expected " + expected + ")";
}
}  // namespace

std::string ParseHeader(const unsigned char* b, size_t size, Header& h, bool& notCompound) {
  notCompound = false;
  // Short-circuiting means the signature is compared only when a whole header is present, so a
  // short buffer is never read past. Both cases set notCompound rather than reporting a damaged
  // header.
  if (size < kHeaderSize || std::memcmp(b, kSignature, sizeof kSignature) != 0) {
    notCompound = true;
    return size < kHeaderSize ? "file of " + std::to_string(size) + " bytes is shorter than a header"
                              : "no compound file signature";
  }
  // Every field is decoded before any is checked, so after a failed check the caller still sees
  // every value, such as a major version above 4.
  h.minorVersion = le::LoadU16(b + 0x18);
  h.majorVersion = le::LoadU16(b + 0x1A);
  h.byteOrder = le::LoadU16(b + 0x1C);
  h.sectorShift = le::LoadU16(b + 0x1E);
  h.miniSectorShift = le::LoadU16(b + 0x20);
  h.directorySectors = le::LoadU32(b + 0x28);
  h.fatSectors = le::LoadU32(b + 0x2C);
  h.firstDirectorySector = le::LoadU32(b + 0x30);
  h.transactionSignature = le::LoadU32(b + 0x34);
  h.miniStreamCutoff = le::LoadU32(b + 0x38);
  h.firstMiniFatSector = le::LoadU32(b + 0x3C);
  h.miniFatSectors = le::LoadU32(b + 0x40);
  h.firstDifatSector = le::LoadU32(b + 0x44);
  h.difatSectors = le::LoadU32(b + 0x48);
  for (int i = 0; i < kHeaderDifatEntries; ++i) h.difat[i] = le::LoadU32(b + 0x4C + 4 * i);

  if (h.byteOrder != 0xFFFE) return Expected("byte order mark", h.byteOrder, "65534");
  // The sector shift is checked per version before the version itself. Version 3 needs 1 << 9 =
  // 512-byte sectors and version 4 needs 1 << 12 = 4096-byte sectors; any other version reaches
  // the major version check whatever its shift.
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
  // Zeroing first leaves the CLSID, the reserved bytes and every other unset gap at zero, because
  // no field writes them.
  std::memset(b, 0, kHeaderSize);
  std::memcpy(b, kSignature, sizeof kSignature);
  le::StoreU16(b + 0x18, h.minorVersion);
  le::StoreU16(b + 0x1A, h.majorVersion);
  le::StoreU16(b + 0x1C, h.byteOrder);
  le::StoreU16(b + 0x1E, h.sectorShift);
  le::StoreU16(b + 0x20, h.miniSectorShift);
  le::StoreU32(b + 0x28, h.directorySectors);
  le::StoreU32(b + 0x2C, h.fatSectors);
  le::StoreU32(b + 0x30, h.firstDirectorySector);
  le::StoreU32(b + 0x34, h.transactionSignature);
  le::StoreU32(b + 0x38, h.miniStreamCutoff);
  le::StoreU32(b + 0x3C, h.firstMiniFatSector);
  le::StoreU32(b + 0x40, h.miniFatSectors);
  le::StoreU32(b + 0x44, h.firstDifatSector);
  le::StoreU32(b + 0x48, h.difatSectors);
  for (int i = 0; i < kHeaderDifatEntries; ++i) le::StoreU32(b + 0x4C + 4 * i, h.difat[i]);
}

}  // namespace cfb
