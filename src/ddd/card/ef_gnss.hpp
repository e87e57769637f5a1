// EF_GNSS_Places (0x0524): positions recorded every three hours of
// accumulated driving.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

base::Result<std::vector<GnssRecord>> DecodeGnss(std::span<const std::uint8_t> value);

// nullopt for an empty slot (time stamp 0).
base::Result<std::optional<GnssRecord>> decodeOneGnss(std::span<const std::uint8_t> rec);

}  // namespace card
