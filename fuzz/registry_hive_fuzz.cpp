// Feeds arbitrary bytes to the hive-file reader: it must either build a tree or raise
// RegistryHiveError, and a tree it builds must read back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "win/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RegistryKey root;
  try {
    ParseRegistryHive(text, "HKEY_CURRENT_USER", root);
  } catch (const RegistryHiveError&) {
    return 0;
  }
  const std::string written = FormatRegistryHive(root, "HKEY_CURRENT_USER");
  RegistryKey again;
  ParseRegistryHive(written, "HKEY_CURRENT_USER", again);
  if (FormatRegistryHive(again, "HKEY_CURRENT_USER") != written) std::abort();
  return 0;
}
