/*
 * Cards go straight to the json writer, while lists of activity changes are built here, one object
 * at a time, by AppendCompactJson.
 */
#include "ddd/model.hpp"

#include <charconv>
#include <cstring>
#include <string_view>


namespace ddd {

void AppendCompactJson(std::string& out, const ActivityChange& c) {
  // Put together on the stack and appended once: the longest form, with two
  // 20-character numbers, is 114 characters.
  char buf[160];
  char* at = buf;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  // Keys and order are spelled out by hand, so a change to kFields<ActivityChange> must be
  // repeated here.
  put(c.Driver ? R"({"driver":true)" : R"({"driver":false)");
  put(c.Team ? R"(,"team":true)" : R"(,"team":false)");
  put(c.CardPresent ? R"(,"card_present":true)" : R"(,"card_present":false)");
  put(R"(,"work_type":)");
  // An int64 takes at most 20 characters, so the error code needs no check.
  at = std::to_chars(at, at + 24, c.WorkType).ptr;
  put(R"(,"minutes":)");
  at = std::to_chars(at, at + 24, c.Minutes).ptr;
  *at++ = '}';
  out.append(buf, at);
}

std::string ToJSON(const Card& card, JSONStyle style) { return json::ToText(card, style); }

bool WriteJSON(const Card& card, JSONStyle style, const std::function<bool(std::string_view piece)>& sink) {
  return json::WriteText(card, style, sink);
}

std::string ToJSON(const std::vector<ActivityChange>& changes) {
  std::string out;
  // With one-digit work types and four-digit minutes an entry is at most 79 characters, 80 with
  // its comma; longer numbers just make the string grow.
  out.reserve(2 + changes.size() * 80);
  out += '[';
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out += ',';
    AppendCompactJson(out, changes[i]);
  }
  out += ']';
  return out;
}

}  // namespace ddd
