// Big-endian integers.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"

namespace primitives {

// Every byte given (1 to 8) as one unsigned big-endian number.
base::Result<std::uint64_t> Uint(std::span<const std::uint8_t> b);

// 3 bytes of 24-bit two's complement, bit 23 the sign.
base::Result<std::int32_t> Int24BE(std::span<const std::uint8_t> b);

}  // namespace primitives
