// Whole generated cards decoded with ParseCard and compared, field by field,
// with the generator's description of what it wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ddd/parser.hpp"
#include "fixtures/card_builder.hpp"
#include "fixtures/sample.hpp"

namespace fixtures {
// Generates sample cards from a set of options, parses their bytes and checks the decoded card
// against the sample's own record lists. The expect helpers each compare one kind of data;
// expectSection runs the ones both generations share, while expectGnss and expectVersion2 cover
// the records added later. Further tests walk the raw bytes for element order and check the
// generator's repeatability, size, limits, planned infringements and import counts. Records are
// matched by index, so the lists must agree in order too. The printer has to live in the namespace
// of its argument type for GoogleTest to find it.
void PrintTo(const SampleOptions& o, std::ostream* os) {
  *os << "generation " << GenerationName(o.generation) << ", " << o.days << " days, seed " << o.seed;
}
}  // namespace fixtures

namespace {

using fixtures::Generation;
using fixtures::SampleCard;
using fixtures::SampleSection;

// The sample stores raw status bytes while the decoder gives words, so these small functions
// translate the expected side. They are kept apart from the parser's own mapping: a wrong word
// there shows up as a mismatch. Here 0 and 1 have names and a byte such as 2 becomes "unknown".
std::string authText(std::uint8_t b) {
  return b == 0 ? "not_authenticated" : b == 1 ? "authenticated" : "unknown";
}
// Unlike the status and load type bytes, 0 has no meaning of its own here and gives "unknown"; the
// named operations start at 1.
std::string operationText(std::uint8_t b) {
  return b == 1 ? "load" : b == 2 ? "unload" : b == 3 ? "simultaneous" : "unknown";
}
std::string loadTypeText(std::uint8_t b) {
  return b == 0 ? "undefined" : b == 1 ? "goods" : b == 2 ? "passengers" : "unknown";
}

// An ASSERT leaves only the function it stands in. A missing position therefore skips these two
// comparisons, while the caller carries on with its next record; the same goes for the other
// helpers, which return void because ASSERT requires it.
void expectCoordinates(const std::optional<ddd::GeoCoordinates>& got, const fixtures::GeoPoint& want,
                       const std::string& where) {
  ASSERT_TRUE(got.has_value()) << where;
  EXPECT_DOUBLE_EQ(got->Latitude, want.LatitudeDegrees()) << where;
  EXPECT_DOUBLE_EQ(got->Longitude, want.LongitudeDegrees()) << where;
}

// The decoded identity is nested optionals, so each level is asserted before it is dereferenced.
// The card's own data come first, so they are still compared when the holder's part is absent.
void expectIdentity(const std::optional<ddd::CardIdent>& got, const fixtures::Identity& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(got->CardIdentification.has_value());
  const auto& ci = *got->CardIdentification;
  EXPECT_EQ(ci.CardIssuingMemberState, want.issuingNation);
  EXPECT_EQ(ci.CardNumber, want.cardNumber);
  EXPECT_EQ(ci.CardIssuingAuthority, want.issuingAuthority);
  EXPECT_EQ(ci.CardIssueDate, want.issueDate);
  EXPECT_EQ(ci.CardValidityBegin, want.validityBegin);
  EXPECT_EQ(ci.CardExpiryDate, want.expiryDate);
  ASSERT_TRUE(got->DriverCardHolderIdentification.has_value());
  const auto& holder = *got->DriverCardHolderIdentification;
  ASSERT_TRUE(holder.CardHolderName.has_value());
  EXPECT_EQ(holder.CardHolderName->HolderSurname, want.surname);
  EXPECT_EQ(holder.CardHolderName->HolderFirstNames, want.firstNames);
  ASSERT_TRUE(holder.CardHolderBirthDate.has_value());
  EXPECT_EQ(holder.CardHolderBirthDate->Year, want.birthYear);
  EXPECT_EQ(holder.CardHolderBirthDate->Month, want.birthMonth);
  EXPECT_EQ(holder.CardHolderBirthDate->Day, want.birthDay);
  EXPECT_EQ(holder.CardHolderPreferredLanguage, want.preferredLanguage);
}

// The expected days are those the sample lists for the section, which for a long card are fewer
// than the days asked for, because the activity buffer drops the oldest. The date goes into the
// messages because an index alone would not tell which day differs.
void expectActivity(const std::optional<ddd::DriverActivity>& got, const std::vector<fixtures::Day>& want) {
  ASSERT_TRUE(got.has_value());
  const auto& days = got->DecodedActivityDailyRecords;
  ASSERT_EQ(days.size(), want.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    std::string where = "day " + base::FormatRFC3339(want[i].date);
    EXPECT_EQ(days[i].ActivityRecordDate, want[i].date) << where;
    EXPECT_EQ(days[i].ActivityDayDistance, want[i].distanceKm) << where;
    ASSERT_EQ(days[i].ActivityChangeInfo.size(), want[i].changes.size()) << where;
    for (std::size_t k = 0; k < want[i].changes.size(); ++k) {
      const auto& c = days[i].ActivityChangeInfo[k];
      const auto& w = want[i].changes[k];
      EXPECT_EQ(c.Driver, w.driver) << where << " change " << k;
      EXPECT_EQ(c.Team, w.team) << where << " change " << k;
      EXPECT_EQ(c.CardPresent, w.cardPresent) << where << " change " << k;
      EXPECT_EQ(c.WorkType, w.workType) << where << " change " << k;
      EXPECT_EQ(c.Minutes, w.minute) << where << " change " << k;
    }
  }
}

void expectPlaces(const std::optional<ddd::PlaceData>& got, const std::vector<fixtures::Place>& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->PlaceRecords.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& p = got->PlaceRecords[i];
    EXPECT_EQ(p.EntryTime, want[i].entryTime) << "place " << i;
    EXPECT_EQ(p.EntryTypeDailyWorkPeriod, want[i].entryType) << "place " << i;
    EXPECT_EQ(p.DailyWorkPeriodCountry, want[i].country) << "place " << i;
    EXPECT_EQ(p.DailyWorkPeriodRegion, want[i].region) << "place " << i;
    EXPECT_EQ(p.VehicleOdometerValue, want[i].odometerKm) << "place " << i;
  }
}

