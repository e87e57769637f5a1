// EF_Border_Crossings (0x0528): border crossings of generation 2 version 2.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

base::Result<std::vector<BorderCrossingRecord>> DecodeBorderCrossings(std::span<const std::uint8_t> value);

// nullopt for an empty slot (the place's time stamp 0).
base::Result<std::optional<BorderCrossingRecord>> decodeOneBorderCrossing(std::span<const std::uint8_t> rec);

}  // namespace card
