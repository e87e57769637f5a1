// The anonymised real card files beside the project: real-world layouts with
// certificates, signatures, and both generations in one file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bytes.hpp"
#include "ddd/parser.hpp"
#include "ddd/tlv.hpp"

namespace {

using ddd_test::Bytes;
using ddd_test::utc;

// The path is set at compile time by a macro that the build has to define.
std::filesystem::path samplesDir() { return KESTROVA_SAMPLES_DIR; }

Bytes readSample(const char* name) {
  // A file that cannot be opened is not reported here: it reads as no bytes, which ParseCard then
  // refuses as empty input.
  std::ifstream in(samplesDir() / name, std::ios::binary);
  // The stream buffer iterator takes the bytes as they are; a formatted read would skip those that
  // look like white space.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// This has to be a macro, because GTEST_SKIP returns from the function it stands in, and from a
// helper it would not end the test. The closing static_assert takes the semicolon written at the
// place of use.
#define SKIP_WITHOUT_SAMPLES()                                                              \
  if (!std::filesystem::is_directory(samplesDir())) GTEST_SKIP() << "no " << samplesDir(); \
  static_assert(true)

// Days follow each other one calendar day apart; every day starts at minute 0
// and changes lie within the day.
void expectWellFormedDays(const ddd::DriverActivity& activity, base::Time first, base::Time last) {
  const auto& days = activity.DecodedActivityDailyRecords;
  // An ASSERT leaves only this helper, and the calling test goes on. Here it guards front() and
  // back() below.
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(days.front().ActivityRecordDate, first);
  EXPECT_EQ(days.back().ActivityRecordDate, last);
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (i > 0) {
      // An exact difference of one day rules out gaps, repeated days and days out of order.
      EXPECT_EQ(days[i].ActivityRecordDate - days[i - 1].ActivityRecordDate, std::chrono::days{1}) << i;
    }
    ASSERT_FALSE(days[i].ActivityChangeInfo.empty()) << i;
    EXPECT_EQ(days[i].ActivityChangeInfo.front().Minutes, 0) << i;
    for (const auto& c : days[i].ActivityChangeInfo) {
      // A day has 1440 minutes, so the last valid one is 1439.
      EXPECT_LT(c.Minutes, 1440);
      EXPECT_LE(c.WorkType, 3);
    }
  }
}

void expectHolder(const ddd::CardIdent& ident, std::int64_t nation, const char* lang) {
  // Both parts of the identification are dereferenced unchecked, so the caller must pass a card
  // where they are set. The two sample files share one holder and differ only in nation and
  // language, which is why just those two are parameters.
  const auto& ci = *ident.CardIdentification;
  EXPECT_EQ(ci.CardIssuingMemberState, nation);
  EXPECT_EQ(ci.CardNumber, "DRIVER0000000100");
  EXPECT_EQ(ci.CardIssuingAuthority, "Transport and Communications Agency");
  EXPECT_EQ(ci.CardIssueDate, utc(2020, 1, 1));
  EXPECT_EQ(ci.CardExpiryDate, utc(2024, 12, 31, 23, 59, 59));
  const auto& holder = *ident.DriverCardHolderIdentification;
  EXPECT_EQ(holder.CardHolderName->HolderSurname, "Doe");
  EXPECT_EQ(holder.CardHolderName->HolderFirstNames, "John");
  ASSERT_TRUE(holder.CardHolderBirthDate.has_value());
  EXPECT_EQ(holder.CardHolderBirthDate->Year, 2000);
  EXPECT_EQ(holder.CardHolderBirthDate->Month, 1);
  EXPECT_EQ(holder.CardHolderBirthDate->Day, 1);
  EXPECT_EQ(holder.CardHolderPreferredLanguage, lang);
}

TEST(Samples, Generation1) {
  SKIP_WITHOUT_SAMPLES();
  auto card = ddd::ParseCard(readSample("C_anon_gen1.ddd"));
  ASSERT_TRUE(card.has_value()) << card.error().What();
  EXPECT_TRUE(card->DecodeErrors.empty());

  ASSERT_TRUE(card->Identification1.has_value());
  expectHolder(*card->Identification1, 18, "fi");
  ASSERT_TRUE(card->DriverActivity1.has_value());
  // From 1 January to 7 July 2020, a leap year, there are 182 + 7 = 189 days, so the count agrees
  // with the dates checked next.
  EXPECT_EQ(card->DriverActivity1->DecodedActivityDailyRecords.size(), 189u);
  expectWellFormedDays(*card->DriverActivity1, utc(2020, 1, 1), utc(2020, 7, 7));

  ASSERT_TRUE(card->PlaceDailyWorkPeriod1.has_value());
  const auto& places = card->PlaceDailyWorkPeriod1->PlaceRecords;
  ASSERT_EQ(places.size(), 112u);
  // An hourly run from 2020-01-01 00:00, read from the slot after the newest
  // (the ring's pointer stands at slot 70 in this file).
  EXPECT_EQ(places.front().EntryTime, utc(2020, 1, 3, 23));
  EXPECT_EQ(places.back().EntryTime, utc(2020, 1, 3, 22));
  std::vector<base::Time> times;
  for (const auto& p : places) times.push_back(p.EntryTime);
  // Sorting undoes the rotation of the ring. After that entry i must lie exactly i hours after the
  // start, which would expose a lost or doubled slot.
  std::sort(times.begin(), times.end());
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], utc(2020, 1, 1) + std::chrono::hours(i));
  EXPECT_EQ(places.front().DailyWorkPeriodCountry, 18);

  ASSERT_TRUE(card->VehiclesUsed1.has_value());
  EXPECT_EQ(card->VehiclesUsed1->CardVehicleRecords.size(), 200u);
  for (const auto& v : card->VehiclesUsed1->CardVehicleRecords) {
    // Equal values are allowed, as for a vehicle that was not moved.
    EXPECT_LE(v.VehicleOdometerBegin, v.VehicleOdometerEnd);
    EXPECT_LE(v.VehicleFirstUse, v.VehicleLastUse);
  }
  ASSERT_TRUE(card->EventData1.has_value());
  // at(0) throws when there is no bucket, so a missing one fails the test cleanly.
  EXPECT_EQ(card->EventData1->CardEventRecordsArray.at(0).CardEventRecords.size(), 1u);
  ASSERT_TRUE(card->FaultData1.has_value());  // every fault slot empty: one empty bucket
  EXPECT_EQ(card->FaultData1->CardFaultRecordsArray.size(), 1u);
  EXPECT_TRUE(card->FaultData1->CardFaultRecordsArray.at(0).CardFaultRecords.empty());

  // A generation 1 file must leave the generation 2 fields unset.
  EXPECT_FALSE(card->Identification2 || card->DriverActivity2 || card->GnssAccumulated || card->VehiclesUsed2);
}

