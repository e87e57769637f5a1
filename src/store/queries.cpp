#include "store/queries.hpp"

#include <fmt/format.h>

#include "store/activity_json.hpp"
#include "store/driver_totals.hpp"
#include "store/due.hpp"

namespace db {

using base::Error;
using base::Wrap;

namespace {

// How a failure while stepping through the rows is reported.
enum class StepFailure { Unchanged, Wrapped };

// Runs one query with `args` bound to ?1..?n and reads every row with `read`.
// `queryMessage` names a query that cannot run; a failure while stepping
// through the rows is returned unchanged unless `stepFailure` says otherwise.
// The result set is closed before the connection is given back.
template <class T, StepFailure stepFailure = StepFailure::Unchanged, class Read, class... Args>
Result<std::vector<T>> list(const DB& db, std::stop_token stop, std::string_view sql,
                            std::string_view queryMessage, Read read, const Args&... args) {
  auto lease = db.Read(stop);
  if (!lease) return Wrap(queryMessage, lease.error());
  auto q = lease->Prepare(sql);
  if (!q) return Wrap(queryMessage, q.error());
  q->BindAll(args...);
  std::vector<T> out;
  while (true) {
    auto row = q->Step();
    if (!row) {
      if constexpr (stepFailure == StepFailure::Wrapped) return Wrap(queryMessage, row.error());
      return row.error();
    }
    if (!*row) break;
    Result<T> rec = read(*q);
    if (!rec) return rec.error();
    out.push_back(std::move(*rec));
  }
  return out;
}

// The authentication status of a place or GNSS row: "unknown" reads as none.
std::string knownStatus(std::string status) { return status == "unknown" ? std::string() : status; }

// The columns DriverSummary and DriverProfile share, and where they come from.
// The day figures are kept in the driver's row (RefreshDriverTotals).
constexpr std::string_view kDriverColumns =
    "d.card_number, d.surname, d.first_names, d.issuing_state, d.first_seen_at, d.last_seen_at, "
    "(SELECT COUNT(*) FROM imports i WHERE i.driver_card_number = d.card_number), "
    "d.day_count, d.first_date, d.last_date, "
    // The last download: per file the time it records, else when it was imported.
    "(SELECT MAX(COALESCE(i.card_download_at, i.imported_at)) FROM imports i "
    "WHERE i.driver_card_number = d.card_number), "
    "(SELECT COUNT(*) FROM imports i WHERE i.driver_card_number = d.card_number "
    "AND i.authenticity <> 'authentic'), "
    "d.card_expiry_date";

// How many columns kDriverColumns gives; a profile's own columns follow.
constexpr int kSummaryColumnCount = 13;

void readSummary(const sqlite::Statement& q, DriverSummary& s) {
  s.CardNumber = q.ColumnText(0);
  s.Surname = q.ColumnText(1);
  s.FirstNames = q.ColumnText(2);
  s.IssuingState = q.ColumnOptInt64(3).value_or(0);
  s.FirstSeenAt = q.ColumnText(4);
  s.LastSeenAt = q.ColumnText(5);
  s.ImportCount = q.ColumnInt64(6);
  s.DailyRecordCount = q.ColumnInt64(7);
  s.FirstDate = q.ColumnText(8);
  s.LastDate = q.ColumnText(9);
  s.LastDownload = q.ColumnText(10);
  s.NextDue = NextDue(s.LastDownload);
  s.UnauthenticImports = q.ColumnInt64(11);
  s.CardExpiryDate = q.ColumnText(12);
}

// The drivers' order. Drivers seen in the same second (one import of many
// cards) stay in the order they were first stored, so that the first
// drivers of the whole list are those ListRecentDrivers gives.
constexpr std::string_view kDriverOrder = "ORDER BY d.last_seen_at DESC, d.rowid";

Result<DriverSummary> readDriver(const sqlite::Statement& q) {
  DriverSummary s;
  readSummary(q, s);
  return s;
}

}  // namespace

Result<std::vector<DriverSummary>> ListDrivers(const DB& db, std::stop_token stop) {
  static const std::string sql = fmt::format("SELECT {} FROM drivers d {}", kDriverColumns, kDriverOrder);
  return list<DriverSummary>(db, stop, sql, "list drivers", readDriver);
}

Result<RecentDrivers> ListRecentDrivers(const DB& db, std::int64_t limit, std::stop_token stop) {
  if (limit < 1) return base::AsInvalidInput(Error("list recent drivers: the limit must be at least 1"));
  // The figures of the first drivers only are read: the inner query picks
  // them by the order's own columns.
  static const std::string sql = fmt::format(
      "SELECT {0}, (SELECT COUNT(*) FROM drivers) FROM (SELECT d.rowid AS rowid, d.* FROM drivers d {1} LIMIT ?1) d {1}",
      kDriverColumns, kDriverOrder);
  RecentDrivers out;
  auto rows = list<DriverSummary>(
      db, stop, sql, "list recent drivers",
      [&](const sqlite::Statement& q) {
        out.Total = q.ColumnInt64(kSummaryColumnCount);
        return readDriver(q);
      },
      limit);
  if (!rows) return rows.error();
  out.Drivers = std::move(*rows);
  return out;
}

void AppendJson(std::string& out, const RecentDrivers& r, base::JsonCharset charset) {
  out += fmt::format("{{\"total\":{},\"drivers\":", r.Total);
  AppendJson(out, r.Drivers, charset);
  out += '}';
}

std::size_t JsonLengthHint(const RecentDrivers& r) { return 32 + JsonLengthHint(r.Drivers); }

Result<std::optional<DriverProfile>> GetDriverProfile(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop) {
  static const std::string sql = fmt::format(
      "SELECT {}, d.birth_date, d.card_issue_date FROM drivers d "
      "WHERE d.card_number = ?1",
      kDriverColumns);
  auto rows = list<DriverProfile, StepFailure::Wrapped>(
      db, stop, sql, "get driver profile",
      [](const sqlite::Statement& q) {
        DriverProfile p;
        readSummary(q, p);
        p.BirthDate = q.ColumnText(kSummaryColumnCount);
        p.CardIssueDate = q.ColumnText(kSummaryColumnCount + 1);
        return Result<DriverProfile>(std::move(p));
      },
      cardNumber);
  if (!rows) return rows.error();
  if (rows->empty()) return std::optional<DriverProfile>();
  return std::optional<DriverProfile>(std::move(rows->front()));
}

Result<std::vector<ImportInfo>> ListImports(const DB& db, std::string_view cardNumber,
                                            std::stop_token stop) {
  return list<ImportInfo>(
      db, stop,
      "SELECT id, filename, file_type, file_sha256, imported_at, size_bytes, card_download_at, authenticity "
      "FROM imports "
      "WHERE driver_card_number = ? ORDER BY imported_at DESC, id DESC",
      "list imports",
      [](const sqlite::Statement& q) {
        return Result<ImportInfo>(ImportInfo{q.ColumnInt64(0), q.ColumnText(1), q.ColumnText(2),
                                             q.ColumnText(3), q.ColumnText(4), q.ColumnInt64(5),
                                             q.ColumnText(6), q.ColumnText(7)});
      },
      cardNumber);
}

namespace {

// A daily_records row of the columns date, distance_km, activity_change_info_json.
Result<DailyRecord> readDay(const sqlite::Statement& q) {
  DailyRecord d{q.ColumnText(0), q.ColumnInt64(1), {}};
  auto changes = ParseActivityChanges(q.ColumnText(2));
  if (!changes) {
    return Wrap(fmt::format("unmarshal activity_change_info for {}", d.ActivityRecordDate), changes.error());
  }
  d.ActivityChangeInfo = std::move(*changes);
  return d;
}

}  // namespace

Result<std::vector<DailyRecord>> GetDailyRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop) {
  return list<DailyRecord>(
      db, stop,
      "SELECT date, distance_km, activity_change_info_json FROM daily_records "
      "WHERE driver_card_number = ? ORDER BY date DESC",
      "get daily records", readDay, cardNumber);
}

