// Links between a control and a browser or the shell: pasted from a browser with and without
// HTML, copied as a URL, an Internet shortcut with its file group and a bookmark, and read
// back; damaged blocks in a table.
#include "formats/url_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cells/cells.h"
#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "shell/file_group.h"
#include "support/compound_file_helpers.h"
#include "support/mail_and_browser.h"
#include "support/other_program.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"

namespace {

// RegisterClipboardFormatA returns the same id for the same name within a session, so these ids
// match the ones the formats register.
CLIPFORMAT Registered(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// The returned pointer holds the TkuvLink before its anchor and text are set.
ComPtr<IUnknown> Link(const String& anchor, const String& text) {
  auto* link = new TkuvLink;
  ComPtr<IUnknown> data(link->AsUnknown());
  link->SetAnchor(anchor);
  link->SetText(text);
  return data;
}

// "anchor | text" of a link, or what else the data is.
std::string DumpLink(const ComPtr<IUnknown>& data) {
  // "nil" when no data was produced, "not a link" when the data has no IkuvLink.
  if (!data) return "nil";
  ComPtr<IkuvLink> link = data.As<IkuvLink>();
  if (!link) return "not a link";
  return link->GetAnchor() + " | " + link->GetText();
}

FILEDESCRIPTORA DescriptorOf(const std::string& block) {
  FILEDESCRIPTORA d;
  // A FILEGROUPDESCRIPTORA block is a 4-byte count followed by the descriptors; only the first is
  // copied, and only when the block holds all of it.
  if (block.size() >= 4 + sizeof d) std::memcpy(&d, block.data() + 4, sizeof d);
  return d;
}

// What a format renders for Data into a new block: the bytes, or the HRESULT as text.
std::string Render(TkuvOutCustomFormat& format, const ComPtr<IUnknown>& data) {
  STGMEDIUM medium;
  HRESULT hr = format.GetData(data, format.FormatEtc(), medium, false);
  // A failure comes back as "hr " and the HRESULT as an unsigned decimal, so tests can compare it
  // with a rendered error code.
  if (FAILED(hr)) return "hr " + std::to_string(static_cast<uint32_t>(hr));
  std::string bytes;
  ReadMediumBytes(medium, bytes);
  return bytes;
}

class BrowserLinks : public ::testing::Test {
 protected:
  // A form holding a control, a controller and the two incoming and four outgoing link formats; a
  // copy hands out link, and whatever a paste yields lands in pasted.
  void SetUp() override {
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    controller = new TkuvWinControl(form);
    for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{new TkuvInURL(form), new TkuvInURLNetscape4(form)})
      f->SetController(controller);
    for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{new TkuvOutURL(form), new TkuvOutURLShortcut(form),
                                                            new TkuvOutURLShortcutTitle(form),
                                                            new TkuvOutURLNetscape4(form)})
      f->SetController(controller);
    controller->OnGetDataOut = [this](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) { data = link; };
    controller->OnSetDataPaste = [this](TObject*, const ComPtr<IUnknown>& data) { pasted = data; };
    // Every action asked about is enabled.
    controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
    controller->SetControl(control);
    // The control is attached after the handlers are set, and the form gets its window handle
    // before any message is sent.
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    // The clipboard is emptied so the next test does not see this test's data object.
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
  }
  std::string Paste(const ComPtr<TStandardDataObject>& offered) {
    // Cleared first, so a paste that yields nothing reads "nil" rather than an earlier result.
    pasted = nullptr;
    OleSetClipboard(offered.get());
    control->Perform(WM_PASTE, 0, 0);
    return DumpLink(pasted);
  }

  TForm* form = nullptr;
  TCustomControl* control = nullptr;
  TkuvWinControl* controller = nullptr;
  ComPtr<IUnknown> link;
  ComPtr<IUnknown> pasted;
};

