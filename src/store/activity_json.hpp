// Reading back a day's activity changes from their stored JSON text.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/records.hpp"

namespace db {

// Reads the stored list of a day's activity changes: a JSON list of objects
// with the keys "driver", "team", "card_present", "work_type" and "minutes".
// Missing keys and null values read as false or 0, unknown keys are ignored,
// and null reads as an empty list. Fails on text that is not such a list.
base::Result<std::vector<ActivityChange>> ParseActivityChanges(std::string_view text);

}  // namespace db
