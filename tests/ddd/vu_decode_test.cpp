// Generated vehicle-unit downloads of every generation decoded and compared,
// section by section, with what the generator wrote; the record sizes real
// units use; and the JSON keys scripts read.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "ddd/parser.hpp"
#include "ddd/vu/reader.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

namespace m = ddd::vu;
using fixtures::VuGeneration;

// Sections are compared as JSON text, so one comparison covers a whole nested section and a
// failure prints both sides in readable form. A field that the JSON leaves out would not be
// compared.
template <class T>
std::string text(const T& v) {
  return ddd::json::ToText(v, ddd::JSONStyle::Pretty);
}

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller then goes on with an empty download, so it has to check sizes and optionals
// before it indexes or dereferences them.
m::Download read(const fixtures::Bytes& bytes) {
  auto r = m::ReadVehicleUnit(bytes);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().What());
  return r ? std::move(r->download) : m::Download{};
}

// Every section equal to what was written, each compared on its own so a
// failure names it.
void expectContent(const m::Download& want, const m::Download& got) {
  EXPECT_EQ(text(want.Vehicle), text(got.Vehicle));
  EXPECT_EQ(text(want.Overview), text(got.Overview));
  // Ends this function when the counts differ, because the loop indexes both lists. The sections
  // below are then not compared, but the calling test still continues.
  ASSERT_EQ(want.Days.size(), got.Days.size());
  for (std::size_t i = 0; i < want.Days.size(); ++i) {
    EXPECT_EQ(text(want.Days[i]), text(got.Days[i])) << "day " << want.Days[i].Date;
  }
  EXPECT_EQ(text(want.Events), text(got.Events));
  EXPECT_EQ(text(want.Faults), text(got.Faults));
  EXPECT_EQ(text(want.Overspeeding), text(got.Overspeeding));
  EXPECT_EQ(text(want.TimeAdjustments), text(got.TimeAdjustments));
  EXPECT_EQ(text(want.DetailedSpeed), text(got.DetailedSpeed));
  EXPECT_EQ(text(want.Technical), text(got.Technical));
  // Content that matches is not enough: the reader must also have had nothing to complain about,
  // even with unusual record sizes or an unknown record type.
  EXPECT_TRUE(got.DecodeErrors.empty()) << text(got.DecodeErrors);
}

struct GenerationCase {
  VuGeneration generation;
  // The position in the list gives the meaning, and the test below builds the expected block order
  // from it.
  std::vector<int> treps;  // overview, activities, events and faults, speed, technical
};

void PrintTo(const GenerationCase& c, std::ostream* os) { *os << "generation " << fixtures::VuGenerationName(c.generation); }

class VuGenerated : public testing::TestWithParam<GenerationCase> {};

TEST_P(VuGenerated, EveryTransferTypeDecodesFieldByField) {
  fixtures::VuSampleOptions o;
  o.generation = GetParam().generation;
  o.days = 5;
  o.seed = 11;
  const fixtures::VuSample s = fixtures::MakeVuSample(o);
  const m::Download got = read(s.File());
  expectContent(s.content, got);

  // One block per written block, in file order, each where it was written.
  ASSERT_EQ(got.Blocks.size(), s.blocks.size());
  const auto& t = GetParam().treps;
  // The day type is repeated once for each day. For generation 1 with five days this gives 0x01,
  // five times 0x02, then 0x03, 0x04 and 0x05, nine blocks in all.
  std::vector<int> want = {t[0]};
  for (int d = 0; d < o.days; ++d) want.push_back(t[1]);
  want.insert(want.end(), {t[2], t[3], t[4]});
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < got.Blocks.size(); ++i) {
    const m::Block& b = got.Blocks[i];
    EXPECT_EQ(b.Trep, want[i]) << "block " << i;
    EXPECT_EQ(b.Offset, offset) << "block " << i;
    EXPECT_EQ(b.Length, static_cast<std::int64_t>(s.blocks[i].size())) << "block " << i;
    EXPECT_FALSE(b.Skipped);
    // The second version of generation 2 has no speed type of its own and uses 0x24 as well. That
    // block is therefore labelled "2" even in a file whose other blocks are "2v2".
    const std::string gen = want[i] == 0x24 ? "2" : fixtures::VuGenerationName(o.generation);
    EXPECT_EQ(b.Generation, gen) << "block " << i;
    offset += b.Length;
  }
}

