// Dates stored as BCD yyyy mm dd.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"

namespace primitives {

// A calendar date exactly as the card holds it: no range is enforced, so
// month 13 or day 45 are kept as read.
struct Date {
  std::int64_t Year = 0;
  std::int64_t Month = 0;
  std::int64_t Day = 0;

  // 0000-00-00 means no date.
  bool Zero() const { return Year == 0 && Month == 0 && Day == 0; }
  // YYYY-MM-DD with the digits as held (e.g. 2024-13-45).
  std::string ISO() const;
};

// Reads 4 bytes: year from bytes 0-1, month from byte 2, day from byte 3.
base::Result<Date> Datef(std::span<const std::uint8_t> b);

}  // namespace primitives
