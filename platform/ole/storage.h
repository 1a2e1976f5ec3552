// Structured-storage interfaces: a stream of bytes and a storage of named streams and
// storages, as media of TYMED_ISTREAM and TYMED_ISTORAGE carry them.
#pragma once

#include "com/unknown.h"

struct ISequentialStream : IUnknown {
  static constexpr TGUID IID = MakeGUID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
};

struct IStream : ISequentialStream {
  using InterfaceParent = ISequentialStream;
  static constexpr TGUID IID = MakeGUID("{0000000C-0000-0000-C000-000000000046}");
};

struct IStorage : IUnknown {
  static constexpr TGUID IID = MakeGUID("{0000000B-0000-0000-C000-000000000046}");
};
