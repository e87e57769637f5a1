/*
 * Decodes 18-byte position records into degrees and an odometer value. DecodeGnss hands decodeRing
 * the record size and decodeOneGnss, which reads one slot.
 */
#include "ddd/card/ef_gnss.hpp"

#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/card/ring.hpp"
#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kGnssRecordSize = 18;

}  // namespace

base::Result<std::optional<GnssRecord>> decodeOneGnss(std::span<const std::uint8_t> rec) {
  auto ts = primitives::TimeReal(rec.subspan(0, 4));
  if (!ts) return base::Wrap("outer timestamp", ts.error());
  // An empty slot leaves here, before its coordinates can be judged.
  if (base::IsZero(*ts)) return std::optional<GnssRecord>();
  // Bytes 4 to 8 are skipped and do not reach the record. Latitude fills 9 to 11, longitude 12 to
  // 14 and the odometer 15 to 17, which ends the 18 bytes.
  auto lat = primitives::Int24BE(rec.subspan(9, 3));
  if (!lat) return base::Wrap("latitude", lat.error());
  auto lon = primitives::Int24BE(rec.subspan(12, 3));
  if (!lon) return base::Wrap("longitude", lon.error());
  auto odometer = primitives::Uint(rec.subspan(15, 3));
  if (!odometer) return base::Wrap("odometer", odometer.error());
  // The flag tells the conversion which axis it gets: false for latitude, true for longitude.
  return std::optional<GnssRecord>(GnssRecord{*ts, geoCoordinateToDegrees(*lat, false),
                                              geoCoordinateToDegrees(*lon, true),
                                              static_cast<std::int64_t>(*odometer)});
}

base::Result<std::vector<GnssRecord>> DecodeGnss(std::span<const std::uint8_t> value) {
  return decodeRing<GnssRecord>(value, kGnssRecordSize, RingNames{"EF_GNSS_Places", ""}, decodeOneGnss);
}

}  // namespace card
