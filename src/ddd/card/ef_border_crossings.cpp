/*
 * Decodes 17-byte border crossing records: decodeRing is given the record size and
 * decodeOneBorderCrossing, which reads one slot.
 */
#include "ddd/card/ef_border_crossings.hpp"

#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/card/ring.hpp"
#include "ddd/primitives/number.hpp"

namespace card {

namespace {

constexpr std::size_t kBorderCrossingSize = 17;

}  // namespace

base::Result<std::optional<BorderCrossingRecord>> decodeOneBorderCrossing(std::span<const std::uint8_t> rec) {
  auto place = decodeGnssPlaceAuth(rec.subspan(2, kGnssPlaceAuthSize));
  if (!place) return base::Wrap("gnssPlaceAuth", place.error());
  // The time that marks a slot as empty sits inside the place, so the place has to be decoded
  // first, and a place that fails to decode is an error before emptiness is considered. The
  // odometer of an empty slot is not read.
  if (base::IsZero(place->TimeStamp)) return std::optional<BorderCrossingRecord>();
  auto odometer = primitives::Uint(rec.subspan(14, 3));
  if (!odometer) return base::Wrap("odometer", odometer.error());
  return std::optional<BorderCrossingRecord>(
      BorderCrossingRecord{rec[0], rec[1], *place, normalizeOdometer(*odometer)});
}

base::Result<std::vector<BorderCrossingRecord>> DecodeBorderCrossings(std::span<const std::uint8_t> value) {
  return decodeRing<BorderCrossingRecord>(value, kBorderCrossingSize, RingNames{"EF_Border_Crossings", ""},
                                          decodeOneBorderCrossing);
}

}  // namespace card
