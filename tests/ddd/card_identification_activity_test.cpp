/*
 * Checks the decoding of two card elements, the card and holder identification and the driver's
 * daily activity, against values built byte by byte. Identification cases start from a default
 * Ident, change what they need and serialise it with bytes(). Activity cases chain day() records
 * into a straight byte run, which activity() rotates into a cyclic buffer behind its two pointers;
 * the decoder has to undo that rotation and walk from the oldest record to the newest. Error texts
 * are compared in full, so rewording a message in the decoder breaks tests here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.hpp"
#include "ddd/card/ef_driver_activity.hpp"
#include "ddd/card/ef_identification.hpp"

namespace {

using ddd_test::Buf;
using ddd_test::Bytes;
using ddd_test::secs;
using ddd_test::utc;

// An EF_Identification value with every field settable.
struct Ident {
  unsigned nation = 17;
  Bytes cardNumber = Buf{}.text("D1234567890123", 16);
  // Text fields with a code page take 36 bytes: the page byte, then 35 characters padded with
  // spaces.
  Bytes authority = Buf{}.u8(1).text("KBA", 35);
  std::uint32_t issue = secs(utc(2021, 3, 1));
  std::uint32_t validityBegin = secs(utc(2021, 3, 2));
  std::uint32_t expiry = secs(utc(2026, 3, 1));
  Bytes surname = Buf{}.u8(1).text("Sample", 35);
  Bytes firstNames = Buf{}.u8(1).text("Alex", 35);
  // Binary-coded decimal, two digits a byte: 1985-07-14.
  Bytes birth = {0x19, 0x85, 0x07, 0x14};
  Bytes lang = {'e', 'n'};
  // Bytes appended after the last field, for values longer than the decoder needs.
  std::size_t extra = 0;

  // The order of the calls is the layout of the element. With extra at 0 they add up to 1 + 16 +
  // 36 + 3 * 4 + 36 + 36 + 4 + 2 = 143 bytes, the minimum length named in the error text of the
  // Lengths test. A case that replaces a field must keep its width, or the fields after it shift.
  Bytes bytes() const {
    return Buf{}
        .u8(nation)
        .raw(cardNumber)
        .raw(authority)
        .u32(issue)
        .u32(validityBegin)
        .u32(expiry)
        .raw(surname)
        .raw(firstNames)
        .raw(birth)
        .raw(lang)
        .fill(extra, 0xEE);
  }
};

TEST(DecodeIdentification, ReadsEveryField) {
  auto body = card::DecodeIdentification(Ident{}.bytes());
  ASSERT_TRUE(body.has_value()) << body.error().What();
  EXPECT_EQ(body->CardIssuingMemberState, 17);
  EXPECT_EQ(body->CardNumber, "D1234567890123");
  EXPECT_EQ(body->CardIssuingAuthority, "KBA");
  EXPECT_EQ(body->CardIssueDate, utc(2021, 3, 1));
  EXPECT_EQ(body->CardValidityBegin, utc(2021, 3, 2));
  EXPECT_EQ(body->CardExpiryDate, utc(2026, 3, 1));
  EXPECT_EQ(body->HolderSurname, "Sample");
  EXPECT_EQ(body->HolderFirstNames, "Alex");
  EXPECT_EQ(body->HolderBirthDate.Year, 1985);
  EXPECT_EQ(body->HolderBirthDate.Month, 7);
  EXPECT_EQ(body->HolderBirthDate.Day, 14);
  EXPECT_EQ(body->PreferredLang, "en");
}

TEST(DecodeIdentification, Lengths) {
  Bytes full = Ident{}.bytes();
  // One byte short cuts into the language, the last field, and the whole value is refused; the
  // seven surplus bytes further down are ignored.
  Bytes cut(full.begin(), full.end() - 1);
  auto r = card::DecodeIdentification(cut);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "card: EF_Identification body too short: 142 bytes (need 143)");

  Ident longer;
  longer.extra = 7;
  auto ok = card::DecodeIdentification(longer.bytes());
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->PreferredLang, "en");
}

TEST(DecodeIdentification, FieldEdgeCases) {
  struct Case {
    const char* name;
    Ident ident;
    std::string cardNumber, authority, lang;
  };
  // Starts from a fresh default Ident, so each row differs from a valid value in just one field.
  auto with = [](auto change) {
    Ident i;
    change(i);
    return i;
  };
  // Trailing NULs and spaces are both stripped, and a field of nothing but spaces becomes an empty
  // string. The byte 0xC9 shows what the code page does: under page 1 it is converted to U+00C9,
  // under page 0 it reaches the result as the raw byte.
  const Case cases[] = {
      {"number padded with NULs", with([](Ident& i) { i.cardNumber = Buf{}.text("D1234567890123", 16, 0); }),
       "D1234567890123", "KBA", "en"},
      {"number of spaces", with([](Ident& i) { i.cardNumber = Bytes(16, ' '); }), "", "KBA", "en"},
      {"authority in latin-1", with([](Ident& i) { i.authority = Buf{}.u8(1).raw({'R', 0xC9, 'G'}).text("", 32); }),
       "D1234567890123", "R\u00C9G", "en"},
      {"authority passed through", with([](Ident& i) { i.authority = Buf{}.u8(0).raw({'R', 0xC9, 'G'}).text("", 32); }),
       "D1234567890123", "R\xC9G", "en"},
      {"language of spaces", with([](Ident& i) { i.lang = {' ', ' '}; }), "D1234567890123", "KBA", ""},
  };
  for (const auto& c : cases) {
    auto body = card::DecodeIdentification(c.ident.bytes());
    ASSERT_TRUE(body.has_value()) << c.name;
    EXPECT_EQ(body->CardNumber, c.cardNumber) << c.name;
    EXPECT_EQ(body->CardIssuingAuthority, c.authority) << c.name;
    EXPECT_EQ(body->PreferredLang, c.lang) << c.name;
  }
}

TEST(DecodeIdentification, DatesZeroAndBroken) {
  Ident zero;
  zero.issue = zero.validityBegin = zero.expiry = 0;
  zero.birth = {0, 0, 0, 0};
  auto body = card::DecodeIdentification(zero.bytes());
  ASSERT_TRUE(body.has_value());
  EXPECT_TRUE(base::IsZero(body->CardIssueDate));
  EXPECT_TRUE(base::IsZero(body->CardValidityBegin));
  EXPECT_TRUE(base::IsZero(body->CardExpiryDate));
  EXPECT_TRUE(body->HolderBirthDate.Zero());

  // Unlike the all-zero date, which is accepted as not set, 0xFF holds no decimal digits and fails
  // the whole element, not just the birth date.
  Ident broken;
  broken.birth = {0xFF, 0xFF, 0xFF, 0xFF};
  auto r = card::DecodeIdentification(broken.bytes());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(),
            "card: EF_Identification holder birth date: primitives: Datef year: "
            "primitives: BCDString invalid nibble at byte 0: ff");
}

// ---- driver activity ----------------------------------------------------------

// One day record: previous length, length, date, presence counter, distance, changes.
Bytes day(base::Time date, unsigned distance, std::vector<unsigned> changes, unsigned prev = 0) {
  Buf b;
  // The length field counts the 12-byte header as well as the changes: two changes give 12 + 2 * 2
  // = 16.
  b.u16(prev).u16(12 + 2 * static_cast<unsigned>(changes.size())).u32(secs(date)).u16(1).u16(distance);
  for (unsigned c : changes) b.u16(c);
  return b;
}

// The element value: pointers, then `linear` laid into a cyclic buffer of its
// own size so that linear[0] sits at offset `oldest`.
Bytes activity(std::size_t oldest, std::size_t newest, const Bytes& linear) {
  // Byte j goes to (j + oldest) % n: with n = 40 and oldest = 30, byte 10 lands at offset 0.
  // newest is written as given, so the caller must state it as an offset in the ring, not in
  // linear.
  Bytes ring(linear.size());
  for (std::size_t j = 0; j < linear.size(); ++j) ring[(j + oldest) % linear.size()] = linear[j];
  return Buf{}.u16(static_cast<unsigned>(oldest)).u16(static_cast<unsigned>(newest)).raw(ring);
}

TEST(DecodeDriverActivity, PointersOnlyAndTooShort) {
  // Two pointers with no buffer behind them count as no activity; the zero pointers are not
  // refused as out of range.
  auto empty = card::DecodeDriverActivity(Bytes{0, 0, 0, 0});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->Days.empty());

  auto r = card::DecodeDriverActivity(Bytes{0, 0, 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().What(), "card: EF_Driver_Activity_Data body too short: 3 bytes");
}

TEST(DecodeDriverActivity, StraightensAWrappedBuffer) {
  // n = 40: a 16-byte day at offset 30 wrapping to offset 6, then a 14-byte day at 6.
  Bytes linear = Buf{}
                     .raw(day(utc(2024, 3, 1), 120, {0x1B3C, 0x0000}))
                     .raw(day(utc(2024, 3, 2), 7, {0x1800}, 16))
                     .fill(10);
  ASSERT_EQ(linear.size(), 40u);
  // The first day fills offsets 30 to 39 and 0 to 5, so the second starts at (30 + 16) % 40 = 6,
  // which is the newest pointer.
  auto days = card::DecodeDriverActivity(activity(30, 6, linear));
  ASSERT_TRUE(days.has_value()) << days.error().What();
  ASSERT_EQ(days->Days.size(), 2u);
  EXPECT_EQ(days->Days[0].Date, utc(2024, 3, 1));
  EXPECT_EQ(days->Days[0].Distance, 120);
  EXPECT_EQ(days->Days[0].Changes.size(), 2u);
  EXPECT_EQ(days->Days[1].Date, utc(2024, 3, 2));
  EXPECT_EQ(days->Days[1].Changes.size(), 1u);
}

TEST(DecodeDriverActivity, StopsAtTheNewestRecord) {
  Bytes linear = Buf{}
                     .raw(day(utc(2024, 3, 1), 1, {0}))
                     .raw(day(utc(2024, 3, 2), 2, {0}))
                     .raw(day(utc(2024, 3, 3), 3, {0}));  // stale, after the newest
  // Each day takes 14 bytes, so newest = 14 names the second. The third, at offset 28, is well
  // formed; only the pointer keeps it out.
  auto days = card::DecodeDriverActivity(activity(0, 14, linear));
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->Days.size(), 2u);
  EXPECT_EQ(days->Days[1].Date, utc(2024, 3, 2));
}

TEST(DecodeDriverActivity, LoneRecord) {
  struct Case {
    const char* name;
    Bytes value;
    std::size_t days;
  };
  Bytes lone = day(utc(2024, 3, 1), 5, {0x1B3C});
  Bytes zeroLength = Buf{}.u16(0).u16(0).u32(secs(utc(2024, 3, 1))).fill(12);
  Bytes zeroDate = Buf{}.u16(0).u16(14).u32(0).fill(6);
  // Equal pointers leave a single record to read. A length of 0 or a date of 0 gives an empty
  // list, not an error. In the last row the buffer has 24 bytes, so the 12-byte header takes
  // offsets 20 to 23 and 0 to 7.
  const Case cases[] = {
      {"valid", activity(0, 0, Buf{}.raw(lone).fill(10)), 1},
      {"length 0", activity(3, 3, zeroLength), 0},
      {"zero date", activity(0, 0, Buf{}.raw(zeroDate).fill(10)), 0},
      // The header starts 4 bytes before the end of the buffer and wraps.
      {"header wraps the end", activity(20, 20, Buf{}.raw(lone).fill(10)), 1},
  };
  for (const auto& c : cases) {
    auto days = card::DecodeDriverActivity(c.value);
    ASSERT_TRUE(days.has_value()) << c.name;
    EXPECT_EQ(days->Days.size(), c.days) << c.name;
  }
}

TEST(DecodeDriverActivity, PointersOutOfRange) {
  Bytes linear = Buf{}.raw(day(utc(2024, 3, 1), 1, {0})).fill(26);  // n = 40
  // Offsets run from 0 to 39, so 40 is the first bad one; each pointer is tried alone with the
  // other valid.
  for (auto [o, w] : {std::pair{40, 0}, std::pair{0, 40}}) {
    Bytes value = Buf{}.u16(o).u16(w).raw(linear);
    auto r = card::DecodeDriverActivity(value);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().What(),
              "card: activity pointers out of range (oldest=" + std::to_string(o) + " newest=" + std::to_string(w) +
                  " buf=40)");
  }
}

TEST(DecodeDriverActivity, BadRecordLengthsEndTheWalk) {
  Bytes first = day(utc(2024, 3, 1), 1, {0});
  Bytes tooShort = Buf{}.u16(14).u16(11).u32(secs(utc(2024, 3, 2))).fill(4);
  Bytes tooLong = Buf{}.u16(14).u16(200).u32(secs(utc(2024, 3, 2))).fill(4);
  // A length of 11 is less than the header, and 200 exceeds the 40-byte buffer. Either ends the
  // walk at offset 14, yet the day read before it is kept and the decode succeeds.
  for (const Bytes& second : {tooShort, tooLong}) {
    Bytes linear = Buf{}.raw(first).raw(second).fill(14);
    auto days = card::DecodeDriverActivity(activity(0, 14, linear));
    ASSERT_TRUE(days.has_value());
    ASSERT_EQ(days->Days.size(), 1u);
    EXPECT_EQ(days->Days[0].Date, utc(2024, 3, 1));
  }
}

// A lone record that claims a day but cannot be read as one gives no day and
// says how much was lost.
TEST(DecodeDriverActivity, UnreadableLoneRecord) {
  struct Case {
    const char* name;
    Bytes record;
    const char* lost;
  };
  // A length of 15 leaves 3 bytes after the header, which is no whole number of 2-byte words;
  // 0x05A0 holds minute 1440, one past a day's last minute, 1439. The reported loss is the
  // record's own length, 15 or 16, without the 9 filler bytes.
  const Case cases[] = {
      {"odd change bytes", Buf{}.u16(0).u16(15).u32(secs(utc(2024, 3, 1))).u16(0).u16(0).raw({1, 2, 3}),
       "card: activity ring damaged: 15 bytes unreadable between the start of the ring and the end of the ring"},
      {"minute past the day", day(utc(2024, 3, 1), 5, {0x0000, 0x05A0}),
       "card: activity ring damaged: 16 bytes unreadable between the start of the ring and the end of the ring"},
  };
  for (const auto& c : cases) {
    auto r = card::DecodeDriverActivity(activity(0, 0, Buf{}.raw(c.record).fill(9)));
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().What();
    EXPECT_TRUE(r->Days.empty()) << c.name;
    ASSERT_EQ(r->Damage.size(), 1u) << c.name;
    EXPECT_EQ(r->Damage[0].What(), c.lost) << c.name;
  }
}

TEST(DecodeDriverActivity, ChangeWordsAndDistance) {
  struct Case {
    unsigned word;
    bool driver, team, cardPresent;
    int workType, minutes;
  };
  // Driver and CardPresent are inverted: they are true when bit 15 and bit 13 are clear, while
  // Team is true when bit 14 is set. Bits 12 and 11 are the work type and the low 11 bits the
  // minutes: 0x1B3C gives type 3 and 0x33C = 828, or 13:48. The 2047 row shows that this
  // conversion does not limit the minutes; the check that refuses 1440 in a day record is made
  // outside it.
  const Case cases[] = {
      {0x1B3C, true, false, true, 3, 828},
      {0xA000, false, false, false, 0, 0},
      {0x4000, true, true, true, 0, 0},
      {0x0FFF, true, false, true, 1, 2047},
      {0x1000, true, false, true, 2, 0},
  };
  for (const auto& c : cases) {
    auto a = card::activityChangeFromWord(static_cast<std::uint16_t>(c.word));
    EXPECT_EQ(a.Driver, c.driver) << std::hex << c.word;
    EXPECT_EQ(a.Team, c.team) << std::hex << c.word;
    EXPECT_EQ(a.CardPresent, c.cardPresent) << std::hex << c.word;
    EXPECT_EQ(a.WorkType, c.workType) << std::hex << c.word;
    EXPECT_EQ(a.Minutes, c.minutes) << std::hex << c.word;
  }
  // A day of 12 bytes, header only, is valid, and a distance of 0xFFFF is passed on as 65535.
  auto days = card::DecodeDriverActivity(activity(0, 0, Buf{}.raw(day(utc(2024, 3, 1), 0xFFFF, {})).fill(4)));
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->Days.size(), 1u);
  EXPECT_EQ(days->Days[0].Distance, 65535);
  EXPECT_TRUE(days->Days[0].Changes.empty());
}

}  // namespace
