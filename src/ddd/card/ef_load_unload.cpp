/*
 * Decodes 20-byte load and unload records. DecodeLoadUnload hands decodeRing the record size and
 * decodeOneLoadUnload, which reads the time, operation, place and odometer of one slot.
 */
#include "ddd/card/ef_load_unload.hpp"

#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/card/ring.hpp"
#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kLoadUnloadSize = 20;

// Here 0 has no meaning of its own and becomes Unknown, like 4 to 255.
OperationType operationTypeFromByte(std::uint8_t b) {
  switch (b) {
    case 1:
      return OperationType::Load;
    case 2:
      return OperationType::Unload;
    case 3:
      return OperationType::Simultaneous;
    default:
      return OperationType::Unknown;
  }
}

}  // namespace

base::Result<std::optional<LoadUnloadRecord>> decodeOneLoadUnload(std::span<const std::uint8_t> rec) {
  auto ts = primitives::TimeReal(rec.subspan(0, 4));
  if (!ts) return base::Wrap("timeStamp", ts.error());
  // The record carries its own time ahead of the place, so an empty slot is recognised without
  // decoding the place.
  if (base::IsZero(*ts)) return std::optional<LoadUnloadRecord>();
  // The place starts at 5, after the time in bytes 0 to 3 and the operation in byte 4; the
  // odometer in 17 to 19 closes the record.
  auto place = decodeGnssPlaceAuth(rec.subspan(5, kGnssPlaceAuthSize));
  if (!place) return base::Wrap("gnssPlaceAuth", place.error());
  auto odometer = primitives::Uint(rec.subspan(17, 3));
  if (!odometer) return base::Wrap("odometer", odometer.error());
  return std::optional<LoadUnloadRecord>(
      LoadUnloadRecord{*ts, operationTypeFromByte(rec[4]), *place, normalizeOdometer(*odometer)});
}

base::Result<std::vector<LoadUnloadRecord>> DecodeLoadUnload(std::span<const std::uint8_t> value) {
  return decodeRing<LoadUnloadRecord>(value, kLoadUnloadSize, RingNames{"EF_Load_Unload_Operations", ""},
                                      decodeOneLoadUnload);
}

}  // namespace card
