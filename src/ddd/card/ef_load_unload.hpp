// EF_Load_Unload_Operations (0x0529): cargo operations of generation 2
// version 2.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

base::Result<std::vector<LoadUnloadRecord>> DecodeLoadUnload(std::span<const std::uint8_t> value);

// nullopt for an empty slot (time stamp 0); the place's own time may be 0.
base::Result<std::optional<LoadUnloadRecord>> decodeOneLoadUnload(std::span<const std::uint8_t> rec);

}  // namespace card
