// Places, vehicles used, events and faults: fixed-width records, with and
// without a ring pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "ddd/card/ef_events_faults.hpp"
#include "ddd/card/ef_places.hpp"
#include "ddd/card/ef_vehicles_used.hpp"
#include "ddd/card/ring.hpp"

namespace {

using ddd_test::Buf;
using ddd_test::Bytes;
using ddd_test::secs;
using ddd_test::utc;

base::Time hourOf(int h) { return utc(2024, 3, 1, h); }

// A place record whose entry time is hour `h` of 2024-03-01 (0: empty slot).
Bytes place(int h, std::size_t width = 10, unsigned country = 13) {
  // width must be at least 10, the bytes taken by the fields; a smaller one would make the
  // unsigned width - 10 wrap to a huge fill. Hour 0 stands for the empty slot, so midnight cannot
  // be used as an entry time.
  Buf b;
  b.u32(h == 0 ? 0 : secs(hourOf(h))).u8(1).u8(country).u8(2).u24(123456);
  return b.fill(width - 10, 0xAA);
}

// Turns entry times back into the hours given to place(), so that the order of a ring can be
// compared as a plain list of ints.
std::vector<int> hoursOf(const std::vector<card::PlaceRecord>& records) {
  std::vector<int> out;
  for (const auto& r : records) {
    out.push_back(static_cast<int>((r.EntryTime - hourOf(0)).count() / 3600));
  }
  return out;
}

TEST(PickRecordWidth, FirstCandidateThatDivides) {
  // The order of the candidates matters: 42 is no multiple of 10 and falls to 21, while 210
  // divides by both 10 and 21 and takes 10 because it is listed first. Length 0 is refused, though
  // any width divides it.
  EXPECT_EQ(*card::pickRecordWidth(42, {10, 21, 22}), 21u);
  EXPECT_EQ(*card::pickRecordWidth(210, {10, 21, 22}), 10u);
  auto r = card::pickRecordWidth(0, {31, 48});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "array length 0 does not divide evenly by any expected record width [31 48]");
}

TEST(DecodePlaces, RingOrder) {
  struct Case {
    const char* name;
    unsigned pointer;
    std::vector<int> slots;  // entry hour per slot, 0 empty
    std::vector<int> want;
  };
  // The pointer names the newest slot, so the walk starts one past it, wraps at the end and
  // finishes on it. With pointer 1 and hours 5, 6, 3, 4 it visits slots 2, 3, 0, 1 and gives 3, 4,
  // 5, 6. Pointer 5 with three slots is taken as 2, so the walk starts at slot 0.
  const Case cases[] = {
      {"pointer 0 of 4 visits 1 2 3 0", 0, {1, 2, 3, 4}, {2, 3, 4, 1}},
      {"pointer past the end counts as the last", 5, {1, 2, 3}, {1, 2, 3}},
      {"newest in the middle", 1, {5, 6, 3, 4}, {3, 4, 5, 6}},
      {"empty slots skipped", 1, {5, 6, 0, 0}, {5, 6}},
  };
  for (const auto& c : cases) {
    Buf b;
    b.u8(c.pointer);
    for (int h : c.slots) b.raw(place(h));
    auto records = card::DecodePlaces(b.b);
    ASSERT_TRUE(records.has_value()) << c.name << ": " << records.error().What();
    EXPECT_EQ(hoursOf(*records), c.want) << c.name;
  }
}

TEST(DecodePlaces, EmptySlotWhateverElseItHolds) {
  // Only the entry time decides: a zero there drops the slot although its other six bytes are set.
  Bytes slot = Buf{}.u32(0).raw({9, 9, 9, 0xFF, 0xFF, 0xFF});
  auto records = card::DecodePlaces(Buf{}.u8(0).raw(slot).raw(place(7)).b);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(hoursOf(*records), std::vector<int>{7});
}

