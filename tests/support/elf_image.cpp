/*
 * Assembles a minimal ELF image in memory: a zeroed file header with only the identification bytes
 * set, each section's bytes appended in order, a name table, then a zeroed section header table.
 * Patch then fills the table and header fields at offsets from SectionField and the header
 * accessors, always writing in the byte order the image declares, so one builder serves both
 * classes and both byte orders.
 */
#include "support/elf_image.h"

#include <cstring>
#include <stdexcept>

// Field offsets follow the ELF section header layout of each class; for header 2 of a 64-bit image
// with SectionTable 200, "size" is 200 + 2 * 64 + 32 = 360. An unknown field name throws
// std::invalid_argument.
std::size_t ElfImage::SectionField(std::size_t index, const char* field) const {
  const std::size_t base = static_cast<std::size_t>(SectionTable) + index * SectionEntry;
  const std::string f = field;
  if (f == "name") return base;
  if (f == "type") return base + 4;
  if (f == "offset") return base + (Is64 ? 24 : 16);
  if (f == "size") return base + (Is64 ? 32 : 20);
  if (f == "link") return base + (Is64 ? 40 : 24);
  throw std::invalid_argument(f);
}

void ElfImage::Patch(std::size_t offset, std::uint64_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Byte i takes bits 8i to 8i+7 of value; big endian places them from the end, so 0x0102 over
    // two bytes gives 01 02, little endian gives 02 01.
    const std::size_t at = BigEndian ? offset + n - 1 - i : offset + i;
    Bytes[at] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

ElfImage MakeElfImage(const std::vector<ElfSection>& sections, bool is64, bool bigEndian) {
  ElfImage image;
  image.Is64 = is64;
  image.BigEndian = bigEndian;
  const std::size_t headerSize = is64 ? 64 : 52;
  image.SectionEntry = is64 ? 64 : 40;
  image.Bytes.assign(headerSize, '\0');
  // Class 2 marks 64-bit and data 2 big endian, followed by version 1; the rest of the header
  // stays zero until patched.
  const char ident[] = {0x7f, 'E', 'L', 'F', static_cast<char>(is64 ? 2 : 1), static_cast<char>(bigEndian ? 2 : 1), 1};
  std::memcpy(image.Bytes.data(), ident, sizeof ident);

  std::vector<std::uint64_t> offsets, names;
  std::string nameTable(1, '\0');
  for (const ElfSection& s : sections) {
    offsets.push_back(image.Bytes.size());
    image.Bytes += s.Bytes;
    names.push_back(nameTable.size());
    nameTable += s.Name + '\0';
  }
  names.push_back(nameTable.size());
  nameTable += std::string(".shstrtab") + '\0';
  const std::uint64_t nameTableOffset = image.Bytes.size();
  image.Bytes += nameTable;
  image.SectionTable = image.Bytes.size();
  // The count adds the null section in front and the name table behind the given sections.
  const std::size_t count = sections.size() + 2;
  image.Bytes.append(count * image.SectionEntry, '\0');

  image.Patch(image.ShOffField(), image.SectionTable, is64 ? 8 : 4);
  image.Patch(is64 ? 0x3A : 0x2E, image.SectionEntry, 2);
  image.Patch(image.ShNumField(), count, 2);
  image.Patch(image.ShStrNdxField(), count - 1, 2);
  const std::size_t word = is64 ? 8 : 4;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (i == 0) continue;  // the null section
    const ElfSection& s = sections[i - 1];
    image.Patch(image.SectionField(i, "name"), names[i - 1], 4);
    image.Patch(image.SectionField(i, "type"), s.Type, 4);
    image.Patch(image.SectionField(i, "offset"), offsets[i - 1], word);
    image.Patch(image.SectionField(i, "size"), s.Bytes.size(), word);
  }
  image.Patch(image.SectionField(count - 1, "name"), names.back(), 4);
  image.Patch(image.SectionField(count - 1, "type"), 3, 4);  // SHT_STRTAB
  image.Patch(image.SectionField(count - 1, "offset"), nameTableOffset, word);
  image.Patch(image.SectionField(count - 1, "size"), nameTable.size(), word);
  return image;
}
