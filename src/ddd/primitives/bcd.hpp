// Binary-coded decimal: two decimal digits per byte, high nibble first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"

namespace primitives {

// The digits of every byte given; a nibble above 9 is an error naming the byte.
base::Result<std::string> BCDString(std::span<const std::uint8_t> b);

// The digits of every byte given read as one decimal number (0 for no bytes).
base::Result<std::int64_t> UnsignedBCD(std::span<const std::uint8_t> b);

}  // namespace primitives
