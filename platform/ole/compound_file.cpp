/*
 * Reads and writes compound files through an ILockBytes. ReadCompoundFile runs a fixed sequence
 * over one shared ReadState: header, FAT (located through the header and DIFAT sectors),
 * directory, mini stream and mini FAT, then a walk of the directory's sibling trees that builds a
 * TCompoundNode tree. Claim marks let a sector, mini sector or directory entry join only one
 * structure, so reuse or loops are reported as corruption. Small streams are copied into their
 * nodes at once; large ones keep only their checked sector chain, read on demand by ReadAt or
 * pulled into memory by Load. WriteCompoundFile loads every stream, flattens the tree, lays out a
 * 512-byte-sector file, builds all metadata in one buffer and then writes the large streams.
 */
#include "ole/compound_file.h"

#include <algorithm>
#include <cstring>

#include "ole/cfb_allocation_table.h"
#include "ole/cfb_sectors.h"
#include "ole/cfb_directory.h"
#include "ole/cfb_header.h"
#include "ole/ole_errors.h"
#include "rtl/little_endian.h"

using namespace cfb;

namespace {

constexpr uint32_t kMiniSectorSize = 64;

// Reads sectors of the file through its lock-bytes object; a last sector cut short by the
// writer reads as if padded with zeros, as readers of the format allow.
class SectorReader {
 public:
  SectorReader(ILockBytes* bytes, uint64_t fileSize, uint32_t sectorSize)
      : bytes_(bytes), fileSize_(fileSize), sectorSize_(sectorSize) {
    // Counts the sectors that follow the header's sector-sized block, rounding up. For example, a
    // 1300-byte file with 512-byte sectors has (1300 - 512 + 511) / 512 = 2 sectors, the second
    // one partial. The count is capped at kMaxRegSect so that no special sector number is a valid
    // index.
    uint64_t n = fileSize > sectorSize ? (fileSize - sectorSize + sectorSize - 1) / sectorSize : 0;
    count_ = static_cast<uint32_t>(std::min<uint64_t>(n, kMaxRegSect));
  }
  uint32_t Count() const { return count_; }
  uint32_t SectorSize() const { return sectorSize_; }

  // Reads N bytes from sector S at offset Within into Out (zeros beyond the file's end).
  HRESULT Read(uint32_t s, uint32_t within, void* out, uint32_t n) const {
    // Sector s starts (s + 1) sector sizes into the file, just past the header block; with
    // 512-byte sectors, sector 0 is at offset 512.
    uint64_t offset = (static_cast<uint64_t>(s) + 1) * sectorSize_ + within;
    ULONG got = 0;
    // The read is clipped at the end of the file. Whatever lies beyond it, even a whole sector, or
    // whatever ReadAt did not deliver, is zero-filled below.
    uint32_t avail = offset >= fileSize_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(n, fileSize_ - offset));
    if (avail) {
      HRESULT hr = bytes_->ReadAt(offset, out, avail, &got);
      if (FAILED(hr)) return hr;
    }
    if (got < n) std::memset(static_cast<char*>(out) + got, 0, n - got);
    return S_OK;
  }

 private:
  ILockBytes* bytes_;
  uint64_t fileSize_;
  uint32_t sectorSize_;
  uint32_t count_ = 0;
};

// Shared by every read step. claimed and miniClaimed mark the sectors already taken by some
// structure, and error holds the text of the corruption that stopped the read.
struct ReadState {
  Header header;
  SectorReader* sectors = nullptr;
  AllocationTable fat;
  AllocationTable miniFat;
  std::vector<uint8_t> claimed;      // per sector of the file
  std::vector<uint8_t> miniClaimed;  // per mini sector
  std::string miniStream;
  std::vector<DirEntry> entries;
  std::string error;
};

// Records the reason for ReadCompoundFile to pass out, and returns the single code used for
// structural damage.
HRESULT Corrupt(ReadState& st, std::string why) {
  st.error = std::move(why);
  return STG_E_DOCFILECORRUPT;
}

