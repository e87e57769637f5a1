/*
 * Turns the element's raw bytes into place records, oldest first. DecodePlaces settles the layout
 * from the length, then collectRing walks the slots, hands each to decodeOnePlaceRecord and leaves
 * out the empty ones. The first slot that fails ends the decode with an error, without a partial
 * list.
 */
#include "ddd/card/ef_places.hpp"

#include <fmt/format.h>

#include "ddd/card/ring.hpp"
#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

struct PlacesLayout {
  std::size_t pointer;  // newest-record pointer
  std::size_t recordsAt;
  std::size_t width;
};

base::Result<PlacesLayout> placesLayout(std::span<const std::uint8_t> value) {
  auto pick = [](std::size_t count) { return pickRecordWidth(count, {10, 21, 22}); };
  auto w1 = pick(value.size() - 1);
  if (w1) return PlacesLayout{value[0], 1, *w1};
  if (value.size() < 2) return w1.error();
  // For 44 bytes, 43 fits no width but 42 is two records of 21, so the pointer takes two bytes.
  auto w2 = pick(value.size() - 2);
  if (w2) return PlacesLayout{readPointer16(value), 2, *w2};
  return w2.error();
}

}  // namespace

base::Result<std::optional<PlaceRecord>> decodeOnePlaceRecord(std::span<const std::uint8_t> rec) {
  auto entry = primitives::TimeReal(rec.first(4));
  if (!entry) return base::Wrap("entryTime", entry.error());
  if (base::IsZero(*entry)) return std::optional<PlaceRecord>();
  // The fields end with this odometer at byte 10; whatever a 21- or 22-byte record holds after it
  // is not read.
  auto odometer = primitives::Uint(rec.subspan(7, 3));
  if (!odometer) return base::Wrap("odometer", odometer.error());
  return std::optional<PlaceRecord>(PlaceRecord{*entry, rec[4], rec[5], rec[6],
                                                static_cast<std::int64_t>(*odometer)});
}

base::Result<std::vector<PlaceRecord>> DecodePlaces(std::span<const std::uint8_t> value) {
  // Without this check, size() - 1 in placesLayout would wrap around.
  if (value.empty()) return base::Error(fmt::format("card: EF_Places body too short: {} bytes", value.size()));
  auto layout = placesLayout(value);
  if (!layout) return base::Wrap("card: EF_Places", layout.error());
  return collectRing<PlaceRecord>(value.subspan(layout->recordsAt), layout->width, layout->pointer,
                                  RingNames{"EF_Places", ""}, decodeOnePlaceRecord);
}

}  // namespace card
