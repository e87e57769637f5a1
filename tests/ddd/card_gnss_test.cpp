// GNSS places and the generation-2 version-2 rings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "bytes.hpp"
#include "ddd/card/ef_auth_status.hpp"
#include "ddd/card/ef_border_crossings.hpp"
#include "ddd/card/ef_gnss.hpp"
#include "ddd/card/ef_load_type.hpp"
#include "ddd/card/ef_load_unload.hpp"
#include "ddd/card/gnss_place_auth.hpp"
#include "ddd/primitives/number.hpp"

namespace {

using ddd_test::Buf;
using ddd_test::Bytes;
using ddd_test::secs;
using ddd_test::utc;

// A case must hold three bytes: the Int24BE result is dereferenced with no check that the read
// succeeded.
double degrees(Bytes b, bool longitude) {
  return card::geoCoordinateToDegrees(*primitives::Int24BE(b), longitude);
}

TEST(GeoCoordinateToDegrees, DegreesAndTenthsOfMinutes) {
  struct Case {
    Bytes in;
    bool longitude;
    double want;  // NaN: out of range
  };
  const double nan = std::nan("");
  // The signed 24-bit value packs degrees times 1000 plus tenths of a minute: 0x00C86D is 51309,
  // so 51 degrees and 309/600, which makes 51.515. The limits sit one step past the round figure:
  // 90001 still converts as a latitude and 90002 gives NaN, and likewise 180001 and 180002 for a
  // longitude. The last row, 51999, shows that 99.9 minutes carries over to 51 + 999/600 = 52.665
  // and is not refused.
  const Case cases[] = {
      {{0x00, 0xC8, 0x6D}, false, 51.515},
      {{0xFF, 0x37, 0x93}, false, -51.515},
      {{0x01, 0x5F, 0x91}, false, 90 + 1.0 / 600},
      {{0x01, 0x5F, 0x92}, false, nan},
      {{0x7F, 0xFF, 0xFF}, false, nan},
      {{0xFF, 0xFF, 0xFF}, false, -1.0 / 600},
      {{0x00, 0x00, 0x00}, false, 0},
      {{0x02, 0xBF, 0x21}, true, 180 + 1.0 / 600},
      {{0x02, 0xBF, 0x22}, true, nan},
      {{0x01, 0x5F, 0x92}, true, 90 + 2.0 / 600},  // a latitude's limit is no longitude's
      {Buf{}.u24(51 * 1000 + 999).b, false, 52.665},
  };
  for (const auto& c : cases) {
    double got = degrees(c.in, c.longitude);
    // NaN compares unequal even to itself, so EXPECT_DOUBLE_EQ would fail on the out-of-range
    // rows.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_DOUBLE_EQ(got, c.want);
    }
  }
}

// A 12-byte GNSS place: time, accuracy, latitude, longitude, status.
Bytes placeAuth(std::uint32_t time, unsigned lat = 0x00C86D, unsigned lon = 0x001F40, unsigned status = 1) {
  return Buf{}.u32(time).u8(3).u24(lat).u24(lon).u8(status);
}

TEST(Rings, PointerOnlyIsEmptyOneByteIsTooShort) {
  using Decoder = std::function<std::size_t(std::span<const std::uint8_t>, std::string*)>;
  // The decoders return vectors of different record types. The wrapper reduces each to a record
  // count plus an error text so that one table can hold them all; a failure also returns 0, which
  // is why the loop has to look at err as well.
  auto run = [](auto decode) -> Decoder {
    return [decode](std::span<const std::uint8_t> v, std::string* err) -> std::size_t {
      auto r = decode(v);
      if (!r) {
        *err = r.error().What();
        return 0;
      }
      return r->size();
    };
  };
  struct Case {
    const char* element;
    Decoder decode;
  };
  const Case cases[] = {
      {"EF_GNSS_Places", run(card::DecodeGnss)},
      {"AuthStatus", run(card::DecodeAuthStatus)},
      {"EF_Border_Crossings", run(card::DecodeBorderCrossings)},
      {"EF_Load_Unload_Operations", run(card::DecodeLoadUnload)},
      {"EF_Load_Type_Entries", run(card::DecodeLoadType)},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(c.decode(Bytes{0, 0}, &err), 0u);
    EXPECT_EQ(err, "") << c.element;
    // The count is ignored, as a failure and an empty ring both give 0; err is still empty from
    // the step before, so the text must come from this call.
    c.decode(Bytes{0}, &err);
    EXPECT_EQ(err, std::string("card: ") + c.element + " body too short: 1 bytes");
  }
}

