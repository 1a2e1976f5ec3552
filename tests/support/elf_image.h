// Builds small ELF files for tests of readers that look inside shared libraries (a package
// file's description): a file header, the sections' bytes, a section name table and the
// section header table at the end. No program headers; nothing can load it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ElfSection {
  std::string Name;
  std::string Bytes;
  std::uint32_t Type = 1;  // SHT_PROGBITS
};

struct ElfImage {
  std::string Bytes;
  bool Is64 = true;
  bool BigEndian = false;
  std::uint64_t SectionTable = 0;  // e_shoff
  std::size_t SectionEntry = 0;    // e_shentsize

  // Offset of a field of the file header or of section header `index`, by class.
  std::size_t ShOffField() const { return Is64 ? 0x28 : 0x20; }
  std::size_t ShNumField() const { return Is64 ? 0x3C : 0x30; }
  std::size_t ShStrNdxField() const { return Is64 ? 0x3E : 0x32; }
  std::size_t SectionField(std::size_t index, const char* field) const;
  // Overwrites n bytes at offset with value in the image's byte order.
  void Patch(std::size_t offset, std::uint64_t value, std::size_t n);
};

// Sections keep their order; the null section comes first and the name table last.
ElfImage MakeElfImage(const std::vector<ElfSection>& sections, bool is64 = true, bool bigEndian = false);
