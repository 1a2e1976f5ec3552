// The seek and size rules, run against every IStream of the platform: the stream on global
// memory and the stream inside a compound file.
#include "ole/stream_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "ole/hglobal_lockbytes.h"
#include "ole/hglobal_stream.h"
#include "ole/storage.h"

namespace {

// Each maker gives the fixture a fresh stream. This one has its own memory block, which TRUE frees
// together with the stream.
struct GlobalMemoryStream {
  ComPtr<IStream> Make() {
    ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Put()), S_OK);
    return s;
  }
};

struct CompoundFileStream {
  ComPtr<IStorage> root;  // the stream lives as long as its storage is open
  ComPtr<IStream> Make() {
    constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ComPtr<ILockBytes> bytes;
    // TRUE frees the block with the lock bytes; the root storage keeps them alive while the stream
    // is in use.
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), kCreate, 0, root.Put()), S_OK);
    ComPtr<IStream> s;
    EXPECT_EQ(root->CreateStream(u"S", kCreate, 0, 0, s.Put()), S_OK);
    return s;
  }
};

template <class Maker>
class StreamRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from the ten bytes "0123456789", so the size is 10 and the position 10.
    s = maker.Make();
    ASSERT_TRUE(s);
    ULONG n = 0;
    ASSERT_EQ(s->Write("0123456789", 10, &n), S_OK);
  }
  uint64_t Position() {
    ULARGE_INTEGER pos = 0;
    // A zero move from the current position only reports where the stream is.
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    return pos;
  }
  uint64_t Size() {
    STATSTG st{};
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize;
  }
  std::string ReadFrom(uint64_t pos) {
    EXPECT_EQ(s->Seek(static_cast<LARGE_INTEGER>(pos), STREAM_SEEK_SET, nullptr), S_OK);
    // Reads up to 64 bytes and trims the result to the count actually read, so a read at or past
    // the end gives an empty string.
    std::string out(64, '\0');
    ULONG got = 0;
    EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
  }

  Maker maker;
  ComPtr<IStream> s;
};

using Streams = ::testing::Types<GlobalMemoryStream, CompoundFileStream>;
TYPED_TEST_SUITE(StreamRules, Streams);

TYPED_TEST(StreamRules, SeeksFromEachOriginAndPastTheEnd) {
  // The cases run in order, each from where the last one left off: 3, then 3 - 2 = 1, 1 + 4 = 5,
  // 10 - 4 = 6, 10 + 5 = 15 past the end, and back to 0.
  struct {
    LARGE_INTEGER move;
    DWORD origin;
    uint64_t expected;
  } cases[] = {{3, STREAM_SEEK_SET, 3}, {-2, STREAM_SEEK_CUR, 1}, {4, STREAM_SEEK_CUR, 5},
               {-4, STREAM_SEEK_END, 6}, {5, STREAM_SEEK_END, 15}, {0, STREAM_SEEK_SET, 0}};
  for (const auto& c : cases) {
    ULARGE_INTEGER pos = 99;
    EXPECT_EQ(this->s->Seek(c.move, c.origin, &pos), S_OK) << c.move << " from " << c.origin;
    EXPECT_EQ(pos, c.expected) << c.move << " from " << c.origin;
  }
}

TYPED_TEST(StreamRules, RefusedSeeksLeaveThePosition) {
  ASSERT_EQ(this->s->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  // From position 4: moves before the start, a SET move to 2^32, an END move to 10 + 0xFFFFFFF6,
  // which is also 2^32, and origin 3, which is none of the three.
  struct {
    LARGE_INTEGER move;
    DWORD origin;
  } cases[] = {{-1, STREAM_SEEK_SET}, {-5, STREAM_SEEK_CUR}, {-11, STREAM_SEEK_END},
               {LARGE_INTEGER{1} << 32, STREAM_SEEK_SET}, {0xFFFFFFF6, STREAM_SEEK_END}, {0, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(this->s->Seek(c.move, c.origin, nullptr), STG_E_INVALIDFUNCTION) << c.move << " from " << c.origin;
    EXPECT_EQ(this->Position(), 4u);
  }
  EXPECT_EQ(this->s->Seek(0xFFFFFFFF, STREAM_SEEK_SET, nullptr), S_OK) << "the last position there is";
}

TYPED_TEST(StreamRules, PastTheEndReadsNothingAndWritesFillTheGapWithZeros) {
  // 12 is past the end at 10, so nothing is read. A write there leaves bytes 10 and 11 as zeros
  // and makes the size 14.
  EXPECT_EQ(this->ReadFrom(12), "");
  ASSERT_EQ(this->s->Seek(12, STREAM_SEEK_SET, nullptr), S_OK);
  ULONG n = 0;
  ASSERT_EQ(this->s->Write("ab", 2, &n), S_OK);
  EXPECT_EQ(this->Size(), 14u);
  EXPECT_EQ(this->ReadFrom(8), std::string("89\0\0ab", 6));
}

TYPED_TEST(StreamRules, SetSizeKeepsThePositionAndStopsAtFourGigabytes) {
  ASSERT_EQ(this->s->Seek(7, STREAM_SEEK_SET, nullptr), S_OK);
  // Shrinking to 4 keeps the position at 7, beyond the new end.
  ASSERT_EQ(this->s->SetSize(4), S_OK);
  EXPECT_EQ(this->Size(), 4u);
  EXPECT_EQ(this->Position(), 7u);
  EXPECT_EQ(this->ReadFrom(0), "0123");
  ASSERT_EQ(this->s->SetSize(20), S_OK);
  EXPECT_EQ(this->Size(), 20u);
  EXPECT_EQ(this->ReadFrom(0), "0123" + std::string(16, '\0'));

  // Growth past kMaxStreamSize is refused and leaves the size as it was.
  EXPECT_EQ(this->s->SetSize(kMaxStreamSize + 1), STG_E_MEDIUMFULL);
  EXPECT_EQ(this->Size(), 20u);
  ASSERT_EQ(this->s->Seek(kMaxStreamSize, STREAM_SEEK_SET, nullptr), S_OK);
  ULONG n = 7;
  // A write at the limit cannot fit even its first byte, so it fails, sets n to 0 and leaves the
  // size unchanged.
  EXPECT_EQ(this->s->Write("ab", 2, &n), STG_E_MEDIUMFULL);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(this->Size(), 20u);
}

}  // namespace
