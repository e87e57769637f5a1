#include "ddd/model.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/json_string.hpp"
#include "base/strings.hpp"

namespace ddd {

namespace {

// One activity change as compact JSON. Every stored day holds some ten of
// them, so the card's writer and the stored form both write it directly.
void appendActivityChange(std::string& out, const ActivityChange& c) {
  // Put together on the stack and appended once: the longest form, with two
  // 20-character numbers, is 114 characters.
  char buf[160];
  char* at = buf;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(c.Driver ? R"({"driver":true)" : R"({"driver":false)");
  put(c.Team ? R"(,"team":true)" : R"(,"team":false)");
  put(c.CardPresent ? R"(,"card_present":true)" : R"(,"card_present":false)");
  put(R"(,"work_type":)");
  at = std::to_chars(at, at + 24, c.WorkType).ptr;
  put(R"(,"minutes":)");
  at = std::to_chars(at, at + 24, c.Minutes).ptr;
  *at++ = '}';
  out.append(buf, at);
}

// A small streaming JSON writer. Compact output has no spaces; pretty output
// puts each member on its own line, two spaces per level, and writes empty
// containers as {} and [].
class Writer {
 public:
  using Sink = std::function<bool(std::string_view)>;

  explicit Writer(JSONStyle style, const Sink* sink = nullptr) : pretty_(style == JSONStyle::Pretty), sink_(sink) {
    if (sink_ != nullptr) out_.reserve(kPiece + kPiece / 4);
  }

  std::string Take() { return std::move(out_); }

  // Hands what is left to the sink; false when the sink refused a piece.
  bool Finish() {
    flush();
    return !failed_;
  }

  void BeginObject() { open('{'); }
  void EndObject() { close('}'); }
  void BeginArray() { open('['); }
  void EndArray() { close(']'); }

  // The name of the next member of the current object.
  void Key(std::string_view name) {
    element();
    // Our own keys: plain ASCII, nothing to escape. Written in one step, as
    // a full card has tens of thousands of them.
    char* at = grow(name.size() + (pretty_ ? 4 : 3));
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    if (pretty_) *at = ' ';
    afterKey_ = true;
  }

  void Bool(bool v) {
    element();
    out_ += v ? "true" : "false";
  }

