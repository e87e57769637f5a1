// Imports and queries from several threads on the one connection.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "import_support.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;

// Runs imports and queries from several threads against the fixture's one database. The decoders
// handed to importCard return ready-made cards, which lets a test steer the timing from inside an
// import: one raises a flag once decoding starts, another holds two imports at a barrier. Threads
// report through atomics or a result slot of their own, and the main thread checks these after
// joining.
class Concurrency : public StoreTest {};

// Gives one activity record and one place per consecutive day from 2019-01-01, so the stored daily
// records must number exactly `days`.
ddd::Card BigCard(std::string cardNumber, int days) {
  ddd::Card c = CardOf(std::move(cardNumber));
  ddd::DriverActivity act;
  ddd::PlaceData places;
  const auto first = std::chrono::floor<std::chrono::days>(At("2019-01-01T00:00:00Z"));
  for (int i = 0; i < days; ++i) {
    auto day = base::Time(first + std::chrono::days(i));
    act.DecodedActivityDailyRecords.push_back({day, 300, {{true, false, true, 3, 360}, {true, false, true, 0, 900}}});
    places.PlaceRecords.push_back({day + std::chrono::hours(6), 0, 13, 0, 1000});
  }
  c.DriverActivity1 = act;
  c.PlaceDailyWorkPeriod1 = places;
  return c;
}

// Readers running while an import holds the connection wait for it and then
// see the whole import or nothing of it: never an error, never a part.
TEST_F(Concurrency, QueriesDuringAnImportWaitAndSeeAllOrNothing) {
  constexpr int kDays = 1500;
  const ddd::Card card = BigCard("D1", kDays);
  std::atomic<bool> decoding{false}, done{false};
  std::atomic<int> failures{0}, partial{0}, reads{0};

  auto reader = [&](int which) {
    while (!decoding.load()) std::this_thread::yield();
    bool last = false;
    while (!last) {
      // Read before the query, so a reader that sees the flag still makes one full pass after the
      // import has ended. Each reader thus reads at least once, which is where the minimum of 2
      // comes from. A failed query also ends the loop, since `last` is already set.
      last = done.load();
      std::size_t n = 0;
      if (which == 0) {
        auto days = db::GetDailyRecords(db_, "D1");
        if (!days) { ++failures; continue; }
        n = days->size();
      } else {
        auto drivers = db::ListDrivers(db_);
        if (!drivers) { ++failures; continue; }
        n = drivers->empty() ? 0 : static_cast<std::size_t>(drivers->front().DailyRecordCount);
      }
      // 0 is the state before the import and kDays the state after it; a number in between means
      // part of an import was visible.
      if (n != 0 && n != kDays) ++partial;
      ++reads;
    }
  };
  std::thread r0(reader, 0), r1(reader, 1);
  std::vector<std::uint8_t> bytes{1, 2, 3};
  auto r = importer::importCard(db_, "C_big.ddd", bytes, [&](std::span<const std::uint8_t>) {
    decoding = true;
    return base::Result<ddd::Card>(card);
  });
  // Set even if the import failed, or the readers would never stop. The ASSERT waits until after
  // the joins, because returning with a joinable thread ends the process.
  done = true;
  r0.join();
  r1.join();
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["daily_records"], kDays);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(partial.load(), 0);
  EXPECT_GE(reads.load(), 2);
}

// Both imports pass the look-up by hash before either writes; the later one
// then finds the earlier one's import under the write lock and answers
// "already imported" with it.
TEST_F(Concurrency, SameBytesTwiceAtOnceEndAsOneImportAndOneAlreadyImported) {
  const ddd::Card card = FullCard("D1");
  std::barrier bothDecoding(2);
  std::vector<std::uint8_t> bytes{'s', 'a', 'm', 'e'};
  // Each thread writes only its own slot, so no lock is needed, and a slot never filled fails the
  // asserts as an error.
  base::Result<db::ImportResult> results[2] = {base::Error("not run"), base::Error("not run")};
  auto run = [&](int i) {
    results[i] = importer::importCard(db_, i == 0 ? "C_a.ddd" : "C_b.ddd", bytes,
                                      [&](std::span<const std::uint8_t>) {
                                        // Neither decoder returns until both have been entered, so
                                        // decoding must not hold the connection: the other import
                                        // could then never arrive.
                                        bothDecoding.arrive_and_wait();
                                        return base::Result<ddd::Card>(card);
                                      });
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();

  ASSERT_TRUE(results[0]) << results[0].error().What();
  ASSERT_TRUE(results[1]) << results[1].error().What();
  // Either thread may win, so the two results are told apart by their flag, not by their index.
  ASSERT_NE(results[0]->AlreadyImported, results[1]->AlreadyImported);
  const auto& fresh = results[0]->AlreadyImported ? *results[1] : *results[0];
  const auto& again = results[0]->AlreadyImported ? *results[0] : *results[1];
  EXPECT_EQ(again.ImportID, fresh.ImportID);
  EXPECT_EQ(again.DriverCardNumber, "D1");
  EXPECT_TRUE(again.Counts.empty());
  // The address shows which slot `again` refers to; the repeated import must carry the name its
  // own caller passed.
  EXPECT_EQ(again.Filename, &again == &*results[0] ? "C_a.ddd" : "C_b.ddd");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM imports"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM daily_records"), 2);
}

// Every thread has its own card number and its own byte as file content, so no import counts as a
// repeat and all 4 * 60 = 240 days are stored.
TEST_F(Concurrency, DifferentCardsFromManyThreads) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      ddd::Card c = BigCard("T" + std::to_string(i), 60);
      std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(i)};
      auto r = importer::importCard(db_, "C_t.ddd", bytes,
                                    [&](std::span<const std::uint8_t>) { return base::Result<ddd::Card>(c); });
      if (!r) ++failures;
      if (!db::GetDailyRecords(db_, "T" + std::to_string(i))) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM daily_records"), kThreads * 60);
}

}  // namespace
