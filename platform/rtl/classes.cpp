/*
 * TStream builds Size, the exact-count ReadBuffer and WriteBuffer, and CopyFrom on the three
 * virtuals Read, Write and Seek, so a subclass only moves bytes and positions. TMemoryStream keeps
 * its bytes in data_ with a position pos_ that may lie past the end until the next Write fills the
 * gap. TFileStream maps the same calls onto a stdio FILE and ftruncate. It raises on a failed open
 * but reports short reads, short writes and failed seeks only through return values, which
 * ReadBuffer and WriteBuffer turn into exceptions.
 */
#include "rtl/classes.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "rtl/exceptions.h"

// Found by seeking to the end and back, so a subclass without its own Size pays three Seek calls;
// the position is restored afterwards.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Streams that cannot change size ignore the request.
void TStream::SetSize(int64_t) {}

// Reads in chunks of at most 1 << 30 bytes so each count fits Read's int32_t; 3 GB takes three
// calls. Zero does nothing, and a negative count skips the loop and raises below.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
    if (Read(p, chunk) != chunk) throw EReadError("Stream read error");
    p += chunk;
    count -= chunk;
  }
  if (count < 0) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, 1 << 30));
    if (Write(p, chunk) != chunk) throw EWriteError("Stream write error");
    p += chunk;
    count -= chunk;
  }
  if (count < 0) throw EWriteError("Stream write error");
}

// The buffer holds at most 0xF000 (61440) bytes, so 100000 bytes go as 61440 then 38560. A source
// with too few bytes raises EReadError from ReadBuffer.
int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  int64_t result = count;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 0xF000)));
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buf.size())));
    source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return result;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || pos_ >= data_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(count), data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<int32_t>(n);
}

// Overwrites what lies under the position and appends the rest: size 10, position 8 and five bytes
// give two overwritten, three appended, size 13, position 13.
int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  // A position past the end leaves zeros between.
  if (pos_ > data_.size()) data_.resize(pos_);
  const size_t n = static_cast<size_t>(count);
  const size_t inside = std::min(n, data_.size() - pos_);
  if (inside) std::memcpy(data_.data() + pos_, buffer, inside);
  data_.append(static_cast<const char*>(buffer) + inside, n - inside);
  pos_ += n;
  return count;
}

// A target before the start is clamped to 0, one past the end is kept; returns the new position.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<int64_t>(pos_)
                                                                   : static_cast<int64_t>(data_.size());
  int64_t p = base + offset;
  if (p < 0) p = 0;
  pos_ = static_cast<size_t>(p);
  return p;
}

// A position beyond the new size is pulled back to it.
void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  data_.resize(static_cast<size_t>(newSize));
  if (pos_ > data_.size()) pos_ = data_.size();
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

// Replaces the contents with the whole source from its start and leaves position 0; a source
// shorter than its Size raises EReadError.
void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  int64_t n = stream->Size();
  SetSize(n);
  if (n) stream->ReadBuffer(data_.data(), n);
  pos_ = 0;
}

// Writes every byte whatever pos_ is, at the target's own position.
void TMemoryStream::SaveToStream(TStream* stream) {
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(&f);
}

void TMemoryStream::SaveToFile(const String& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(&f);
}

// Apart from fmCreate (create or truncate), only the low two bits count: fmOpenRead opens
// read-only, the write modes open an existing file for reading and writing; share flags have no
// effect.
TFileStream::TFileStream(const String& fileName, Word mode) : fileName_(fileName) {
  if (mode == fmCreate) {
    file_ = std::fopen(fileName.c_str(), "w+b");
    if (!file_) throw EFCreateError("Cannot create file " + fileName);
    return;
  }
  const char* m = (mode & 3) == fmOpenRead ? "rb" : "r+b";
  file_ = std::fopen(fileName.c_str(), m);
  if (!file_) throw EFOpenError("Cannot open file " + fileName);
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  // Failure gives -1 instead of raising.
  if (fseeko(file_, offset, whence) != 0) return -1;
  return ftello(file_);
}

void TFileStream::SetSize(int64_t newSize) {
  // Buffered writes reach the file before it is cut, so they cannot land past the new end later.
  std::fflush(file_);
  if (ftruncate(fileno(file_), newSize) != 0) throw EWriteError("Stream write error");
  if (Position() > newSize) Seek(newSize, soBeginning);
}
