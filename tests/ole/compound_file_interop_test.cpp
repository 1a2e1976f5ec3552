// Compound files against a peer reader (python3-olefile) and files of other writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ole/storage.h"
#include "support/compound_file_helpers.h"

namespace {

// Standard reflected CRC-32: start from all ones, use polynomial 0xEDB88320 and invert at the end.
// The term 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in without a branch.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The peer's listing format: "path<TAB>size<TAB>crc32".
std::string Listing(const TStreamMap& streams) {
  std::string out;
  char buf[32];
  for (const auto& [path, data] : streams) {
    // One line per stream: a tab, the decimal size, a tab, eight lowercase hex digits and a
    // newline. That is at most 1+20+1+8+1 = 31 characters plus the NUL, which is why buf is 32.
    // Lines follow the map's iteration order, so matching the peer also needs the same order of
    // paths.
    std::snprintf(buf, sizeof buf, "\t%zu\t%08x\n", data.size(), static_cast<unsigned>(Crc32(data)));
    out += path + buf;
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs the peer reader over Path; its listing, or "" with Status set on failure.
std::string PeerListing(const std::string& path, int& status) {
  // The path goes inside single quotes for the shell. stderr is merged into the output, so a
  // failing peer's message is what the ASSERT below prints.
  std::string cmd = "/usr/bin/python3 " KUV_TEST_DATA_DIR "/cfb/olefile_dump.py '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose yields the command's exit status. A failed popen gives -1, so the status check fails
  // either way.
  status = p ? pclose(p) : -1;
  return out;
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) >> 3);
  return s;
}

TEST(CompoundFileInterop, FilesWrittenHereOpenInThePeerReaderWithTheSameStreams) {
  // The files cover a stream small enough for the mini stream, a large stream next to a name
  // starting with \x05, an empty stream with nested storages, and an 8 MiB (8 << 20) stream.
  const std::vector<TStreamMap> files = {
      {{"Workbook", Pattern(3000, 1)}},  // in the mini stream
      {{"Workbook", Pattern(70000, 2)}, {"\x05SummaryInformation", Pattern(200, 3)}},
      {{"A", ""}, {"Dir/B", Pattern(4096, 4)}, {"Dir/C", Pattern(64, 5)}, {"Dir/Sub/D", Pattern(100000, 6)}},
      {{"Large", Pattern(8 << 20, 7)}},  // needs DIFAT sectors
  };
  int index = 0;
  for (const TStreamMap& streams : files) {
    std::string path = std::string(KUV_BUILD_DIR) + "/interop_" + std::to_string(index++) + ".cfb";
    std::ofstream(path, std::ios::binary) << BuildCompoundFile(streams);
    int status = 0;
    std::string listing = PeerListing(path, status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_EQ(listing, Listing(streams)) << path;
    // A failed ASSERT returns before this line, so the file of a failing case stays in the build
    // directory.
    std::remove(path.c_str());
  }
}

TEST(CompoundFileInterop, FilesOfAnotherWriterOpenHereWithThePeersBytes) {
  std::string path = KUV_TEST_DATA_DIR "/cfb/xlwt_book.xls";
  std::string image = ReadFile(path);
  ASSERT_FALSE(image.empty());
  TStreamMap streams;
  ASSERT_EQ(ReadCompoundStreams(image, streams), S_OK);
  ASSERT_EQ(streams.count("Workbook"), 1u);
  EXPECT_EQ(streams["Workbook"].substr(0, 2), std::string("\x09\x08", 2)) << "starts with a BOF record";
  int status = 0;
  std::string listing = PeerListing(path, status);
  ASSERT_EQ(status, 0) << listing;
  // This is the reverse of the first test: our reading of a file from another writer must give the
  // same listing as the peer's.
  EXPECT_EQ(Listing(streams), listing);
}

}  // namespace
