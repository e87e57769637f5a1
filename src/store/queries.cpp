#include "store/queries.hpp"

#include <fmt/format.h>

#include "store/activity_json.hpp"
#include "store/driver_totals.hpp"
#include "store/due.hpp"
#include "store/stored.hpp"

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

// A driver's row of SelectList<DriverSummary>, or of a profile from
// `first` on.
template <class Summary>
Summary readSummary(const sqlite::Statement& q) {
  Summary s;
  ReadRecord(q, s);
  s.NextDue = NextDue(s.LastDownload);
  return s;
}

// The drivers' order. Drivers seen in the same second (one import of many
// cards) stay in the order they were first stored, so that the first
// drivers of the whole list are those ListRecentDrivers gives.
constexpr std::string_view kDriverOrder = "ORDER BY d.last_seen_at DESC, d.rowid";

Result<DriverSummary> readDriver(const sqlite::Statement& q) { return readSummary<DriverSummary>(q); }

// A record of SelectList<T>.
template <class T>
Result<T> readRecord(const sqlite::Statement& q) {
  T r;
  ReadRecord(q, r);
  return r;
}

}  // namespace

Result<std::vector<DriverSummary>> ListDrivers(const DB& db, std::stop_token stop) {
  static const std::string sql = fmt::format("SELECT {} FROM drivers d {}", SelectList<DriverSummary>(), kDriverOrder);
  return list<DriverSummary>(db, stop, sql, "list drivers", readDriver);
}

Result<RecentDrivers> ListRecentDrivers(const DB& db, std::int64_t limit, std::stop_token stop) {
  if (limit < 1) return base::AsInvalidInput(Error("list recent drivers: the limit must be at least 1"));
  // The figures of the first drivers only are read: the inner query picks
  // them by the order's own columns.
  static const std::string sql = fmt::format(
      "SELECT {0}, (SELECT COUNT(*) FROM drivers) FROM (SELECT d.rowid AS rowid, d.* FROM drivers d {1} LIMIT ?1) d {1}",
      SelectList<DriverSummary>(), kDriverOrder);
  RecentDrivers out;
  auto rows = list<DriverSummary>(
      db, stop, sql, "list recent drivers",
      [&](const sqlite::Statement& q) {
        out.Total = q.ColumnInt64(SelectCount<DriverSummary>());
        return readDriver(q);
      },
      limit);
  if (!rows) return rows.error();
  out.Drivers = std::move(*rows);
  return out;
}

std::size_t JsonLengthHint(const RecentDrivers& r) { return 32 + JsonLengthHint(r.Drivers); }

Result<std::optional<DriverProfile>> GetDriverProfile(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop) {
  static const std::string sql =
      fmt::format("SELECT {} FROM drivers d WHERE d.card_number = ?1", SelectList<DriverProfile>());
  auto rows = list<DriverProfile, StepFailure::Wrapped>(
      db, stop, sql, "get driver profile",
      [](const sqlite::Statement& q) { return Result<DriverProfile>(readSummary<DriverProfile>(q)); }, cardNumber);
  if (!rows) return rows.error();
  if (rows->empty()) return std::optional<DriverProfile>();
  return std::optional<DriverProfile>(std::move(rows->front()));
}

Result<std::vector<ImportInfo>> ListImports(const DB& db, std::string_view cardNumber,
                                            std::stop_token stop) {
  static const std::string sql = fmt::format(
      "SELECT {} FROM imports WHERE driver_card_number = ? ORDER BY imported_at DESC, id DESC",
      SelectList<ImportInfo>());
  return list<ImportInfo>(db, stop, sql, "list imports", readRecord<ImportInfo>, cardNumber);
}

namespace {

// A daily_records row of SelectList<DailyRecord>. The day's changes are
// packed in one text column, parsed here rather than read as a column.
Result<DailyRecord> readDay(const sqlite::Statement& q) {
  static const int changesColumn = SelectedColumnOf<DailyRecord>(&DailyRecord::ActivityChangeInfo);
  DailyRecord d;
  ReadRecord(q, d);
  auto changes = ParseActivityChanges(q.ColumnText(changesColumn));
  if (!changes) {
    return Wrap(fmt::format("unmarshal activity_change_info for {}", d.ActivityRecordDate), changes.error());
  }
  d.ActivityChangeInfo = std::move(*changes);
  return d;
}

// "SELECT <T's columns> FROM table WHERE driver_card_number = ? <rest>": a
// card's rows of one table.
template <class T>
std::string cardRows(std::string_view table, std::string_view rest) {
  return fmt::format("SELECT {} FROM {} WHERE driver_card_number = ? {}", SelectList<T>(), table, rest);
}

}  // namespace

