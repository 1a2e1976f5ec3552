/*
 * Tests the registered clipboard format table. Names differing only in case share one id at or
 * above 0xC000, and the spelling kept is the first one registered. Names are copied back truncated
 * to the buffer with a terminator. Predefined formats, unknown ids, empty names and null names
 * give no name or id 0. The String overloads must agree with the buffer forms.
 */
#include "ole/clipboard_formats.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardFormats, SameNameIgnoringCaseGivesSameId) {
  UINT a = RegisterClipboardFormatA("Rich Text Format");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("RICH TEXT FORMAT"), a);
  EXPECT_EQ(RegisterClipboardFormatA("rich text format"), a);
  UINT b = RegisterClipboardFormatA("Rich Text Format Without Objects");
  EXPECT_NE(b, a);
  EXPECT_GE(b, 0xC000u);
}

TEST(ClipboardFormats, NameComesBackAsFirstRegistered) {
  UINT id = RegisterClipboardFormatA("KuvTestFormat");
  RegisterClipboardFormatA("KUVTESTFORMAT");
  char buf[64];
  // The result counts characters without the terminator: "KuvTestFormat" has 13.
  EXPECT_EQ(GetClipboardFormatNameA(id, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "KuvTestFormat");
  // A 4-byte buffer holds 3 characters plus the terminator, so 3 is returned.
  EXPECT_EQ(GetClipboardFormatNameA(id, buf, 4), 3) << "truncated to the buffer";
  EXPECT_STREQ(buf, "Kuv");
}

TEST(ClipboardFormats, PredefinedUnknownAndEmptyHaveNoName) {
  char buf[16] = "x";
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, buf, sizeof buf), 0);
  EXPECT_EQ(GetClipboardFormatNameA(0xFFFF, buf, sizeof buf), 0);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
}

}  // namespace

namespace {

TEST(ClipboardFormats, StringFormsAgreeWithBufferForms) {
  UINT id = RegisterClipboardFormatA(String("Kuv String Form"));
  EXPECT_EQ(RegisterClipboardFormatA("kuv string form"), id);
  EXPECT_EQ(GetClipboardFormatNameA(id), "Kuv String Form");
  EXPECT_EQ(GetClipboardFormatNameA(CF_UNICODETEXT), "");
}

}  // namespace
