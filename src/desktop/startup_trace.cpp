/*
 * Turns clock readings into trace lines that count milliseconds from the process's launch. Mark
 * reads the boot clock and subtracts the launch time; PageReport shifts the page's times to the
 * same zero and writes them in time order. Both do nothing unless tracing is on. The launch time
 * and the on/off answer are kept in function-local statics, so each is worked out once.
 */
#include "desktop/startup_trace.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "serve/serve.hpp"

namespace desktop::startup {

namespace {

double clockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The process's start on the boot clock, in ms: field 22 of /proc/self/stat,
// in clock ticks. The exec of `kestrova` into this program keeps it.
double launchedAt() {
  static const double at = [] {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 2, the program's name, stands in parentheses and may itself hold spaces or a ')', so
    // the counting starts after the last one, at field 3.
    auto close = line.rfind(')');
    if (close == std::string::npos) return clockMs(CLOCK_BOOTTIME);
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    char* end = nullptr;
    double ticks = std::strtod(field.c_str(), &end);
    if (end == field.c_str()) return clockMs(CLOCK_BOOTTIME);
    // At 100 ticks a second, 12345 ticks become 123450 ms.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }();
  return at;
}

double sinceLaunch() { return clockMs(CLOCK_BOOTTIME) - launchedAt(); }

void line(std::string_view stage, double ms, std::string_view detail) {
  nlohmann::ordered_json out{{"stage", stage}, {"ms", std::round(ms * 10) / 10}};
  if (!detail.empty()) out["detail"] = detail;
  serve::TraceLine("startup", out);
}

}  // namespace

bool Enabled() {
  static const bool on = [] {
    // Reads the launch time at the first check, so that its fallback, the current time, is taken
    // as early as possible.
    if (serve::TraceStartup()) launchedAt();
    return serve::TraceStartup();
  }();
  return on;
}

void Mark(std::string_view stage, std::string_view detail) {
  if (Enabled()) line(stage, sinceLaunch(), detail);
}

void PageReport(const std::string& json) {
  if (!Enabled()) return;
  // The page's times are on the wall clock from its own origin: moved to
  // this process's clock through the two clocks' difference now.
  double wallAtLaunch = clockMs(CLOCK_REALTIME) - sinceLaunch();
  auto report = nlohmann::json::parse(json, nullptr, false);
  if (report.is_discarded() || !report.contains("origin") || !report["origin"].is_number() ||
      !report.contains("stages") || !report["stages"].is_array()) {
    line("page report unreadable", sinceLaunch(), json);
    return;
  }
  // With the launch at wall time 1000000 and a page origin of 1000250, origin is 250, and a stage
  // at 40 is written as 290.
  double origin = report["origin"].get<double>() - wallAtLaunch;
  std::vector<std::pair<double, std::string>> stages;
  for (const auto& s : report["stages"]) {
    if (s.is_array() && s.size() == 2 && s[0].is_string() && s[1].is_number()) {
      stages.emplace_back(origin + s[1].get<double>(), s[0].get<std::string>());
    }
  }
  std::stable_sort(stages.begin(), stages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  line("page origin", origin, "");
  for (const auto& [ms, stage] : stages) line(stage, ms, "");
}

}  // namespace desktop::startup
