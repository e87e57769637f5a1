/*
 * Turns download times into due dates, and due dates into signed day counts that select, order and
 * word the reminders. DueWithin works from the NextDue text each summary already carries, and
 * takes `today` once so that all drivers are measured against the same day.
 */
#include "store/due.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/timefmt.hpp"

namespace db {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::sys_days;

std::string NextDue(std::string_view lastDownload) {
  auto t = base::ParseRFC3339(lastDownload);
  if (!t) return {};
  return base::FormatDate(floor<days>(*t) + days{kDownloadIntervalDays});
}

std::optional<int> DaysUntil(std::string_view nextDue, sys_days today) {
  auto due = base::ParseDate(nextDue);
  if (!due) return std::nullopt;
  return static_cast<int>((*due - today).count());
}

sys_days TodayUTC() { return floor<days>(base::Now()); }

std::vector<DueDriver> DueWithin(const std::vector<DriverSummary>& drivers, sys_days today, int withinDays) {
  std::vector<DueDriver> out;
  for (const auto& d : drivers) {
    auto left = DaysUntil(d.NextDue, today);
    // No lower bound: with `withinDays` 7, -3 and 7 pass, 8 does not.
    if (left && *left <= withinDays) out.push_back({d, *left});
  }
  std::sort(out.begin(), out.end(), [](const DueDriver& a, const DueDriver& b) {
    if (a.daysLeft != b.daysLeft) return a.daysLeft < b.daysLeft;
    return a.driver.CardNumber < b.driver.CardNumber;
  });
  return out;
}

std::string DueText(int daysLeft) {
  // The wording carries the sign: -1 gives "overdue 1 day".
  const int n = daysLeft < 0 ? -daysLeft : daysLeft;
  const char* unit = n == 1 ? "day" : "days";
  return daysLeft < 0 ? fmt::format("overdue {} {}", n, unit) : fmt::format("due in {} {}", n, unit);
}

}  // namespace db
