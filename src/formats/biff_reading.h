// Private to src/formats (the BIFF engine): not part of the installed package.
// The pieces the BIFF reader is built from: a record source that reads a workbook stream
// through a read-ahead buffer, and a cursor over one record's data (with the data of the
// CONTINUE records that follow it, where the record may continue) whose every read is
// checked against the data it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/classes.h"
#include "rtl/little_endian.h"
#include "rtl/types.h"
#include "rtl/variant.h"

// Reads records from a stream. Owned by the parser; the stream stays the caller's.
class TkuvBiffRecordSource {
 public:
  explicit TkuvBiffRecordSource(TStream* stream);

  // Reads the next record header. False when fewer than 4 bytes are left in the stream.
  bool NextHeader(Word& code, Word& length) {
    if (end_ - begin_ < 4 && !Fill(4)) {
      begin_ = end_;
      return false;
    }
    const uint8_t* p = buffer_.data() + begin_;
    code = le::LoadU16(p);
    length = le::LoadU16(p + 2);
    begin_ += 4;
    return true;
  }
  // The code of the record after the current one without consuming it; false when none.
  bool PeekCode(Word& code);
  // The code of the record after the current record's Length data bytes, before they are
  // read; false when the stream ends before that record's header.
  bool PeekCodeAfter(size_t length, Word& code);
  // The current record's data, valid until the next call on the source. Raises
  // EkuvBiffCorrupt "Stream read error" when the stream ends inside the record.
  const uint8_t* ReadData(size_t length) {
    if (end_ - begin_ < length && !Fill(length)) ReadError();
    const uint8_t* p = buffer_.data() + begin_;
    begin_ += length;
    return p;
  }
  void SkipData(size_t length);
  // The bytes read ahead and not yet taken, N of them, for a reader that takes several
  // records at once; Consume takes the first N. Valid until the next call on the source.
  const uint8_t* Ahead(size_t& n) const {
    n = end_ - begin_;
    return buffer_.data() + begin_;
  }
  void Consume(size_t n) { begin_ += n; }

 private:
  // Makes at least n bytes available from begin_; false when the stream has fewer.
  bool Fill(size_t n);
  [[noreturn]] static void ReadError();

  TStream* stream_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool streamDone_ = false;
};

// A checked view of one record's data. When CONTINUE records were joined to it, their data
// follows the record's own and boundaries lists where each one starts: reads of plain fields
// run across a boundary, while character data re-reads its flags byte there (BIFF8) or just
// continues (BIFF5), as the writers split texts.
class TkuvBiffCursor {
 public:
  TkuvBiffCursor(Word code, const uint8_t* data, size_t size, bool biff8,
                 const std::vector<size_t>* boundaries = nullptr)
      : code_(code), data_(data), size_(size), biff8_(biff8), boundaries_(boundaries) {}

  // The code page of BIFF5's 8-bit texts (the workbook's CODEPAGE); they are converted from it
  // to the ANSI code page. 0, the default, takes them as they are.
  void SetCodePage(UINT codePage) { codePage_ = codePage; }

  size_t Size() const { return size_; }
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  void Seek(size_t pos);

  // The text at the cursor as a varString made by Pool: ReadString, without a string of its
  // own in between for texts that lie whole in the record.
  Variant ReadPooledString(TVarStringPool& Pool, int CountBytes = 2);

  static constexpr size_t kShortText = 255;

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64();
  void Skip(size_t n);

  // Fields at a fixed data offset (the cursor does not move).
  uint8_t U8At(size_t off) const {
    Need(off, 1);
    return data_[off];
  }
  uint16_t U16At(size_t off) const {
    Need(off, 2);
    return le::LoadU16(data_ + off);
  }
  uint32_t U32At(size_t off) const {
    Need(off, 4);
    return le::LoadU32(data_ + off);
  }
  double F64At(size_t off) const {
    Need(off, 8);
    return le::LoadF64(data_ + off);
  }

  // A string at the cursor: a character count of countBytes (1 or 2) bytes, in BIFF8 a
  // flags byte (bit 0: UTF-16; bit 3: formatting runs, with a 2-byte run count; bit 2:
  // extension data, with a 4-byte size), then the characters, the runs and the extension
  // data, which are skipped. The result is in the system ANSI code page (BIFF5's 8-bit
  // characters converted from the code page set with SetCodePage).
  String ReadString(int countBytes = 2);

  // Raises EkuvBiffCorrupt for this record, saying What is wrong.
  [[noreturn]] void Corrupt(const char* what) const;

 private:
  void Need(size_t off, size_t n) const {
    if (off > size_ || n > size_ - off) TooShort(off, n);
  }
  [[noreturn]] void TooShort(size_t off, size_t n) const;
  // Narrows the count characters at the cursor into Out when they are ASCII and lie whole in
  // this record's part before any CONTINUE boundary, and moves past them; false, the cursor
  // unmoved, otherwise.
  bool TakeAscii(size_t count, bool wide, char* out);
  bool AtBoundary() const;
  size_t NextBoundary() const;

  Word code_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool biff8_;
  const std::vector<size_t>* boundaries_;
  UINT codePage_ = 0;
};

// 8-bit text of a BIFF5 workbook in code page CodePage (its CODEPAGE record's value) in the
// ANSI code page; text that is ASCII or already in the ANSI page stays as it is.
String BiffCodePageToAnsi(String Text, UINT CodePage);

// UTF-16 code units (little-endian bytes, or 8-bit units of the BIFF8 compressed form) to the
// system ANSI code page.
String BiffUnitsToAnsi(const char16_t* units, size_t count);
