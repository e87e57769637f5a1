// From the element decoders' records to the decoded card model.
#pragma once

#include <vector>

#include "ddd/card/records.hpp"
#include "ddd/model.hpp"

namespace ddd {

enum class EventOrFault { Events, Faults };
enum class GnssList { Plain, Authenticated };

// True when neither coordinate is NaN.
bool validCoords(double latitude, double longitude);

CardIdent identificationToCardIdent(const card::IdentificationBody& body);
DriverActivity driverActivityToCardData(std::vector<card::DailyRecord>&& days);
PlaceData placesToCardData(const std::vector<card::PlaceRecord>& records);
VehiclesData vehiclesToCardData(std::vector<card::VehicleRecord>&& records);
// One bucket holding every record, under the events or the faults array.
EventOrFaultData eventsToCardData(std::vector<card::EventOrFaultRecord>&& records, EventOrFault kind);
// Records with a NaN coordinate are dropped.
GnssData gnssToCardData(const std::vector<card::GnssRecord>& records, GnssList list);
// Crossings with a NaN coordinate stay, without coordinates.
BorderCrossingsData borderCrossingsToCardData(const std::vector<card::BorderCrossingRecord>& records);
LoadUnloadData loadUnloadToCardData(const std::vector<card::LoadUnloadRecord>& records);
std::vector<AuthStatusEntry> authStatusToCardData(const std::vector<card::AuthStatusEntry>& entries);
LoadTypeData loadTypeToCardData(const std::vector<card::LoadTypeEntry>& entries);

}  // namespace ddd
