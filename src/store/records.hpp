// The records the store hands to the page, each described once (kFields
// below): its JSON key, its column and how it is stored. The JSON texts, the
// INSERT and SELECT column lists, the binds and the row reads (stored.hpp)
// and the page's TypeScript types (records_ts.cpp) all walk these
// descriptions; docs/records.md shows how to add a field.
//
// Key order is the order of the fields. A field under FOpt leaves its key out
// when empty; every other key is always written. A list with no rows is
// written as null, unless its field is marked EmptyList.
#pragma once

#include <cstddef>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fields.hpp"
#include "base/json_string.hpp"

namespace db {

// One driver in the drivers list.
struct DriverSummary {
  std::string CardNumber;
  std::string Surname;     // omitted when empty
  std::string FirstNames;  // omitted when empty
  std::int64_t IssuingState = 0;
  std::string FirstSeenAt;
  std::string LastSeenAt;
  std::int64_t ImportCount = 0;
  std::int64_t DailyRecordCount = 0;
  std::string FirstDate;  // omitted when empty
  std::string LastDate;   // omitted when empty
  std::string LastDownload;  // RFC 3339; omitted when empty (no import left)
  std::string NextDue;       // YYYY-MM-DD, 28 days after LastDownload; omitted when empty
  // Imports of this driver whose verdict is known and is not "authentic"
  // (imports never checked do not count).
  std::int64_t UnauthenticImports = 0;
  // The card's expiry, for the list's warning.
  std::string CardExpiryDate;  // omitted when empty
};

// One driver's details: the summary's keys first, then two dates.
struct DriverProfile : DriverSummary {
  std::string BirthDate;       // omitted when empty
  std::string CardIssueDate;   // omitted when empty
};

// One import of a driver.
struct ImportInfo {
  std::int64_t ID = 0;
  std::string Filename;
  std::string FileType;
  std::string FileSHA256;
  std::string ImportedAt;
  std::int64_t SizeBytes = 0;
  std::string CardDownloadAt;  // RFC 3339, as the file records it; omitted when absent
  std::string Authenticity;    // the verdict; empty (omitted) when never checked
};

// One change of activity within a day, in the stored form of the day's list.
struct ActivityChange {
  bool Driver = false;
  bool Team = false;
  bool CardPresent = false;
  std::int64_t WorkType = 0;
  std::int64_t Minutes = 0;

  bool operator==(const ActivityChange&) const = default;
};

// One day of activity. Its keys are snake case, like the decoded card's.
struct DailyRecord {
  std::string ActivityRecordDate;
  std::int64_t ActivityDayDistance = 0;
  std::vector<ActivityChange> ActivityChangeInfo;  // always written as a list
};

// One begin or end of a daily work period.
struct PlaceRecord {
  std::string EntryTime;
  std::int64_t EntryTypeDailyWorkPeriod = 0;
  std::int64_t DailyWorkPeriodCountry = 0;
  std::int64_t DailyWorkPeriodRegion = 0;
  std::int64_t VehicleOdometerValue = 0;
  std::string AuthenticationStatus;  // omitted when empty
};

// One GNSS position.
struct GnssPoint {
  std::string Timestamp;
  double Latitude = 0;
  double Longitude = 0;
  std::int64_t Odometer = 0;
  std::string AuthenticationStatus;  // omitted when empty
};

// One crossing of a border.
struct BorderCrossing {
  std::string CrossedAt;
  std::int64_t CountryLeft = 0;
  std::int64_t CountryEntered = 0;
  std::optional<double> Latitude;  // none: the position was not recorded (written as 0)
  std::optional<double> Longitude;
  std::string AuthenticationStatus;  // omitted when empty
  std::int64_t Odometer = 0;
};

// One cargo operation.
struct LoadUnloadOp {
  std::string OperationAt;
  std::string OperationType;
  std::optional<double> Latitude;  // none: the position was not recorded (written as 0)
  std::optional<double> Longitude;
  std::string AuthenticationStatus;  // omitted when empty
  std::int64_t Odometer = 0;
};

// One change of the kind of cargo.
struct LoadTypeEntry {
  std::string EnteredAt;
  std::string LoadType;
};

// One event or fault.
struct CardEvent {
  std::string Kind;  // "event" or "fault"
  std::int64_t Type = 0;
  std::string Begin;
  std::string End;                  // always written
  std::string VehicleRegistration;  // always written
  std::int64_t VehicleNation = 0;
};

// One period of use of a vehicle by the driver.
struct DriverVehicle {
  std::string FirstUse;
  std::string LastUse;
  std::string Registration;
  std::int64_t Nation = 0;
  std::int64_t OdoBegin = 0;
  std::int64_t OdoEnd = 0;
};

// The outcome of an import. Counts are keyed by table name; a std::map keeps
// them in ascending byte order, which is the order they are written in.
struct ImportResult {
  std::int64_t ImportID = 0;
  std::string FileType;
  std::string DriverCardNumber;  // omitted when empty
  bool AlreadyImported = false;
  std::string Filename;
  std::map<std::string, std::int64_t> Counts;
  // The card's elements that could not be decoded, one text each; the import
  // holds the rest. Omitted from the JSON when empty.
  std::vector<std::string> Warnings;
  std::string Authenticity;  // the file's verdict; empty when never checked
};

// Rows deleted per table by a wipe.
struct WipeStats {
  std::int64_t Drivers = 0;
  std::int64_t Vehicles = 0;
  std::int64_t Imports = 0;
  std::int64_t DailyRecords = 0;
  std::int64_t PlaceRecords = 0;
  std::int64_t GnssPoints = 0;
  std::int64_t EventsFaults = 0;
  std::int64_t DriverVehicles = 0;
  std::int64_t BorderCrossings = 0;
  std::int64_t LoadUnloadOps = 0;
  std::int64_t LoadTypeEntries = 0;
};

}  // namespace db