  void Int(std::int64_t v) {
    element();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // The shortest decimal text that reads back to the same double.
  void Float(double v) {
    element();
    if (!std::isfinite(v)) {  // the model never holds these; JSON has no word for them
      out_ += "null";
      return;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  // A value written by `append` as compact text, when the output is
  // compact; false (nothing written) when it is pretty.
  template <class Append>
  bool Compact(Append&& append) {
    if (pretty_) return false;
    element();
    append(out_);
    return true;
  }

  void Time(base::Time t) {
    element();
    out_ += '"';
    base::AppendRFC3339(out_, t);
    out_ += '"';
  }

  void String(std::string_view s) {
    element();
    for (unsigned char c : s) {
      if (c >= 0x80) {
        // Texts may hold bytes that are not UTF-8 (code page 0). Each such
        // byte becomes its own U+FFFD here, before the common escaping sees
        // the text, as the card's JSON has always been written.
        base::AppendJsonString(out_, base::SanitizeUTF8(s), base::JsonCharset::Utf8);
        return;
      }
    }
    base::AppendJsonString(out_, s, base::JsonCharset::Utf8);
  }

 private:
  // Before every value and every key: the separator from the previous element
  // of the same container, and in pretty output the line break and indent.
  void element() {
    if (sink_ != nullptr && out_.size() >= kPiece) flush();
    if (afterKey_) {  // the value of a member follows its key directly
      afterKey_ = false;
      return;
    }
    if (depth_ > 0) {
      if (counts_[depth_ - 1]++ > 0) out_ += ',';
      newline(depth_);
    }
  }

  void open(char bracket) {
    element();
    out_ += bracket;
    if (depth_ < kMaxDepth) counts_[depth_] = 0;
    ++depth_;
  }

  void close(char bracket) {
    --depth_;
    if (counts_[depth_] > 0) newline(depth_);
    out_ += bracket;
  }

  // Room for `n` more characters at the end of the text (grown
  // geometrically by the string).
  char* grow(std::size_t n) {
    const std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }

  void newline(int level) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(level) * 2, ' ');
  }

  void flush() {
    if (!failed_ && !out_.empty()) failed_ = !(*sink_)(out_);
    out_.clear();  // the capacity stays: the next piece reuses the same memory
  }

  static constexpr int kMaxDepth = 16;  // the model nests 7 levels deep
  static constexpr std::size_t kPiece = 64 * 1024;
  std::string out_;
  bool pretty_;
  const Sink* sink_;
  bool failed_ = false;
  bool afterKey_ = false;
  int depth_ = 0;
  int counts_[kMaxDepth] = {};
};

// ---- one function per record ------------------------------------------------

void write(Writer& w, bool v) { w.Bool(v); }
void write(Writer& w, std::int64_t v) { w.Int(v); }
void write(Writer& w, std::uint16_t v) { w.Int(v); }
void write(Writer& w, double v) { w.Float(v); }
void write(Writer& w, base::Time v) { w.Time(v); }
void write(Writer& w, const std::string& v) { w.String(v); }
void write(Writer& w, const CardIdentification& v);
void write(Writer& w, const CardHolderName& v);
void write(Writer& w, const BirthDate& v);
void write(Writer& w, const DriverCardHolderIdentification& v);
void write(Writer& w, const CardIdent& v);
void write(Writer& w, const ActivityChange& v);
void write(Writer& w, const DecodedDailyRecord& v);
void write(Writer& w, const DriverActivity& v);
void write(Writer& w, const PlaceRecord& v);
void write(Writer& w, const PlaceData& v);
void write(Writer& w, const VehicleRegistration& v);
void write(Writer& w, const VehicleRecord& v);
void write(Writer& w, const VehiclesData& v);
void write(Writer& w, const EventOrFaultRecord& v);
void write(Writer& w, const EventOrFaultBucket& v);
void write(Writer& w, const EventOrFaultData& v);
void write(Writer& w, const GeoCoordinates& v);
void write(Writer& w, const GnssPlaceRecord& v);
void write(Writer& w, const GnssRecord& v);
void write(Writer& w, const GnssData& v);
void write(Writer& w, const BorderCrossingRecord& v);
void write(Writer& w, const BorderCrossingsData& v);
void write(Writer& w, const LoadUnloadRecord& v);
void write(Writer& w, const LoadUnloadData& v);
void write(Writer& w, const LoadTypeEntry& v);
void write(Writer& w, const LoadTypeData& v);
void write(Writer& w, const AuthStatusEntry& v);
void write(Writer& w, const SignatureSummary& v);
void write(Writer& w, const Card& v);

// A member that is always written.
template <class T>
void member(Writer& w, std::string_view key, const T& v) {
  w.Key(key);
  write(w, v);
}

// A reference member left out when absent.
template <class T>
void member(Writer& w, std::string_view key, const std::optional<T>& v) {
  if (v) member(w, key, *v);
}

void write(Writer& w, const CardIdentification& v) {
  w.BeginObject();
  member(w, "card_issuing_member_state", v.CardIssuingMemberState);
  member(w, "card_number", v.CardNumber);
  if (!v.CardIssuingAuthority.empty()) member(w, "card_issuing_authority_name", v.CardIssuingAuthority);
  member(w, "card_issue_date", v.CardIssueDate);
  member(w, "card_validity_begin", v.CardValidityBegin);
  member(w, "card_expiry_date", v.CardExpiryDate);
  w.EndObject();
}

void write(Writer& w, const CardHolderName& v) {
  w.BeginObject();
  member(w, "holder_surname", v.HolderSurname);
  member(w, "holder_first_names", v.HolderFirstNames);
  w.EndObject();
}

void write(Writer& w, const BirthDate& v) {
  w.BeginObject();
  member(w, "year", v.Year);
  member(w, "month", v.Month);
  member(w, "day", v.Day);
  w.EndObject();
}

void write(Writer& w, const DriverCardHolderIdentification& v) {
  w.BeginObject();
  member(w, "card_holder_name", v.CardHolderName);
  member(w, "card_holder_birth_date", v.CardHolderBirthDate);
  if (!v.CardHolderPreferredLanguage.empty()) {
    member(w, "card_holder_preferred_language", v.CardHolderPreferredLanguage);
  }
  w.EndObject();
}

void write(Writer& w, const CardIdent& v) {
  w.BeginObject();
  member(w, "card_identification", v.CardIdentification);
  member(w, "driver_card_holder_identification", v.DriverCardHolderIdentification);
  w.EndObject();
}

void write(Writer& w, const ActivityChange& v) {
  if (w.Compact([&](std::string& out) { appendActivityChange(out, v); })) return;
  w.BeginObject();
  member(w, "driver", v.Driver);
  member(w, "team", v.Team);
  member(w, "card_present", v.CardPresent);
  member(w, "work_type", v.WorkType);
  member(w, "minutes", v.Minutes);
  w.EndObject();
}

template <class T>
void writeList(Writer& w, const std::vector<T>& list) {
  w.BeginArray();
  for (const auto& item : list) write(w, item);
  w.EndArray();
}

// A list key that is always written, [] when empty.
template <class T>
void listMember(Writer& w, std::string_view key, const std::vector<T>& list) {
  w.Key(key);
  writeList(w, list);
}

// A list key left out when the list is empty.
template <class T>
void optionalListMember(Writer& w, std::string_view key, const std::vector<T>& list) {
  if (!list.empty()) listMember(w, key, list);
}

void write(Writer& w, const DecodedDailyRecord& v) {
  w.BeginObject();
  member(w, "activity_record_date", v.ActivityRecordDate);
  member(w, "activity_day_distance", v.ActivityDayDistance);
  listMember(w, "activity_change_info", v.ActivityChangeInfo);
  w.EndObject();
}

void write(Writer& w, const DriverActivity& v) {
  w.BeginObject();
  listMember(w, "decoded_activity_daily_records", v.DecodedActivityDailyRecords);
  w.EndObject();
}

void write(Writer& w, const PlaceRecord& v) {
  w.BeginObject();
  member(w, "entry_time", v.EntryTime);
  member(w, "entry_type_daily_work_period", v.EntryTypeDailyWorkPeriod);
  member(w, "daily_work_period_country", v.DailyWorkPeriodCountry);
  member(w, "daily_work_period_region", v.DailyWorkPeriodRegion);
  member(w, "vehicle_odometer_value", v.VehicleOdometerValue);
  w.EndObject();
}

void write(Writer& w, const PlaceData& v) {
  w.BeginObject();
  listMember(w, "place_records", v.PlaceRecords);
  w.EndObject();
}

void write(Writer& w, const VehicleRegistration& v) {
  w.BeginObject();
  member(w, "vehicle_registration_nation", v.VehicleRegistrationNation);
  member(w, "vehicle_registration_number", v.VehicleRegistrationNumber);
  w.EndObject();
}

void write(Writer& w, const VehicleRecord& v) {
  w.BeginObject();
  member(w, "vehicle_odometer_begin", v.VehicleOdometerBegin);
  member(w, "vehicle_odometer_end", v.VehicleOdometerEnd);
  member(w, "vehicle_first_use", v.VehicleFirstUse);
  member(w, "vehicle_last_use", v.VehicleLastUse);
  member(w, "vehicle_registration", v.VehicleRegistration);
  w.EndObject();
}

void write(Writer& w, const VehiclesData& v) {
  w.BeginObject();
  listMember(w, "card_vehicle_records", v.CardVehicleRecords);
  w.EndObject();
}

void write(Writer& w, const EventOrFaultRecord& v) {
  w.BeginObject();
  if (v.EventType != 0) member(w, "event_type", v.EventType);
  if (v.FaultType != 0) member(w, "fault_type", v.FaultType);
  member(w, "event_begin_time", v.EventBeginTime);
  member(w, "event_end_time", v.EventEndTime);
  member(w, "fault_begin_time", v.FaultBeginTime);
  member(w, "fault_end_time", v.FaultEndTime);
  member(w, "event_vehicle_registration", v.EventVehicleRegistration);
  member(w, "fault_vehicle_registration", v.FaultVehicleRegistration);
  w.EndObject();
}

void write(Writer& w, const EventOrFaultBucket& v) {
  w.BeginObject();
  optionalListMember(w, "card_event_records", v.CardEventRecords);
  optionalListMember(w, "card_fault_records", v.CardFaultRecords);
  w.EndObject();
}

void write(Writer& w, const EventOrFaultData& v) {
  w.BeginObject();
  optionalListMember(w, "card_event_records_array", v.CardEventRecordsArray);
  optionalListMember(w, "card_fault_records_array", v.CardFaultRecordsArray);
  w.EndObject();
}

void write(Writer& w, const GeoCoordinates& v) {
  w.BeginObject();
  member(w, "latitude", v.Latitude);
  member(w, "longitude", v.Longitude);
  w.EndObject();
}

void write(Writer& w, const GnssPlaceRecord& v) {
  w.BeginObject();
  member(w, "geo_coordinates", v.GeoCoordinates);
  w.EndObject();
}

void write(Writer& w, const GnssRecord& v) {
  w.BeginObject();
  member(w, "time_stamp", v.TimeStamp);
  member(w, "gnss_place_record", v.GnssPlaceRecord);
  member(w, "vehicle_odometer_value", v.VehicleOdometerValue);
  w.EndObject();
}

void write(Writer& w, const GnssData& v) {
  w.BeginObject();
  optionalListMember(w, "gnss_accumulated_driving_records", v.GnssAccumulatedDrivingRecords);
  optionalListMember(w, "gnss_auth_accumulated_driving_records", v.GnssAuthAccumulatedDrivingRecords);
  w.EndObject();
}

void write(Writer& w, const BorderCrossingRecord& v) {
  w.BeginObject();
  member(w, "country_left", v.CountryLeft);
  member(w, "country_entered", v.CountryEntered);
  member(w, "time_stamp", v.TimeStamp);
  member(w, "geo_coordinates", v.GeoCoordinates);
  member(w, "authentication_status", v.AuthenticationStatus);
  member(w, "vehicle_odometer_value", v.VehicleOdometerValue);
  w.EndObject();
}

void write(Writer& w, const BorderCrossingsData& v) {
  w.BeginObject();
  optionalListMember(w, "card_border_crossing_records", v.CardBorderCrossingRecords);
  w.EndObject();
}

void write(Writer& w, const LoadUnloadRecord& v) {
  w.BeginObject();
  member(w, "time_stamp", v.TimeStamp);
  member(w, "operation_type", v.OperationType);
  member(w, "geo_coordinates", v.GeoCoordinates);
  member(w, "authentication_status", v.AuthenticationStatus);
  member(w, "vehicle_odometer_value", v.VehicleOdometerValue);
  w.EndObject();
}

void write(Writer& w, const LoadUnloadData& v) {
  w.BeginObject();
  optionalListMember(w, "card_load_unload_records", v.CardLoadUnloadRecords);
  w.EndObject();
}

void write(Writer& w, const LoadTypeEntry& v) {
  w.BeginObject();
  member(w, "time_stamp", v.TimeStamp);
  member(w, "load_type", v.LoadType);
  w.EndObject();
}

void write(Writer& w, const LoadTypeData& v) {
  w.BeginObject();
  optionalListMember(w, "card_load_type_entry_records", v.CardLoadTypeEntryRecords);
  w.EndObject();
}

void write(Writer& w, const AuthStatusEntry& v) {
  w.BeginObject();
  member(w, "time_stamp", v.TimeStamp);
  member(w, "authentication_status", v.AuthenticationStatus);
  w.EndObject();
}

void write(Writer& w, const SignatureSummary& v) {
  w.BeginObject();
  member(w, "chain_valid", v.ChainValid);
  optionalListMember(w, "verified_efs", v.VerifiedEFs);
  optionalListMember(w, "failed_efs", v.FailedEFs);
  optionalListMember(w, "unverifiable_efs", v.UnverifiableEF);
  w.EndObject();
}

void write(Writer& w, const Card& c) {
  w.BeginObject();
  member(w, "card_identification_and_driver_card_holder_identification_1", c.Identification1);
  member(w, "card_identification_and_driver_card_holder_identification_2", c.Identification2);
  member(w, "card_driver_activity_1", c.DriverActivity1);
  member(w, "card_driver_activity_2", c.DriverActivity2);
  member(w, "card_place_daily_work_period_1", c.PlaceDailyWorkPeriod1);
  member(w, "card_place_daily_work_period_2", c.PlaceDailyWorkPeriod2);
  member(w, "card_vehicles_used_1", c.VehiclesUsed1);
  member(w, "card_vehicles_used_2", c.VehiclesUsed2);
  member(w, "card_event_data_1", c.EventData1);
  member(w, "card_event_data_2", c.EventData2);
  member(w, "card_fault_data_1", c.FaultData1);
  member(w, "card_fault_data_2", c.FaultData2);
  member(w, "gnss_accumulated_driving", c.GnssAccumulated);
  member(w, "gnss_auth_accumulated_driving", c.GnssAuthAccumulated);
  member(w, "card_border_crossings", c.BorderCrossings);
  member(w, "card_load_unload_operations", c.LoadUnloadOps);
  member(w, "card_load_type_entries", c.LoadTypeEntries);
  optionalListMember(w, "places_authentication", c.PlacesAuthStatus);
  optionalListMember(w, "gnss_places_authentication", c.GnssPlacesAuthStatus);
  member(w, "card_download", c.CardDownload);
  member(w, "verified", c.Verified);
  member(w, "signature_summary", c.Signature);
  optionalListMember(w, "decode_errors", c.DecodeErrors);
  w.EndObject();
}

}  // namespace

std::string ToJSON(const Card& card, JSONStyle style) {
  Writer w(style);
  write(w, card);
  return w.Take();
}

bool WriteJSON(const Card& card, JSONStyle style, const std::function<bool(std::string_view piece)>& sink) {
  Writer w(style, &sink);
  write(w, card);
  return w.Finish();
}

std::string ToJSON(const std::vector<ActivityChange>& changes) {
  std::string out;
  out.reserve(2 + changes.size() * 80);
  out += '[';
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out += ',';
    appendActivityChange(out, changes[i]);
  }
  out += ']';
  return out;
}

}  // namespace ddd
