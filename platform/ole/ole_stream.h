// The class library's stream over an OLE stream (IStream), for code that reads and writes
// TStreams. Failing calls of the OLE stream raise the platform's OLE error for their HRESULT.
// Holds a reference to the OLE stream for its lifetime; main thread only.
#pragma once

#include "com/unknown.h"
#include "ole/ole_interfaces.h"
#include "rtl/classes.h"

class TOleStream : public TStream {
 public:
  explicit TOleStream(IStream* stream) : stream_(stream) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Sets the OLE stream's size (IStream::SetSize), so that a writer that knows its size
  // makes the stream's room once.
  void SetSize(int64_t newSize) override;

 private:
  ComPtr<IStream> stream_;
};
