// Detailed speed (transfer types 0x04 and 0x24; version 2 sends 0x24 too):
// blocks of 60 one-second speeds, each with the time of its first second.
#include <fmt/format.h>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

constexpr std::uint8_t kSpeedBlock = 0x12;
constexpr std::size_t kSpeedBlockSize = 64;

SpeedBlock speedBlock(Bytes r) {
  SpeedBlock b{TimeAt(r, 0), {}};
  b.Speeds.assign(r.begin() + 4, r.begin() + kSpeedBlockSize);
  return b;
}

}  // namespace

base::Result<BlockBody> DecodeDetailedSpeed(Bytes file, std::size_t at, int generation, std::vector<SpeedBlock>& out) {
  BlockBody body;
  if (generation == 1) {
    Cursor c(file, at);
    auto blocks = c.Counted(2, kSpeedBlockSize, "speed blocks");
    if (!blocks) return blocks.error();
    out.reserve(blocks->size());
    for (Bytes r : *blocks) out.push_back(speedBlock(r));
    if (auto end = EndGen1Block(c, at, body); !end) return end.error();
    return body;
  }
  auto arrays = ReadRecordArrays(file, at, body);
  if (!arrays) return arrays.error();
  for (const RecordArray& a : *arrays) {
    if (a.type != kSpeedBlock) continue;
    out.reserve(out.size() + a.records.size());
    ForRecords(a, kSpeedBlockSize, body, [&](Bytes r) { out.push_back(speedBlock(r)); });
  }
  return body;
}

}  // namespace ddd::vu