// The suffix becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Generations, VuGenerated,
                         testing::Values(GenerationCase{VuGeneration::Gen1, {0x01, 0x02, 0x03, 0x04, 0x05}},
                                         GenerationCase{VuGeneration::Gen2, {0x21, 0x22, 0x23, 0x24, 0x25}},
                                         GenerationCase{VuGeneration::Gen2v2, {0x31, 0x32, 0x33, 0x24, 0x35}}),
                         [](const auto& info) { return "Gen" + fixtures::VuGenerationName(info.param.generation); });

// A card left in over midnight is one session that both days record in full. The reader must
// neither split it at midnight nor merge the two copies, so the last session of the first day and
// the first of the second have the same text.
TEST(VuGenerated, SessionAcrossMidnightIsKeptInBothDays) {
  fixtures::VuSampleOptions o;
  o.generation = VuGeneration::Gen2v2;
  o.days = 2;
  const m::Download got = read(fixtures::MakeVuSample(o).File());
  ASSERT_EQ(got.Days.size(), 2u);
  const m::CardSession& evening = got.Days[0].CardSessions.back();
  const m::CardSession& morning = got.Days[1].CardSessions.front();
  EXPECT_EQ(text(evening), text(morning));
  EXPECT_EQ(evening.CardNumber, got.Days[0].CardSessions.back().CardNumber);
  ASSERT_TRUE(evening.WithdrawalTime.has_value());
  // The insertion falls on the first day and the withdrawal on the second, which proves that the
  // sample's session really does cross midnight.
  EXPECT_EQ(m::DateText(evening.InsertionTime), got.Days[0].Date);
  EXPECT_EQ(m::DateText(evening.WithdrawalTime), got.Days[1].Date);
}

// ---- record sizes seen in the field -------------------------------------------

struct SizeCase {
  std::string name;
  VuGeneration generation;
  // A case sets only the size it is about; the other members keep their defaults.
  fixtures::VuSizes sizes;
  // What the decoder cannot know from records of this size.
  std::function<void(m::Download&)> expect = [](m::Download&) {};
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class VuRecordSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(VuRecordSizes, DecodeWhatTheRecordsHold) {
  fixtures::VuSampleOptions o;
  o.generation = GetParam().generation;
  o.days = 2;
  o.sizes = GetParam().sizes;
  fixtures::VuSample s = fixtures::MakeVuSample(o);
  // The case edits the expected content, taking out what records of this size have no room for.
  // The default does nothing, so whatever was written must then come back.
  GetParam().expect(s.content);
  expectContent(s.content, read(s.File()));
}

// For place records of 28 bytes, which end before the position. The places stay in the list and
// their other fields are still compared.
void withoutPlacePositions(m::Download& d) {
  for (m::Day& day : d.Days) {
    for (m::Place& p : day.Places) {
      // Absent rather than zero, because zero is a valid latitude and longitude.
      p.Latitude.reset();
      p.Longitude.reset();
      p.GnssTime.reset();
    }
  }
}

// Generation 2 units may write the 116-byte identification of generation 1, with an approval
// number of 8 characters and neither a generation nor a map version. Both optionals are
// dereferenced unchecked, so this may only be applied to content that has a technical section with
// an identification.
void gen1Identification(m::Download& d) {
  m::VuIdentification& id = *d.Technical->VuIdentification;
  id.ApprovalNumber = id.ApprovalNumber.substr(0, 8);
  id.VuGeneration.reset();
  id.DigitalMapVersion.reset();
}

// Sizes above the largest known layout, such as 300 for a calibration or 48 for a place, must
// decode in full with the extra bytes ignored. For the identification, 126 bytes end before the
// map version, so the field is cleared; 138 bytes leave 12 more for it, so there the field is set
// instead.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VuRecordSizes,
    testing::Values(
        SizeCase{"Gen2Registration15", VuGeneration::Gen2, {.registration = 15}},
        SizeCase{"Gen2v2Registration14", VuGeneration::Gen2v2, {.registration = 14}},
        SizeCase{"Gen2Calibration167", VuGeneration::Gen2, {.calibration = 167}},
        SizeCase{"Gen2v2Calibration222", VuGeneration::Gen2v2, {.calibration = 222}},
        SizeCase{"Gen2Calibration252", VuGeneration::Gen2, {.calibration = 252}},
        SizeCase{"Gen2CalibrationLarger", VuGeneration::Gen2, {.calibration = 300}},
        SizeCase{"Gen2Identification116", VuGeneration::Gen2, {.identification = 116}, gen1Identification},
        SizeCase{"Gen2v2Identification126", VuGeneration::Gen2v2, {.identification = 126},
                 [](m::Download& d) { d.Technical->VuIdentification->DigitalMapVersion.reset(); }},
        SizeCase{"Gen2Identification138", VuGeneration::Gen2, {.identification = 138},
                 [](m::Download& d) { d.Technical->VuIdentification->DigitalMapVersion = ""; }},
        SizeCase{"Gen2Place28", VuGeneration::Gen2, {.place = 28}, withoutPlacePositions},
        SizeCase{"Gen2v2Place40", VuGeneration::Gen2v2, {.place = 40}},
        SizeCase{"Gen2Place41", VuGeneration::Gen2, {.place = 41}},
        SizeCase{"Gen2PlaceLarger", VuGeneration::Gen2v2, {.place = 48}},
        SizeCase{"Gen2Gnss57", VuGeneration::Gen2, {.gnss = 57}},
        SizeCase{"Gen2v2Gnss56", VuGeneration::Gen2v2, {.gnss = 56}},
        SizeCase{"Gen2v2UnknownRecordType", VuGeneration::Gen2v2, {.unknownRecordType = true}}),
    [](const auto& info) { return info.param.name; });

