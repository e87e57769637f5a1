// EF_Vehicles_Used (0x0505): the vehicles the card was used in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

// The record width (31 or 48) is inferred from the length.
base::Result<std::vector<VehicleRecord>> DecodeVehiclesUsed(std::span<const std::uint8_t> value);

// nullopt for an empty slot (first use 0 and both odometers 0). `withVIN`:
// the 48-byte layout, which ends with the vehicle identification number.
base::Result<std::optional<VehicleRecord>> decodeOneVehicleRecord(std::span<const std::uint8_t> rec,
                                                                  bool withVIN);

}  // namespace card
