// A package's description: a short text that a package carries as data, so that tools can
// show it without loading or running the package.
//
// A package states it once in one of its sources:
//
//   PACKAGE_DESCRIPTION("Zorvex Kuvamo 1.3");
//
// which places the zero-terminated text in the section ".package_description" of the
// package's shared library (ELF). GetPackageDescription reads that section straight from the
// file.
#pragma once

#include <cstddef>

#include "rtl/exceptions.h"
#include "rtl/types.h"

// A package file cannot be read or is not a package.
KUV_DECLARE_EXCEPTION(EPackageError, Exception);

#define PACKAGE_DESCRIPTION(text)                                                      \
  extern "C" __attribute__((used, section(".package_description"))) const char         \
      kuvPackageDescription[] = text

// The description of the package file ModuleName; "" when the package states none. Raises
// EPackageError when the file cannot be read or is not a shared library this platform knows.
String GetPackageDescription(const String& ModuleName);

// The same for the bytes of a package file already in memory; every offset and size in the
// file is checked against size.
String GetPackageDescriptionFromImage(const unsigned char* data, std::size_t size);
