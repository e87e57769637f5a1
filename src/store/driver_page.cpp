/*
 * Builds a page from separate reads made one after another, the profile first because the rest
 * depend on it. The first failed read ends the chain and its error replaces the page, so a caller
 * never gets a half-filled one.
 */
#include "store/driver_page.hpp"

#include "store/queries.hpp"

namespace db {

namespace {

// Moves a read's rows into `into`, or gives its error.
template <class T>
std::optional<base::Error> take(Result<T> read, T& into) {
  if (!read) return read.error();
  // Reached only on success; a failed read leaves `into` as it was.
  into = std::move(*read);
  return std::nullopt;
}

}  // namespace

Result<DriverPage> GetDriverPage(const DB& db, std::string_view cardNumber, std::string_view day,
                                 std::stop_token stop) {
  DriverPage page;
  if (auto err = take(GetDriverProfile(db, cardNumber, stop), page.Profile)) return *err;
  // An unknown card is a success with an empty Profile, so callers must test that as well as the
  // Result.
  if (!page.Profile) return page;
  if (auto err = take(GetPlaceRecords(db, cardNumber, stop), page.PlaceRecords)) return *err;
  // The form of `day` is not checked here.
  if (!day.empty()) {
    if (auto err = take(GetDailyRecordsOn(db, cardNumber, day, stop), page.DailyRecords)) return *err;
    if (auto err = take(ListDayDates(db, cardNumber, stop), page.DayDates)) return *err;
    return page;
  }
  if (auto err = take(GetDailyRecords(db, cardNumber, stop), page.DailyRecords)) return *err;
  if (auto err = take(ListImports(db, cardNumber, stop), page.Imports)) return *err;
  if (auto err = take(GetDriverVehicles(db, cardNumber, stop), page.Vehicles)) return *err;
  if (auto err = take(GetEventsAndFaults(db, cardNumber, stop), page.Events)) return *err;
  if (auto err = take(GetLoadTypeEntries(db, cardNumber, stop), page.LoadTypeEntries)) return *err;
  return page;
}

std::size_t JsonLengthHint(const DriverPage& page) {
  // A quoted date and its comma take 13 characters, within the 16 allowed.
  return 256 + JsonLengthHint(page.Profile) + JsonLengthHint(page.Imports) + JsonLengthHint(page.DailyRecords) +
         16 * page.DayDates.size() + JsonLengthHint(page.PlaceRecords) + JsonLengthHint(page.Vehicles) +
         JsonLengthHint(page.Events) + JsonLengthHint(page.LoadTypeEntries);
}

}  // namespace db
