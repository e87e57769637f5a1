// Damaged activity rings through ParseCard: every day that can still be read
// comes back oldest first, nothing is taken from an unreadable record, and
// each unreadable stretch is named beside the days.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ddd/parser.hpp"
#include "fixtures/card_builder.hpp"

namespace {

using fixtures::ActivityRing;
using fixtures::Bytes;
using fixtures::Day;

base::Time march(int day) {
  return base::Time{(std::chrono::sys_days{std::chrono::year{2024} / 3 / day}).time_since_epoch()};
}

// 1 to 20 March, two changes a day (16-byte records), pushed into a 200-byte
// buffer from offset 150: it keeps 9 to 20 March, the oldest at offset 78,
// the newest at 54, and 16 March runs across the end of the buffer.
ActivityRing marchRing() {
  ActivityRing ring(200, 150);
  for (int d = 1; d <= 20; ++d) {
    Day day;
    day.date = march(d);
    day.presence = static_cast<std::uint16_t>(d);
    day.distanceKm = static_cast<std::uint16_t>(300 + d);
    day.changes = {{true, false, true, fixtures::kRest, 0}, {true, false, true, fixtures::kDriving, 400 + d}};
    ring.Push(day);
  }
  return ring;
}

std::size_t offsetOf(const ActivityRing& ring, int marchDay) { return ring.RecordOffset(marchDay - 9); }

Bytes filler(std::size_t n) { return Bytes(n, 0xFF); }

Bytes word(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

struct DamageCase {
  const char* name;
  std::function<void(ActivityRing&)> damage;
  std::vector<int> days;  // days of March that come back
  std::vector<std::string> lost;
};

std::vector<int> marchDays(std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> days;
  for (auto [from, to] : spans) {
    for (int d = from; d <= to; ++d) days.push_back(d);
  }
  return days;
}

const DamageCase kCases[] = {
    {"intact", [](ActivityRing&) {}, marchDays({{9, 20}}), {}},
    {"hole_in_the_middle",
     // From the date of 13 March into the header of 14 March.
     [](ActivityRing& r) { r.Overwrite(offsetOf(r, 13) + 4, filler(24)); },
     marchDays({{9, 12}, {15, 20}}),
     {"32 bytes unreadable between 2024-03-12 and 2024-03-15"}},
    {"two_holes_with_an_intact_run_between",
     // The lengths and dates of 12 and 17 March: the days between are found
     // again, 16 March across the end of the buffer included.
     [](ActivityRing& r) {
       r.Overwrite(offsetOf(r, 12) + 2, filler(8));
       r.Overwrite(offsetOf(r, 17) + 2, filler(8));
     },
     marchDays({{9, 11}, {13, 16}, {18, 20}}),
     {"16 bytes unreadable between 2024-03-11 and 2024-03-13",
      "16 bytes unreadable between 2024-03-16 and 2024-03-18"}},
    {"hole_covering_the_newest_record",
     // Its length is lost too, so only its header is known to be gone.
     [](ActivityRing& r) { r.Overwrite(offsetOf(r, 20), filler(16)); },
     marchDays({{9, 19}}),
     {"12 bytes unreadable between 2024-03-19 and the end of the ring"}},
    {"hole_covering_the_oldest_record",
     [](ActivityRing& r) { r.Overwrite(offsetOf(r, 9), filler(16)); },
     marchDays({{10, 20}}),
     {"16 bytes unreadable between the start of the ring and 2024-03-10"}},
    {"hole_across_the_end_of_the_buffer",
     // Buffer offsets 186 to 199 and 0 to 9: the changes of 15 March, all of
     // 16 March and the lengths of 17 March.
     [](ActivityRing& r) { r.Overwrite(186, filler(24)); },
     marchDays({{9, 14}, {18, 20}}),
     {"48 bytes unreadable between 2024-03-14 and 2024-03-18"}},
    {"previous_length_skipping_a_day",
     // 15 March claims a 32-byte predecessor: 13 March is no such record, so
     // the walk back stops there and 14 March is read forward; nothing is lost.
     [](ActivityRing& r) { r.Overwrite(offsetOf(r, 15), word(32)); },
     marchDays({{9, 20}}),
     {}},
    {"odd_length_record",
     [](ActivityRing& r) { r.Overwrite(offsetOf(r, 14) + 2, word(15)); },
     marchDays({{9, 13}, {15, 20}}),
     {"16 bytes unreadable between 2024-03-13 and 2024-03-15"}},
    {"change_at_minute_2040",
     [](ActivityRing& r) {
       fixtures::Change late{true, false, true, fixtures::kDriving, 2040};
       r.Overwrite(offsetOf(r, 14) + 14, word(fixtures::ActivityChangeWord(late)));
     },
     marchDays({{9, 13}, {15, 20}}),
     {"16 bytes unreadable between 2024-03-13 and 2024-03-15"}},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedActivityRing : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedActivityRing, KeepsEveryReadableDayAndNamesWhatIsLost) {
  const DamageCase& c = GetParam();
  ActivityRing ring = marchRing();
  ASSERT_EQ(ring.Retained().front().date, march(9));
  ASSERT_EQ(ring.oldest(), 78u);
  ASSERT_EQ(ring.newest(), 54u);
  std::vector<Day> written = ring.Retained();
  c.damage(ring);

  for (int g : {1, 2}) {
    fixtures::CardFile file;
    file.Signed(fixtures::kEfDriverActivityData, g, ring.Encode());
    auto card = ddd::ParseCard(file.Build());
    ASSERT_TRUE(card) << card.error().What();
    const auto& activity = g == 1 ? card->DriverActivity1 : card->DriverActivity2;
    ASSERT_TRUE(activity.has_value()) << g;

    std::vector<int> got;
    for (const auto& day : activity->DecodedActivityDailyRecords) {
      got.push_back(static_cast<int>((day.ActivityRecordDate - march(1)) / std::chrono::days{1}) + 1);
      auto want = std::find_if(written.begin(), written.end(),
                               [&](const Day& w) { return w.date == day.ActivityRecordDate; });
      if (want == written.end()) continue;  // the list of days below fails
      EXPECT_EQ(day.ActivityDayDistance, want->distanceKm);
      ASSERT_EQ(day.ActivityChangeInfo.size(), want->changes.size());
      for (std::size_t k = 0; k < want->changes.size(); ++k) {
        EXPECT_EQ(day.ActivityChangeInfo[k].WorkType, want->changes[k].workType);
        EXPECT_EQ(day.ActivityChangeInfo[k].Minutes, want->changes[k].minute);
      }
    }
    EXPECT_EQ(got, c.days) << "generation " << g;

    std::vector<std::string> lost;
    for (const auto& text : c.lost) {
      lost.push_back(fmt::format("EF_Driver_Activity_Data (gen {}): card: activity ring damaged: {}", g, text));
    }
    EXPECT_EQ(card->DecodeErrors, lost);
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, DamagedActivityRing, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Pointers that mark one stored day or none (oldest = newest) in a buffer
// that holds many: the days are found by searching, and the damage is named.
struct PointerCase {
  const char* name;
  std::size_t pointer;         // written as both the oldest and the newest pointer
  bool zeroFirstLength;        // the length of the record at buffer offset 0 is 0
  std::vector<int> days;       // days of March that come back
  std::string lost;            // empty: no damage named
};

const PointerCase kPointerCases[] = {
    {"zero_pointers_and_first_length", 0, true, marchDays({{2, 20}}),
     "its pointers (oldest = newest = 0) mark no stored day, yet 19 more days from 2024-03-02 to 2024-03-20 lie "
     "in the buffer and were read by searching it"},
    {"both_pointers_on_one_day_of_many", 4 * 16, false, marchDays({{1, 20}}),
     "its pointers (oldest = newest = 64) mark one stored day, yet 19 more days from 2024-03-01 to 2024-03-20 lie "
     "in the buffer and were read by searching it"},
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class DamagedActivityPointers : public testing::TestWithParam<PointerCase> {};

TEST_P(DamagedActivityPointers, FindTheDaysAndSaySo) {
  const PointerCase& c = GetParam();
  // 1 to 20 March from offset 0 of a 400-byte buffer that never wrapped.
  ActivityRing ring(400);
  for (int d = 1; d <= 20; ++d) {
    Day day;
    day.date = march(d);
    day.changes = {{true, false, true, fixtures::kRest, 0}, {true, false, true, fixtures::kDriving, 400 + d}};
    ring.Push(day);
  }
  Bytes value = ring.Encode();
  for (std::size_t at : {0u, 2u}) {
    value[at] = static_cast<std::uint8_t>(c.pointer >> 8);
    value[at + 1] = static_cast<std::uint8_t>(c.pointer);
  }
  if (c.zeroFirstLength) value[4 + 2] = value[4 + 3] = 0;

  fixtures::CardFile file;
  file.Signed(fixtures::kEfDriverActivityData, 1, value);
  auto card = ddd::ParseCard(file.Build());
  ASSERT_TRUE(card) << card.error().What();
  ASSERT_TRUE(card->DriverActivity1.has_value());
  std::vector<int> got;
  for (const auto& day : card->DriverActivity1->DecodedActivityDailyRecords) {
    got.push_back(static_cast<int>((day.ActivityRecordDate - march(1)) / std::chrono::days{1}) + 1);
  }
  EXPECT_EQ(got, c.days);
  EXPECT_EQ(card->DecodeErrors,
            std::vector<std::string>{"EF_Driver_Activity_Data (gen 1): card: activity ring damaged: " + c.lost});
}

INSTANTIATE_TEST_SUITE_P(Rings, DamagedActivityPointers, testing::ValuesIn(kPointerCases),
                         [](const testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

TEST(ActivityPointers, NeverWrittenRingIsEmptyWithoutDamage) {
  fixtures::CardFile file;
  file.Signed(fixtures::kEfDriverActivityData, 1, ActivityRing(400).Encode());
  auto card = ddd::ParseCard(file.Build());
  ASSERT_TRUE(card) << card.error().What();
  ASSERT_TRUE(card->DriverActivity1.has_value());
  EXPECT_TRUE(card->DriverActivity1->DecodedActivityDailyRecords.empty());
  EXPECT_TRUE(card->DecodeErrors.empty());
}

}  // namespace
