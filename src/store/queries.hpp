// Reads of the store for the page, and the removal of one import.
//
// Every list operation runs one query, reads its whole result and closes it
// before returning; a list with no rows is empty (written to JSON as null).
// Card numbers are matched exactly. `stop` ends the wait for the database
// connection early.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace db {

// Every driver, the one seen most recently first.
Result<std::vector<DriverSummary>> ListDrivers(const DB& db, std::stop_token stop = {});

// The first drivers of ListDrivers and how many there are in all: what the
// drivers list draws before the whole list is read.
struct RecentDrivers {
  std::int64_t Total = 0;
  std::vector<DriverSummary> Drivers;
};

// The `limit` drivers seen most recently, in ListDrivers' order, with the
// number of all drivers. A limit below one is refused as invalid input.
Result<RecentDrivers> ListRecentDrivers(const DB& db, std::int64_t limit, std::stop_token stop = {});

std::size_t JsonLengthHint(const RecentDrivers& r);
// The driver with that card number; nullopt (no error) when there is none.
Result<std::optional<DriverProfile>> GetDriverProfile(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop = {});
// The card's imports, latest first.
Result<std::vector<ImportInfo>> ListImports(const DB& db, std::string_view cardNumber,
                                            std::stop_token stop = {});
// The card's days, latest date first.
Result<std::vector<DailyRecord>> GetDailyRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop = {});
// The card's day of `date` (YYYY-MM-DD): one record, or none.
Result<std::vector<DailyRecord>> GetDailyRecordsOn(const DB& db, std::string_view cardNumber,
                                                   std::string_view date, std::stop_token stop = {});
// The dates of the card's days, latest first.
Result<std::vector<std::string>> ListDayDates(const DB& db, std::string_view cardNumber,
                                              std::stop_token stop = {});
Result<std::vector<PlaceRecord>> GetPlaceRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop = {});
Result<std::vector<GnssPoint>> GetGnssPoints(const DB& db, std::string_view cardNumber,
                                             std::stop_token stop = {});
Result<std::vector<BorderCrossing>> GetBorderCrossings(const DB& db, std::string_view cardNumber,
                                                       std::stop_token stop = {});
Result<std::vector<LoadUnloadOp>> GetLoadUnloadOps(const DB& db, std::string_view cardNumber,
                                                   std::stop_token stop = {});
Result<std::vector<LoadTypeEntry>> GetLoadTypeEntries(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop = {});
// Events and faults together, latest begin first.
Result<std::vector<CardEvent>> GetEventsAndFaults(const DB& db, std::string_view cardNumber,
                                                  std::stop_token stop = {});
Result<std::vector<DriverVehicle>> GetDriverVehicles(const DB& db, std::string_view cardNumber,
                                                     std::stop_token stop = {});

// Deletes one import and, through the foreign keys, every row it was the last
// to write. The driver and vehicle rows stay. False when no such import.
Result<bool> DeleteImport(const DB& db, std::int64_t importId, std::stop_token stop = {});

}  // namespace db

// {"total":…,"drivers":…}: the drivers as ListDrivers writes them.
template <>
inline constexpr auto base::kFields<db::RecentDrivers> = std::tuple{
    F("total", &db::RecentDrivers::Total),
    F("drivers", &db::RecentDrivers::Drivers),
};
