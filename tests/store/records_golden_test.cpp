// The page's JSON of every stored record of a generated card of each
// generation, pinned by its digest: a change to how a record is described,
// written, bound or read that alters one byte of what the page receives
// fails here. A new digest is only right when the output is meant to change.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "fixtures/sample.hpp"
#include "import_support.hpp"
#include "store/hash.hpp"
#include "store/queries.hpp"

namespace {

using namespace importtest;

class RecordsGolden : public StoreTest {};

// Every list of the card's rows, as the bound calls write them. The
// driver's profile and imports are left out: they hold the time of the import.
std::string cardRowsJson(const db::DB& db, const std::string& card) {
  std::string out;
  auto add = [&](const auto& rows) {
    ASSERT_TRUE(rows.has_value()) << rows.error().What();
    out += db::ToJsonText(*rows, base::JsonCharset::Utf8);
    out += '\n';
  };
  add(db::GetDailyRecords(db, card));
  add(db::GetPlaceRecords(db, card));
  add(db::GetGnssPoints(db, card));
  add(db::GetEventsAndFaults(db, card));
  add(db::GetDriverVehicles(db, card));
  add(db::GetBorderCrossings(db, card));
  add(db::GetLoadUnloadOps(db, card));
  add(db::GetLoadTypeEntries(db, card));
  return out;
}

// One seed gives the three generations' cards one driver: each digest is of
// that driver's rows after the card of its generation is added to the rows
// before, so a later case also sees how the writers merge a card into rows
// already stored.
TEST_F(RecordsGolden, StoredRecordsOfGeneratedCards) {
  struct Case {
    fixtures::Generation generation;
    std::string digest;
  };
  const Case cases[] = {
      {fixtures::Generation::kGen1, "17fbdbb558860c388c22cce8f67b2fd067953f2e5b8e6460204a7b5f6636d3d1"},
      {fixtures::Generation::kGen2, "524130d3c0821b8dbd78749c38ca3f11f089aed87ea120f3438fbe0e4e407449"},
      {fixtures::Generation::kGen2v2, "811a9d41c729feeab044cc26a0ae6a4acf599ebb8223114e2591088951d6ee1f"},
  };
  for (const auto& c : cases) {
    fixtures::SampleOptions o;
    o.generation = c.generation;
    o.days = 21;
    o.seed = 4242;
    SCOPED_TRACE(fixtures::GenerationName(o.generation));
    auto sample = fixtures::GenerateSample(o);
    ASSERT_TRUE(sample.has_value()) << sample.error().What();
    auto r = importer::ImportCard(db_, sample->fileName, sample->bytes);
    ASSERT_TRUE(r.has_value()) << r.error().What();
    const std::string json = cardRowsJson(db_, sample->identity().cardNumber);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    EXPECT_EQ(importer::hashBytes(std::span(bytes, json.size())), c.digest) << json.substr(0, 400);
  }
}

}  // namespace
