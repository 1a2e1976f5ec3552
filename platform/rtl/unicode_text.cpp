/*
 * Detects a text file's encoding from its byte-order mark and turns UTF-16 text with such a mark
 * into UTF-8. Utf16FileToUtf8 checks the mark, builds 16-bit units in the mark's byte order, then
 * decodes them one code point at a time, stopping at the first bad one.
 */
#include "rtl/unicode_text.h"

#include "rtl/codepage.h"

TTextFileEncoding TextFileEncodingOf(const char* bytes, size_t size) {
  if (size >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return TTextFileEncoding::Utf16LE;
    if (b0 == 0xFE && b1 == 0xFF) return TTextFileEncoding::Utf16BE;
  }
  return TTextFileEncoding::Utf8;
}

bool Utf16FileToUtf8(const char* bytes, size_t size, String& text, std::string& error) {
  text.clear();
  const TTextFileEncoding encoding = TextFileEncodingOf(bytes, size);
  if (encoding == TTextFileEncoding::Utf8) {
    error = "no UTF-16 byte order mark";
    return false;
  }
  if (size % 2 != 0) {
    error = "UTF-16 text of an odd number of bytes (" + std::to_string(size) + ")";
    return false;
  }
  const bool little = encoding == TTextFileEncoding::Utf16LE;
  // The two-byte mark is not text: a size of 6 gives 2 units, read from bytes 2 to 5.
  const size_t units = size / 2 - 1;
  std::u16string wide(units, u'\0');
  for (size_t k = 0; k < units; ++k) {
    // With the mark FF FE, the bytes 41 00 become the unit 0x0041.
    const auto lo = static_cast<unsigned char>(bytes[2 + 2 * k + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(bytes[2 + 2 * k + (little ? 1 : 0)]);
    wide[k] = static_cast<char16_t>(lo | hi << 8);
  }
  text.reserve(units);
  for (size_t i = 0; i < units;) {
    // CodePointAt moves i on, so at keeps where this character began for the error message.
    const size_t at = i;
    bool lone = false;
    const uint32_t cp = CodePointAt(wide.data(), units, i, &lone);
    if (lone || cp == 0) {
      // The offset counts the mark, so unit 3 is reported at byte 8.
      error = std::string(lone ? "a lone UTF-16 surrogate" : "NUL character") + " at byte " + std::to_string(2 + 2 * at);
      text.clear();
      return false;
    }
    AppendUtf8(text, cp);
  }
  return true;
}
