// `kestrova due [--json] [--within DAYS]`: the drivers whose card must be
// downloaded again soon, for a scheduler to run and mail.
//
// One line per driver whose next download is overdue or due within DAYS
// (default 7), soonest first:
//   overdue 3 days  2026-12-12  DF00000000000100  Anna Muster
// With --json each driver is one JSON object per line instead:
//   {"cardNumber":"…","surname":"…","firstNames":"…","lastDownload":"…","nextDue":"…","daysLeft":-3}
// --on DATE counts the days from DATE instead of today, for a report of a
// given day. Nothing due prints nothing; the exit status is 1 only when the
// database cannot be read.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/json_string.hpp"
#include "base/timefmt.hpp"
#include "cli/command.hpp"
#include "store/db.hpp"
#include "store/due.hpp"
#include "store/queries.hpp"

namespace {

std::string displayName(const db::DriverSummary& d) {
  std::string name = d.FirstNames;
  if (!d.Surname.empty()) name += (name.empty() ? "" : " ") + d.Surname;
  return name.empty() ? "(unknown)" : name;
}

std::string textLine(const db::DueDriver& due) {
  return fmt::format("{:<16}  {}  {}  {}", db::DueText(due.daysLeft), due.driver.NextDue, due.driver.CardNumber,
                     displayName(due.driver));
}

std::string jsonLine(const db::DueDriver& due) {
  const auto& d = due.driver;
  std::string out = "{\"cardNumber\":";
  auto text = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    out += fmt::format(",\"{}\":", key);
    base::AppendJsonString(out, value, base::JsonCharset::Utf8);
  };
  base::AppendJsonString(out, d.CardNumber, base::JsonCharset::Utf8);
  text("surname", d.Surname);
  text("firstNames", d.FirstNames);
  text("lastDownload", d.LastDownload);
  text("nextDue", d.NextDue);
  out += fmt::format(",\"daysLeft\":{}}}", due.daysLeft);
  return out;
}

int listDue(bool json, int within, std::chrono::sys_days today) {
  auto handle = db::Open();
  if (!handle) {
    std::fprintf(stderr, "kestrova: %s\n", handle.error().What().c_str());
    return 1;
  }
  auto drivers = db::ListDrivers(*handle);
  (void)handle->Close();  // a read-only run has nothing to keep if closing fails
  if (!drivers) {
    std::fprintf(stderr, "kestrova: %s\n", drivers.error().What().c_str());
    return 1;
  }
  for (const auto& due : db::DueWithin(*drivers, today, within)) {
    std::printf("%s\n", (json ? jsonLine(due) : textLine(due)).c_str());
  }
  return 0;
}

cli::CommandRegistrar reg(45, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("due", "List drivers whose card download is overdue or due soon");
  auto json = std::make_shared<bool>(false);
  auto within = std::make_shared<int>(db::kDueSoonDays);
  sub->add_flag("--json", *json, "Print each driver as one JSON object per line");
  sub->add_option("--within", *within, "Also list drivers due within this many days")
      ->check(CLI::Range(0, 3650))
      ->capture_default_str();
  auto on = std::make_shared<std::string>();
  sub->add_option("--on", *on, "Count the days from this date (YYYY-MM-DD, UTC) instead of today")
      ->check([](const std::string& text) {
        return base::ParseDate(text) ? std::string() : "not a date of the form YYYY-MM-DD: " + text;
      });
  return [json, within, on] {
    return listDue(*json, *within, on->empty() ? db::TodayUTC() : *base::ParseDate(*on));
  };
});

}  // namespace
