/*
 * Reads a package's description out of an ELF image held in memory. ElfReader picks the 32- or
 * 64-bit field layout and the byte order from e_ident, finds the section header table, resolves
 * the section name table and returns the zero-terminated text of the first section named
 * ".package_description". Offsets and sizes are checked against the image size before bytes are
 * read, and any malformed structure raises EPackageError through Fail. GetPackageDescription loads
 * the whole file into memory first and puts the file name in front of any error's message.
 */
#include "rtl/package_description.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view kSectionName = ".package_description";

// ELF identification (e_ident) and the fields of the file and section headers that the
// reader needs, with their offsets for the two file classes.
constexpr unsigned char kElfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr int kClassOffset = 4;    // EI_CLASS: 1 = 32-bit, 2 = 64-bit
constexpr int kDataOffset = 5;     // EI_DATA: 1 = little-endian, 2 = big-endian
constexpr std::uint32_t kNoBits = 8;       // SHT_NOBITS: the section has no bytes in the file
constexpr std::uint32_t kExtendedIndex = 0xffff;  // SHN_XINDEX: the real value is in section 0

// Byte offsets of the fields the reader uses, counted from the start of the file header or of one
// section header, plus the widths that differ between the two file classes.
struct ElfLayout {
  std::size_t HeaderSize;       // e_ehsize of the class
  std::size_t ShOffField;       // e_shoff
  std::size_t ShOffSize;
  std::size_t ShEntSizeField;   // e_shentsize
  std::size_t ShNumField;       // e_shnum
  std::size_t ShStrNdxField;    // e_shstrndx
  std::size_t SectionSize;      // the size of one section header
  std::size_t NameField;        // sh_name (4 bytes)
  std::size_t TypeField;        // sh_type (4 bytes)
  std::size_t OffsetField;      // sh_offset
  std::size_t SizeField;        // sh_size
  std::size_t LinkField;        // sh_link (4 bytes)
  std::size_t WordSize;         // size of sh_offset and sh_size
};

// The 32-bit layout; in the 64-bit one below, e_shoff is 8 bytes at 0x28 and a section header is
// 64 bytes.
constexpr ElfLayout kElf32{52, 0x20, 4, 0x2E, 0x30, 0x32, 40, 0, 4, 16, 20, 24, 4};
constexpr ElfLayout kElf64{64, 0x28, 8, 0x3A, 0x3C, 0x3E, 64, 0, 4, 24, 32, 40, 8};

class ElfReader {
 public:
  ElfReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  String Description() {
    // 16 bytes is the whole of e_ident, so the class and byte-order bytes can be read after this
    // test.
    if (size_ < 16 || std::memcmp(data_, kElfMagic, 4) != 0) Fail("not a shared library (no ELF signature)");
    if (data_[kClassOffset] == 1) {
      layout_ = &kElf32;
    } else if (data_[kClassOffset] == 2) {
      layout_ = &kElf64;
    } else {
      Fail("unknown ELF class " + std::to_string(data_[kClassOffset]));
    }
    if (data_[kDataOffset] != 1 && data_[kDataOffset] != 2)
      Fail("unknown ELF byte order " + std::to_string(data_[kDataOffset]));
    bigEndian_ = data_[kDataOffset] == 2;
    // The whole file header must be present before any of its fields are read.
    if (size_ < layout_->HeaderSize)
      Fail("file header needs " + std::to_string(layout_->HeaderSize) + " bytes, file has " + std::to_string(size_));

    const std::uint64_t shoff = Read(layout_->ShOffField, layout_->ShOffSize);
    const std::uint64_t shentsize = Read(layout_->ShEntSizeField, 2);
    std::uint64_t shnum = Read(layout_->ShNumField, 2);
    std::uint64_t shstrndx = Read(layout_->ShStrNdxField, 2);
    if (shoff == 0) return String();  // no section headers, so no description
    // An entry shorter than a section header would let one header's fields run into the next.
    if (shentsize < layout_->SectionSize)
      Fail("section header size " + std::to_string(shentsize) + " (expected at least " +
           std::to_string(layout_->SectionSize) + ")");
    sectionTable_ = shoff;
    sectionEntry_ = shentsize;
    // Many sections: the count and the name table's index move into section 0.
    CheckSection(0, 1);
    // Section 0 was checked first because, with the extended numbering, it holds the real count
    // (sh_size) and name table index (sh_link).
    if (shnum == 0) shnum = SectionField(0, layout_->SizeField, layout_->WordSize);
    if (shstrndx == kExtendedIndex) shstrndx = SectionField(0, layout_->LinkField, 4);
    if (shnum == 0) return String();
    // Rejecting a count above size_ / shentsize first keeps shnum * shentsize from overflowing in
    // the check below.
    if (shnum > size_ / shentsize)
      Fail("section header table of " + std::to_string(shnum) + " entries at " + std::to_string(shoff) +
           " past end of file (" + std::to_string(size_) + " bytes)");
    // If the last header lies inside the file, every header before it does too.
    CheckSection(shnum - 1, shnum);
    if (shstrndx >= shnum)
      Fail("section name table index " + std::to_string(shstrndx) + " (expected < " + std::to_string(shnum) + ")");

    std::uint64_t namesOffset = 0, namesSize = 0;
    SectionBytes(shstrndx, namesOffset, namesSize);
    // Sections are scanned in order, and the first one with the wanted name is the one read.
    for (std::uint64_t i = 0; i < shnum; ++i) {
      const std::uint64_t nameOffset = SectionField(i, layout_->NameField, 4);
      if (nameOffset >= namesSize)
        Fail("section " + std::to_string(i) + " name at " + std::to_string(nameOffset) +
             " past end of name table (expected < " + std::to_string(namesSize) + ")");
      const auto* name = reinterpret_cast<const char*>(data_ + namesOffset + nameOffset);
      const std::size_t room = static_cast<std::size_t>(namesSize - nameOffset);
      // strnlen stops at the end of the name table, so an unterminated name is caught instead of
      // being read past it.
      const std::size_t length = strnlen(name, room);
      if (length == room) Fail("section " + std::to_string(i) + " name runs past end of name table");
      if (std::string_view(name, length) != kSectionName) continue;

      std::uint64_t offset = 0, bytes = 0;
      SectionBytes(i, offset, bytes);
      const auto* text = reinterpret_cast<const char*>(data_ + offset);
      const std::size_t textLength = strnlen(text, static_cast<std::size_t>(bytes));
      // An empty section fails here too, since it has no room for the terminator.
      if (textLength == bytes) Fail("description is not zero-terminated");
      return String(text, textLength);
    }
    return String();
  }

