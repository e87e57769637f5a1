// A day's activity changes as the store keeps them, and reading them back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "ddd/model.hpp"
#include "store/records.hpp"

namespace db {

// The stored form of a day's activity changes: a JSON list with one number
// per change, its fields packed as the card packs them into two bytes (bit 15
// driver slot, bit 14 crew, bit 13 card inserted, bits 12-11 the work type,
// bits 10-0 the minute). A day holds some ten changes and a driver's years
// some thousands of days, so the packed list is a tenth of the size of a list
// of objects, and the database, its log and its reads shrink with it. A
// change whose work type or minute would not fit is kept as an object
// instead (see ParseActivityChanges), which the decoder never produces.
std::string StoredActivityChanges(const std::vector<ddd::ActivityChange>& changes);

// Reads the stored list of a day's activity changes: a JSON list whose items
// are packed numbers as above, or objects with the keys "driver", "team",
// "card_present", "work_type" and "minutes" (the form days were stored in
// before, still read). Missing keys and null values read as false or 0,
// unknown keys are ignored, and null reads as an empty list. Fails on text
// that is not such a list.
base::Result<std::vector<ActivityChange>> ParseActivityChanges(std::string_view text);

}  // namespace db
