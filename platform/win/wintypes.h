// Basic scalar types of the platform's API, with the sizes they have there
// (LONG and DWORD are 32 bits even though long is 64 bits on this host).
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
