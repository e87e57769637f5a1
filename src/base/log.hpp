// Diagnostic log lines on standard error, each prefixed with the local date
// and time ("2024/03/01 07:30:00 ").
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace base {

void LogLine(std::string_view text);

template <class... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace base
