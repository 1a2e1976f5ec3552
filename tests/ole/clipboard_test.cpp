#include "ole/clipboard.h"

#include <gtest/gtest.h>

#include "ole/ole_errors.h"
#include "support/other_program.h"

namespace {

// A data object whose release is observed, standing in for a program's clipboard data.
class TTrackedDataObject : public TStandardDataObject {
 public:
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
    ComPtr<TTrackedDataObject> first(new TTrackedDataObject(&firstGone));
    first->Add(CF_TEXT, std::string("one\0", 4));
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
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(second.get()), S_FALSE);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ComPtr<IDataObject> now;
  ASSERT_EQ(OleGetClipboard(now.Put()), S_OK);
  EXPECT_EQ(now, nullptr);
}

TEST_F(ClipboardTest, FlushRendersEveryFormatAndOutlivesTheOwner) {
  bool gone = false;
  int renders = 0;
  {
    ComPtr<TTrackedDataObject> owner(new TTrackedDataObject(&gone));
    owner->AddProducer(MakeFormatEtc(CF_TEXT), [&](const FORMATETC&, std::string& out) {
      ++renders;
      out = std::string("lazy\0", 5);
      return S_OK;
    });
    owner->Add(MakeFormatEtc(CF_UNICODETEXT, TYMED_ISTREAM), std::string("l\0a\0\0\0", 6));
    owner->AddProducer(MakeFormatEtc(0xC123), [](const FORMATETC&, std::string&) { return E_OUTOFMEMORY; });
    ASSERT_EQ(OleSetClipboard(owner.get()), S_OK);
    EXPECT_EQ(renders, 0) << "nothing is rendered while the owner is there";
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(renders, 1);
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
  auto other = PlaceOtherProgramData({{text, std::string("abc\0", 4)}, {stream, "raw"}});
  DWORD seq = GetClipboardSequenceNumber();
  auto received = ReadClipboardAsConsumer();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].medium, TYMED_HGLOBAL);
  EXPECT_EQ(received[1].bytes, "raw");
  EXPECT_EQ(received[1].medium, TYMED_HGLOBAL) << "global memory is the usual medium";
  EXPECT_EQ(GetClipboardSequenceNumber(), seq) << "reading changes nothing";
  EXPECT_EQ(OleIsCurrentClipboard(other.get()), S_OK);
}

TEST(OleInitialize, FirstCallStartsLaterCallsCount) {
  HRESULT first = OleInitialize(nullptr);
  EXPECT_TRUE(first == S_OK || first == S_FALSE);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
}

}  // namespace
