/*
 * Drives EditTextFile, which adds or removes one line of a text file, through a table of contents
 * before and after, then checks that an edit changing nothing never writes and that a missing file
 * raises EFOpenError without being created. Per the table, a new line goes after the last line
 * whose ':' key matches without case, first when none does, and at the end for an empty key; a
 * line present in any case counts as present, and every other line keeps its own break.
 */
#include "setup/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rtl/exceptions.h"
#include "support/temp_folder.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(TextFileTest, EditsKeepEveryLineBreak) {
  const struct {
    const char* what;
    std::string before;
    const char* line;
    const char* key;
    bool remove;
    bool changed;
    std::string after;
  } cases[] = {
      {"after the last key line, CR LF", ":Base d5.hlp\r\n:Include a.toc\r\n:Include b.toc\r\n1 Topics\r\n",
       ":Include kuv.toc", "INCLUDE", false, true,
       ":Base d5.hlp\r\n:Include a.toc\r\n:Include b.toc\r\n:Include kuv.toc\r\n1 Topics\r\n"},
      {"first when no line has the key", ":Base d5.hlp\n1 Topics\n", ":Include kuv.toc", "INCLUDE", false, true,
       ":Include kuv.toc\n:Base d5.hlp\n1 Topics\n"},
      {"mixed breaks stay, new line takes the first", "a\rb\r\nc\n", ":Link kuv.hlp", "", false, true,
       "a\rb\r\nc\n:Link kuv.hlp\r"},
      {"append to a file without a final break", ":Link a.hlp\n:Link b.hlp", ":Link kuv.hlp", "", false, true,
       ":Link a.hlp\n:Link b.hlp\n:Link kuv.hlp"},
      {"empty file", "", ":Link kuv.hlp", "", false, true, ":Link kuv.hlp\r\n"},
      {"present in another case", ":base\n:INCLUDE KUV.TOC\n", ":Include kuv.toc", "INCLUDE", false, false,
       ":base\n:INCLUDE KUV.TOC\n"},
      {"key matched without case", ":include a.toc\nx\n", ":Include kuv.toc", "INCLUDE", false, true,
       ":include a.toc\n:Include kuv.toc\nx\n"},
      {"remove", ":Index A =a.hlp\r\n:Index Kuvamo Help =kuv.hlp\r\n:Index B =b.hlp\r\n", ":Index Kuvamo Help =kuv.hlp",
       "INDEX", true, true, ":Index A =a.hlp\r\n:Index B =b.hlp\r\n"},
      {"remove the last line without a break", "a\n:Link kuv.hlp", ":Link kuv.hlp", "", true, true, "a"},
      {"remove what is absent", "a\n", ":Link kuv.hlp", "", true, false, "a\n"},
      {"a longer line is another line", ":Link kuv.hlp2\n", ":Link kuv.hlp", "", true, false, ":Link kuv.hlp2\n"},
  };
  // One file path serves every case; WriteWholeFile replaces its contents each time. The new
  // line's break copies the file's first break, e.g. "a\rb\r\nc\n" ends in "\r", and an empty file
  // gets CR LF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_ / "file.ohc";
    ASSERT_TRUE(WriteWholeFile(path, c.before));
    EXPECT_EQ(EditTextFile(path, c.line, c.key, c.remove), c.changed);
    EXPECT_EQ(ReadWholeFile(path), c.after);
  }
}

TEST_F(TextFileTest, UnchangedFilesAreNotWritten) {
  // /proc/version reads fine but refuses every write; an edit that changes nothing must
  // not try to write it.
  const std::string link = folder_ / "version.cnt";
  std::filesystem::create_symlink("/proc/version", link);
  TkuvTextFile file;
  file.LoadFromFile(link);
  ASSERT_GE(file.Count(), 1);
  // The file's first line is already there, so neither this add nor removing an absent line may
  // write; only the real add reaches the write and throws.
  EXPECT_FALSE(EditTextFile(link, file.Line(0), "", false));
  EXPECT_FALSE(EditTextFile(link, ":Link kuv.hlp", "", true));
  EXPECT_THROW(EditTextFile(link, ":Link kuv.hlp", "", false), EWriteError);
}

TEST_F(TextFileTest, MissingFileIsAnError) {
  try {
    EditTextFile(folder_ / "missing.cnt", ":Link kuv.hlp", "", false);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    // The error names the missing file.
    EXPECT_NE(e.Message().find("missing.cnt"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing.cnt"));
}

}  // namespace
