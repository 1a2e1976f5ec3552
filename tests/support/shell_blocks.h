// Blocks of the shell's formats built byte by byte for tests: file lists (DROPFILES), item ID
// lists of file-system items, and item-list arrays (CIDA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A DROPFILES block of the given names: wide (UTF-16) or 8-bit as they are.
std::string MakeDropFiles(const std::vector<std::u16string>& names);
std::string MakeDropFilesAnsi(const std::vector<std::string>& names);
// An item ID list of file-system items, one per name (UTF-8), with its terminator.
std::string MakeItemIDList(const std::vector<std::string>& names);
// A CIDA of a parent list and item lists, laid out back to back after the offsets.
std::string MakeCida(const std::string& parent, const std::vector<std::string>& items);
// Four little-endian bytes.
std::string U32Bytes(uint32_t value);
