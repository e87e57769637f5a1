// The decoded vehicle-unit download: what ReadVehicleUnit gives.
//
// Everything here owns its data. Each record is described once below its
// definition (base/fields.hpp) and written as JSON by ddd::json. Times that a
// unit leaves unset (zero or all FF) are absent and written as null; a key
// that a record has only in some generations is an OnlyIn<T>, left out of
// the JSON for the others.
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

namespace ddd::vu {

using base::Time;
using OptTime = std::optional<Time>;      // null when the unit left it unset
using Km = std::optional<std::int64_t>;  // km; null when not set (FFFFFF)
using Degrees = std::optional<double>;    // null when the position is unknown

// A value the record has only in some generations: absent, its key is left
// out; present, it is written (as null when it holds an absent value).
template <class T>
using OnlyIn = std::optional<T>;

// ---- the file's blocks ------------------------------------------------------

struct Block {
  std::optional<std::int64_t> Trep;  // trep: the transfer type; null for bytes that start no block
  std::int64_t Offset = 0;           // offset: of the 0x76 byte
  std::int64_t Length = 0;           // length: header included
  std::string Generation;            // generation: "1", "2" or "2v2" (left out when unknown)
  bool Skipped = false;              // skipped: not read (left out when read)
  std::string Note;                  // note: why it was skipped
  std::optional<bool> Verified;      // verified: its signature checked; null when not checked
};

// ---- overview ---------------------------------------------------------------

struct Vehicle {
  std::string Vin;                              // vin
  OnlyIn<std::int64_t> RegistrationNation;      // registration_nation (a 14-byte registration has none)
  std::string RegistrationNumber;               // registration_number
};

struct LastDownload {
  OptTime Time;            // time
  std::string CardNumber;  // card_number
  std::string Name;        // name: company or workshop
};

struct CompanyLock {
  OptTime LockInTime;          // lock_in_time
  OptTime LockOutTime;         // lock_out_time
  std::string CompanyName;     // company_name
  std::string CompanyAddress;  // company_address
  std::string CardNumber;      // card_number
};

struct ControlActivity {
  std::int64_t ControlType = 0;  // control_type: bits card download, VU download, print, display
  OptTime Time;                  // time
  std::string CardNumber;        // card_number
  OptTime DownloadPeriodBegin;   // download_period_begin
  OptTime DownloadPeriodEnd;     // download_period_end
};

struct Overview {
  OptTime CurrentTime;                            // current_time
  OptTime DownloadablePeriodBegin;                // downloadable_period_begin
  OptTime DownloadablePeriodEnd;                  // downloadable_period_end
  std::int64_t CardSlotsStatus = 0;               // card_slots_status: co-driver nibble, driver nibble
  std::optional<vu::LastDownload> LastDownload;   // last_download
  std::vector<CompanyLock> CompanyLocks;          // company_locks
  std::vector<ControlActivity> ControlActivities; // control_activities
};

// ---- activities: one day per block -------------------------------------------

struct CardSession {
  std::string HolderSurname;                // holder_surname
  std::string HolderFirstNames;             // holder_first_names
  std::string CardNumber;                   // card_number
  OnlyIn<std::int64_t> CardGeneration;      // card_generation
  OptTime CardExpiryDate;                   // card_expiry_date
  OptTime InsertionTime;                    // insertion_time
  Km InsertionOdometer;               // insertion_odometer
  std::string Slot;                         // slot: "driver" or "co-driver"
  OptTime WithdrawalTime;                   // withdrawal_time
  Km WithdrawalOdometer;              // withdrawal_odometer
  std::int64_t PreviousVehicleNation = 0;   // previous_vehicle_nation
  std::string PreviousVehicleNumber;        // previous_vehicle_number
  OptTime PreviousWithdrawalTime;           // previous_withdrawal_time
  OnlyIn<std::int64_t> PreviousVuGeneration;  // previous_vu_generation
  bool ManualInput = false;                 // manual_input
};

struct ActivityChange {
  std::string Slot;          // slot: "driver" or "co-driver"
  bool Team = false;         // team
  bool CardPresent = false;  // card_present
  std::string Activity;      // activity: "break", "availability", "work" or "driving"
  std::int64_t Minute = 0;   // minute: of the day the activity starts
};

struct Place {
  std::string CardNumber;       // card_number
  OptTime EntryTime;            // entry_time
  std::int64_t EntryType = 0;   // entry_type
  std::int64_t Country = 0;     // country
  std::int64_t Region = 0;      // region
  Km Odometer;            // odometer
  OnlyIn<Degrees> Latitude;     // latitude
  OnlyIn<Degrees> Longitude;    // longitude
  OnlyIn<OptTime> GnssTime;     // gnss_time: when the position was taken
};

struct GnssPosition {
  OptTime Time;                      // time
  std::string CardNumber;            // card_number: the driver slot's card
  std::string CoDriverCardNumber;    // co_driver_card_number
  Degrees Latitude;                  // latitude
  Degrees Longitude;                 // longitude
  Km Odometer;                 // odometer
};

struct SpecificCondition {
  OptTime Time;           // time
  std::int64_t Type = 0;  // type
};

struct BorderCrossing {
  OptTime Time;                      // time
  std::int64_t CountryLeft = 0;      // country_left
  std::int64_t CountryEntered = 0;   // country_entered
  Degrees Latitude;                  // latitude
  Degrees Longitude;                 // longitude
  Km Odometer;                 // odometer
  std::string CardNumber;            // card_number: the driver slot's card
  std::string CoDriverCardNumber;    // co_driver_card_number
};

struct LoadUnload {
  OptTime Time;                       // time
  std::int64_t OperationType = 0;     // operation_type
  Degrees Latitude;                   // latitude
  Degrees Longitude;                  // longitude
  Km Odometer;                  // odometer
  std::string CardNumber;             // card_number: the driver slot's card
  std::string CoDriverCardNumber;     // co_driver_card_number
};

struct Day {
  std::string Date;                                 // date: YYYY-MM-DD
  Km OdometerMidnight;                        // odometer_midnight
  std::vector<CardSession> CardSessions;            // card_sessions
  std::vector<ActivityChange> ActivityChanges;      // activity_changes
  std::vector<Place> Places;                        // places
  OnlyIn<std::vector<GnssPosition>> GnssPositions;  // gnss_positions
  std::vector<SpecificCondition> SpecificConditions;  // specific_conditions
  OnlyIn<std::vector<BorderCrossing>> BorderCrossings;  // border_crossings
  OnlyIn<std::vector<vu::LoadUnload>> LoadUnload;       // load_unload
};

// ---- events and faults --------------------------------------------------------

struct Event {
  std::int64_t Type = 0;                 // type
  std::int64_t Purpose = 0;              // purpose
  OptTime Begin;                         // begin
  OptTime End;                           // end
  std::int64_t SimilarEvents = 0;        // similar_events
  std::vector<std::string> CardNumbers;  // card_numbers: driver and co-driver at the begin, then at the end
};

struct Fault {
  std::int64_t Type = 0;                 // type
  std::int64_t Purpose = 0;              // purpose
  OptTime Begin;                         // begin
  OptTime End;                           // end
  std::vector<std::string> CardNumbers;  // card_numbers
};

struct OverspeedEvent {
  std::int64_t Type = 0;           // type
  std::int64_t Purpose = 0;        // purpose
  OptTime Begin;                   // begin
  OptTime End;                     // end
  std::int64_t MaxSpeed = 0;       // max_speed (km/h)
  std::int64_t AverageSpeed = 0;   // average_speed (km/h)
  std::string CardNumber;          // card_number
  std::int64_t SimilarEvents = 0;  // similar_events
};

struct Overspeeding {
  OptTime LastControlTime;                 // last_control_time
  OptTime FirstOverspeedSince;             // first_overspeed_since
  std::int64_t NumberSinceLastControl = 0; // number_since_last_control
  std::vector<OverspeedEvent> Events;      // events
};

struct TimeAdjustment {
  OptTime OldTime;                 // old_time
  OptTime NewTime;                 // new_time
  std::string WorkshopName;        // workshop_name
  std::string WorkshopAddress;     // workshop_address
  std::string WorkshopCardNumber;  // workshop_card_number
};

// ---- detailed speed -------------------------------------------------------------

struct SpeedBlock {
  OptTime Begin;                    // begin
  std::vector<std::int32_t> Speeds; // speeds: 60 values, one per second, km/h
};

// ---- technical data -------------------------------------------------------------

struct VuIdentification {
  std::string ManufacturerName;        // manufacturer_name
  std::string ManufacturerAddress;     // manufacturer_address
  std::string PartNumber;              // part_number
  std::int64_t SerialNumber = 0;       // serial_number
  std::string SoftwareVersion;         // software_version
  OptTime SoftwareInstallationDate;    // software_installation_date
  OptTime ManufacturingDate;           // manufacturing_date
  std::string ApprovalNumber;          // approval_number
  OnlyIn<std::int64_t> VuGeneration;   // vu_generation
  OnlyIn<std::string> DigitalMapVersion;  // digital_map_version
};

struct Sensor {
  std::int64_t SerialNumber = 0;  // serial_number
  std::string ApprovalNumber;     // approval_number
  OptTime FirstPairing;           // first_pairing
};

struct GnssCoupling {
  std::int64_t SerialNumber = 0;  // serial_number
  std::string ApprovalNumber;     // approval_number
  OptTime CouplingTime;           // coupling_time
};

struct Calibration {
  std::int64_t Purpose = 0;             // purpose
  std::string WorkshopName;             // workshop_name
  std::string WorkshopAddress;          // workshop_address
  std::string WorkshopCardNumber;       // workshop_card_number
  OptTime WorkshopCardExpiryDate;       // workshop_card_expiry_date
  std::string Vin;                      // vin
  OnlyIn<std::int64_t> RegistrationNation;  // registration_nation
  std::string RegistrationNumber;       // registration_number
  std::int64_t W = 0;                   // w: pulses per km
  std::int64_t K = 0;                   // k: pulses per km
  std::int64_t L = 0;                   // l: tyre circumference, 1/8 mm
  std::string TyreSize;                 // tyre_size
  std::int64_t AuthorisedSpeed = 0;     // authorised_speed (km/h)
  Km OldOdometer;                 // old_odometer
  Km NewOdometer;                 // new_odometer
  OptTime OldTime;                      // old_time
  OptTime NewTime;                      // new_time
  OptTime NextCalibrationDate;          // next_calibration_date
};

struct CardRecord {
  std::string CardNumber;           // card_number
  std::int64_t CardGeneration = 0;  // card_generation
  std::int64_t SerialNumber = 0;    // serial_number
};

struct ItsConsent {
  std::string CardNumber;           // card_number
  std::int64_t CardGeneration = 0;  // card_generation
  bool Consent = false;             // consent
};

struct PowerInterruption {
  std::int64_t Type = 0;                 // type
  std::int64_t Purpose = 0;              // purpose
  OptTime Begin;                         // begin
  OptTime End;                           // end
  std::int64_t SimilarEvents = 0;        // similar_events
  std::vector<std::string> CardNumbers;  // card_numbers
};

struct Technical {
  std::optional<vu::VuIdentification> VuIdentification;  // vu_identification
  std::vector<Sensor> Sensors;                            // sensors
  std::vector<Calibration> Calibrations;                  // calibrations
  OnlyIn<std::vector<GnssCoupling>> GnssCouplings;        // gnss_couplings
  OnlyIn<std::vector<PowerInterruption>> PowerSupplyInterruptions;  // power_supply_interruptions
  OnlyIn<std::vector<CardRecord>> Cards;                  // cards: every card the unit has seen
  OnlyIn<std::vector<ItsConsent>> ItsConsents;            // its_consents
};

// ---- the download ------------------------------------------------------------------

struct Download {
  std::string Kind = "vehicle_unit";               // kind
  std::vector<Block> Blocks;                       // blocks
  std::optional<vu::Vehicle> Vehicle;              // vehicle
  std::optional<vu::Overview> Overview;            // overview
  std::vector<Day> Days;                           // days
  std::vector<Event> Events;                       // events
  std::vector<Fault> Faults;                       // faults
  std::optional<vu::Overspeeding> Overspeeding;    // overspeeding
  std::vector<TimeAdjustment> TimeAdjustments;     // time_adjustments
  std::vector<SpeedBlock> DetailedSpeed;           // detailed_speed
  std::optional<vu::Technical> Technical;          // technical
  OnlyIn<std::int64_t> DownloadInterfaceVersion;   // download_interface_version
  std::string Verdict;                             // verdict: the authenticity check's, when made
  std::vector<std::string> DecodeErrors;           // decode_errors: what was read around

