/*
 * Assembles integers from bytes, most significant first, after checking the width.
 */
#include "ddd/primitives/number.hpp"

#include <fmt/format.h>

namespace primitives {

base::Result<std::uint64_t> Uint(std::span<const std::uint8_t> b) {
  if (b.empty() || b.size() > 8) return base::Error(fmt::format("primitives: Uint width {} out of range", b.size()));
  std::uint64_t v = 0;
  for (std::uint8_t byte : b) v = v << 8 | byte;
  return v;
}

base::Result<std::int32_t> Int24BE(std::span<const std::uint8_t> b) {
  if (b.size() < 3) return base::Error(fmt::format("primitives: Int24BE needs 3 bytes, got {}", b.size()));
  std::int32_t v = b[0] << 16 | b[1] << 8 | b[2];
  // Bit 23 set means negative: FF FF FE reads as 16777214, and taking away 16777216 gives -2.
  if (v & 0x800000) v -= 0x1000000;
  return v;
}

}  // namespace primitives
