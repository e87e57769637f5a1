// Plain IA5 (ASCII) text fields, padded with NUL or space.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace primitives {

// Strips trailing 0x00 and 0x20 bytes (any mix) from the end.
std::span<const std::uint8_t> TrimPadding(std::span<const std::uint8_t> b);

// The bytes without trailing NUL/space padding, taken as they are.
std::string IA5String(std::span<const std::uint8_t> b);

}  // namespace primitives
