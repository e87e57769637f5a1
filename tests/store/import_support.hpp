// Shared pieces of the import, query and wipe tests: a fresh database in a
// temporary folder, small decoded cards built by hand, and row counting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/timefmt.hpp"
#include "ddd/model.hpp"
#include "store/db.hpp"
#include "store/importer.hpp"

namespace importtest {

using base::Time;

// Uses EXPECT because ASSERT needs a function returning void. Text that does not parse therefore
// marks the test as failed and yields kZeroTime, and the caller carries on with that value.
inline Time At(std::string_view rfc3339) {
  auto t = base::ParseRFC3339(rfc3339);
  EXPECT_TRUE(t.has_value()) << rfc3339;
  return t.value_or(base::kZeroTime);
}

// A database of its own in a folder that is removed afterwards.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrova-store-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    auto opened = db::openAt((dir_ / "tacho.db").string());
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs, with db_
    // as it was before the assignment.
    ASSERT_TRUE(opened.has_value()) << opened.error().What();
    db_ = *opened;
  }
  void TearDown() override {
    // Closed before the folder is removed, since some platforms refuse to delete an open file. The
    // check is for a SetUp that stopped before db_ was assigned.
    if (db_.HasConn()) (void)db_.Close();
    std::error_code ec;
    // This overload reports a failure through ec instead of throwing, so a leftover file does not
    // fail the test.
    std::filesystem::remove_all(dir_, ec);
  }

  // One integer from a query, e.g. Int("SELECT COUNT(*) FROM drivers").
  template <class... Args>
  std::int64_t Int(std::string_view sql, const Args&... args) {
    // The statement q is declared after the lease and so is destroyed before it when the method
    // returns.
    auto lease = db_.Conn().Acquire();
    EXPECT_TRUE(lease.has_value());
    auto q = lease->Prepare(sql);
    EXPECT_TRUE(q.has_value()) << (q ? "" : q.error().What());
    // No row count is ever -1, so a comparison with an expected count fails as well.
    if (!q) return -1;
    if constexpr (sizeof...(Args) > 0) q->BindAll(args...);
    auto row = q->Step();
    // Checks two things: that Step reported no error, and that it found a row.
    EXPECT_TRUE(row.has_value() && *row) << sql;
    return row && *row ? q->ColumnInt64(0) : -1;
  }

  // One text from a query; "<null>" for NULL.
  template <class... Args>
  std::string Text(std::string_view sql, const Args&... args) {
    auto lease = db_.Conn().Acquire();
    EXPECT_TRUE(lease.has_value());
    auto q = lease->Prepare(sql);
    EXPECT_TRUE(q.has_value()) << (q ? "" : q.error().What());
    if (!q) return "<error>";
    if constexpr (sizeof...(Args) > 0) q->BindAll(args...);
    auto row = q->Step();
    EXPECT_TRUE(row.has_value() && *row) << sql;
    if (!row || !*row) return "<no row>";
    // NULL gets a text of its own so that a test can tell it from an empty string.
    return q->ColumnIsNull(0) ? "<null>" : q->ColumnText(0);
  }

  // ASSERT works here because the method returns void. It leaves only this method: the test is
  // marked as failed but continues after the call.
  template <class... Args>
  void Exec(std::string_view sql, const Args&... args) {
    auto lease = db_.Conn().Acquire();
    ASSERT_TRUE(lease.has_value());
    auto ok = lease->Exec(sql, args...);
    ASSERT_TRUE(ok.has_value()) << ok.error().What();
  }

  // Rows of every table an import writes to, keyed by table name.
  std::map<std::string, std::int64_t> RowCounts() {
    std::map<std::string, std::int64_t> out;
    // A table missing from this list would escape the before-and-after comparison of a failed
    // import. The names are joined into the SQL because a bound parameter cannot take the place of
    // a table name.
    for (const char* t : {"drivers", "vehicles", "imports", "daily_records", "place_records",
                          "driver_vehicles", "gnss_points", "events_faults", "border_crossings",
                          "load_unload_ops", "load_type_entries"}) {
      out[t] = Int(std::string("SELECT COUNT(*) FROM ") + t);
    }
    return out;
  }

  // Imports `card` as if `bytes` decoded to it.
  base::Result<db::ImportResult> Import(const ddd::Card& card, std::string_view name = "C_test.ddd",
                                        std::string bytes = "") {
    // Made-up content is numbered, "card 1", "card 2" and so on, so two such calls in a test pass
    // different bytes even for the same card.
    if (bytes.empty()) bytes = "card " + std::to_string(++serial_);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    return importer::importCard(db_, name, data,
                                [&](std::span<const std::uint8_t>) { return base::Result<ddd::Card>(card); });
  }

  std::filesystem::path dir_;
  db::DB db_;
  // GoogleTest builds a new fixture object for each test, so the numbering starts again at 1.
  int serial_ = 0;
};

// ---- decoded cards built by hand ----------------------------------------------

inline ddd::CardIdent Ident(std::string cardNumber, std::string surname = "Doe",
                            std::string firstNames = "Jane") {
  ddd::CardIdent id;
  id.CardIdentification = ddd::CardIdentification{
      13, std::move(cardNumber), "Authority", At("2020-01-01T00:00:00Z"),
      At("2020-01-01T00:00:00Z"), At("2030-01-01T00:00:00Z")};
  ddd::DriverCardHolderIdentification holder;
  holder.CardHolderName = ddd::CardHolderName{std::move(surname), std::move(firstNames)};
  holder.CardHolderBirthDate = ddd::BirthDate{1980, 2, 29};
  holder.CardHolderPreferredLanguage = "en";
  id.DriverCardHolderIdentification = holder;
  return id;
}

