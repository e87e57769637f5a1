// The card builder's rings, checked through the decoder: what a ring keeps
// after wrapping is what ParseCard gives back, oldest first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddd/parser.hpp"
#include "fixtures/card_builder.hpp"

namespace {

using fixtures::ActivityRing;
using fixtures::Bytes;
using fixtures::Day;

// Writes known days, places, vehicles, positions and names with the fixture writers, decodes the
// result and compares it with the values that went in. A test keeps its own list of what it
// pushed, or asks the ring what it retained, then hands the encoded value to decodeOne, which
// wraps it as a signed element of a card file and parses it. Results are matched by index, so
// order is tested along with content. The tests share no state; day 0 is 1 March 2024 at midnight
// UTC.
base::Time dayAt(int n) {
  return base::Time{(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::days{n}).time_since_epoch()};
}

// Day n with `changes` activity changes (record length 12 + 2 × changes).
Day makeDay(int n, int changes) {
  Day d;
  d.date = dayAt(n);
  d.presence = static_cast<std::uint16_t>(n + 1);
  d.distanceKm = static_cast<std::uint16_t>(100 + n);
  for (int k = 0; k < changes; ++k) {
    // The fields repeat with different periods, so a swapped or shifted bit shows up. For n = 3, k
    // = 2 the change is driver false, team true, card present true, work type 1, minute 2 × 60 + 3
    // = 123. Minutes grow by 60 per change, so at most 24 changes stay below 1440, the end of the
    // day; the longest case here uses 20.
    d.changes.push_back({k % 3 != 2, n % 4 == 3, k != 1, (k + n) % 4, k * 60 + n % 7});
  }
  return d;
}

// The generation decides which member the caller must read: activity written with 1 arrives in
// DriverActivity1, vehicles written with 2 in VehiclesUsed2. DecodeErrors has to be empty as well,
// because ParseCard can return a card and still list damaged stretches there.
ddd::Card decodeOne(std::uint16_t tag, int generation, Bytes value) {
  fixtures::CardFile f;
  f.Signed(tag, generation, std::move(value));
  auto card = ddd::ParseCard(f.Build());
  EXPECT_TRUE(card) << card.error().What();
  EXPECT_THAT(card->DecodeErrors, testing::IsEmpty());
  return card ? *card : ddd::Card{};
}

// The kept count is worked out from the record lengths, independently of the ring. In
// long_day_overwrites_many the first five days take 4 × 12 + 14 = 62 of 80 bytes; the last needs
// 12 + 2 × 20 = 52, so three 12-byte days go and 12 + 14 + 52 = 78 bytes remain, which is three
// days.
struct RingCase {
  const char* name;
  std::size_t buffer, start;
  std::vector<int> changes;  // per day pushed, oldest first
  std::size_t kept;          // days the buffer still holds
};

class ActivityRingThroughDecoder : public testing::TestWithParam<RingCase> {};

TEST_P(ActivityRingThroughDecoder, KeepsTheNewestDaysOldestFirst) {
  const RingCase& c = GetParam();
  ActivityRing ring(c.buffer, c.start);
  for (std::size_t i = 0; i < c.changes.size(); ++i) ring.Push(makeDay(static_cast<int>(i), c.changes[i]));
  std::vector<Day> kept = ring.Retained();
  // This has to stop the test on a mismatch, since back() on the next line needs a day to look at.
  // The last day pushed must survive whatever was overwritten.
  ASSERT_EQ(kept.size(), c.kept);
  EXPECT_EQ(kept.back().date, dayAt(static_cast<int>(c.changes.size()) - 1));

  ddd::Card card = decodeOne(fixtures::kEfDriverActivityData, 1, ring.Encode());
  ASSERT_TRUE(card.DriverActivity1.has_value());
  const auto& days = card.DriverActivity1->DecodedActivityDailyRecords;
  // Equal sizes make the indexing below valid, and the same holds for the change counts inside the
  // loop.
  ASSERT_EQ(days.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(days[i].ActivityRecordDate, kept[i].date) << i;
    EXPECT_EQ(days[i].ActivityDayDistance, kept[i].distanceKm) << i;
    ASSERT_EQ(days[i].ActivityChangeInfo.size(), kept[i].changes.size()) << i;
    for (std::size_t k = 0; k < kept[i].changes.size(); ++k) {
      const auto& got = days[i].ActivityChangeInfo[k];
      const auto& want = kept[i].changes[k];
      EXPECT_EQ(got.Driver, want.driver);
      EXPECT_EQ(got.Team, want.team);
      EXPECT_EQ(got.CardPresent, want.cardPresent);
      EXPECT_EQ(got.WorkType, want.workType);
      EXPECT_EQ(got.Minutes, want.minute);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rings, ActivityRingThroughDecoder,
    testing::Values(
        // Nothing wraps: three records from offset 0.
        RingCase{"linear", 100, 0, {2, 3, 1}, 3},
        // The second record's 12-byte header is cut by the end of the buffer.
        RingCase{"header_wraps", 60, 40, {2, 1, 2}, 3},
        // The first record's changes continue at offset 0.
        RingCase{"changes_wrap", 60, 46, {3, 2, 1}, 3},
        // Six records of 16 bytes in 64: the two oldest are overwritten.
        RingCase{"overwrites_oldest", 64, 0, {2, 2, 2, 2, 2, 2}, 4},
        // Records filling the buffer exactly, then one more that needs
        // the room of the two oldest.
        RingCase{"exactly_full_then_one_more", 48, 20, {2, 2, 2, 6}, 2},
        // A long day pushes out several short ones at once.
        RingCase{"long_day_overwrites_many", 80, 30, {0, 0, 0, 0, 1, 20}, 3}),
    [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// Place i goes to slot i modulo 5, so places 5 and 6 replace places 0 and 1 in slots 0 and 1. The
// ring then holds places 2 to 6, with the oldest in slot 2.
TEST(RecordRingThroughDecoder, PlacesWrapAndComeBackOldestFirst) {
  // Five generation-1 slots (1-byte pointer), seven places pushed.
  fixtures::RecordRing ring(5, 10, 1);
  std::vector<fixtures::Place> places;
  for (int i = 0; i < 7; ++i) {
    fixtures::Place p;
    p.entryTime = dayAt(i) + std::chrono::hours{6};
    p.entryType = static_cast<std::uint8_t>(i % 4);
    p.country = static_cast<std::uint8_t>(13 + i);
    p.region = static_cast<std::uint8_t>(i);
    // 16777215 is the largest number three bytes can hold, so a lost or sign-extended top byte
    // would be noticed; subtracting i keeps the records distinguishable.
    p.odometerKm = 16777215u - static_cast<std::uint32_t>(i);
    places.push_back(p);
    ring.Push(fixtures::PlaceRecord(p, 10));
  }
  // The pointer names the slot of the newest record, not the next free one: the seventh place lies
  // in slot 1.
  EXPECT_EQ(ring.pointer(), 1u);
  ddd::Card card = decodeOne(fixtures::kEfPlaces, 1, ring.Encode());
  ASSERT_TRUE(card.PlaceDailyWorkPeriod1.has_value());
  const auto& got = card.PlaceDailyWorkPeriod1->PlaceRecords;
  ASSERT_EQ(got.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // The first two places were overwritten, so decoded record 0 is place 2 and record 4 is place
    // 6.
    const auto& want = places[i + 2];
    EXPECT_EQ(got[i].EntryTime, want.entryTime);
    EXPECT_EQ(got[i].EntryTypeDailyWorkPeriod, want.entryType);
    EXPECT_EQ(got[i].DailyWorkPeriodCountry, want.country);
    EXPECT_EQ(got[i].DailyWorkPeriodRegion, want.region);
    EXPECT_EQ(got[i].VehicleOdometerValue, want.odometerKm);
  }
}

// Three records go into four slots. The decoder must return three, not a fourth made of the unused
// slot's filling.
TEST(RecordRingThroughDecoder, PartlyFilledVehicleRingSkipsEmptySlots) {
  fixtures::RecordRing ring(4, 48);
  std::vector<fixtures::Vehicle> vehicles;
  for (int i = 0; i < 3; ++i) {
    fixtures::Vehicle v;
    v.odometerBegin = 1000u * static_cast<std::uint32_t>(i + 1);
    v.odometerEnd = v.odometerBegin + 450;
    v.firstUse = dayAt(i) + std::chrono::hours{5};
    v.lastUse = dayAt(i) + std::chrono::hours{17};
    v.nation = 13;
    // The middle plate has a letter outside ASCII, so it matches only if writer and reader agree
    // on the character set and the text comes back as UTF-8.
    v.registration = i == 1 ? "MÜ-KR 17" : "B-KT 40" + std::to_string(i);
    v.vin = "WDB9634031L000001";
    vehicles.push_back(v);
    ring.Push(fixtures::VehicleRecord(v, 48));
  }
  ddd::Card card = decodeOne(fixtures::kEfVehiclesUsed, 2, ring.Encode());
  ASSERT_TRUE(card.VehiclesUsed2.has_value());
  const auto& got = card.VehiclesUsed2->CardVehicleRecords;
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].VehicleOdometerBegin, vehicles[i].odometerBegin);
    EXPECT_EQ(got[i].VehicleOdometerEnd, vehicles[i].odometerEnd);
    EXPECT_EQ(got[i].VehicleFirstUse, vehicles[i].firstUse);
    EXPECT_EQ(got[i].VehicleLastUse, vehicles[i].lastUse);
    ASSERT_TRUE(got[i].VehicleRegistration.has_value());
    EXPECT_EQ(got[i].VehicleRegistration->VehicleRegistrationNumber, vehicles[i].registration);
  }
}

// Coordinates written from degrees read back as the nearest tenth of a
// minute, negative ones included.
TEST(Writer, CoordinatesRoundTripThroughTheDecoder) {
  struct Case {
    double lat, lon;
  };
  // The values cover both signs on both axes, zero, a longitude of about one tenth of a minute and
  // points near the limits. Four records fill the four slots without wrapping, so indexes stay
  // aligned.
  const Case cases[] = {{51.515, -0.1276}, {-33.8688, 151.2093}, {0, 0.0017}, {89.99, -179.99}};
  fixtures::RecordRing ring(4, 18);
  std::vector<fixtures::GeoPoint> points;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    fixtures::GnssAccumulated g;
    g.timeStamp = dayAt(static_cast<int>(i));
    g.place.time = g.timeStamp;
    g.place.pos = fixtures::GeoPoint::FromDegrees(cases[i].lat, cases[i].lon);
    g.odometerKm = 500;
    points.push_back(g.place.pos);
    // A tenth of a minute is 1/600 degree, so rounding to the nearest one errs by at most 1/1200.
    // Cutting off would fail: -0.1276 degrees is 7.656 minutes, and 7.6 minutes is off by 0.00093,
    // more than the 0.00083 allowed.
    EXPECT_NEAR(g.place.pos.LatitudeDegrees(), cases[i].lat, 1.0 / 1200);
    EXPECT_NEAR(g.place.pos.LongitudeDegrees(), cases[i].lon, 1.0 / 1200);
    ring.Push(fixtures::GnssAccumulatedRecord(g));
  }
  ddd::Card card = decodeOne(fixtures::kEfGnssPlaces, 2, ring.Encode());
  ASSERT_TRUE(card.GnssAccumulated.has_value());
  const auto& got = card.GnssAccumulated->GnssAccumulatedDrivingRecords;
  ASSERT_EQ(got.size(), points.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i].GnssPlaceRecord && got[i].GnssPlaceRecord->GeoCoordinates);
    // The decoder is compared with the rounded point rather than the original degrees, so no
    // rounding allowance is needed here.
    EXPECT_DOUBLE_EQ(got[i].GnssPlaceRecord->GeoCoordinates->Latitude, points[i].LatitudeDegrees());
    EXPECT_DOUBLE_EQ(got[i].GnssPlaceRecord->GeoCoordinates->Longitude, points[i].LongitudeDegrees());
  }
}

