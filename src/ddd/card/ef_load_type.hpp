// EF_Load_Type_Entries (0x0530): the declared kind of load, generation 2
// version 2.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

base::Result<std::vector<LoadTypeEntry>> DecodeLoadType(std::span<const std::uint8_t> value);

}  // namespace card
