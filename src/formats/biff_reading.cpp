#include "formats/biff_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/biff_records.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

constexpr size_t kReadAhead = 64 * 1024;

}  // namespace

TkuvBiffRecordSource::TkuvBiffRecordSource(TStream* stream) : stream_(stream) {
  buffer_.resize(kReadAhead);
}

bool TkuvBiffRecordSource::Fill(size_t n) {
  if (end_ - begin_ >= n) return true;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < n) buffer_.resize(std::max(n, kReadAhead));
  while (end_ < n && !streamDone_) {
    size_t room = buffer_.size() - end_;
    int32_t got = stream_->Read(buffer_.data() + end_,
                                static_cast<int32_t>(std::min<size_t>(room, 1 << 30)));
    if (got <= 0) {
      streamDone_ = true;
      break;
    }
    end_ += static_cast<size_t>(got);
  }
  return end_ - begin_ >= n;
}

bool TkuvBiffRecordSource::PeekCode(Word& code) {
  if (!Fill(biffHeaderSize)) return false;
  const uint8_t* p = buffer_.data() + begin_;
  code = le::LoadU16(p);
  return true;
}

bool TkuvBiffRecordSource::PeekCodeAfter(size_t length, Word& code) {
  if (!Fill(length + biffHeaderSize)) return false;
  code = le::LoadU16(buffer_.data() + begin_ + length);
  return true;
}

void TkuvBiffRecordSource::ReadError() { throw EkuvBiffCorrupt("Stream read error"); }

void TkuvBiffRecordSource::SkipData(size_t length) {
  while (length > 0) {
    if (begin_ == end_ && !Fill(1)) ReadError();
    size_t n = std::min(length, end_ - begin_);
    begin_ += n;
    length -= n;
  }
}

void TkuvBiffCursor::Corrupt(const char* what) const {
  const char* name = BiffRecordName(code_);
  char message[200];
  std::snprintf(message, sizeof message, "Corrupt BIFF record %s (0x%04X, %zu bytes): %s",
                name ? name : "?", code_, size_, what);
  throw EkuvBiffCorrupt(message);
}

void TkuvBiffCursor::TooShort(size_t off, size_t n) const {
  char what[120];
  std::snprintf(what, sizeof what, "%zu bytes needed at offset %zu", n, off);
  Corrupt(what);
}

void TkuvBiffCursor::Seek(size_t pos) {
  Need(pos, 0);
  pos_ = pos;
}

uint8_t TkuvBiffCursor::U8() {
  uint8_t v = U8At(pos_);
  pos_ += 1;
  return v;
}

uint16_t TkuvBiffCursor::U16() {
  uint16_t v = U16At(pos_);
  pos_ += 2;
  return v;
}

uint32_t TkuvBiffCursor::U32() {
  uint32_t v = U32At(pos_);
  pos_ += 4;
  return v;
}

double TkuvBiffCursor::F64() {
  double v = F64At(pos_);
  pos_ += 8;
  return v;
}

void TkuvBiffCursor::Skip(size_t n) {
  Need(pos_, n);
  pos_ += n;
}

bool TkuvBiffCursor::AtBoundary() const {
  return boundaries_ && std::binary_search(boundaries_->begin(), boundaries_->end(), pos_);
}

size_t TkuvBiffCursor::NextBoundary() const {
  if (boundaries_) {
    auto it = std::upper_bound(boundaries_->begin(), boundaries_->end(), pos_);
    if (it != boundaries_->end()) return *it;
  }
  return size_;
}

bool TkuvBiffCursor::TakeAscii(size_t count, bool wide, char* out) {
  const size_t bytes = wide ? 2 * count : count;
  if (bytes > Remaining() || (count > 0 && (AtBoundary() || NextBoundary() < pos_ + bytes))) return false;
  const uint8_t* p = data_ + pos_;
  uint8_t high = 0;  // any bit 7 of a low byte, any bit of a high byte
  if (wide) {
    for (size_t i = 0; i < count; ++i) {
      out[i] = static_cast<char>(p[2 * i]);
      high |= static_cast<uint8_t>((p[2 * i] & 0x80) | p[2 * i + 1]);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      out[i] = static_cast<char>(p[i]);
      high |= static_cast<uint8_t>(p[i] & 0x80);
    }
  }
  if (high) return false;
  pos_ += bytes;
  return true;
}

