// EF_Events_Data (0x0502) and EF_Faults_Data (0x0503): a plain run of
// 24-byte records, every group of the card one after another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

// The records in file order, empty slots left out.
base::Result<std::vector<EventOrFaultRecord>> DecodeEventOrFaultBlock(std::span<const std::uint8_t> value);

// nullopt for an empty slot (begin time 0).
base::Result<std::optional<EventOrFaultRecord>> decodeOneEventFault(std::span<const std::uint8_t> rec);

}  // namespace card
