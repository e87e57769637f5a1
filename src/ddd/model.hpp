// The decoded card model: what ParseCard gives and the importer walks.
//
// Everything here owns its data; nothing refers back into the file's bytes.
// Field names and order follow the card's own data dictionary; the JSON form
// (ToJSON) writes them with the lower snake case keys given beside each field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fields.hpp"
#include "base/timefmt.hpp"
#include "ddd/json_writer.hpp"

namespace ddd {

using base::Time;

// ---- identification -------------------------------------------------------

struct CardIdentification {
  std::int64_t CardIssuingMemberState = 0;  // card_issuing_member_state
  std::string CardNumber;                   // card_number
  std::string CardIssuingAuthority;         // card_issuing_authority_name (omitted if empty)
  Time CardIssueDate = base::kZeroTime;     // card_issue_date
  Time CardValidityBegin = base::kZeroTime; // card_validity_begin
  Time CardExpiryDate = base::kZeroTime;    // card_expiry_date
};

struct CardHolderName {
  std::string HolderSurname;     // holder_surname
  std::string HolderFirstNames;  // holder_first_names
};

struct BirthDate {
  std::int64_t Year = 0;   // year
  std::int64_t Month = 0;  // month
  std::int64_t Day = 0;    // day
};

struct DriverCardHolderIdentification {
  std::optional<ddd::CardHolderName> CardHolderName;  // card_holder_name (omitted if absent)
  std::optional<BirthDate> CardHolderBirthDate;       // card_holder_birth_date (omitted if absent)
  std::string CardHolderPreferredLanguage;            // card_holder_preferred_language (omitted if empty)
};

struct CardIdent {
  std::optional<ddd::CardIdentification> CardIdentification;  // card_identification
  std::optional<ddd::DriverCardHolderIdentification>
      DriverCardHolderIdentification;  // driver_card_holder_identification
};

// ---- driver activity ------------------------------------------------------

struct ActivityChange {
  bool Driver = false;         // driver: driver slot (false: co-driver slot)
  bool Team = false;           // team: crew
  bool CardPresent = false;    // card_present: card inserted
  std::int64_t WorkType = 0;   // work_type: 0 rest, 1 available, 2 work, 3 driving
  std::int64_t Minutes = 0;    // minutes: minute of the day the activity starts, 0..2047
};

struct DecodedDailyRecord {
  Time ActivityRecordDate = base::kZeroTime;       // activity_record_date
  std::int64_t ActivityDayDistance = 0;            // activity_day_distance (km)
  std::vector<ActivityChange> ActivityChangeInfo;  // activity_change_info (always an array)
};

struct DriverActivity {
  std::vector<DecodedDailyRecord> DecodedActivityDailyRecords;  // decoded_activity_daily_records
};

// ---- places ---------------------------------------------------------------

struct PlaceRecord {
  Time EntryTime = base::kZeroTime;          // entry_time
  std::int64_t EntryTypeDailyWorkPeriod = 0; // entry_type_daily_work_period
  std::int64_t DailyWorkPeriodCountry = 0;   // daily_work_period_country
  std::int64_t DailyWorkPeriodRegion = 0;    // daily_work_period_region
  std::int64_t VehicleOdometerValue = 0;     // vehicle_odometer_value (km)
};

struct PlaceData {
  std::vector<PlaceRecord> PlaceRecords;  // place_records (always an array)
};

// ---- vehicles -------------------------------------------------------------

struct VehicleRegistration {
  std::int64_t VehicleRegistrationNation = 0;  // vehicle_registration_nation
  std::string VehicleRegistrationNumber;       // vehicle_registration_number
};

struct VehicleRecord {
  std::int64_t VehicleOdometerBegin = 0;   // vehicle_odometer_begin (km)
  std::int64_t VehicleOdometerEnd = 0;     // vehicle_odometer_end (km)
  Time VehicleFirstUse = base::kZeroTime;  // vehicle_first_use
  Time VehicleLastUse = base::kZeroTime;   // vehicle_last_use
  std::optional<ddd::VehicleRegistration> VehicleRegistration;  // vehicle_registration (omitted if absent)
};

struct VehiclesData {
  std::vector<VehicleRecord> CardVehicleRecords;  // card_vehicle_records (always an array)
};

// ---- events and faults ----------------------------------------------------

// One record is either an event (Event* fields) or a fault (Fault* fields);
// the other half stays 0, the zero time or absent.
struct EventOrFaultRecord {
  std::int64_t EventType = 0;              // event_type (omitted if 0)
  std::int64_t FaultType = 0;              // fault_type (omitted if 0)
  Time EventBeginTime = base::kZeroTime;   // event_begin_time
  Time EventEndTime = base::kZeroTime;     // event_end_time
  Time FaultBeginTime = base::kZeroTime;   // fault_begin_time
  Time FaultEndTime = base::kZeroTime;     // fault_end_time
  std::optional<VehicleRegistration> EventVehicleRegistration;  // event_vehicle_registration
  std::optional<VehicleRegistration> FaultVehicleRegistration;  // fault_vehicle_registration
};

struct EventOrFaultBucket {
  std::vector<EventOrFaultRecord> CardEventRecords;  // card_event_records (omitted if empty)
  std::vector<EventOrFaultRecord> CardFaultRecords;  // card_fault_records (omitted if empty)
};

// Only one of the two arrays is filled, and it holds exactly one bucket.
struct EventOrFaultData {
  std::vector<EventOrFaultBucket> CardEventRecordsArray;  // card_event_records_array (omitted if empty)
  std::vector<EventOrFaultBucket> CardFaultRecordsArray;  // card_fault_records_array (omitted if empty)
};

// ---- GNSS and generation-2 version-2 records ------------------------------

struct GeoCoordinates {
  double Latitude = 0;   // latitude, degrees
  double Longitude = 0;  // longitude, degrees
};

struct GnssPlaceRecord {
  std::optional<ddd::GeoCoordinates> GeoCoordinates;  // geo_coordinates (omitted if absent)
};

struct GnssRecord {
  Time TimeStamp = base::kZeroTime;                     // time_stamp
  std::optional<ddd::GnssPlaceRecord> GnssPlaceRecord;  // gnss_place_record (omitted if absent)
  std::int64_t VehicleOdometerValue = 0;                // vehicle_odometer_value
};

struct GnssData {
  std::vector<GnssRecord> GnssAccumulatedDrivingRecords;      // gnss_accumulated_driving_records (omitted if empty)
  std::vector<GnssRecord> GnssAuthAccumulatedDrivingRecords;  // gnss_auth_accumulated_driving_records (never filled)
};

struct BorderCrossingRecord {
  std::int64_t CountryLeft = 0;                       // country_left
  std::int64_t CountryEntered = 0;                    // country_entered
  Time TimeStamp = base::kZeroTime;                   // time_stamp
  std::optional<ddd::GeoCoordinates> GeoCoordinates;  // geo_coordinates (omitted if absent)
  std::string AuthenticationStatus;                   // authentication_status
  std::int64_t VehicleOdometerValue = 0;              // vehicle_odometer_value
};

struct BorderCrossingsData {
  std::vector<BorderCrossingRecord> CardBorderCrossingRecords;  // card_border_crossing_records (omitted if empty)
};

struct LoadUnloadRecord {
  Time TimeStamp = base::kZeroTime;                   // time_stamp
  std::string OperationType;                          // operation_type: "load", "unload", "simultaneous", "unknown"
  std::optional<ddd::GeoCoordinates> GeoCoordinates;  // geo_coordinates (omitted if absent)
  std::string AuthenticationStatus;                   // authentication_status
  std::int64_t VehicleOdometerValue = 0;              // vehicle_odometer_value
};

struct LoadUnloadData {
  std::vector<LoadUnloadRecord> CardLoadUnloadRecords;  // card_load_unload_records (omitted if empty)
};

struct LoadTypeEntry {
  Time TimeStamp = base::kZeroTime;  // time_stamp
  std::string LoadType;              // load_type: "undefined", "goods", "passengers", "unknown"
};

struct LoadTypeData {
  std::vector<LoadTypeEntry> CardLoadTypeEntryRecords;  // card_load_type_entry_records (omitted if empty)
};

struct AuthStatusEntry {
  Time TimeStamp = base::kZeroTime;  // time_stamp
  std::string AuthenticationStatus;  // authentication_status: "authenticated", "not_authenticated", "unknown"
};

// ---- signatures: what the verifier found ----------------------------------

struct SignatureSummary {
  bool ChainValid = false;                  // chain_valid
  std::vector<std::uint16_t> VerifiedEFs;   // verified_efs (omitted if empty)
  std::vector<std::uint16_t> FailedEFs;     // failed_efs (omitted if empty)
  std::vector<std::uint16_t> UnverifiableEF;  // unverifiable_efs (omitted if empty)
};

// ---- the card ---------------------------------------------------------------

// Fields ending in 1 come from generation-1 elements, those ending in 2 from
// generation-2 elements; the rest are filled by either generation.
struct Card {
  std::optional<CardIdent> Identification1;  // card_identification_and_driver_card_holder_identification_1
  std::optional<CardIdent> Identification2;  // card_identification_and_driver_card_holder_identification_2
  std::optional<DriverActivity> DriverActivity1;     // card_driver_activity_1
  std::optional<DriverActivity> DriverActivity2;     // card_driver_activity_2
  std::optional<PlaceData> PlaceDailyWorkPeriod1;    // card_place_daily_work_period_1
  std::optional<PlaceData> PlaceDailyWorkPeriod2;    // card_place_daily_work_period_2
  std::optional<VehiclesData> VehiclesUsed1;         // card_vehicles_used_1
  std::optional<VehiclesData> VehiclesUsed2;         // card_vehicles_used_2
  std::optional<EventOrFaultData> EventData1;        // card_event_data_1
  std::optional<EventOrFaultData> EventData2;        // card_event_data_2
  std::optional<EventOrFaultData> FaultData1;        // card_fault_data_1
  std::optional<EventOrFaultData> FaultData2;        // card_fault_data_2
  std::optional<GnssData> GnssAccumulated;           // gnss_accumulated_driving
  std::optional<GnssData> GnssAuthAccumulated;       // gnss_auth_accumulated_driving (never filled)
  std::optional<BorderCrossingsData> BorderCrossings;  // card_border_crossings
  std::optional<LoadUnloadData> LoadUnloadOps;       // card_load_unload_operations
  std::optional<LoadTypeData> LoadTypeEntries;       // card_load_type_entries
  std::vector<AuthStatusEntry> PlacesAuthStatus;     // places_authentication (omitted if empty)
  std::vector<AuthStatusEntry> GnssPlacesAuthStatus; // gnss_places_authentication (omitted if empty)
  std::optional<base::Time> CardDownload;            // card_download: last download of the card's data
  bool Verified = false;                             // verified: the whole file is authentic
  SignatureSummary Signature;                        // signature_summary
  std::vector<std::string> DecodeErrors;             // decode_errors (omitted if empty)
};

// ---- JSON form ----------------------------------------------------------------

// The card as JSON text: keys in field order, empty optional keys left out,
// times as RFC 3339 in UTC ending in Z, floats in their shortest round-trip
// form. Invalid UTF-8 in texts is written as U+FFFD; this never fails.
std::string ToJSON(const Card& card, JSONStyle style = JSONStyle::Compact);

// The same text handed to `sink` in pieces of some tens of kilobytes, so a
// full card's megabyte of text is never held whole. A false from `sink` stops
// the writing, and the result is then false.
bool WriteJSON(const Card& card, JSONStyle style, const std::function<bool(std::string_view piece)>& sink);

// One day's activity changes as a compact JSON list, the form the store keeps:
// [{"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":828}, ...]
std::string ToJSON(const std::vector<ActivityChange>& changes);

// One activity change as compact JSON. Every stored day holds some ten of
// them, so the card's writer and the stored form both write it directly.
void AppendCompactJson(std::string& out, const ActivityChange& c);

}  // namespace ddd