TEST(DecodePlaces, InfersPointerAndRecordWidth) {
  // Generation 1: 1-byte pointer, 112 records of 10 bytes.
  Buf gen1;
  // Pointer 111 is the last slot, so the records keep their stored order and the first result is
  // slot 0.
  gen1.u8(111);
  // 1 + i % 20 stays within 1 to 20; an hour of 0 would make an empty slot and lower the count.
  for (int i = 0; i < 112; ++i) gen1.raw(place(1 + i % 20));
  auto r1 = card::DecodePlaces(gen1.b);
  ASSERT_TRUE(r1.has_value());
  EXPECT_EQ(r1->size(), 112u);
  EXPECT_EQ((*r1)[0].DailyWorkPeriodCountry, 13);
  EXPECT_EQ((*r1)[0].EntryTypeDailyWorkPeriod, 1);
  EXPECT_EQ((*r1)[0].DailyWorkPeriodRegion, 2);
  EXPECT_EQ((*r1)[0].VehicleOdometerValue, 123456);

  // Generation 2: 2-byte pointer, 112 records of 21 bytes; newest at slot 0.
  Buf gen2;
  // The value has 2 + 112 * 21 = 2354 bytes. A 1-byte pointer would leave 2353, which none of 10,
  // 21 and 22 divides, so the 2-byte reading is taken: 2352 / 21 = 112. Slot 0 comes out last,
  // hence the checks on back().
  gen2.u16(0);
  for (int i = 0; i < 112; ++i) gen2.raw(place(i == 0 ? 23 : 1, 21, i == 0 ? 40 : 13));
  auto r2 = card::DecodePlaces(gen2.b);
  ASSERT_TRUE(r2.has_value());
  ASSERT_EQ(r2->size(), 112u);
  EXPECT_EQ(r2->back().DailyWorkPeriodCountry, 40);
  EXPECT_EQ(r2->back().EntryTime, hourOf(23));
}

TEST(DecodePlaces, OneBytePointerReadingComesFirst) {
  // 191 bytes: written as a 2-byte pointer and 9 records of 21, but 190
  // divides by 10, so it reads as 19 records of 10 after a 1-byte pointer.
  Bytes value(191, 0);
  // Writes a big-endian time at the start of each 10-byte slot, counted from offset 1, so that no
  // slot is skipped as empty and the count shows which reading was chosen.
  for (std::size_t k = 0; k < 19; ++k) {
    std::uint32_t t = secs(hourOf(static_cast<int>(k) + 1)) | 0x01000000;  // never 0
    value[1 + 10 * k] = static_cast<std::uint8_t>(t >> 24);
    value[2 + 10 * k] = static_cast<std::uint8_t>(t >> 16);
    value[3 + 10 * k] = static_cast<std::uint8_t>(t >> 8);
    value[4 + 10 * k] = static_cast<std::uint8_t>(t);
  }
  auto records = card::DecodePlaces(value);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 19u);
}

TEST(DecodePlaces, LengthFailures) {
  struct Case {
    std::size_t length;
    std::string error;
  };
  const std::string widthError =
      "card: EF_Places: array length 0 does not divide evenly by any expected record width [10 21 22]";
  // An empty value fails before any width is tried. Lengths 1 and 2 hold no record bytes, which is
  // an error here, unlike a bare pointer in the GNSS rings. Length 26 leaves 25 bytes after a
  // 1-byte pointer and 24 after a 2-byte one; neither fits, and the text names the 24.
  const Case cases[] = {
      {0, "card: EF_Places body too short: 0 bytes"},
      {1, widthError},
      {2, widthError},
      {1 + 25, "card: EF_Places: array length 24 does not divide evenly by any expected record width [10 21 22]"},
  };
  for (const auto& c : cases) {
    auto r = card::DecodePlaces(Bytes(c.length, 0));
    ASSERT_FALSE(r.has_value()) << c.length;
    EXPECT_EQ(r.error().What(), c.error);
  }
}

// ---- vehicles used ------------------------------------------------------------

struct Vehicle {
  unsigned odoBegin = 1000, odoEnd = 1200;
  std::uint32_t firstUse = secs(utc(2024, 3, 1, 6)), lastUse = secs(utc(2024, 3, 1, 18));
  unsigned nation = 2, codePage = 1;
  Bytes reg = Buf{}.text("B-XY 123", 13);
  Bytes vin = Buf{}.text("WDB9634031L123456", 17);

  // The common part is 3 + 3 + 4 + 4 + 1 + 1 + 13 + 2 = 31 bytes, and the 17-byte vin makes it 48.
  // A width other than 48 gives the 31-byte form.
  Bytes bytes(std::size_t width) const {
    Buf b;
    b.u24(odoBegin).u24(odoEnd).u32(firstUse).u32(lastUse).u8(nation).u8(codePage).raw(reg).u16(0);
    if (width == 48) b.raw(vin);
    return b;
  }
};

