// Reads run on read-only connections beside the one that writes: a read in
// progress does not hold up another read, and a write in progress is not
// seen, in part or at all, until it commits.
#include <gtest/gtest.h>

#include "import_support.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;

class ReadConnections : public StoreTest {};

TEST_F(ReadConnections, AnOpenReadDoesNotHoldUpAnother) {
  ASSERT_TRUE(Import(FullCard("D1")).has_value());
  // A read left half way through its rows, as a long query would be.
  auto lease = db_.Read();
  ASSERT_TRUE(lease.has_value()) << lease.error().What();
  auto q = lease->Prepare("SELECT date FROM daily_records ORDER BY date");
  ASSERT_TRUE(q.has_value());
  ASSERT_TRUE(q->Step().value_or(false));

  // On the single connection this would fail at once ("lease already held
  // by this thread") or, from another thread, wait for the first to end.
  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value()) << drivers.error().What();
  EXPECT_EQ(drivers->size(), 1u);
  auto days = db::GetDailyRecords(db_, "D1");
  ASSERT_TRUE(days.has_value()) << days.error().What();
  EXPECT_EQ(days->size(), 2u);
  EXPECT_EQ(q->ColumnText(0), "2024-03-01");
}

TEST_F(ReadConnections, AWriteIsSeenWholeOnceCommittedAndNotBefore) {
  ASSERT_TRUE(Import(FullCard("D1")).has_value());
  auto lease = db_.Conn().Acquire();
  ASSERT_TRUE(lease.has_value());
  {
    auto tx = lease->Begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(lease->ExecScript(R"(
      INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes)
        VALUES ('C_2.ddd', 'card', 'bb', 'D1', '2024-04-01T00:00:00Z', 1);
      INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id)
        VALUES ('D1', '2024-04-01', '[]', last_insert_rowid());
      UPDATE drivers SET day_count = 3, last_date = '2024-04-01';
    )").has_value());

    // Half way through the write: readers go on with the last committed state.
    auto drivers = db::ListDrivers(db_);
    ASSERT_TRUE(drivers.has_value()) << drivers.error().What();
    ASSERT_EQ(drivers->size(), 1u);
    EXPECT_EQ(drivers->front().ImportCount, 1);
    EXPECT_EQ(drivers->front().DailyRecordCount, 2);
    EXPECT_EQ(drivers->front().LastDate, "2024-03-02");
    auto days = db::GetDailyRecords(db_, "D1");
    ASSERT_TRUE(days.has_value()) << days.error().What();
    EXPECT_EQ(days->size(), 2u);
    ASSERT_TRUE(tx->Commit().has_value());
  }
  lease->Release();
  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value());
  EXPECT_EQ(drivers->front().ImportCount, 2);
  EXPECT_EQ(drivers->front().DailyRecordCount, 3);
  EXPECT_EQ(drivers->front().LastDate, "2024-04-01");
  EXPECT_EQ(db::GetDailyRecords(db_, "D1")->size(), 3u);
}

}  // namespace