Result<std::vector<DailyRecord>> GetDailyRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop) {
  static const std::string sql = cardRows<DailyRecord>("daily_records", "ORDER BY date DESC");
  return list<DailyRecord>(db, stop, sql, "get daily records", readDay, cardNumber);
}

Result<std::vector<DailyRecord>> GetDailyRecordsOn(const DB& db, std::string_view cardNumber,
                                                   std::string_view date, std::stop_token stop) {
  static const std::string sql = cardRows<DailyRecord>("daily_records", "AND date = ?");
  return list<DailyRecord>(db, stop, sql, "get daily records", readDay, cardNumber, date);
}

Result<std::vector<std::string>> ListDayDates(const DB& db, std::string_view cardNumber, std::stop_token stop) {
  return list<std::string>(
      db, stop, "SELECT date FROM daily_records WHERE driver_card_number = ? ORDER BY date DESC",
      "list day dates", [](const sqlite::Statement& q) { return Result<std::string>(q.ColumnText(0)); },
      cardNumber);
}

Result<std::vector<PlaceRecord>> GetPlaceRecords(const DB& db, std::string_view cardNumber,
                                                 std::stop_token stop) {
  static const std::string sql = cardRows<PlaceRecord>("place_records", "ORDER BY entry_time");
  return list<PlaceRecord>(db, stop, sql, "get place records", readRecord<PlaceRecord>, cardNumber);
}

Result<std::vector<GnssPoint>> GetGnssPoints(const DB& db, std::string_view cardNumber,
                                             std::stop_token stop) {
  static const std::string sql = cardRows<GnssPoint>("gnss_points", "ORDER BY timestamp");
  return list<GnssPoint>(db, stop, sql, "get gnss points", readRecord<GnssPoint>, cardNumber);
}

Result<std::vector<BorderCrossing>> GetBorderCrossings(const DB& db, std::string_view cardNumber,
                                                       std::stop_token stop) {
  static const std::string sql = cardRows<BorderCrossing>("border_crossings", "ORDER BY crossed_at");
  return list<BorderCrossing>(db, stop, sql, "get border crossings", readRecord<BorderCrossing>, cardNumber);
}

Result<std::vector<LoadUnloadOp>> GetLoadUnloadOps(const DB& db, std::string_view cardNumber,
                                                   std::stop_token stop) {
  static const std::string sql = cardRows<LoadUnloadOp>("load_unload_ops", "ORDER BY operation_at");
  return list<LoadUnloadOp>(db, stop, sql, "get load/unload ops", readRecord<LoadUnloadOp>, cardNumber);
}

Result<std::vector<LoadTypeEntry>> GetLoadTypeEntries(const DB& db, std::string_view cardNumber,
                                                      std::stop_token stop) {
  static const std::string sql = cardRows<LoadTypeEntry>("load_type_entries", "ORDER BY entered_at");
  return list<LoadTypeEntry>(db, stop, sql, "get load type entries", readRecord<LoadTypeEntry>, cardNumber);
}

Result<std::vector<CardEvent>> GetEventsAndFaults(const DB& db, std::string_view cardNumber,
                                                  std::stop_token stop) {
  static const std::string sql = fmt::format(
      "SELECT {} FROM events_faults e LEFT JOIN (SELECT registration, "
      "MAX(registration_nation) AS nation FROM vehicles GROUP BY registration) v "
      "ON v.registration = e.vehicle_registration WHERE e.driver_card_number = ? "
      "ORDER BY e.begin_time DESC",
      SelectList<CardEvent>("e."));
  return list<CardEvent>(db, stop, sql, "get events and faults", readRecord<CardEvent>, cardNumber);
}

Result<std::vector<DriverVehicle>> GetDriverVehicles(const DB& db, std::string_view cardNumber,
                                                     std::stop_token stop) {
  static const std::string sql = cardRows<DriverVehicle>("driver_vehicles", "ORDER BY first_use_at, id");
  return list<DriverVehicle>(db, stop, sql, "get driver vehicles", readRecord<DriverVehicle>, cardNumber);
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
