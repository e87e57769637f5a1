// Download deadlines: the last download a driver's imports record, the date
// the next one is due, and which drivers are due.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/sample.hpp"
#include "import_support.hpp"
#include "store/due.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;
using std::chrono::sys_days;

sys_days Date(std::string_view text) {
  auto d = base::ParseDate(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(sys_days{});
}

// Days are whole UTC days: the time of day of the download never matters.
TEST(Due, DayArithmeticAtTheEdges) {
  struct Case {
    const char* lastDownload;
    const char* today;
    const char* nextDue;
    int daysLeft;
    const char* text;
  };
  const Case cases[] = {
      {"2026-03-01T00:00:00Z", "2026-03-28", "2026-03-29", 1, "due in 1 day"},    // 27 days after
      {"2026-03-01T23:59:59Z", "2026-03-29", "2026-03-29", 0, "due in 0 days"},   // 28 days after
      {"2026-03-01T12:00:00Z", "2026-03-30", "2026-03-29", -1, "overdue 1 day"},  // 29 days after
      {"2026-03-01T12:00:00Z", "2026-03-22", "2026-03-29", 7, "due in 7 days"},
      {"2026-03-01T12:00:00Z", "2026-04-10", "2026-03-29", -12, "overdue 12 days"},
      {"2024-02-01T08:00:00Z", "2024-02-29", "2024-02-29", 0, "due in 0 days"},   // leap day
      {"2026-12-20T18:00:00Z", "2027-01-10", "2027-01-17", 7, "due in 7 days"},   // over the year's end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::NextDue(c.lastDownload), c.nextDue) << c.lastDownload;
    EXPECT_EQ(db::DaysUntil(c.nextDue, Date(c.today)), c.daysLeft) << c.lastDownload << " on " << c.today;
    EXPECT_EQ(db::DueText(c.daysLeft), c.text);
  }
  EXPECT_EQ(db::NextDue(""), "");
  EXPECT_EQ(db::NextDue("yesterday"), "");
  EXPECT_EQ(db::DaysUntil("", Date("2026-03-01")), std::nullopt);
}

TEST(Due, DueWithinListsOverdueAndSoonSoonestFirst) {
  auto driver = [](std::string card, std::string nextDue) {
    db::DriverSummary d;
    d.CardNumber = std::move(card);
    d.NextDue = std::move(nextDue);
    return d;
  };
  const std::vector<db::DriverSummary> drivers = {
      driver("LATER", "2026-03-20"),    // 8 days left: not yet
      driver("SOON", "2026-03-19"),     // 7 days left
      driver("TODAY", "2026-03-12"),    // due today
      driver("LATE-B", "2026-03-01"),   // 11 days overdue
      driver("LATE-A", "2026-03-01"),
      driver("NO-IMPORTS", ""),         // nothing to go by
  };
  std::vector<std::pair<std::string, int>> got;
  for (const auto& d : db::DueWithin(drivers, Date("2026-03-12"), 7)) got.emplace_back(d.driver.CardNumber, d.daysLeft);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"LATE-A", -11}, {"LATE-B", -11}, {"TODAY", 0}, {"SOON", 7}}));
  EXPECT_EQ(db::DueWithin(drivers, Date("2026-03-12"), 0).size(), 3u);
}

class DueStoreTest : public StoreTest {
 protected:
  ddd::Card downloaded(std::optional<std::string_view> at) {
    ddd::Card c = CardOf("D1");
    if (at) c.CardDownload = At(*at);
    return c;
  }
  db::DriverSummary only() {
    auto drivers = db::ListDrivers(db_);
    EXPECT_TRUE(drivers.has_value());
    EXPECT_EQ(drivers->size(), 1u);
    return drivers->empty() ? db::DriverSummary{} : drivers->front();
  }
};

