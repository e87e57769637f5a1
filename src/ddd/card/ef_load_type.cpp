/*
 * Decodes 5-byte entries, a 4-byte time followed by one load type byte, through decodeRing and a
 * lambda that reads a single entry.
 */
#include "ddd/card/ef_load_type.hpp"

#include "ddd/card/ring.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kLoadTypeEntrySize = 5;

// A stored 0 is a value of its own, Undefined, while 3 to 255 become Unknown; an unexpected byte
// therefore never fails the entry.
LoadType loadTypeFromByte(std::uint8_t b) {
  switch (b) {
    case 0:
      return LoadType::Undefined;
    case 1:
      return LoadType::Goods;
    case 2:
      return LoadType::Passengers;
    default:
      return LoadType::Unknown;
  }
}

}  // namespace

base::Result<std::vector<LoadTypeEntry>> DecodeLoadType(std::span<const std::uint8_t> value) {
  return decodeRing<LoadTypeEntry>(
      value, kLoadTypeEntrySize, RingNames{"EF_Load_Type_Entries", " timeStamp"},
      [](std::span<const std::uint8_t> rec) -> base::Result<std::optional<LoadTypeEntry>> {
        auto ts = primitives::TimeReal(rec.first(4));
        if (!ts) return ts.error();
        // A zero time marks an empty slot, whose type byte is not looked at.
        if (base::IsZero(*ts)) return std::optional<LoadTypeEntry>();
        return std::optional<LoadTypeEntry>(LoadTypeEntry{*ts, loadTypeFromByte(rec[4])});
      });
}

}  // namespace card