// ---- the descriptions: JSON keys, in the order they are written --------------

namespace base {

template <>
inline constexpr auto kFields<ddd::CardIdentification> = std::tuple{
    F("card_issuing_member_state", &ddd::CardIdentification::CardIssuingMemberState),
    F("card_number", &ddd::CardIdentification::CardNumber),
    FOpt("card_issuing_authority_name", &ddd::CardIdentification::CardIssuingAuthority),
    F("card_issue_date", &ddd::CardIdentification::CardIssueDate),
    F("card_validity_begin", &ddd::CardIdentification::CardValidityBegin),
    F("card_expiry_date", &ddd::CardIdentification::CardExpiryDate)};

template <>
inline constexpr auto kFields<ddd::CardHolderName> = std::tuple{
    F("holder_surname", &ddd::CardHolderName::HolderSurname),
    F("holder_first_names", &ddd::CardHolderName::HolderFirstNames)};

template <>
inline constexpr auto kFields<ddd::BirthDate> = std::tuple{
    F("year", &ddd::BirthDate::Year), F("month", &ddd::BirthDate::Month), F("day", &ddd::BirthDate::Day)};

template <>
inline constexpr auto kFields<ddd::DriverCardHolderIdentification> = std::tuple{
    FOpt("card_holder_name", &ddd::DriverCardHolderIdentification::CardHolderName),
    FOpt("card_holder_birth_date", &ddd::DriverCardHolderIdentification::CardHolderBirthDate),
    FOpt("card_holder_preferred_language", &ddd::DriverCardHolderIdentification::CardHolderPreferredLanguage)};

template <>
inline constexpr auto kFields<ddd::CardIdent> = std::tuple{
    FOpt("card_identification", &ddd::CardIdent::CardIdentification),
    FOpt("driver_card_holder_identification", &ddd::CardIdent::DriverCardHolderIdentification)};

template <>
inline constexpr auto kFields<ddd::ActivityChange> = std::tuple{
    F("driver", &ddd::ActivityChange::Driver), F("team", &ddd::ActivityChange::Team),
    F("card_present", &ddd::ActivityChange::CardPresent), F("work_type", &ddd::ActivityChange::WorkType),
    F("minutes", &ddd::ActivityChange::Minutes)};

template <>
inline constexpr auto kFields<ddd::DecodedDailyRecord> = std::tuple{
    F("activity_record_date", &ddd::DecodedDailyRecord::ActivityRecordDate),
    F("activity_day_distance", &ddd::DecodedDailyRecord::ActivityDayDistance),
    F("activity_change_info", &ddd::DecodedDailyRecord::ActivityChangeInfo)};

template <>
inline constexpr auto kFields<ddd::DriverActivity> = std::tuple{
    F("decoded_activity_daily_records", &ddd::DriverActivity::DecodedActivityDailyRecords)};

template <>
inline constexpr auto kFields<ddd::PlaceRecord> = std::tuple{
    F("entry_time", &ddd::PlaceRecord::EntryTime),
    F("entry_type_daily_work_period", &ddd::PlaceRecord::EntryTypeDailyWorkPeriod),
    F("daily_work_period_country", &ddd::PlaceRecord::DailyWorkPeriodCountry),
    F("daily_work_period_region", &ddd::PlaceRecord::DailyWorkPeriodRegion),
    F("vehicle_odometer_value", &ddd::PlaceRecord::VehicleOdometerValue)};

template <>
inline constexpr auto kFields<ddd::PlaceData> = std::tuple{F("place_records", &ddd::PlaceData::PlaceRecords)};

template <>
inline constexpr auto kFields<ddd::VehicleRegistration> = std::tuple{
    F("vehicle_registration_nation", &ddd::VehicleRegistration::VehicleRegistrationNation),
    F("vehicle_registration_number", &ddd::VehicleRegistration::VehicleRegistrationNumber)};

template <>
inline constexpr auto kFields<ddd::VehicleRecord> = std::tuple{
    F("vehicle_odometer_begin", &ddd::VehicleRecord::VehicleOdometerBegin),
    F("vehicle_odometer_end", &ddd::VehicleRecord::VehicleOdometerEnd),
    F("vehicle_first_use", &ddd::VehicleRecord::VehicleFirstUse),
    F("vehicle_last_use", &ddd::VehicleRecord::VehicleLastUse),
    FOpt("vehicle_registration", &ddd::VehicleRecord::VehicleRegistration)};

template <>
inline constexpr auto kFields<ddd::VehiclesData> = std::tuple{
    F("card_vehicle_records", &ddd::VehiclesData::CardVehicleRecords)};

template <>
inline constexpr auto kFields<ddd::EventOrFaultRecord> = std::tuple{
    FOpt("event_type", &ddd::EventOrFaultRecord::EventType),
    FOpt("fault_type", &ddd::EventOrFaultRecord::FaultType),
    F("event_begin_time", &ddd::EventOrFaultRecord::EventBeginTime),
    F("event_end_time", &ddd::EventOrFaultRecord::EventEndTime),
    F("fault_begin_time", &ddd::EventOrFaultRecord::FaultBeginTime),
    F("fault_end_time", &ddd::EventOrFaultRecord::FaultEndTime),
    FOpt("event_vehicle_registration", &ddd::EventOrFaultRecord::EventVehicleRegistration),
    FOpt("fault_vehicle_registration", &ddd::EventOrFaultRecord::FaultVehicleRegistration)};

template <>
inline constexpr auto kFields<ddd::EventOrFaultBucket> = std::tuple{
    FOpt("card_event_records", &ddd::EventOrFaultBucket::CardEventRecords),
    FOpt("card_fault_records", &ddd::EventOrFaultBucket::CardFaultRecords)};

template <>
inline constexpr auto kFields<ddd::EventOrFaultData> = std::tuple{
    FOpt("card_event_records_array", &ddd::EventOrFaultData::CardEventRecordsArray),
    FOpt("card_fault_records_array", &ddd::EventOrFaultData::CardFaultRecordsArray)};

template <>
inline constexpr auto kFields<ddd::GeoCoordinates> = std::tuple{
    F("latitude", &ddd::GeoCoordinates::Latitude), F("longitude", &ddd::GeoCoordinates::Longitude)};

template <>
inline constexpr auto kFields<ddd::GnssPlaceRecord> = std::tuple{
    FOpt("geo_coordinates", &ddd::GnssPlaceRecord::GeoCoordinates)};

template <>
inline constexpr auto kFields<ddd::GnssRecord> = std::tuple{
    F("time_stamp", &ddd::GnssRecord::TimeStamp), FOpt("gnss_place_record", &ddd::GnssRecord::GnssPlaceRecord),
    F("vehicle_odometer_value", &ddd::GnssRecord::VehicleOdometerValue)};

template <>
inline constexpr auto kFields<ddd::GnssData> = std::tuple{
    FOpt("gnss_accumulated_driving_records", &ddd::GnssData::GnssAccumulatedDrivingRecords),
    FOpt("gnss_auth_accumulated_driving_records", &ddd::GnssData::GnssAuthAccumulatedDrivingRecords)};

template <>
inline constexpr auto kFields<ddd::BorderCrossingRecord> = std::tuple{
    F("country_left", &ddd::BorderCrossingRecord::CountryLeft),
    F("country_entered", &ddd::BorderCrossingRecord::CountryEntered),
    F("time_stamp", &ddd::BorderCrossingRecord::TimeStamp),
    FOpt("geo_coordinates", &ddd::BorderCrossingRecord::GeoCoordinates),
    F("authentication_status", &ddd::BorderCrossingRecord::AuthenticationStatus),
    F("vehicle_odometer_value", &ddd::BorderCrossingRecord::VehicleOdometerValue)};

template <>
inline constexpr auto kFields<ddd::BorderCrossingsData> = std::tuple{
    FOpt("card_border_crossing_records", &ddd::BorderCrossingsData::CardBorderCrossingRecords)};

template <>
inline constexpr auto kFields<ddd::LoadUnloadRecord> = std::tuple{
    F("time_stamp", &ddd::LoadUnloadRecord::TimeStamp), F("operation_type", &ddd::LoadUnloadRecord::OperationType),
    FOpt("geo_coordinates", &ddd::LoadUnloadRecord::GeoCoordinates),
    F("authentication_status", &ddd::LoadUnloadRecord::AuthenticationStatus),
    F("vehicle_odometer_value", &ddd::LoadUnloadRecord::VehicleOdometerValue)};

template <>
inline constexpr auto kFields<ddd::LoadUnloadData> = std::tuple{
    FOpt("card_load_unload_records", &ddd::LoadUnloadData::CardLoadUnloadRecords)};

template <>
inline constexpr auto kFields<ddd::LoadTypeEntry> = std::tuple{
    F("time_stamp", &ddd::LoadTypeEntry::TimeStamp), F("load_type", &ddd::LoadTypeEntry::LoadType)};

template <>
inline constexpr auto kFields<ddd::LoadTypeData> = std::tuple{
    FOpt("card_load_type_entry_records", &ddd::LoadTypeData::CardLoadTypeEntryRecords)};

template <>
inline constexpr auto kFields<ddd::AuthStatusEntry> = std::tuple{
    F("time_stamp", &ddd::AuthStatusEntry::TimeStamp),
    F("authentication_status", &ddd::AuthStatusEntry::AuthenticationStatus)};

template <>
inline constexpr auto kFields<ddd::SignatureSummary> = std::tuple{
    F("chain_valid", &ddd::SignatureSummary::ChainValid), FOpt("verified_efs", &ddd::SignatureSummary::VerifiedEFs),
    FOpt("failed_efs", &ddd::SignatureSummary::FailedEFs),
    FOpt("unverifiable_efs", &ddd::SignatureSummary::UnverifiableEF)};

template <>
inline constexpr auto kFields<ddd::Card> = std::tuple{
    FOpt("card_identification_and_driver_card_holder_identification_1", &ddd::Card::Identification1),
    FOpt("card_identification_and_driver_card_holder_identification_2", &ddd::Card::Identification2),
    FOpt("card_driver_activity_1", &ddd::Card::DriverActivity1),
    FOpt("card_driver_activity_2", &ddd::Card::DriverActivity2),
    FOpt("card_place_daily_work_period_1", &ddd::Card::PlaceDailyWorkPeriod1),
    FOpt("card_place_daily_work_period_2", &ddd::Card::PlaceDailyWorkPeriod2),
    FOpt("card_vehicles_used_1", &ddd::Card::VehiclesUsed1),
    FOpt("card_vehicles_used_2", &ddd::Card::VehiclesUsed2),
    FOpt("card_event_data_1", &ddd::Card::EventData1),
    FOpt("card_event_data_2", &ddd::Card::EventData2),
    FOpt("card_fault_data_1", &ddd::Card::FaultData1),
    FOpt("card_fault_data_2", &ddd::Card::FaultData2),
    FOpt("gnss_accumulated_driving", &ddd::Card::GnssAccumulated),
    FOpt("gnss_auth_accumulated_driving", &ddd::Card::GnssAuthAccumulated),
    FOpt("card_border_crossings", &ddd::Card::BorderCrossings),
    FOpt("card_load_unload_operations", &ddd::Card::LoadUnloadOps),
    FOpt("card_load_type_entries", &ddd::Card::LoadTypeEntries),
    FOpt("places_authentication", &ddd::Card::PlacesAuthStatus),
    FOpt("gnss_places_authentication", &ddd::Card::GnssPlacesAuthStatus),
    FOpt("card_download", &ddd::Card::CardDownload),
    F("verified", &ddd::Card::Verified),
    F("signature_summary", &ddd::Card::Signature),
    FOpt("decode_errors", &ddd::Card::DecodeErrors)};

}  // namespace base
