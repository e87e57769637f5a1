/*
 * Maps the element decoders' flat records onto the nested card model, one function per element,
 * with no state shared between calls. Lists keep their input order, and enumerations become text
 * through card::String. Nothing here reports an error: a position the decoder marked with NaN is
 * either dropped with its record or left out of it, depending on the element. Functions taking an
 * rvalue may move strings out of the input, so callers must not rely on it afterwards.
 */
#include "ddd/convert.hpp"

#include <cmath>

namespace ddd {

namespace {

// One bad coordinate discards the pair, so a record never carries half a position.
std::optional<GeoCoordinates> coordinatesOf(const card::GnssPlaceAuth& place) {
  if (!validCoords(place.Latitude, place.Longitude)) return std::nullopt;
  return GeoCoordinates{place.Latitude, place.Longitude};
}

}  // namespace

// Only NaN, the out-of-range mark set by geoCoordinateToDegrees, fails; 0, 0 is a valid position.
bool validCoords(double latitude, double longitude) { return !std::isnan(latitude) && !std::isnan(longitude); }

CardIdent identificationToCardIdent(const card::IdentificationBody& body) {
  CardIdent ident;
  ident.CardIdentification = CardIdentification{body.CardIssuingMemberState, body.CardNumber,
                                                body.CardIssuingAuthority,   body.CardIssueDate,
                                                body.CardValidityBegin,      body.CardExpiryDate};
  DriverCardHolderIdentification holder;
  holder.CardHolderName = CardHolderName{body.HolderSurname, body.HolderFirstNames};
  // A zero birth date leaves the field at its default instead of storing a date made of zeros.
  if (!body.HolderBirthDate.Zero()) {
    holder.CardHolderBirthDate =
        BirthDate{body.HolderBirthDate.Year, body.HolderBirthDate.Month, body.HolderBirthDate.Day};
  }
  holder.CardHolderPreferredLanguage = body.PreferredLang;
  ident.DriverCardHolderIdentification = std::move(holder);
  return ident;
}

DriverActivity driverActivityToCardData(std::vector<card::DailyRecord>&& days) {
  DriverActivity out;
  out.DecodedActivityDailyRecords.reserve(days.size());
  for (auto& day : days) {
    DecodedDailyRecord rec;
    rec.ActivityRecordDate = day.Date;
    rec.ActivityDayDistance = day.Distance;
    // The inner list is built in full before the day is moved into the result, so the changes are
    // copied only once.
    rec.ActivityChangeInfo.reserve(day.Changes.size());
    for (const auto& c : day.Changes) {
      rec.ActivityChangeInfo.push_back(ActivityChange{c.Driver, c.Team, c.CardPresent, c.WorkType, c.Minutes});
    }
    out.DecodedActivityDailyRecords.push_back(std::move(rec));
  }
  return out;
}

PlaceData placesToCardData(const std::vector<card::PlaceRecord>& records) {
  PlaceData out;
  out.PlaceRecords.reserve(records.size());
  for (const auto& r : records) {
    out.PlaceRecords.push_back(PlaceRecord{r.EntryTime, r.EntryTypeDailyWorkPeriod, r.DailyWorkPeriodCountry,
                                           r.DailyWorkPeriodRegion, r.VehicleOdometerValue});
  }
  return out;
}

VehiclesData vehiclesToCardData(std::vector<card::VehicleRecord>&& records) {
  VehiclesData out;
  out.CardVehicleRecords.reserve(records.size());
  for (auto& r : records) {
    VehicleRecord v;
    v.VehicleOdometerBegin = r.OdometerBegin;
    v.VehicleOdometerEnd = r.OdometerEnd;
    v.VehicleFirstUse = r.FirstUse;
    v.VehicleLastUse = r.LastUse;
    // The registration number is moved out of the input record. VINIfPresent has no counterpart
    // here and is not passed on.
    v.VehicleRegistration = VehicleRegistration{r.RegistrationNation, std::move(r.RegistrationNumber)};
    out.CardVehicleRecords.push_back(std::move(v));
  }
  return out;
}

EventOrFaultData eventsToCardData(std::vector<card::EventOrFaultRecord>&& records, EventOrFault kind) {
  EventOrFaultBucket bucket;
  // The kind is consulted three times, for the list, the field names and the outer array, and all
  // three must agree or records land under the wrong heading. The reference points into the
  // bucket, so the bucket may be moved only after the loop.
  auto& list = kind == EventOrFault::Events ? bucket.CardEventRecords : bucket.CardFaultRecords;
  list.reserve(records.size());
  for (auto& r : records) {
    EventOrFaultRecord rec;
    // Built once ahead of the branch, since the number can be moved out of the input only once.
    VehicleRegistration reg{r.RegistrationNation, std::move(r.RegistrationNumber)};
    if (kind == EventOrFault::Events) {
      rec.EventType = r.TypeCode;
      rec.EventBeginTime = r.BeginTime;
      rec.EventEndTime = r.EndTime;
      rec.EventVehicleRegistration = std::move(reg);
    } else {
      rec.FaultType = r.TypeCode;
      rec.FaultBeginTime = r.BeginTime;
      rec.FaultEndTime = r.EndTime;
      rec.FaultVehicleRegistration = std::move(reg);
    }
    list.push_back(std::move(rec));
  }
  EventOrFaultData out;
  auto& array = kind == EventOrFault::Events ? out.CardEventRecordsArray : out.CardFaultRecordsArray;
  // Added even when there are no records, so the chosen array holds one bucket with an empty list
  // and the other array gains nothing.
  array.push_back(std::move(bucket));
  return out;
}

GnssData gnssToCardData(const std::vector<card::GnssRecord>& records, GnssList list) {
  std::vector<GnssRecord> kept;
  // An upper bound: three records with one NaN latitude leave two in the list.
  kept.reserve(records.size());
  for (const auto& r : records) {
    if (!validCoords(r.Latitude, r.Longitude)) continue;
    kept.push_back(GnssRecord{r.TimeStamp, GnssPlaceRecord{GeoCoordinates{r.Latitude, r.Longitude}}, r.Odometer});
  }
  // The list argument only selects the destination; the records are filtered and built the same
  // way for both.
  GnssData out;
  (list == GnssList::Authenticated ? out.GnssAuthAccumulatedDrivingRecords : out.GnssAccumulatedDrivingRecords) =
      std::move(kept);
  return out;
}

BorderCrossingsData borderCrossingsToCardData(const std::vector<card::BorderCrossingRecord>& records) {
  BorderCrossingsData out;
  out.CardBorderCrossingRecords.reserve(records.size());
  for (const auto& r : records) {
    // A crossing has no time of its own, so the time of its GNSS place is used. The place's
    // accuracy is not carried over.
    out.CardBorderCrossingRecords.push_back(BorderCrossingRecord{
        r.CountryLeft, r.CountryEntered, r.GnssPlaceAuth.TimeStamp, coordinatesOf(r.GnssPlaceAuth),
        std::string(card::String(r.GnssPlaceAuth.AuthStatus)), r.Odometer});
  }
  return out;
}

LoadUnloadData loadUnloadToCardData(const std::vector<card::LoadUnloadRecord>& records) {
  LoadUnloadData out;
  out.CardLoadUnloadRecords.reserve(records.size());
  for (const auto& r : records) {
    // Unlike a crossing, a cargo operation has its own time, and that one is used; the place's
    // time, which may be 0, is left out.
    out.CardLoadUnloadRecords.push_back(LoadUnloadRecord{
        r.TimeStamp, std::string(card::String(r.OperationType)), coordinatesOf(r.GnssPlaceAuth),
        std::string(card::String(r.GnssPlaceAuth.AuthStatus)), r.Odometer});
  }
  return out;
}

std::vector<AuthStatusEntry> authStatusToCardData(const std::vector<card::AuthStatusEntry>& entries) {
  std::vector<AuthStatusEntry> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    // The view is copied into a string the entry owns; a status other than 0 or 1 reads "unknown".
    out.push_back(AuthStatusEntry{e.TimeStamp, std::string(card::String(e.AuthStatus))});
  }
  return out;
}

LoadTypeData loadTypeToCardData(const std::vector<card::LoadTypeEntry>& entries) {
  LoadTypeData out;
  out.CardLoadTypeEntryRecords.reserve(entries.size());
  for (const auto& e : entries) {
    // A stored "undefined" stays distinct from "unknown", the text for a value outside the known
    // set.
    out.CardLoadTypeEntryRecords.push_back(LoadTypeEntry{e.TimeStamp, std::string(card::String(e.LoadType))});
  }
  return out;
}

}  // namespace ddd
