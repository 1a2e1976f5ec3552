// Text files as programs save them: UTF-8 with or without a byte-order mark, and UTF-16 with
// its mark, little- or big-endian (what spreadsheet programs save as "Unicode text").
#pragma once

#include <cstddef>
#include <string>

#include "rtl/types.h"

enum class TTextFileEncoding { Utf8, Utf16LE, Utf16BE };

// The encoding the first bytes of a file announce: UTF-16 when they are its byte-order mark
// (FF FE or FE FF), UTF-8 otherwise (with its mark EF BB BF or without).
TTextFileEncoding TextFileEncodingOf(const char* bytes, size_t size);

// The text of a file that begins with a UTF-16 byte-order mark, as UTF-8 without the mark.
// False, with Error saying what is wrong and where, for bytes that are no such text: no mark,
// an odd number of bytes, a surrogate without its other half, a NUL character (a clipboard
// text would end there and lose the rest).
bool Utf16FileToUtf8(const char* bytes, size_t size, String& text, std::string& error);
