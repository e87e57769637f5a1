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

void putIfNotEmpty(Json& j, const char* key, const std::string& text) {
  if (!text.empty()) j[key] = text;
}

void putSummary(Json& j, const DriverSummary& r) {
  j["cardNumber"] = r.CardNumber;
  putIfNotEmpty(j, "surname", r.Surname);
  putIfNotEmpty(j, "firstNames", r.FirstNames);
  j["issuingState"] = r.IssuingState;
  j["firstSeenAt"] = r.FirstSeenAt;
  j["lastSeenAt"] = r.LastSeenAt;
  j["importCount"] = r.ImportCount;
  j["dailyRecordCount"] = r.DailyRecordCount;
  putIfNotEmpty(j, "firstDate", r.FirstDate);
  putIfNotEmpty(j, "lastDate", r.LastDate);
}

}  // namespace

Json ToJson(const DriverSummary& r) {
  Json j = Json::object();
  putSummary(j, r);
  return j;
}

Json ToJson(const DriverProfile& r) {
  Json j = Json::object();
  putSummary(j, r);
  putIfNotEmpty(j, "birthDate", r.BirthDate);
  putIfNotEmpty(j, "cardIssueDate", r.CardIssueDate);
  putIfNotEmpty(j, "cardExpiryDate", r.CardExpiryDate);
  return j;
}

Json ToJson(const ImportInfo& r) {
  Json j = Json::object();
  j["id"] = r.ID;
  j["filename"] = r.Filename;
  j["fileType"] = r.FileType;
  j["fileSha256"] = r.FileSHA256;
  j["importedAt"] = r.ImportedAt;
  j["sizeBytes"] = r.SizeBytes;
  return j;
}

Json ToJson(const ActivityChange& r) {
  Json j = Json::object();
  j["driver"] = r.Driver;
  j["team"] = r.Team;
  j["card_present"] = r.CardPresent;
  j["work_type"] = r.WorkType;
  j["minutes"] = r.Minutes;
  return j;
}

Json ToJson(const DailyRecord& r) {
  Json j = Json::object();
  j["activity_record_date"] = r.ActivityRecordDate;
  j["activity_day_distance"] = r.ActivityDayDistance;
  Json changes = Json::array();
  for (const auto& c : r.ActivityChangeInfo) changes.push_back(ToJson(c));
  j["activity_change_info"] = std::move(changes);
  return j;
}

Json ToJson(const PlaceRecord& r) {
  Json j = Json::object();
  j["entry_time"] = r.EntryTime;
  j["entry_type_daily_work_period"] = r.EntryTypeDailyWorkPeriod;
  j["daily_work_period_country"] = r.DailyWorkPeriodCountry;
  j["daily_work_period_region"] = r.DailyWorkPeriodRegion;
  j["vehicle_odometer_value"] = r.VehicleOdometerValue;
  putIfNotEmpty(j, "authentication_status", r.AuthenticationStatus);
  return j;
}

Json ToJson(const GnssPoint& r) {
  Json j = Json::object();
  j["timestamp"] = r.Timestamp;
  j["latitude"] = number(r.Latitude);
  j["longitude"] = number(r.Longitude);
  j["odometer"] = r.Odometer;
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  return j;
}

Json ToJson(const BorderCrossing& r) {
  Json j = Json::object();
  j["crossedAt"] = r.CrossedAt;
  j["countryLeft"] = r.CountryLeft;
  j["countryEntered"] = r.CountryEntered;
  j["latitude"] = number(r.Latitude);
  j["longitude"] = number(r.Longitude);
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  j["odometer"] = r.Odometer;
  return j;
}

Json ToJson(const LoadUnloadOp& r) {
  Json j = Json::object();
  j["operationAt"] = r.OperationAt;
  j["operationType"] = r.OperationType;
  j["latitude"] = number(r.Latitude);
  j["longitude"] = number(r.Longitude);
  putIfNotEmpty(j, "authenticationStatus", r.AuthenticationStatus);
  j["odometer"] = r.Odometer;
  return j;
}

Json ToJson(const LoadTypeEntry& r) {
  Json j = Json::object();
  j["enteredAt"] = r.EnteredAt;
  j["loadType"] = r.LoadType;
  return j;
}

Json ToJson(const CardEvent& r) {
  Json j = Json::object();
  j["kind"] = r.Kind;
  j["type"] = r.Type;
  j["begin"] = r.Begin;
  j["end"] = r.End;
  j["vehicleRegistration"] = r.VehicleRegistration;
  j["vehicleNation"] = r.VehicleNation;
  return j;
}

Json ToJson(const DriverVehicle& r) {
  Json j = Json::object();
  j["firstUse"] = r.FirstUse;
  j["lastUse"] = r.LastUse;
  j["registration"] = r.Registration;
  j["nation"] = r.Nation;
  j["odoBegin"] = r.OdoBegin;
  j["odoEnd"] = r.OdoEnd;
  return j;
}

Json ToJson(const ImportResult& r) {
  Json j = Json::object();
  j["importId"] = r.ImportID;
  j["fileType"] = r.FileType;
  putIfNotEmpty(j, "driverCardNumber", r.DriverCardNumber);
  j["alreadyImported"] = r.AlreadyImported;
  j["filename"] = r.Filename;
  Json counts = Json::object();
  for (const auto& [key, n] : r.Counts) counts[key] = n;  // std::map: byte order
  j["counts"] = std::move(counts);
  return j;
}

Json ToJson(const WipeStats& r) {
  Json j = Json::object();
  j["drivers"] = r.Drivers;
  j["vehicles"] = r.Vehicles;
  j["imports"] = r.Imports;
  j["dailyRecords"] = r.DailyRecords;
  j["placeRecords"] = r.PlaceRecords;
  j["gnssPoints"] = r.GnssPoints;
  j["eventsFaults"] = r.EventsFaults;
  j["driverVehicles"] = r.DriverVehicles;
  j["borderCrossings"] = r.BorderCrossings;
  j["loadUnloadOps"] = r.LoadUnloadOps;
  j["loadTypeEntries"] = r.LoadTypeEntries;
  return j;
}

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace db