TEST_F(BrowserLinks, ABrowsersLinkWithAndWithoutHtml) {
  struct Case {
    const char* name;
    bool html;
    std::string title, fileName;
    const char* expected;
  } cases[] = {
      {"8-bit, named by its shortcut file", false, "", "Example.url", "http://example.org/a | Example"},
      {"8-bit, extension in another case", false, "", "Example.URL", "http://example.org/a | Example"},
      {"8-bit, another extension kept", false, "", "Notes.txt", "http://example.org/a | Notes.txt"},
      {"8-bit, no group", false, "", "", "http://example.org/a | "},
      {"html: two lines, the group not consulted", true, "Example Domain", "Other.url",
       "http://example.org/a | Example Domain"},
      {"html: one line, the group names it", true, "", "Other.url", "http://example.org/a | Other"},
  };
  // The 8-bit cases take the text from the group's file name, dropping a .url extension in either
  // case and keeping any other extension. With HTML, a second line carries the title, and only
  // when that line is empty is the group's name used.
  for (const Case& c : cases)
    EXPECT_EQ(Paste(BrowserLink("http://example.org/a", c.title, c.html, c.fileName)), c.expected) << c.name;
}

// A browser's UTF-16 link in an 8-bit anchor: what the page cannot hold is percent-encoded
// as UTF-8, never a look-alike letter or a "?".
TEST_F(BrowserLinks, AWideLinkKeepsItsAddress) {
  // Restores the ANSI code page when the test leaves, however it ends.
  struct CodePageGuard {
    UINT old = GetACP();
    ~CodePageGuard() { SetACP(old); }
  } guard;
  const std::u16string path = u"https://example.com/\u0100rvalstis/\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430";
  // Each character the page cannot hold becomes its UTF-8 bytes, percent-encoded, so U+0100 reads
  // %C4%80.
  const std::string encoded =
      "https://example.com/%C4%80rvalstis/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0";
  struct Case {
    const char* why;
    UINT page;
    std::u16string lines;
    std::string expected;
  } cases[] = {
      {"Western page", 1252, path + u"\r\nCaf\u00E9", encoded + " | Caf\xE9"},
      {"ISO 8859-1", 28591, path + u"\nT", encoded + " | T"},
      {"UTF-8 holds everything", CP_UTF8, path + u"\r\nT",
       "https://example.com/\xC4\x80rvalstis/\xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB0 | T"},
      {"a letter the page holds stays", 1252, u"http://example.org/caf\u00E9\r\nT", "http://example.org/caf\xE9 | T"},
      {"a character beyond the first plane", 1252, u"http://example.org/\U0001F600\r\nT",
       "http://example.org/%F0%9F%98%80 | T"},
      {"a lone surrogate names no address", 1252, u"http://example.org/\xD800x\r\nT", "nil"},
  };
  // The title follows the page too: under 1252 the é of Café arrives as the single byte E9, under
  // UTF-8 nothing is percent-encoded, and a lone surrogate yields no link at all.
  for (const Case& c : cases) {
    SetACP(c.page);
    ComPtr<TStandardDataObject> offered(new TStandardDataObject);
    // With an HTML flavour beside it, the URL block is read as UTF-16 lines, as the odd-sized case
    // in DamagedBlocks also shows.
    offered->Add(Registered("text/html"), "<a href=\"x\">T</a>");
    offered->Add(Registered("UniformResourceLocator"),
                 std::string(reinterpret_cast<const char*>(c.lines.c_str()), (c.lines.size() + 1) * 2));
    EXPECT_EQ(Paste(offered), c.expected) << c.why;
  }
}

