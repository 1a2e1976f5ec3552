/*
 * Tests the compound file storage. BuildCompoundFile makes an image from a map of stream paths to
 * bytes, and ReadCompoundStreams parses one back, so many tests round-trip through that pair and
 * compare the maps with SameStreams. Other tests work through the COM interfaces: they lay an
 * ILockBytes over an HGLOBAL, open or create a root IStorage on it, work with its streams, and
 * check each HRESULT and the bytes left in the memory block. The flag passed to
 * CreateILockBytesOnHGlobal decides whether the block is freed on release, and several tests keep
 * it so they can read it after the storage is gone.
 */
#include "ole/storage.h"

#include <gtest/gtest.h>

#include "support/compound_file_helpers.h"
#include "support/ole_printers.h"

namespace {

// Both modes use exclusive sharing because the storage refuses a shared open, as the error cases
// below show.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Deterministic filler that varies with position and seed. i * 31 alone repeats every 256 bytes,
// and adding i / 251 breaks that period, so bytes read from the wrong offset do not match by
// chance.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return s;
}

::testing::AssertionResult SameStreams(const TStreamMap& expected, const TStreamMap& actual) {
  // The count is checked first, so an extra or missing stream is reported. Then every expected
  // path is checked; with equal counts, any unexpected path in actual implies a missing expected
  // one.
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "expected " << expected.size() << " streams, found "
                                         << actual.size();
  for (const auto& [path, data] : expected) {
    auto it = actual.find(path);
    if (it == actual.end()) return ::testing::AssertionFailure() << "stream " << path << " missing";
    // Both sizes are printed; when they are equal, the bytes differ in content.
    if (it->second != data)
      return ::testing::AssertionFailure() << "stream " << path << ": expected " << data.size()
                                           << " bytes, found " << it->second.size() << " differing";
  }
  return ::testing::AssertionSuccess();
}

TEST(Storage, StreamsOfEverySizeClassRoundTrip) {
  // Around the mini stream cutoff, sector sizes and mini sector sizes, nested storages.
  TStreamMap streams = {
      {"Empty", ""},
      {"One", "x"},
      {"Mini63", Pattern(63, 1)},
      {"Mini64", Pattern(64, 2)},
      {"Mini4095", Pattern(4095, 3)},
      {"Big4096", Pattern(4096, 4)},
      {"Big5000", Pattern(5000, 5)},
      {"Sub/Inner", Pattern(700, 6)},
      {"Sub/Deeper/Leaf", Pattern(70000, 7)},
      {"Sub/Deeper/Leaf2", Pattern(1, 8)},
  };
  std::string image = BuildCompoundFile(streams);
  // Every image is a whole number of 512-byte sectors, header included.
  EXPECT_EQ(image.size() % 512, 0u);
  TStreamMap back;
  ASSERT_EQ(HResultName(ReadCompoundStreams(image, back)), HResultName(S_OK));
  EXPECT_TRUE(SameStreams(streams, back));
}

TEST(Storage, ManyFatSectorsGoThroughTheDifat) {
  // 109 FAT sectors cover 109 * 128 sectors (about 7 MB); more needs DIFAT sectors.
  TStreamMap streams = {{"Large", Pattern(9 << 20, 9)}, {"Small", "abc"}};
  std::string image = BuildCompoundFile(streams);
  // Reads the header's FAT sector count at offset 0x2C and its DIFAT sector count at 0x48 straight
  // from the image.
  EXPECT_GT(*reinterpret_cast<const uint32_t*>(image.data() + 0x2C), 109u) << "FAT sector count";
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(image.data() + 0x48), 1u) << "DIFAT sector count";
  TStreamMap back;
  ASSERT_EQ(ReadCompoundStreams(image, back), S_OK);
  EXPECT_TRUE(SameStreams(streams, back));
}

