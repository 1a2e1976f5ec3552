// kuvclip reading a text file of arbitrary bytes: offered as text when they are UTF-8 without
// NULs (after a byte order mark) or UTF-16 after its byte order mark (either order, an even
// number of bytes, surrogates paired, no NUL), refused with EClipError otherwise, and the
// Unicode text offered holds exactly the file's characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clip_error.h"
#include "clip_files.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "scratch_file.h"

namespace {

// The characters of UTF-16 text after its byte order mark, unit by unit; false when the bytes
// are no such text.
bool DecodeUtf16(const uint8_t* data, size_t size, bool little, WideString& units) {
  if (size % 2 != 0) return false;
  for (size_t at = 2; at < size; at += 2)
    units += static_cast<char16_t>(little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1]);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteScratchFile(".txt", data, size);
  const char* bytes = reinterpret_cast<const char*>(data);
  const bool utf16le = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool utf16be = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  bool text = false;
  WideString expected;
  if (utf16le || utf16be) {
    text = DecodeUtf16(data, size, utf16le, expected);
    // A byte order mark that follows the mark is read as the UTF-8 mark of the decoded text.
    if (text && !expected.empty() && expected[0] == 0xFEFF) expected.erase(0, 1);
  } else {
    const size_t start = size >= 3 && std::string(bytes, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::string body(bytes + start, size - start);
    text = IsValidUtf8(body.data(), body.size()) && body.find('\0') == std::string::npos;
    if (text) expected = Utf8ToWide(body);
  }
  try {
    bool lost = false;
    std::vector<TClipOffer> offers = OfferForFile(path, fkText, TOfferOptions{}, &lost);
    if (!text) __builtin_trap();
    for (const TClipOffer& offer : offers) {
      if (offer.FormatName != "CF_UNICODETEXT") continue;
      HGLOBAL block = offer.Block ? offer.Block.get() : offer.Render();
      const size_t n = GlobalSize(block);
      const char16_t* w = static_cast<const char16_t*>(GlobalLock(block));
      if (n != (expected.size() + 1) * 2 || WideString(w, expected.size()) != expected || w[expected.size()])
        __builtin_trap();
      GlobalUnlock(block);
      if (!offer.Block) GlobalFree(block);
    }
  } catch (const EClipError&) {
    if (text) __builtin_trap();
  }
  return 0;
}
