/*
 * Decodes 5-byte entries, a 4-byte time followed by one status byte, by handing decodeRing a
 * lambda that reads a single entry.
 */
#include "ddd/card/ef_auth_status.hpp"

#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/card/ring.hpp"
#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kAuthStatusEntrySize = 5;

}  // namespace

base::Result<std::vector<AuthStatusEntry>> DecodeAuthStatus(std::span<const std::uint8_t> value) {
  return decodeRing<AuthStatusEntry>(
      value, kAuthStatusEntrySize, RingNames{"AuthStatus", " timeStamp"},
      [](std::span<const std::uint8_t> rec) -> base::Result<std::optional<AuthStatusEntry>> {
        auto ts = primitives::TimeReal(rec.first(4));
        if (!ts) return ts.error();
        // A zero time means an empty slot: the result is a success holding no entry, which keeps
        // it distinct from a decoding error.
        if (base::IsZero(*ts)) return std::optional<AuthStatusEntry>();
        return std::optional<AuthStatusEntry>(AuthStatusEntry{*ts, authStatusFromByte(rec[4])});
      });
}

}  // namespace card
