// The day count and first and last day kept with each driver: right after
// every import, overlapping re-import, deletion and wipe, and filled in for
// drivers stored before the figures were kept.
#include <gtest/gtest.h>

#include <functional>

#include "import_support.hpp"
#include "store/queries.hpp"
#include "store/wipe.hpp"

namespace {

using namespace importtest;

// Reads the same figures in two independent ways: Listed asks db::ListDrivers, while Counted
// aggregates daily_records in SQL. Both give a map from card number to one string, so a whole
// state is compared at once and a surplus or absent driver shows up too. The step test runs a
// table of actions on one database, each building on what the earlier ones left. The other tests
// read a single profile, and reopen a database built with only the older migrations.
class DriverTotals : public StoreTest {
 protected:
  // "count first..last" of each driver as the drivers list gives it.
  std::map<std::string, std::string> Listed() {
    auto drivers = db::ListDrivers(db_);
    EXPECT_TRUE(drivers.has_value()) << drivers.error().What();
    std::map<std::string, std::string> out;
    // EXPECT_TRUE does not leave the function, so after a failed query the loop runs over an empty
    // list instead of a value that is not there.
    for (const auto& d : drivers.value_or(std::vector<db::DriverSummary>{})) {
      out[d.CardNumber] = std::to_string(d.DailyRecordCount) + " " + d.FirstDate + ".." + d.LastDate;
    }
    return out;
  }
  // The same, counted from the stored days.
  std::map<std::string, std::string> Counted() {
    std::map<std::string, std::string> out;
    auto lease = db_.Conn().Acquire();
    EXPECT_TRUE(lease.has_value());
    // The LEFT JOIN keeps drivers without days: COUNT(r.date) skips the NULL and gives 0, and
    // COALESCE turns the NULL dates into empty text. Such a driver reads "0 ..", the form Listed
    // gives for empty dates.
    auto q = lease->Prepare(
        "SELECT d.card_number, COUNT(r.date), COALESCE(MIN(r.date), ''), COALESCE(MAX(r.date), '') "
        "FROM drivers d LEFT JOIN daily_records r ON r.driver_card_number = d.card_number "
        "GROUP BY d.card_number");
    EXPECT_TRUE(q.has_value());
    while (q && q->Step().value_or(false)) {
      out[q->ColumnText(0)] = std::to_string(q->ColumnInt64(1)) + " " + q->ColumnText(2) + ".." + q->ColumnText(3);
    }
    return out;
  }
};

ddd::Card Days(std::string cardNumber, std::vector<std::string_view> dates) {
  ddd::Card c = CardOf(std::move(cardNumber));
  ddd::DriverActivity act;
  for (auto d : dates) act.DecodedActivityDailyRecords.push_back(Day(d));
  c.DriverActivity1 = act;
  return c;
}

TEST_F(DriverTotals, FollowImportsDeletionsAndWipes) {
  std::map<std::string, std::int64_t> ids;
  // Only builds the action; the import happens when the step runs. The arguments are captured by
  // copy because they end with this call, ids by reference so that a later removal finds the
  // import under its key.
  auto import = [&](std::string key, const ddd::Card& card, std::string bytes) {
    return [=, this, &ids] {
      auto r = Import(card, "C_" + key + ".ddd", bytes);
      ASSERT_TRUE(r.has_value()) << r.error().What();
      ids[key] = r->ImportID;
    };
  };
  auto remove = [&](std::string key) {
    return [=, this, &ids] {
      // The key is looked up when the step runs, as ids is still empty while the table is built.
      // An earlier step must have imported under that key, or at() throws.
      auto r = db::DeleteImport(db_, ids.at(key));
      ASSERT_TRUE(r.has_value() && *r) << key;
    };
  };
  const auto early = Days("D1", {"2024-03-01", "2024-03-02", "2024-03-03"});
  const auto late = Days("D1", {"2024-03-02", "2024-03-03", "2024-03-04", "2024-03-05"});
  const auto other = Days("D2", {"2023-12-31"});

  struct Step {
    const char* what;
    std::function<void()> run;
    std::map<std::string, std::string> want;
  };
  // The order matters. The early file brings 3 days and the late one 4, of which 2 overlap: 3 + 4
  // - 2 = 5. The overlapping days then belong to the late file, so deleting it leaves only 03-01.
  const Step steps[] = {
      {"first import", import("early", early, "early"), {{"D1", "3 2024-03-01..2024-03-03"}}},
      {"another driver leaves the first alone",
       import("other", other, "other"),
       {{"D1", "3 2024-03-01..2024-03-03"}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"the same file again changes nothing",
       import("again", early, "early"),
       {{"D1", "3 2024-03-01..2024-03-03"}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"overlapping days from another file count once",
       import("late", late, "late"),
       {{"D1", "5 2024-03-01..2024-03-05"}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"deleting the later file takes the days it rewrote",
       remove("late"),
       {{"D1", "1 2024-03-01..2024-03-01"}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"deleting the last file leaves a driver without days",
       remove("early"),
       {{"D1", "0 .."}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"the later file again",
       import("late2", late, "late"),
       {{"D1", "4 2024-03-02..2024-03-05"}, {"D2", "1 2023-12-31..2023-12-31"}}},
      {"wipe", [this] { ASSERT_TRUE(db::Wipe(db_).has_value()); }, {}},
      {"an import after the wipe", import("after", other, "other"), {{"D2", "1 2023-12-31..2023-12-31"}}},
  };
  for (const auto& step : steps) {
    // A failed ASSERT inside a step returns from that closure only, so both comparisons below
    // still run.
    step.run();
    EXPECT_EQ(Listed(), step.want) << step.what;
    EXPECT_EQ(Counted(), step.want) << step.what;
  }
}

TEST_F(DriverTotals, ProfileReadsTheSameFigures) {
  // The later date comes first, so taking the first and last day by position would fail here.
  ASSERT_TRUE(Import(Days("D1", {"2024-01-05", "2024-01-02"})).has_value());
  auto p = db::GetDriverProfile(db_, "D1");
  ASSERT_TRUE(p.has_value() && p->has_value());
  EXPECT_EQ((*p)->DailyRecordCount, 2);
  EXPECT_EQ((*p)->FirstDate, "2024-01-02");
  EXPECT_EQ((*p)->LastDate, "2024-01-05");
}

// A database made before the figures were kept gets them from its stored
// days when it is opened by this version.
TEST_F(DriverTotals, FilledInForDriversStoredBefore) {
  (void)db_.Close();
  const auto path = (dir_ / "old.db").string();
  db::MemoryMigrations older;
  auto names = db::EmbeddedMigrations().List();
  ASSERT_TRUE(names.has_value());
  for (const auto& name : *names) {
    // Names compare as text, so one that starts with "0007" sorts at or after the bare "0007" and
    // is left out, while one starting with "0006" stays.
    if (name >= "0007") continue;
    older.Files()[name] = db::EmbeddedMigrations().Read(name).value();
  }
  {
    auto old = db::openAt(path, {.migrations = &older});
    ASSERT_TRUE(old.has_value()) << old.error().What();
    auto lease = old->Conn().Acquire();
    ASSERT_TRUE(lease.has_value());
    // Plain SQL bypasses the importer, so nothing on the import path can fill in the figures. The
    // days are inserted out of order, and D2 gets none, to cover the empty case.
    auto ok = lease->ExecScript(R"(
      INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES
        ('D1', 't', 't'), ('D2', 't', 't');
      INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes)
        VALUES ('C_1.ddd', 'card', 'aa', 'D1', 't', 1);
      INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id) VALUES
        ('D1', '2022-05-02', '[]', 1), ('D1', '2022-04-30', '[]', 1), ('D1', '2022-05-01', '[]', 1);
    )");
    ASSERT_TRUE(ok.has_value()) << ok.error().What();
    // Without this the lease would last until the end of the block, past the Close below.
    lease->Release();
    ASSERT_TRUE(old->Close().has_value());
  }
  auto opened = db::openAt(path);
  ASSERT_TRUE(opened.has_value()) << opened.error().What();
  // Listed reads through db_, so the reopened database has to take its place.
  db_ = *opened;
  EXPECT_EQ(Listed(), (std::map<std::string, std::string>{{"D1", "3 2022-04-30..2022-05-02"}, {"D2", "0 .."}}));
}

}  // namespace