Result<std::vector<DailyRecord>> GetDailyRecordsOn(const DB& db, std::string_view cardNumber,
                                                   std::string_view date, std::stop_token stop) {
  return list<DailyRecord>(
      db, stop,
      "SELECT date, distance_km, activity_change_info_json FROM daily_records "
      "WHERE driver_card_number = ? AND date = ?",
      "get daily records", readDay, cardNumber, date);
}

Result<std::vector<std::string>> ListDayDates(const DB& db, std::string_view cardNumber, std::stop_token stop) {
  return list<std::string>(
      db, stop, "SELECT date FROM daily_records WHERE driver_card_number = ? ORDER BY date DESC",
      "list day dates", [](const sqlite::Statement& q) { return Result<std::string>(q.ColumnText(0)); },
      cardNumber);
}

Result<std::vector<PlaceRecord>> GetPlaceRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop) {
  return list<PlaceRecord>(
      db, stop,
      "SELECT entry_time, entry_type, country, region, odometer, authentication_status "
      "FROM place_records WHERE driver_card_number = ? ORDER BY entry_time",
      "get place records",
      [](const sqlite::Statement& q) {
        return Result<PlaceRecord>(PlaceRecord{q.ColumnText(0), q.ColumnInt64(1), q.ColumnInt64(2),
                                               q.ColumnInt64(3), q.ColumnInt64(4),
                                               knownStatus(q.ColumnText(5))});
      },
      cardNumber);
}

