// A file in /tmp holding a fuzz input, for readers that take a path: one per process (named
// with the suffix of the first call), written again for every input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline const std::string& WriteScratchFile(const char* suffix, const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kuv-fuzz-" + std::to_string(getpid()) + suffix;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return path;
}
