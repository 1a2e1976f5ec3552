/*
 * Reads and writes 128-byte directory entries, and builds and checks the red-black sibling trees
 * that order them. Names compare by length first, then unit by unit after upper-casing.
 * BuildSiblingTree colours a balanced tree so that it passes CheckSiblingTree, which walks the
 * tree in order while tracking black heights.
 */
#include "ole/cfb_directory.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "ole/cfb_sectors.h"
#include "rtl/little_endian.h"

namespace cfb {

namespace {

// Subtracts 32 from ASCII lower-case letters and from 0xE0 to 0xFE except 0xF7, maps 0xFF to 0x178
// and leaves every other unit as is.
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  return c;
}

}  // namespace

std::string ParseDirEntry(const unsigned char* p, bool version3, DirEntry& e) {
  uint16_t nameBytes = le::LoadU16(p + 0x40);
  e.type = p[0x42];
  e.color = p[0x43];
  e.left = le::LoadU32(p + 0x44);
  e.right = le::LoadU32(p + 0x48);
  e.child = le::LoadU32(p + 0x4C);
  e.clsid.D1 = le::LoadU32(p + 0x50);
  e.clsid.D2 = le::LoadU16(p + 0x54);
  e.clsid.D3 = le::LoadU16(p + 0x56);
  std::memcpy(e.clsid.D4, p + 0x58, 8);
  e.stateBits = le::LoadU32(p + 0x60);
  e.created = le::LoadU64(p + 0x64);
  e.modified = le::LoadU64(p + 0x6C);
  e.start = le::LoadU32(p + 0x74);
  e.size = le::LoadU64(p + 0x78);
  // Version 3 writers are known to leave garbage in the high half of the size.
  if (version3) e.size &= 0xFFFFFFFFu;
  e.name.clear();
  // An unused entry still has its fields read, but its name stays empty and neither its type nor
  // its name length is checked.
  if (e.type == kUnused) return std::string();
  if (e.type != kStorage && e.type != kStream && e.type != kRoot)
    return "object type " + std::to_string(e.type) + " (expected 0, 1, 2 or 5)";
  if (nameBytes > 64 || nameBytes % 2 != 0)
    return "name length " + std::to_string(nameBytes) + " (expected an even count up to 64)";
  // The length counts the terminator: 10 bytes give 4 units, and 0 gives none.
  size_t units = nameBytes ? nameBytes / 2 - 1 : 0;
  for (size_t i = 0; i < units; ++i) {
    char16_t c = le::LoadU16(p + 2 * i);
    // Some writers count the name short of its terminator; stop at the first zero.
    if (c == 0) break;
    e.name.push_back(c);
  }
  return std::string();
}

void SerializeDirEntry(const DirEntry& e, unsigned char* p) {
  std::memset(p, 0, kDirEntrySize);
  // Names are cut to 31 units; the zeroed buffer supplies the terminator. E.g. a 10-unit name
  // stores length 22.
  size_t units = std::min<size_t>(e.name.size(), 31);
  for (size_t i = 0; i < units; ++i) le::StoreU16(p + 2 * i, e.name[i]);
  le::StoreU16(p + 0x40, static_cast<uint16_t>(e.type == kUnused ? 0 : (units + 1) * 2));
  p[0x42] = e.type;
  p[0x43] = e.color;
  le::StoreU32(p + 0x44, e.left);
  le::StoreU32(p + 0x48, e.right);
  le::StoreU32(p + 0x4C, e.child);
  le::StoreU32(p + 0x50, e.clsid.D1);
  le::StoreU16(p + 0x54, e.clsid.D2);
  le::StoreU16(p + 0x56, e.clsid.D3);
  std::memcpy(p + 0x58, e.clsid.D4, 8);
  le::StoreU32(p + 0x60, e.stateBits);
  le::StoreU64(p + 0x64, e.created);
  le::StoreU64(p + 0x6C, e.modified);
  le::StoreU32(p + 0x74, e.start);
  le::StoreU64(p + 0x78, e.size);
}

int CompareNames(const std::u16string& a, const std::u16string& b) {
  // Length decides first, so "Z" orders before "AB".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperCase(a[i]), y = UpperCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

uint32_t BuildSiblingTree(std::vector<DirEntry>& entries, const std::vector<uint32_t>& indices) {
  if (indices.empty()) return kNoStream;
  // Splitting at the middle leaves every empty link at depth D or D + 1, where D is the depth
  // of the lowest level. Nodes on that level are red, all others black: every path then
  // passes D black nodes and no red node has a red parent.
  int lowest = 0;
  // Floor of log2 of the count: 5 entries give 2.
  for (size_t n = indices.size(); n > 1; n /= 2) ++lowest;
  std::function<uint32_t(size_t, size_t, int)> build = [&](size_t lo, size_t hi, int depth) {
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    DirEntry& e = entries[indices[mid]];
    e.left = build(lo, mid, depth + 1);
    e.right = build(mid + 1, hi, depth + 1);
    // Tracing 5 entries: entry 2 is the black root, 1 and 4 are black at depth 1, and 0 and 3 are
    // red at depth 2. The depth > 0 test keeps a lone entry's root black.
    e.color = (depth == lowest && depth > 0) ? kRed : kBlack;
    return indices[mid];
  };
  return build(0, indices.size(), 0);
}

std::string CheckSiblingTree(const std::vector<DirEntry>& entries, uint32_t root) {
  if (root == kNoStream) return std::string();
  if (root >= entries.size()) return "root index out of range";
  if (entries[root].color != kBlack) return "root is red";
  std::string error;
  // Seen catches cycles and shared nodes; previous holds the last name visited in order, so each
  // name must be strictly greater than it.
  std::vector<uint8_t> seen(entries.size());
  const std::u16string* previous = nullptr;
  // Returns the black height, or -1 after recording an error.
  std::function<int(uint32_t, bool)> walk = [&](uint32_t i, bool parentRed) -> int {
    // An empty link counts as one black node.
    if (i == kNoStream) return 1;
    if (i >= entries.size() || seen[i]) {
      error = "entry " + std::to_string(i) + " out of range or reached twice";
      return -1;
    }
    seen[i] = 1;
    const DirEntry& e = entries[i];
    bool red = e.color == kRed;
    if (red && parentRed) {
      error = "red entry " + std::to_string(i) + " has a red parent";
      return -1;
    }
    int l = walk(e.left, red);
    if (l < 0) return -1;
    if (previous && CompareNames(*previous, e.name) >= 0) {
      error = "entry " + std::to_string(i) + " is out of name order";
      return -1;
    }
    previous = &e.name;
    int r = walk(e.right, red);
    if (r < 0) return -1;
    if (l != r) {
      error = "black heights differ under entry " + std::to_string(i);
      return -1;
    }
    // Only black nodes add to the height passed up.
    return l + (red ? 0 : 1);
  };
  walk(root, false);
  return error;
}

}  // namespace cfb
