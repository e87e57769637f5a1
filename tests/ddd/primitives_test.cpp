/*
 * Feeds short byte sequences to the decoders in primitives and checks the value or the exact error
 * text. The decoders build on one another: Datef reads its parts as BCD and puts its own prefix
 * before a BCD error, and HolderName is made of two halves that each bring their own code page.
 * Tables of cases hold the input beside the expected result.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bytes.hpp"
#include "ddd/primitives/bcd.hpp"
#include "ddd/primitives/datef.hpp"
#include "ddd/primitives/ia5.hpp"
#include "ddd/primitives/name.hpp"
#include "ddd/primitives/number.hpp"
#include "ddd/primitives/timereal.hpp"

namespace {

using ddd_test::Bytes;
using ddd_test::utc;

TEST(BCD, DigitsAndInvalidNibbles) {
  struct Case {
    Bytes in;
    std::string digits;  // empty: fails
    std::string error;
  };
  // Each byte holds two digits, the high half first, so 12 34 reads as "1234". The string keeps
  // the leading zero of "09" while the number is 9. A value above 9 in either half fails, and the
  // message gives the index of the byte.
  const Case cases[] = {
      {{0x12, 0x34}, "1234", ""},
      {{0x09}, "09", ""},
      {{0x1A}, "", "primitives: BCDString invalid nibble at byte 0: 1a"},
      {{0xA1}, "", "primitives: BCDString invalid nibble at byte 0: a1"},
      {{0x12, 0xFF}, "", "primitives: BCDString invalid nibble at byte 1: ff"},
  };
  for (const auto& c : cases) {
    auto s = primitives::BCDString(c.in);
    // Both functions run on the same bytes and must fail with the same text, which names BCDString
    // even for the number.
    auto n = primitives::UnsignedBCD(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(s.has_value());
      EXPECT_EQ(*s, c.digits);
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(*n, std::stoll(c.digits));
    } else {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().What(), c.error);
      ASSERT_FALSE(n.has_value());
      EXPECT_EQ(n.error().What(), c.error);
    }
  }
  EXPECT_EQ(*primitives::UnsignedBCD(Bytes{0x20, 0x24}), 2024);
  // No bytes give 0 and not an error.
  EXPECT_EQ(*primitives::UnsignedBCD(Bytes{}), 0);
}

TEST(Datef, TakesDigitsAsHeld) {
  // Two bytes of year, then one of month and one of day.
  auto d = primitives::Datef(Bytes{0x19, 0x85, 0x07, 0x14});
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Year, 1985);
  EXPECT_EQ(d->Month, 7);
  EXPECT_EQ(d->Day, 14);
  EXPECT_FALSE(d->Zero());

  auto zero = primitives::Datef(Bytes{0, 0, 0, 0});
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->Zero());

  // Month 13 and day 45 are valid digits, so they are accepted and printed. Callers that need a
  // real calendar date must check the range themselves.
  auto odd = primitives::Datef(Bytes{0x20, 0x24, 0x13, 0x45});
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->Month, 13);
  EXPECT_EQ(odd->Day, 45);
  EXPECT_EQ(odd->ISO(), "2024-13-45");
}

TEST(Datef, Failures) {
  struct Case {
    Bytes in;
    std::string error;
  };
  // The parts are read in the order year, month, day and the first bad one is named, so all FF
  // reports the year. The byte index counts within the part: C0 is the fourth byte of the input
  // but byte 0 of the day.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, "primitives: Datef year: primitives: BCDString invalid nibble at byte 0: ff"},
      {{0x20, 0x24, 0x1B, 0x01}, "primitives: Datef month: primitives: BCDString invalid nibble at byte 0: 1b"},
      {{0x20, 0x24, 0x01, 0xC0}, "primitives: Datef day: primitives: BCDString invalid nibble at byte 0: c0"},
      {{0x20, 0x24, 0x01}, "primitives: Datef needs 4 bytes, got 3"},
  };
  for (const auto& c : cases) {
    auto d = primitives::Datef(c.in);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().What(), c.error);
  }
  // The wrapped nibble error stays reachable as the cause.
  auto d = primitives::Datef(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_NE(d.error().Cause(), nullptr);
  EXPECT_EQ(d.error().Cause()->What(), "primitives: BCDString invalid nibble at byte 0: ff");
}

TEST(CodePageString, TrimsPaddingAndConvertsByCodePage) {
  struct Case {
    const char* name;
    unsigned codePage;
    Bytes text;
    std::string want;
  };
  // 0xDC is U+00DC in Latin-1. The padding mixes spaces and a NUL, and both must go, in whatever
  // order they stand at the end.
  const Bytes mueller = {'M', 0xDC, 'L', 'L', 'E', 'R', ' ', ' ', 0x00};
  const Case cases[] = {
      {"latin-1", 1, mueller, "M\u00DCLLER"},
      {"code page 0 passes bytes through", 0, mueller, std::string("M\xDCLLER")},
      {"only padding", 1, {' ', 0, ' ', 0}, ""},
      {"inner and leading spaces stay", 1, {' ', 'A', ' ', 'B', ' '}, " A B"},
      // ISO 8859-2: Ł (0xA3), ó (0xF3), ś (0xB6)
      {"polish", 2, {0xA3, 'u', 'k', 'a', 's', 'z', ' ', 'W', 0xF3, 'j', 'c', 'i', 'k', 0xB6}, "\u0141ukasz W\u00F3jcik\u015B"},
      // ISO 8859-7: Γ Ι Ω Ρ Γ Ο Σ
      {"greek", 7, {0xC3, 0xC9, 0xD9, 0xD1, 0xC3, 0xCF, 0xD3}, "\u0393\u0399\u03A9\u03A1\u0393\u039F\u03A3"},
      // ISO 8859-5: И В А Н
      {"cyrillic", 5, {0xB8, 0xB2, 0xB0, 0xBD}, "\u0418\u0412\u0410\u041D"},
      // ISO 8859-15 has the euro sign where Latin-1 has the currency sign.
      {"latin-9", 15, {0xA4}, "\u20AC"},
      // There is no ISO 8859-12; it reads as Latin-1.
      {"missing part", 12, {0xC9}, "\u00C9"},
      {"other values read as latin-1", 200, {0xC9, 0xA3}, "\u00C9\u00A3"},
      {"undefined byte of a part", 7, {'A', 0xFF}, "A\uFFFD"},
  };
  for (const auto& c : cases) {
    // The code page is a single byte, so the table's unsigned value is narrowed for the call.
    EXPECT_EQ(primitives::CodePageString(static_cast<std::uint8_t>(c.codePage), c.text), c.want) << c.name;
  }
}

TEST(CodePageString, ReadsTheSameOnEveryThread) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own slot with no lock and no
  // reallocation.
  std::vector<std::string> got(8);
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { got[i] = primitives::CodePageString(2, Bytes{0xA3}); });
  }
  // All threads must have finished before the results are read.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "\u0141");
}

TEST(IA5String, TrimsTrailingNulAndSpace) {
  // Fourteen digits are padded to 16 bytes, once with spaces and once with NULs.
  EXPECT_EQ(primitives::IA5String(ddd_test::Buf{}.text("12345678901234", 16, ' ').b), "12345678901234");
  EXPECT_EQ(primitives::IA5String(ddd_test::Buf{}.text("12345678901234", 16, 0).b), "12345678901234");
  EXPECT_EQ(primitives::IA5String(ddd_test::Buf{}.text("", 16, ' ').b), "");
  EXPECT_EQ(primitives::IA5String(Bytes{'e', 'n'}), "en");
}

TEST(Name, LengthsAndHalves) {
  auto shortName = primitives::Name(Bytes(35, ' '));
  ASSERT_FALSE(shortName.has_value());
  EXPECT_EQ(shortName.error().What(), "primitives: Name needs 36 bytes, got 35");

  auto shortHolder = primitives::HolderName(Bytes(71, ' '));
  ASSERT_FALSE(shortHolder.has_value());
  EXPECT_EQ(shortHolder.error().What(), "primitives: HolderName needs 72 bytes, got 71");

  // The 72 bytes are 1 + 35 for the surname and 1 + 5 + 30 for the first names. In code page 2 the
  // byte A3 is U+0141.
  Bytes holder = ddd_test::Buf{}.u8(2).text("Kowalska", 35).u8(2).raw({0xA3, 'u', 'c', 'j', 'a'}).text("", 30).b;
  auto names = primitives::HolderName(holder);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->Surname, "Kowalska");
  EXPECT_EQ(names->FirstNames, "\u0141ucja");
}

TEST(Numbers, UintAndInt24BE) {
  // The first byte is the highest: 01 00 00 is 65536. Eight bytes still fit the result, while
  // widths 0 and 9 are refused.
  EXPECT_EQ(*primitives::Uint(Bytes{0x01, 0x00, 0x00}), 65536u);
  EXPECT_EQ(*primitives::Uint(Bytes{0xFF, 0xFF, 0xFF}), 16777215u);
  EXPECT_EQ(*primitives::Uint(Bytes(8, 0xFF)), 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(primitives::Uint(Bytes(9, 0)).error().What(), "primitives: Uint width 9 out of range");
  EXPECT_EQ(primitives::Uint(Bytes{}).error().What(), "primitives: Uint width 0 out of range");

  struct Case {
    Bytes in;
    std::int32_t want;
  };
  // The top bit of the first byte is the sign: 80 00 00 is 8388608 - 16777216 = -8388608.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF}, -1},
      {{0x80, 0x00, 0x00}, -8388608},
      {{0x7F, 0xFF, 0xFF}, 8388607},
      {{0x00, 0x00, 0x64}, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(*primitives::Int24BE(c.in), c.want);
  EXPECT_EQ(primitives::Int24BE(Bytes{1, 2}).error().What(), "primitives: Int24BE needs 3 bytes, got 2");
}

TEST(TimeReal, ZeroEpochAndAllOnes) {
  // Zero seconds means no time at all and gives the zero time, not 1 January 1970. From 1 on the
  // value counts seconds since 1970.
  EXPECT_TRUE(base::IsZero(*primitives::TimeReal(Bytes{0, 0, 0, 0})));
  EXPECT_EQ(*primitives::TimeReal(Bytes{0, 0, 0, 1}), utc(1970, 1, 1, 0, 0, 1));
  // The count is unsigned: all ones is 4294967295 seconds, which falls in 2106. Read as signed it
  // would be one second before 1970.
  EXPECT_EQ(*primitives::TimeReal(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), utc(2106, 2, 7, 6, 28, 15));
  EXPECT_EQ(primitives::TimeReal(Bytes{1, 2, 3}).error().What(), "primitives: TimeReal needs 4 bytes, got 3");
}

}  // namespace
