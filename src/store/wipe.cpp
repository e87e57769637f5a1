#include "store/wipe.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace db {

using base::Wrap;

namespace {

// Every table before the tables its foreign keys point to, so that no delete
// is refused and no cascade is needed.
struct WipedTable {
  std::string_view name;
  std::int64_t WipeStats::*count;
};
constexpr std::array<WipedTable, 11> kTables{{
    {"events_faults", &WipeStats::EventsFaults},
    {"gnss_points", &WipeStats::GnssPoints},
    {"place_records", &WipeStats::PlaceRecords},
    {"daily_records", &WipeStats::DailyRecords},
    {"driver_vehicles", &WipeStats::DriverVehicles},
    {"border_crossings", &WipeStats::BorderCrossings},
    {"load_unload_ops", &WipeStats::LoadUnloadOps},
    {"load_type_entries", &WipeStats::LoadTypeEntries},
    {"imports", &WipeStats::Imports},
    {"vehicles", &WipeStats::Vehicles},
    {"drivers", &WipeStats::Drivers},
}};

}  // namespace

Result<WipeStats> Wipe(const DB& db, std::stop_token stop, WipeStats* deleted) {
  auto lease = db.Conn().Acquire(stop);
  if (!lease) return Wrap("begin wipe tx", lease.error());
  WipeStats stats;
  {
    auto tx = lease->Begin();
    if (!tx) return Wrap("begin wipe tx", tx.error());
    for (const auto& table : kTables) {
      // The names are the fixed ones above, never outside text.
      if (auto ok = lease->Exec(fmt::format("DELETE FROM {}", table.name)); !ok) {
        return Wrap(fmt::format("wipe {}", table.name), ok.error());
      }
      stats.*table.count = lease->Changes();
    }
    if (auto ok = tx->Commit(); !ok) return Wrap("commit wipe", ok.error());
  }
  if (deleted != nullptr) *deleted = stats;
  if (auto ok = lease->Exec("VACUUM"); !ok) return Wrap("vacuum (non-fatal)", ok.error());
  return stats;
}

}  // namespace db
