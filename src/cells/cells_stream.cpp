#include "cells/cells_stream.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/little_endian.h"
#include "rtl/sysutils.h"

namespace {

// One value record, little-endian:
//   0  2  variant type code
//   2  6  reserved, not significant (written as zeros)
//   8  8  value as in an OLE VARIANT; for varString the length L (int32) at 8, 12..15 unused
constexpr size_t kRecordSize = 16;

// True for the type codes whose value lies inside the record and that the block carries.
bool InRecordType(TVarType vt) {
  switch (vt) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle:
    case varDouble: case varCurrency: case varDate: case varError: case varBoolean: case varByte:
      return true;
    default:
      return false;
  }
}

// The value as the block can carry it: in-record types as they are, strings of either kind as
// a varString, and integer types the block does not list as the nearest listed number.
Variant Carried(const Variant& v) {
  const TVarType vt = v.VType();
  if (vt == varString || InRecordType(vt)) return v;
  switch (vt) {
    case varShortInt: case varWord:
      return Variant(VarAsInteger(v));
    case varLongWord:
      return Variant(VarAsDouble(v));
    case varInt64: {
      const int64_t i = static_cast<int64_t>(v.RawPayload());
      if (i >= -(int64_t{1} << 53) && i <= (int64_t{1} << 53)) return Variant(static_cast<double>(i));
      return Variant(IntToStr(i));
    }
    default:
      return Variant(VarToStr(v));  // varOleStr and anything else: its text in the ANSI code page
  }
}

// True for the type codes a block from any writer may hold in its records: those written here
// and the other integer types whose value lies inside the record (short integer, word, long
// word, 64-bit integer), which other writers store as they are.
bool ReadableType(TVarType vt) {
  switch (vt) {
    case varShortInt: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return InRecordType(vt);
  }
}

[[noreturn]] void BadValue(size_t index, const String& what) {
  throw EReadError("Cells value " + std::to_string(index) + ": " + what);
}

}  // namespace

void WriteCellsValues(TStream* Stream, IkuvCells* Cells) {
  const Integer cols = Cells->ColCount();
  const Integer rows = Cells->RowCount();
  std::vector<uint8_t> buf;
  buf.reserve(64 * 1024);
  auto flush = [&] {
    if (!buf.empty()) Stream->WriteBuffer(buf.data(), static_cast<int64_t>(buf.size()));
    buf.clear();
  };
  for (Integer r = 0; r < rows; ++r) {
    for (Integer c = 0; c < cols; ++c) {
      const Variant v = Carried(Cells->GetValue(c, r));
      uint8_t rec[kRecordSize] = {};
      le::StoreU16(rec, v.VType());
      if (v.VType() == varString) {
        const std::string_view s = v.AsStringView();
        if (s.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Cells value too long to write");
        le::StoreU32(rec + 8, static_cast<uint32_t>(s.size()));
        buf.insert(buf.end(), rec, rec + kRecordSize);
        buf.insert(buf.end(), s.begin(), s.end());
      } else {
        le::StoreU64(rec + 8, v.RawPayload());
        buf.insert(buf.end(), rec, rec + kRecordSize);
      }
      if (buf.size() >= 60 * 1024) flush();
    }
  }
  flush();
}

void ReadCellsValues(TStream* Stream, TkuvCells* Cells) {
  const int64_t left = Stream->Size() - Stream->Position();
  std::vector<uint8_t> data(static_cast<size_t>(left > 0 ? left : 0));
  if (!data.empty()) Stream->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  const uint8_t* p = data.data();
  size_t rest = data.size();
  const Integer cols = Cells->ColCount();
  const Integer rows = Cells->RowCount();
  size_t index = 0;
  // The strings come in row order, the order the table releases them: one pool for them all.
  TVarStringPool pool;
  for (Integer r = 0; r < rows; ++r) {
    for (Integer c = 0; c < cols; ++c, ++index) {
      if (rest < kRecordSize)
        BadValue(index, "record of 16 bytes expected, " + std::to_string(rest) + " left");
      const TVarType vt = static_cast<TVarType>(le::LoadU16(p));
      if (vt == varString) {
        const int32_t len = le::LoadI32(p + 8);
        if (len < 0 || static_cast<size_t>(len) > rest - kRecordSize)
          BadValue(index, "string length " + std::to_string(len) + " (expected 0 to " +
                              std::to_string(rest - kRecordSize) + ")");
        Cells->MoveValue(c, r, pool.Make(reinterpret_cast<const char*>(p + kRecordSize), static_cast<size_t>(len)));
        p += kRecordSize + static_cast<size_t>(len);
        rest -= kRecordSize + static_cast<size_t>(len);
        continue;
      }
      Variant v;
      if (!ReadableType(vt) || !Variant::FromRaw(vt, le::LoadU64(p + 8), v))
        BadValue(index, "type code 0x" + IntToHex(vt, 4) + " cannot be carried");
      Cells->MoveValue(c, r, std::move(v));
      p += kRecordSize;
      rest -= kRecordSize;
    }
  }
}

String StreamToText(TStream* Stream, Integer Count) {
  TMemoryStream copy;
  copy.CopyFrom(Stream, Count);
  static const char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const uint8_t*>(copy.Memory());
  const size_t n = static_cast<size_t>(copy.Size());
  String text(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    text[2 * i] = kHex[bytes[i] >> 4];
    text[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return text;
}

void TextToStream(const String& Text, TStream* Stream) {
  std::vector<uint8_t> bytes;
  bytes.reserve(Text.size() / 2);
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    const int hi = hex(Text[i]);
    const int lo = hex(Text[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
