/*
 * Tests streams over global memory blocks: writes grow the block, seeks and reads stay in range,
 * the delete flag decides who frees the block, and clones keep it alive. It also covers CopyTo,
 * refused handles, and TOleStream, which sizes and writes through an IStream. ReadAll drains a
 * stream from its current position in 7-byte chunks.
 */
#include "ole/hglobal_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ole/ole_errors.h"
#include "ole/ole_stream.h"
#include "rtl/exceptions.h"

namespace {

std::string ReadAll(IStream* s) {
  std::string out;
  char buf[7];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) out.append(buf, got);
  return out;
}

TEST(HGlobalStream, WritesGrowTheBlockAndReadsStopAtItsEnd) {
  ComPtr<IStream> s;
  // A null handle makes the stream allocate its own block; 1 frees it on release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, s.Put()), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  ULARGE_INTEGER pos = 0;
  // Five bytes back from the end of 11 gives position 6, so the rest reads as world.
  ASSERT_EQ(s->Seek(-5, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(ReadAll(s.get()), "world");
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s.get(), &h), S_OK);
  // The block holds exactly the 11 written bytes.
  EXPECT_EQ(GlobalSize(h), 11u);
  EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize, 11u);
}

TEST(HGlobalStream, DeleteOnReleaseDecidesWhoFreesTheBlock) {
  size_t before = GlobalBlockCount();
  HGLOBAL kept = GlobalAllocCopy("abc", 3);
  {
    ComPtr<IStream> s;
    // With 0 the block outlives the stream and keeps its 3 bytes.
    ASSERT_EQ(CreateStreamOnHGlobal(kept, 0, s.Put()), S_OK);
    EXPECT_EQ(ReadAll(s.get()), "abc");
  }
  EXPECT_EQ(GlobalSize(kept), 3u);
  {
    ComPtr<IStream> s, clone;
    ASSERT_EQ(CreateStreamOnHGlobal(kept, 1, s.Put()), S_OK);
    // With 1 the clone shares the block, which is freed only when the last stream goes; the count
    // check after the scope shows it.
    ASSERT_EQ(s->Clone(clone.Put()), S_OK);
    s = nullptr;
    EXPECT_EQ(ReadAll(clone.get()), "abc") << "the clone keeps the block alive";
  }
  EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(HGlobalStream, CopyToMovesTheRestOfTheStream) {
  ComPtr<IStream> from = CreateStreamOnBytes("0123456789", 10);
  ComPtr<IStream> to;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, to.Put()), S_OK);
  // From position 3, four bytes are copied, and both counts report 4.
  from->Seek(3, STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER r = 0, w = 0;
  ASSERT_EQ(from->CopyTo(to.get(), 4, &r, &w), S_OK);
  EXPECT_EQ(r, 4u);
  EXPECT_EQ(w, 4u);
  to->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(ReadAll(to.get()), "3456");
}

TEST(HGlobalStream, ForeignStreamsAndHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
  GlobalFree(h);
  ComPtr<IStream> s;
  EXPECT_EQ(CreateStreamOnHGlobal(h, 0, s.Put()), E_INVALIDARG);
  // out starts non-null so the check shows the failed call clears it.
  HGLOBAL out = h;
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

TEST(OleStream, SizeAndWritesReachTheOleStream) {
  // The class library's stream over an OLE stream: sizing it sizes the OLE stream (new bytes
  // zero), and a failing call raises.
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, s.Put()), S_OK);
  TOleStream t(s.get());
  t.WriteBuffer("abc", 3);
  t.SetSize(6);
  EXPECT_EQ(t.Size(), 6);
  t.SetSize(2);
  EXPECT_EQ(t.Size(), 2);
  // Shrinking to 2 cut the c, so growing to 5 yields ab and three zero bytes.
  t.SetSize(5);
  t.SetPosition(0);
  char back[5];
  t.ReadBuffer(back, 5);
  EXPECT_EQ(std::string(back, 5), std::string("ab\0\0\0", 5));
  EXPECT_THROW(t.SetSize(-1), EStreamError);
}

}  // namespace
