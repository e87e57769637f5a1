/*
 * Splits a body into 24-byte slots and decodes them in order. DecodeEventOrFaultBlock does the
 * slicing and names the failing slot, while decodeOneEventFault reads the fields and reports an
 * empty slot as a success without a record.
 */
#include "ddd/card/ef_events_faults.hpp"

#include <fmt/format.h>

#include "ddd/primitives/name.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kEventFaultSize = 24;

}  // namespace

base::Result<std::optional<EventOrFaultRecord>> decodeOneEventFault(std::span<const std::uint8_t> rec) {
  auto begin = primitives::TimeReal(rec.subspan(1, 4));
  if (!begin) return base::Wrap("begin", begin.error());
  // Tested before the end time is read, so leftover bytes in an empty slot cannot cause an error.
  if (base::IsZero(*begin)) return std::optional<EventOrFaultRecord>();
  auto end = primitives::TimeReal(rec.subspan(5, 4));
  if (!end) return base::Wrap("end", end.error());
  return std::optional<EventOrFaultRecord>(EventOrFaultRecord{
      rec[0], *begin, *end, rec[9], primitives::CodePageString(rec[10], rec.subspan(11, 13))});
}

base::Result<std::vector<EventOrFaultRecord>> DecodeEventOrFaultBlock(std::span<const std::uint8_t> value) {
  // A body of 50 bytes leaves a remainder of 2 and is refused; an empty body passes and gives an
  // empty list.
  if (value.size() % kEventFaultSize != 0) {
    return base::Error(fmt::format("card: events/faults body length {} not a multiple of {}", value.size(),
                                   kEventFaultSize));
  }
  std::vector<EventOrFaultRecord> out;
  std::size_t n = value.size() / kEventFaultSize;
  for (std::size_t j = 0; j < n; ++j) {
    auto one = decodeOneEventFault(value.subspan(j * kEventFaultSize, kEventFaultSize));
    // One unreadable slot fails the whole block; slots count from 0.
    if (!one) return base::Wrap(fmt::format("card: events/faults slot {}", j), one.error());
    if (*one) out.push_back(std::move(**one));
  }
  return out;
}

}  // namespace card
