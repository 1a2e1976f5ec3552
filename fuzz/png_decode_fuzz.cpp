// Arbitrary bytes read as a PNG: a picture whose pixel count matches its size, or false;
// never a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "win/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<Byte> bytes(data, data + size);
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  if (DecodePng(bytes, width, height, pixels) &&
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    std::abort();
  return 0;
}
