// The records the store hands to the page, with their JSON texts.
//
// Key order is the order of the fields below. A text marked "omitted when
// empty" leaves its key out of the JSON object when the text is empty; every
// other key is always written. A list with no rows is written as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
  // The card's expiry, for the list's warning; a profile writes it among its own dates.
  std::string CardExpiryDate;  // omitted when empty
};

// One driver's details: the summary's keys first, then three dates (the
// third, CardExpiryDate, is the summary's).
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
  double Latitude = 0;
  double Longitude = 0;
  std::string AuthenticationStatus;  // omitted when empty
  std::int64_t Odometer = 0;
};

// One cargo operation.
struct LoadUnloadOp {
  std::string OperationAt;
  std::string OperationType;
  double Latitude = 0;
  double Longitude = 0;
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

// Appends a record's JSON text to `out`. Texts are written in `charset`;
// coordinates without a fraction part are whole numbers ("48", not "48.0"),
// other coordinates the shortest decimal that reads back to the same double.
void AppendJson(std::string& out, const DriverSummary& r, base::JsonCharset charset);
void AppendJson(std::string& out, const DriverProfile& r, base::JsonCharset charset);
void AppendJson(std::string& out, const ImportInfo& r, base::JsonCharset charset);
void AppendJson(std::string& out, const ActivityChange& r, base::JsonCharset charset);
void AppendJson(std::string& out, const DailyRecord& r, base::JsonCharset charset);
void AppendJson(std::string& out, const PlaceRecord& r, base::JsonCharset charset);
void AppendJson(std::string& out, const GnssPoint& r, base::JsonCharset charset);
void AppendJson(std::string& out, const BorderCrossing& r, base::JsonCharset charset);
void AppendJson(std::string& out, const LoadUnloadOp& r, base::JsonCharset charset);
void AppendJson(std::string& out, const LoadTypeEntry& r, base::JsonCharset charset);
void AppendJson(std::string& out, const CardEvent& r, base::JsonCharset charset);
void AppendJson(std::string& out, const DriverVehicle& r, base::JsonCharset charset);
void AppendJson(std::string& out, const ImportResult& r, base::JsonCharset charset);
void AppendJson(std::string& out, const WipeStats& r, base::JsonCharset charset);

// A text, as an element of a list.
inline void AppendJson(std::string& out, const std::string& text, base::JsonCharset charset) {
  base::AppendJsonString(out, text, charset);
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