// Sets the generation 1 identification and nothing else. A test adds the record lists it is about,
// and the others keep the state a default Card gives them.
inline ddd::Card CardOf(std::string cardNumber) {
  ddd::Card c;
  c.Identification1 = Ident(std::move(cardNumber));
  return c;
}

// The date is the day alone; midnight UTC is appended. Passing {} for changes gives a day without
// changes, not the two default ones.
inline ddd::DecodedDailyRecord Day(std::string_view date, std::int64_t km = 100,
                                   std::vector<ddd::ActivityChange> changes = {
                                       {true, false, true, 3, 360}, {true, false, true, 0, 600}}) {
  return {At(std::string(date) + "T00:00:00Z"), km, std::move(changes)};
}

// Time and type identify a place among a driver's rows, country does not. Types 0 and 1 at one
// time make two rows, while the same time and type with another country replaces the row.
inline ddd::PlaceRecord Place(std::string_view time, std::int64_t type, std::int64_t country = 13) {
  return {At(time), type, country, 0, 1000};
}

inline ddd::VehicleRecord Vehicle(std::string reg, std::int64_t nation, std::string_view first,
                                  std::string_view last) {
  // 100 and 200 are the odometer values at first and last use. An empty last becomes kZeroTime
  // directly, because At would fail the test on empty text.
  ddd::VehicleRecord v{100, 200, At(first), last.empty() ? base::kZeroTime : At(last), std::nullopt};
  v.VehicleRegistration = ddd::VehicleRegistration{nation, std::move(reg)};
  return v;
}

// Coordinates are set even when both are 0. A record without a place or without coordinates has to
// be built by hand.
inline ddd::GnssRecord Gnss(std::string_view time, double lat, double lon, std::int64_t odo = 10) {
  return {At(time), ddd::GnssPlaceRecord{ddd::GeoCoordinates{lat, lon}}, odo};
}

inline ddd::EventOrFaultData Events(std::vector<ddd::EventOrFaultRecord> records) {
  ddd::EventOrFaultData d;
  // An array element holds two lists, events first and faults second; Faults fills the other one.
  d.CardEventRecordsArray.push_back({std::move(records), {}});
  return d;
}

inline ddd::EventOrFaultData Faults(std::vector<ddd::EventOrFaultRecord> records) {
  ddd::EventOrFaultData d;
  d.CardFaultRecordsArray.push_back({{}, std::move(records)});
  return d;
}

// An empty end leaves kZeroTime and an empty reg leaves the registration unset. Both are stored as
// NULL.
inline ddd::EventOrFaultRecord Event(std::int64_t type, std::string_view begin, std::string_view end,
                                     std::string reg = "") {
  ddd::EventOrFaultRecord r;
  r.EventType = type;
  r.EventBeginTime = At(begin);
  r.EventEndTime = end.empty() ? base::kZeroTime : At(end);
  if (!reg.empty()) r.EventVehicleRegistration = ddd::VehicleRegistration{13, std::move(reg)};
  return r;
}

// Same record type as an event, but with the Fault fields filled; the Event fields keep their
// defaults.
inline ddd::EventOrFaultRecord Fault(std::int64_t type, std::string_view begin, std::string_view end) {
  ddd::EventOrFaultRecord r;
  r.FaultType = type;
  r.FaultBeginTime = At(begin);
  r.FaultEndTime = end.empty() ? base::kZeroTime : At(end);
  return r;
}

// A card holding one or more records of every kind.
inline ddd::Card FullCard(std::string cardNumber) {
  ddd::Card c = CardOf(std::move(cardNumber));
  c.DriverActivity1 = ddd::DriverActivity{{Day("2024-03-01"), Day("2024-03-02", 250)}};
  c.PlaceDailyWorkPeriod1 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0),
                                            Place("2024-03-01T16:00:00Z", 1)}};
  c.VehiclesUsed1 = ddd::VehiclesData{{Vehicle("AB-123", 13, "2024-03-01T06:00:00Z",
                                               "2024-03-01T16:00:00Z")}};
  c.GnssAccumulated = ddd::GnssData{{Gnss("2024-03-01T09:00:00Z", 48.5, 11.25)}, {}};
  c.EventData1 = Events({Event(5, "2024-03-01T07:00:00Z", "2024-03-01T07:05:00Z", "AB-123")});
  c.FaultData1 = Faults({Fault(49, "2024-03-01T08:00:00Z", "")});
  c.BorderCrossings = ddd::BorderCrossingsData{
      {{13, 17, At("2024-03-01T12:00:00Z"), ddd::GeoCoordinates{49.0, 8.0}, "authenticated", 1200}}};
  c.LoadUnloadOps = ddd::LoadUnloadData{
      {{At("2024-03-01T10:00:00Z"), "load", std::nullopt, "unknown", 1100}}};
  c.LoadTypeEntries = ddd::LoadTypeData{{{At("2024-03-01T05:59:00Z"), "goods"}}};
  // Statuses are matched to rows by time: this one reaches the place at 06:00, while the place at
  // 16:00 stays "unknown". The next line does the same for the GNSS point at 09:00.
  c.PlacesAuthStatus = {{At("2024-03-01T06:00:00Z"), "authenticated"}};
  c.GnssPlacesAuthStatus = {{At("2024-03-01T09:00:00Z"), "not_authenticated"}};
  return c;
}

}  // namespace importtest