HRESULT ReadFat(ReadState& st) {
  const Header& h = st.header;
  SectorReader& sr = *st.sectors;
  // Each FAT sector is a file sector, so a count larger than the file is damage; this test also
  // bounds the DIFAT loop below.
  if (h.fatSectors > sr.Count())
    return Corrupt(st, "FAT has " + std::to_string(h.fatSectors) + " sectors but the file only " +
                           std::to_string(sr.Count()));
  std::vector<uint32_t> fatSectors;
  // The header lists up to 109 FAT sector numbers; any further ones come from the DIFAT chain.
  for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < h.fatSectors; ++i)
    fatSectors.push_back(h.difat[i]);
  // The last slot of a DIFAT sector links to the next DIFAT sector, so a 512-byte sector lists 127
  // FAT sectors.
  uint32_t entriesPerDifat = sr.SectorSize() / 4 - 1;
  uint32_t next = h.firstDifatSector;
  uint32_t difatRead = 0;
  std::vector<uint32_t> buf(sr.SectorSize() / 4);
  while (fatSectors.size() < h.fatSectors) {
    if (next >= sr.Count())
      return Corrupt(st, "DIFAT sector " + std::to_string(next) + " past end of file (expected < " +
                             std::to_string(sr.Count()) + ")");
    // A DIFAT sector that is already claimed, or more DIFAT sectors than the file holds, means the
    // chain loops or overlaps another structure.
    if (st.claimed[next] || difatRead >= sr.Count())
      return Corrupt(st, "DIFAT chain loops at sector " + std::to_string(next));
    st.claimed[next] = 1;
    ++difatRead;
    std::vector<unsigned char> raw(sr.SectorSize());
    HRESULT hr = sr.Read(next, 0, raw.data(), sr.SectorSize());
    if (FAILED(hr)) return hr;
    for (uint32_t i = 0; i < entriesPerDifat && fatSectors.size() < h.fatSectors; ++i)
      fatSectors.push_back(le::LoadU32(raw.data() + 4 * i));
    next = le::LoadU32(raw.data() + 4 * entriesPerDifat);
  }
  uint32_t perSector = sr.SectorSize() / 4;
  // The FAT is sized from the header's count, and every entry reads as free until its sector is
  // loaded; for example, 3 FAT sectors of 512 bytes give 384 entries.
  st.fat.entries.assign(static_cast<size_t>(h.fatSectors) * perSector, kFreeSect);
  std::vector<unsigned char> raw(sr.SectorSize());
  for (size_t k = 0; k < fatSectors.size(); ++k) {
    uint32_t s = fatSectors[k];
    if (s >= sr.Count())
      return Corrupt(st, "FAT sector " + std::to_string(s) + " past end of file (expected < " +
                             std::to_string(sr.Count()) + ")");
    // The claim marks catch a FAT sector that is listed twice, or one that is also a DIFAT sector.
    if (st.claimed[s]) return Corrupt(st, "FAT sector " + std::to_string(s) + " listed twice");
    st.claimed[s] = 1;
    HRESULT hr = sr.Read(s, 0, raw.data(), sr.SectorSize());
    if (FAILED(hr)) return hr;
    for (uint32_t i = 0; i < perSector; ++i) st.fat.entries[k * perSector + i] = le::LoadU32(raw.data() + 4 * i);
  }
  return S_OK;
}

// Reads the bytes of a chain of file sectors into Out (Size bytes).
template <class Buffer>
HRESULT ReadSectors(ReadState& st, const std::vector<uint32_t>& chain, uint64_t size, Buffer& out) {
  SectorReader& sr = *st.sectors;
  out.resize(size);
  uint64_t done = 0;
  size_t i = 0;
  // Each pass takes the longest run of consecutive sector numbers starting at i, reads it (capped
  // at the bytes still wanted) and moves past it. For example, chain 7, 8, 9, 12 is read as 7 to 9
  // in one pass, then 12.
  while (done < size) {
    // Consecutive sectors are read in one call.
    size_t j = i + 1;
    while (j < chain.size() && chain[j] == chain[j - 1] + 1) ++j;
    uint64_t runBytes = std::min<uint64_t>(static_cast<uint64_t>(j - i) * sr.SectorSize(), size - done);
    uint64_t at = 0;
    while (at < runBytes) {
      // Each run is read in pieces of at most 1 GiB so that the count fits in 32 bits.
      // sectorOffset picks the chain sector that holds at; one read may span the run's sectors
      // because they lie back to back in the file.
      uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(runBytes - at, 1u << 30));
      uint64_t sectorOffset = at / sr.SectorSize();
      HRESULT hr = sr.Read(chain[i + sectorOffset], static_cast<uint32_t>(at % sr.SectorSize()),
                           out.data() + done + at, step);
      if (FAILED(hr)) return hr;
      at += step;
    }
    done += runBytes;
    i = j;
  }
  return S_OK;
}