// ---- the descriptions ------------------------------------------------------------
//
// F(key, member, column): always written; FOpt: left out when empty. The
// column is where the field is stored; Select gives what is read instead
// (a field with a Select and no column is read only); NullWhenEmpty stores an
// empty value as NULL. Ts names the page's narrower type.

namespace base {

using db::ActivityChange, db::BorderCrossing, db::CardEvent, db::DailyRecord, db::DriverProfile,
    db::DriverSummary, db::DriverVehicle, db::GnssPoint, db::ImportInfo, db::ImportResult,
    db::LoadTypeEntry, db::LoadUnloadOp, db::PlaceRecord, db::WipeStats;

// The drivers table is written by the import's merge of a card's holder
// (importer.cpp); the list reads it with the figures of the driver's imports.
// The fields a driver's summary and profile share, first in both.
inline constexpr auto kDriverFields = std::tuple{
    F("cardNumber", &DriverSummary::CardNumber).Select("d.card_number"),
    FOpt("surname", &DriverSummary::Surname).Select("d.surname"),
    FOpt("firstNames", &DriverSummary::FirstNames).Select("d.first_names"),
    F("issuingState", &DriverSummary::IssuingState).Select("d.issuing_state"),
    F("firstSeenAt", &DriverSummary::FirstSeenAt).Select("d.first_seen_at"),
    F("lastSeenAt", &DriverSummary::LastSeenAt).Select("d.last_seen_at"),
    F("importCount", &DriverSummary::ImportCount)
        .Select("(SELECT COUNT(*) FROM imports i WHERE i.driver_card_number = d.card_number)"),
    // The day figures are kept in the driver's row (RefreshDriverTotals).
    F("dailyRecordCount", &DriverSummary::DailyRecordCount).Select("d.day_count"),
    FOpt("firstDate", &DriverSummary::FirstDate).Select("d.first_date"),
    FOpt("lastDate", &DriverSummary::LastDate).Select("d.last_date"),
    // The last download: per file the time it records, else when it was imported.
    FOpt("lastDownload", &DriverSummary::LastDownload)
        .Select("(SELECT MAX(COALESCE(i.card_download_at, i.imported_at)) FROM imports i "
                "WHERE i.driver_card_number = d.card_number)"),
    // Computed from lastDownload once the row is read (db::NextDue).
    FOpt("nextDue", &DriverSummary::NextDue),
    FOpt("unauthenticImports", &DriverSummary::UnauthenticImports)
        .Select("(SELECT COUNT(*) FROM imports i WHERE i.driver_card_number = d.card_number "
                "AND i.authenticity <> 'authentic')"),
};

// The card's expiry ends the list's record, and the profile's dates.
inline constexpr auto kCardExpiryField = FOpt("cardExpiryDate", &DriverSummary::CardExpiryDate).Select("d.card_expiry_date");

template <>
inline constexpr auto kFields<DriverSummary> = std::tuple_cat(kDriverFields, std::tuple{kCardExpiryField});

// The shared fields first, then the profile's own dates.
template <>
inline constexpr auto kFields<DriverProfile> = std::tuple_cat(
    kDriverFields, std::tuple{
                       FOpt("birthDate", &DriverProfile::BirthDate).Select("d.birth_date"),
                       FOpt("cardIssueDate", &DriverProfile::CardIssueDate).Select("d.card_issue_date"),
                       kCardExpiryField,
                   });

// The id is given by the database; the rest is written once per import.
template <>
inline constexpr auto kFields<ImportInfo> = std::tuple{
    F("id", &ImportInfo::ID).Select("id"),
    F("filename", &ImportInfo::Filename, "filename"),
    F("fileType", &ImportInfo::FileType, "file_type"),
    F("fileSha256", &ImportInfo::FileSHA256, "file_sha256"),
    F("importedAt", &ImportInfo::ImportedAt, "imported_at"),
    F("sizeBytes", &ImportInfo::SizeBytes, "size_bytes"),
    FOpt("cardDownloadAt", &ImportInfo::CardDownloadAt, "card_download_at").With(FieldFlag::NullWhenEmpty),
    FOpt("authenticity", &ImportInfo::Authenticity, "authenticity").With(FieldFlag::NullWhenEmpty).Ts("Authenticity"),
};

// Stored packed inside its day's activity_change_info_json (activity_json.cpp).
template <>
inline constexpr auto kFields<ActivityChange> = std::tuple{
    F("driver", &ActivityChange::Driver),
    F("team", &ActivityChange::Team),
    F("card_present", &ActivityChange::CardPresent),
    F("work_type", &ActivityChange::WorkType).Ts("WorkType"),
    F("minutes", &ActivityChange::Minutes),
};

template <>
inline constexpr auto kFields<DailyRecord> = std::tuple{
    F("activity_record_date", &DailyRecord::ActivityRecordDate, "date"),
    F("activity_day_distance", &DailyRecord::ActivityDayDistance, "distance_km"),
    // The packed list: one text column, bound and parsed by hand (activity_json.hpp).
    // Typed as a list that may be null: the page's analysis accepts such days too.
    F("activity_change_info", &DailyRecord::ActivityChangeInfo, "activity_change_info_json")
        .With(FieldFlag::EmptyList)
        .Ts("List<ActivityChange>"),
};

template <>
inline constexpr auto kFields<PlaceRecord> = std::tuple{
    F("entry_time", &PlaceRecord::EntryTime, "entry_time"),
    F("entry_type_daily_work_period", &PlaceRecord::EntryTypeDailyWorkPeriod, "entry_type"),
    F("daily_work_period_country", &PlaceRecord::DailyWorkPeriodCountry, "country"),
    F("daily_work_period_region", &PlaceRecord::DailyWorkPeriodRegion, "region"),
    F("vehicle_odometer_value", &PlaceRecord::VehicleOdometerValue, "odometer"),
    // "unknown", the column's default, reads as no status.
    FOpt("authentication_status", &PlaceRecord::AuthenticationStatus, "authentication_status")
        .Select("NULLIF(authentication_status, 'unknown')")
        .Ts("AuthenticationStatus"),
};

template <>
inline constexpr auto kFields<GnssPoint> = std::tuple{
    F("timestamp", &GnssPoint::Timestamp, "timestamp"),
    F("latitude", &GnssPoint::Latitude, "latitude"),
    F("longitude", &GnssPoint::Longitude, "longitude"),
    F("odometer", &GnssPoint::Odometer, "odometer"),
    FOpt("authenticationStatus", &GnssPoint::AuthenticationStatus, "authentication_status")
        .Select("NULLIF(authentication_status, 'unknown')")
        .Ts("AuthenticationStatus"),
};

template <>
inline constexpr auto kFields<BorderCrossing> = std::tuple{
    F("crossedAt", &BorderCrossing::CrossedAt, "crossed_at"),
    F("countryLeft", &BorderCrossing::CountryLeft, "country_left"),
    F("countryEntered", &BorderCrossing::CountryEntered, "country_entered"),
    F("latitude", &BorderCrossing::Latitude, "latitude"),
    F("longitude", &BorderCrossing::Longitude, "longitude"),
    FOpt("authenticationStatus", &BorderCrossing::AuthenticationStatus, "authentication_status")
        .Ts("AuthenticationStatus"),
    F("odometer", &BorderCrossing::Odometer, "odometer"),
};

template <>
inline constexpr auto kFields<LoadUnloadOp> = std::tuple{
    F("operationAt", &LoadUnloadOp::OperationAt, "operation_at"),
    F("operationType", &LoadUnloadOp::OperationType, "operation_type"),
    F("latitude", &LoadUnloadOp::Latitude, "latitude"),
    F("longitude", &LoadUnloadOp::Longitude, "longitude"),
    FOpt("authenticationStatus", &LoadUnloadOp::AuthenticationStatus, "authentication_status")
        .Ts("AuthenticationStatus"),
    F("odometer", &LoadUnloadOp::Odometer, "odometer"),
};

template <>
inline constexpr auto kFields<LoadTypeEntry> = std::tuple{
    F("enteredAt", &LoadTypeEntry::EnteredAt, "entered_at"),
    F("loadType", &LoadTypeEntry::LoadType, "load_type"),
};

// Read as "e." joined with the vehicles of that registration ("v.").
template <>
inline constexpr auto kFields<CardEvent> = std::tuple{
    F("kind", &CardEvent::Kind, "kind").Ts("\"event\" | \"fault\""),
    F("type", &CardEvent::Type, "event_type"),
    F("begin", &CardEvent::Begin, "begin_time"),
    F("end", &CardEvent::End, "end_time").With(FieldFlag::NullWhenEmpty),
    F("vehicleRegistration", &CardEvent::VehicleRegistration, "vehicle_registration").With(FieldFlag::NullWhenEmpty),
    // A registration alone does not name a vehicle's nation: of the vehicles
    // of every driver with that registration, the greatest nation code is shown.
    F("vehicleNation", &CardEvent::VehicleNation).Select("v.nation"),
};

template <>
inline constexpr auto kFields<DriverVehicle> = std::tuple{
    F("firstUse", &DriverVehicle::FirstUse, "first_use_at"),
    F("lastUse", &DriverVehicle::LastUse, "last_use_at"),
    F("registration", &DriverVehicle::Registration, "registration"),
    F("nation", &DriverVehicle::Nation, "registration_nation"),
    F("odoBegin", &DriverVehicle::OdoBegin, "first_use_odometer"),
    F("odoEnd", &DriverVehicle::OdoEnd, "last_use_odometer"),
};

// Counts are keyed by table name, in byte order (a std::map).
template <>
inline constexpr auto kFields<ImportResult> = std::tuple{
    F("importId", &ImportResult::ImportID),
    F("fileType", &ImportResult::FileType),
    FOpt("driverCardNumber", &ImportResult::DriverCardNumber),
    F("alreadyImported", &ImportResult::AlreadyImported),
    F("filename", &ImportResult::Filename),
    F("counts", &ImportResult::Counts),
    FOpt("warnings", &ImportResult::Warnings),
    F("authenticity", &ImportResult::Authenticity).Ts("Authenticity | \"\""),
};

// The column is the table a wipe empties.
template <>
inline constexpr auto kFields<WipeStats> = std::tuple{
    F("drivers", &WipeStats::Drivers, "drivers"),
    F("vehicles", &WipeStats::Vehicles, "vehicles"),
    F("imports", &WipeStats::Imports, "imports"),
    F("dailyRecords", &WipeStats::DailyRecords, "daily_records"),
    F("placeRecords", &WipeStats::PlaceRecords, "place_records"),
    F("gnssPoints", &WipeStats::GnssPoints, "gnss_points"),
    F("eventsFaults", &WipeStats::EventsFaults, "events_faults"),
    F("driverVehicles", &WipeStats::DriverVehicles, "driver_vehicles"),
    F("borderCrossings", &WipeStats::BorderCrossings, "border_crossings"),
    F("loadUnloadOps", &WipeStats::LoadUnloadOps, "load_unload_ops"),
    F("loadTypeEntries", &WipeStats::LoadTypeEntries, "load_type_entries"),
};

}  // namespace base