TEST(Storage, ElementCallsAnswerWithThePlatformsErrors) {
  ComPtr<ILockBytes> bytes;
  // The flag 1 asks the lock bytes to free their memory block on release.
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, bytes.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), kCreate, 0, root.Put()), S_OK);
  ComPtr<IStream> s, s2;
  ASSERT_EQ(root->CreateStream(u"Data", kCreate, 0, 0, s.Put()), S_OK);
  struct Case {
    const char* name;
    HRESULT got;
    HRESULT expected;
  };
  // Each call runs while the array is built, in order, with s still holding Data open; none of
  // them gives s2 a stream.
  const Case cases[] = {
      {"missing stream", root->OpenStream(u"Nothing", nullptr, kRead, 0, s2.Put()), STG_E_FILENOTFOUND},
      {"open a stream already open", root->OpenStream(u"data", nullptr, kRead, 0, s2.Put()), STG_E_ACCESSDENIED},
      {"create an existing one without STGM_CREATE",
       root->CreateStream(u"Data", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s2.Put()), STG_E_FILEALREADYEXISTS},
      {"shared open", root->OpenStream(u"Data", nullptr, STGM_READ | STGM_SHARE_DENY_NONE, 0, s2.Put()),
       STG_E_INVALIDFLAG},
      {"name with a slash", root->CreateStream(u"a/b", kCreate, 0, 0, s2.Put()), STG_E_INVALIDNAME},
      {"name of 32 characters", root->CreateStream(u"0123456789012345678901234567890X", kCreate, 0, 0, s2.Put()),
       STG_E_INVALIDNAME},
      {"empty name", root->CreateStream(u"", kCreate, 0, 0, s2.Put()), STG_E_INVALIDNAME},
      {"stream opened as storage",
       [&] {
         ComPtr<IStorage> st;
         return root->OpenStorage(u"Data", nullptr, kRead, nullptr, 0, st.Put());
       }(),
       STG_E_FILENOTFOUND},
      {"destroy missing", root->DestroyElement(u"Nothing"), STG_E_FILENOTFOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(HResultName(c.got), HResultName(c.expected)) << c.name;
  // Every failing call left s2 empty.
  EXPECT_EQ(s2, nullptr);
}

TEST(Storage, ReadOnlyFilesRefuseWrites) {
  std::string image = BuildCompoundFile({{"Data", "abc"}});
  HGLOBAL mem = GlobalFromBytes(image);
  ComPtr<ILockBytes> bytes;
  // The block holds a complete image, and flag 1 frees it when the lock bytes are released.
  ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 1, bytes.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kRead, nullptr, 0, root.Put()), S_OK);
  ComPtr<IStream> s;
  // A storage opened for reading refuses write access to its streams even when asked for.
  EXPECT_EQ(root->OpenStream(u"Data", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, s.Put()),
            STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream(u"Data", nullptr, kRead, 0, s.Put()), S_OK);
  ULONG n = 0;
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"Data"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"New", kCreate, 0, 0, s.Put()), STG_E_ACCESSDENIED);
  // The root is released before the comparison, so a rewrite on release would show up in the
  // block.
  root = nullptr;
  EXPECT_EQ(GlobalBytes(mem), image) << "a read-only file is never rewritten";
}

TEST(Storage, DirectModeCompletesTheFileOnRelease) {
  // As a writer that releases the stream and the storage and only then takes the block.
  HGLOBAL mem = nullptr;
  {
    ComPtr<ILockBytes> bytes;
    // Flag 0 keeps the block alive after the lock bytes are released, so mem stays valid once the
    // scope ends.
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 0, bytes.Put()), S_OK);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), kCreate, 0, root.Put()), S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream(u"Workbook", kCreate, 0, 0, s.Put()), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write("BIFF", 4, &n), S_OK);
    // The handle is taken while the stream is still open and the storage uncommitted. Its bytes
    // are read only after the scope ends, so the test relies on release completing the file in
    // this same block.
    ASSERT_EQ(GetHGlobalFromILockBytes(bytes.get(), &mem), S_OK);
  }
  TStreamMap back;
  ASSERT_EQ(ReadCompoundStreams(GlobalBytes(mem), back), S_OK);
  EXPECT_TRUE(SameStreams({{"Workbook", "BIFF"}}, back));
  // GlobalFree returns null when it frees the block.
  EXPECT_EQ(GlobalFree(mem), nullptr) << "without delete-on-release the block stays the caller's";
}

