// EF_Card_Download (0x050E): when the card's data was last downloaded, the
// time a transport operator's 28-day download deadline runs from. Both
// generations hold the same 4-byte time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error.hpp"
#include "base/timefmt.hpp"

namespace card {

// The last download time; none when the card holds the zero time (never
// downloaded).
base::Result<std::optional<base::Time>> DecodeCardDownload(std::span<const std::uint8_t> value);

}  // namespace card
