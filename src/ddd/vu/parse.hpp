// ParseVehicleUnit: a VU download read and its signatures checked, the
// counterpart of ParseCard.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/verify/trust.hpp"
#include "ddd/vu/model.hpp"

namespace ddd::vu {

// Reads the download (ReadVehicleUnit) and checks its certificates and every
// block's signature against `trust`: each read block's `verified` and the
// download's `verdict` are filled.
base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data, const verify::TrustStore& trust);

// The same with the built-in and the user's trust anchors.
base::Result<Download> ParseVehicleUnit(std::span<const std::uint8_t> data);

}  // namespace ddd::vu