// The newest download time of all imports wins, whatever order they came in.
TEST_F(DueStoreTest, LastDownloadIsTheNewestOfSeveralImports) {
  ASSERT_TRUE(Import(downloaded("2026-02-10T08:00:00Z")));
  ASSERT_TRUE(Import(downloaded("2026-03-01T17:45:00Z")));
  ASSERT_TRUE(Import(downloaded("2026-01-05T08:00:00Z")));  // an older file imported last
  auto d = only();
  EXPECT_EQ(d.LastDownload, "2026-03-01T17:45:00Z");
  EXPECT_EQ(d.NextDue, "2026-03-29");

  auto profile = db::GetDriverProfile(db_, "D1");
  ASSERT_TRUE(profile && *profile);
  EXPECT_EQ((*profile)->LastDownload, "2026-03-01T17:45:00Z");
  EXPECT_EQ((*profile)->NextDue, "2026-03-29");
  auto json = nlohmann::ordered_json::parse(db::ToJsonText(**profile, base::JsonCharset::Utf8));
  EXPECT_EQ(json["lastDownload"], "2026-03-01T17:45:00Z");
  EXPECT_EQ(json["nextDue"], "2026-03-29");

  auto imports = db::ListImports(db_, "D1");
  ASSERT_TRUE(imports.has_value());
  std::vector<std::string> kept;
  for (const auto& i : *imports) kept.push_back(i.CardDownloadAt);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"2026-01-05T08:00:00Z", "2026-02-10T08:00:00Z", "2026-03-01T17:45:00Z"}));
}

// A file without the element counts from the time it was imported.
TEST_F(DueStoreTest, FileWithoutTheElementFallsBackToItsImportTime) {
  ASSERT_TRUE(Import(downloaded(std::nullopt)));
  const std::string importedAt = Text("SELECT imported_at FROM imports");
  EXPECT_EQ(Text("SELECT card_download_at FROM imports"), "<null>");
  auto d = only();
  EXPECT_EQ(d.LastDownload, importedAt);
  EXPECT_EQ(d.NextDue, db::NextDue(importedAt));

  auto imports = db::ListImports(db_, "D1");
  ASSERT_TRUE(imports && imports->size() == 1);
  auto json = nlohmann::ordered_json::parse(db::ToJsonText(imports->front(), base::JsonCharset::Utf8));
  EXPECT_FALSE(json.contains("cardDownloadAt")) << json.dump();

  // An older recorded download does not pull the date back behind the import.
  ASSERT_TRUE(Import(downloaded("2020-01-01T00:00:00Z")));
  EXPECT_EQ(only().LastDownload, importedAt);
}

TEST_F(DueStoreTest, DriverWithoutImportsHasNoDeadline) {
  auto r = Import(downloaded("2026-03-01T10:00:00Z"));
  ASSERT_TRUE(r);
  auto deleted = db::DeleteImport(db_, r->ImportID);
  ASSERT_TRUE(deleted && *deleted);
  auto d = only();
  EXPECT_EQ(d.LastDownload, "");
  EXPECT_EQ(d.NextDue, "");
  auto json = nlohmann::ordered_json::parse(db::ToJsonText(d, base::JsonCharset::Utf8));
  EXPECT_FALSE(json.contains("lastDownload"));
  EXPECT_FALSE(json.contains("nextDue"));
}

// Generated cards carry the element in each generation's section; the
// importer keeps what the file records.
TEST_F(DueStoreTest, GeneratedCardsOfEachGenerationKeepTheirDownloadTime) {
  for (auto g : {fixtures::Generation::kGen1, fixtures::Generation::kGen2, fixtures::Generation::kGen2v2}) {
    auto card = fixtures::GenerateSample({.generation = g, .days = 14, .seed = 40 + static_cast<std::uint64_t>(g)});
    ASSERT_TRUE(card) << card.error().What();
    auto r = importer::ImportCard(db_, card->fileName, card->bytes);
    ASSERT_TRUE(r) << r.error().What();
    auto profile = db::GetDriverProfile(db_, r->DriverCardNumber);
    ASSERT_TRUE(profile && *profile);
    EXPECT_EQ((*profile)->LastDownload, base::FormatRFC3339(card->lastDownload)) << fixtures::GenerationName(g);
    EXPECT_EQ((*profile)->NextDue, base::FormatDate(card->options.lastDay)) << fixtures::GenerationName(g);
  }
}

}  // namespace
