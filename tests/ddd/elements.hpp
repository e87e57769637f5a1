// Minimal valid values of the elements the decoder reads, for tests that
// compose whole files.
#pragma once

#include "bytes.hpp"

namespace ddd_test {

inline Bytes identificationValue(std::string_view cardNumber = "D1234567890123", std::string_view surname = "Sample") {
  return Buf{}
      .u8(1)
      .text(cardNumber, 16)
      .u8(1)
      .text("KBA", 35)
      .u32(secs(utc(2021, 3, 1)))
      .u32(secs(utc(2021, 3, 1)))
      .u32(secs(utc(2026, 2, 28)))
      .u8(1)
      .text(surname, 35)
      .u8(1)
      .text("Alex", 35)
      .raw({0x19, 0x85, 0x07, 0x14})
      .text("en", 2);
}

// Pointers 0/0 and one day with the given change words.
inline Bytes activityValue(base::Time date, std::initializer_list<unsigned> changes, unsigned distance = 42) {
  Buf day;
  day.u16(0).u16(12 + 2 * static_cast<unsigned>(changes.size())).u32(secs(date)).u16(1).u16(distance);
  for (unsigned c : changes) day.u16(c);
  return Buf{}.u16(0).u16(0).raw(day.b).fill(6);
}

// 1-byte pointer and one 10-byte place record.
inline Bytes placesValue(base::Time entry, unsigned country = 13) {
  return Buf{}.u8(0).u32(secs(entry)).u8(0).u8(country).u8(0).u24(1000);
}

// One 31-byte vehicle record.
inline Bytes vehiclesValue(std::string_view reg = "B-XY 123") {
  return Buf{}.u16(0).u24(100).u24(200).u32(secs(utc(2024, 3, 1, 6))).u32(secs(utc(2024, 3, 1, 18))).u8(2).u8(1).text(
      reg, 13).u16(0);
}

// One 24-byte event or fault record.
inline Bytes eventsValue(unsigned type = 5) {
  return Buf{}.u8(type).u32(secs(utc(2024, 3, 1, 10))).u32(secs(utc(2024, 3, 1, 11))).u8(2).u8(1).text("AB 12", 13);
}

inline Bytes placeAuthBytes(base::Time t, unsigned lat, unsigned lon, unsigned status) {
  return Buf{}.u32(t == base::kZeroTime ? 0 : secs(t)).u8(4).u24(lat).u24(lon).u8(status);
}

// Ring values with one record each.
inline Bytes gnssValue(unsigned lat = 0x00C86D, unsigned lon = 0x00C86D) {
  return Buf{}.u16(0).u32(secs(utc(2024, 3, 1, 3))).u32(secs(utc(2024, 3, 1, 3))).u8(1).u24(lat).u24(lon).u24(5000);
}
inline Bytes authStatusValue(unsigned status = 1) { return Buf{}.u16(0).u32(secs(utc(2024, 3, 1))).u8(status); }
inline Bytes borderCrossingsValue(unsigned lat = 0x00C86D) {
  return Buf{}.u16(0).u8(2).u8(13).raw(placeAuthBytes(utc(2024, 3, 1, 14), lat, 0x001F40, 1)).u24(6000);
}
inline Bytes loadUnloadValue() {
  return Buf{}.u16(0).u32(secs(utc(2024, 3, 1, 9))).u8(1).raw(placeAuthBytes(base::kZeroTime, 0x00C86D, 0x001F40, 0)).u24(
      7000);
}
inline Bytes loadTypeValue(unsigned type = 1) { return Buf{}.u16(0).u32(secs(utc(2024, 3, 1, 8))).u8(type); }

}  // namespace ddd_test
