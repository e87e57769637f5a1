/*
 * Writes the download as JSON through ddd::json, with a hand-built fast path for activity changes.
 */
#include "ddd/vu/model.hpp"

#include <charconv>
#include <cstring>

namespace ddd::vu {

// Keys and their order must match kFields<ActivityChange>. Text is neither escaped nor
// bounds-checked, so Slot and Activity must stay the short words ActivityChangeOf sets.
void AppendCompactJson(std::string& out, const ActivityChange& c) {
  char buf[160];
  char* at = buf;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(R"({"slot":")");
  put(c.Slot);
  put(c.Team ? R"(","team":true)" : R"(","team":false)");
  put(c.CardPresent ? R"(,"card_present":true,"activity":")" : R"(,"card_present":false,"activity":")");
  put(c.Activity);
  put(R"(","minute":)");
  at = std::to_chars(at, at + 24, c.Minute).ptr;
  *at++ = '}';
  out.append(buf, at);
}

std::string ToJSON(const Download& download, JSONStyle style) { return json::ToText(download, style); }

bool WriteJSON(const Download& download, JSONStyle style, const std::function<bool(std::string_view piece)>& sink) {
  return json::WriteText(download, style, sink);
}

}  // namespace ddd::vu