// The registration is optional in the decoded record, so it is asserted after the plain fields; a
// vehicle without one ends the comparison at that vehicle.
void expectVehicles(const std::optional<ddd::VehiclesData>& got, const std::vector<fixtures::Vehicle>& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->CardVehicleRecords.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& v = got->CardVehicleRecords[i];
    EXPECT_EQ(v.VehicleOdometerBegin, want[i].odometerBegin) << "vehicle " << i;
    EXPECT_EQ(v.VehicleOdometerEnd, want[i].odometerEnd) << "vehicle " << i;
    EXPECT_EQ(v.VehicleFirstUse, want[i].firstUse) << "vehicle " << i;
    EXPECT_EQ(v.VehicleLastUse, want[i].lastUse) << "vehicle " << i;
    ASSERT_TRUE(v.VehicleRegistration.has_value()) << "vehicle " << i;
    EXPECT_EQ(v.VehicleRegistration->VehicleRegistrationNation, want[i].nation) << "vehicle " << i;
    EXPECT_EQ(v.VehicleRegistration->VehicleRegistrationNumber, want[i].registration) << "vehicle " << i;
  }
}

// Events and faults decode into the same record type, which has separate fields for each, and the
// flag picks the side to read. With faults set, FaultType and FaultBeginTime are compared and the
// Event fields are left alone.
void expectEventsOrFaults(const std::optional<ddd::EventOrFaultData>& got, const std::vector<fixtures::EventFault>& want,
                          bool faults) {
  ASSERT_TRUE(got.has_value());
  const auto& array = faults ? got->CardFaultRecordsArray : got->CardEventRecordsArray;
  // The decoder groups records into an outer array, and the expected flat list can be matched only
  // against a single group. Without this check array[0] might not exist.
  ASSERT_EQ(array.size(), 1u);
  const auto& records = faults ? array[0].CardFaultRecords : array[0].CardEventRecords;
  ASSERT_EQ(records.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& r = records[i];
    EXPECT_EQ(faults ? r.FaultType : r.EventType, want[i].type) << "record " << i;
    EXPECT_EQ(faults ? r.FaultBeginTime : r.EventBeginTime, want[i].begin) << "record " << i;
    EXPECT_EQ(faults ? r.FaultEndTime : r.EventEndTime, want[i].end) << "record " << i;
    const auto& reg = faults ? r.FaultVehicleRegistration : r.EventVehicleRegistration;
    ASSERT_TRUE(reg.has_value());
    EXPECT_EQ(reg->VehicleRegistrationNation, want[i].nation) << "record " << i;
    EXPECT_EQ(reg->VehicleRegistrationNumber, want[i].registration) << "record " << i;
  }
}