namespace db {

// ---- JSON -----------------------------------------------------------------------
//
// Texts are written in `charset`; coordinates (doubles) without a fraction
// part are whole numbers ("48", not "48.0"), other coordinates the shortest
// decimal that reads back to the same double; an absent coordinate is 0.

void AppendJsonCoordinate(std::string& out, double v);

// A text, as an element of a list.
inline void AppendJson(std::string& out, const std::string& text, base::JsonCharset charset) {
  base::AppendJsonString(out, text, charset);
}

template <class T>
void AppendJson(std::string& out, const std::vector<T>& rows, base::JsonCharset charset);
template <class T>
void AppendJson(std::string& out, const std::optional<T>& r, base::JsonCharset charset);

// One value of a record's field.
template <class T>
void AppendJsonValue(std::string& out, const T& v, base::JsonCharset charset, bool emptyList = false) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    out.append(buf, r.ptr);
  } else if constexpr (std::is_same_v<T, double>) {
    AppendJsonCoordinate(out, v);
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    AppendJsonCoordinate(out, v.value_or(0));
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::int64_t>>) {
    char separator = '{';
    for (const auto& [key, n] : v) {
      out += separator;
      separator = ',';
      base::AppendJsonString(out, key, charset);
      out += ':';
      AppendJsonValue(out, n, charset);
    }
    out += v.empty() ? "{}" : "}";
  } else if constexpr (base::kIsVector<T>) {
    if (emptyList && v.empty()) {
      out += "[]";
    } else {
      AppendJson(out, v, charset);
    }
  } else {
    AppendJson(out, v, charset);
  }
}

