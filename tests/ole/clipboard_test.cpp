/*
 * Tests the OLE clipboard: who holds the data object placed on it, flushing to a rendered copy,
 * reading data another program offers, and text formats made from one another. Each test puts a
 * data object on with OleSetClipboard and reads back through ReadClipboardAsConsumer,
 * IsClipboardFormatAvailable or OleGetClipboard. The fixture empties the clipboard before and
 * after every test, so no object or format carries over. TTrackedDataObject sets a caller's flag
 * in its destructor, which shows exactly when the clipboard's reference goes away.
 */
#include "ole/clipboard.h"

#include <gtest/gtest.h>

#include "ole/global_memory.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "support/locale_guard.h"
#include "support/other_program.h"

namespace {

// A data object whose release is observed, standing in for a program's clipboard data.
class TTrackedDataObject : public TStandardDataObject {
 public:
  // The flag must outlive the object, since the destructor writes through the pointer.
  explicit TTrackedDataObject(bool* released) : released_(released) {}
  ~TTrackedDataObject() override { *released_ = true; }

 private:
  bool* released_;
};

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { OleSetClipboard(nullptr); }
  void TearDown() override { OleSetClipboard(nullptr); }
};

TEST_F(ClipboardTest, HoldsItsOwnReferenceUntilANewOwnerComes) {
  bool firstGone = false, secondGone = false;
  {
    // The scope ends right after, dropping this ComPtr's reference so only the clipboard's
    // remains.
    ComPtr<TTrackedDataObject> first(new TTrackedDataObject(&firstGone));
    // The text bytes carry their terminating null, as clipboard text does.
    first->Add(CF_TEXT, std::string("one\0", 4));
    first->Add(0xC0DE, "private");
    ASSERT_EQ(OleSetClipboard(first.get()), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(first.get()), S_OK);
  }
  EXPECT_FALSE(firstGone) << "the clipboard keeps the object alive";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ComPtr<TTrackedDataObject> second(new TTrackedDataObject(&secondGone));
  second->Add(CF_UNICODETEXT, std::string("t\0\0\0", 4));
  ASSERT_EQ(OleSetClipboard(second.get()), S_OK);
  EXPECT_TRUE(firstGone) << "a new owner releases the previous data object";
  EXPECT_EQ(OleIsCurrentClipboard(second.get()), S_OK);
  // The private format belonged to the first owner and leaves with it.
  EXPECT_FALSE(IsClipboardFormatAvailable(0xC0DE));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(second.get()), S_FALSE);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // An empty clipboard still reads with S_OK, but hands back a null object.
  ComPtr<IDataObject> now;
  ASSERT_EQ(OleGetClipboard(now.Put()), S_OK);
  EXPECT_EQ(now, nullptr);
}

TEST_F(ClipboardTest, FlushRendersEveryFormatAndOutlivesTheOwner) {
  bool gone = false;
  int renders = 0;
  {
    ComPtr<TTrackedDataObject> owner(new TTrackedDataObject(&gone));
    // The producer counts its calls, which shows when rendering happens.
    owner->AddProducer(MakeFormatEtc(CF_TEXT), [&](const FORMATETC&, std::string& out) {
      ++renders;
      out = std::string("lazy\0", 5);
      return S_OK;
    });
    owner->Add(MakeFormatEtc(CF_UNICODETEXT, TYMED_ISTREAM), std::string("l\0a\0\0\0", 6));
    // This producer always fails. Flushing drops its format, yet OleFlushClipboard still returns
    // S_OK.
    owner->AddProducer(MakeFormatEtc(0xC123), [](const FORMATETC&, std::string&) { return E_OUTOFMEMORY; });
    ASSERT_EQ(OleSetClipboard(owner.get()), S_OK);
    EXPECT_EQ(renders, 0) << "nothing is rendered while the owner is there";
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(renders, 1);
    // After the flush the clipboard holds a rendered copy, not the owner.
    EXPECT_EQ(OleIsCurrentClipboard(owner.get()), S_FALSE);
  }
  EXPECT_TRUE(gone) << "flushing releases the owner";
  auto received = ReadClipboardAsConsumer();
  ASSERT_NE(FindReceived(received, CF_TEXT), nullptr);
  EXPECT_EQ(*FindReceived(received, CF_TEXT), std::string("lazy\0", 5));
  ASSERT_NE(FindReceived(received, CF_UNICODETEXT), nullptr);
  EXPECT_EQ(*FindReceived(received, CF_UNICODETEXT), std::string("l\0a\0\0\0", 6));
  EXPECT_EQ(FindReceived(received, 0xC123), nullptr) << "a format that failed to render is gone";
  EXPECT_FALSE(IsClipboardFormatAvailable(0xC123));
  EXPECT_EQ(renders, 1) << "reading the flushed copy does not call the owner";
}

