// What a driver's pages draw first, read in one go: the profile, the imports
// and the records the overview, the weekly summary and a day are made of.
// The map's records (GNSS positions, border crossings, cargo operations) are
// left out: the page asks for them once it is drawn.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace db {

struct DriverPage {
  std::optional<DriverProfile> Profile;  // none: no driver has the card number
  std::vector<ImportInfo> Imports;
  // Every day of the card, latest first; for a page of one day, that day only.
  std::vector<DailyRecord> DailyRecords;
  // For a page of one day: the dates of all the card's days, latest first.
  std::vector<std::string> DayDates;
  std::vector<PlaceRecord> PlaceRecords;
  std::vector<DriverVehicle> Vehicles;
  std::vector<CardEvent> Events;
  std::vector<LoadTypeEntry> LoadTypeEntries;
};

// The driver's page data. `day` empty: all of it, with every day of the
// card; a date (YYYY-MM-DD): what a day's page draws, that day, the list of
// dates and the place records, the other lists empty. Only the profile is
// read for a card number no driver has.
Result<DriverPage> GetDriverPage(const DB& db, std::string_view cardNumber, std::string_view day,
                                 std::stop_token stop = {});

std::size_t JsonLengthHint(const DriverPage& page);

}  // namespace db

// Each record as its own call writes it, lists null when empty.
template <>
inline constexpr auto base::kFields<db::DriverPage> = std::tuple{
    F("profile", &db::DriverPage::Profile),
    F("imports", &db::DriverPage::Imports),
    F("dailyRecords", &db::DriverPage::DailyRecords),
    // Only for one day: the dates of all the driver's days, latest first.
    F("dayDates", &db::DriverPage::DayDates),
    F("placeRecords", &db::DriverPage::PlaceRecords),
    F("vehicles", &db::DriverPage::Vehicles),
    F("events", &db::DriverPage::Events),
    F("loadTypeEntries", &db::DriverPage::LoadTypeEntries),
};