TEST(DecodeVehiclesUsed, WidthsAndFields) {
  Vehicle padded;
  padded.vin = Buf{}.text("VIN42", 17);
  auto r48 = card::DecodeVehiclesUsed(Buf{}.u16(0).raw(padded.bytes(48)).b);
  ASSERT_TRUE(r48.has_value());
  ASSERT_EQ(r48->size(), 1u);
  EXPECT_EQ((*r48)[0].VINIfPresent, "VIN42");
  EXPECT_EQ((*r48)[0].RegistrationNumber, "B-XY 123");
  EXPECT_EQ((*r48)[0].RegistrationNation, 2);
  EXPECT_EQ((*r48)[0].OdometerBegin, 1000);
  EXPECT_EQ((*r48)[0].OdometerEnd, 1200);
  EXPECT_EQ((*r48)[0].FirstUse, utc(2024, 3, 1, 6));
  EXPECT_EQ((*r48)[0].LastUse, utc(2024, 3, 1, 18));

  // 62 bytes follow the pointer: two records of 31 and no multiple of 48, so there is no VIN to
  // read and the field is empty.
  auto r31 = card::DecodeVehiclesUsed(Buf{}.u16(0).raw(Vehicle{}.bytes(31)).raw(Vehicle{}.bytes(31)).b);
  ASSERT_TRUE(r31.has_value());
  ASSERT_EQ(r31->size(), 2u);
  EXPECT_EQ((*r31)[0].VINIfPresent, "");
}

TEST(DecodeVehiclesUsed, EmptySlots) {
  // A slot without a first use still counts when it has an odometer reading, but a last use by
  // itself does not keep one. Only the first of the two slots is returned.
  Vehicle odometerOnly;
  odometerOnly.firstUse = 0;
  odometerOnly.odoBegin = 1234;
  odometerOnly.odoEnd = 0;
  Vehicle lastUseOnly;
  lastUseOnly.firstUse = 0;
  lastUseOnly.odoBegin = lastUseOnly.odoEnd = 0;
  auto r = card::DecodeVehiclesUsed(Buf{}.u16(1).raw(odometerOnly.bytes(31)).raw(lastUseOnly.bytes(31)).b);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].OdometerBegin, 1234);
}

TEST(DecodeVehiclesUsed, LengthFailures) {
  auto shortBody = card::DecodeVehiclesUsed(Bytes{0});
  ASSERT_FALSE(shortBody.has_value());
  EXPECT_EQ(shortBody.error().What(), "card: EF_Vehicles_Used body too short: 1 bytes");
  // The record width is inferred from the bytes after the pointer, so a bare pointer is an error,
  // not an empty list.
  auto pointerOnly = card::DecodeVehiclesUsed(Bytes{0, 0});
  ASSERT_FALSE(pointerOnly.has_value());
  EXPECT_EQ(pointerOnly.error().What(),
            "card: EF_Vehicles_Used: array length 0 does not divide evenly by any expected record width [31 48]");
}

// ---- events and faults --------------------------------------------------------

Bytes eventRecord(unsigned type, std::uint32_t begin, std::uint32_t end, Bytes reg = Buf{}.u8(1).text("AB 12", 13)) {
  // 24 bytes: the type, two times, the nation and a reg of 14 that begins with its code page byte.
  return Buf{}.u8(type).u32(begin).u32(end).u8(7).raw(reg);
}

TEST(DecodeEventOrFaultBlock, FileOrderWithoutEmptySlots) {
  // These blocks carry no pointer, so records come out as stored, the February one ahead of the
  // January one. A begin time of 0 makes a slot empty even with an end time set, while a record
  // whose end time is 0 is kept.
  auto r = card::DecodeEventOrFaultBlock(Buf{}
                                             .raw(eventRecord(0x11, 0, secs(utc(2024, 1, 1))))
                                             .raw(eventRecord(0x05, secs(utc(2024, 2, 1)), 0))
                                             .raw(eventRecord(0x02, secs(utc(2024, 1, 5)), secs(utc(2024, 1, 6))))
                                             .b);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].TypeCode, 0x05);
  EXPECT_EQ((*r)[0].BeginTime, utc(2024, 2, 1));
  EXPECT_TRUE(base::IsZero((*r)[0].EndTime));
  EXPECT_EQ((*r)[0].RegistrationNation, 7);
  EXPECT_EQ((*r)[0].RegistrationNumber, "AB 12");
  EXPECT_EQ((*r)[1].TypeCode, 0x02);
}

TEST(DecodeEventOrFaultBlock, LengthsAndCodePageZero) {
  // With no pointer that must be present, a value of no bytes is a valid block without records.
  auto empty = card::DecodeEventOrFaultBlock(Bytes{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  auto bad = card::DecodeEventOrFaultBlock(Bytes(25, 0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().What(), "card: events/faults body length 25 not a multiple of 24");

  // Code page 0 leaves 0xD6 as a raw byte; the trailing spaces are still removed.
  Bytes reg = Buf{}.u8(0).raw({'K', 0xD6, 'L'}).text("", 10);
  auto raw = card::DecodeEventOrFaultBlock(eventRecord(1, 1, 2, reg));
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), 1u);
  EXPECT_EQ((*raw)[0].RegistrationNumber, "K\xD6L");
}

}  // namespace