TEST_F(ClipboardTest, AnotherProgramsDataReadsAsOffered) {
  FORMATETC text = MakeFormatEtc(CF_TEXT);
  FORMATETC stream = MakeFormatEtc(0xC200, TYMED_ISTREAM | TYMED_HGLOBAL);
  // The other program offers text and a private format that may come as a stream or as global
  // memory.
  auto other = PlaceOtherProgramData({{text, std::string("abc\0", 4)}, {stream, "raw"}});
  DWORD seq = GetClipboardSequenceNumber();
  auto received = ReadClipboardAsConsumer();
  // The offered formats, then the text formats made from the text.
  ASSERT_EQ(received.size(), 5u);
  // The first entry is the offered CF_TEXT.
  EXPECT_EQ(received[0].medium, TYMED_HGLOBAL);
  EXPECT_EQ(received[1].bytes, "raw");
  EXPECT_EQ(received[1].medium, TYMED_HGLOBAL) << "global memory is the usual medium";
  EXPECT_EQ(received[2].format.cfFormat, CF_OEMTEXT);
  EXPECT_EQ(received[3].format.cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(received[4].format.cfFormat, CF_LOCALE);
  EXPECT_EQ(GetClipboardSequenceNumber(), seq) << "reading changes nothing";
  // The clipboard still belongs to the other program after the read.
  EXPECT_EQ(OleIsCurrentClipboard(other.get()), S_OK);
}

// The text formats made from one another, as the system's clipboard makes them: each way, a
// text the ANSI page holds, one it does not, and the null character that ends a text.
TEST_F(ClipboardTest, TextFormatsAreMadeFromOneAnother) {
  // The ANSI page is fixed at 1252 so that the expected bytes below hold, for example U+20AC
  // becoming byte 0x80.
  CodePageGuard page(1252);
  // Reinterprets each UTF-16 unit as two bytes. A u16string built from a literal stops at its
  // first null, so cases that need the terminator or bytes after it give an explicit length.
  auto wide = [](const std::u16string& w) { return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2); };
  const struct {
    const char* why;
    CLIPFORMAT offered;
    std::string bytes;
    CLIPFORMAT asked;
    std::string expected;
  } cases[] = {
      {"Unicode to ANSI", CF_UNICODETEXT, wide(u"caf\u00E9\u20AC\0"), CF_TEXT, std::string("caf\xE9\x80\0", 6)},
      {"Unicode to OEM", CF_UNICODETEXT, wide(u"caf\u00E9\0"), CF_OEMTEXT, std::string("caf\xE9\0", 5)},
      {"Unicode the page lacks: as WideCharToMultiByte gives it", CF_UNICODETEXT, wide(u"\u0100\u4E2D\0"), CF_TEXT,
       std::string("A?\0", 3)},
      {"Unicode up to its null", CF_UNICODETEXT, wide(std::u16string(u"ab\0cd\0", 6)), CF_TEXT, std::string("ab\0", 3)},
      {"Unicode without a terminator", CF_UNICODETEXT, wide(u"xy"), CF_TEXT, std::string("xy\0", 3)},
      {"ANSI to Unicode", CF_TEXT, std::string("caf\xE9\x80\0", 6), CF_UNICODETEXT, wide(std::u16string(u"caf\u00E9\u20AC\0", 6))},
      {"ANSI up to its null", CF_TEXT, std::string("ab\0cd\0", 6), CF_UNICODETEXT, wide(std::u16string(u"ab\0", 3))},
      {"ANSI to OEM", CF_TEXT, std::string("x\xE9\0", 3), CF_OEMTEXT, std::string("x\xE9\0", 3)},
      {"OEM to Unicode", CF_OEMTEXT, std::string("x\xE9\0", 3), CF_UNICODETEXT, wide(std::u16string(u"x\u00E9\0", 3))},
      {"the locale with the text", CF_UNICODETEXT, wide(u"a\0"), CF_LOCALE, std::string("\x09\x04\0\0", 4)},
  };
  for (const auto& c : cases) {
    // A fresh object per case means only that case's offered format is on the clipboard; setting
    // it releases the previous case's object.
    ComPtr<TStandardDataObject> data(new TStandardDataObject);
    data->Add(c.offered, c.bytes);
    ASSERT_EQ(OleSetClipboard(data.get()), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(c.asked)) << c.why;
    auto received = ReadClipboardAsConsumer();
    const std::string* got = FindReceived(received, c.asked);
    ASSERT_NE(got, nullptr) << c.why;
    EXPECT_EQ(*got, c.expected) << c.why;
    ComPtr<IDataObject> clip;
    ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
    FORMATETC asked = MakeFormatEtc(c.asked);
    // The object from OleGetClipboard also reports the made formats as available.
    EXPECT_EQ(clip->QueryGetData(&asked), S_OK) << c.why;
    // Into the caller's block: refused when it is too small, filled when it is not.
    STGMEDIUM here;
    here.tymed = TYMED_HGLOBAL;
    // One byte smaller than the expected text, terminator included.
    here.hGlobal = GlobalAlloc(GMEM_MOVEABLE, c.expected.size() - 1);
    EXPECT_EQ(clip->GetDataHere(&asked, &here), STG_E_MEDIUMFULL) << c.why;
    GlobalFree(here.hGlobal);
    // Exactly the expected size, which must be enough.
    here.hGlobal = GlobalAlloc(GMEM_MOVEABLE, c.expected.size());
    ASSERT_EQ(clip->GetDataHere(&asked, &here), S_OK) << c.why;
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(here.hGlobal)), c.expected.size()), c.expected) << c.why;
    GlobalUnlock(here.hGlobal);
    GlobalFree(here.hGlobal);
  }
  // In the system's page UTF-8, nothing is lost.
  SetACP(CP_UTF8);
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_UNICODETEXT, wide(u"\u0141\u00F3d\u017A \U0001F600\0"));
  ASSERT_EQ(OleSetClipboard(data.get()), S_OK);
  auto received = ReadClipboardAsConsumer();
  ASSERT_NE(FindReceived(received, CF_TEXT), nullptr);
  // Worked size: Ł, ó and ź take 2 bytes each, d and the space 1 each, the surrogate pair for
  // U+1F600 becomes 4 bytes, and the null 1, giving 13.
  EXPECT_EQ(*FindReceived(received, CF_TEXT), std::string("\xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9F\x98\x80\0", 13));
}

