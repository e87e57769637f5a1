/*
 * Reads fixed-offset, big-endian fields out of a byte span and turns the unit's filler values into
 * absent times, distances and positions or empty text. The integer readers all go through be, and
 * the typed readers build on them and on Sub, which clips to the span. A short span thus never
 * causes a read past its end, but plain integers then come back as 0, so callers needing to tell
 * the two apart must check the length.
 */
#include "ddd/vu/data_types.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/primitives/name.hpp"

namespace ddd::vu {

namespace {

std::uint32_t be(Bytes b, std::size_t at, std::size_t n) {
  // Subtracting after the first test keeps a huge offset from wrapping round, as at + n could.
  if (at > b.size() || b.size() - at < n) return 0;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

bool isPadding(std::uint8_t c) { return c == 0x00 || c == 0x20 || c == 0xFF; }

// The result is a view into the argument, so it must be copied while that text still exists.
std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::uint32_t U8(Bytes b, std::size_t at) { return be(b, at, 1); }
std::uint32_t U16(Bytes b, std::size_t at) { return be(b, at, 2); }
std::uint32_t U24(Bytes b, std::size_t at) { return be(b, at, 3); }
std::uint32_t U32(Bytes b, std::size_t at) { return be(b, at, 4); }

Bytes Sub(Bytes b, std::size_t at, std::size_t n) {
  if (at >= b.size()) return {};
  return b.subspan(at, std::min(n, b.size() - at));
}

OptTime TimeAt(Bytes b, std::size_t at) {
  if (Sub(b, at, 4).size() < 4) return std::nullopt;
  const std::uint32_t v = U32(b, at);
  if (v == 0 || v == 0xFFFFFFFF) return std::nullopt;
  return Time{std::chrono::seconds{v}};
}

std::string DateText(OptTime t) {
  if (!t) return {};
  return base::FormatDate(std::chrono::floor<std::chrono::days>(*t));
}

Km OdometerAt(Bytes b, std::size_t at) {
  // Without this check a cut-off field would read as a real 0 km.
  if (Sub(b, at, 3).size() < 3) return std::nullopt;
  const std::uint32_t v = U24(b, at);
  if (v == 0xFFFFFF) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::string Ia5At(Bytes b, std::size_t at, std::size_t n) {
  Bytes text = Sub(b, at, n);
  while (!text.empty() && isPadding(text.back())) text = text.first(text.size() - 1);
  return std::string(text.begin(), text.end());
}

std::string NameAt(Bytes b, std::size_t at) {
  Bytes name = Sub(b, at, 36);
  if (name.empty()) return {};
  Bytes text = name.subspan(1);
  // A name never written is FF throughout.
  if (std::ranges::all_of(text, [](std::uint8_t c) { return c == 0xFF; })) return {};
  return primitives::CodePageString(name[0], text);
}

std::string CardNumberAt(Bytes b, std::size_t at) {
  Bytes number = Sub(b, at + 2, 16);
  if (std::ranges::all_of(number, isPadding)) return {};
  return Ia5At(b, at + 2, 16);
}

std::int64_t SerialAt(Bytes b, std::size_t at) { return U32(b, at); }

Degrees CoordinateAt(Bytes b, std::size_t at, bool longitude) {
  if (Sub(b, at, 3).size() < 3) return std::nullopt;
  const std::uint32_t raw = U24(b, at);
  if (raw == 0x7FFFFF) return std::nullopt;  // unknown position
  // Sign-extends 24 bits: 0xFFFFFF becomes 16777215 - 16777216 = -1.
  const std::int32_t v = (raw & 0x800000) ? static_cast<std::int32_t>(raw) - 0x1000000 : static_cast<std::int32_t>(raw);
  const double degrees = card::geoCoordinateToDegrees(v, longitude);
  if (std::isnan(degrees)) return std::nullopt;
  return degrees;
}

Registration RegistrationAt(Bytes b, std::size_t at, bool withNation) {
  Registration r;
  if (withNation) {
    r.nation = U8(b, at);
    // Stepping over the nation lets the same offsets below serve both layouts.
    ++at;
  }
  Bytes text = Sub(b, at + 1, 13);
  if (!std::ranges::all_of(text, isPadding)) {
    r.number = std::string(trimmed(primitives::CodePageString(U8(b, at), text)));
  }
  return r;
}

// Splits the word by bits, for example 0x1A1C: the top three bits are clear, so driver, no team,
// card present; bits 11-12 give 3, driving; the low 11 bits give 540, or 09:00.
ActivityChange ActivityChangeOf(std::uint32_t word) {
  static constexpr std::string_view kActivities[] = {"break", "availability", "work", "driving"};
  ActivityChange c;
  c.Slot = (word & 0x8000) ? "co-driver" : "driver";
  c.Team = (word & 0x4000) != 0;
  // This bit is inverted: set means no card.
  c.CardPresent = (word & 0x2000) == 0;
  c.Activity = kActivities[(word >> 11) & 3];
  c.Minute = word & 0x7FF;
  return c;
}

}  // namespace ddd::vu