  // Blocks read (not skipped).
  std::size_t BlocksRead() const;
};

std::string ToJSON(const Download& download, JSONStyle style);
bool WriteJSON(const Download& download, JSONStyle style, const std::function<bool(std::string_view piece)>& sink);

// One activity change as compact JSON: a 90-day download holds tens of
// thousands of them.
void AppendCompactJson(std::string& out, const ActivityChange& c);

}  // namespace ddd::vu

// ---- the descriptions: JSON keys, in the order they are written --------------

namespace base {

template <>
inline constexpr auto kFields<ddd::vu::Block> = std::tuple{
    F("trep", &ddd::vu::Block::Trep), F("offset", &ddd::vu::Block::Offset), F("length", &ddd::vu::Block::Length),
    FOpt("generation", &ddd::vu::Block::Generation), FOpt("skipped", &ddd::vu::Block::Skipped),
    FOpt("note", &ddd::vu::Block::Note), F("verified", &ddd::vu::Block::Verified)};

template <>
inline constexpr auto kFields<ddd::vu::Vehicle> = std::tuple{
    F("vin", &ddd::vu::Vehicle::Vin), FOpt("registration_nation", &ddd::vu::Vehicle::RegistrationNation),
    F("registration_number", &ddd::vu::Vehicle::RegistrationNumber)};

template <>
inline constexpr auto kFields<ddd::vu::LastDownload> = std::tuple{
    F("time", &ddd::vu::LastDownload::Time), F("card_number", &ddd::vu::LastDownload::CardNumber),
    F("name", &ddd::vu::LastDownload::Name)};

template <>
inline constexpr auto kFields<ddd::vu::CompanyLock> = std::tuple{
    F("lock_in_time", &ddd::vu::CompanyLock::LockInTime), F("lock_out_time", &ddd::vu::CompanyLock::LockOutTime),
    F("company_name", &ddd::vu::CompanyLock::CompanyName),
    F("company_address", &ddd::vu::CompanyLock::CompanyAddress),
    F("card_number", &ddd::vu::CompanyLock::CardNumber)};

template <>
inline constexpr auto kFields<ddd::vu::ControlActivity> = std::tuple{
    F("control_type", &ddd::vu::ControlActivity::ControlType), F("time", &ddd::vu::ControlActivity::Time),
    F("card_number", &ddd::vu::ControlActivity::CardNumber),
    F("download_period_begin", &ddd::vu::ControlActivity::DownloadPeriodBegin),
    F("download_period_end", &ddd::vu::ControlActivity::DownloadPeriodEnd)};

template <>
inline constexpr auto kFields<ddd::vu::Overview> = std::tuple{
    F("current_time", &ddd::vu::Overview::CurrentTime),
    F("downloadable_period_begin", &ddd::vu::Overview::DownloadablePeriodBegin),
    F("downloadable_period_end", &ddd::vu::Overview::DownloadablePeriodEnd),
    F("card_slots_status", &ddd::vu::Overview::CardSlotsStatus),
    F("last_download", &ddd::vu::Overview::LastDownload), F("company_locks", &ddd::vu::Overview::CompanyLocks),
    F("control_activities", &ddd::vu::Overview::ControlActivities)};

template <>
inline constexpr auto kFields<ddd::vu::CardSession> = std::tuple{
    F("holder_surname", &ddd::vu::CardSession::HolderSurname),
    F("holder_first_names", &ddd::vu::CardSession::HolderFirstNames),
    F("card_number", &ddd::vu::CardSession::CardNumber),
    FOpt("card_generation", &ddd::vu::CardSession::CardGeneration),
    F("card_expiry_date", &ddd::vu::CardSession::CardExpiryDate),
    F("insertion_time", &ddd::vu::CardSession::InsertionTime),
    F("insertion_odometer", &ddd::vu::CardSession::InsertionOdometer), F("slot", &ddd::vu::CardSession::Slot),
    F("withdrawal_time", &ddd::vu::CardSession::WithdrawalTime),
    F("withdrawal_odometer", &ddd::vu::CardSession::WithdrawalOdometer),
    F("previous_vehicle_nation", &ddd::vu::CardSession::PreviousVehicleNation),
    F("previous_vehicle_number", &ddd::vu::CardSession::PreviousVehicleNumber),
    F("previous_withdrawal_time", &ddd::vu::CardSession::PreviousWithdrawalTime),
    FOpt("previous_vu_generation", &ddd::vu::CardSession::PreviousVuGeneration),
    F("manual_input", &ddd::vu::CardSession::ManualInput)};

template <>
inline constexpr auto kFields<ddd::vu::ActivityChange> = std::tuple{
    F("slot", &ddd::vu::ActivityChange::Slot), F("team", &ddd::vu::ActivityChange::Team),
    F("card_present", &ddd::vu::ActivityChange::CardPresent), F("activity", &ddd::vu::ActivityChange::Activity),
    F("minute", &ddd::vu::ActivityChange::Minute)};

template <>
inline constexpr auto kFields<ddd::vu::Place> = std::tuple{
    F("card_number", &ddd::vu::Place::CardNumber), F("entry_time", &ddd::vu::Place::EntryTime),
    F("entry_type", &ddd::vu::Place::EntryType), F("country", &ddd::vu::Place::Country),
    F("region", &ddd::vu::Place::Region), F("odometer", &ddd::vu::Place::Odometer),
    FOpt("latitude", &ddd::vu::Place::Latitude), FOpt("longitude", &ddd::vu::Place::Longitude),
    FOpt("gnss_time", &ddd::vu::Place::GnssTime)};

template <>
inline constexpr auto kFields<ddd::vu::GnssPosition> = std::tuple{
    F("time", &ddd::vu::GnssPosition::Time), F("card_number", &ddd::vu::GnssPosition::CardNumber),
    F("co_driver_card_number", &ddd::vu::GnssPosition::CoDriverCardNumber),
    F("latitude", &ddd::vu::GnssPosition::Latitude), F("longitude", &ddd::vu::GnssPosition::Longitude),
    F("odometer", &ddd::vu::GnssPosition::Odometer)};

template <>
inline constexpr auto kFields<ddd::vu::SpecificCondition> = std::tuple{
    F("time", &ddd::vu::SpecificCondition::Time), F("type", &ddd::vu::SpecificCondition::Type)};

template <>
inline constexpr auto kFields<ddd::vu::BorderCrossing> = std::tuple{
    F("time", &ddd::vu::BorderCrossing::Time), F("country_left", &ddd::vu::BorderCrossing::CountryLeft),
    F("country_entered", &ddd::vu::BorderCrossing::CountryEntered),
    F("latitude", &ddd::vu::BorderCrossing::Latitude), F("longitude", &ddd::vu::BorderCrossing::Longitude),
    F("odometer", &ddd::vu::BorderCrossing::Odometer), F("card_number", &ddd::vu::BorderCrossing::CardNumber),
    F("co_driver_card_number", &ddd::vu::BorderCrossing::CoDriverCardNumber)};

template <>
inline constexpr auto kFields<ddd::vu::LoadUnload> = std::tuple{
    F("time", &ddd::vu::LoadUnload::Time), F("operation_type", &ddd::vu::LoadUnload::OperationType),
    F("latitude", &ddd::vu::LoadUnload::Latitude), F("longitude", &ddd::vu::LoadUnload::Longitude),
    F("odometer", &ddd::vu::LoadUnload::Odometer), F("card_number", &ddd::vu::LoadUnload::CardNumber),
    F("co_driver_card_number", &ddd::vu::LoadUnload::CoDriverCardNumber)};

template <>
inline constexpr auto kFields<ddd::vu::Day> = std::tuple{
    F("date", &ddd::vu::Day::Date), F("odometer_midnight", &ddd::vu::Day::OdometerMidnight),
    F("card_sessions", &ddd::vu::Day::CardSessions), F("activity_changes", &ddd::vu::Day::ActivityChanges),
    F("places", &ddd::vu::Day::Places), FOpt("gnss_positions", &ddd::vu::Day::GnssPositions),
    F("specific_conditions", &ddd::vu::Day::SpecificConditions),
    FOpt("border_crossings", &ddd::vu::Day::BorderCrossings), FOpt("load_unload", &ddd::vu::Day::LoadUnload)};

template <>
inline constexpr auto kFields<ddd::vu::Event> = std::tuple{
    F("type", &ddd::vu::Event::Type), F("purpose", &ddd::vu::Event::Purpose), F("begin", &ddd::vu::Event::Begin),
    F("end", &ddd::vu::Event::End), F("similar_events", &ddd::vu::Event::SimilarEvents),
    F("card_numbers", &ddd::vu::Event::CardNumbers)};

template <>
inline constexpr auto kFields<ddd::vu::Fault> = std::tuple{
    F("type", &ddd::vu::Fault::Type), F("purpose", &ddd::vu::Fault::Purpose), F("begin", &ddd::vu::Fault::Begin),
    F("end", &ddd::vu::Fault::End), F("card_numbers", &ddd::vu::Fault::CardNumbers)};

template <>
inline constexpr auto kFields<ddd::vu::OverspeedEvent> = std::tuple{
    F("type", &ddd::vu::OverspeedEvent::Type), F("purpose", &ddd::vu::OverspeedEvent::Purpose),
    F("begin", &ddd::vu::OverspeedEvent::Begin), F("end", &ddd::vu::OverspeedEvent::End),
    F("max_speed", &ddd::vu::OverspeedEvent::MaxSpeed), F("average_speed", &ddd::vu::OverspeedEvent::AverageSpeed),
    F("card_number", &ddd::vu::OverspeedEvent::CardNumber),
    F("similar_events", &ddd::vu::OverspeedEvent::SimilarEvents)};

template <>
inline constexpr auto kFields<ddd::vu::Overspeeding> = std::tuple{
    F("last_control_time", &ddd::vu::Overspeeding::LastControlTime),
    F("first_overspeed_since", &ddd::vu::Overspeeding::FirstOverspeedSince),
    F("number_since_last_control", &ddd::vu::Overspeeding::NumberSinceLastControl),
    F("events", &ddd::vu::Overspeeding::Events)};

template <>
inline constexpr auto kFields<ddd::vu::TimeAdjustment> = std::tuple{
    F("old_time", &ddd::vu::TimeAdjustment::OldTime), F("new_time", &ddd::vu::TimeAdjustment::NewTime),
    F("workshop_name", &ddd::vu::TimeAdjustment::WorkshopName),
    F("workshop_address", &ddd::vu::TimeAdjustment::WorkshopAddress),
    F("workshop_card_number", &ddd::vu::TimeAdjustment::WorkshopCardNumber)};

template <>
inline constexpr auto kFields<ddd::vu::SpeedBlock> = std::tuple{
    F("begin", &ddd::vu::SpeedBlock::Begin), F("speeds", &ddd::vu::SpeedBlock::Speeds)};

template <>
inline constexpr auto kFields<ddd::vu::VuIdentification> = std::tuple{
    F("manufacturer_name", &ddd::vu::VuIdentification::ManufacturerName),
    F("manufacturer_address", &ddd::vu::VuIdentification::ManufacturerAddress),
    F("part_number", &ddd::vu::VuIdentification::PartNumber),
    F("serial_number", &ddd::vu::VuIdentification::SerialNumber),
    F("software_version", &ddd::vu::VuIdentification::SoftwareVersion),
    F("software_installation_date", &ddd::vu::VuIdentification::SoftwareInstallationDate),
    F("manufacturing_date", &ddd::vu::VuIdentification::ManufacturingDate),
    F("approval_number", &ddd::vu::VuIdentification::ApprovalNumber),
    FOpt("vu_generation", &ddd::vu::VuIdentification::VuGeneration),
    FOpt("digital_map_version", &ddd::vu::VuIdentification::DigitalMapVersion)};

template <>
inline constexpr auto kFields<ddd::vu::Sensor> = std::tuple{
    F("serial_number", &ddd::vu::Sensor::SerialNumber), F("approval_number", &ddd::vu::Sensor::ApprovalNumber),
    F("first_pairing", &ddd::vu::Sensor::FirstPairing)};

template <>
inline constexpr auto kFields<ddd::vu::GnssCoupling> = std::tuple{
    F("serial_number", &ddd::vu::GnssCoupling::SerialNumber),
    F("approval_number", &ddd::vu::GnssCoupling::ApprovalNumber),
    F("coupling_time", &ddd::vu::GnssCoupling::CouplingTime)};

template <>
inline constexpr auto kFields<ddd::vu::Calibration> = std::tuple{
    F("purpose", &ddd::vu::Calibration::Purpose), F("workshop_name", &ddd::vu::Calibration::WorkshopName),
    F("workshop_address", &ddd::vu::Calibration::WorkshopAddress),
    F("workshop_card_number", &ddd::vu::Calibration::WorkshopCardNumber),
    F("workshop_card_expiry_date", &ddd::vu::Calibration::WorkshopCardExpiryDate),
    F("vin", &ddd::vu::Calibration::Vin), FOpt("registration_nation", &ddd::vu::Calibration::RegistrationNation),
    F("registration_number", &ddd::vu::Calibration::RegistrationNumber), F("w", &ddd::vu::Calibration::W),
    F("k", &ddd::vu::Calibration::K), F("l", &ddd::vu::Calibration::L),
    F("tyre_size", &ddd::vu::Calibration::TyreSize),
    F("authorised_speed", &ddd::vu::Calibration::AuthorisedSpeed),
    F("old_odometer", &ddd::vu::Calibration::OldOdometer), F("new_odometer", &ddd::vu::Calibration::NewOdometer),
    F("old_time", &ddd::vu::Calibration::OldTime), F("new_time", &ddd::vu::Calibration::NewTime),
    F("next_calibration_date", &ddd::vu::Calibration::NextCalibrationDate)};

template <>
inline constexpr auto kFields<ddd::vu::CardRecord> = std::tuple{
    F("card_number", &ddd::vu::CardRecord::CardNumber), F("card_generation", &ddd::vu::CardRecord::CardGeneration),
    F("serial_number", &ddd::vu::CardRecord::SerialNumber)};

template <>
inline constexpr auto kFields<ddd::vu::ItsConsent> = std::tuple{
    F("card_number", &ddd::vu::ItsConsent::CardNumber), F("card_generation", &ddd::vu::ItsConsent::CardGeneration),
    F("consent", &ddd::vu::ItsConsent::Consent)};

template <>
inline constexpr auto kFields<ddd::vu::PowerInterruption> = std::tuple{
    F("type", &ddd::vu::PowerInterruption::Type), F("purpose", &ddd::vu::PowerInterruption::Purpose),
    F("begin", &ddd::vu::PowerInterruption::Begin), F("end", &ddd::vu::PowerInterruption::End),
    F("similar_events", &ddd::vu::PowerInterruption::SimilarEvents),
    F("card_numbers", &ddd::vu::PowerInterruption::CardNumbers)};

template <>
inline constexpr auto kFields<ddd::vu::Technical> = std::tuple{
    F("vu_identification", &ddd::vu::Technical::VuIdentification), F("sensors", &ddd::vu::Technical::Sensors),
    F("calibrations", &ddd::vu::Technical::Calibrations),
    FOpt("gnss_couplings", &ddd::vu::Technical::GnssCouplings),
    FOpt("power_supply_interruptions", &ddd::vu::Technical::PowerSupplyInterruptions),
    FOpt("cards", &ddd::vu::Technical::Cards), FOpt("its_consents", &ddd::vu::Technical::ItsConsents)};

template <>
inline constexpr auto kFields<ddd::vu::Download> = std::tuple{
    F("kind", &ddd::vu::Download::Kind), F("blocks", &ddd::vu::Download::Blocks),
    F("vehicle", &ddd::vu::Download::Vehicle), F("overview", &ddd::vu::Download::Overview),
    F("days", &ddd::vu::Download::Days), F("events", &ddd::vu::Download::Events),
    F("faults", &ddd::vu::Download::Faults), F("overspeeding", &ddd::vu::Download::Overspeeding),
    F("time_adjustments", &ddd::vu::Download::TimeAdjustments),
    F("detailed_speed", &ddd::vu::Download::DetailedSpeed), F("technical", &ddd::vu::Download::Technical),
    FOpt("download_interface_version", &ddd::vu::Download::DownloadInterfaceVersion),
    FOpt("verdict", &ddd::vu::Download::Verdict), FOpt("decode_errors", &ddd::vu::Download::DecodeErrors)};

}  // namespace base
