/*
 * Converts code-page text fields to UTF-8. HolderName splits its field into two Name fields, and
 * each Name hands its code page byte and text to CodePageString, which trims the padding before
 * converting byte by byte.
 */
#include "ddd/primitives/name.hpp"

#include <fmt/format.h>

#include "ddd/primitives/code_pages.hpp"
#include "ddd/primitives/ia5.hpp"

namespace primitives {

namespace {

// Latin-1: each byte is the character of the same number.
constexpr Glyph latin1Glyph(std::uint8_t byte) {
  // Two-byte UTF-8, right only for 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
  // 0xA9.
  return Glyph{{static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F)), 0}, 2};
}

}  // namespace

std::string CodePageString(std::uint8_t codePage, std::span<const std::uint8_t> text) {
  auto bytes = TrimPadding(text);
  std::string out;
  if (codePage == 0) {
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
  }
  // A code page above the last part of ISO 8859 is read as Latin-1.
  const Glyph* upper = codePage <= kCodePageParts ? kCodePageUpperHalf[codePage] : nullptr;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {  // every part of ISO 8859 keeps ASCII as it is
      out.push_back(static_cast<char>(byte));
    } else {
      // The tables start at byte 0x80, so 0xE9 is entry 0x69; ASCII bytes must be handled before
      // this.
      const Glyph g = upper != nullptr ? upper[byte - 0x80] : latin1Glyph(byte);
      out.append(g.utf8, g.len);
    }
  }
  return out;
}

base::Result<std::string> Name(std::span<const std::uint8_t> b) {
  constexpr std::size_t kNameSize = 36;
  if (b.size() < kNameSize) {
    return base::Error(fmt::format("primitives: Name needs {} bytes, got {}", kNameSize, b.size()));
  }
  return CodePageString(b[0], b.subspan(1, kNameSize - 1));
}

base::Result<HolderNames> HolderName(std::span<const std::uint8_t> b) {
  constexpr std::size_t kHolderNameSize = 72;
  // Checked for both halves at once, so the subspans below stay in range and an error gives the
  // full size.
  if (b.size() < kHolderNameSize) {
    return base::Error(
        fmt::format("primitives: HolderName needs {} bytes, got {}", kHolderNameSize, b.size()));
  }
  auto surname = Name(b.subspan(0, 36));
  if (!surname) return base::Wrap("primitives: HolderName surname", surname.error());
  auto firstNames = Name(b.subspan(36, 36));
  if (!firstNames) return base::Wrap("primitives: HolderName firstNames", firstNames.error());
  return HolderNames{std::move(*surname), std::move(*firstNames)};
}

}  // namespace primitives