TEST(Storage, StreamsAreReadInTheirFileAndKeptWhenItIsWrittenOver) {
  // B is read where it lies; growing A and committing writes the file over and moves B's
  // sectors, while B is open and half read.
  const std::string a = Pattern(9000, 11), b = Pattern(70000, 12), more = Pattern(20000, 13);
  std::string image = BuildCompoundFile({{"A", a}, {"B", b}});
  HGLOBAL mem = GlobalFromBytes(image);
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 1, bytes.Put()), S_OK);
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes.get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         nullptr, 0, root.Put()), S_OK);
    ComPtr<IStream> sb;
    ASSERT_EQ(root->OpenStream(u"B", nullptr, kRead, 0, sb.Put()), S_OK);
    std::string part(3000, '\0');
    ULONG got = 0;
    // Reading 3000 bytes from offset 1000 crosses the 512-byte sector boundaries from 1024 through
    // 3584.
    ASSERT_EQ(sb->Seek(1000, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(sb->Read(part.data(), 3000, &got), S_OK);
    EXPECT_EQ(part, b.substr(1000, 3000)) << "across sector boundaries";
    ComPtr<IStream> sa;
    ASSERT_EQ(root->OpenStream(u"A", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, sa.Put()), S_OK);
    ASSERT_EQ(sa->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(sa->Write(more.data(), static_cast<ULONG>(more.size()), &got), S_OK);
    // The commit rewrites the file in the block while sb is still open, and the next assert shows
    // that the bytes changed.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    ASSERT_NE(GlobalBytes(mem), image);
    std::string rest(b.size(), '\0');
    // sb continues from position 4000 after the rewrite. It asks for the full 70000 bytes, and got
    // reports the 66000 that remain.
    ASSERT_EQ(sb->Read(rest.data(), static_cast<ULONG>(rest.size()), &got), S_OK);
    EXPECT_EQ(rest.substr(0, got), b.substr(4000));
  }
  TStreamMap back;
  ASSERT_EQ(ReadCompoundStreams(GlobalBytes(mem), back), S_OK);
  // A keeps its grown contents and B its original bytes in the committed file.
  EXPECT_TRUE(SameStreams({{"A", a + more}, {"B", b}}, back));
}

TEST(Storage, TransactedFilesKeepTheirBytesUntilCommit) {
  std::string image = BuildCompoundFile({{"Data", "old"}});
  HGLOBAL mem = GlobalFromBytes(image);
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 1, bytes.Put()), S_OK);
  constexpr DWORD kTransacted = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kTransacted, nullptr, 0, root.Put()), S_OK);
    ASSERT_EQ(root->DestroyElement(u"Data"), S_OK);
    // In transacted mode the destroy exists only in the pending transaction, and Revert discards
    // it.
    ASSERT_EQ(root->Revert(), S_OK);
    ComPtr<IStream> s;
    EXPECT_EQ(root->OpenStream(u"Data", nullptr, kRead, 0, s.Put()), S_OK) << "revert brings it back";
    // The stream is released first, so the second destroy acts on an element no one holds open.
    s = nullptr;
    ASSERT_EQ(root->DestroyElement(u"Data"), S_OK);
  }
  EXPECT_EQ(GlobalBytes(mem), image) << "released without commit";
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kTransacted, nullptr, 0, root.Put()), S_OK);
    ASSERT_EQ(root->DestroyElement(u"Data"), S_OK);
    // This time the destroy is committed, so the rewritten file has no streams left.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  TStreamMap back;
  ASSERT_EQ(ReadCompoundStreams(GlobalBytes(mem), back), S_OK);
  EXPECT_TRUE(back.empty());
}

TEST(Storage, CopyToCopiesTheWholeTreeIntoAnotherFile) {
  TStreamMap streams = {{"A", "1"}, {"Dir/B", Pattern(5000, 1)}, {"Dir/Sub/C", "3"}};
  std::string image = BuildCompoundFile(streams);
  HGLOBAL src = GlobalFromBytes(image);
  ComPtr<ILockBytes> srcBytes, dstBytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(src, 1, srcBytes.Put()), S_OK);
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, dstBytes.Put()), S_OK);
  ComPtr<IStorage> from, to;
  ASSERT_EQ(StgOpenStorageOnILockBytes(srcBytes.get(), nullptr, kRead, nullptr, 0, from.Put()), S_OK);
  ASSERT_EQ(StgCreateDocfileOnILockBytes(dstBytes.get(), kCreate, 0, to.Put()), S_OK);
  // With an empty exclusion list CopyTo copies every stream and nested storage.
  ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, to.get()), S_OK);
  ASSERT_EQ(to->Commit(STGC_DEFAULT), S_OK);
  HGLOBAL dst = nullptr;
  ASSERT_EQ(GetHGlobalFromILockBytes(dstBytes.get(), &dst), S_OK);
  TStreamMap back;
  ASSERT_EQ(ReadCompoundStreams(GlobalBytes(dst), back), S_OK);
  EXPECT_TRUE(SameStreams(streams, back));

  ComPtr<IStorage> onlyStreams;
  ComPtr<ILockBytes> third;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, third.Put()), S_OK);
  ASSERT_EQ(StgCreateDocfileOnILockBytes(third.get(), kCreate, 0, onlyStreams.Put()), S_OK);
  ::IID storagesOut[] = {IStorage::IID};
  ASSERT_EQ(from->CopyTo(1, storagesOut, nullptr, onlyStreams.get()), S_OK);
  ASSERT_EQ(onlyStreams->Commit(STGC_DEFAULT), S_OK);
  ASSERT_EQ(GetHGlobalFromILockBytes(third.get(), &dst), S_OK);
  // back is reused, so the check expects ReadCompoundStreams to replace its contents rather than
  // add to them.
  ASSERT_EQ(ReadCompoundStreams(GlobalBytes(dst), back), S_OK);
  EXPECT_TRUE(SameStreams({{"A", "1"}}, back));
}