// A described record as an object of its fields.
template <base::Described T>
void AppendJson(std::string& out, const T& r, base::JsonCharset charset) {
  char separator = '{';
  base::ForEachField<T>([&](const auto& field) {
    const auto& value = field.of(r);
    if (!base::IsWritten(field, value)) return;
    // Keys are our own ASCII names and need no escaping.
    out += separator;
    separator = ',';
    out += '"';
    out += field.key;
    out += "\":";
    AppendJsonValue(out, value, charset, field.Has(base::FieldFlag::EmptyList));
  });
  out += separator == '{' ? "{}" : "}";
}


// A list: null when there are no rows.
template <class T>
void AppendJson(std::string& out, const std::vector<T>& rows, base::JsonCharset charset) {
  if (rows.empty()) {
    out += "null";
    return;
  }
  char separator = '[';
  for (const auto& r : rows) {
    out += separator;
    separator = ',';
    AppendJson(out, r, charset);
  }
  out += ']';
}

// An optional record: null when absent.
template <class T>
void AppendJson(std::string& out, const std::optional<T>& r, base::JsonCharset charset) {
  if (r) {
    AppendJson(out, *r, charset);
  } else {
    out += "null";
  }
}

// Room to reserve for a JSON text so that it is written without growing its
// string: enough for most records of the store, a day by its changes.
std::size_t JsonLengthHint(const DailyRecord& r);
template <class T>
std::size_t JsonLengthHint(const T&) {
  return 256;
}
template <class T>
std::size_t JsonLengthHint(const std::vector<T>& rows) {
  std::size_t n = 4;
  for (const auto& r : rows) n += JsonLengthHint(r) + 1;
  return n;
}
template <class T>
std::size_t JsonLengthHint(const std::optional<T>& r) {
  return r ? JsonLengthHint(*r) : 4;
}

// The JSON text of a record, a list or an optional record.
template <class T>
std::string ToJsonText(const T& value, base::JsonCharset charset) {
  std::string out;
  out.reserve(JsonLengthHint(value));
  AppendJson(out, value, charset);
  return out;
}

}  // namespace db
