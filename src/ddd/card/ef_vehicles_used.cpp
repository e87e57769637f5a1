/*
 * Decodes the ring of vehicle uses, oldest first, from a 2-byte pointer followed by fixed-width
 * slots. DecodeVehiclesUsed infers the width, and the width alone decides whether
 * decodeOneVehicleRecord looks for a VIN. A slot that fails to decode fails the whole element,
 * while empty slots are skipped.
 */
#include "ddd/card/ef_vehicles_used.hpp"

#include <fmt/format.h>

#include "ddd/card/ring.hpp"
#include "ddd/primitives/ia5.hpp"
#include "ddd/primitives/name.hpp"
#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kWidthWithVIN = 48;

}  // namespace

base::Result<std::optional<VehicleRecord>> decodeOneVehicleRecord(std::span<const std::uint8_t> rec,
                                                                  bool withVIN) {
  auto odoBegin = primitives::Uint(rec.subspan(0, 3));
  if (!odoBegin) return base::Wrap("odoBegin", odoBegin.error());
  auto odoEnd = primitives::Uint(rec.subspan(3, 3));
  if (!odoEnd) return base::Wrap("odoEnd", odoEnd.error());
  auto firstUse = primitives::TimeReal(rec.subspan(6, 4));
  if (!firstUse) return base::Wrap("firstUse", firstUse.error());
  auto lastUse = primitives::TimeReal(rec.subspan(10, 4));
  if (!lastUse) return base::Wrap("lastUse", lastUse.error());
  // Tested only after all four fields have decoded, so a bad time is an error even in an otherwise
  // empty slot. The last use is not consulted: a slot with only that set is still dropped.
  if (base::IsZero(*firstUse) && *odoBegin == 0 && *odoEnd == 0) return std::optional<VehicleRecord>();

  VehicleRecord v;
  v.OdometerBegin = static_cast<std::int64_t>(*odoBegin);
  v.OdometerEnd = static_cast<std::int64_t>(*odoEnd);
  v.FirstUse = *firstUse;
  v.LastUse = *lastUse;
  v.RegistrationNation = rec[14];
  // Byte 15 selects the code page for the 13 bytes after it.
  v.RegistrationNumber = primitives::CodePageString(rec[15], rec.subspan(16, 13));
  if (withVIN) v.VINIfPresent = primitives::IA5String(rec.subspan(31, 17));
  return std::optional<VehicleRecord>(std::move(v));
}

base::Result<std::vector<VehicleRecord>> DecodeVehiclesUsed(std::span<const std::uint8_t> value) {
  if (value.size() < 2) {
    return base::Error(fmt::format("card: EF_Vehicles_Used body too short: {} bytes", value.size()));
  }
  // With 98 bytes, 96 leaves 3 over at width 31 but is two records of 48. A length that fits both
  // is read as 31, without VIN.
  auto width = pickRecordWidth(value.size() - 2, {31, kWidthWithVIN});
  if (!width) return base::Wrap("card: EF_Vehicles_Used", width.error());
  bool withVIN = *width == kWidthWithVIN;
  return collectRing<VehicleRecord>(value.subspan(2), *width, readPointer16(value),
                                    RingNames{"EF_Vehicles_Used", ""},
                                    [withVIN](auto rec) { return decodeOneVehicleRecord(rec, withVIN); });
}

}  // namespace card