 private:
  [[noreturn]] static void Fail(const std::string& what) { throw EPackageError(what); }

  // Builds a number from n bytes in the file's byte order: little-endian bytes 34 12 read as
  // 0x1234.
  std::uint64_t Read(std::uint64_t at, std::size_t n) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t b = data_[at + (bigEndian_ ? i : n - 1 - i)];
      v = (v << 8) | b;
    }
    return v;
  }

  // Makes sure header `index` of a table of `count` lies inside the file.
  void CheckSection(std::uint64_t index, std::uint64_t count) const {
    // Header index fits when the table has room for index + 1 whole entries: with size_ 1000,
    // table 900 and entry 64, (1000 - 900) / 64 = 1, so only header 0 passes.
    if (sectionTable_ > size_ || index >= (size_ - sectionTable_) / sectionEntry_)
      Fail("section header " + std::to_string(index) + " of " + std::to_string(count) + " at " +
           std::to_string(sectionTable_) + " past end of file (" + std::to_string(size_) + " bytes)");
  }

  // Does no checking itself; callers first prove the header lies in the file with CheckSection.
  std::uint64_t SectionField(std::uint64_t index, std::size_t field, std::size_t n) const {
    return Read(sectionTable_ + index * sectionEntry_ + field, n);
  }

  // The file range of a section's bytes, checked against the file.
  void SectionBytes(std::uint64_t index, std::uint64_t& offset, std::uint64_t& bytes) const {
    if (SectionField(index, layout_->TypeField, 4) == kNoBits)
      Fail("section " + std::to_string(index) + " has no bytes in the file");
    offset = SectionField(index, layout_->OffsetField, layout_->WordSize);
    bytes = SectionField(index, layout_->SizeField, layout_->WordSize);
    // Written as bytes > size_ - offset so that offset + bytes cannot overflow.
    if (offset > size_ || bytes > size_ - offset)
      Fail("section " + std::to_string(index) + " bytes " + std::to_string(offset) + "+" + std::to_string(bytes) +
           " past end of file (" + std::to_string(size_) + " bytes)");
  }

  const unsigned char* data_;
  std::size_t size_;
  const ElfLayout* layout_ = nullptr;
  bool bigEndian_ = false;
  std::uint64_t sectionTable_ = 0;
  std::uint64_t sectionEntry_ = 0;
};

}  // namespace

String GetPackageDescriptionFromImage(const unsigned char* data, std::size_t size) {
  return ElfReader(data, size).Description();
}

String GetPackageDescription(const String& ModuleName) {
  // errno still holds the reason the open failed when strerror reads it.
  std::ifstream in(ModuleName, std::ios::binary);
  if (!in) throw EPackageError("Can't load package " + ModuleName + ".\n" + std::strerror(errno));
  // The whole file is read into memory so that the parser can work on bytes with no further I/O.
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EPackageError("Can't load package " + ModuleName + ".\nread error");
  try {
    return GetPackageDescriptionFromImage(reinterpret_cast<const unsigned char*>(image.data()), image.size());
  } catch (const EPackageError& e) {
    // Parsing errors get the package name and the read-error prefix put in front.
    throw EPackageError("Can't load package " + ModuleName + ".\n" + e.Message());
  }
}
