/*
 * Formats the whole line first, hands it to stderr in one fwrite and flushes, so it is out before
 * the caller continues.
 */
#include "base/log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

namespace base {

void LogLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = fmt::format("{} {}\n", stamp, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace base