TEST(Samples, Generation1And2) {
  SKIP_WITHOUT_SAMPLES();
  auto card = ddd::ParseCard(readSample("C_anon_gen1_gen2.ddd"));
  ASSERT_TRUE(card.has_value()) << card.error().What();
  EXPECT_TRUE(card->DecodeErrors.empty());

  // Each generation has its own identification section, and both name the same holder.
  expectHolder(*card->Identification1, 38, "nl");
  expectHolder(*card->Identification2, 38, "nl");
  expectWellFormedDays(*card->DriverActivity1, utc(2020, 1, 1), utc(2020, 8, 7));
  expectWellFormedDays(*card->DriverActivity2, utc(2020, 1, 1), utc(2020, 7, 18));
  // 182 days up to the end of June and 18 in July make 200, in step with the dates above. The
  // generation 1 list runs on to 7 August, so the two sections really are read separately.
  EXPECT_EQ(card->DriverActivity2->DecodedActivityDailyRecords.size(), 200u);

  // The generation-2 places hold one record among 112 slots of 21 bytes.
  ASSERT_TRUE(card->PlaceDailyWorkPeriod2.has_value());
  ASSERT_EQ(card->PlaceDailyWorkPeriod2->PlaceRecords.size(), 1u);
  EXPECT_EQ(card->PlaceDailyWorkPeriod2->PlaceRecords[0].VehicleOdometerValue, 25000);

  // Generation-2 vehicles carry the 48-byte layout; registrations run TEST001...
  ASSERT_TRUE(card->VehiclesUsed2.has_value());
  const auto& vehicles = card->VehiclesUsed2->CardVehicleRecords;
  ASSERT_EQ(vehicles.size(), 129u);
  EXPECT_EQ(vehicles.front().VehicleRegistration->VehicleRegistrationNumber, "TEST001");
  // The last number equals the record count, 129, so the list runs from the first registration to
  // the last.
  EXPECT_EQ(vehicles.back().VehicleRegistration->VehicleRegistrationNumber, "TEST129");
  EXPECT_EQ(vehicles.front().VehicleFirstUse, utc(2023, 8, 31, 4, 23, 25));

  ASSERT_TRUE(card->GnssAccumulated.has_value());
  const auto& gnss = card->GnssAccumulated->GnssAccumulatedDrivingRecords;
  ASSERT_EQ(gnss.size(), 272u);
  EXPECT_EQ(gnss.front().TimeStamp, utc(2020, 1, 1));
  const auto& where = *gnss.front().GnssPlaceRecord->GeoCoordinates;
  // The expected degrees are rounded to four decimals, so the tolerance is one unit of the last
  // one.
  EXPECT_NEAR(where.Latitude, 60.1667, 1e-4);  // Helsinki
  EXPECT_NEAR(where.Longitude, 24.9333, 1e-4);
  // Starting at 1 keeps i - 1 in range. The strict comparison also excludes two records with the
  // same time.
  for (std::size_t i = 1; i < gnss.size(); ++i) EXPECT_LT(gnss[i - 1].TimeStamp, gnss[i].TimeStamp);

  EXPECT_EQ(card->EventData2->CardEventRecordsArray.at(0).CardEventRecords.size(), 7u);
  EXPECT_EQ(card->FaultData2->CardFaultRecordsArray.at(0).CardFaultRecords.size(), 2u);
  EXPECT_FALSE(card->BorderCrossings || card->LoadUnloadOps || card->LoadTypeEntries);
}