TEST_F(BrowserLinks, ACopiedLinkInEveryFormatAndBackThroughTheShortcut) {
  link = Link("http://example.org/", "Example");
  control->Perform(WM_COPY, 0, 0);
  // The copy goes through OnGetDataOut, which hands out link; each offered flavour is then read
  // back.
  std::vector<TReceivedFormat> got = ReadClipboardAsConsumer();

  const std::string* url = FindReceived(got, Registered("UniformResourceLocator"));
  ASSERT_NE(url, nullptr);
  // The anchor and one terminating zero: 19 + 1 = 20 bytes.
  EXPECT_EQ(*url, std::string("http://example.org/\0", 20));

  const std::string* shortcut = FindReceived(got, Registered(CFSTR_FILECONTENTS));
  ASSERT_NE(shortcut, nullptr);
  EXPECT_EQ(*shortcut, "[InternetShortcut]\nURL=http://example.org/\n");

  const std::string* group = FindReceived(got, Registered(CFSTR_FILEDESCRIPTORA));
  ASSERT_NE(group, nullptr);
  // 337 = a 4-byte count + one 332-byte descriptor + a final zero, which is the 336 of
  // FILEGROUPDESCRIPTORA plus one.
  ASSERT_EQ(group->size(), 337u);
  EXPECT_EQ(group->substr(0, 4), std::string("\1\0\0\0", 4));
  FILEDESCRIPTORA d = DescriptorOf(*group);
  EXPECT_EQ(d.dwFlags, FD_LINKUI | FD_FILESIZE);
  EXPECT_EQ(d.nFileSizeLow, shortcut->size());
  // The title with .URL appended.
  EXPECT_STREQ(d.cFileName, "Example.URL");
  EXPECT_EQ(group->back(), '\0');

  const std::string* bookmark = FindReceived(got, Registered("Netscape Bookmark"));
  ASSERT_NE(bookmark, nullptr);
  // Two 1024-byte fields: the anchor from offset 0 and the text from offset 1024, each ending in a
  // zero.
  ASSERT_EQ(bookmark->size(), 2048u);
  EXPECT_STREQ(bookmark->c_str(), "http://example.org/");
  EXPECT_STREQ(bookmark->c_str() + 1024, "Example");

  // The shell keeps the shortcut; offered again with its group, it pastes as the same link.
  ComPtr<TStandardDataObject> shell(new TStandardDataObject);
  shell->Add(Registered("UniformResourceLocator"), *url);
  shell->Add(Registered(CFSTR_FILEDESCRIPTORA), *group);
  shell->Add(Registered(CFSTR_FILECONTENTS), *shortcut, TYMED_HGLOBAL, 0);
  EXPECT_EQ(Paste(shell), "http://example.org/ | Example");
  // And the bookmark alone.
  ComPtr<TStandardDataObject> bookmarks(new TStandardDataObject);
  bookmarks->Add(Registered("Netscape Bookmark"), *bookmark);
  // The bookmark alone carries both anchor and text.
  EXPECT_EQ(Paste(bookmarks), "http://example.org/ | Example");
}

TEST(UrlShortcut, SizesAndNamesOfTheShortcutFile) {
  TkuvOutURLShortcut shortcut(nullptr);
  TkuvOutURLShortcutTitle title(nullptr);
  // "[InternetShortcut]" (18) + LF + "URL=" (4) + "x" + LF makes 25 bytes, the size the descriptor
  // states.
  EXPECT_EQ(Render(shortcut, Link("x", "t")), "[InternetShortcut]\nURL=x\n");
  EXPECT_EQ(Render(shortcut, Link("x", "t")).size(), 25u);
  EXPECT_EQ(DescriptorOf(Render(title, Link("x", "t"))).nFileSizeLow, 25u);
  // An empty title leaves only the extension.
  EXPECT_STREQ(DescriptorOf(Render(title, Link("x", ""))).cFileName, ".URL");
  // A 300-character title fills 259 bytes of the 260-byte name field, leaving room for the zero
  // and none for the extension.
  const FILEDESCRIPTORA longTitle = DescriptorOf(Render(title, Link("x", std::string(300, 'T'))));
  EXPECT_EQ(std::string(longTitle.cFileName), std::string(259, 'T'));
}

TEST(UrlShortcut, ATitleIsCutOnAWholeCharacter) {
  struct CodePageGuard {
    UINT old = GetACP();
    ~CodePageGuard() { SetACP(old); }
  } guard;
  SetACP(CP_UTF8);
  TkuvOutURLShortcutTitle title(nullptr);
  // 258 ASCII letters, then a two-byte letter that would straddle the 259-byte limit.
  const std::string text = std::string(258, 'a') + "\xC3\xA9";
  // In UTF-8 the letter would need bytes 259 and 260, so the whole letter is dropped.
  EXPECT_EQ(std::string(DescriptorOf(Render(title, Link("x", text))).cFileName), std::string(258, 'a'));
  // Under the Western page every byte is a character.
  SetACP(1252);
  // The lead byte C3 alone becomes byte 259.
  EXPECT_EQ(std::string(DescriptorOf(Render(title, Link("x", text))).cFileName), std::string(258, 'a') + "\xC3");
}

