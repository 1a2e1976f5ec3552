// Basic types of the runtime library: the platform's integer names and its two string kinds.
#pragma once

#include <cstdint>
#include <string>

// An 8-bit string in the system ANSI code page (see rtl/codepage.h).
using String = std::string;
using AnsiString = std::string;
// A UTF-16 string, as the platform's wide strings and OLE strings hold.
using WideString = std::u16string;

using Integer = int32_t;
using Cardinal = uint32_t;
using Longint = int32_t;
using LongWord = uint32_t;
using Smallint = int16_t;
using Word = uint16_t;
using Byte = uint8_t;
using Int64 = int64_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;
// How a text sits in its space (one byte, as the library stores it).
enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
