// kuvclip reading a text file of arbitrary bytes: offered as text when they are UTF-8 without
// NULs (after a byte order mark), refused with EClipError otherwise, and the Unicode text
// offered holds exactly the file's characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clip_error.h"
#include "clip_files.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteScratchFile(".txt", data, size);
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t start = size >= 3 && std::string(bytes, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  const std::string body(bytes + start, size - start);
  const bool text = IsValidUtf8(body.data(), body.size()) && body.find('\0') == std::string::npos;
  try {
    bool lost = false;
    std::vector<TClipOffer> offers = OfferForFile(path, fkText, TOfferOptions{}, &lost);
    if (!text) __builtin_trap();
    for (const TClipOffer& offer : offers) {
      if (offer.FormatName != "CF_UNICODETEXT") continue;
      HGLOBAL block = offer.Block ? offer.Block.get() : offer.Render();
      const size_t n = GlobalSize(block);
      const char16_t* w = static_cast<const char16_t*>(GlobalLock(block));
      const WideString expected = Utf8ToWide(body);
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
