// Imports of many files at once: several per transaction, a savepoint each.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "import_support.hpp"
#include "store/import_files.hpp"

namespace {

using namespace importtest;

class ImportFiles : public StoreTest {
 protected:
  // A file whose bytes are `bytes` and decode to what `cards` holds for them.
  importer::FileSource File(std::string name, std::string bytes) {
    return {std::move(name), [bytes] { return base::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }};
  }
  importer::FileSource Unreadable(std::string name) {
    return {std::move(name), [] { return base::Result<std::vector<std::uint8_t>>(base::Error("read it: no such file or directory")); }};
  }
  importer::CardDecoder Decoder() {
    return [this](std::span<const std::uint8_t> data) -> base::Result<ddd::Card> {
      auto it = cards.find(std::string(data.begin(), data.end()));
      if (it == cards.end()) return base::Error("ddd: not a card");
      return it->second;
    };
  }

  // Runs ImportFiles and gives each file's outcome in the order handed over.
  std::vector<std::pair<std::size_t, base::Result<db::ImportResult>>> Run(
      const std::vector<importer::FileSource>& files, importer::FilesOptions options = {}) {
    std::vector<std::pair<std::size_t, base::Result<db::ImportResult>>> out;
    options.decode = Decoder();
    auto finished = importer::ImportFiles(db_, files, [&](std::size_t i, const base::Result<db::ImportResult>& r) {
      out.emplace_back(i, r);
    }, options);
    EXPECT_TRUE(finished) << finished.error().What();
    return out;
  }

  std::map<std::string, ddd::Card> cards;
};

// One batch holding every kind of outcome: the files that fail leave nothing
// (not even their driver), the others are stored whole, and every outcome
// comes back once, in the order of the files.
TEST_F(ImportFiles, FailingFilesLeaveNothingAndTheOthersGoOn) {
  ddd::Card broken = FullCard("BROKEN");
  broken.LoadTypeEntries->CardLoadTypeEntryRecords.push_back({At("2024-03-02T00:00:00Z"), "bricks"});
  cards = {{"a", FullCard("A")}, {"b", broken}, {"c", FullCard("C")}, {"g", ddd::Card{}}};
  const std::vector<importer::FileSource> files = {
      File("C_a.ddd", "a"),     File("C_b.ddd", "b"), File("C_c.ddd", "c"), Unreadable("C_d.ddd"),
      File("C_e.ddd", "a"),  // the bytes of C_a.ddd again
      File("C_f.ddd", "f"),     File("C_g.ddd", "g"),
  };
  auto out = Run(files, {.filesPerCommit = 3});

  ASSERT_EQ(out.size(), files.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].first, i);
  auto failure = [&](std::size_t i) { return out[i].second ? std::string("<ok>") : out[i].second.error().What(); };
  ASSERT_TRUE(out[0].second) << failure(0);
  EXPECT_FALSE(out[0].second->AlreadyImported);
  EXPECT_EQ(out[0].second->Counts.at("daily_records"), 2);
  EXPECT_EQ(failure(1).rfind("insert load_type_entry 2024-03-02 00:00:00 +0000 UTC: CHECK constraint failed", 0), 0u)
      << failure(1);
  ASSERT_TRUE(out[2].second) << failure(2);
  EXPECT_EQ(failure(3), "read it: no such file or directory");
  ASSERT_TRUE(out[4].second) << failure(4);
  EXPECT_TRUE(out[4].second->AlreadyImported);
  EXPECT_EQ(out[4].second->ImportID, out[0].second->ImportID);
  EXPECT_EQ(out[4].second->Filename, "C_e.ddd");
  EXPECT_EQ(failure(5), "decode card: ddd: not a card");
  EXPECT_EQ(failure(6), "card has no identification record");

  EXPECT_EQ(Int("SELECT COUNT(*) FROM imports"), 2);
  EXPECT_EQ(Text("SELECT group_concat(card_number, ',') FROM (SELECT card_number FROM drivers ORDER BY 1)"), "A,C");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM load_type_entries"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM daily_records WHERE driver_card_number = 'BROKEN'"), 0);
}

