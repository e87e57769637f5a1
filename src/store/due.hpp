// Download deadlines. A driver card must be downloaded at least every 28
// days; the clock runs from the driver's last download: the newest time the
// imported files record (EF_Card_Download), or, for a file without that
// element, the time it was imported.
//
// Days are whole UTC calendar days: a card last downloaded at any time on
// 1 March is next due on 29 March; on 28 March one day is left, on 29 March
// none ("due in 0 days"), and on 30 March it is one day overdue.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace db {

inline constexpr int kDownloadIntervalDays = 28;
// Drivers whose deadline is this close are listed by `kestrova due`.
inline constexpr int kDueSoonDays = 7;

// The date (YYYY-MM-DD) the next download is due for a last download at the
// RFC 3339 time `lastDownload`; empty when that is empty or not a time.
std::string NextDue(std::string_view lastDownload);

// Whole days from `today` to the due date `nextDue` (YYYY-MM-DD): 0 on the
// day itself, negative once overdue; none when `nextDue` is not a date.
std::optional<int> DaysUntil(std::string_view nextDue, std::chrono::sys_days today);

// The UTC date of now.
std::chrono::sys_days TodayUTC();

struct DueDriver {
  DriverSummary driver;
  int daysLeft = 0;  // negative: overdue by that many days
};

// The drivers whose next download is overdue or due within `withinDays` of
// `today`, soonest first (the most overdue at the top; ties by card number).
// Drivers without any download or import are left out.
std::vector<DueDriver> DueWithin(const std::vector<DriverSummary>& drivers, std::chrono::sys_days today,
                                 int withinDays);

// "overdue 3 days", "due in 1 day", "due in 0 days".
std::string DueText(int daysLeft);

}  // namespace db
