// EF_Driver_Activity_Data (0x0504): the cyclic buffer of daily activity
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "ddd/card/records.hpp"

namespace card {

// What the cyclic buffer gives: the days it holds, oldest first, and one
// "card: activity ring damaged: ..." error for each stretch of a damaged
// buffer that could not be read. The days around damage are kept.
struct ActivityDays {
  std::vector<DailyRecord> Days;
  std::vector<base::Error> Damage;
};

// Fails only when the element itself is unusable (too short, pointers out of
// range); a damaged buffer still gives every day that can be read.
base::Result<ActivityDays> DecodeDriverActivity(std::span<const std::uint8_t> value);

// The fixed 12-byte head of a day record.
struct ActivityRecordHeader {
  std::size_t PreviousLength = 0;
  std::size_t Length = 0;  // the whole record, header included
  Time Date = base::kZeroTime;
  std::int64_t Distance = 0;
};

inline constexpr std::size_t kActivityHeaderSize = 12;

// The header of the record at `offset`; "truncated header at N" when fewer
// than 12 bytes remain.
base::Result<ActivityRecordHeader> peekRecord(std::span<const std::uint8_t> buf, std::size_t offset);

// One ActivityChange per 2-byte word, in stored order. Fails on an odd length
// and on a change whose minute lies past the end of its day (1440 or more):
// such bytes are not a day's changes.
base::Result<std::vector<ActivityChange>> decodeActivityChanges(std::span<const std::uint8_t> b);

// One 16-bit activity change word.
ActivityChange activityChangeFromWord(std::uint16_t c);

}  // namespace card
