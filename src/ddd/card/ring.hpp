// Ring-coded elements: fixed-width record slots with a pointer to the newest
// record. Every ring-coded element is walked here, oldest record first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"

namespace card {

// The first candidate width that divides `count` into at least one whole
// record; otherwise "array length N does not divide evenly by any expected
// record width [a b c]".
base::Result<std::size_t> pickRecordWidth(std::size_t count, std::initializer_list<std::size_t> widths);

// The 16-bit big-endian number at the front of `b` (two bytes or more).
inline std::size_t readPointer16(std::span<const std::uint8_t> b) {
  return static_cast<std::size_t>(b[0] << 8 | b[1]);
}

// Calls visit(slot, bytes) for each slot of `records` (width `width`) in ring
// order: the slot after the newest first, the newest last. A pointer past the
// last slot counts as the last slot.
template <class Visit>
base::Result<void> visitRing(std::span<const std::uint8_t> records, std::size_t width,
                             std::size_t newest, Visit&& visit) {
  std::size_t n = records.size() / width;
  if (n == 0) return base::Ok();
  std::size_t start = newest < n ? newest : n - 1;
  for (std::size_t i = 1; i <= n; ++i) {
    std::size_t slot = (start + i) % n;
    if (auto r = visit(slot, records.subspan(slot * width, width)); !r) return r.error();
  }
  return base::Ok();
}

// How a ring element names itself in messages: "card: <element> slot 3<slotField>: ...".
struct RingNames {
  std::string_view element;
  std::string_view slotField;  // "" or e.g. " timeStamp"
};

// Decodes every slot in ring order with decodeOne(bytes) ->
// Result<std::optional<T>> (nullopt: an empty slot) and keeps the records.
template <class T, class DecodeOne>
base::Result<std::vector<T>> collectRing(std::span<const std::uint8_t> records, std::size_t width,
                                         std::size_t newest, RingNames names, DecodeOne&& decodeOne) {
  std::vector<T> out;
  out.reserve(records.size() / width);
  auto walked = visitRing(records, width, newest,
                          [&](std::size_t slot, std::span<const std::uint8_t> rec) -> base::Result<void> {
                            auto one = decodeOne(rec);
                            if (!one) {
                              return base::Wrap(fmt::format("card: {} slot {}{}", names.element, slot,
                                                            names.slotField),
                                                one.error());
                            }
                            if (*one) out.push_back(std::move(**one));
                            return base::Ok();
                          });
  if (!walked) return walked.error();
  return out;
}

// The common layout of the GNSS and generation-2 version-2 rings: a 2-byte
// newest pointer, then records of one fixed width.
template <class T, class DecodeOne>
base::Result<std::vector<T>> decodeRing(std::span<const std::uint8_t> value, std::size_t width,
                                        RingNames names, DecodeOne&& decodeOne) {
  if (value.size() < 2) {
    return base::Error(fmt::format("card: {} body too short: {} bytes", names.element, value.size()));
  }
  auto records = value.subspan(2);
  if (records.size() % width != 0) {
    return base::Error(fmt::format("card: {} array length {} not a multiple of {}", names.element,
                                   records.size(), width));
  }
  return collectRing<T>(records, width, readPointer16(value), names, std::forward<DecodeOne>(decodeOne));
}

}  // namespace card
