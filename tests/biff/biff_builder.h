// Builds BIFF record streams byte by byte for the tests, so that each test states the records
// it feeds the reader (or expects from the writer) in the format's own terms.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rtl/classes.h"

class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
  Bytes& f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
  }
  Bytes& raw(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const Bytes& o) {
    b_.insert(b_.end(), o.b_.begin(), o.b_.end());
    return *this;
  }
  Bytes& units(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return *this;
  }
  Bytes& fill(size_t n, uint8_t v) {
    b_.insert(b_.end(), n, v);
    return *this;
  }
  // A BIFF8 string: count, flags 1, UTF-16 units.
  Bytes& wstr(const std::u16string& s) { return u16(static_cast<uint16_t>(s.size())).u8(1).units(s); }
  // A BIFF8 string in the compressed form: count, flags 0, 8-bit units.
  Bytes& cstr(const std::string& s) { return u16(static_cast<uint16_t>(s.size())).u8(0).raw(s); }
  // A BIFF5 string: count, 8-bit characters.
  Bytes& str5(const std::string& s) { return u16(static_cast<uint16_t>(s.size())).raw(s); }

  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& vec() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// A record stream.
class BiffStream {
 public:
  BiffStream& rec(uint16_t code, const Bytes& data) {
    all_.u16(code).u16(static_cast<uint16_t>(data.size())).raw(data);
    return *this;
  }
  BiffStream& rec(uint16_t code) { return rec(code, Bytes()); }
  BiffStream& raw(const Bytes& b) {
    all_.raw(b);
    return *this;
  }
  // Globals BOF of BIFF8 (version 0x0600) or BIFF5 (0x0500).
  BiffStream& globals8() { return rec(0x0809, Bytes().u16(0x0600).u16(5).fill(12, 0)); }
  BiffStream& globals5() { return rec(0x0809, Bytes().u16(0x0500).u16(5).fill(4, 0)); }
  BiffStream& sheet8() { return rec(0x0809, Bytes().u16(0x0600).u16(0x10).fill(12, 0)); }
  BiffStream& sheet5() { return rec(0x0809, Bytes().u16(0x0500).u16(0x10).fill(4, 0)); }
  BiffStream& eof() { return rec(0x000A); }
  BiffStream& xf(uint16_t format) { return rec(0x00E0, Bytes().u16(0).u16(format).fill(16, 0)); }
  BiffStream& dims8(uint32_t r0, uint32_t r1, uint16_t c0, uint16_t c1) {
    return rec(0x0200, Bytes().u32(r0).u32(r1).u16(c0).u16(c1).u16(0));
  }
  BiffStream& dims5(uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1) {
    return rec(0x0200, Bytes().u16(r0).u16(r1).u16(c0).u16(c1).u16(0));
  }
  BiffStream& number(uint16_t row, uint16_t col, uint16_t xf, double v) {
    return rec(0x0203, Bytes().u16(row).u16(col).u16(xf).f64(v));
  }
  BiffStream& rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
    return rec(0x027E, Bytes().u16(row).u16(col).u16(xf).u32(rk));
  }

  const std::vector<uint8_t>& bytes() const { return all_.vec(); }
  // The stream as a memory stream positioned at its start.
  void to(TMemoryStream& m) const {
    m.Clear();
    m.WriteBuffer(all_.vec().data(), static_cast<int64_t>(all_.size()));
    m.SetPosition(0);
  }

 private:
  Bytes all_;
};
