/*
 * Checks TStandardDataObject: formats registered with bytes or producers, the IDataObject answers
 * they give, the media they hand out, and ReleaseStgMedium. Most tests start from MakeObject's
 * three formats: ANSI text, Unicode text on HGLOBAL or stream, and private format 0xC100 as a
 * stream with lindex 0. QueryGetData failures must name the one FORMATETC field that does not
 * match. GlobalBlockCount taken before and after shows that every medium handed out or taken over
 * is freed.
 */
#include "ole/data_object.h"

#include <gtest/gtest.h>

#include "ole/hglobal_stream.h"
#include "ole/ole_errors.h"
#include "support/ole_printers.h"

namespace {

ComPtr<TStandardDataObject> MakeObject() {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  // The terminating NUL is stored, so the text is 6 bytes. GetDataHere below depends on that size.
  d->Add(CF_TEXT, std::string("hello\0", 6));
  // "hi" in UTF-16LE with a two-byte terminator, offered on both HGLOBAL and stream.
  d->Add(CF_UNICODETEXT, std::string("h\0i\0\0\0", 6), TYMED_HGLOBAL | TYMED_ISTREAM);
  d->Add(MakeFormatEtc(0xC100, TYMED_ISTREAM, 0), "file zero");
  return d;
}

TEST(StandardDataObject, QueryGetDataNamesTheWrongField) {
  struct Case {
    const char* name;
    FORMATETC asked;
    HRESULT expected;
  };
  // Each case gets exactly one field wrong. 0xFFFFFFFF passes because it shares a bit with
  // HGLOBAL, while TYMED_NULL (0) shares none. lindex 1 misses the format added with lindex 0.
  const Case cases[] = {
      {"text", MakeFormatEtc(CF_TEXT), S_OK},
      {"text with any medium", MakeFormatEtc(CF_TEXT, 0xFFFFFFFF), S_OK},
      {"unknown format", MakeFormatEtc(CF_HDROP), DV_E_FORMATETC},
      {"text as stream", MakeFormatEtc(CF_TEXT, TYMED_ISTREAM), DV_E_TYMED},
      {"text as icon", MakeFormatEtc(CF_TEXT, TYMED_HGLOBAL, -1, DVASPECT_ICON), DV_E_DVASPECT},
      {"file 0", MakeFormatEtc(0xC100, TYMED_ISTREAM, 0), S_OK},
      {"file 1", MakeFormatEtc(0xC100, TYMED_ISTREAM, 1), DV_E_LINDEX},
      {"no medium", MakeFormatEtc(CF_TEXT, TYMED_NULL), DV_E_TYMED},
  };
  auto d = MakeObject();
  for (const Case& c : cases)
    EXPECT_EQ(HResultName(d->QueryGetData(&c.asked)), HResultName(c.expected)) << c.name;
}

TEST(StandardDataObject, GetDataHandsOutEachMedium) {
  auto d = MakeObject();
  struct Case {
    FORMATETC asked;
    DWORD tymed;
    std::string bytes;
  };
  // In the last case both media are asked for, and HGLOBAL is the one expected back.
  const Case cases[] = {
      {MakeFormatEtc(CF_TEXT), TYMED_HGLOBAL, std::string("hello\0", 6)},
      {MakeFormatEtc(CF_UNICODETEXT, TYMED_ISTREAM), TYMED_ISTREAM, std::string("h\0i\0\0\0", 6)},
      {MakeFormatEtc(CF_UNICODETEXT, TYMED_ISTREAM | TYMED_HGLOBAL), TYMED_HGLOBAL,
       std::string("h\0i\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    STGMEDIUM m;
    ASSERT_EQ(d->GetData(&c.asked, &m), S_OK) << ::testing::PrintToString(c.asked);
    EXPECT_EQ(m.tymed, c.tymed);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    std::string got;
    ASSERT_EQ(ReadMediumBytes(m, got), S_OK);
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(m.tymed, TYMED_NULL) << "ReadMediumBytes releases the medium";
  }
  // The three GetData calls above leave three records.
  EXPECT_EQ(d->Requests().size(), 3u);
}

TEST(StandardDataObject, GetDataLeavesNoBlockBehind) {
  auto d = MakeObject();
  // Equal counts after the loop mean the copy handed out by each GetData, the stream's included,
  // was freed by ReleaseStgMedium.
  size_t before = GlobalBlockCount();
  FORMATETC f = MakeFormatEtc(CF_TEXT);
  for (int i = 0; i < 3; ++i) {
    STGMEDIUM m;
    ASSERT_EQ(d->GetData(&f, &m), S_OK);
    ReleaseStgMedium(&m);
  }
  FORMATETC s = MakeFormatEtc(CF_UNICODETEXT, TYMED_ISTREAM);
  STGMEDIUM m;
  ASSERT_EQ(d->GetData(&s, &m), S_OK);
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(StandardDataObject, ProducerRunsPerRequestAndItsErrorPassesThrough) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  int calls = 0;
  // The producer runs inside each GetData, not at registration. Its third call returns
  // E_OUTOFMEMORY, which GetData must return unchanged with the medium left empty.
  d->AddProducer(MakeFormatEtc(CF_TEXT), [&](const FORMATETC&, std::string& out) {
    ++calls;
    out = "call " + std::to_string(calls);
    return calls < 3 ? S_OK : E_OUTOFMEMORY;
  });
  FORMATETC f = MakeFormatEtc(CF_TEXT);
  EXPECT_EQ(calls, 0) << "nothing is rendered in advance";
  std::string got;
  for (const char* expected : {"call 1", "call 2"}) {
    STGMEDIUM m;
    ASSERT_EQ(d->GetData(&f, &m), S_OK);
    ReadMediumBytes(m, got);
    EXPECT_EQ(got, expected);
  }
  STGMEDIUM m;
  EXPECT_EQ(d->GetData(&f, &m), E_OUTOFMEMORY);
  EXPECT_EQ(m.tymed, TYMED_NULL);
}

TEST(StandardDataObject, GetDataHereWritesIntoTheCallersBlock) {
  auto d = MakeObject();
  FORMATETC f = MakeFormatEtc(CF_TEXT);
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
  // 6 bytes do not fit into 4. After growing to 8 with GMEM_ZEROINIT, the 6 bytes are written and
  // the last 2 stay zero.
  EXPECT_EQ(d->GetDataHere(&f, &m), STG_E_MEDIUMFULL) << "6 bytes do not fit into 4";
  GlobalReAlloc(m.hGlobal, 8, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(d->GetDataHere(&f, &m), S_OK);
  std::string got;
  ReadMediumBytes(m, got);
  EXPECT_EQ(got, std::string("hello\0\0\0", 8));
}

TEST(StandardDataObject, EnumeratorFollowsTheProtocol) {
  auto d = MakeObject();
  ComPtr<IEnumFORMATETC> e;
  EXPECT_EQ(d->EnumFormatEtc(DATADIR_SET, e.Put()), E_NOTIMPL);
  EXPECT_EQ(e, nullptr);
  ASSERT_EQ(d->EnumFormatEtc(DATADIR_GET, e.Put()), S_OK);
  FORMATETC got[3];
  // fetched starts at 99, so the next check proves that Next wrote it.
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], MakeFormatEtc(CF_TEXT));
  ComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  // Items come in the order added: CF_TEXT, CF_UNICODETEXT, 0xC100. After one item only two
  // remain, so asking for 3 gives S_FALSE with fetched 2.
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1], MakeFormatEtc(0xC100, TYMED_ISTREAM, 0));
  EXPECT_EQ(e->Skip(1), S_FALSE);
  // The clone was taken after one item, so its next item is the second format.
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone kept its own position";
  EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(clone->Skip(1), S_OK);
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
}

