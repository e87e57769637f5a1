/*
 * Decodes the time, position and authentication status that GNSS-bearing records embed, and cleans
 * up odometer values. An unreadable field is an error, but a coordinate out of range is not: it
 * becomes NaN, and the rest of the place survives for the caller to judge.
 */
#include "ddd/card/gnss_place_auth.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

double geoCoordinateToDegrees(std::int32_t v, bool isLongitude) {
  // One above 90000 and 180000, so 90°0.1' and 180°0.1' themselves pass.
  const std::int32_t limit = isLongitude ? 180001 : 90001;
  // Rejecting large values first also keeps the negation below from overflowing on the smallest
  // int32.
  if (v > limit || v < -limit) return std::numeric_limits<double>::quiet_NaN();
  if (v == 0) return 0;
  std::int32_t a = v < 0 ? -v : v;
  // 51309 gives 51 + 309 / 600 = 51.515. Splitting the absolute value lets the sign apply to
  // degrees and minutes alike.
  double degrees = static_cast<double>(a / 1000) + static_cast<double>(a % 1000) / 600.0;
  return v < 0 ? -degrees : degrees;
}

base::Result<GnssPlaceAuth> decodeGnssPlaceAuth(std::span<const std::uint8_t> b) {
  if (b.size() < kGnssPlaceAuthSize) {
    return base::Error(fmt::format("gnssPlaceAuth: need {} bytes, got {}", kGnssPlaceAuthSize, b.size()));
  }
  auto ts = primitives::TimeReal(b.subspan(0, 4));
  if (!ts) return base::Wrap("timeStamp", ts.error());
  auto lat = primitives::Int24BE(b.subspan(5, 3));
  if (!lat) return base::Wrap("latitude", lat.error());
  auto lon = primitives::Int24BE(b.subspan(8, 3));
  if (!lon) return base::Wrap("longitude", lon.error());
  return GnssPlaceAuth{*ts, b[4], geoCoordinateToDegrees(*lat, false), geoCoordinateToDegrees(*lon, true),
                       authStatusFromByte(b[11])};
}

std::int64_t normalizeOdometer(std::uint64_t km) {
  // 9999999 is kept and 10000000 becomes 0, which then looks the same as a stored 0.
  return km >= 10000000 ? 0 : static_cast<std::int64_t>(km);
}

AuthenticationStatus authStatusFromByte(std::uint8_t b) {
  switch (b) {
    case 0:
      return AuthenticationStatus::NotAuthenticated;
    case 1:
      return AuthenticationStatus::Authenticated;
    default:
      return AuthenticationStatus::Unknown;
  }
}

}  // namespace card
