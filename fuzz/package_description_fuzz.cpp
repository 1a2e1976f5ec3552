// Feeds arbitrary bytes to the package-file reader: it must return a description or raise
// EPackageError, never read outside the bytes it was given.
#include <cstddef>
#include <cstdint>

#include "rtl/package_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    GetPackageDescriptionFromImage(data, size);
  } catch (const EPackageError&) {
  }
  return 0;
}