TEST(Storage, StreamSeekSetSizeAndStat) {
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, bytes.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), kCreate, 0, root.Put()), S_OK);
  ComPtr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"S", kCreate, 0, 0, s.Put()), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("0123456789", 10, &n), S_OK);
  ULARGE_INTEGER pos = 0;
  ASSERT_EQ(s->Seek(4, STREAM_SEEK_SET, &pos), S_OK);
  // Writing "xy" at 4 over "0123456789" gives "0123xy6789", and SetSize(8) then cuts it to
  // "0123xy67".
  ASSERT_EQ(s->Write("xy", 2, &n), S_OK);
  ASSERT_EQ(s->SetSize(8), S_OK);
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 8u);
  // From the end at 8, a move of -9 would land before 0, so the seek is refused.
  EXPECT_EQ(s->Seek(-9, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(Narrow(st.pwcsName), "S");
  // Stat with STATFLAG_DEFAULT allocates the name, which the caller frees with CoTaskMemFree.
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize, 8u);
  char buf[16] = {};
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "0123xy67");
  ASSERT_EQ(root->DestroyElement(u"S"), S_OK);
  EXPECT_EQ(s->Read(buf, 1, &n), STG_E_REVERTED) << "a destroyed stream is gone for its holders";
}

TEST(Storage, BytesThatAreNoCompoundFileAreRefused) {
  // Three kinds of bytes that are no storage: an empty block, bytes starting with another
  // signature, and 600 bytes of filler.
  for (std::string bytes : {std::string(), std::string("PK\x03\x04 not a compound file"), std::string(600, 'x')}) {
    HGLOBAL mem = GlobalFromBytes(bytes);
    ComPtr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 1, lb.Put()), S_OK);
    ComPtr<IStorage> st;
    // Opening refuses each of them with STG_E_FILEALREADYEXISTS; comparing through HResultName
    // prints names on failure.
    EXPECT_EQ(HResultName(StgOpenStorageOnILockBytes(lb.get(), nullptr, kRead, nullptr, 0, st.Put())),
              HResultName(STG_E_FILEALREADYEXISTS));
    EXPECT_EQ(st, nullptr);
    EXPECT_EQ(StgIsStorageILockBytes(lb.get()), S_FALSE);
    // Without STGM_CREATE, creating over existing bytes is refused, while an empty block may
    // become a new file.
    EXPECT_EQ(StgCreateDocfileOnILockBytes(lb.get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, st.Put()),
              bytes.empty() ? S_OK : STG_E_FILEALREADYEXISTS);
  }
}

TEST(Storage, LockBytesOwnTheirBlockOnlyWhenAsked) {
  size_t before = GlobalBlockCount();
  // A zero-size moveable block that the writes below grow.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 0);
  {
    ComPtr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 0, lb.Put()), S_OK);
    ULONG n = 0;
    // One byte written at offset 1000 grows the block to 1001 bytes.
    ASSERT_EQ(lb->WriteAt(1000, "z", 1, &n), S_OK);
    EXPECT_EQ(GlobalSize(mem), 1001u);
    char c = 0;
    // Five bytes are asked for at 1000, and only the one that exists comes back.
    ASSERT_EQ(lb->ReadAt(1000, &c, 5, &n), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(c, 'z');
  }
  // With flag 0, releasing the lock bytes left the block alive at its grown size.
  EXPECT_EQ(GlobalSize(mem), 1001u);
  {
    ComPtr<ILockBytes> lb;
    // With flag 1 the release frees the block, so the count is back where it began.
    ASSERT_EQ(CreateILockBytesOnHGlobal(mem, 1, lb.Put()), S_OK);
  }
  EXPECT_EQ(GlobalBlockCount(), before);
}

}  // namespace