Result<std::vector<GnssPoint>> GetGnssPoints(const DB& db, std::string_view cardNumber,
                                             std::stop_token stop) {
  return list<GnssPoint>(
      db, stop,
      "SELECT timestamp, latitude, longitude, odometer, authentication_status FROM gnss_points "
      "WHERE driver_card_number = ? ORDER BY timestamp",
      "get gnss points",
      [](const sqlite::Statement& q) {
        return Result<GnssPoint>(GnssPoint{q.ColumnText(0), q.ColumnDouble(1), q.ColumnDouble(2),
                                           q.ColumnInt64(3), knownStatus(q.ColumnText(4))});
      },
      cardNumber);
}

Result<std::vector<BorderCrossing>> GetBorderCrossings(const DB& db, std::string_view cardNumber,
                                                       std::stop_token stop) {
  return list<BorderCrossing>(
      db, stop,
      "SELECT crossed_at, country_left, country_entered, COALESCE(latitude, 0), "
      "COALESCE(longitude, 0), authentication_status, odometer FROM border_crossings "
      "WHERE driver_card_number = ? ORDER BY crossed_at",
      "get border crossings",
      [](const sqlite::Statement& q) {
        return Result<BorderCrossing>(BorderCrossing{q.ColumnText(0), q.ColumnInt64(1),
                                                     q.ColumnInt64(2), q.ColumnDouble(3),
                                                     q.ColumnDouble(4), q.ColumnText(5),
                                                     q.ColumnInt64(6)});
      },
      cardNumber);
}

Result<std::vector<LoadUnloadOp>> GetLoadUnloadOps(const DB& db, std::string_view cardNumber,
                                                   std::stop_token stop) {
  return list<LoadUnloadOp>(
      db, stop,
      "SELECT operation_at, operation_type, COALESCE(latitude, 0), COALESCE(longitude, 0), "
      "authentication_status, odometer FROM load_unload_ops WHERE driver_card_number = ? "
      "ORDER BY operation_at",
      "get load/unload ops",
      [](const sqlite::Statement& q) {
        return Result<LoadUnloadOp>(LoadUnloadOp{q.ColumnText(0), q.ColumnText(1),
                                                 q.ColumnDouble(2), q.ColumnDouble(3),
                                                 q.ColumnText(4), q.ColumnInt64(5)});
      },
      cardNumber);
}