TEST(DecodeGnss, RecordsAndLength) {
  // 18 bytes: two times of 4, one byte, then latitude, longitude and odometer of 3 each.
  auto rec = [](std::uint32_t t, unsigned lat, unsigned odo) {
    return Buf{}.u32(t).u32(t).u8(1).u24(lat).u24(0x00C86D).u24(odo).b;
  };
  // Pointer 0 of 3: slots 1, 2, 0; slot 2 is empty.
  Bytes value = Buf{}
                    .u16(0)
                    .raw(rec(secs(utc(2024, 3, 1, 9)), 0x7FFFFF, 100))
                    .raw(rec(secs(utc(2024, 3, 1, 3)), 0x00C86D, 0xFFFFFF))
                    .raw(rec(0, 0, 0));
  auto r = card::DecodeGnss(value);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  // Slot 0 is the newest, so slot 1 (03:00) comes out first and slot 0 (09:00) last, although it
  // is stored first.
  EXPECT_EQ((*r)[0].TimeStamp, utc(2024, 3, 1, 3));
  EXPECT_DOUBLE_EQ((*r)[0].Latitude, 51.515);
  EXPECT_DOUBLE_EQ((*r)[0].Longitude, 51.515);
  EXPECT_EQ((*r)[0].Odometer, 16777215);  // not normalised
  // An out-of-range latitude costs only the coordinate; its record stays in the result.
  EXPECT_TRUE(std::isnan((*r)[1].Latitude));

  auto bad = card::DecodeGnss(Bytes(2 + 18 * 3 + 1, 0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().What(), "card: EF_GNSS_Places array length 55 not a multiple of 18");
}

TEST(DecodeBorderCrossings, EmptySlotsAndOdometers) {
  // 17 bytes: two country bytes, the 12-byte place and a 3-byte odometer.
  auto crossing = [](std::uint32_t t, unsigned odo) { return Buf{}.u8(2).u8(13).raw(placeAuth(t)).u24(odo).b; };
  std::uint32_t t = secs(utc(2024, 3, 1, 12));
  auto r = card::DecodeBorderCrossings(
      Buf{}.u16(2).raw(crossing(0, 500)).raw(crossing(t, 0xFFFFFF)).raw(crossing(t + 60, 9999999)).b);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);  // the slot with place time 0 is skipped
  EXPECT_EQ((*r)[0].CountryLeft, 2);
  EXPECT_EQ((*r)[0].CountryEntered, 13);
  // 0xFFFFFF becomes 0 here, while DecodeGnss keeps it as 16777215; 9999999, the largest
  // seven-digit reading, passes unchanged.
  EXPECT_EQ((*r)[0].Odometer, 0);
  EXPECT_EQ((*r)[1].Odometer, 9999999);
  EXPECT_EQ((*r)[0].GnssPlaceAuth.TimeStamp, utc(2024, 3, 1, 12));
  EXPECT_EQ((*r)[0].GnssPlaceAuth.Accuracy, 3);
  EXPECT_EQ((*r)[0].GnssPlaceAuth.AuthStatus, card::AuthenticationStatus::Authenticated);

  auto bad = card::DecodeBorderCrossings(Bytes(2 + 16, 0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().What(), "card: EF_Border_Crossings array length 16 not a multiple of 17");
}

TEST(DecodeLoadUnload, OperationTypesAndPlaceTime) {
  auto op = [](std::uint32_t t, unsigned type) { return Buf{}.u32(t).u8(type).raw(placeAuth(0, 0, 0, 7)).u24(10000000).b; };
  std::uint32_t t = secs(utc(2024, 3, 1, 8));
  auto r = card::DecodeLoadUnload(
      Buf{}.u16(4).raw(op(t, 0)).raw(op(t, 1)).raw(op(t, 2)).raw(op(t, 3)).raw(op(t, 4)).raw(op(0, 1)).b);
  ASSERT_TRUE(r.has_value());
  // The operation's own time decides whether a slot is empty: five records survive with a place
  // time of 0, and only the one whose t is 0 is dropped.
  ASSERT_EQ(r->size(), 5u);
  using card::OperationType;
  // Pointer 4 of 6: slots 5 (empty), 0, 1, 2, 3, 4.
  EXPECT_EQ((*r)[0].OperationType, OperationType::Unknown);
  EXPECT_EQ((*r)[1].OperationType, OperationType::Load);
  EXPECT_EQ((*r)[2].OperationType, OperationType::Unload);
  EXPECT_EQ((*r)[3].OperationType, OperationType::Simultaneous);
  EXPECT_EQ((*r)[4].OperationType, OperationType::Unknown);
  EXPECT_TRUE(base::IsZero((*r)[0].GnssPlaceAuth.TimeStamp));
  EXPECT_EQ((*r)[0].GnssPlaceAuth.AuthStatus, card::AuthenticationStatus::Unknown);
  // The odometer was written as 10000000, one above the largest seven-digit reading, and comes out
  // as 0.
  EXPECT_EQ((*r)[0].Odometer, 0);
}

TEST(DecodeAuthStatusAndLoadType, ByteMappings) {
  std::uint32_t t = secs(utc(2024, 3, 1));
  // Pointer 3 names the last of four slots, so the order stays 0, 1, 2; slot 3 has time 0 and is
  // dropped despite its status 1.
  auto auth = card::DecodeAuthStatus(Buf{}.u16(3).u32(t).u8(0).u32(t).u8(1).u32(t).u8(2).u32(0).u8(1).b);
  ASSERT_TRUE(auth.has_value());
  ASSERT_EQ(auth->size(), 3u);
  EXPECT_EQ((*auth)[0].AuthStatus, card::AuthenticationStatus::NotAuthenticated);
  EXPECT_EQ((*auth)[1].AuthStatus, card::AuthenticationStatus::Authenticated);
  EXPECT_EQ((*auth)[2].AuthStatus, card::AuthenticationStatus::Unknown);

  // Pointer 9 lies past the four slots and counts as the last one, so the records come out in
  // stored order.
  auto load = card::DecodeLoadType(Buf{}.u16(9).u32(t).u8(0).u32(t).u8(1).u32(t).u8(2).u32(t).u8(3).b);
  ASSERT_TRUE(load.has_value());
  ASSERT_EQ(load->size(), 4u);
  EXPECT_EQ((*load)[0].LoadType, card::LoadType::Undefined);
  EXPECT_EQ((*load)[1].LoadType, card::LoadType::Goods);
  EXPECT_EQ((*load)[2].LoadType, card::LoadType::Passengers);
  EXPECT_EQ((*load)[3].LoadType, card::LoadType::Unknown);

  auto bad = card::DecodeAuthStatus(Bytes(2 + 7, 0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().What(), "card: AuthStatus array length 7 not a multiple of 5");
}

TEST(EnumerationTexts, UnknownValues) {
  EXPECT_EQ(card::String(card::AuthenticationStatus(-1)), "unknown");
  EXPECT_EQ(card::String(card::AuthenticationStatus(0)), "not_authenticated");
  EXPECT_EQ(card::String(card::AuthenticationStatus(1)), "authenticated");
  EXPECT_EQ(card::String(card::OperationType(0)), "unknown");
  EXPECT_EQ(card::String(card::OperationType(3)), "simultaneous");
  // Load type 0 has a text of its own, whereas 0 as an OperationType reads "unknown"; 7 falls back
  // to "unknown" here too.
  EXPECT_EQ(card::String(card::LoadType(0)), "undefined");
  EXPECT_EQ(card::String(card::LoadType(7)), "unknown");
}

}  // namespace