// A short record differs from a damaged block. The array's header still agrees with its bytes, so
// the reader can step over it and go on: calibrations stay empty, the sensors of the same block
// are read, one message is added and the block still counts as read.
TEST(VuRecordSizes, ARecordShorterThanItsTypeIsSkippedAndSaid) {
  fixtures::VuSampleOptions o;
  o.generation = VuGeneration::Gen2;
  o.days = 1;
  o.sizes.calibration = 100;  // too short for a calibration
  fixtures::VuSample s = fixtures::MakeVuSample(o);
  const m::Download got = read(s.File());
  ASSERT_TRUE(got.Technical.has_value());
  EXPECT_TRUE(got.Technical->Calibrations.empty());
  EXPECT_EQ(text(s.content.Technical->Sensors), text(got.Technical->Sensors));
  // Must stop the test on a mismatch, as the next check reads the first message.
  ASSERT_EQ(got.DecodeErrors.size(), 1u);
  EXPECT_NE(got.DecodeErrors[0].find("record type 0x0C: records of 100 bytes, at least 167 expected"),
            std::string::npos)
      << got.DecodeErrors[0];
  EXPECT_EQ(got.BlocksRead(), got.Blocks.size());
}

// ---- the JSON scripts read ------------------------------------------------------

TEST(VuJson, KeysFollowTheGeneration) {
  // The flags say which keys must exist at all. A key that does not apply is left out of the JSON,
  // which is not the same as a key with a null value.
  struct Case {
    VuGeneration generation;
    fixtures::VuSizes sizes;
    bool nation, gnss, borders, cardGeneration;
  };
  // The generation 2 case uses registrations of 14 bytes, which hold the number alone. The usual
  // 15 have one byte for the nation in front, so only this case expects no nation.
  for (const Case& c : {Case{VuGeneration::Gen1, {}, true, false, false, false},
                        Case{VuGeneration::Gen2, {.registration = 14}, false, true, false, true},
                        Case{VuGeneration::Gen2v2, {}, true, true, true, true}}) {
    SCOPED_TRACE(fixtures::VuGenerationName(c.generation));
    fixtures::VuSampleOptions o;
    o.generation = c.generation;
    o.days = 2;
    o.sizes = c.sizes;
    const auto j = nlohmann::json::parse(m::ToJSON(read(fixtures::MakeVuSample(o).File()), ddd::JSONStyle::Compact));
    EXPECT_EQ(j["kind"], "vehicle_unit");
    EXPECT_EQ(j["vehicle"].contains("registration_nation"), c.nation);
    const auto& day = j["days"][0];
    EXPECT_EQ(day.contains("gnss_positions"), c.gnss);
    EXPECT_EQ(day.contains("border_crossings"), c.borders);
    EXPECT_EQ(day.contains("load_unload"), c.borders);
    EXPECT_EQ(day["card_sessions"][0].contains("card_generation"), c.cardGeneration);
    EXPECT_EQ(day["places"][0].contains("latitude"), c.gnss);
    // The key has to be there with a null value. The JSON is const, and indexing a const nlohmann
    // object needs an existing key, so keys that may be missing are tested with contains instead.
    EXPECT_TRUE(j["blocks"][0]["verified"].is_null());
    EXPECT_FALSE(j["blocks"][0].contains("skipped"));
    // An open company lock, a withdrawal without odometer, a fault not yet ended.
    EXPECT_TRUE(j["overview"]["company_locks"][1]["lock_out_time"].is_null());
    // The session without a withdrawal odometer may be the last of the day or the second, so
    // either place will do. The day needs at least two sessions for this.
    EXPECT_TRUE(day["card_sessions"].back()["withdrawal_odometer"].is_null() ||
                day["card_sessions"][1]["withdrawal_odometer"].is_null());
    EXPECT_TRUE(j["faults"][1]["end"].is_null());
    EXPECT_EQ(j["events"][1]["card_numbers"], nlohmann::json::array({"", "", "", ""}));
    EXPECT_EQ(day["date"].get<std::string>().size(), 10u);
    // One speed for each second of the minute that a block covers.
    EXPECT_EQ(j["detailed_speed"][0]["speeds"].size(), 60u);
    EXPECT_EQ(j["overview"]["current_time"].get<std::string>().back(), 'Z');
  }
}

