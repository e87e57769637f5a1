/*
 * Tells a driver card from a vehicle unit's download by its leading bytes, without decoding the
 * contents. CheckCardFile turns that verdict into success or an error, consulting the name only
 * for Unknown, while HasDownloadExtension judges the name alone.
 */
#include "store/recognise.hpp"

#include <fmt/format.h>

#include "base/strings.hpp"
#include "store/importer.hpp"

namespace importer {

namespace {

constexpr std::size_t kHeader = 5;  // identifier (2), type (1), length (2)
constexpr std::uint16_t kChipIdentification = 0x0002;
constexpr std::uint16_t kIcIdentification = 0x0005;

// Big-endian and unchecked: the caller must ensure that at + 1 lies inside the data.
std::uint16_t u16At(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

// The second byte of a vehicle unit's download: a transfer request code of
// generation 1 (0x01-0x05), generation 2 (0x21-0x25) or generation 2
// version 2 (0x31-0x35).
bool isVehicleUnitTransfer(std::uint8_t code) {
  // 0x35 splits into 5 and 0x30 and passes; 0x15 fails on its high half.
  const std::uint8_t low = code & 0x0F, high = code & 0xF0;
  return low >= 0x01 && low <= 0x05 && (high == 0x00 || high == 0x20 || high == 0x30);
}

}  // namespace

ContentKind KindOfContent(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0x76 && isVehicleUnitTransfer(data[1])) return ContentKind::VehicleUnit;
  if (data.size() < kHeader || u16At(data, 0) != kChipIdentification || data[2] != 0) return ContentKind::Unknown;
  // A first element of length 25 puts the next header at 30, so 35 bytes are needed.
  const std::size_t next = kHeader + u16At(data, 3);
  // Only the second element's header must be present; its body may be cut short.
  if (data.size() < next + kHeader || u16At(data, next) != kIcIdentification) return ContentKind::Unknown;
  return ContentKind::DriverCard;
}

base::Result<void> CheckCardFile(std::string_view name, std::span<const std::uint8_t> data) {
  switch (KindOfContent(data)) {
    case ContentKind::DriverCard:
      return base::Ok();
    case ContentKind::VehicleUnit:
      return base::Error(fmt::format("vehicle-unit downloads are not read yet: {}", name));
    case ContentKind::Unknown:
      break;
  }
  if (LooksLikeCard(name)) return base::Ok();
  return base::Error(fmt::format("only driver-card (C_*) files are supported in this build; got {}", name));
}

bool HasDownloadExtension(std::string_view name) {
  const std::string lower = base::ToLower(name);
  for (std::string_view ext : {".ddd", ".tgd", ".c1b"}) {
    // Strictly longer, so a bare ".ddd" with no stem is refused.
    if (lower.size() > ext.size() && lower.ends_with(ext)) return true;
  }
  return false;
}

}  // namespace importer