TEST(StandardDataObject, AnswersTheFixedCalls) {
  auto d = MakeObject();
  FORMATETC in = MakeFormatEtc(CF_TEXT);
  // A target device is set so the result can show that the canonical form drops it.
  in.ptd = TargetDeviceSlot(1234);
  FORMATETC out;
  EXPECT_EQ(d->GetCanonicalFormatEtc(&in, &out), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(out, MakeFormatEtc(CF_TEXT));
  DWORD conn = 7;
  EXPECT_EQ(d->DAdvise(&in, 0, nullptr, &conn), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(d->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
  // sd starts non-null, so the null check afterwards proves that EnumDAdvise writes its out
  // pointer on failure.
  IEnumSTATDATA* sd = reinterpret_cast<IEnumSTATDATA*>(&conn);
  EXPECT_EQ(d->EnumDAdvise(&sd), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(sd, nullptr);
}

TEST(StandardDataObject, SetDataKeepsTheBytesAndTakesTheMediumWhenAsked) {
  auto d = MakeObject();
  size_t before = GlobalBlockCount();
  FORMATETC f = MakeFormatEtc(0xC200);
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAllocCopy("\x02\0\0\0", 4);
  ASSERT_EQ(d->SetData(&f, &m, 1), S_OK);
  // before was taken ahead of GlobalAllocCopy, so returning to it shows that the object took the
  // bytes and freed the caller's block.
  EXPECT_EQ(GlobalBlockCount(), before) << "release = true hands the block over";
  ASSERT_EQ(d->Stored().size(), 1u);
  EXPECT_EQ(d->Stored()[0].bytes, std::string("\x02\0\0\0", 4));
}

// An owner object whose Release is observed.
class TCountingOwner : public TInterfaced<IUnknown> {
 public:
  explicit TCountingOwner(int* released) : released_(released) {}
  // Counts in the destructor, so released reaching 1 means the last reference went away.
  ~TCountingOwner() override { ++*released_; }

 private:
  int* released_;
};

TEST(ReleaseStgMedium, FreesByTypeOrThroughTheOwner) {
  size_t before = GlobalBlockCount();
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalBlockCount(), before);
  EXPECT_EQ(m.tymed, TYMED_NULL);

  int released = 0;
  HGLOBAL owned = GlobalAlloc(GMEM_MOVEABLE, 4);
  auto* owner = new TCountingOwner(&released);
  // This reference belongs to the medium. ReleaseStgMedium drops it through the owner instead of
  // freeing the block.
  owner->AddRef();
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = owned;
  m.pUnkForRelease = owner;
  ReleaseStgMedium(&m);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(GlobalSize(owned), 4u) << "the owner's block is the owner's to free";
  GlobalFree(owned);

  m.tymed = TYMED_ISTREAM;
  // Detach hands the stream's reference to the medium. Releasing it must also free the stream's
  // block, bringing the count back to before.
  m.pstm = CreateStreamOnBytes("abc", 3).Detach();
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalBlockCount(), before);
}

}  // namespace

#include "support/compound_file_helpers.h"

namespace {

TEST(StandardDataObject, StorageMediumHandsOutTheCompoundFile) {
  std::string image = BuildCompoundFile({{"FileContents", "hello"}, {"Sub/Part", "x"}});
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  // The bytes are a compound file image offered only as an IStorage. ReadMediumBytes turns the
  // storage back into an image, which is parsed again to compare the streams.
  d->Add(0xC300, image, TYMED_ISTORAGE);
  FORMATETC f = MakeFormatEtc(0xC300, TYMED_ISTORAGE);
  STGMEDIUM m;
  ASSERT_EQ(d->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.tymed, TYMED_ISTORAGE);
  std::string got;
  ASSERT_EQ(ReadMediumBytes(m, got), S_OK);
  TStreamMap streams;
  ASSERT_EQ(ReadCompoundStreams(got, streams), S_OK);
  EXPECT_EQ(streams, (TStreamMap{{"FileContents", "hello"}, {"Sub/Part", "x"}}));
}

}  // namespace
