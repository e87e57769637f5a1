// How the VU reader splits a file into blocks when the file is not clean:
// unknown and maker's own transfer types, damaged and cut blocks, bytes that
// start no block. Each is skipped and listed, and every block around it kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ddd/vu/reader.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

namespace m = ddd::vu;
using fixtures::Bytes;
using fixtures::VuGeneration;

// Three days give seven blocks: overview, three days, events and faults, speed, technical. The
// damage cases index into that layout, so another number of days would move the technical block
// away from its expected index 6.
fixtures::VuSample sample(VuGeneration g) {
  fixtures::VuSampleOptions o;
  o.generation = g;
  o.days = 3;
  o.speedBlocks = 4;
  return fixtures::MakeVuSample(o);
}

// Blocks follow one another with nothing between them, so a block's offset is the sum of the sizes
// before it.
Bytes join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A block of a maker's own transfer type: its length is stated nowhere.
Bytes makerBlock(std::uint8_t trep) {
  Bytes b = {0x76, trep};
  // The values wrap after i = 36 (252); the last three become 3, 10 and 17. None of the forty
  // bytes is 0x76, because 118 is not a multiple of 7, so the body holds nothing that looks like
  // the start of another block.
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

struct Expected {
  std::size_t index;         // in the blocks list
  std::optional<int> trep;   // of the skipped block
  std::string note;          // the start of its note
};

// The function gets the blocks by value, so a case can change them freely while the sample keeps
// the originals.
struct DamageCase {
  std::string name;
  VuGeneration generation;
  // The file from the sample's blocks.
  std::function<Bytes(std::vector<Bytes>)> make;
  Expected skipped;
  std::size_t daysKept;
  // Kept last so that a case can leave it out; only the two cases that cut the technical block set
  // it to false.
  bool technicalKept = true;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class VuDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(VuDamage, SkipsTheBlockAndKeepsTheRest) {
  const DamageCase& c = GetParam();
  const fixtures::VuSample s = sample(c.generation);
  const Bytes file = c.make(s.blocks);
  auto r = m::ReadVehicleUnit(file);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  const m::Download& d = r->download;

  const auto skipped = std::count_if(d.Blocks.begin(), d.Blocks.end(), [](const m::Block& b) { return b.Skipped; });
  EXPECT_EQ(skipped, 1);
  ASSERT_LT(c.skipped.index, d.Blocks.size());
  const m::Block& b = d.Blocks[c.skipped.index];
  EXPECT_TRUE(b.Skipped);
  // Bytes that start no block must come back without a type. Zero would not do, as 0x00 is a
  // transfer type of its own.
  EXPECT_EQ(b.Trep, c.skipped.trep ? std::optional<std::int64_t>(*c.skipped.trep) : std::nullopt);
  EXPECT_TRUE(b.Note.starts_with(c.skipped.note)) << b.Note;

  // The blocks tile the file.
  std::int64_t at = 0;
  // Skipped blocks count here too. A maker's block of 42 bytes put after the overview must be
  // listed with length 42, or the offset of the first day after it would not match.
  for (const m::Block& each : d.Blocks) {
    EXPECT_EQ(each.Offset, at);
    at += each.Length;
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(file.size()));

  // What was around the damage is as written.
  EXPECT_EQ(d.Days.size(), c.daysKept);
  EXPECT_EQ(d.Technical.has_value(), c.technicalKept);
  if (c.technicalKept) {
    EXPECT_EQ(ddd::json::ToText(d.Technical, ddd::JSONStyle::Compact),
              ddd::json::ToText(s.content.Technical, ddd::JSONStyle::Compact));
  }
  // No case changes the bytes of the overview, which the vehicle is read from, so this is compared
  // without a condition.
  EXPECT_EQ(ddd::json::ToText(d.Vehicle, ddd::JSONStyle::Compact),
            ddd::json::ToText(s.content.Vehicle, ddd::JSONStyle::Compact));
}

// Blocks: 0 overview, 1-3 days, 4 events and faults, 5 speed, 6 technical.
Bytes withBetween(std::vector<Bytes> blocks, std::size_t before, Bytes inserted) {
  // The inserted bytes take the given index and the block that was there moves up by one: with 1,
  // the first day goes to 2. The expected index of a case therefore repeats this argument.
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(before), std::move(inserted));
  return join(blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VuDamage,
    testing::Values(
        DamageCase{"MakerBlockBetweenTwoGood", VuGeneration::Gen1,
                   [](auto b) { return withBetween(b, 1, makerBlock(0x11)); }, {1, 0x11, "unknown transfer type 0x11"}, 3},
        DamageCase{"MakerBlocksOfGeneration2", VuGeneration::Gen2v2,
                   [](auto b) { return withBetween(b, 4, makerBlock(0x13)); }, {4, 0x13, "unknown transfer type 0x13"}, 3},
        DamageCase{"CardDownloadThroughTheUnitFirst", VuGeneration::Gen2,
                   [](auto b) { return withBetween(b, 0, makerBlock(0x06)); }, {0, 0x06, "unknown transfer type 0x06"}, 3},
        DamageCase{"BytesThatStartNoBlock", VuGeneration::Gen2,
                   [](auto b) { return withBetween(b, 2, Bytes(25, 0x00)); }, {2, std::nullopt, "not the start of a block"}, 3},
        DamageCase{"Gen1DayWithACounterTooLarge", VuGeneration::Gen1,
                   [](auto b) {
                     b[2][9] = 0xFF;  // card sessions: 0xFF.. records of 129 bytes
                     return join(b);
                   },
                   {2, 0x02, "damaged: vu: card sessions"}, 2},
        DamageCase{"Gen1DayWithACounterTooSmall", VuGeneration::Gen1,
                   [](auto b) {
                     b[2][9] -= 1;  // one card session fewer: the block ends inside itself
                     return join(b);
                   },
                   {2, 0x02, "damaged"}, 2},
        DamageCase{"Gen2DayWithAnArrayLongerThanTheFile", VuGeneration::Gen2,
                   [](auto b) {
                     // Index 12 is reached past the block's 2 start bytes, the 5-byte header and
                     // 4-byte record of the date array, and the type byte of the next array. It is
                     // the high byte of a two-byte size, so the records now claim at least 65,280
                     // bytes each.
                     b[1][2 + 5 + 4 + 1] = 0xFF;  // the odometer array's record size
                     return join(b);
                   },
                   {1, 0x22, "damaged: vu: record array 0x05"}, 2},
        DamageCase{"Gen2v2TechnicalCutShort", VuGeneration::Gen2v2,
                   [](auto b) {
                     // The cut falls at the end of the file. Arrays before it may be whole, yet
                     // the block is given up as one piece and no technical section is kept.
                     b.back().resize(b.back().size() - 30);
                     return join(b);
                   },
                   {6, 0x35, "damaged: vu: record array 0x08"}, 3, false},
        DamageCase{"Gen1TechnicalCutShort", VuGeneration::Gen1,
                   [](auto b) {
                     // After the 2 start bytes only 98 remain, and a generation 1 identification
                     // takes 116.
                     b.back().resize(100);  // inside the identification
                     return join(b);
                   },
                   {6, 0x05, "damaged: vu: VU identification"}, 3, false}),
    [](const auto& info) { return info.param.name; });

TEST(VuBlocks, AFileOfOnlyAnOverview) {
  const fixtures::VuSample s = sample(VuGeneration::Gen2v2);
  auto r = m::ReadVehicleUnit(s.blocks[0]);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  ASSERT_EQ(r->download.Blocks.size(), 1u);
  EXPECT_EQ(r->download.Blocks[0].Trep, 0x31);
  EXPECT_TRUE(r->download.Overview.has_value());
  EXPECT_TRUE(r->download.Days.empty());
  EXPECT_FALSE(r->download.Technical.has_value());
}

TEST(VuBlocks, NothingReadableIsAnError) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string error;
  };
  // When no block can be read, the error carries the note of the skipped block. In the last case
  // the file has 4 bytes and the certificate starts at 2, which leaves 2 of the 194 it needs.
  for (const Case& c : {Case{"empty", {}, "vu: empty input"},
                        Case{"maker's block alone", makerBlock(0x14), "vu: no block could be read: unknown transfer type 0x14"},
                        Case{"an overview cut after its header", {0x76, 0x01, 0x00, 0x00},
                             "vu: no block could be read: damaged: vu: member state certificate at offset 2 needs 194 bytes, "
                             "the file has 2 left"}}) {
    auto r = m::ReadVehicleUnit(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().What(), c.error) << c.name;
  }
}

TEST(VuBlocks, ADownloadInterfaceVersionBlockIsRead) {
  const fixtures::VuSample s = sample(VuGeneration::Gen2v2);
  std::vector<Bytes> blocks = s.blocks;
  blocks.insert(blocks.begin(), Bytes{0x76, 0x00, 0x02, 0x02});
  auto r = m::ReadVehicleUnit(join(blocks));
  ASSERT_TRUE(r.has_value());
  // The four-byte version block counts as a block read, so all eight are expected: the sample's
  // seven and this one.
  EXPECT_EQ(r->download.BlocksRead(), blocks.size());
  EXPECT_EQ(r->download.DownloadInterfaceVersion, 0x0202);
  EXPECT_EQ(r->download.Blocks[0].Generation, "2v2");
}

}  // namespace
