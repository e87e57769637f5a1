// The SQLite layer: the connection lease (one user at a time, across
// threads), statements, transactions and errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "db_testing.hpp"
#include "store/sqlite.hpp"

namespace {

using dbtest::TempDir;

// Runs the SQLite wrapper against a real WAL database in a fresh temporary folder and checks what
// comes back from it. Work goes through a lease taken from the shared connection; statements and
// transactions are made from that lease and end before it does. A thread that holds a lease cannot
// take a second one, so the tests put leases in blocks of their own before asking for another or
// calling a helper that does. Tests that close the connection themselves also drop the pointer,
// which tells the teardown to leave it alone. The last tests need no fixture and check how a
// connection target is accepted.
class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = sqlite::Connection::Create(
        {tmp / "t.db", {.journalMode = "WAL", .foreignKeys = true, .busyTimeoutMs = 5000}});
    ASSERT_TRUE(c) << c.error().What();
    conn = *c;
    // This lease ends with SetUp; were it kept, the first Acquire of a test on the same thread
    // would fail.
    auto lease = conn->Acquire();
    ASSERT_TRUE(lease) << lease.error().What();
    ASSERT_TRUE(lease->ExecScript(R"(
        -- a comment before the first statement
        CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, b BLOB);
        CREATE TABLE log (seq INTEGER PRIMARY KEY AUTOINCREMENT, worker INTEGER, step INTEGER);
        CREATE TABLE u (k TEXT PRIMARY KEY);  /* trailing comment */)"));
  }
  void TearDown() override {
    // Null when the test has already closed and dropped the connection.
    if (conn) {
      EXPECT_TRUE(conn->Close());
    }
  }

  // Takes a lease of its own, so the caller must hold none on this thread. The table name is
  // joined into the text because SQL cannot bind an identifier. Gives -1 if the statement cannot
  // be prepared.
  std::int64_t Count(std::string_view table) {
    auto lease = conn->Acquire();
    auto q = lease->Prepare(std::string("SELECT count(*) FROM ") + std::string(table));
    EXPECT_TRUE(q && q->Step().value_or(false));
    return q ? q->ColumnInt64(0) : -1;
  }

  // Declared before the connection so that it is destroyed after it: members go in reverse order.
  TempDir tmp;
  std::shared_ptr<sqlite::Connection> conn;
};