HRESULT ReadDirectory(ReadState& st) {
  SectorReader& sr = *st.sectors;
  std::vector<uint32_t> chain;
  // Chain gives an empty string on success and the reason otherwise; the directory's sectors are
  // claimed along with the others.
  std::string why = st.fat.Chain(st.header.firstDirectorySector, nullptr, sr.Count(), st.claimed,
                                 chain, "directory");
  if (!why.empty()) return Corrupt(st, why);
  // Entry 0 must exist and be the root, because later steps index it without checking.
  if (chain.empty()) return Corrupt(st, "directory is empty (expected a root entry)");
  std::string raw;
  HRESULT hr = ReadSectors(st, chain, static_cast<uint64_t>(chain.size()) * sr.SectorSize(), raw);
  if (FAILED(hr)) return hr;
  // The count comes from the chain's full length, so unused trailing entries are parsed as well.
  size_t n = raw.size() / kDirEntrySize;
  st.entries.resize(n);
  for (size_t i = 0; i < n; ++i) {
    why = ParseDirEntry(reinterpret_cast<const unsigned char*>(raw.data()) + i * kDirEntrySize,
                        st.header.majorVersion == 3, st.entries[i]);
    if (!why.empty()) return Corrupt(st, "directory entry " + std::to_string(i) + ": " + why);
  }
  if (st.entries[0].type != kRoot)
    return Corrupt(st, "directory entry 0 has type " + std::to_string(st.entries[0].type) +
                           " (expected the root, 5)");
  return S_OK;
}