TEST(Samples, JSONReadsBack) {
  SKIP_WITHOUT_SAMPLES();
  for (const char* name : {"C_anon_gen1.ddd", "C_anon_gen1_gen2.ddd"}) {
    auto card = ddd::ParseCard(readSample(name));
    ASSERT_TRUE(card.has_value());
    // parse throws on malformed text, so reaching the next line already shows that the JSON is
    // valid.
    auto j = nlohmann::json::parse(ddd::ToJSON(*card));
    // Parsing alone never marks a card as verified.
    EXPECT_EQ(j["verified"], false) << name;
    EXPECT_EQ(j["card_identification_and_driver_card_holder_identification_1"]["card_identification"]["card_number"],
              "DRIVER0000000100");
  }
}

// The real files: one without the last-download element, one with it in
// both generations' sections.
TEST(Samples, LastDownloadTime) {
  SKIP_WITHOUT_SAMPLES();
  auto gen1 = ddd::ParseCard(readSample("C_anon_gen1.ddd"));
  ASSERT_TRUE(gen1.has_value());
  EXPECT_FALSE(gen1->CardDownload.has_value());
  auto both = ddd::ParseCard(readSample("C_anon_gen1_gen2.ddd"));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->CardDownload, utc(2026, 1, 3, 15, 23, 43));
}

// Any bytes give a card or a framing error: cuts at every length near element
// boundaries, values with random bytes overwritten, and random files.
TEST(Samples, DamagedFilesNeverCrash) {
  SKIP_WITHOUT_SAMPLES();
  // The seed is fixed and the sequence of mt19937 is set by the standard, so a failing input comes
  // back on the next run.
  std::mt19937 rng(20240301);
  for (const char* name : {"C_anon_gen1.ddd", "C_anon_gen1_gen2.ddd"}) {
    Bytes file = readSample(name);
    // Cuts around each element boundary (headers and values cut short) and
    // at a stride through the values.
    std::vector<std::size_t> lengths;
    // Steps from element to element by the size that tlv::Read reports. The result is dereferenced
    // unchecked, so the undamaged sample must frame cleanly to its end.
    for (std::size_t at = 0; at < file.size();) {
      // Offsets 0 to 6 cover the boundary itself, the cuts inside the five-byte header, a header
      // without its value and a value cut after one byte.
      for (std::size_t d = 0; d < 7 && at + d <= file.size(); ++d) lengths.push_back(at + d);
      std::size_t next = at + tlv::Read(file, at)->consumed;
      for (std::size_t mid = at + 7; mid + 1 < next; mid += 997) lengths.push_back(mid);
      at = next;
    }
    std::size_t cuts = 0, cutFailures = 0;
    for (std::size_t len : lengths) {
      // The span is a view of the first len bytes, so no copy is made for a cut.
      auto r = ddd::ParseCard(std::span(file).first(len));
      ++cuts;
      if (!r) {
        ++cutFailures;
        // Length 0 is the exception, since it gives the empty input error and not a framing error.
        EXPECT_TRUE(r.error().What().starts_with("ddd: parse card: tlv: truncated") || len == 0) << r.error().What();
      }
    }
    // Cuts that fall exactly on a boundary still parse. They are a minority, about one in seven of
    // the cuts near a header, so more than half must fail.
    EXPECT_GT(cutFailures, cuts / 2) << name;

    for (int round = 0; round < 100; ++round) {
      Bytes damaged = file;
      // Between 1 and 64 writes. The positions may repeat and a byte may receive its old value, so
      // fewer bytes can change.
      int flips = 1 + static_cast<int>(rng() % 64);
      for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
      auto r = ddd::ParseCard(damaged);
      // A framing error is an accepted outcome. Of the cards that do parse, only those of rounds
      // 0, 10 and so on up to 90 are written as JSON.
      if (r && round % 10 == 0) {
        EXPECT_TRUE(nlohmann::json::accept(ddd::ToJSON(*r)));
      }
    }
  }
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 0 to 4095, so an empty file can come up as well.
    Bytes noise(rng() % 4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    auto r = ddd::ParseCard(noise);
    if (r) {
      // accept returns false on malformed text where parse would throw, so the check fails without
      // an exception.
      EXPECT_TRUE(nlohmann::json::accept(ddd::ToJSON(*r)));
    }
  }
}

}  // namespace
