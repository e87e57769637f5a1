/*
 * Checks that times are written in UTC to the second and that parsing accepts only complete RFC
 * 3339 texts.
 */
#include "base/timefmt.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::chrono;

// The zero time is formatted like any other, as year 1; it gets no empty text at this level.
TEST(TimeText, FormatsUTCToTheSecond) {
  Time t = sys_days{2024y / March / 1} + 6h + 30min;
  EXPECT_EQ(FormatRFC3339(t), "2024-03-01T06:30:00Z");
  EXPECT_EQ(FormatLong(t), "2024-03-01 06:30:00 +0000 UTC");
  EXPECT_EQ(FormatRFC3339(kZeroTime), "0001-01-01T00:00:00Z");
  EXPECT_EQ(FormatDate(sys_days{2024y / February / 29}), "2024-02-29");
}

TEST(TimeText, ParsesWhatItFormatsAndRejectsTheRest) {
  // Accepted texts are compared after formatting again, so a fraction is dropped and an offset is
  // converted: 08:30 at +02:00 becomes 06:30Z. A day that does not exist, a blank for the "T" and
  // a missing zone are rejected.
  struct Case {
    const char* text;
    const char* want;  // nullptr: rejected
  } cases[] = {
      {"2024-03-01T06:30:00Z", "2024-03-01T06:30:00Z"},
      {"2024-03-01T06:30:00.250Z", "2024-03-01T06:30:00Z"},
      {"2024-03-01T08:30:00+02:00", "2024-03-01T06:30:00Z"},
      {"2024-02-30T00:00:00Z", nullptr},
      {"2024-03-01 06:30:00Z", nullptr},
      {"2024-03-01T06:30:00", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = ParseRFC3339(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(FormatRFC3339(*got), c.want);
    }
  }
}

}  // namespace
}  // namespace base
