#include "store/records.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace db {

// Spelled as nlohmann::json spells doubles, which is how the page has always
// read them.
void AppendJsonCoordinate(std::string& out, double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    AppendJsonValue(out, static_cast<std::int64_t>(v), base::JsonCharset::Utf8);
    return;
  }
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

std::size_t JsonLengthHint(const DailyRecord& r) { return 128 + 80 * r.ActivityChangeInfo.size(); }

}  // namespace db