// The decoded card keeps the generations in separate members ending in 1 and 2. Any generation
// other than 1 reads the second set, so passing the wrong section compares against the other
// generation's data.
void expectSection(const ddd::Card& card, const SampleSection& want) {
  bool one = want.generation == 1;
  SCOPED_TRACE("generation " + std::to_string(want.generation) + " section");
  expectIdentity(one ? card.Identification1 : card.Identification2, want.identity);
  expectActivity(one ? card.DriverActivity1 : card.DriverActivity2, want.activity);
  expectPlaces(one ? card.PlaceDailyWorkPeriod1 : card.PlaceDailyWorkPeriod2, want.places);
  expectVehicles(one ? card.VehiclesUsed1 : card.VehiclesUsed2, want.vehicles);
  expectEventsOrFaults(one ? card.EventData1 : card.EventData2, want.events, false);
  expectEventsOrFaults(one ? card.FaultData1 : card.FaultData2, want.faults, true);
}

// With no positions expected, the whole member must be absent; a present but empty list would
// fail.
void expectGnss(const ddd::Card& card, const SampleCard& want) {
  if (want.gnss.empty()) {
    EXPECT_FALSE(card.GnssAccumulated.has_value());
    return;
  }
  ASSERT_TRUE(card.GnssAccumulated.has_value());
  const auto& got = card.GnssAccumulated->GnssAccumulatedDrivingRecords;
  ASSERT_EQ(got.size(), want.gnss.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].TimeStamp, want.gnss[i].timeStamp) << "gnss " << i;
    EXPECT_EQ(got[i].VehicleOdometerValue, want.gnss[i].odometerKm) << "gnss " << i;
    ASSERT_TRUE(got[i].GnssPlaceRecord.has_value());
    expectCoordinates(got[i].GnssPlaceRecord->GeoCoordinates, want.gnss[i].place.pos, "gnss " + std::to_string(i));
  }
}

