#include "ddd/primitives/bcd.hpp"

#include <fmt/format.h>

#include <cstddef>

namespace primitives {

namespace {

base::Error invalidNibble(std::size_t index, std::uint8_t byte) {
  return base::Error(fmt::format("primitives: BCDString invalid nibble at byte {}: {:02x}", index, byte));
}

bool validBCD(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

}  // namespace

base::Result<std::string> BCDString(std::span<const std::uint8_t> b) {
  std::string digits;
  digits.reserve(b.size() * 2);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!validBCD(b[i])) return invalidNibble(i, b[i]);
    digits.push_back(static_cast<char>('0' + (b[i] >> 4)));
    digits.push_back(static_cast<char>('0' + (b[i] & 0x0F)));
  }
  return digits;
}

base::Result<std::int64_t> UnsignedBCD(std::span<const std::uint8_t> b) {
  // Same digits and failures as BCDString, without building the text. Very
  // long inputs wrap around like any unsigned 64-bit sum; callers pass 1-2 bytes.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!validBCD(b[i])) return invalidNibble(i, b[i]);
    value = value * 100 + (b[i] >> 4) * 10 + (b[i] & 0x0F);
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace primitives