// Workers finish files out of order; the writer still takes them in the
// order given. The first file is held back until the three after it are
// decoded, so a writer that took files as they came would store its twin
// first and call the first one "already imported".
TEST_F(ImportFiles, SeveralWorkersKeepTheOrderOfTheFiles) {
  cards = {{"a", FullCard("A")}, {"b", FullCard("B")}};
  std::mutex mu;
  std::condition_variable cv;
  int decoded = 0;
  bool held = false;
  importer::CardDecoder slowFirst = [&](std::span<const std::uint8_t> data) -> base::Result<ddd::Card> {
    std::unique_lock lock(mu);
    if (!held && std::string(data.begin(), data.end()) == "a") {
      held = true;
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return decoded >= 3; });
    } else {
      ++decoded;
      cv.notify_all();
    }
    auto it = cards.find(std::string(data.begin(), data.end()));
    if (it == cards.end()) return base::Error("ddd: not a card");
    return it->second;
  };
  const std::vector<importer::FileSource> files = {
      File("C_0.ddd", "a"), File("C_1.ddd", "a"), File("C_2.ddd", "x"), File("C_3.ddd", "b"), File("C_4.ddd", "b"),
  };
  std::vector<std::pair<std::size_t, base::Result<db::ImportResult>>> out;
  importer::FilesOptions options{.filesPerCommit = 2, .workers = 4};
  options.decode = slowFirst;
  ASSERT_TRUE(importer::ImportFiles(db_, files, [&](std::size_t i, const base::Result<db::ImportResult>& r) {
    out.emplace_back(i, r);
  }, options));
  EXPECT_EQ(decoded, 4);  // the three the first one waited for, and the last

  ASSERT_EQ(out.size(), files.size());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].first, i);
  ASSERT_TRUE(out[0].second && out[1].second && out[3].second && out[4].second);
  EXPECT_FALSE(out[0].second->AlreadyImported);
  EXPECT_EQ(out[0].second->Filename, "C_0.ddd");
  EXPECT_TRUE(out[1].second->AlreadyImported);
  EXPECT_EQ(out[1].second->ImportID, out[0].second->ImportID);
  ASSERT_FALSE(out[2].second);
  EXPECT_EQ(out[2].second.error().What(), "decode card: ddd: not a card");
  EXPECT_FALSE(out[3].second->AlreadyImported);
  EXPECT_TRUE(out[4].second->AlreadyImported);
  EXPECT_EQ(out[4].second->ImportID, out[3].second->ImportID);
  EXPECT_EQ(Text("SELECT group_concat(filename, ',') FROM (SELECT filename FROM imports ORDER BY id)"),
            "C_0.ddd,C_3.ddd");
}

// What is handed over is on disk: when a file's outcome arrives, another
// connection (as another process would) already sees its import committed.
TEST_F(ImportFiles, OutcomesArriveOnlyAfterTheirCommit) {
  std::vector<importer::FileSource> files;
  for (int i = 0; i < 7; ++i) {
    const std::string key = "card " + std::to_string(i);
    cards[key] = FullCard("D" + std::to_string(i));
    files.push_back(File("C_" + std::to_string(i) + ".ddd", key));
  }
  auto other = db::openAt(db_.Path());
  ASSERT_TRUE(other) << other.error().What();
  std::vector<std::int64_t> seen;
  importer::FilesOptions options{.filesPerCommit = 3};
  options.decode = Decoder();
  ASSERT_TRUE(importer::ImportFiles(db_, files, [&](std::size_t, const base::Result<db::ImportResult>& r) {
    ASSERT_TRUE(r) << r.error().What();
    auto lease = other->Conn().Acquire();
    ASSERT_TRUE(lease);
    auto q = lease->Prepare("SELECT COUNT(*) FROM daily_records WHERE source_import_id = ?");
    ASSERT_TRUE(q);
    q->Bind(1, r->ImportID);
    ASSERT_TRUE(q->Step().value_or(false));
    seen.push_back(q->ColumnInt64(0));
  }, options));
  EXPECT_EQ(seen, std::vector<std::int64_t>(7, 2));
  EXPECT_TRUE(other->Close());
  // The batches' settings end with them: the connection is given back as it
  // was taken.
  EXPECT_EQ(Text("PRAGMA cache_size"), "-2000");
  EXPECT_EQ(Text("PRAGMA wal_autocheckpoint"), "1000");
  EXPECT_EQ(Text("PRAGMA temp_store"), "0");
}

// A card with elements that could not be decoded is stored with what could
// be read, and says which parts were damaged.
TEST_F(ImportFiles, DamagedPartsComeBackAsWarnings) {
  ddd::Card damaged = FullCard("D1");
  damaged.DriverActivity1.reset();
  damaged.DecodeErrors = {"EF_Driver_Activity_Data (gen 1): card: EF_Driver_Activity_Data body too short: 2 bytes",
                          "EF_Places (gen 2): card: EF_Places body too short: 0 bytes"};
  cards = {{"damaged", damaged}, {"whole", FullCard("D2")}};
  auto out = Run({File("C_1.ddd", "damaged"), File("C_2.ddd", "whole"), File("C_3.ddd", "damaged")});
  ASSERT_EQ(out.size(), 3u);
  ASSERT_TRUE(out[0].second && out[1].second && out[2].second);
  EXPECT_EQ(out[0].second->Warnings, damaged.DecodeErrors);
  EXPECT_EQ(out[0].second->Counts.at("daily_records"), 0);
  EXPECT_EQ(out[0].second->Counts.at("place_records"), 2);
  EXPECT_TRUE(out[1].second->Warnings.empty());
  EXPECT_TRUE(out[2].second->AlreadyImported);
  EXPECT_TRUE(out[2].second->Warnings.empty());

  // The single-file import says the same.
  auto alone = Import(damaged, "C_4.ddd", "damaged again");
  ASSERT_TRUE(alone) << alone.error().What();
  EXPECT_EQ(alone->Warnings, damaged.DecodeErrors);
}

}  // namespace