Variant TkuvBiffCursor::ReadPooledString(TVarStringPool& Pool, int CountBytes) {
  const size_t start = pos_;
  if (biff8_) {
    const size_t count = CountBytes == 1 ? U8() : U16();
    const uint8_t flags = U8();
    // A short text without formatting runs or extension data is narrowed on the stack and
    // built in the pool; anything else goes the general way.
    char text[kShortText];
    if (!(flags & 0x0C) && count <= kShortText && TakeAscii(count, flags & 0x01, text))
      return Pool.Make(text, count);
  }
  pos_ = start;
  return Pool.Make(ReadString(CountBytes));
}

String TkuvBiffCursor::ReadString(int countBytes) {
  size_t count = countBytes == 1 ? U8() : U16();
  if (!biff8_) {
    // BIFF5 keeps 8-bit characters in the workbook's code page; a text continued in a
    // CONTINUE record simply goes on there.
    Need(pos_, count);
    String s(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return codePage_ ? BiffCodePageToAnsi(std::move(s), codePage_) : s;
  }
  uint8_t flags = U8();
  size_t runs = (flags & 0x08) ? U16() : 0;
  size_t extension = (flags & 0x04) ? U32() : 0;
  bool wide = flags & 0x01;
  {
    // The whole text lies in one record: ASCII goes straight into the result.
    String s(count, '\0');
    if (TakeAscii(count, wide, s.data())) {
      if (runs * 4 > Remaining()) Corrupt("formatting runs run past the end of the record");
      pos_ += runs * 4;
      Skip(extension);
      return s;
    }
  }
  std::u16string units;
  units.reserve(std::min(count, Remaining()));
  while (units.size() < count) {
    if (AtBoundary()) {
      // Characters split at a CONTINUE boundary: the continuation restates the flags byte,
      // and the width may change there.
      if (pos_ >= size_) Corrupt("text runs past the end of the record");
      wide = data_[pos_] & 0x01;
      ++pos_;
    }
    size_t limit = NextBoundary();
    size_t need = count - units.size();
    size_t avail = (limit - pos_) / (wide ? 2 : 1);
    size_t take = std::min(need, avail);
    const uint8_t* p = data_ + pos_;
    if (wide) {
      for (size_t i = 0; i < take; ++i)
        units.push_back(static_cast<char16_t>(le::LoadU16(p + 2 * i)));
      pos_ += 2 * take;
    } else {
      for (size_t i = 0; i < take; ++i) units.push_back(static_cast<char16_t>(p[i]));
      pos_ += take;
    }
    if (units.size() < count) {
      if (limit == size_) Corrupt("text runs past the end of the record");
      // An odd byte left before the boundary cannot hold a UTF-16 unit; writers leave it
      // unused.
      pos_ = limit;
    }
  }
  // Formatting runs (4 bytes each) and extension data follow the characters; not read.
  if (runs * 4 > Remaining()) Corrupt("formatting runs run past the end of the record");
  pos_ += runs * 4;
  Skip(extension);
  return BiffUnitsToAnsi(units.data(), units.size());
}

String BiffUnitsToAnsi(const char16_t* units, size_t count) {
  String s;
  s.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (units[i] >= 0x80) return WideToAnsi(WideString(units, count));
    s[i] = static_cast<char>(units[i]);
  }
  return s;
}

namespace {

// The page to read a CODEPAGE value as: its ASCII and Latin-1 forms read as 1252, which holds
// them; pages the platform cannot convert as 1252 too, the page of the programs that write
// BIFF5, so that the text stays valid in the ANSI page even if its letters may differ.
UINT ReadablePage(UINT codePage) {
  switch (codePage) {
    case 367:     // US-ASCII
    case 0x8001:  // Windows Western (1252) as some writers name it
      return 1252;
    default:
      return IsValidCodePage(codePage) && codePage != CP_ACP ? codePage : 1252;
  }
}

}  // namespace

String BiffCodePageToAnsi(String Text, UINT CodePage) {
  const UINT page = ReadablePage(CodePage);
  if (page == GetACP()) return Text;
  bool ascii = true;
  for (char ch : Text)
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return Text;
  return WideToAnsi(AnsiToWide(Text, page));
}
