/*
 * Decodes a four-byte BCD date and prints it, checking that each nibble is a digit but not that
 * the date exists.
 */
#include "ddd/primitives/datef.hpp"

#include <fmt/format.h>

#include "ddd/primitives/bcd.hpp"

namespace primitives {

std::string Date::ISO() const { return fmt::format("{:04d}-{:02d}-{:02d}", Year, Month, Day); }

base::Result<Date> Datef(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return base::Error(fmt::format("primitives: Datef needs 4 bytes, got {}", b.size()));
  // Two bytes make one four-digit number: 20 24 in hex reads as 20 * 100 + 24 = 2024.
  auto year = UnsignedBCD(b.subspan(0, 2));
  if (!year) return base::Wrap("primitives: Datef year", year.error());
  auto month = UnsignedBCD(b.subspan(2, 1));
  if (!month) return base::Wrap("primitives: Datef month", month.error());
  auto day = UnsignedBCD(b.subspan(3, 1));
  if (!day) return base::Wrap("primitives: Datef day", day.error());
  return Date{*year, *month, *day};
}

}  // namespace primitives
