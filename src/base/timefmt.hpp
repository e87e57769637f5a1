// Time as text. Every stored and exchanged time is UTC to the second.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace base {

using Time = std::chrono::sys_seconds;

// The zero time: 0001-01-01T00:00:00Z.
constexpr Time kZeroTime =
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};

inline bool IsZero(Time t) { return t == kZeroTime; }

// 2024-03-01T06:30:00Z
std::string FormatRFC3339(Time t);
// The same text appended to `out`, for writers of many times.
void AppendRFC3339(std::string& out, Time t);
// 2024-03-01 06:30:00 +0000 UTC, the long form used inside messages.
std::string FormatLong(Time t);
// 2024-03-01
std::string FormatDate(std::chrono::sys_days d);
// Reads RFC 3339 text with an optional fraction and a Z or ±hh:mm zone;
// nullopt when the text is not such a time.
std::optional<Time> ParseRFC3339(std::string_view text);
// Reads YYYY-MM-DD; nullopt otherwise.
std::optional<std::chrono::sys_days> ParseDate(std::string_view text);

// The current time, truncated to the second.
Time Now();

}  // namespace base