// Cards of the first two kinds must show no trace of the newer records. The authentication lists
// are plain vectors rather than optionals, so for them absence means empty.
void expectVersion2(const ddd::Card& card, const SampleCard& want) {
  if (want.options.generation != Generation::kGen2v2) {
    EXPECT_FALSE(card.BorderCrossings.has_value());
    EXPECT_FALSE(card.LoadUnloadOps.has_value());
    EXPECT_FALSE(card.LoadTypeEntries.has_value());
    EXPECT_TRUE(card.PlacesAuthStatus.empty());
    EXPECT_TRUE(card.GnssPlacesAuthStatus.empty());
    return;
  }
  ASSERT_TRUE(card.BorderCrossings.has_value());
  const auto& crossings = card.BorderCrossings->CardBorderCrossingRecords;
  ASSERT_EQ(crossings.size(), want.borderCrossings.size());
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const auto& w = want.borderCrossings[i];
    EXPECT_EQ(crossings[i].CountryLeft, w.countryLeft) << "crossing " << i;
    EXPECT_EQ(crossings[i].CountryEntered, w.countryEntered) << "crossing " << i;
    EXPECT_EQ(crossings[i].TimeStamp, w.place.time) << "crossing " << i;
    EXPECT_EQ(crossings[i].AuthenticationStatus, authText(w.place.authStatus)) << "crossing " << i;
    EXPECT_EQ(crossings[i].VehicleOdometerValue, w.odometerKm) << "crossing " << i;
    expectCoordinates(crossings[i].GeoCoordinates, w.place.pos, "crossing " + std::to_string(i));
  }
  ASSERT_TRUE(card.LoadUnloadOps.has_value());
  const auto& ops = card.LoadUnloadOps->CardLoadUnloadRecords;
  ASSERT_EQ(ops.size(), want.loadUnload.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const auto& w = want.loadUnload[i];
    EXPECT_EQ(ops[i].TimeStamp, w.timeStamp) << "operation " << i;
    EXPECT_EQ(ops[i].OperationType, operationText(w.operation)) << "operation " << i;
    EXPECT_EQ(ops[i].AuthenticationStatus, authText(w.place.authStatus)) << "operation " << i;
    EXPECT_EQ(ops[i].VehicleOdometerValue, w.odometerKm) << "operation " << i;
    expectCoordinates(ops[i].GeoCoordinates, w.place.pos, "operation " + std::to_string(i));
  }
  ASSERT_TRUE(card.LoadTypeEntries.has_value());
  const auto& types = card.LoadTypeEntries->CardLoadTypeEntryRecords;
  ASSERT_EQ(types.size(), want.loadTypes.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i].TimeStamp, want.loadTypes[i].timeStamp) << "load type " << i;
    EXPECT_EQ(types[i].LoadType, loadTypeText(want.loadTypes[i].loadType)) << "load type " << i;
  }
  // As a lambda this has its own ASSERT scope: if the place statuses differ in number, the
  // comparison of the GNSS statuses below still runs.
  auto expectStatuses = [](const std::vector<ddd::AuthStatusEntry>& got, const std::vector<fixtures::AuthStatus>& w) {
    ASSERT_EQ(got.size(), w.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].TimeStamp, w[i].timeStamp) << "status " << i;
      EXPECT_EQ(got[i].AuthenticationStatus, authText(w[i].status)) << "status " << i;
    }
  };
  expectStatuses(card.PlacesAuthStatus, want.placesAuth);
  expectStatuses(card.GnssPlacesAuthStatus, want.gnssPlacesAuth);
}

// ---- whole cards -------------------------------------------------------------------

class GeneratedCard : public testing::TestWithParam<fixtures::SampleOptions> {};

TEST_P(GeneratedCard, DecodesToWhatWasWritten) {
  auto sample = fixtures::GenerateSample(GetParam());
  ASSERT_TRUE(sample) << sample.error().What();
  auto card = ddd::ParseCard(sample->bytes);
  ASSERT_TRUE(card) << card.error().What();
  // A parsed card is not enough, because ParseCard reports unreadable parts here while still
  // returning the rest. The list is checked first, so a decoding problem is named before the field
  // mismatches it causes.
  EXPECT_THAT(card->DecodeErrors, testing::IsEmpty());

  expectSection(*card, sample->gen1);
  // On a generation-1 card the second set of members must be absent, which also shows that
  // first-generation data were not filed under the wrong generation.
  if (sample->gen2) {
    expectSection(*card, *sample->gen2);
  } else {
    EXPECT_FALSE(card->Identification2.has_value());
    EXPECT_FALSE(card->DriverActivity2.has_value());
    EXPECT_FALSE(card->PlaceDailyWorkPeriod2.has_value());
    EXPECT_FALSE(card->VehiclesUsed2.has_value());
  }
  expectGnss(*card, *sample);
  expectVersion2(*card, *sample);
}

