// The card's 32-bit time: seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "base/timefmt.hpp"

namespace primitives {

// Reads 4 bytes big-endian; 0 gives the zero time (base::kZeroTime), which
// marks an unset time and an empty record slot.
base::Result<base::Time> TimeReal(std::span<const std::uint8_t> b);

}  // namespace primitives