HRESULT ReadMiniStream(ReadState& st) {
  SectorReader& sr = *st.sectors;
  const DirEntry& root = st.entries[0];
  // A root size of zero means there is no mini stream, and the mini stream and mini FAT stay
  // empty.
  if (root.size == 0) return S_OK;
  // Checked before the chain is walked: with 512-byte sectors, a root size of 1000 needs 2
  // sectors, and a size no file could hold is rejected at once.
  uint64_t needed = (root.size + sr.SectorSize() - 1) / sr.SectorSize();
  if (needed > sr.Count())
    return Corrupt(st, "mini stream of " + std::to_string(root.size) + " bytes is larger than the file");
  std::vector<uint32_t> chain;
  std::string why = st.fat.Chain(root.start, &needed, sr.Count(), st.claimed, chain, "mini stream");
  if (!why.empty()) return Corrupt(st, why);
  HRESULT hr = ReadSectors(st, chain, root.size, st.miniStream);
  if (FAILED(hr)) return hr;
  // The mini FAT: its header count is advisory, its chain is what counts.
  std::vector<uint32_t> miniFatChain;
  // The mini FAT is read only when the header names both a start and a nonzero count; otherwise
  // its chain stays empty and so does the table.
  if (st.header.firstMiniFatSector != kEndOfChain && st.header.miniFatSectors != 0) {
    why = st.fat.Chain(st.header.firstMiniFatSector, nullptr, sr.Count(), st.claimed, miniFatChain,
                       "mini FAT");
    if (!why.empty()) return Corrupt(st, why);
  }
  std::string raw;
  hr = ReadSectors(st, miniFatChain, static_cast<uint64_t>(miniFatChain.size()) * sr.SectorSize(), raw);
  if (FAILED(hr)) return hr;
  // Four bytes per entry, so one 512-byte sector holds 128 mini sector links.
  st.miniFat.entries.resize(raw.size() / 4);
  for (size_t i = 0; i < st.miniFat.entries.size(); ++i)
    st.miniFat.entries[i] = le::LoadU32(reinterpret_cast<const unsigned char*>(raw.data()) + 4 * i);
  // A last mini sector cut short by the stream's size reads as zeros.
  size_t miniSectors = (st.miniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize;
  // Padding to whole 64-byte mini sectors lets every mini sector be copied in full. For example,
  // 130 bytes become 192 in 3 mini sectors.
  st.miniStream.resize(miniSectors * kMiniSectorSize, '\0');
  st.miniClaimed.assign(miniSectors, 0);
  return S_OK;
}

HRESULT ReadStreamData(ReadState& st, ILockBytes* bytes, uint64_t fileSize, uint32_t index,
                       TCompoundNode& node) {
  const DirEntry& e = st.entries[index];
  TByteBuffer& out = node.data;
  out.clear();
  if (e.size == 0) return S_OK;
  SectorReader& sr = *st.sectors;
  std::vector<uint32_t> chain;
  std::string what = "stream entry " + std::to_string(index);
  // Streams below the cutoff live in the mini stream. With a cutoff of 4096, a 4095-byte stream is
  // a mini stream and a 4096-byte one is not.
  if (e.size < st.header.miniStreamCutoff) {
    uint64_t needed = (e.size + kMiniSectorSize - 1) / kMiniSectorSize;
    // The mini chain is checked against the number of mini sectors and the miniClaimed marks.
    std::string why = st.miniFat.Chain(e.start, &needed, static_cast<uint32_t>(st.miniClaimed.size()),
                                       st.miniClaimed, chain, what.c_str());
    if (!why.empty()) return Corrupt(st, why);
    out.resize(e.size);
    for (size_t k = 0; k < chain.size(); ++k) {
      // The last mini sector copies only the bytes left: a 100-byte stream copies 64 bytes, then
      // 36.
      size_t n = std::min<uint64_t>(kMiniSectorSize, e.size - k * kMiniSectorSize);
      std::memcpy(out.data() + k * kMiniSectorSize,
                  st.miniStream.data() + static_cast<size_t>(chain[k]) * kMiniSectorSize, n);
    }
    return S_OK;
  }
  uint64_t needed = (e.size + sr.SectorSize() - 1) / sr.SectorSize();
  // Rejects an impossible size before the chain is walked.
  if (needed > sr.Count())
    return Corrupt(st, what + " of " + std::to_string(e.size) + " bytes is larger than the file");
  std::string why = st.fat.Chain(e.start, &needed, sr.Count(), st.claimed, chain, what.c_str());
  if (!why.empty()) return Corrupt(st, why);
  // Checked now, read when asked for.
  node.sectors = std::make_unique<TStreamSectors>();
  node.sectors->bytes = bytes;
  node.sectors->fileSize = fileSize;
  node.sectors->sectorSize = sr.SectorSize();
  node.sectors->chain = std::move(chain);
  node.sectors->size = e.size;
  return S_OK;
}

// Collects the entries of one sibling tree in name order, checking each link.
HRESULT CollectSiblings(ReadState& st, uint32_t top, std::vector<uint8_t>& seen,
                        std::vector<uint32_t>& out) {
  // In-order walk with an explicit stack: left subtree, then the entry, then its right subtree.
  // seen is shared across the whole directory, so an entry reached from two places fails the read.
  std::vector<uint32_t> stack;
  uint32_t i = top;
  while (i != kNoStream || !stack.empty()) {
    while (i != kNoStream) {
      if (i >= st.entries.size())
        return Corrupt(st, "directory link to entry " + std::to_string(i) + " (expected < " +
                               std::to_string(st.entries.size()) + ")");
      if (seen[i]) return Corrupt(st, "directory entry " + std::to_string(i) + " reached twice");
      seen[i] = 1;
      const DirEntry& e = st.entries[i];
      // Only storages and streams may sit below the root; a second root or an unused entry inside
      // a tree is damage.
      if (e.type != kStorage && e.type != kStream)
        return Corrupt(st, "directory entry " + std::to_string(i) + " of type " +
                               std::to_string(e.type) + " inside the tree (expected 1 or 2)");
      stack.push_back(i);
      i = e.left;
    }
    i = stack.back();
    stack.pop_back();
    out.push_back(i);
    i = st.entries[i].right;
  }
  return S_OK;
}

std::shared_ptr<TCompoundNode> NodeFromEntry(const DirEntry& e) {
  auto node = std::make_shared<TCompoundNode>();
  node->name = e.name;
  node->isStorage = e.type != kStream;
  node->clsid = e.clsid;
  node->stateBits = e.stateBits;
  node->created = e.created;
  node->modified = e.modified;
  return node;
}

// Storages wait on the pending stack, so the tree is built depth first without recursion. Each
// storage's children are appended in link order and sorted at the end.
HRESULT BuildTree(ReadState& st, ILockBytes* bytes, uint64_t fileSize, std::shared_ptr<TCompoundNode>& root) {
  root = NodeFromEntry(st.entries[0]);
  std::vector<uint8_t> seen(st.entries.size());
  // The root is marked as seen so that no link can lead back to it.
  seen[0] = 1;
  std::vector<std::pair<TCompoundNode*, uint32_t>> pending = {{root.get(), st.entries[0].child}};
  while (!pending.empty()) {
    auto [storage, child] = pending.back();
    pending.pop_back();
    std::vector<uint32_t> kids;
    HRESULT hr = CollectSiblings(st, child, seen, kids);
    if (FAILED(hr)) return hr;
    for (uint32_t k : kids) {
      auto node = NodeFromEntry(st.entries[k]);
      if (node->isStorage) {
        // The raw pointer stays valid after the move, because the node lives on, owned by its
        // parent's children.
        pending.push_back({node.get(), st.entries[k].child});
      } else {
        hr = ReadStreamData(st, bytes, fileSize, k, *node);
        if (FAILED(hr)) return hr;
      }
      storage->children.push_back(std::move(node));
    }
    // Files from other writers may keep siblings out of order; lookups need the order.
    std::stable_sort(storage->children.begin(), storage->children.end(),
                     [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
  }
  return S_OK;
}

}  // namespace

HRESULT ReadCompoundFile(ILockBytes* bytes, std::shared_ptr<TCompoundNode>& root, std::string* detail) {
  root.reset();
  if (!bytes) return STG_E_INVALIDPOINTER;
  STATSTG stat;
  HRESULT hr = bytes->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  ReadState st;
  unsigned char head[kHeaderSize];
  ULONG got = 0;
  // A file shorter than a header is not read: got stays 0, and ParseHeader returns at its size
  // check without touching head.
  if (stat.cbSize >= kHeaderSize) {
    hr = bytes->ReadAt(0, head, kHeaderSize, &got);
    if (FAILED(hr)) return hr;
  }
  bool notCompound = false;
  std::string why = ParseHeader(head, got, st.header, notCompound);
  if (!why.empty()) {
    if (detail) *detail = why;
    // A file that is not a compound file gives STG_E_FILEALREADYEXISTS, a later major version
    // gives STG_E_OLDDLL, and any other header fault gives STG_E_INVALIDHEADER.
    if (notCompound) return STG_E_FILEALREADYEXISTS;
    return st.header.majorVersion > 4 ? STG_E_OLDDLL : STG_E_INVALIDHEADER;
  }
  SectorReader sectors(bytes, stat.cbSize, st.header.SectorSize());
  st.sectors = &sectors;
  // One claim mark per file sector, shared by the FAT, DIFAT, directory, mini stream, mini FAT and
  // large stream chains.
  st.claimed.assign(sectors.Count(), 0);
  // The order matters: the directory needs the FAT, the mini stream needs the root entry, and the
  // tree needs all of them.
  hr = ReadFat(st);
  if (SUCCEEDED(hr)) hr = ReadDirectory(st);
  if (SUCCEEDED(hr)) hr = ReadMiniStream(st);
  if (SUCCEEDED(hr)) hr = BuildTree(st, bytes, stat.cbSize, root);
  if (FAILED(hr)) {
    // On failure no partial tree is handed back.
    root.reset();
    if (detail) *detail = st.error;
    return hr;
  }
  return S_OK;
}

HRESULT TCompoundNode::ReadAt(uint64_t pos, void* out, ULONG count, ULONG* read) const {
  if (read) *read = 0;
  const uint64_t size = Size();
  // Reads are clipped to the stream's size, and a position past the end gives S_OK with 0 bytes
  // read.
  const ULONG n = pos < size ? static_cast<ULONG>(std::min<uint64_t>(count, size - pos)) : 0;
  if (!n) return S_OK;
  if (!sectors) {
    std::memcpy(out, data.data() + pos, n);
    if (read) *read = n;
    return S_OK;
  }
  // Each run of consecutive sectors is read in one call; a last sector cut short by the writer
  // reads as if padded with zeros.
  const TStreamSectors& f = *sectors;
  const uint64_t ss = f.sectorSize;
  char* to = static_cast<char*>(out);
  uint64_t at = pos;
  uint64_t left = n;
  while (left) {
    // k is the chain index of the sector holding at. The run grows while the next sector follows
    // on and the wanted bytes reach into it. For example, with 512-byte sectors, chain 4, 5, 9,
    // pos 300 and count 900: sectors 4 and 5 give 724 bytes from offset 5 × 512 + 300 = 2860, then
    // sector 9 gives the last 176.
    const size_t k = static_cast<size_t>(at / ss);
    const uint64_t within = at % ss;
    size_t j = k + 1;
    while (j < f.chain.size() && (j - k) * ss < within + left && f.chain[j] == f.chain[j - 1] + 1) ++j;
    const ULONG step = static_cast<ULONG>(std::min<uint64_t>(left, (j - k) * ss - within));
    const uint64_t offset = (static_cast<uint64_t>(f.chain[k]) + 1) * ss + within;
    // Bytes past the end of the file are zero-filled, as in SectorReader::Read.
    const ULONG avail = offset >= f.fileSize ? 0 : static_cast<ULONG>(std::min<uint64_t>(step, f.fileSize - offset));
    ULONG got = 0;
    if (avail) {
      HRESULT hr = f.bytes->ReadAt(offset, to, avail, &got);
      if (FAILED(hr)) return hr;
    }
    if (got < step) std::memset(to + got, 0, step - got);
    to += step;
    at += step;
    left -= step;
  }
  if (read) *read = n;
  return S_OK;
}

// Reads a large stream whole through ReadAt in pieces of at most 1 GiB, moves it into data, and
// then drops sectors so that later reads use memory. If a read fails, the node keeps its sectors
// and its data is unchanged.
HRESULT TCompoundNode::Load() {
  if (!sectors) return S_OK;
  TByteBuffer loaded;
  try {
    loaded.resize(sectors->size);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  for (uint64_t done = 0; done < loaded.size();) {
    ULONG got = 0;
    HRESULT hr = ReadAt(done, loaded.data() + done,
                        static_cast<ULONG>(std::min<uint64_t>(loaded.size() - done, 1u << 30)), &got);
    if (FAILED(hr)) return hr;
    done += got;
  }
  data = std::move(loaded);
  sectors.reset();
  return S_OK;
}

namespace {

// Brings every stream of the tree into memory, before the file they lie in is written over.
HRESULT LoadStreams(TCompoundNode& node) {
  // After the first failure the remaining nodes are not loaded, and that failure is returned.
  HRESULT hr = node.Load();
  for (auto& c : node.children)
    if (SUCCEEDED(hr)) hr = LoadStreams(*c);
  return hr;
}

// streamData points into the nodes' own buffers, so the tree must stay unchanged while the layout
// is in use.
struct Layout {
  std::vector<DirEntry> entries;
  std::vector<const TByteBuffer*> streamData;  // per entry, for streams
};

// Flattens the tree into directory entries: each storage's children get consecutive
// indices and are linked into their red-black tree.
void Flatten(const TCompoundNode& root, Layout& out) {
  // The root is always named "Root Entry", whatever the node's name. Storages are handled breadth
  // first: each storage's children take the next consecutive indices, and the storage's child link
  // is the tree built from those children sorted by name.
  DirEntry r;
  r.name = u"Root Entry";
  r.type = kRoot;
  r.clsid = root.clsid;
  r.stateBits = root.stateBits;
  r.modified = root.modified;
  out.entries.push_back(r);
  out.streamData.push_back(nullptr);
  std::vector<std::pair<const TCompoundNode*, uint32_t>> pending = {{&root, 0}};
  for (size_t p = 0; p < pending.size(); ++p) {
    auto [node, index] = pending[p];
    std::vector<uint32_t> kids;
    for (const auto& c : node->children) {
      DirEntry e;
      e.name = c->name;
      e.type = c->isStorage ? kStorage : kStream;
      e.clsid = c->clsid;
      e.stateBits = c->stateBits;
      e.created = c->created;
      e.modified = c->modified;
      e.size = c->isStorage ? 0 : c->data.size();
      uint32_t k = static_cast<uint32_t>(out.entries.size());
      out.entries.push_back(e);
      out.streamData.push_back(c->isStorage ? nullptr : &c->data);
      kids.push_back(k);
      if (c->isStorage) pending.push_back({c.get(), k});
    }
    std::sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
      return CompareNames(out.entries[a].name, out.entries[b].name) < 0;
    });
    out.entries[index].child = BuildSiblingTree(out.entries, kids);
  }
}

// Rounds up: 600 bytes in 512-byte sectors gives 2, and 0 bytes gives 0.
uint32_t SectorsFor(uint64_t bytes, uint32_t sectorSize) {
  return static_cast<uint32_t>((bytes + sectorSize - 1) / sectorSize);
}

}  // namespace

HRESULT WriteCompoundFile(TCompoundNode& root, ILockBytes* bytes) {
  if (!bytes) return STG_E_INVALIDPOINTER;
  HRESULT loaded = LoadStreams(root);
  if (FAILED(loaded)) return loaded;
  // The file is always written as version 3 with 512-byte sectors, which are the Header defaults.
  constexpr uint32_t ss = 512;
  constexpr uint32_t perFat = ss / 4;
  Layout layout;
  Flatten(root, layout);
  // Version 3 sizes are 32-bit.
  for (size_t i = 0; i < layout.entries.size(); ++i)
    if (layout.entries[i].size > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;

  // Mini stream: every stream under the cutoff, each padded to whole mini sectors.
  AllocationTable miniFat;
  uint32_t miniSectors = 0;
  std::vector<uint32_t> bigStreams;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    DirEntry& e = layout.entries[i];
    if (e.type != kStream) continue;
    // Empty streams own no sectors.
    if (e.size == 0) {
      e.start = kEndOfChain;
    } else if (e.size < 4096) {
      uint32_t n = SectorsFor(e.size, kMiniSectorSize);
      e.start = miniSectors;
      miniFat.AddRun(miniSectors, n);
      miniSectors += n;
    } else {
      bigStreams.push_back(static_cast<uint32_t>(i));
    }
  }
  uint64_t miniStreamSize = static_cast<uint64_t>(miniSectors) * kMiniSectorSize;
  uint32_t dirSectors = SectorsFor(layout.entries.size() * kDirEntrySize, ss);
  uint32_t miniFatSectors = SectorsFor(static_cast<uint64_t>(miniSectors) * 4, ss);
  uint32_t miniStreamSectors = SectorsFor(miniStreamSize, ss);
  uint64_t dataSectors = static_cast<uint64_t>(dirSectors) + miniFatSectors + miniStreamSectors;
  for (uint32_t i : bigStreams) dataSectors += SectorsFor(layout.entries[i].size, ss);
  // FAT and DIFAT sectors must also describe themselves.
  uint64_t fatSectors = 0, difatSectors = 0;
  // The FAT must cover every sector, including its own sectors and the DIFAT sectors, and the
  // DIFAT count depends on the FAT count, so both are recomputed until they stop changing. For
  // example, 1000 data sectors need 8 FAT sectors; 1008 sectors still need 8, with no DIFAT.
  while (true) {
    uint64_t total = dataSectors + fatSectors + difatSectors;
    uint64_t needFat = (total + perFat - 1) / perFat;
    // Past the 109 entries in the header, each DIFAT sector lists 127 more, so 110 FAT sectors
    // need 1 DIFAT sector.
    uint64_t needDifat = needFat > kHeaderDifatEntries ? (needFat - kHeaderDifatEntries + perFat - 2) / (perFat - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
  // Every sector number must stay a regular one.
  if (totalSectors > kMaxRegSect) return STG_E_DOCFILETOOLARGE;

  // Sector order: FAT, DIFAT, directory, mini FAT, mini stream, the large streams.
  AllocationTable fat;
  uint32_t next = 0;
  // Numbers are handed out in order, so FAT sector k is file sector k; the header and DIFAT lists
  // below rely on this.
  for (uint64_t i = 0; i < fatSectors; ++i) fat.Mark(next++, kFatSect);
  uint32_t firstDifat = difatSectors ? next : kEndOfChain;
  for (uint64_t i = 0; i < difatSectors; ++i) fat.Mark(next++, kDifSect);
  uint32_t firstDir = next;
  fat.AddRun(next, dirSectors);
  next += dirSectors;
  uint32_t firstMiniFat = miniFatSectors ? next : kEndOfChain;
  fat.AddRun(next, miniFatSectors);
  next += miniFatSectors;
  DirEntry& rootEntry = layout.entries[0];
  // The root entry's start and size describe the mini stream.
  rootEntry.start = miniStreamSectors ? next : kEndOfChain;
  rootEntry.size = miniStreamSize;
  fat.AddRun(next, miniStreamSectors);
  next += miniStreamSectors;
  // Everything before the large streams goes into the meta buffer, and metaSectors counts those
  // sectors.
  uint32_t metaSectors = next;
  for (uint32_t i : bigStreams) {
    uint32_t n = SectorsFor(layout.entries[i].size, ss);
    layout.entries[i].start = next;
    fat.AddRun(next, n);
    next += n;
  }
  // Entries past the last used sector stay free, filling out whole FAT sectors.
  fat.entries.resize(fatSectors * perFat, kFreeSect);

  Header h;
  h.fatSectors = static_cast<uint32_t>(fatSectors);
  h.firstDirectorySector = firstDir;
  h.firstMiniFatSector = firstMiniFat;
  h.miniFatSectors = miniFatSectors;
  h.firstDifatSector = firstDifat;
  h.difatSectors = static_cast<uint32_t>(difatSectors);
  for (int i = 0; i < kHeaderDifatEntries; ++i)
    h.difat[i] = static_cast<uint64_t>(i) < fatSectors ? static_cast<uint32_t>(i) : kFreeSect;

  // Header and every sector before the large streams are built in one buffer.
  std::string meta(kHeaderSize + static_cast<size_t>(metaSectors) * ss, '\0');
  auto* m = reinterpret_cast<unsigned char*>(meta.data());
  SerializeHeader(h, m);
  auto sectorAt = [&](uint64_t s) { return m + kHeaderSize + s * ss; };
  // FAT entry i goes into FAT sector i / 128, which is file sector i / 128.
  for (size_t i = 0; i < fat.entries.size(); ++i) le::StoreU32(sectorAt(i / perFat) + 4 * (i % perFat), fat.entries[i]);
  for (uint64_t d = 0; d < difatSectors; ++d) {
    unsigned char* p = sectorAt(fatSectors + d);
    for (uint32_t k = 0; k < perFat - 1; ++k) {
      uint64_t fatIndex = kHeaderDifatEntries + d * (perFat - 1) + k;
      le::StoreU32(p + 4 * k, fatIndex < fatSectors ? static_cast<uint32_t>(fatIndex) : kFreeSect);
    }
    // The last slot links to the next DIFAT sector, and the final DIFAT sector ends the chain.
    le::StoreU32(p + 4 * (perFat - 1), d + 1 < difatSectors ? static_cast<uint32_t>(fatSectors + d + 1) : kEndOfChain);
  }
  // Directory sectors are filled to the end, with default entries after the real ones.
  for (uint32_t i = 0; i < dirSectors * (ss / kDirEntrySize); ++i) {
    DirEntry unused;
    SerializeDirEntry(i < layout.entries.size() ? layout.entries[i] : unused,
                      sectorAt(firstDir) + i * kDirEntrySize);
  }
  // With no mini FAT sectors the table shrinks to nothing, so the loop never uses the end-of-chain
  // start.
  miniFat.entries.resize(static_cast<size_t>(miniFatSectors) * perFat, kFreeSect);
  for (size_t i = 0; i < miniFat.entries.size(); ++i)
    le::StoreU32(sectorAt(firstMiniFat) + 4 * i, miniFat.entries[i]);
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    const DirEntry& e = layout.entries[i];
    // Only small streams are copied here, so rootEntry.start is used only when a mini stream
    // exists.
    if (e.type == kStream && e.size > 0 && e.size < 4096)
      std::memcpy(sectorAt(rootEntry.start) + static_cast<size_t>(e.start) * kMiniSectorSize,
                  layout.streamData[i]->data(), e.size);
  }

  // The file is sized first, to the header plus every sector, and then the metadata is written in
  // one call.
  uint64_t fileSize = kHeaderSize + totalSectors * ss;
  HRESULT hr = bytes->SetSize(fileSize);
  if (FAILED(hr)) return hr;
  ULONG written = 0;
  hr = bytes->WriteAt(0, meta.data(), static_cast<ULONG>(meta.size()), &written);
  if (FAILED(hr)) return hr;
  static const char kZeros[ss] = {};
  for (uint32_t i : bigStreams) {
    const DirEntry& e = layout.entries[i];
    const TByteBuffer& data = *layout.streamData[i];
    uint64_t at = kHeaderSize + static_cast<uint64_t>(e.start) * ss;
    // The earlier size check keeps each stream's length within the 32-bit count.
    hr = bytes->WriteAt(at, data.data(), static_cast<ULONG>(data.size()), &written);
    if (FAILED(hr)) return hr;
    uint32_t tail = static_cast<uint32_t>(data.size() % ss);
    if (tail) {
      // Pads the last sector of a stream with zeros up to the sector's end.
      hr = bytes->WriteAt(at + data.size(), kZeros, ss - tail, &written);
      if (FAILED(hr)) return hr;
    }
  }
  return bytes->Flush();
}

// Linear search that matches names through CompareNames, the same comparison the sort uses.
std::shared_ptr<TCompoundNode> FindChild(const TCompoundNode& storage, const WideString& name) {
  for (const auto& c : storage.children)
    if (CompareNames(c->name, name) == 0) return c;
  return nullptr;
}

// Keeps the children sorted by CompareNames. lower_bound places a name equal to an existing one
// before it, and no duplicate check is made here.
void InsertChild(TCompoundNode& storage, std::shared_ptr<TCompoundNode> child) {
  auto at = std::lower_bound(storage.children.begin(), storage.children.end(), child,
                             [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
  storage.children.insert(at, std::move(child));
}
