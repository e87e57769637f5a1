/*
 * Converts between UTC times or dates and text. Formatting splits the value into calendar fields;
 * AppendRFC3339 and FormatDate then fill a fixed template by position and leave years that do not
 * fit four digits to fmt. Parsing checks shape and digits before calendar and clock ranges, and
 * returns nullopt on a mismatch; ParseRFC3339 leaves its first ten characters to ParseDate.
 */
#include "base/timefmt.hpp"

#include <fmt/format.h>

#include <charconv>

namespace base {

namespace {

struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
};

Civil toCivil(Time t) {
  using namespace std::chrono;
  // Rounding down rather than toward zero keeps the time of day non-negative before 1970: one
  // second before the epoch is 1969-12-31 23:59:59.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{t - day};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
          unsigned(hms.hours().count()), unsigned(hms.minutes().count()),
          unsigned(hms.seconds().count())};
}

// Digits are checked first because from_chars would take a minus sign or stop early at a stray
// character. On failure `out` is left as it was.
bool readInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return true;
}

// `value` as exactly `width` digits at `at`.
void putDigits(char* at, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void AppendRFC3339(std::string& out, Time t) {
  auto c = toCivil(t);
  if (c.year < 0 || c.year > 9999) {  // outside four digits: the general formatter's text
    out += fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
    return;
  }
  // Decoding writes a time for every activity change: this is its hot path.
  char text[] = "0000-00-00T00:00:00Z";
  // The range check above makes the unsigned cast lossless and four digits enough.
  putDigits(text, static_cast<unsigned>(c.year), 4);
  putDigits(text + 5, c.month, 2);
  putDigits(text + 8, c.day, 2);
  putDigits(text + 11, c.hour, 2);
  putDigits(text + 14, c.minute, 2);
  putDigits(text + 17, c.second, 2);
  // Leaves out the terminating zero, so exactly 20 characters are appended.
  out.append(text, sizeof text - 1);
}

std::string FormatRFC3339(Time t) {
  std::string out;
  AppendRFC3339(out, t);
  return out;
}

std::string FormatLong(Time t) {
  auto c = toCivil(t);
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} +0000 UTC", c.year, c.month, c.day,
                     c.hour, c.minute, c.second);
}

std::string FormatDate(std::chrono::sys_days d) {
  std::chrono::year_month_day ymd{d};
  const int year = int(ymd.year());
  if (year < 0 || year > 9999) {
    return fmt::format("{:04d}-{:02d}-{:02d}", year, unsigned(ymd.month()), unsigned(ymd.day()));
  }
  std::string out = "0000-00-00";
  char* p = out.data();
  putDigits(p, static_cast<unsigned>(year), 4);
  putDigits(p + 5, unsigned(ymd.month()), 2);
  putDigits(p + 8, unsigned(ymd.day()), 2);
  return out;
}

std::optional<std::chrono::sys_days> ParseDate(std::string_view s) {
  using namespace std::chrono;
  int y = 0, m = 0, d = 0;
  // The length is tested first, since the fixed indexes after it rely on ten characters.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !readInt(s, 0, 4, y) ||
      !readInt(s, 5, 2, m) || !readInt(s, 8, 2, d)) {
    return std::nullopt;
  }
  year_month_day ymd{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  // Digits alone would let 2023-02-29 through, which the conversion below would turn into
  // 2023-03-01.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::optional<Time> ParseRFC3339(std::string_view s) {
  using namespace std::chrono;
  // The shortest form, ending in Z, has 20 characters, so indexes up to 19 need no further check.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  auto date = ParseDate(s.substr(0, 10));
  int hh = 0, mm = 0, ss = 0;
  // Second 60, a leap second, is accepted and rolls over: 23:59:60 becomes 00:00:00 of the next
  // day.
  if (!date || s[13] != ':' || s[16] != ':' || !readInt(s, 11, 2, hh) || !readInt(s, 14, 2, mm) ||
      !readInt(s, 17, 2, ss) || hh > 23 || mm > 59 || ss > 60) {
    return std::nullopt;
  }
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    // A fraction needs at least one digit, but its value is dropped: 07:30:00.9 parses as
    // 07:30:00.
    ++pos;
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
    offset = 0;
  } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
    int oh = 0, om = 0;
    if (!readInt(s, pos + 1, 2, oh) || !readInt(s, pos + 4, 2, om)) return std::nullopt;
    offset = (oh * 60 + om) * 60 * (s[pos] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  // The written time is ahead of UTC by the offset, so it is subtracted: 2024-03-01T01:30:00+02:00
  // gives 2024-02-29T23:30:00Z.
  return Time{*date} + hours{hh} + minutes{mm} + seconds{ss} - seconds{offset};
}

Time Now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

}  // namespace base
