// The vehicle-unit download reader: splits a VU file into its blocks (0x76,
// a transfer type, the data and its signature; no block states its length)
// and decodes each into the model. A block that cannot be read (an unknown or
// maker's own transfer type, damage, a cut) is listed as skipped and the
// reader carries on at the next block that reads, so everything around it is
// kept.
//
//   auto read = ddd::vu::ReadVehicleUnit(bytes);
//   if (read) for (const auto& day : read->download.Days) …
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/vu/block.hpp"
#include "ddd/vu/model.hpp"

namespace ddd::vu {

// How a block lies in the file; `read` is false for a skipped one.
struct BlockLayout {
  bool read = false;
  std::uint8_t trep = 0;
  int generation = 0;  // 1 or 2
  BlockBody body;
};

struct Reading {
  std::span<const std::uint8_t> file;  // the input read, a view
  Download download;
  std::vector<BlockLayout> layouts;  // one per download.Blocks entry, same order
};

// True when the content is a VU download: 0x76 then a transfer type this
// reader knows, whatever the file's name.
bool IsVehicleUnitDownload(std::span<const std::uint8_t> data);

// Reads every block it can. Fails only when no block at all could be read
// ("vu: no block could be read: <why the first failed>") or on empty input.
base::Result<Reading> ReadVehicleUnit(std::span<const std::uint8_t> data);

}  // namespace ddd::vu