// A caller's own block that cannot hold everything is refused, never filled with a cut link.
TEST(UrlOut, CallersBlocksTooSmallAreRefused) {
  TkuvOutURL url(nullptr);
  TkuvOutURLShortcut shortcut(nullptr);
  TkuvOutURLShortcutTitle title(nullptr);
  TkuvOutURLNetscape4 bookmark(nullptr);
  const ComPtr<IUnknown> data = Link("http://example.org/", "Example");
  struct Case {
    TkuvOutCustomFormat* format;
    size_t tooSmall, enough;
  } cases[] = {{&url, 19, 20}, {&shortcut, 42, 43}, {&title, 335, 336}, {&bookmark, 19, 2048}};
  // Each pair is one byte short and exactly enough: the URL is 19 characters plus a zero, the
  // shortcut text is 43 bytes, the group descriptor is 336 without its final zero, and the
  // bookmark needs its full 2048 bytes.
  for (const Case& c : cases) {
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, c.tooSmall);
    // With true, GetData writes into the medium's own block; a block one byte short gives
    // DV_E_STGMEDIUM.
    EXPECT_EQ(c.format->GetData(data, c.format->FormatEtc(), medium, true), DV_E_STGMEDIUM) << c.format->ClassName();
    GlobalFree(medium.hGlobal);
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, c.enough);
    EXPECT_EQ(c.format->GetData(data, c.format->FormatEtc(), medium, true), S_OK) << c.format->ClassName();
    std::string bytes = GlobalBytes(medium.hGlobal);
    // Each format carries "xample", in its anchor or its title.
    EXPECT_NE(bytes.find("xample"), std::string::npos) << c.format->ClassName();
    GlobalFree(medium.hGlobal);
  }
}

// A block of exactly the descriptor's size holds the whole descriptor; the zero after it is
// written only into a block with room for it.
TEST(UrlOut, ADescriptorBlockOfItsExactSizeIsServed) {
  TkuvOutURLShortcutTitle title(nullptr);
  const ComPtr<IUnknown> data = Link("http://example.org/", "Example");
  const std::string whole = Render(title, data);
  // The rendered descriptor is FILEGROUPDESCRIPTORA plus one trailing zero.
  ASSERT_EQ(whole.size(), sizeof(FILEGROUPDESCRIPTORA) + 1);
  for (size_t size : {sizeof(FILEGROUPDESCRIPTORA), sizeof(FILEGROUPDESCRIPTORA) + 1, sizeof(FILEGROUPDESCRIPTORA) + 8}) {
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, size);
    // The block is prefilled with 0x55, so a byte left untouched can be told from one that was
    // written.
    std::memset(GlobalLock(medium.hGlobal), 0x55, size);
    GlobalUnlock(medium.hGlobal);
    ASSERT_EQ(title.GetData(data, title.FormatEtc(), medium, true), S_OK) << size;
    const std::string bytes = GlobalBytes(medium.hGlobal);
    EXPECT_EQ(bytes.substr(0, sizeof(FILEGROUPDESCRIPTORA)), whole.substr(0, sizeof(FILEGROUPDESCRIPTORA))) << size;
    if (size > sizeof(FILEGROUPDESCRIPTORA)) {
      EXPECT_EQ(bytes[sizeof(FILEGROUPDESCRIPTORA)], '\0') << size;
    }
    if (size > sizeof(FILEGROUPDESCRIPTORA) + 1) {
      EXPECT_EQ(bytes.back(), '\x55') << "past the zero: untouched";
    }
    GlobalFree(medium.hGlobal);
  }
}

TEST(UrlOut, BookmarkFieldsThatDoNotFit) {
  TkuvOutURLNetscape4 bookmark(nullptr);
  // An anchor that would run into the text's field is not offered in this format.
  EXPECT_EQ(Render(bookmark, Link(std::string(1024, 'a'), "t")), "hr " + std::to_string(static_cast<uint32_t>(DV_E_FORMATETC)));
  // A 1023-byte anchor leaves room for its zero in the first field; a 1024-byte text would not,
  // and its field stays all zeros.
  const std::string fits = Render(bookmark, Link(std::string(1023, 'a'), std::string(1024, 't')));
  ASSERT_EQ(fits.size(), 2048u);
  EXPECT_EQ(std::string(fits.c_str()), std::string(1023, 'a'));
  EXPECT_EQ(fits.substr(1024), std::string(1024, '\0'));
}

