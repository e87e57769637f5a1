// Wipe: every table emptied in one transaction, the counts per table, and
// identifiers that continue afterwards.
#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include "import_support.hpp"
#include "store/queries.hpp"
#include "store/wipe.hpp"

namespace {

using namespace importtest;

// Each test wipes the database behind db_ and compares what db::Wipe returns with what the tables
// hold afterwards. The cases cover an empty store, a filled one, a new import after a wipe, a
// failed delete and a stopped wait.
class Wipe : public StoreTest {};

TEST_F(Wipe, EmptyDatabaseCountsZero) {
  auto stats = db::Wipe(db_);
  ASSERT_TRUE(stats.has_value()) << stats.error().What();
  // The whole text is compared, so renaming, reordering or adding a key breaks this test even when
  // the counts are right.
  EXPECT_EQ(db::ToJsonText(*stats, base::JsonCharset::Utf8),
            R"({"drivers":0,"vehicles":0,"imports":0,"dailyRecords":0,"placeRecords":0,"gnssPoints":0,)"
            R"("eventsFaults":0,"driverVehicles":0,"borderCrossings":0,"loadUnloadOps":0,"loadTypeEntries":0})");
}

TEST_F(Wipe, DeletesEveryRowAndCountsPerTable) {
  ASSERT_TRUE(Import(FullCard("D1")).has_value());
  ASSERT_TRUE(Import(FullCard("D2")).has_value());
  const auto before = RowCounts();
  // Counted apart from the data tables because a wipe must leave the migration records in place.
  const auto migrations = Int("SELECT COUNT(*) FROM schema_migrations");

  db::WipeStats deleted;
  auto stats = db::Wipe(db_, {}, &deleted);
  ASSERT_TRUE(stats.has_value()) << stats.error().What();
  const std::map<std::string, std::int64_t> got{
      {"drivers", stats->Drivers},
      {"vehicles", stats->Vehicles},
      {"imports", stats->Imports},
      {"daily_records", stats->DailyRecords},
      {"place_records", stats->PlaceRecords},
      {"gnss_points", stats->GnssPoints},
      {"events_faults", stats->EventsFaults},
      {"driver_vehicles", stats->DriverVehicles},
      {"border_crossings", stats->BorderCrossings},
      {"load_unload_ops", stats->LoadUnloadOps},
      {"load_type_entries", stats->LoadTypeEntries},
  };
  // Map equality checks the keys too, so a table added to RowCounts() also needs an entry in got.
  EXPECT_EQ(got, before);
  EXPECT_EQ(before.at("vehicles"), 1);  // both drivers used the same vehicle
  EXPECT_EQ(db::ToJsonText(deleted, base::JsonCharset::Utf8), db::ToJsonText(*stats, base::JsonCharset::Utf8));
  for (const auto& [table, n] : RowCounts()) EXPECT_EQ(n, 0) << table;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM schema_migrations"), migrations);
}

TEST_F(Wipe, ImportIdsContinueAfterAWipe) {
  auto a = Import(FullCard("D1"));
  auto b = Import(FullCard("D2"));
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_TRUE(db::Wipe(db_).has_value());
  // The same bytes are new again after a wipe.
  auto again = Import(FullCard("D1"), "C_test.ddd", "card 1");
  ASSERT_TRUE(again.has_value()) << again.error().What();
  EXPECT_FALSE(again->AlreadyImported);
  // Compared with b, the later of the two earlier imports, so an ID sequence that restarted after
  // the wipe would fail.
  EXPECT_GT(again->ImportID, b->ImportID);
}

TEST_F(Wipe, FailureBeforeTheCommitDeletesNothing) {
  ASSERT_TRUE(Import(FullCard("D1")).has_value());
  const auto before = RowCounts();
  // A table the wipe does not know refers to drivers, so deleting them fails.
  Exec("CREATE TABLE notes (card TEXT NOT NULL REFERENCES drivers (card_number))");
  // This row points at the imported driver D1; without it the constraint would have nothing to
  // protect and the delete would go through.
  Exec("INSERT INTO notes VALUES ('D1')");
  auto stats = db::Wipe(db_);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().What(), "wipe drivers: FOREIGN KEY constraint failed");
  // Deletes made earlier in the transaction must be rolled back too, not just the one on drivers.
  EXPECT_EQ(RowCounts(), before);
}

TEST_F(Wipe, WaitsForTheConnectionAndCanBeStopped) {
  // Held until the test ends, so the wipe cannot get the connection while the thread runs.
  auto lease = db_.Conn().Acquire();
  ASSERT_TRUE(lease.has_value());
  std::stop_source stop;
  // Stopping before the thread starts keeps the result independent of timing.
  stop.request_stop();
  std::thread t([&] {
    auto stats = db::Wipe(db_, stop.get_token());
    ASSERT_FALSE(stats.has_value());
    EXPECT_EQ(stats.error().What(), "begin wipe tx: context canceled");
  });
  // The thread uses db_ and stop by reference, so it must finish before they go away.
  t.join();
}

}  // namespace
