#include "ddd/card/ef_driver_activity.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kPointersSize = 4;

std::size_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::size_t>(b[at] << 8 | b[at + 1]);
}

// The cyclic buffer as one run starting with its oldest record.
std::vector<std::uint8_t> straighten(std::span<const std::uint8_t> buf, std::size_t oldest) {
  std::vector<std::uint8_t> linear(buf.size());
  auto tail = std::copy(buf.begin() + static_cast<std::ptrdiff_t>(oldest), buf.end(), linear.begin());
  std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(oldest), tail);
  return linear;
}

// A lone stored day (oldest = newest) counts only when its record is readable,
// non-empty and dated. It is read from the straightened copy, where it starts
// at offset 0, so a header that wraps the end of the buffer is not lost.
bool loneRecordPresent(std::span<const std::uint8_t> linear) {
  auto head = peekRecord(linear, 0);
  return head && head->Length != 0 && !base::IsZero(head->Date);
}

}  // namespace

ActivityChange activityChangeFromWord(std::uint16_t c) {
  ActivityChange a;
  a.Driver = (c & 0x8000) == 0;
  a.Team = (c & 0x4000) != 0;
  a.CardPresent = (c & 0x2000) == 0;
  a.WorkType = (c >> 11) & 3;
  a.Minutes = c & 0x7FF;
  return a;
}

base::Result<ActivityRecordHeader> peekRecord(std::span<const std::uint8_t> buf, std::size_t offset) {
  if (offset > buf.size() || buf.size() - offset < kActivityHeaderSize) {
    return base::Error(fmt::format("truncated header at {}", offset));
  }
  auto date = primitives::TimeReal(buf.subspan(offset + 4, 4));
  if (!date) return date.error();
  ActivityRecordHeader h;
  h.PreviousLength = be16(buf, offset);
  h.Length = be16(buf, offset + 2);
  h.Date = *date;
  h.Distance = static_cast<std::int64_t>(be16(buf, offset + 10));
  return h;
}

base::Result<std::vector<ActivityChange>> decodeActivityChanges(std::span<const std::uint8_t> b) {
  if (b.size() % 2 != 0) {
    return base::Error(fmt::format("activity change body length {} not a multiple of 2", b.size()));
  }
  std::vector<ActivityChange> changes;
  changes.reserve(b.size() / 2);
  for (std::size_t i = 0; i < b.size(); i += 2) {
    changes.push_back(activityChangeFromWord(static_cast<std::uint16_t>(b[i] << 8 | b[i + 1])));
  }
  return changes;
}

base::Result<std::vector<DailyRecord>> DecodeDriverActivity(std::span<const std::uint8_t> value) {
  if (value.size() < kPointersSize) {
    return base::Error(fmt::format("card: EF_Driver_Activity_Data body too short: {} bytes", value.size()));
  }
  std::vector<DailyRecord> days;
  if (value.size() == kPointersSize) return days;

  std::size_t oldest = be16(value, 0);
  std::size_t newest = be16(value, 2);
  auto buf = value.subspan(kPointersSize);
  std::size_t n = buf.size();
  if (oldest >= n || newest >= n) {
    return base::Error(fmt::format("card: activity pointers out of range (oldest={} newest={} buf={})",
                                   oldest, newest, n));
  }

  std::vector<std::uint8_t> linear = straighten(buf, oldest);
  if (oldest == newest && !loneRecordPresent(linear)) return days;
  std::size_t newestAt = (n + newest - oldest) % n;

  std::span<const std::uint8_t> lin(linear);
  for (std::size_t p = 0; p + kActivityHeaderSize <= n;) {
    auto head = peekRecord(lin, p);
    if (!head) return base::Wrap(fmt::format("card: activity record header at offset {}", p), head.error());
    std::size_t r = head->Length;
    if (r < kActivityHeaderSize || r > n - p) break;
    auto changes = decodeActivityChanges(lin.subspan(p + kActivityHeaderSize, r - kActivityHeaderSize));
    if (!changes) return base::Wrap(fmt::format("card: activity changes at offset {}", p), changes.error());
    days.push_back(DailyRecord{head->Date, head->Distance, std::move(*changes)});
    if (p == newestAt || p + r >= n) break;
    p += r;
  }
  return days;
}

}  // namespace card
