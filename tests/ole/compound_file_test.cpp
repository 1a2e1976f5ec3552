// The reader against damaged files: every kind of damage gives an STG_E_ error with a
// description, never a crash, a hang or a read outside the file.
#include "ole/compound_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "ole/cfb_sectors.h"
#include "rtl/little_endian.h"
#include "support/compound_file_helpers.h"
#include "support/ole_printers.h"
#include "support/peak_memory.h"

namespace {


// A small file: "Big" in regular sectors, "Mini" in the mini stream, "Dir/Inner" nested.
std::string SampleImage() {
  return BuildCompoundFile({{"Big", std::string(5000, 'b')}, {"Mini", std::string(100, 'm')},
                            {"Dir/Inner", std::string(9000, 'i')}});
}

// Little-endian 32-bit load and store at a byte offset of the image. There is no bounds check, so
// callers must stay inside the image.
uint32_t U32(const std::string& s, size_t at) { return le::LoadU32(reinterpret_cast<const unsigned char*>(s.data()) + at); }
void SetU32(std::string& s, size_t at, uint32_t v) { le::StoreU32(reinterpret_cast<unsigned char*>(s.data()) + at, v); }
// Assumes 512-byte sectors: sector N starts after the 512-byte header, so sector 0 is at 512 and
// sector 3 is at 2048.
size_t SectorOffset(uint32_t sector) { return 512 + static_cast<size_t>(sector) * 512; }
size_t FatEntryOffset(const std::string& s, uint32_t index) {
  // The header's array at 0x4C names the sector of each FAT sector, and each FAT sector holds 128
  // four-byte entries. Example: index 300 reads slot 2 (0x54), then entry 44 at +176 in that
  // sector. Only the header's slots are used.
  return SectorOffset(U32(s, 0x4C + 4 * (index / 128))) + 4 * (index % 128);
}

// Offset of the directory entry named Name (first directory sector only, enough here).
size_t EntryOffset(const std::string& s, const std::u16string& name) {
  // Header field 0x30 is the first directory sector. Four 128-byte entries fill it, and each name
  // is up to 31 UTF-16LE units at the entry's start.
  size_t dir = SectorOffset(U32(s, 0x30));
  for (size_t k = 0; k < 4; ++k) {
    size_t at = dir + 128 * k;
    std::u16string n;
    for (size_t i = 0; i < 31; ++i) {
      char16_t c = static_cast<char16_t>(static_cast<unsigned char>(s[at + 2 * i]) |
                                         static_cast<unsigned char>(s[at + 2 * i + 1]) << 8);
      if (!c) break;
      n.push_back(c);
    }
    if (n == name) return at;
  }
  ADD_FAILURE() << "no entry of that name";
  // The failure is recorded, and the sector start is returned so the damage still lands inside the
  // image.
  return dir;
}

HRESULT Open(const std::string& image, std::string& detail) {
  HGLOBAL mem = GlobalFromBytes(image);
  ComPtr<ILockBytes> bytes;
  // The second argument asks for the HGLOBAL to be freed together with the ILockBytes.
  HRESULT hr = CreateILockBytesOnHGlobal(mem, 1, bytes.Put());
  if (FAILED(hr)) return hr;
  std::shared_ptr<TCompoundNode> root;
  // The tree is dropped; only the HRESULT and the detail text are checked.
  return ReadCompoundFile(bytes.get(), root, &detail);
}

TEST(CompoundFileReader, SampleIsSound) {
  std::string detail;
  EXPECT_EQ(Open(SampleImage(), detail), S_OK) << detail;
}

TEST(CompoundFileReader, DamageGivesTheRightErrorAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    HRESULT expected;
  };
  const Case cases[] = {
      {"shorter than a header", [](std::string& s) { s.resize(100); }, STG_E_FILEALREADYEXISTS},
      {"byte order mark", [](std::string& s) { s[0x1C] = 0; }, STG_E_INVALIDHEADER},
      {"sector shift", [](std::string& s) { s[0x1E] = 12; }, STG_E_INVALIDHEADER},
      {"newer major version", [](std::string& s) { s[0x1A] = 5; }, STG_E_OLDDLL},
      {"FAT larger than the file", [](std::string& s) { SetU32(s, 0x2C, 1000); }, STG_E_DOCFILECORRUPT},
      {"FAT sector past the end", [](std::string& s) { SetU32(s, 0x4C, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
      {"directory sector past the end", [](std::string& s) { SetU32(s, 0x30, 5000); }, STG_E_DOCFILECORRUPT},
      {"directory chain loops",
       [](std::string& s) {
         uint32_t d = U32(s, 0x30);
         // The first directory sector's FAT entry points at itself.
         SetU32(s, FatEntryOffset(s, d), d);
       },
       STG_E_DOCFILECORRUPT},
      {"loop in a stream chain",
       [](std::string& s) {
         // Offset 0x74 of a directory entry is the starting sector and 0x78 the size.
         uint32_t start = U32(s, EntryOffset(s, u"Big") + 0x74);
         // Big's 5000 bytes take 10 sectors laid out one after another, so start+1 is its second
         // sector; pointing it back at start closes a loop.
         SetU32(s, FatEntryOffset(s, start + 1), start);
       },
       STG_E_DOCFILECORRUPT},
      {"stream chain ends early",
       [](std::string& s) {
         uint32_t start = U32(s, EntryOffset(s, u"Big") + 0x74);
         // The chain now ends after 2 sectors, 1024 bytes, while the entry says 5000.
         SetU32(s, FatEntryOffset(s, start + 1), cfb::kEndOfChain);
       },
       STG_E_DOCFILECORRUPT},
      {"stream chain runs into a free sector",
       [](std::string& s) {
         uint32_t start = U32(s, EntryOffset(s, u"Big") + 0x74);
         SetU32(s, FatEntryOffset(s, start), cfb::kFreeSect);
       },
       STG_E_DOCFILECORRUPT},
      {"stream starts on the FAT's own sector",
       [](std::string& s) { SetU32(s, EntryOffset(s, u"Big") + 0x74, U32(s, 0x4C)); }, STG_E_DOCFILECORRUPT},
      {"stream size beyond the file", [](std::string& s) { SetU32(s, EntryOffset(s, u"Big") + 0x78, 0x7FFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"mini stream size beyond the file",
       [](std::string& s) { SetU32(s, EntryOffset(s, u"Root Entry") + 0x78, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"mini stream chain loops",
       [](std::string& s) {
         // Header field 0x3C is the first mini FAT sector. The entry is read there as if the mini
         // FAT fits in that sector, and it is made to point to itself.
         uint32_t miniFat = U32(s, 0x3C);
         uint32_t start = U32(s, EntryOffset(s, u"Mini") + 0x74);
         SetU32(s, SectorOffset(miniFat) + 4 * start, start);
       },
       STG_E_DOCFILECORRUPT},
      {"mini stream sector past the mini stream",
       [](std::string& s) { SetU32(s, EntryOffset(s, u"Mini") + 0x74, 100000); }, STG_E_DOCFILECORRUPT},
      {"child index out of range", [](std::string& s) { SetU32(s, EntryOffset(s, u"Root Entry") + 0x4C, 99); },
       STG_E_DOCFILECORRUPT},
      {"sibling points back at the root",
       [](std::string& s) { SetU32(s, EntryOffset(s, u"Big") + 0x44, 0); }, STG_E_DOCFILECORRUPT},
      {"storage is its own child", [](std::string& s) {
         size_t dir = EntryOffset(s, u"Dir");
         // The child index is Dir's own position in the directory sector. For example, an entry
         // 256 bytes in gives (256)/128 = 2.
         SetU32(s, dir + 0x4C, static_cast<uint32_t>((dir - SectorOffset(U32(s, 0x30))) / 128));
       },
       STG_E_DOCFILECORRUPT},
      {"unknown object type", [](std::string& s) { s[EntryOffset(s, u"Big") + 0x42] = 7; }, STG_E_DOCFILECORRUPT},
      {"root entry missing", [](std::string& s) { s[EntryOffset(s, u"Root Entry") + 0x42] = 1; },
       STG_E_DOCFILECORRUPT},
      {"file cut inside a stream", [](std::string& s) { s.resize(s.size() - 2048); }, STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    std::string image = SampleImage();
    c.damage(image);
    std::string detail;
    // Comparing by name makes a failure print readable codes rather than numbers.
    EXPECT_EQ(HResultName(Open(image, detail)), HResultName(c.expected)) << c.name;
    EXPECT_FALSE(detail.empty()) << c.name << ": the error says what is wrong";
    // Sizes and counts the file does not back are refused before anything is made for them.
    const size_t grown = PeakMemoryGrowthKiB([&] { Open(image, detail); });
    // 8 * 1024 KiB is 8 MiB. Honouring a size such as 0x7FFFFFFF (about 2 GiB) would go far past
    // it.
    EXPECT_LT(grown, 8u * 1024) << c.name << ": KiB";
  }
}

TEST(CompoundFileReader, LastSectorCutShortReadsAsZeros) {
  // Some writers stop the file right after the last byte of the last stream.
  std::string image = BuildCompoundFile({{"Tail", std::string(5000, 't')}});
  // 5000 % 512 = 392, so 120 bytes are cut and the last sector keeps only the stream's own 392
  // bytes. The read must still give exactly 5000 bytes.
  image.resize(image.size() - (512 - 5000 % 512));
  TStreamMap streams;
  ASSERT_EQ(ReadCompoundStreams(image, streams), S_OK);
  EXPECT_EQ(streams["Tail"], std::string(5000, 't'));
}

}  // namespace
