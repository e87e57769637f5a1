#include "store/records.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

namespace db {

namespace {

void appendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// One record's object, member after member, written into the text as it
// goes. Keys are our own ASCII names and need no escaping.
class Object {
 public:
  Object(std::string& out, base::JsonCharset charset) : out_(out), charset_(charset) {}

  Object& Text(std::string_view key, const std::string& v) {
    name(key);
    base::AppendJsonString(out_, v, charset_);
    return *this;
  }

  Object& Texts(std::string_view key, const std::vector<std::string>& v) {
    name(key);
    char separator = '[';
    for (const auto& text : v) {
      out_ += separator;
      separator = ',';
      base::AppendJsonString(out_, text, charset_);
    }
    out_ += v.empty() ? "[]" : "]";
    return *this;
  }

  Object& TextIfNotEmpty(std::string_view key, const std::string& v) {
    return v.empty() ? *this : Text(key, v);
  }

  Object& Int(std::string_view key, std::int64_t v) {
    name(key);
    appendInt(out_, v);
    return *this;
  }

  Object& IntIfNotZero(std::string_view key, std::int64_t v) { return v == 0 ? *this : Int(key, v); }

  Object& Bool(std::string_view key, bool v) {
    name(key);
    out_ += v ? "true" : "false";
    return *this;
  }

  // A coordinate as the page reads it: whole degrees without a fraction part
  // ("48", not "48.0"), anything else in the shortest form that reads back,
  // spelled as nlohmann::json spells doubles.
  Object& Coordinate(std::string_view key, double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return Int(key, static_cast<std::int64_t>(v));
    name(key);
    if (!std::isfinite(v)) {
      out_ += "null";
      return *this;
    }
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
    return *this;
  }

  // A member whose key is data rather than one of our names.
  Object& IntUnder(const std::string& key, std::int64_t v) {
    out_ += members_++ == 0 ? '{' : ',';
    base::AppendJsonString(out_, key, charset_);
    out_ += ':';
    appendInt(out_, v);
    return *this;
  }

  // Starts the value of `key`, for a value written by someone else.
  std::string& Member(std::string_view key) {
    name(key);
    return out_;
  }

  void End() { out_ += members_ == 0 ? "{}" : "}"; }

