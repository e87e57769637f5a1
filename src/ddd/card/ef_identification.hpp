// EF_Identification (0x0520): card identification and card holder identity.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

// Reads the first 143 bytes; the layout is the same for both generations.
base::Result<IdentificationBody> DecodeIdentification(std::span<const std::uint8_t> value);

}  // namespace card
