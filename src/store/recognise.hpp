// What a file is, told by its content first and by its name only when the
// content cannot tell. Every import road runs CheckCardFile before ImportCard,
// so a driver card saved as "test.ddd" or "no_work.TGD" is read, and a
// vehicle unit's download is refused by name.
//
//   if (auto ok = importer::CheckCardFile("test.ddd", bytes); !ok) return ok.error();
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace importer {

enum class ContentKind {
  DriverCard,   // the chip identification element (type 0) followed by the IC element
  VehicleUnit,  // a vehicle unit's download header: 0x76 then a transfer code
  Unknown,      // too short or neither: the name decides
};

ContentKind KindOfContent(std::span<const std::uint8_t> data);

// Succeeds for a driver card, whatever its name, and for a file whose content
// cannot tell but whose name is a card's (LooksLikeCard). Otherwise fails with
// "vehicle-unit downloads are not read yet: %s" or "only driver-card (C_*)
// files are supported in this build; got %s", with the name.
base::Result<void> CheckCardFile(std::string_view name, std::span<const std::uint8_t> data);

// True for the names download tools give card files: the extensions .ddd,
// .tgd and .c1b in any letter case. Folder walks take these and card names.
bool HasDownloadExtension(std::string_view name);

}  // namespace importer
