/*
 * Tests for reading a package's description from an ELF shared-library image, either from a file
 * or from bytes in memory. Package builds a small image in which a section named
 * .package_description holds the text and a terminating zero, with other sections before and after
 * it. Each test then patches header or section fields through the ElfImage helpers to make the
 * case it checks. The cases cover both ELF classes and both byte orders, the extended section
 * count kept in section 0, the empty result when there is no description, and the EPackageError
 * messages for damaged headers, tables, names and section bounds.
 */
#include "rtl/package_description.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/elf_image.h"
#include "support/temp_folder.h"

namespace {

// All in-memory cases pass through here: the image bytes as unsigned chars, with their length.
String Describe(const ElfImage& image) {
  return GetPackageDescriptionFromImage(reinterpret_cast<const unsigned char*>(image.Bytes.data()),
                                        image.Bytes.size());
}

// The appended zero is what the unterminated case cuts off, by shrinking the section size to 3.
ElfImage Package(const std::string& description, bool is64 = true, bool bigEndian = false) {
  return MakeElfImage({{".text", std::string(16, '\x90')},
                       {".package_description", description + '\0'},
                       {".data", "xyz"}},
                      is64, bigEndian);
}

TEST(PackageDescription, ReadsTheBuiltDesignTimePackage) {
  // Reads the package that the project's own build writes under KUV_BUILD_DIR, so this test needs
  // that build to have run.
  EXPECT_EQ(GetPackageDescription(KUV_BUILD_DIR "/src/design/kuv.bpl"), "Zorvex Kuvamo 1.3");
}

TEST(PackageDescription, ReadsEveryClassAndByteOrder) {
  for (bool is64 : {false, true}) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(testing::Message() << "64-bit " << is64 << " big-endian " << bigEndian);
      EXPECT_EQ(Describe(Package("Test Package 2.0", is64, bigEndian)), "Test Package 2.0");
    }
  }
}

TEST(PackageDescription, NoDescriptionIsEmpty) {
  EXPECT_EQ(Describe(MakeElfImage({{".text", "abc"}})), "");
  ElfImage noSections = Package("x");
  // With the section header table offset zeroed, the image has no section table, and that gives an
  // empty description rather than an error.
  noSections.Patch(noSections.ShOffField(), 0, 8);
  EXPECT_EQ(Describe(noSections), "");
}

TEST(PackageDescription, ManySectionsKeepTheirCountInSectionZero) {
  ElfImage image = Package("Far away");
  const std::uint64_t count = 5, names = 4;
  // Under the ELF extended numbering rules, a section count of 0 sends the reader to section 0's
  // size field and a name-table index of 0xffff sends it to section 0's link field. Here those
  // fields hold 5 and 4, the image's real section count and the index of its name table.
  image.Patch(image.ShNumField(), 0, 2);
  image.Patch(image.ShStrNdxField(), 0xffff, 2);
  image.Patch(image.SectionField(0, "size"), count, 8);
  image.Patch(image.SectionField(0, "link"), names, 4);
  EXPECT_EQ(Describe(image), "Far away");
}

TEST(PackageDescription, DamagedFilesAreErrors) {
  // A 10-byte file is refused as not a library, while a 40-byte one gets past that check and fails
  // on the full header. Cutting the last byte breaks header 4 of 5, because the section table ends
  // the image. An offset of ~0 checks that offset plus size is rejected and does not wrap around.
  const struct {
    const char* what;
    std::function<void(ElfImage&)> damage;
    const char* message;
  } cases[] = {
      {"not ELF", [](ElfImage& i) { i.Bytes[1] = 'X'; }, "not a shared library"},
      {"short file", [](ElfImage& i) { i.Bytes.resize(10); }, "not a shared library"},
      {"cut header", [](ElfImage& i) { i.Bytes.resize(40); }, "file header needs 64 bytes"},
      {"bad class", [](ElfImage& i) { i.Bytes[4] = 3; }, "unknown ELF class 3"},
      {"bad order", [](ElfImage& i) { i.Bytes[5] = 0; }, "unknown ELF byte order 0"},
      {"table past end", [](ElfImage& i) { i.Patch(i.ShOffField(), 1u << 30, 8); }, "section header 0 of 1 at"},
      {"huge table offset", [](ElfImage& i) { i.Patch(i.ShOffField(), ~0ull, 8); }, "section header 0 of 1 at"},
      {"too many sections", [](ElfImage& i) { i.Patch(i.ShNumField(), 0xfff0, 2); }, "section header table of 65520"},
      {"small entries", [](ElfImage& i) { i.Patch(0x3A, 8, 2); }, "section header size 8"},
      {"cut table", [](ElfImage& i) { i.Bytes.resize(i.Bytes.size() - 1); }, "section header 4 of 5"},
      {"name table index", [](ElfImage& i) { i.Patch(i.ShStrNdxField(), 9, 2); }, "section name table index 9"},
      {"name past table", [](ElfImage& i) { i.Patch(i.SectionField(2, "name"), 999, 4); }, "section 2 name at 999"},
      {"name table past end", [](ElfImage& i) { i.Patch(i.SectionField(4, "size"), 1u << 20, 8); },
       "section 4 bytes"},
      {"unterminated names",
       [](ElfImage& i) { i.Patch(i.SectionField(4, "size"), 1, 8); i.Patch(i.SectionField(4, "offset"), 1, 8); },
       "section 0 name runs past"},
      {"section past end", [](ElfImage& i) { i.Patch(i.SectionField(2, "offset"), 1u << 20, 8); }, "section 2 bytes"},
      {"size overflow", [](ElfImage& i) { i.Patch(i.SectionField(2, "size"), ~0ull, 8); }, "section 2 bytes"},
      {"no bytes", [](ElfImage& i) { i.Patch(i.SectionField(2, "type"), 8, 4); }, "section 2 has no bytes"},
      {"unterminated", [](ElfImage& i) { i.Patch(i.SectionField(2, "size"), 3, 8); }, "description is not zero"},
  };
  // Each case starts from a fresh good image, so damage never carries over from one case to the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ElfImage image = Package("Good");
    c.damage(image);
    try {
      Describe(image);
      ADD_FAILURE() << "no error";
    } catch (const EPackageError& e) {
      // Only the start of the message is compared, since the rest goes on to give offsets and
      // sizes.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
  }
}

TEST(PackageDescription, FileErrorsNameTheFile) {
  TempFolder folder;
  try {
    GetPackageDescription(folder / "missing.bpl");
    ADD_FAILURE() << "no error";
  } catch (const EPackageError& e) {
    // The message for a missing file starts with the full path, then a period and a newline.
    EXPECT_EQ(e.Message().rfind("Can't load package " + (folder / "missing.bpl") + ".\n", 0), 0u) << e.Message();
  }
  ASSERT_TRUE(WriteWholeFile(folder / "text.bpl", "not a library"));
  // A file that exists but is not a library raises the same exception type, and a file written
  // from a built image reads back like the in-memory cases.
  EXPECT_THROW(GetPackageDescription(folder / "text.bpl"), EPackageError);
  ASSERT_TRUE(WriteWholeFile(folder / "made.bpl", Package("Made Here").Bytes));
  EXPECT_EQ(GetPackageDescription(folder / "made.bpl"), "Made Here");
}

}  // namespace