TEST_F(SqliteTest, ValuesRoundTripThroughEveryType) {
  auto lease = conn->Acquire();
  ASSERT_TRUE(lease);
  // The length is given because a plain C string would end at the NUL and leave just "a".
  const std::string textWithNul("a\0b", 3);
  const std::vector<std::uint8_t> bytes = {0, 1, 0xfe, 0xff};
  {
    auto ins = lease->Prepare("INSERT INTO t (i, r, s, b) VALUES (?, ?, ?, ?)");
    ASSERT_TRUE(ins) << ins.error().What();
    // The smallest 64-bit value shows any narrowing on the way. 2.5 and, below, -0.125 are exact
    // in binary, so they can be compared with plain equality.
    ins->BindAll(std::numeric_limits<std::int64_t>::min(), 2.5, textWithNul, nullptr);
    ASSERT_TRUE(ins->Exec());
    EXPECT_EQ(lease->Changes(), 1);
    EXPECT_EQ(lease->LastInsertRowid(), 1);

    ins->Reset();
    ins->BindAll(std::optional<int>(), std::optional<double>(-0.125), std::string("é"), std::nullopt);
    // Replaces the NULL that BindAll has just put in position 4.
    ins->BindBlob(4, bytes);
    ASSERT_TRUE(ins->Exec());

    ins->Reset();
    ins->Bind(1, true).BindNull(2).Bind(3, "").BindBlob(4, {});  // empty text and blob are not NULL
    ASSERT_TRUE(ins->Exec());
    EXPECT_EQ(lease->LastInsertRowid(), 3);
  }
  auto q = lease->Prepare("SELECT i, r, s, b FROM t ORDER BY id");
  ASSERT_TRUE(q);
  ASSERT_EQ(q->ColumnCount(), 4);
  // Columns count from 0 while parameters count from 1: s is bound at 3 and read at 2.
  EXPECT_EQ(q->ColumnName(2), "s");

  ASSERT_TRUE(q->Step().value());
  EXPECT_EQ(q->ColumnInt64(0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(q->ColumnDouble(1), 2.5);
  EXPECT_EQ(q->ColumnText(2), textWithNul);
  EXPECT_EQ(q->ColumnType(3), sqlite::Type::Null);
  EXPECT_EQ(q->ColumnOptText(3), std::nullopt);

  ASSERT_TRUE(q->Step().value());
  EXPECT_EQ(q->ColumnOptInt64(0), std::nullopt);
  EXPECT_EQ(q->ColumnOptDouble(1), -0.125);
  EXPECT_EQ(q->ColumnText(2), "é");
  EXPECT_EQ(q->ColumnBlob(3), bytes);

  ASSERT_TRUE(q->Step().value());
  // SQLite has no boolean type, so the bound true comes back as the integer 1.
  EXPECT_EQ(q->ColumnInt64(0), 1);
  EXPECT_TRUE(q->ColumnIsNull(1));
  EXPECT_EQ(q->ColumnOptText(2), "");
  EXPECT_EQ(q->ColumnType(3), sqlite::Type::Blob);
  EXPECT_TRUE(q->ColumnBlob(3).empty());

  EXPECT_FALSE(q->Step().value());
}

TEST_F(SqliteTest, ErrorsCarrySqliteMessagesAndCodes) {
  auto lease = conn->Acquire();
  ASSERT_TRUE(lease);

  auto missing = lease->Prepare("SELECT * FROM nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().What(), "no such table: nope");

  ASSERT_TRUE(lease->Exec("INSERT INTO u (k) VALUES (?)", "x"));
  auto dup = lease->Exec("INSERT INTO u (k) VALUES (?)", "x");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().What(), "UNIQUE constraint failed: u.k");
  const auto* code = dup.error().Find<sqlite::Code>();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->primary, SQLITE_CONSTRAINT);
  // The message speaks of UNIQUE, but the extended code tells that the primary key was the
  // constraint hit.
  EXPECT_EQ(code->extended, SQLITE_CONSTRAINT_PRIMARYKEY);

  // A bind error is kept and reported by the run, which then does nothing.
  auto ins = lease->Prepare("INSERT INTO u (k) VALUES (?)");
  ASSERT_TRUE(ins);
  // The statement has one parameter, so position 2 does not exist. The good bind before it does
  // not hide the error.
  ins->Bind(1, "y").Bind(2, "extra");
  auto ran = ins->Exec();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().What(), "column index out of range");
  // Reset clears the kept error. That "y" can now be inserted into a primary key column also
  // proves that the failed run wrote nothing.
  ins->Reset();
  ASSERT_TRUE(ins->Bind(1, "y").Exec());

  // SQLite compiles just the first statement of a text and hands back the rest, so without this
  // refusal the second would be dropped silently.
  auto two = lease->Prepare("SELECT 1; SELECT 2");
  ASSERT_FALSE(two);
  EXPECT_THAT(two.error().What(), ::testing::HasSubstr("one statement"));

  auto script = lease->ExecScript("INSERT INTO u VALUES ('z'); INSERT INTO nope VALUES (1);");
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error().What(), "no such table: nope");
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  {
    auto lease = conn->Acquire();
    ASSERT_TRUE(lease);
    {
      auto tx = lease->Begin();
      ASSERT_TRUE(tx) << tx.error().What();
      ASSERT_TRUE(lease->Exec("INSERT INTO u VALUES ('dropped')"));
    }  // no commit
    {
      auto tx = lease->Begin(sqlite::Lease::TxMode::Immediate);
      ASSERT_TRUE(tx) << tx.error().What();
      ASSERT_TRUE(lease->Exec("INSERT INTO u VALUES ('kept')"));
      ASSERT_TRUE(tx->Commit());
      // The transaction ended with the first commit, so a second one has to report failure.
      auto again = tx->Commit();
      ASSERT_FALSE(again);
    }
    {
      auto tx = lease->Begin();
      ASSERT_TRUE(lease->Exec("INSERT INTO u VALUES ('undone')"));
      ASSERT_TRUE(tx->Rollback());
    }
    // A transaction left no transaction open behind it.
    auto tx = lease->Begin();
    // SQLite does not nest BEGIN, so this would fail if any block above had left its transaction
    // open.
    ASSERT_TRUE(tx) << tx.error().What();
  }
  auto lease = conn->Acquire();
  // Joins the keys of all rows, so the result equals "kept" only if that row is alone in the
  // table.
  auto q = lease->Prepare("SELECT group_concat(k) FROM u");
  ASSERT_TRUE(q->Step().value());
  EXPECT_EQ(q->ColumnText(0), "kept");
}

