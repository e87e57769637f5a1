// One decoder per transfer type, each reading both generations. A decoder
// reads the block whose data starts at file offset `at` (after 0x76 and the
// transfer type) into its part of the model and tells how the block lies;
// it fails when the bytes cannot be the block, and the reader then skips it.
#pragma once

#include <vector>

#include "ddd/vu/block.hpp"
#include "ddd/vu/model.hpp"

namespace ddd::vu {

struct OverviewPart {
  vu::Vehicle vehicle;
  vu::Overview overview;
};

struct EventsPart {
  std::vector<Event> events;
  std::vector<Fault> faults;
  vu::Overspeeding overspeeding;
  std::vector<TimeAdjustment> timeAdjustments;
};

// `generation` is 1 or 2 (version 2 differs only in record sizes, which the
// record arrays state).
base::Result<BlockBody> DecodeOverview(Bytes file, std::size_t at, int generation, OverviewPart& out);
base::Result<BlockBody> DecodeActivities(Bytes file, std::size_t at, int generation, Day& out);
base::Result<BlockBody> DecodeEventsFaults(Bytes file, std::size_t at, int generation, EventsPart& out);
base::Result<BlockBody> DecodeDetailedSpeed(Bytes file, std::size_t at, int generation, std::vector<SpeedBlock>& out);
base::Result<BlockBody> DecodeTechnical(Bytes file, std::size_t at, int generation, Technical& out);

}  // namespace ddd::vu