// Names in code pages 2 and 7 and a BCD birth date through EF_Identification.
TEST(Writer, IdentificationInOtherCodePages) {
  for (auto [cp, surname, first] : {std::tuple{2, "Żółkiewska-Ćwik", "Łucja"}, std::tuple{7, "Αλεξανδροπούλου", "Ελένη"}}) {
    fixtures::Identity id;
    id.issuingNation = cp == 2 ? 40 : 23;
    id.cardNumber = "XX00000000000101";
    id.nameCodePage = static_cast<std::uint8_t>(cp);
    id.surname = surname;
    id.firstNames = first;
    id.birthYear = 1979;
    id.birthMonth = 12;
    id.birthDay = 31;
    id.preferredLanguage = "pl";
    Bytes value = fixtures::IdentificationValue(id);
    // The value is 65 bytes of card identification followed by 78 bytes about the holder. A name
    // written as UTF-8 instead of one byte per letter would risk shifting the fields after it.
    ASSERT_EQ(value.size(), 143u);
    ddd::Card card = decodeOne(fixtures::kEfIdentification, 1, value);
    ASSERT_TRUE(card.Identification1 && card.Identification1->DriverCardHolderIdentification);
    const auto& holder = *card.Identification1->DriverCardHolderIdentification;
    ASSERT_TRUE(holder.CardHolderName && holder.CardHolderBirthDate);
    EXPECT_EQ(holder.CardHolderName->HolderSurname, surname);
    EXPECT_EQ(holder.CardHolderName->HolderFirstNames, first);
    EXPECT_EQ(holder.CardHolderBirthDate->Year, 1979);
    // Day 31 tells BCD from plain binary: the BCD byte is 0x31, which read as binary would be 49.
    EXPECT_EQ(holder.CardHolderBirthDate->Day, 31);
    EXPECT_EQ(card.Identification1->CardIdentification->CardNumber, "XX00000000000101");
  }
}

}  // namespace