TEST_F(SqliteTest, TransactionsOfTwoThreadsRunOneAfterTheOther) {
  constexpr int kWorkers = 4;
  constexpr int kSteps = 25;
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  // Holds the workers until all four have started, so that they compete for the lease from the
  // first round.
  std::latch go(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      go.arrive_and_wait();
      for (int round = 0; round < 3; ++round) {
        auto lease = conn->Acquire();
        ASSERT_TRUE(lease) << lease.error().What();
        // fetch_add returns the count before the addition; anything but 0 means another thread
        // holds a lease at the same moment.
        if (inside.fetch_add(1) != 0) ++overlaps;
        {
          auto tx = lease->Begin();
          ASSERT_TRUE(tx) << tx.error().What();
          auto ins = lease->Prepare("INSERT INTO log (worker, step) VALUES (?, ?)");
          ASSERT_TRUE(ins);
          for (int step = 0; step < kSteps; ++step) {
            ins->Reset();
            ASSERT_TRUE(ins->BindAll(w, step).Exec());
            // Offers the processor to the other workers in the middle of a transaction, where an
            // interleaving would do harm.
            std::this_thread::yield();
          }
          ASSERT_TRUE(tx->Commit());
        }
        // Counted down while the lease is still held. After the release, the next holder could
        // still see 1 and report an overlap that never was.
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(overlaps.load(), 0);

  // In the log, every transaction's steps are one unbroken run.
  auto lease = conn->Acquire();
  auto q = lease->Prepare("SELECT worker, step FROM log ORDER BY seq");
  int rows = 0;
  std::int64_t runWorker = -1;
  while (q->Step().value()) {
    std::int64_t worker = q->ColumnInt64(0), step = q->ColumnInt64(1);
    // With 25 steps to a transaction, row 24 must be step 24 and row 25 step 0 again. That step 0
    // sets the worker which rows 26 to 49 must share.
    EXPECT_EQ(step, rows % kSteps) << "row " << rows;
    if (step == 0) runWorker = worker;
    EXPECT_EQ(worker, runWorker) << "row " << rows << " interleaves another transaction";
    ++rows;
  }
  EXPECT_EQ(rows, kWorkers * 3 * kSteps);
}

TEST_F(SqliteTest, WaitersBlockUntilReleaseAndCanBeStopped) {
  auto held = conn->Acquire();
  ASSERT_TRUE(held);

  // Same thread again: an error, not a dead lock.
  auto again = conn->Acquire();
  ASSERT_FALSE(again);

  std::stop_source stop;
  std::atomic<bool> got = false;
  std::thread canceled([&] {
    auto lease = conn->Acquire(stop.get_token());
    EXPECT_FALSE(lease);
    if (!lease) {
      EXPECT_TRUE(lease.error().Is(sqlite::kErrCanceled));
    }
    got = lease.has_value();
  });
  std::thread waiter([&] {
    auto lease = conn->Acquire();
    EXPECT_TRUE(lease);
    if (lease) {
      EXPECT_TRUE(lease->Exec("INSERT INTO u VALUES ('after')"));
    }
  });
  // Gives both threads time to reach Acquire and block there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Reaches just the thread that passed this token; the other waits without one and can go on only
  // after the release below.
  stop.request_stop();
  canceled.join();
  EXPECT_FALSE(got.load());

  // Still held: the waiter has not written anything yet.
  {
    auto q = held->Prepare("SELECT count(*) FROM u");
    ASSERT_TRUE(q->Step().value());
    EXPECT_EQ(q->ColumnInt64(0), 0);
  }
  held->Release();
  waiter.join();
  EXPECT_EQ(Count("u"), 1);
}

TEST_F(SqliteTest, CloseWaitsForTheHolderAndFailsLaterUsers) {
  auto held = conn->Acquire();
  ASSERT_TRUE(held);
  std::atomic<bool> closed = false;
  std::thread closer([&] {
    EXPECT_TRUE(conn->Close());
    closed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(closed.load());
  // A close that is waiting does not disturb the holder, whose lease still works until it is
  // released.
  ASSERT_TRUE(held->Exec("INSERT INTO u VALUES ('last')"));
  held->Release();
  closer.join();
  EXPECT_TRUE(conn->IsClosed());
  auto late = conn->Acquire();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().What(), "sql: database is closed");
  EXPECT_TRUE(conn->Close());  // twice is fine
  conn.reset();
}

// Kept statements come back reset and without the values bound last time,
// survive a change of schema, hold nothing open between uses (VACUUM needs
// no statement in progress), and never stop the connection from closing.
TEST_F(SqliteTest, KeptStatementsAreReusedCleanly) {
  constexpr std::string_view kInsert = "INSERT INTO t (id, s) VALUES (?, ?)";
  constexpr std::string_view kSelect = "SELECT s FROM t ORDER BY id";
  {
    auto lease = conn->Acquire();
    ASSERT_TRUE(lease);
    for (int id : {1, 2, 3}) {
      auto ins = lease->PrepareKept(kInsert);
      ASSERT_TRUE(ins) << ins.error().What();
      // If values outlived their use, row 2 would be stored with "text 1" instead of NULL.
      if (id != 2) ins->Bind(2, "text " + std::to_string(id));  // row 2 binds no text
      ins->Bind(1, id);
      ASSERT_TRUE(ins->Exec());
    }
    // Given back in the middle of its rows, and the same text twice at once.
    auto first = lease->PrepareKept(kSelect);
    // Both are alive at once, so they need separate cursors: stepping one must not move the other.
    auto second = lease->PrepareKept(kSelect);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Step().value_or(false));
    ASSERT_TRUE(second->Step().value_or(false));
  }
  {
    auto lease = conn->Acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(lease->ExecScript("VACUUM")) << "a kept statement was left running";
    ASSERT_TRUE(lease->ExecScript("ALTER TABLE t ADD COLUMN extra TEXT"));
    auto q = lease->PrepareKept(kSelect);
    ASSERT_TRUE(q);
    std::vector<std::string> got;
    while (q->Step().value_or(false)) got.push_back(q->ColumnIsNull(0) ? "<null>" : q->ColumnText(0));
    EXPECT_THAT(got, ::testing::ElementsAre("text 1", "<null>", "text 3"));
    auto ins = lease->PrepareKept(kInsert);
    ASSERT_TRUE(ins);
    // A leftover value would be "text 3"; the count of rows with id 4 and a NULL text, further
    // down, shows there is none.
    ASSERT_TRUE(ins->Bind(1, 4).Exec());  // the text bound for row 3 is gone
  }
  EXPECT_EQ(Count("t"), 4);
  {
    auto lease = conn->Acquire();
    auto q = lease->Prepare("SELECT count(*) FROM t WHERE id = 4 AND s IS NULL");
    ASSERT_TRUE(q && q->Step().value_or(false));
    EXPECT_EQ(q->ColumnInt64(0), 1);
  }
  EXPECT_TRUE(conn->Close());
  conn.reset();
}

TEST(SqliteConnection, BadTargetsAreRefusedBeforeOpening) {
  // Passed on as a C string, this name would end at the NUL and open a file called "a".
  auto nul = sqlite::Connection::Create({std::string("a\0b", 3), {}});
  ASSERT_FALSE(nul);
  auto mode = sqlite::Connection::Create({"x.db", {.journalMode = "WAL; DROP TABLE t"}});
  ASSERT_FALSE(mode);
  EXPECT_EQ(mode.error().What(), R"(unknown journal mode "WAL; DROP TABLE t")");
}

// A name that looks like a URI is still a file name: its "options" do not
// turn the database into an in-memory one.
TEST(SqliteConnection, PathIsNeverReadAsUri) {
  TempDir tmp;
  auto cwd = std::filesystem::current_path();
  // The name must be relative to begin with "file:"; with the folder in front it would not look
  // like a URI at all.
  std::filesystem::current_path(tmp.Path());
  const std::string name = "file:t.db?mode=memory";
  {
    auto c = sqlite::Connection::Create({name, {}});
    ASSERT_TRUE(c);
    auto lease = (*c)->Acquire();
    ASSERT_TRUE(lease) << lease.error().What();
    // Writing a table makes sure there is content to store, so a missing file afterwards would
    // mean an in-memory database.
    EXPECT_TRUE(lease->ExecScript("CREATE TABLE kept (a)"));
    // Close waits for the holder, which here is this same thread, so the lease has to go first.
    lease->Release();
    EXPECT_TRUE((*c)->Close());
  }
  // The working directory belongs to the whole process, so it is put back before other tests run.
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::exists(tmp / name));
}

}  // namespace