// What the generator promises about every card: enough weeks, every kind of
// record of its generation, and the layout of a real download.
TEST_P(GeneratedCard, HoldsEveryRecordKindOfItsGeneration) {
  const auto& opt = GetParam();
  auto sample = fixtures::GenerateSample(opt);
  ASSERT_TRUE(sample) << sample.error().What();
  // 56 days are eight full weeks, the least a sample in this suite may hold after the ring has
  // dropped old days.
  EXPECT_GE(sample->gen1.activity.size(), 56u);
  EXPECT_FALSE(sample->gen1.places.empty());
  EXPECT_FALSE(sample->gen1.vehicles.empty());
  EXPECT_FALSE(sample->gen1.events.empty());
  EXPECT_FALSE(sample->gen1.faults.empty());
  // Both sides are booleans, so this fails in either direction: a newer card lacking its second
  // section, or a generation-1 card that has one.
  EXPECT_EQ(sample->gen2.has_value(), opt.generation != Generation::kGen1);
  EXPECT_EQ(!sample->gnss.empty(), opt.generation != Generation::kGen1);
  bool v2 = opt.generation == Generation::kGen2v2;
  EXPECT_EQ(!sample->borderCrossings.empty(), v2);
  EXPECT_EQ(!sample->loadUnload.empty(), v2);
  EXPECT_EQ(!sample->loadTypes.empty(), v2);
  EXPECT_EQ(!sample->placesAuth.empty(), v2);
  if (v2) {
    // An off-map ferry leg (into Rest of World and out into another
    // country), a dropout (back into the same country), and the "no
    // country" record of a card insertion.
    bool ferry = false, dropout = false, insertion = false;
    const auto& bc = sample->borderCrossings;
    // Writing the bound as i + 1 < size keeps it valid for an empty list, where size - 1 would
    // wrap around to a huge number.
    for (std::size_t i = 0; i + 1 < bc.size(); ++i) {
      // Code 255 is Rest of World, so two neighbouring records describe one trip off the map. Left
      // 13, entered 255, then left 255, entered 13 counts as a dropout; entering 17 instead counts
      // as a ferry. The conditional yields the variable itself, which is what lets it be assigned
      // to.
      if (bc[i].countryEntered == 255 && bc[i + 1].countryLeft == 255) {
        (bc[i].countryLeft == bc[i + 1].countryEntered ? dropout : ferry) = true;
      }
    }
    for (const auto& b : bc) insertion = insertion || b.countryLeft == 0;
    EXPECT_TRUE(ferry);
    EXPECT_TRUE(dropout);
    EXPECT_TRUE(insertion);
    std::set<std::uint8_t> ops;
    for (const auto& l : sample->loadUnload) ops.insert(l.operation);
    // Three distinct codes are needed, so a card with many loads and unloads but no third kind of
    // operation fails.
    EXPECT_EQ(ops.size(), 3u);
    std::set<std::uint8_t> statuses;
    for (const auto& a : sample->placesAuth) statuses.insert(a.status);
    EXPECT_EQ(statuses.size(), 2u);
  }

  // Elements: generation-1 types (0, 1) before generation-2 types (2, 3);
  // every data element but the common headers and certificates is followed
  // by its signature.
  std::vector<fixtures::Element> elements;
  const auto& bytes = sample->bytes;
  // Walks the file as a chain of elements: two bytes of tag, one of type, two of length, then the
  // value. A length of 0x00 0x8F is 143, so the next element starts 148 bytes on. Each pass moves
  // at least 5 bytes, so even empty values cannot stall the loop.
  for (std::size_t off = 0; off < bytes.size();) {
    // The header must lie inside the file before its bytes are read; the second assertion does the
    // same for the value, so a length that is too long stops the test instead of running past the
    // end.
    ASSERT_LE(off + 5, bytes.size());
    fixtures::Element e;
    e.tag = static_cast<std::uint16_t>(bytes[off] << 8 | bytes[off + 1]);
    e.type = bytes[off + 2];
    std::size_t len = static_cast<std::size_t>(bytes[off + 3] << 8 | bytes[off + 4]);
    ASSERT_LE(off + 5 + len, bytes.size());
    elements.push_back(e);
    off += 5 + len;
  }
  bool seenGen2 = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    // This flag never goes back to false: after the first type 2 or 3, a later type 0 or 1 means
    // the generations are mixed.
    seenGen2 = seenGen2 || e.type >= 2;
    if (seenGen2) {
      EXPECT_GE(e.type, 2) << "element " << i << " of generation 1 after generation 2";
    }
    // These elements carry no signature: the two common headers and the tags from 0xC100 up, where
    // the certificates lie. The trailing underscore is there because unsigned is a keyword.
    bool unsigned_ = e.tag == fixtures::kEfIcc || e.tag == fixtures::kEfIc || e.tag >= 0xC100;
    if (e.type == 0 || e.type == 2) {
      if (unsigned_) continue;
      // A data element at the very end has no signature after it and must fail here, before the
      // next index is read. The signature repeats the tag with the type one higher: 0 is followed
      // by 1, and 2 by 3.
      ASSERT_LT(i + 1, elements.size());
      EXPECT_EQ(elements[i + 1].tag, e.tag) << "element " << i;
      EXPECT_EQ(elements[i + 1].type, e.type + 1) << "element " << i;
    }
  }
  EXPECT_EQ(elements.front().tag, fixtures::kEfIcc);
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. Two cards that agree in generation, days and seed would collide, so an option that alone
// tells cards apart has to be added to the name.
std::string nameOf(const testing::TestParamInfo<fixtures::SampleOptions>& info) {
  std::string g = fixtures::GenerationName(info.param.generation);
  return "gen" + g + "_" + std::to_string(info.param.days) + "days_seed" + std::to_string(info.param.seed);
}

