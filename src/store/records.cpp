#include "store/records.hpp"

#include <cmath>

namespace db {

namespace {

// A coordinate as the page reads it: whole degrees without a fraction part
// ("48", not "48.0"), anything else in the shortest form that reads back.
Json number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return Json(static_cast<std::int64_t>(v));
  }
  return Json(v);
}

// A new object with room for `keys` keys. Records are built key after key,
// each key once, so keys are appended without looking them up.
Json object(std::size_t keys) {
  Json j = Json::object();
  j.get_ref<Json::object_t&>().reserve(keys);
  return j;
}

template <class V>
void put(Json& j, const char* key, V&& value) {
  auto& members = static_cast<std::vector<Json::object_t::value_type>&>(j.get_ref<Json::object_t&>());
  members.emplace_back(key, Json(std::forward<V>(value)));
}

void putIfNotEmpty(Json& j, const char* key, const std::string& text) {
  if (!text.empty()) put(j, key, text);
}

void putSummary(Json& j, const DriverSummary& r) {
  put(j, "cardNumber", r.CardNumber);
  putIfNotEmpty(j, "surname", r.Surname);
  putIfNotEmpty(j, "firstNames", r.FirstNames);
  put(j, "issuingState", r.IssuingState);
  put(j, "firstSeenAt", r.FirstSeenAt);
  put(j, "lastSeenAt", r.LastSeenAt);
  put(j, "importCount", r.ImportCount);
  put(j, "dailyRecordCount", r.DailyRecordCount);
  putIfNotEmpty(j, "firstDate", r.FirstDate);
  putIfNotEmpty(j, "lastDate", r.LastDate);
}

}  // namespace

Json ToJson(const DriverSummary& r) {
  Json j = object(10);
  putSummary(j, r);
  return j;
}

Json ToJson(const DriverProfile& r) {
  Json j = object(13);
  putSummary(j, r);
  putIfNotEmpty(j, "birthDate", r.BirthDate);
  putIfNotEmpty(j, "cardIssueDate", r.CardIssueDate);
  putIfNotEmpty(j, "cardExpiryDate", r.CardExpiryDate);
  return j;
}

Json ToJson(const ImportInfo& r) {
  Json j = object(6);
  put(j, "id", r.ID);
  put(j, "filename", r.Filename);
  put(j, "fileType", r.FileType);
  put(j, "fileSha256", r.FileSHA256);
  put(j, "importedAt", r.ImportedAt);
  put(j, "sizeBytes", r.SizeBytes);
  return j;
}

Json ToJson(const ActivityChange& r) {
  Json j = object(5);
  put(j, "driver", r.Driver);
  put(j, "team", r.Team);
  put(j, "card_present", r.CardPresent);
  put(j, "work_type", r.WorkType);
  put(j, "minutes", r.Minutes);
  return j;
}

Json ToJson(const DailyRecord& r) {
  Json j = object(3);
  put(j, "activity_record_date", r.ActivityRecordDate);
  put(j, "activity_day_distance", r.ActivityDayDistance);
  Json changes = Json::array();
  auto& items = changes.get_ref<Json::array_t&>();
  items.reserve(r.ActivityChangeInfo.size());
  for (const auto& c : r.ActivityChangeInfo) items.push_back(ToJson(c));
  put(j, "activity_change_info", std::move(changes));
  return j;
}

Json ToJson(const PlaceRecord& r) {
  Json j = object(6);
  put(j, "entry_time", r.EntryTime);
  put(j, "entry_type_daily_work_period", r.EntryTypeDailyWorkPeriod);
  put(j, "daily_work_period_country", r.DailyWorkPeriodCountry);
  put(j, "daily_work_period_region", r.DailyWorkPeriodRegion);
  put(j, "vehicle_odometer_value", r.VehicleOdometerValue);
  putIfNotEmpty(j, "authentication_status", r.AuthenticationStatus);
  return j;
}

Json ToJson(const GnssPoint& r) {
  Json j = object(5);
  put(j, "timestamp", r.Timestamp);
  put(j, "latitude", number(r.Latitude));
  put(j, "longitude", number(r.Longitude));
  put(j, "odometer", r.Odometer);
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  return j;
}

Json ToJson(const BorderCrossing& r) {
  Json j = object(7);
  put(j, "crossedAt", r.CrossedAt);
  put(j, "countryLeft", r.CountryLeft);
  put(j, "countryEntered", r.CountryEntered);
  put(j, "latitude", number(r.Latitude));
  put(j, "longitude", number(r.Longitude));
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  put(j, "odometer", r.Odometer);
  return j;
}

Json ToJson(const LoadUnloadOp& r) {
  Json j = object(6);
  put(j, "operationAt", r.OperationAt);
  put(j, "operationType", r.OperationType);
  put(j, "latitude", number(r.Latitude));
  put(j, "longitude", number(r.Longitude));
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  put(j, "odometer", r.Odometer);
  return j;
}

Json ToJson(const LoadTypeEntry& r) {
  Json j = object(2);
  put(j, "enteredAt", r.EnteredAt);
  put(j, "loadType", r.LoadType);
  return j;
}

Json ToJson(const CardEvent& r) {
  Json j = object(6);
  put(j, "kind", r.Kind);
  put(j, "type", r.Type);
  put(j, "begin", r.Begin);
  put(j, "end", r.End);
  put(j, "vehicleRegistration", r.VehicleRegistration);
  put(j, "vehicleNation", r.VehicleNation);
  return j;
}

Json ToJson(const DriverVehicle& r) {
  Json j = object(6);
  put(j, "firstUse", r.FirstUse);
  put(j, "lastUse", r.LastUse);
  put(j, "registration", r.Registration);
  put(j, "nation", r.Nation);
  put(j, "odoBegin", r.OdoBegin);
  put(j, "odoEnd", r.OdoEnd);
  return j;
}

Json ToJson(const ImportResult& r) {
  Json j = object(6);
  put(j, "importId", r.ImportID);
  put(j, "fileType", r.FileType);
  putIfNotEmpty(j, "driverCardNumber", r.DriverCardNumber);
  put(j, "alreadyImported", r.AlreadyImported);
  put(j, "filename", r.Filename);
  Json counts = Json::object();
  for (const auto& [key, n] : r.Counts) put(counts, key.c_str(), n);  // std::map: byte order
  put(j, "counts", std::move(counts));
  return j;
}

Json ToJson(const WipeStats& r) {
  Json j = object(11);
  put(j, "drivers", r.Drivers);
  put(j, "vehicles", r.Vehicles);
  put(j, "imports", r.Imports);
  put(j, "dailyRecords", r.DailyRecords);
  put(j, "placeRecords", r.PlaceRecords);
  put(j, "gnssPoints", r.GnssPoints);
  put(j, "eventsFaults", r.EventsFaults);
  put(j, "driverVehicles", r.DriverVehicles);
  put(j, "borderCrossings", r.BorderCrossings);
  put(j, "loadUnloadOps", r.LoadUnloadOps);
  put(j, "loadTypeEntries", r.LoadTypeEntries);
  return j;
}

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace db