TEST_F(ClipboardTest, OnlyTextIsSynthesisedAndNothingTwice) {
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(0xC0DE, "private");
  ASSERT_EQ(OleSetClipboard(data.get()), S_OK);
  // None of these text formats can be made from a private format alone.
  for (CLIPFORMAT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT, CF_LOCALE})
    EXPECT_FALSE(IsClipboardFormatAvailable(f)) << f;
  ComPtr<IDataObject> clip;
  ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
  // With nothing to add, OleGetClipboard returns the set object itself rather than a wrapper.
  EXPECT_EQ(clip.get(), static_cast<IDataObject*>(data.get())) << "no text: the data object itself";
  // Both texts and a locale of its own: only OEM text is added.
  data = new TStandardDataObject;
  data->Add(CF_UNICODETEXT, std::string("a\0\0\0", 4));
  data->Add(CF_TEXT, std::string("b\0", 2));
  data->Add(CF_LOCALE, std::string("\x07\x04\0\0", 4));
  ASSERT_EQ(OleSetClipboard(data.get()), S_OK);
  auto received = ReadClipboardAsConsumer();
  // Three offered formats plus the added OEM text.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[3].format.cfFormat, CF_OEMTEXT);
  // The OEM text is "a", so it comes from the Unicode text and not from the offered ANSI "b".
  EXPECT_EQ(received[3].bytes, std::string("a\0", 2)) << "made from the Unicode text";
  // A locale the owner offers is passed through unchanged.
  EXPECT_EQ(*FindReceived(received, CF_LOCALE), std::string("\x07\x04\0\0", 4));
}

TEST(OleInitialize, FirstCallStartsLaterCallsCount) {
  HRESULT first = OleInitialize(nullptr);
  // The first call may return S_FALSE if the process was initialised earlier.
  EXPECT_TRUE(first == S_OK || first == S_FALSE);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  // Two uninitialise calls balance the two initialise calls above.
  OleUninitialize();
  OleUninitialize();
}

}  // namespace