// Extends the shared sample set with one card per generation at the default length and seed 5, so
// the checks do not depend on the set's own seeds alone.
std::vector<fixtures::SampleOptions> cards() {
  std::vector<fixtures::SampleOptions> out = fixtures::SampleSet();
  for (Generation g : {Generation::kGen1, Generation::kGen2, Generation::kGen2v2}) {
    fixtures::SampleOptions o;
    o.generation = g;
    o.seed = 5;
    out.push_back(o);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Samples, GeneratedCard, testing::ValuesIn(cards()), nameOf);

// ---- the generator itself ------------------------------------------------------------

TEST(Generator, SameSeedSameBytesOtherSeedOtherBytes) {
  // The first two calls use identical options, so anything carried over from one call to the next
  // would make them differ. Only the seed changes for the third, which shows that it really
  // reaches the bytes.
  fixtures::SampleOptions o;
  o.generation = Generation::kGen2v2;
  o.seed = 9;
  auto a = fixtures::GenerateSample(o);
  auto b = fixtures::GenerateSample(o);
  o.seed = 10;
  auto c = fixtures::GenerateSample(o);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->bytes, b->bytes);
  EXPECT_EQ(a->fileName, b->fileName);
  EXPECT_NE(a->bytes, c->bytes);
}

// The generation and seed are left at their defaults; only the length is set. The size limits
// catch a buffer that is missing or doubled.
TEST(Generator, FullSizeGeneration1CardIsAboutTwentySixKilobytes) {
  fixtures::SampleOptions o;
  o.days = 365;
  auto card = fixtures::GenerateSample(o);
  ASSERT_TRUE(card) << card.error().What();
  EXPECT_GT(card->bytes.size(), 24000u);
  EXPECT_LT(card->bytes.size(), 28000u);
  // The buffer keeps as many of the newest days as it has room for.
  EXPECT_GT(card->gen1.activity.size(), 300u);
  // A full ring gives up its oldest days, so the last day must still be there. It is read from the
  // options stored in the sample, as the ones passed in here never set it.
  EXPECT_EQ(card->gen1.activity.back().date,
            base::Time{std::chrono::sys_days{card->options.lastDay}.time_since_epoch()});
}

// Zero, a negative number and one above 3650 must come back as an error rather than a card. The
// assertion comes before error() because a successful result has none to read.
TEST(Generator, RefusesImpossibleDayCounts) {
  for (int days : {0, -3, 5000}) {
    fixtures::SampleOptions o;
    o.days = days;
    auto card = fixtures::GenerateSample(o);
    ASSERT_FALSE(card) << days;
    EXPECT_THAT(card.error().What(), testing::HasSubstr("days must be between 1 and 3650"));
  }
}

