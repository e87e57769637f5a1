#include "store/activity_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace db {

namespace {

using nlohmann::json;

base::Result<void> readBool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_boolean()) {
    return base::Error(fmt::format("json: {} is a {}, not a boolean", key, it->type_name()));
  }
  out = it->get<bool>();
  return {};
}

base::Result<void> readInt(const json& obj, const char* key, std::int64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_number_integer()) {
    return base::Error(fmt::format("json: {} is {}, not an integer", key, it->dump()));
  }
  out = it->get<std::int64_t>();
  return {};
}

}  // namespace

base::Result<std::vector<ActivityChange>> ParseActivityChanges(std::string_view text) {
  json list = json::parse(text, nullptr, false);
  if (list.is_discarded()) return base::Error("json: not a valid JSON text");
  std::vector<ActivityChange> out;
  if (list.is_null()) return out;
  if (!list.is_array()) {
    return base::Error(fmt::format("json: cannot read {} as a list of activity changes", list.type_name()));
  }
  out.reserve(list.size());
  for (const json& item : list) {
    ActivityChange c;
    if (!item.is_null()) {
      if (!item.is_object()) {
        return base::Error(fmt::format("json: cannot read {} as an activity change", item.type_name()));
      }
      for (auto r : {readBool(item, "driver", c.Driver), readBool(item, "team", c.Team),
                     readBool(item, "card_present", c.CardPresent),
                     readInt(item, "work_type", c.WorkType), readInt(item, "minutes", c.Minutes)}) {
        if (!r) return r.error();
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace db
