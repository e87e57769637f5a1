// EF_Places (0x0506): where daily work periods began and ended.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

// The record width (10, 21 or 22) and the pointer width (1 or 2 bytes) are
// inferred from the length, the 1-byte pointer reading first.
base::Result<std::vector<PlaceRecord>> DecodePlaces(std::span<const std::uint8_t> value);

// nullopt for an empty slot (entry time 0).
base::Result<std::optional<PlaceRecord>> decodeOnePlaceRecord(std::span<const std::uint8_t> rec);

}  // namespace card