TEST(UrlOut, DataThatIsNoLinkRaisesTheInterfaceError) {
  TkuvOutURL url(nullptr);
  TkuvOutURLNetscape4 bookmark(nullptr);
  ComPtr<IUnknown> cells((new TkuvCells(1, 1))->AsUnknown());
  STGMEDIUM medium;
  // Data that is not a link, and null, raise EIntfCastError instead of returning an HRESULT.
  EXPECT_THROW(url.GetData(cells, url.FormatEtc(), medium, false), EIntfCastError);
  EXPECT_THROW(bookmark.GetData(nullptr, bookmark.FormatEtc(), medium, false), EIntfCastError);
}

// Damaged blocks from another program: no read outside the block, a link with what the
// block holds or nothing.
TEST(UrlIn, DamagedBlocks) {
  // The group block names one file; the copies below damage its count or its length.
  const std::string group = FileGroupBlock({MakeFileDescriptor("Named.url")});
  std::string groupCountTooLarge = group;
  // Only the low byte of the little-endian count changes, to 2.
  groupCountTooLarge[0] = 2;
  std::string groupCountZero = group;
  groupCountZero[0] = 0;
  // A 260-character name fills the name field with no zero.
  std::string fullName = FileGroupBlock({MakeFileDescriptor(std::string(260, 'n'))});
  // Seven bytes: three whole UTF-16 characters and one odd byte, which is dropped, giving "htt".
  std::string oddWide("h\0t\0t\0p", 7);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> offered;
    std::string expected;
  } cases[] = {
      {"URL without its terminator", {{"UniformResourceLocator", "http://a"}}, "http://a | "},
      {"empty URL block", {{"UniformResourceLocator", ""}}, "nil"},
      {"URL of only a zero", {{"UniformResourceLocator", std::string(1, '\0')}}, "nil"},
      {"UTF-16 lines without a terminator, odd size", {{"text/html", "<a>"}, {"UniformResourceLocator", oddWide}},
       "htt | "},
      {"group count beyond the block",
       {{"UniformResourceLocator", "http://a"}, {CFSTR_FILEDESCRIPTORA, groupCountTooLarge}}, "http://a | "},
      {"group of no files", {{"UniformResourceLocator", "http://a"}, {CFSTR_FILEDESCRIPTORA, groupCountZero}},
       "http://a | "},
      {"group cut short", {{"UniformResourceLocator", "http://a"}, {CFSTR_FILEDESCRIPTORA, group.substr(0, 100)}},
       "http://a | "},
      {"name filling its field", {{"UniformResourceLocator", "http://a"}, {CFSTR_FILEDESCRIPTORA, fullName}},
       "http://a | " + std::string(260, 'n')},
      {"bookmark of 10 bytes without a zero", {{"Netscape Bookmark", "http://abc"}}, "http://abc | "},
      {"bookmark whose text runs to the block's end",
       {{"Netscape Bookmark", std::string("http://a\0", 9) + std::string(1015, '\0') + "Title"}}, "http://a | Title"},
      {"bookmark with an unterminated anchor field", {{"Netscape Bookmark", std::string(1500, 'a')}},
       std::string(1024, 'a') + " | " + std::string(476, 'a')},
      {"empty bookmark", {{"Netscape Bookmark", std::string(2048, '\0')}}, " | "},
  };
  // Without a usable group the link's text is empty. An unterminated URL block runs to its end. An
  // unterminated bookmark anchor takes the first 1024 bytes, and the text takes the remaining 476.
  TkuvInURL url(nullptr);
  TkuvInURLNetscape4 bookmark(nullptr);
  for (const Case& c : cases) {
    ComPtr<TStandardDataObject> offered(new TStandardDataObject);
    bool isBookmark = false;
    for (const auto& [name, bytes] : c.offered) {
      offered->Add(Registered(name), bytes);
      isBookmark = isBookmark || std::strcmp(name, "Netscape Bookmark") == 0;
    }
    // The bookmark format reads any case offering a Netscape Bookmark, and the URL format reads
    // the rest; SetData is called directly, without the clipboard.
    const std::string got = DumpLink(isBookmark ? bookmark.SetData(offered) : url.SetData(offered));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