TEST(VuJson, RegistrationsAreTrimmedAtBothEnds) {
  for (VuGeneration g : {VuGeneration::Gen1, VuGeneration::Gen2v2}) {
    fixtures::VuSampleOptions o;
    o.generation = g;
    o.days = 1;
    m::Download content = fixtures::MakeVuContent(o);
    // Set before the block is built, so the spaces really are in the bytes. The leading ones must
    // go while the one inside the number stays.
    content.Vehicle->RegistrationNumber = "  AB 12";
    const m::Download got = read(fixtures::VuOverviewBlock(content, g));
    ASSERT_TRUE(got.Vehicle.has_value());
    EXPECT_EQ(got.Vehicle->RegistrationNumber, "AB 12") << fixtures::VuGenerationName(g);
  }
}

TEST(VuJson, SingletonSectionsAbsentAreNull) {
  fixtures::VuSampleOptions o;
  o.days = 1;
  const fixtures::VuSample s = fixtures::MakeVuSample(o);
  // A day block is a valid file by itself. Single sections that it lacks are written as null
  // instead of being left out, so a script can index these keys in any download.
  const auto j = nlohmann::json::parse(m::ToJSON(read(s.blocks[1]), ddd::JSONStyle::Compact));  // one day alone
  for (const char* key : {"vehicle", "overview", "overspeeding", "technical"}) EXPECT_TRUE(j[key].is_null()) << key;
  EXPECT_EQ(j["days"].size(), 1u);
}

// ---- what routes a file to this reader ------------------------------------------

TEST(VuRouting, TheContentDecides) {
  struct Case {
    fixtures::Bytes bytes;
    bool vu;
  };
  // Two bytes decide: 0x76 and then a type the reader knows. So 0x76 0x35 is enough with no body,
  // while 0x76 alone is too short. 0x34 is refused because speed data of the second version also
  // travels as 0x24, and 0x06 and 0x11 because they are not types this reader decodes.
  for (const Case& c : {Case{{0x76, 0x01, 0x00}, true}, Case{{0x76, 0x24, 0x00}, true}, Case{{0x76, 0x35}, true},
                        Case{{0x76, 0x00, 0x01}, true}, Case{{0x76, 0x06, 0x00}, false},
                        Case{{0x76, 0x34, 0x00}, false}, Case{{0x76, 0x11, 0x00}, false}, Case{{0x76}, false},
                        Case{{0x00, 0x02, 0x00}, false}, Case{{}, false}}) {
    EXPECT_EQ(m::IsVehicleUnitDownload(c.bytes), c.vu) << testing::PrintToString(c.bytes);
  }
}

// The card reader has to recognise the other kind of file and name it, rather than fail on some
// detail of its bytes.
TEST(VuRouting, TheCardReaderRefusesAVehicleUnitDownload) {
  fixtures::VuSampleOptions o;
  o.days = 1;
  auto card = ddd::DecodeCard(fixtures::MakeVuSample(o).File());
  ASSERT_FALSE(card.has_value());
  EXPECT_EQ(card.error().What(), "ddd: parse card: the file is a vehicle unit's download, not a driver card");
}

}  // namespace
