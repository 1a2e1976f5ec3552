/*
 * Forwards TStream reads, writes, seeks and resizes to the held IStream; OleCheck turns failing
 * HRESULTs into exceptions, and counts come back as TStream's integer types.
 */
#include "ole/ole_stream.h"

#include "rtl/exceptions.h"

int32_t TOleStream::Read(void* buffer, int32_t count) {
  ULONG read = 0;
  OleCheck(stream_->Read(buffer, static_cast<ULONG>(count), &read));
  return static_cast<int32_t>(read);
}

int32_t TOleStream::Write(const void* buffer, int32_t count) {
  ULONG written = 0;
  OleCheck(stream_->Write(buffer, static_cast<ULONG>(count), &written));
  return static_cast<int32_t>(written);
}

int64_t TOleStream::Seek(int64_t offset, TSeekOrigin origin) {
  ULARGE_INTEGER position = 0;
  OleCheck(stream_->Seek(offset, static_cast<DWORD>(origin), &position));
  return static_cast<int64_t>(position);
}

void TOleStream::SetSize(int64_t newSize) {
  // Rejected before the unsigned cast, which would turn -1 into a huge size.
  if (newSize < 0) throw EStreamError("Invalid stream size");
  OleCheck(stream_->SetSize(static_cast<uint64_t>(newSize)));
}
