/*
 * Reads a single 4-byte time and separates three outcomes: an error, a success without a time, and
 * a success with one.
 */
#include "ddd/card/ef_card_download.hpp"

#include <fmt/format.h>

#include "ddd/primitives/timereal.hpp"

namespace card {

base::Result<std::optional<base::Time>> DecodeCardDownload(std::span<const std::uint8_t> value) {
  constexpr std::size_t kSize = 4;
  // Only a short body is refused; bytes after the fourth are ignored.
  if (value.size() < kSize) {
    return base::Error(fmt::format("card: EF_Card_Download body too short: {} bytes (need {})", value.size(), kSize));
  }
  auto t = primitives::TimeReal(value.first(kSize));
  if (!t) return t.error();
  if (base::IsZero(*t)) return std::optional<base::Time>();
  return std::optional<base::Time>(*t);
}

}  // namespace card
