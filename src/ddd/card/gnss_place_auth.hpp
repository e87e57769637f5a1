// Pieces shared by the GNSS-bearing records: coordinates, the 12-byte GNSS
// place with authentication, and odometer normalisation.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

inline constexpr std::size_t kGnssPlaceAuthSize = 12;

// A coordinate stored as degrees x 1000 + tenths of minutes (51°30.9' is
// 51309) in degrees; NaN beyond ±90.001 (latitude) or ±180.001 (longitude).
double geoCoordinateToDegrees(std::int32_t v, bool isLongitude);

// 12 bytes: time, accuracy, latitude, longitude, authentication status. A zero
// time is accepted here; callers decide what it means.
base::Result<GnssPlaceAuth> decodeGnssPlaceAuth(std::span<const std::uint8_t> b);

// Odometers of 10000000 km or more are filler and become 0.
std::int64_t normalizeOdometer(std::uint64_t km);

// 0 and 1 as stored, every other byte unknown.
AuthenticationStatus authStatusFromByte(std::uint8_t b);

}  // namespace card