Result<std::vector<LoadTypeEntry>> GetLoadTypeEntries(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop) {
  return list<LoadTypeEntry>(
      db, stop,
      "SELECT entered_at, load_type FROM load_type_entries WHERE driver_card_number = ? "
      "ORDER BY entered_at",
      "get load type entries",
      [](const sqlite::Statement& q) {
        return Result<LoadTypeEntry>(LoadTypeEntry{q.ColumnText(0), q.ColumnText(1)});
      },
      cardNumber);
}

Result<std::vector<CardEvent>> GetEventsAndFaults(const DB& db, std::string_view cardNumber,
                                                  std::stop_token stop) {
  // A registration alone does not name a vehicle's nation: of the vehicles
  // of every driver with that registration, the greatest nation code is shown.
  return list<CardEvent>(
      db, stop,
      "SELECT e.kind, e.event_type, e.begin_time, e.end_time, COALESCE(e.vehicle_registration, ''), "
      "COALESCE(v.nation, 0) FROM events_faults e LEFT JOIN (SELECT registration, "
      "MAX(registration_nation) AS nation FROM vehicles GROUP BY registration) v "
      "ON v.registration = e.vehicle_registration WHERE e.driver_card_number = ? "
      "ORDER BY e.begin_time DESC",
      "get events and faults",
      [](const sqlite::Statement& q) {
        return Result<CardEvent>(CardEvent{q.ColumnText(0), q.ColumnInt64(1), q.ColumnText(2),
                                           q.ColumnText(3), q.ColumnText(4), q.ColumnInt64(5)});
      },
      cardNumber);
}

Result<std::vector<DriverVehicle>> GetDriverVehicles(const DB& db, std::string_view cardNumber,
                                                     std::stop_token stop) {
  return list<DriverVehicle>(
      db, stop,
      "SELECT first_use_at, last_use_at, registration, registration_nation, first_use_odometer, "
      "last_use_odometer FROM driver_vehicles WHERE driver_card_number = ? "
      "ORDER BY first_use_at, id",
      "get driver vehicles",
      [](const sqlite::Statement& q) {
        return Result<DriverVehicle>(DriverVehicle{q.ColumnText(0), q.ColumnText(1),
                                                   q.ColumnText(2), q.ColumnInt64(3),
                                                   q.ColumnInt64(4), q.ColumnInt64(5)});
      },
      cardNumber);
}

Result<bool> DeleteImport(const DB& db, std::int64_t importId, std::stop_token stop) {
  auto lease = db.Conn().Acquire(stop);
  if (!lease) return Wrap("delete import", lease.error());
  // The rows go and the driver's totals are counted again in one step, so no
  // reader sees the one without the other.
  auto tx = lease->Begin();
  if (!tx) return Wrap("delete import", tx.error());
  std::optional<std::string> cardNumber;
  {
    auto q = lease->Prepare("SELECT driver_card_number FROM imports WHERE id = ?");
    if (!q) return Wrap("delete import", q.error());
    q->Bind(1, importId);
    auto row = q->Step();
    if (!row) return Wrap("delete import", row.error());
    if (*row) cardNumber = q->ColumnOptText(0);
  }
  if (auto ok = lease->Exec("DELETE FROM imports WHERE id = ?", importId); !ok) {
    return Wrap("delete import", ok.error());
  }
  const bool deleted = lease->Changes() > 0;
  if (cardNumber) {
    if (auto ok = RefreshDriverTotals(*lease, *cardNumber); !ok) return Wrap("delete import", ok.error());
  }
  if (auto ok = tx->Commit(); !ok) return Wrap("delete import", ok.error());
  return deleted;
}

}  // namespace db
