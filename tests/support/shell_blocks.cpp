/*
 * Builds shell clipboard blocks byte by byte in the host's memory layout. It makes DROPFILES
 * headers followed by terminated name lists, item ID lists of file-system items, and CIDA offset
 * tables. U32Bytes copies a 32-bit value's bytes as stored.
 */
#include "support/shell_blocks.h"

#include <cstdint>

#include "shell/drop_files.h"
#include "shell/item_id_list.h"

namespace {

std::string Header(bool wide) {
  DROPFILES h{};
  // pFiles is the header size, so the names start right after the header.
  h.pFiles = sizeof(DROPFILES);
  h.fWide = wide ? TRUE : FALSE;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

}  // namespace

std::string MakeDropFiles(const std::vector<std::u16string>& names) {
  std::string block = Header(true);
  for (const std::u16string& name : names)
    block.append(reinterpret_cast<const char*>(name.c_str()), 2 * (name.size() + 1));
  // Each name carries its own 2-byte terminator, and this extra pair closes the list. {u"a"} gives
  // the header, then 'a' 0, 0 0, 0 0.
  block.append(2, '\0');
  return block;
}

std::string MakeDropFilesAnsi(const std::vector<std::string>& names) {
  std::string block = Header(false);
  for (const std::string& name : names) block.append(name.c_str(), name.size() + 1);
  // The 8-bit list works the same way with one-byte terminators.
  block += '\0';
  return block;
}

std::string MakeItemIDList(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& n : names) {
    // cb counts its own 2 bytes, the kind byte and the name, with no terminator: "ab" gives 5.
    const uint16_t cb = static_cast<uint16_t>(3 + n.size());
    bytes.append(reinterpret_cast<const char*>(&cb), 2);
    bytes += static_cast<char>(kFileSystemItem);
    bytes += n;
  }
  // A cb of zero ends the list.
  return bytes.append(2, '\0');
}

std::string MakeCida(const std::string& parent, const std::vector<std::string>& items) {
  std::string head = U32Bytes(static_cast<uint32_t>(items.size()));
  std::string body = parent;
  // Offsets are counted from the block start. The count and one offset each for the parent and
  // every item give 4*(n+2), so with two items the parent starts at 16.
  uint32_t offset = static_cast<uint32_t>(4 * (items.size() + 2));
  head += U32Bytes(offset);
  offset += static_cast<uint32_t>(parent.size());
  for (const std::string& item : items) {
    head += U32Bytes(offset);
    offset += static_cast<uint32_t>(item.size());
    body += item;
  }
  return head + body;
}

// The bytes are copied as they lie in memory.
std::string U32Bytes(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
