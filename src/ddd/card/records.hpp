// Records the element decoders give, close to the card's own layout. The
// parser turns them into the decoded card model (ddd/model.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/timefmt.hpp"
#include "ddd/primitives/datef.hpp"

namespace card {

using base::Time;

// Integer-valued enumerations; decoders use -1 for a byte outside the known set.
enum class AuthenticationStatus : int { NotAuthenticated = 0, Authenticated = 1, Unknown = -1 };
enum class LoadType : int { Undefined = 0, Goods = 1, Passengers = 2, Unknown = -1 };
enum class OperationType : int { Load = 1, Unload = 2, Simultaneous = 3, Unknown = -1 };

// "not_authenticated", "authenticated", "unknown" for any other value.
std::string_view String(AuthenticationStatus s);
// "undefined", "goods", "passengers", "unknown" for any other value.
std::string_view String(LoadType t);
// "load", "unload", "simultaneous", "unknown" for any other value (0 included).
std::string_view String(OperationType t);

struct IdentificationBody {
  std::int64_t CardIssuingMemberState = 0;
  std::string CardNumber;
  std::string CardIssuingAuthority;
  Time CardIssueDate = base::kZeroTime;
  Time CardValidityBegin = base::kZeroTime;
  Time CardExpiryDate = base::kZeroTime;
  std::string HolderSurname;
  std::string HolderFirstNames;
  primitives::Date HolderBirthDate;
  std::string PreferredLang;
};

struct ActivityChange {
  bool Driver = false;
  bool Team = false;
  bool CardPresent = false;
  std::int64_t WorkType = 0;
  std::int64_t Minutes = 0;
};

struct DailyRecord {
  Time Date = base::kZeroTime;
  std::int64_t Distance = 0;
  std::vector<ActivityChange> Changes;
};

struct PlaceRecord {
  Time EntryTime = base::kZeroTime;
  std::int64_t EntryTypeDailyWorkPeriod = 0;
  std::int64_t DailyWorkPeriodCountry = 0;
  std::int64_t DailyWorkPeriodRegion = 0;
  std::int64_t VehicleOdometerValue = 0;
};

struct VehicleRecord {
  std::int64_t OdometerBegin = 0;
  std::int64_t OdometerEnd = 0;
  Time FirstUse = base::kZeroTime;
  Time LastUse = base::kZeroTime;
  std::int64_t RegistrationNation = 0;
  std::string RegistrationNumber;
  std::string VINIfPresent;
};

struct EventOrFaultRecord {
  std::int64_t TypeCode = 0;
  Time BeginTime = base::kZeroTime;
  Time EndTime = base::kZeroTime;
  std::int64_t RegistrationNation = 0;
  std::string RegistrationNumber;
};

// Coordinates in degrees; NaN when the stored value is out of range.
struct GnssRecord {
  Time TimeStamp = base::kZeroTime;
  double Latitude = 0;
  double Longitude = 0;
  std::int64_t Odometer = 0;
};

struct GnssPlaceAuth {
  Time TimeStamp = base::kZeroTime;
  std::int64_t Accuracy = 0;
  double Latitude = 0;
  double Longitude = 0;
  AuthenticationStatus AuthStatus = AuthenticationStatus::Unknown;
};

struct BorderCrossingRecord {
  std::int64_t CountryLeft = 0;
  std::int64_t CountryEntered = 0;
  card::GnssPlaceAuth GnssPlaceAuth;
  std::int64_t Odometer = 0;
};

struct LoadUnloadRecord {
  Time TimeStamp = base::kZeroTime;
  card::OperationType OperationType = OperationType::Unknown;
  card::GnssPlaceAuth GnssPlaceAuth;
  std::int64_t Odometer = 0;
};

struct AuthStatusEntry {
  Time TimeStamp = base::kZeroTime;
  AuthenticationStatus AuthStatus = AuthenticationStatus::Unknown;
};

struct LoadTypeEntry {
  Time TimeStamp = base::kZeroTime;
  card::LoadType LoadType = LoadType::Unknown;
};

}  // namespace card
