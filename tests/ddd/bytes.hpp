// Small helpers to write element byte strings inline in the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "base/timefmt.hpp"

namespace ddd_test {

using Bytes = std::vector<std::uint8_t>;

// Appends pieces to a byte string: b.u8(1).u16(0x0504).text("AB", 13) ...
struct Buf {
  Bytes b;

  Buf& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Buf& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Buf& u24(unsigned v) { return u8(v >> 16).u8(v >> 8).u8(v); }
  Buf& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Buf& raw(std::initializer_list<unsigned> bytes) {
    for (unsigned v : bytes) u8(v);
    return *this;
  }
  // Byte by byte: g++ 12 at -O2 misreads range inserts into a freshly grown
  // vector as out-of-bounds writes (-Warray-bounds).
  Buf& raw(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t v : bytes) b.push_back(v);
    return *this;
  }
  // `s` padded with `pad` to `width` bytes.
  Buf& text(std::string_view s, std::size_t width, unsigned pad = ' ') {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : pad);
    return *this;
  }
  Buf& fill(std::size_t n, unsigned v = 0) {
    for (std::size_t i = 0; i < n; ++i) u8(v);
    return *this;
  }
  // One framed element: identifier, type, length, value.
  Buf& element(unsigned id, unsigned type, std::span<const std::uint8_t> value) {
    return u16(id).u8(type).u16(static_cast<unsigned>(value.size())).raw(value);
  }
  operator Bytes() const { return b; }  // NOLINT: a Buf reads as its bytes
};

// Seconds since 1970 of a UTC time, as TimeReal stores it.
inline std::uint32_t secs(base::Time t) {
  return static_cast<std::uint32_t>(t.time_since_epoch().count());
}

inline base::Time utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace ddd_test