// Eleven weeks of any seed and generation hold every kind of daily and
// weekly infringement, and the planned daily ones are what the days say.
TEST(Generator, ElevenWeeksHoldEveryKindOfInfringement) {
  // The sets are compared for equality, so the list works both ways: a kind that some seed does
  // not produce fails, and so does a new code that is not added here. The number of days is left
  // at its default, so changing that default changes what this test covers.
  const std::set<std::string> kinds = {
      "CONTINUOUS_DRIVING",     "DAILY_DRIVING_EXTENDED", "DAILY_DRIVING_HARD",   "DAILY_REST_REDUCED",
      "DAILY_REST_INSUFFICIENT", "WEEKLY_DRIVING",        "FORTNIGHTLY_DRIVING",  "TOO_MANY_EXTENSIONS",
      "TOO_MANY_REDUCED_RESTS", "WEEKLY_REST_MISSING",    "WEEKLY_REST_REDUCED",  "WEEKLY_REST_INCONCLUSIVE",
  };
  for (Generation g : {Generation::kGen1, Generation::kGen2, Generation::kGen2v2}) {
    for (std::uint64_t seed : {1, 2, 3, 4, 5, 6}) {
      fixtures::SampleOptions o;
      o.generation = g;
      o.seed = seed;
      auto card = fixtures::GenerateSample(o);
      ASSERT_TRUE(card) << card.error().What();
      std::set<std::string> seen;
      for (const auto& p : card->planned) seen.insert(p.code);
      EXPECT_EQ(seen, kinds) << "generation " << fixtures::GenerationName(g) << " seed " << seed;

      // A planned day over 10 h of driving really holds more than 600 minutes.
      for (const auto& p : card->planned) {
        if (p.code != "DAILY_DRIVING_HARD") continue;
        for (const auto& d : card->gen1.activity) {
          // The plan names its day as text, so the record's time is cut to whole days and
          // formatted the same way before comparing.
          if (base::FormatDate(std::chrono::floor<std::chrono::days>(d.date)) != p.date) continue;
          int driving = 0;
          for (std::size_t i = 0; i < d.changes.size(); ++i) {
            // A change holds until the next one, and the last until midnight at minute 1440.
            // Driving from 400 with a rest at 1010 adds 610 minutes. Driving without the card
            // inserted is left out of the sum.
            int end = i + 1 < d.changes.size() ? d.changes[i + 1].minute : 1440;
            if (d.changes[i].workType == fixtures::kDriving && d.changes[i].cardPresent) driving += end - d.changes[i].minute;
          }
          EXPECT_GT(driving, 600) << p.date;
        }
      }
    }
  }
}

// Generation 2v2 is used because it fills both sections and the border crossings, so the rules for
// counting across sections can be told apart.
TEST(Generator, ImportCountsFollowTheSectionsOfTheCard) {
  fixtures::SampleOptions o;
  o.generation = Generation::kGen2v2;
  auto card = fixtures::GenerateSample(o);
  ASSERT_TRUE(card);
  auto counts = card->ImportCounts();
  // The number of entries is checked before the lookups, since operator[] on a standard map adds a
  // key it does not find.
  EXPECT_EQ(counts.size(), 8u);
  // Days and vehicles are counted from the first section alone, although the second holds them
  // too; counting both would double the result.
  EXPECT_EQ(counts["daily_records"], static_cast<std::int64_t>(card->gen1.activity.size()));
  // Places of both generations are written, each counted.
  EXPECT_EQ(counts["place_records"], static_cast<std::int64_t>(card->gen1.places.size() + card->gen2->places.size()));
  EXPECT_EQ(counts["driver_vehicles"], static_cast<std::int64_t>(card->gen1.vehicles.size()));
  EXPECT_EQ(counts["border_crossings"], static_cast<std::int64_t>(card->borderCrossings.size()));
}

}  // namespace
