/*
 * Decodes the four-byte card time.
 */
#include "ddd/primitives/timereal.hpp"

#include <fmt/format.h>

namespace primitives {

base::Result<base::Time> TimeReal(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return base::Error(fmt::format("primitives: TimeReal needs 4 bytes, got {}", b.size()));
  // Widened to unsigned before shifting, so a first byte of 0x80 or more cannot reach a sign bit.
  std::uint32_t s = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  if (s == 0) return base::kZeroTime;
  return base::Time{std::chrono::seconds{s}};
}

}  // namespace primitives
