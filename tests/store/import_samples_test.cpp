// Whole card files through the decoder and the import: every generated sample
// card with the rows its generator says it holds, and the real-world samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/sample.hpp"
#include "import_support.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;

class ImportSamples : public StoreTest {};

// Names the card in a failure message, so that the same sample can be generated again from its
// generation and seed.
std::string Describe(const fixtures::SampleOptions& o) {
  return "generation " + fixtures::GenerationName(o.generation) + " seed " + std::to_string(o.seed);
}

// All cards go into one database, so their card numbers must differ. A shared number would break
// the import count of 1 and the driver total at the end.
TEST_F(ImportSamples, EveryGeneratedCardWithItsCounts) {
  auto set = fixtures::SampleSet();
  // A long generation-1 card and short cards of each generation besides.
  for (auto g : {fixtures::Generation::kGen1, fixtures::Generation::kGen2, fixtures::Generation::kGen2v2}) {
    fixtures::SampleOptions o;
    o.generation = g;
    o.days = 14;
    // Adding the generation's own value gives each of the three extra cards a different seed.
    o.seed = 900 + static_cast<int>(g);
    set.push_back(o);
  }
  for (const auto& options : set) {
    SCOPED_TRACE(Describe(options));
    auto sample = fixtures::GenerateSample(options);
    ASSERT_TRUE(sample.has_value()) << sample.error().What();
    auto r = importer::ImportCard(db_, sample->fileName, sample->bytes);
    ASSERT_TRUE(r.has_value()) << r.error().What();
    const auto& id = sample->identity();
    EXPECT_FALSE(r->AlreadyImported);
    EXPECT_EQ(r->DriverCardNumber, id.cardNumber);
    EXPECT_EQ(r->Filename, sample->fileName);
    EXPECT_EQ(r->Counts, sample->ImportCounts());

    auto profile = db::GetDriverProfile(db_, id.cardNumber);
    // Two layers are checked: the outer one says whether the query worked, the inner one whether
    // the driver was found.
    ASSERT_TRUE(profile.has_value() && profile->has_value());
    EXPECT_EQ((*profile)->Surname, id.surname);
    EXPECT_EQ((*profile)->FirstNames, id.firstNames);
    EXPECT_EQ((*profile)->IssuingState, id.issuingNation);
    EXPECT_EQ((*profile)->ImportCount, 1);

    // The days as the card holds them, latest first.
    const auto& days = !sample->gen1.activity.empty() ? sample->gen1.activity : sample->gen2->activity;
    auto stored = db::GetDailyRecords(db_, id.cardNumber);
    ASSERT_TRUE(stored.has_value()) << stored.error().What();
    // The sizes must match before the loop, which indexes both lists by the same counter.
    ASSERT_EQ(stored->size(), days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
      // The card lists its days oldest first and the query returns the latest first, so the index
      // runs backwards: with 14 days, i = 0 reads days[13] and i = 13 reads days[0].
      const auto& want = days[days.size() - 1 - i];
      const auto& got = (*stored)[i];
      // The first ten characters of an RFC 3339 time are its date, as in "2024-03-01" from
      // "2024-03-01T00:00:00Z".
      EXPECT_EQ(got.ActivityRecordDate, base::FormatRFC3339(want.date).substr(0, 10));
      EXPECT_EQ(got.ActivityDayDistance, want.distanceKm);
      ASSERT_EQ(got.ActivityChangeInfo.size(), want.changes.size()) << got.ActivityRecordDate;
      for (std::size_t k = 0; k < want.changes.size(); ++k) {
        const auto& c = want.changes[k];
        EXPECT_EQ(got.ActivityChangeInfo[k],
                  (db::ActivityChange{c.driver, c.team, c.cardPresent, c.workType, c.minute}));
      }
    }

    auto crossings = db::GetBorderCrossings(db_, id.cardNumber);
    ASSERT_TRUE(crossings.has_value());
    EXPECT_EQ(crossings->size(), sample->borderCrossings.size());

    // The same file again, under another name.
    auto again = importer::ImportCard(db_, "C_again.ddd", sample->bytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->AlreadyImported);
    EXPECT_EQ(again->ImportID, r->ImportID);
  }
  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value());
  // Each file was imported twice, so this also shows that the repeats added no driver.
  EXPECT_EQ(drivers->size(), set.size());
}

TEST_F(ImportSamples, RealWorldCardFiles) {
  const std::filesystem::path dir = KESTROVA_SAMPLES_DIR;
  // A missing folder skips the test, but a folder without a single card file fails it at the final
  // check.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample folder at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    if (!importer::LooksLikeCard(name)) continue;
    SCOPED_TRACE(name);
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = importer::ImportCard(db_, name, bytes);
    ASSERT_TRUE(r.has_value()) << r.error().What();
    EXPECT_FALSE(r->DriverCardNumber.empty());
    // The contents of real files are not known in advance, so only the presence of rows is asked
    // for. A file with the same bytes as an earlier one would fail here, since a recognised repeat
    // reports no counts.
    EXPECT_GT(r->Counts["daily_records"], 0);
    EXPECT_GT(r->Counts["place_records"], 0);
    EXPECT_EQ(Int("SELECT size_bytes FROM imports WHERE id = ?", r->ImportID),
              static_cast<std::int64_t>(bytes.size()));
    auto days = db::GetDailyRecords(db_, r->DriverCardNumber);
    ASSERT_TRUE(days.has_value()) << days.error().What();
    EXPECT_FALSE(days->empty());
  }
  EXPECT_GT(files, 0);
}

}  // namespace