 private:
  void name(std::string_view key) {
    out_ += members_++ == 0 ? '{' : ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  base::JsonCharset charset_;
  int members_ = 0;
};

void putSummary(Object& o, const DriverSummary& r) {
  o.Text("cardNumber", r.CardNumber)
      .TextIfNotEmpty("surname", r.Surname)
      .TextIfNotEmpty("firstNames", r.FirstNames)
      .Int("issuingState", r.IssuingState)
      .Text("firstSeenAt", r.FirstSeenAt)
      .Text("lastSeenAt", r.LastSeenAt)
      .Int("importCount", r.ImportCount)
      .Int("dailyRecordCount", r.DailyRecordCount)
      .TextIfNotEmpty("firstDate", r.FirstDate)
      .TextIfNotEmpty("lastDate", r.LastDate)
      .TextIfNotEmpty("lastDownload", r.LastDownload)
      .TextIfNotEmpty("nextDue", r.NextDue)
      .IntIfNotZero("unauthenticImports", r.UnauthenticImports);
}

}  // namespace

void AppendJson(std::string& out, const DriverSummary& r, base::JsonCharset charset) {
  Object o(out, charset);
  putSummary(o, r);
  o.TextIfNotEmpty("cardExpiryDate", r.CardExpiryDate).End();
}

void AppendJson(std::string& out, const DriverProfile& r, base::JsonCharset charset) {
  Object o(out, charset);
  putSummary(o, r);
  o.TextIfNotEmpty("birthDate", r.BirthDate)
      .TextIfNotEmpty("cardIssueDate", r.CardIssueDate)
      .TextIfNotEmpty("cardExpiryDate", r.CardExpiryDate)
      .End();
}

void AppendJson(std::string& out, const ImportInfo& r, base::JsonCharset charset) {
  Object(out, charset)
      .Int("id", r.ID)
      .Text("filename", r.Filename)
      .Text("fileType", r.FileType)
      .Text("fileSha256", r.FileSHA256)
      .Text("importedAt", r.ImportedAt)
      .Int("sizeBytes", r.SizeBytes)
      .TextIfNotEmpty("cardDownloadAt", r.CardDownloadAt)
      .TextIfNotEmpty("authenticity", r.Authenticity)
      .End();
}

void AppendJson(std::string& out, const ActivityChange& r, base::JsonCharset charset) {
  Object(out, charset)
      .Bool("driver", r.Driver)
      .Bool("team", r.Team)
      .Bool("card_present", r.CardPresent)
      .Int("work_type", r.WorkType)
      .Int("minutes", r.Minutes)
      .End();
}

void AppendJson(std::string& out, const DailyRecord& r, base::JsonCharset charset) {
  Object o(out, charset);
  o.Text("activity_record_date", r.ActivityRecordDate).Int("activity_day_distance", r.ActivityDayDistance);
  std::string& changes = o.Member("activity_change_info");
  if (r.ActivityChangeInfo.empty()) {
    changes += "[]";  // a day without changes is still a list
  } else {
    AppendJson(changes, r.ActivityChangeInfo, charset);
  }
  o.End();
}

std::size_t JsonLengthHint(const DailyRecord& r) { return 128 + 80 * r.ActivityChangeInfo.size(); }

void AppendJson(std::string& out, const PlaceRecord& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("entry_time", r.EntryTime)
      .Int("entry_type_daily_work_period", r.EntryTypeDailyWorkPeriod)
      .Int("daily_work_period_country", r.DailyWorkPeriodCountry)
      .Int("daily_work_period_region", r.DailyWorkPeriodRegion)
      .Int("vehicle_odometer_value", r.VehicleOdometerValue)
      .TextIfNotEmpty("authentication_status", r.AuthenticationStatus)
      .End();
}

void AppendJson(std::string& out, const GnssPoint& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("timestamp", r.Timestamp)
      .Coordinate("latitude", r.Latitude)
      .Coordinate("longitude", r.Longitude)
      .Int("odometer", r.Odometer)
      .TextIfNotEmpty("authenticationStatus", r.AuthenticationStatus)
      .End();
}

void AppendJson(std::string& out, const BorderCrossing& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("crossedAt", r.CrossedAt)
      .Int("countryLeft", r.CountryLeft)
      .Int("countryEntered", r.CountryEntered)
      .Coordinate("latitude", r.Latitude)
      .Coordinate("longitude", r.Longitude)
      .TextIfNotEmpty("authenticationStatus", r.AuthenticationStatus)
      .Int("odometer", r.Odometer)
      .End();
}

void AppendJson(std::string& out, const LoadUnloadOp& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("operationAt", r.OperationAt)
      .Text("operationType", r.OperationType)
      .Coordinate("latitude", r.Latitude)
      .Coordinate("longitude", r.Longitude)
      .TextIfNotEmpty("authenticationStatus", r.AuthenticationStatus)
      .Int("odometer", r.Odometer)
      .End();
}

void AppendJson(std::string& out, const LoadTypeEntry& r, base::JsonCharset charset) {
  Object(out, charset).Text("enteredAt", r.EnteredAt).Text("loadType", r.LoadType).End();
}

void AppendJson(std::string& out, const CardEvent& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("kind", r.Kind)
      .Int("type", r.Type)
      .Text("begin", r.Begin)
      .Text("end", r.End)
      .Text("vehicleRegistration", r.VehicleRegistration)
      .Int("vehicleNation", r.VehicleNation)
      .End();
}

void AppendJson(std::string& out, const DriverVehicle& r, base::JsonCharset charset) {
  Object(out, charset)
      .Text("firstUse", r.FirstUse)
      .Text("lastUse", r.LastUse)
      .Text("registration", r.Registration)
      .Int("nation", r.Nation)
      .Int("odoBegin", r.OdoBegin)
      .Int("odoEnd", r.OdoEnd)
      .End();
}

void AppendJson(std::string& out, const ImportResult& r, base::JsonCharset charset) {
  Object o(out, charset);
  o.Int("importId", r.ImportID)
      .Text("fileType", r.FileType)
      .TextIfNotEmpty("driverCardNumber", r.DriverCardNumber)
      .Bool("alreadyImported", r.AlreadyImported)
      .Text("filename", r.Filename);
  // A std::map gives the table names in byte order.
  Object counts(o.Member("counts"), charset);
  for (const auto& [table, n] : r.Counts) counts.IntUnder(table, n);
  counts.End();
  if (!r.Warnings.empty()) o.Texts("warnings", r.Warnings);
  o.Text("authenticity", r.Authenticity);
  o.End();
}

void AppendJson(std::string& out, const WipeStats& r, base::JsonCharset charset) {
  Object(out, charset)
      .Int("drivers", r.Drivers)
      .Int("vehicles", r.Vehicles)
      .Int("imports", r.Imports)
      .Int("dailyRecords", r.DailyRecords)
      .Int("placeRecords", r.PlaceRecords)
      .Int("gnssPoints", r.GnssPoints)
      .Int("eventsFaults", r.EventsFaults)
      .Int("driverVehicles", r.DriverVehicles)
      .Int("borderCrossings", r.BorderCrossings)
      .Int("loadUnloadOps", r.LoadUnloadOps)
      .Int("loadTypeEntries", r.LoadTypeEntries)
      .End();
}

}  // namespace db
