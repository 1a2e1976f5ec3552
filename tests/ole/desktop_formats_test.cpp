// The table between clipboard formats and X selection targets, and the conversions on the way.
#include "ole/desktop_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/clipboard_formats.h"
#include "rtl/codepage.h"

namespace {

// Gives the format registered under the name; registering one name again returns the same value,
// so two calls with one name compare equal.
CLIPFORMAT Named(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// Encodes UTF-16 little-endian, low byte first, and adds a two-byte zero terminator, the form
// CF_UNICODETEXT holds; a character outside the basic plane is already two char16_t units here, so
// it becomes four bytes.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out + std::string(2, '\0');
}

TEST(DesktopFormatsTest, EachFormatHasItsTargetsAndBack) {
  // Both text formats share these four targets in this order, and TargetRank reports a target's
  // position in it, so UTF8_STRING gives 1 below.
  const std::vector<std::string> text = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"};
  struct Case {
    CLIPFORMAT format;
    std::vector<std::string> targets;
  } cases[] = {
      {CF_UNICODETEXT, text},
      {CF_TEXT, text},
      {Named("Rich Text Format"), {"text/rtf"}},
      {Named("HTML Format"), {"text/html"}},
      {CF_HDROP, {"text/uri-list"}},
      {Named("Biff8"), {"application/x-openoffice-biff-8;windows_formatname=\"Biff8\""}},
      {Named("Biff5"), {"application/x-openoffice-biff5;windows_formatname=\"Biff5\""}},
      {Named("KuvCells"), {"application/x-kuvamo;windows_formatname=\"KuvCells\""}},
      {Named("FileGroupDescriptor"), {"application/x-kuvamo;windows_formatname=\"FileGroupDescriptor\""}},
      {CF_BITMAP, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopTargetsFor(c.format), c.targets) << c.format;
    // A text target maps back to both text formats, not to one, so text is checked in the loop
    // below; CF_BITMAP has no target to look up.
    if (c.format == CF_UNICODETEXT || c.format == CF_TEXT || c.targets.empty()) continue;
    EXPECT_EQ(ClipboardFormatsForTarget(c.targets[0]), std::vector<CLIPFORMAT>{c.format}) << c.targets[0];
  }
  for (const std::string& t : text)
    EXPECT_EQ(ClipboardFormatsForTarget(t), (std::vector<CLIPFORMAT>{CF_UNICODETEXT, CF_TEXT})) << t;
  // Targets are compared without regard to case or blanks around the parameter.
  EXPECT_EQ(ClipboardFormatsForTarget("text/plain; charset=UTF-8").size(), 2u);
  EXPECT_EQ(TargetRank(CF_UNICODETEXT, "UTF8_STRING"), 1);
  EXPECT_EQ(TargetRank(CF_UNICODETEXT, "text/rtf"), -1);
}

TEST(DesktopFormatsTest, TargetsThatMeanNothingHereGiveNoFormat) {
  // Each target here is refused: a type with no mapping, an empty string, an office type without
  // the windows_formatname parameter, a name that is empty or holds a stray quote or a tab, and an
  // extra parameter after the name.
  for (const char* target : {"image/png", "", "application/x-kuvamo", "application/x-kuvamo;windows_formatname=\"\"",
                             "application/x-kuvamo;windows_formatname=\"a\"b\"",
                             "application/x-kuvamo;windows_formatname=\"tab\there\"",
                             "application/x-openoffice-objectdescriptor-xml;windows_formatname=\"Star\";classname=\"1\"",
                             // LibreOffice's own variants of the HTML format hold other bytes.
                             "application/x-openoffice-html-simple;windows_formatname=\"HTML Format\""})
    EXPECT_TRUE(ClipboardFormatsForTarget(target).empty()) << target;
  // A windows_formatname parameter on a known office type maps to the format registered under that
  // name, the same value Named returns.
  EXPECT_EQ(ClipboardFormatsForTarget("application/x-openoffice-sylk;windows_formatname=\"Sylk\""),
            std::vector<CLIPFORMAT>{Named("Sylk")});
  EXPECT_EQ(ClipboardFormatsForTarget("application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\""),
            std::vector<CLIPFORMAT>{Named("Star Embed Source (XML)")});
}

TEST(DesktopFormatsTest, TextChangesItsCharacterSetAndLineEnds) {
  SetACP(1252);
  std::string out;
  // The CR LF becomes one LF, é and € become their two- and three-byte UTF-8 forms and the
  // surrogate pair four bytes; the bytes after the two-byte terminator are ignored.
  ASSERT_TRUE(ConvertToTarget(CF_UNICODETEXT, "UTF8_STRING", Utf16(u"caf\u00E9 \u20AC\r\n\U0001F600") + "junk", out));
  EXPECT_EQ(out, "caf\xC3\xA9 \xE2\x82\xAC\n\xF0\x9F\x98\x80");
  // STRING holds one byte per character: é stays 0xE9, while € and the emoji's whole surrogate
  // pair each become one question mark.
  ASSERT_TRUE(ConvertToTarget(CF_UNICODETEXT, "STRING", Utf16(u"caf\u00E9 \u20AC \U0001F600"), out));
  EXPECT_EQ(out, "caf\xE9 ? ?");
  // Under code page 1252 the CF_TEXT byte 0x80 is the euro sign, so it reaches the UTF-8 target as
  // E2 82 AC; the trailing NUL of the 7 bytes is not copied.
  ASSERT_TRUE(ConvertToTarget(CF_TEXT, "text/plain", std::string("caf\xE9 \x80\0", 7), out));
  EXPECT_EQ(out, "caf\xC3\xA9 \xE2\x82\xAC");

  // Inward, LF becomes CR LF and a two-byte terminator is added.
  ASSERT_TRUE(ConvertFromTarget("UTF8_STRING", CF_UNICODETEXT, "caf\xC3\xA9\n", out));
  EXPECT_EQ(out, Utf16(u"caf\u00E9\r\n"));
  // 0xE9 is é in both STRING and code page 1252, so the byte passes unchanged and only a NUL is
  // added.
  ASSERT_TRUE(ConvertFromTarget("STRING", CF_TEXT, "caf\xE9", out));
  EXPECT_EQ(out, std::string("caf\xE9\0", 5));
  // Bytes that are not UTF-8 become replacement characters, never a failure.
  ASSERT_TRUE(ConvertFromTarget("UTF8_STRING", CF_UNICODETEXT, "a\xFF" "b", out));
  EXPECT_EQ(out, Utf16(u"a\uFFFDb"));
  // An RTF target holds no text for CF_UNICODETEXT, so the conversion reports failure.
  EXPECT_FALSE(ConvertFromTarget("text/rtf", CF_UNICODETEXT, "x", out));
}

// X11 programs end lines with LF, the platform's text formats with CR LF; a line feed inside
// a quoted cell is the cell's own and stays bare, so the table reader keeps it in the cell.
TEST(DesktopFormatsTest, LineEndsFollowEachSide) {
  // Code page 1252 fixes what CF_TEXT's bytes mean; these cases use only ASCII.
  SetACP(1252);
  struct Case {
    const char* name;
    std::string desktop;   // what an X11 program offers
    std::string platform;  // CF_TEXT without its terminator
  } cases[] = {
      {"lines", "a\tb\nc\td\n", "a\tb\r\nc\td\r\n"},
      {"line ends already CR LF", "a\r\nb", "a\r\nb"},
      {"lone carriage return", "a\rb\nc", "a\rb\r\nc"},
      {"empty lines", "a\n\nb", "a\r\n\r\nb"},
      {"quoted cell with a line", "\"x\ny\"\tz\nw", "\"x\ny\"\tz\r\nw"},
      {"quoted second field", "a\t\"x\ny\"\n", "a\t\"x\ny\"\r\n"},
      {"the line after a quoted cell", "a\t\"x\ny\"\nb\tc", "a\t\"x\ny\"\r\nb\tc"},
      {"doubled quotes inside a quoted cell", "\"a\"\"\nb\"\nc", "\"a\"\"\nb\"\r\nc"},
      {"quote inside a field opens nothing", "a\"b\nc", "a\"b\r\nc"},
      {"doubled quote opens nothing", "\"\"\nc", "\"\"\r\nc"},
      {"a tab ends the quoted part", "'x\ty\nz", "'x\ty\r\nz"},
  };
  for (const Case& c : cases) {
    std::string in;
    // As the cases show, a LF outside a quoted cell gains a CR, one already after a CR does not,
    // and a lone CR stays; a double quote opens a cell only at the start of a field, and a doubled
    // quote inside does not close it.
    ASSERT_TRUE(ConvertFromTarget("UTF8_STRING", CF_TEXT, c.desktop, in)) << c.name;
    // Each result ends in the single NUL terminator of CF_TEXT.
    EXPECT_EQ(in, c.platform + std::string(1, '\0')) << c.name;
  }
  // Out, every CR LF is one LF, in a quoted cell too; other characters stay.
  std::string out;
  // The 16 bytes include the terminator, which is not copied; the lone CR before z stays.
  ASSERT_TRUE(ConvertToTarget(CF_TEXT, "text/plain;charset=utf-8", std::string("a\tb\r\n\"x\r\ny\"\rz\r\n\0", 16), out));
  EXPECT_EQ(out, "a\tb\n\"x\ny\"\rz\n");
  // CF_UNICODETEXT to STRING turns CR LF into LF the same way.
  ASSERT_TRUE(ConvertToTarget(CF_UNICODETEXT, "STRING", Utf16(u"a\r\nb\r\n"), out));
  EXPECT_EQ(out, "a\nb\n");
}

TEST(DesktopFormatsTest, HtmlHeaderIsRemovedAndAddedBack) {
  const CLIPFORMAT html = Named("HTML Format");
  const std::string doc = "<html><body><table><tr><td>1</td></tr></table></body></html>";
  std::string framed, back;
  ASSERT_TRUE(ConvertFromTarget("text/html", html, doc, framed));
  // rfind with start 0 can only match at the beginning. The five header lines take 13+22+20+26+24
  // = 105 bytes, so the 60-byte document ends at 165, and the fragment runs from 117 (after
  // <html><body>) to 151 (after </table>), that is, the table.
  EXPECT_EQ(framed.rfind("Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000165\r\n"
                         "StartFragment:0000000117\r\nEndFragment:0000000151\r\n<html>", 0),
            0u)
      << framed;
  // The framed block ends in a NUL.
  EXPECT_EQ(framed.back(), '\0');
  // Outward, the header is stripped and the whole document between StartHTML and EndHTML comes
  // back, not only the fragment.
  ASSERT_TRUE(ConvertToTarget(html, "text/html", framed, back));
  EXPECT_EQ(back, doc);
  // UTF-16 with a byte order mark, as some browsers offer it.
  ASSERT_TRUE(ConvertFromTarget("text/html", html, "\xFF\xFE" + Utf16(u"<b>\u00E9</b>"), framed));
  EXPECT_NE(framed.find("<b>\xC3\xA9</b>"), std::string::npos);

  struct Bad {
    const char* why;
    std::string bytes;
  } bad[] = {
      {"offsets past the end", "Version:0.9\r\nStartHTML:50\r\nEndHTML:900\r\nStartFragment:-1\r\nEndFragment:-1\r\n<b>"},
      {"end before start", "Version:0.9\r\nStartHTML:60\r\nEndHTML:40\r\n<b>x</b>"},
      {"a header without offsets", "Version:0.9\r\nSourceURL:x\r\n<b>x</b>"},
      {"no markup at all", "just text"},
  };
  // Each bad block makes the conversion fail rather than yield bytes.
  for (const Bad& b : bad) EXPECT_FALSE(ConvertToTarget(html, "text/html", b.bytes, back)) << b.why;
}

TEST(DesktopFormatsTest, FileListsBecomeFileUris) {
  std::string drop;
  // DROPFILES: names at 20, wide.
  for (uint32_t v : {20u, 0u, 0u, 0u, 1u})
    for (int i = 0; i < 4; ++i) drop += static_cast<char>((v >> (8 * i)) & 0xFF);
  // substr drops the two-byte terminator Utf16 adds (12 characters, 24 bytes), and the two
  // explicit zero bytes end the name.
  drop += Utf16(u"/tmp/a b.txt").substr(0, 24) + std::string(2, '\0');
  // 14 characters make 28 bytes, then the name's own terminator.
  drop += Utf16(u"/tmp/caf\u00E9%.txt").substr(0, 28) + std::string(2, '\0');
  // A second zero character after the last name ends the list; the block is 20 + 26 + 30 + 2 = 78
  // bytes.
  drop += std::string(2, '\0');
  std::string uris, back;
  ASSERT_TRUE(ConvertToTarget(CF_HDROP, "text/uri-list", drop, uris));
  // Each name becomes a file URI with space as %20, é as its UTF-8 bytes %C3%A9 and % as %25, each
  // line ending in CR LF.
  EXPECT_EQ(uris, "file:///tmp/a%20b.txt\r\nfile:///tmp/caf%C3%A9%25.txt\r\n");
  // The comment line and the non-file URI are skipped, and the rebuilt DROPFILES block matches
  // byte for byte.
  ASSERT_TRUE(ConvertFromTarget("text/uri-list", CF_HDROP, "# comment\n" + uris + "http://example.org/x\n", back));
  EXPECT_EQ(back, drop);

  struct Bad {
    const char* why;
    std::string bytes;
  } bad[] = {
      {"short header", std::string(10, '\0')},
      {"names offset past the end", drop.substr(0, 20).replace(0, 1, "\xFF")},
      {"no terminator", drop.substr(0, 30)},
  };
  // A header under 20 bytes, a names offset of 255 in a 20-byte block, and a name cut after 30
  // bytes with no terminator are all refused.
  for (const Bad& b : bad) EXPECT_FALSE(ConvertToTarget(CF_HDROP, "text/uri-list", b.bytes, back)) << b.why;
  // A list with no file URI, a bad or NUL escape, a file URI naming a host, or an empty list gives
  // no CF_HDROP.
  for (const char* list : {"http://example.org/\n", "file:///tmp/%zz\n", "file:///tmp/%00x\n", "file://host/x\n", ""})
    EXPECT_FALSE(ConvertFromTarget("text/uri-list", CF_HDROP, list, back)) << list;
}

}  // namespace
