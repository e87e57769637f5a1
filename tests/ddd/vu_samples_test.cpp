// The two anonymised real VU downloads beside the project: real layouts of
// generation 1 and generation 2 version 2, read to the counts their README
// gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ddd/vu/reader.hpp"

namespace {

namespace m = ddd::vu;
using Bytes = std::vector<std::uint8_t>;

// The directory is fixed by a macro when the tests are built.
std::filesystem::path samplesDir() { return KESTROVA_SAMPLES_DIR; }

// A file that cannot be opened gives an empty buffer, not an exception, and the reader then
// reports empty input. Binary mode keeps line-end translation from changing the bytes.
Bytes readSample(const char* name) {
  std::ifstream in(samplesDir() / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The rows fill this by position, and the thirteen counts share one type. A new count must go into
// the same place in both rows, as the compiler would not notice two that are swapped.
struct Counts {
  const char* file;
  std::vector<int> treps;
  std::string firstDay, lastDay;
  std::size_t sessions, changes, places, gnss, borders, events, faults, overspeeds, speedBlocks, sensors,
      calibrations, cards, locks;
};

// Takes a callable that gives the count for one day, so that one loop serves lists and optional
// lists alike.
std::size_t sum(const std::vector<m::Day>& days, auto count) {
  std::size_t n = 0;
  for (const m::Day& d : days) n += count(d);
  return n;
}

TEST(VuSamples, ReadToTheirCounts) {
  // Only a missing directory skips the test. If the directory is there but a file is not, the test
  // fails.
  if (!std::filesystem::is_directory(samplesDir())) GTEST_SKIP() << "no " << samplesDir();
  std::vector<int> gen2v2 = {0x31, 0x33, 0x35};
  // One block for each day from 2024-09-16 to 2024-10-29: 15 in September and 29 in October make
  // 44. The list has no 0x24, which is why this file expects no speed blocks.
  gen2v2.insert(gen2v2.end(), 44, 0x32);
  for (const Counts& c :
       {Counts{"V_anon_gen1.ddd", {0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x04}, "2010-12-03", "2010-12-07",
               5, 112, 8, 0, 0, 25, 0, 3, 1440, 1, 5, 0, 1},
        Counts{"V_anon_gen2v2.ddd", gen2v2, "2024-09-16", "2024-10-29", 29, 557, 61, 43, 23, 6, 0, 0, 0, 1, 4, 3, 1}}) {
    SCOPED_TRACE(c.file);
    auto r = m::ReadVehicleUnit(readSample(c.file));
    ASSERT_TRUE(r.has_value()) << r.error().What();
    const m::Download& d = r->download;
    std::vector<int> treps;
    for (const m::Block& b : d.Blocks) {
      EXPECT_FALSE(b.Skipped) << b.Offset << ": " << b.Note;
      // A block without a type becomes -1, which matches no expected type, so it shows up in the
      // comparison of the lists.
      treps.push_back(static_cast<int>(b.Trep.value_or(-1)));
    }
    EXPECT_EQ(treps, c.treps);
    EXPECT_TRUE(d.DecodeErrors.empty());
    ASSERT_FALSE(d.Days.empty());
    EXPECT_EQ(d.Days.front().Date, c.firstDay);
    EXPECT_EQ(d.Days.back().Date, c.lastDay);
    EXPECT_EQ(sum(d.Days, [](const m::Day& x) { return x.CardSessions.size(); }), c.sessions);
    EXPECT_EQ(sum(d.Days, [](const m::Day& x) { return x.ActivityChanges.size(); }), c.changes);
    EXPECT_EQ(sum(d.Days, [](const m::Day& x) { return x.Places.size(); }), c.places);
    // An absent list counts as zero, so generation 1, which has no positions or border crossings,
    // can share these checks.
    EXPECT_EQ(sum(d.Days, [](const m::Day& x) { return x.GnssPositions ? x.GnssPositions->size() : 0; }), c.gnss);
    EXPECT_EQ(sum(d.Days, [](const m::Day& x) { return x.BorderCrossings ? x.BorderCrossings->size() : 0; }), c.borders);
    EXPECT_EQ(d.Events.size(), c.events);
    EXPECT_EQ(d.Faults.size(), c.faults);
    ASSERT_TRUE(d.Overspeeding.has_value());
    EXPECT_EQ(d.Overspeeding->Events.size(), c.overspeeds);
    // For the generation 1 file, 1440 blocks of 60 speeds are 24 hours of driving data.
    EXPECT_EQ(d.DetailedSpeed.size(), c.speedBlocks);
    ASSERT_TRUE(d.Technical.has_value());
    EXPECT_EQ(d.Technical->Sensors.size(), c.sensors);
    EXPECT_EQ(d.Technical->Calibrations.size(), c.calibrations);
    EXPECT_EQ(d.Technical->Cards ? d.Technical->Cards->size() : 0, c.cards);
    ASSERT_TRUE(d.Overview.has_value());
    EXPECT_EQ(d.Overview->CompanyLocks.size(), c.locks);
  }
}

TEST(VuSamples, ValuesOfTheReplacedFields) {
  if (!std::filesystem::is_directory(samplesDir())) GTEST_SKIP() << "no " << samplesDir();
  auto gen1 = m::ReadVehicleUnit(readSample("V_anon_gen1.ddd"));
  ASSERT_TRUE(gen1.has_value());
  const m::Download& d1 = gen1->download;
  EXPECT_EQ(d1.Vehicle->Vin, "TESTVINVU00000001");
  EXPECT_EQ(d1.Vehicle->RegistrationNumber, "VU 0001");
  EXPECT_EQ(d1.Days[0].CardSessions[0].HolderSurname, "SURNAME1");
  EXPECT_EQ(d1.Days[0].CardSessions[0].CardNumber, "DRV0000000000100");
  EXPECT_EQ(d1.Technical->VuIdentification->SerialNumber, 10000001);
  EXPECT_EQ(d1.Technical->Sensors[0].SerialNumber, 20000001);
  EXPECT_EQ(d1.Technical->Calibrations[0].WorkshopName, "WORKSHOP 1");

  auto gen2 = m::ReadVehicleUnit(readSample("V_anon_gen2v2.ddd"));
  ASSERT_TRUE(gen2.has_value());
  const m::Download& d2 = gen2->download;
  EXPECT_EQ(d2.Vehicle->Vin, "TESTVINVU00000002");
  // 0x28 is 40, the same code as the country left in the first border crossing below.
  EXPECT_EQ(d2.Vehicle->RegistrationNation, 0x28);
  EXPECT_EQ(d2.Vehicle->RegistrationNumber, "VU 00004");
  EXPECT_EQ(d2.Technical->VuIdentification->DigitalMapVersion, "N21-20220901");
  EXPECT_EQ(d2.Technical->Calibrations[0].TyreSize, "265/70R19.5");
  EXPECT_EQ(d2.Technical->Calibrations[0].WorkshopCardNumber, "WSH000000000300H");
  // Days may have no list or an empty one, so the search takes the first day with a crossing. The
  // result is dereferenced directly, which relies on the file having one; the counts above expect
  // 23.
  const m::BorderCrossing& first = *std::find_if(d2.Days.begin(), d2.Days.end(), [](const m::Day& x) {
                                      return x.BorderCrossings && !x.BorderCrossings->empty();
                                    })->BorderCrossings->begin();
  EXPECT_EQ(first.CountryLeft, 40);
  EXPECT_EQ(first.CountryEntered, 13);
  ASSERT_TRUE(first.Latitude.has_value());
  // Coordinates are stored in degrees and tenths of a minute: 52 degrees 15.9 minutes is 52 + 15.9
  // / 60 = 52.265. The division is not exact in binary, hence the tolerance.
  EXPECT_NEAR(*first.Latitude, 52.265, 1e-9);
}

}  // namespace
