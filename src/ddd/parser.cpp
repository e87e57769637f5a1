#include "ddd/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "ddd/card/ef_auth_status.hpp"
#include "ddd/card/ef_border_crossings.hpp"
#include "ddd/card/ef_card_download.hpp"
#include "ddd/card/ef_driver_activity.hpp"
#include "ddd/card/ef_events_faults.hpp"
#include "ddd/card/ef_gnss.hpp"
#include "ddd/card/ef_identification.hpp"
#include "ddd/card/ef_load_type.hpp"
#include "ddd/card/ef_load_unload.hpp"
#include "ddd/card/ef_places.hpp"
#include "ddd/card/ef_vehicles_used.hpp"
#include "ddd/convert.hpp"
#include "ddd/vu/reader.hpp"

namespace ddd {

namespace {

// Element identifiers the decoder reads.
enum : std::uint16_t {
  kEventsData = 0x0502,
  kFaultsData = 0x0503,
  kDriverActivityData = 0x0504,
  kVehiclesUsed = 0x0505,
  kPlaces = 0x0506,
  kCardDownload = 0x050E,
  kIdentification = 0x0520,
  kGnssPlaces = 0x0524,
  kPlacesAuthentication = 0x0526,
  kGnssPlacesAuthentication = 0x0527,
  kBorderCrossings = 0x0528,
  kLoadUnloadOperations = 0x0529,
  kLoadTypeEntries = 0x0530,
};

// How texts about an element name it: "EF_Places (gen 1)".
std::string elementName(std::string_view element, int generation) {
  return fmt::format("{} (gen {})", element, generation);
}

// Runs one element decoder; on success hands its records to `store`, on
// failure names the element and generation.
template <class Decode, class Store>
base::Result<void> decodeElement(std::string_view element, int generation, std::span<const std::uint8_t> value,
                                 Decode&& decode, Store&& store) {
  auto decoded = decode(value);
  if (!decoded) return base::Wrap(elementName(element, generation), decoded.error());
  store(std::move(*decoded));
  return base::Ok();
}

// What an element that decoded lost on the way, named like its failures: the
// card keeps both the records and the texts.
void noteDamage(Card& card, std::string_view element, int generation, const std::vector<base::Error>& damage) {
  for (const base::Error& lost : damage) {
    card.DecodeErrors.push_back(base::Wrap(elementName(element, generation), lost).What());
  }
}

// The field for the element's generation: the one ending in 1 for
// generation 1, the one ending in 2 otherwise.
template <class T>
T& forGeneration(int generation, T& gen1, T& gen2) {
  return generation == 1 ? gen1 : gen2;
}

}  // namespace

const base::Error& ErrEmptyInput() {
  static const base::Error err = base::Error::Sentinel("ddd: empty input");
  return err;
}

base::Result<void> dispatchCardEF(Card& card, std::uint16_t id, tlv::Type type,
                                  std::span<const std::uint8_t> value) {
  const int g = type.Generation();
  switch (id) {
    case kEventsData:
      return decodeElement("EF_Events_Data", g, value, card::DecodeEventOrFaultBlock, [&](auto&& records) {
        forGeneration(g, card.EventData1, card.EventData2) =
            eventsToCardData(std::move(records), EventOrFault::Events);
      });
    case kFaultsData:
      return decodeElement("EF_Faults_Data", g, value, card::DecodeEventOrFaultBlock, [&](auto&& records) {
        forGeneration(g, card.FaultData1, card.FaultData2) =
            eventsToCardData(std::move(records), EventOrFault::Faults);
      });
    case kDriverActivityData:
      return decodeElement("EF_Driver_Activity_Data", g, value, card::DecodeDriverActivity, [&](auto&& ring) {
        forGeneration(g, card.DriverActivity1, card.DriverActivity2) = driverActivityToCardData(std::move(ring.Days));
        noteDamage(card, "EF_Driver_Activity_Data", g, ring.Damage);
      });
    case kVehiclesUsed:
      return decodeElement("EF_Vehicles_Used", g, value, card::DecodeVehiclesUsed, [&](auto&& records) {
        forGeneration(g, card.VehiclesUsed1, card.VehiclesUsed2) = vehiclesToCardData(std::move(records));
      });
    case kPlaces:
      return decodeElement("EF_Places", g, value, card::DecodePlaces, [&](auto&& records) {
        forGeneration(g, card.PlaceDailyWorkPeriod1, card.PlaceDailyWorkPeriod2) = placesToCardData(records);
      });
    case kCardDownload:
      return decodeElement("EF_Card_Download", g, value, card::DecodeCardDownload,
                           [&](auto&& at) {
                             if (at) card.CardDownload = at;  // a never-downloaded section erases nothing
                           });
    case kIdentification:
      return decodeElement("EF_Identification", g, value, card::DecodeIdentification, [&](auto&& body) {
        forGeneration(g, card.Identification1, card.Identification2) = identificationToCardIdent(body);
      });
    case kGnssPlaces:
      return decodeElement("EF_GNSS_Places", g, value, card::DecodeGnss, [&](auto&& records) {
        card.GnssAccumulated = gnssToCardData(records, GnssList::Plain);
      });
    case kPlacesAuthentication:
      return decodeElement("EF_Places_Authentication", g, value, card::DecodeAuthStatus,
                           [&](auto&& entries) { card.PlacesAuthStatus = authStatusToCardData(entries); });
    case kGnssPlacesAuthentication:
      return decodeElement("EF_GNSS_Places_Authentication", g, value, card::DecodeAuthStatus,
                           [&](auto&& entries) { card.GnssPlacesAuthStatus = authStatusToCardData(entries); });
    case kBorderCrossings:
      return decodeElement("EF_Border_Crossings", g, value, card::DecodeBorderCrossings,
                           [&](auto&& records) { card.BorderCrossings = borderCrossingsToCardData(records); });
    case kLoadUnloadOperations:
      return decodeElement("EF_Load_Unload_Operations", g, value, card::DecodeLoadUnload,
                           [&](auto&& records) { card.LoadUnloadOps = loadUnloadToCardData(records); });
    case kLoadTypeEntries:
      return decodeElement("EF_Load_Type_Entries", g, value, card::DecodeLoadType,
                           [&](auto&& entries) { card.LoadTypeEntries = loadTypeToCardData(entries); });
    default:
      return base::Ok();  // every other element (certificates, usage, ...) is not read
  }
}

namespace {

// The elements a driver card's download holds that the decoder does not read
// (their records are not kept), and the national scheme's certificate.
bool knownUnread(std::uint16_t id) {
  switch (id) {
    case 0x0002: case 0x0005:                                  // the chip's identification
    case 0x0501: case 0x0507: case 0x0508: case 0x0521: case 0x0522: case 0x0523: case 0x0525:
    case 0xC209:                                               // a national scheme's certificate
      return true;
    default:
      return (id & 0xFF00) == 0xC100;                          // certificates
  }
}

bool read(std::uint16_t id) {
  switch (id) {
    case kEventsData: case kFaultsData: case kDriverActivityData: case kVehiclesUsed: case kPlaces:
    case kCardDownload: case kIdentification: case kGnssPlaces: case kPlacesAuthentication:
    case kGnssPlacesAuthentication: case kBorderCrossings: case kLoadUnloadOperations: case kLoadTypeEntries:
      return true;
    default:
      return false;
  }
}

// An element no reader takes would drop its records without a word: it is
// named in the decode errors. Signatures (the verifier's, of either scheme)
// are not data.
std::optional<std::string> unreadElement(std::uint16_t id, tlv::Type type) {
  constexpr std::uint8_t kNationalSignature = 0x81;
  if (type.IsSignature() || type.value == kNationalSignature) return std::nullopt;
  if (!type.IsData()) {
    if (!read(id) && knownUnread(id)) return std::nullopt;
    return fmt::format("element 0x{:04X}: type 0x{:02X} is neither data nor a signature, so it was not read", id,
                       type.value);
  }
  if (read(id) || knownUnread(id)) return std::nullopt;
  return fmt::format("element 0x{:04X} (gen {}): not an element of a driver card's download, so it was not read", id,
                     type.Generation());
}

}  // namespace

base::Result<Card> DecodeCard(std::span<const std::uint8_t> data) {
  if (data.empty()) return ErrEmptyInput();
  // A VU download's first bytes can happen to read as a card's element
  // headers; its content says what it is.
  if (vu::IsVehicleUnitDownload(data)) {
    return base::Error("ddd: parse card: the file is a vehicle unit's download, not a driver card");
  }
  Card card;
  // The elements met so far: those read, once their records are in the card.
  std::set<std::pair<std::uint16_t, int>> met;
  auto walked = tlv::Walk(data, [&](std::uint16_t id, tlv::Type type,
                                    std::span<const std::uint8_t> value) -> base::Result<void> {
    if (auto unread = unreadElement(id, type)) card.DecodeErrors.push_back(std::move(*unread));
    if (!type.IsData()) return base::Ok();
    const std::pair<std::uint16_t, int> key{id, type.Generation()};
    if (!read(id)) {
      // A second copy of an element that is not read is most likely one of
      // the read ones whose identifier was edited.
      if (knownUnread(id) && !met.insert(key).second) {
        card.DecodeErrors.push_back(fmt::format("element 0x{:04X} (gen {}): a second copy in the file, not read", id,
                                                type.Generation()));
      }
      return base::Ok();
    }
    if (auto r = dispatchCardEF(card, id, type, value); !r) {
      card.DecodeErrors.push_back(r.error().What());
    } else if (!met.insert(key).second) {
      card.DecodeErrors.push_back(fmt::format(
          "element 0x{:04X} (gen {}): a second copy in the file, whose records replaced the first copy's", id,
          type.Generation()));
    }
    return base::Ok();
  });
  if (!walked) return base::Wrap("ddd: parse card", walked.error());
  return card;
}

namespace {

SignatureSummary signatureSummary(const verify::Report& report) {
  SignatureSummary summary;
  summary.ChainValid = !report.generations.empty() &&
                       std::ranges::all_of(report.generations, [](const auto& g) { return g.chainValid; });
  for (const verify::GenerationReport& g : report.generations) {
    summary.VerifiedEFs.insert(summary.VerifiedEFs.end(), g.verified.begin(), g.verified.end());
    summary.FailedEFs.insert(summary.FailedEFs.end(), g.failed.begin(), g.failed.end());
    summary.UnverifiableEF.insert(summary.UnverifiableEF.end(), g.unverifiable.begin(), g.unverifiable.end());
  }
  return summary;
}

}  // namespace

base::Result<VerifiedCard> ParseAndVerifyCard(std::span<const std::uint8_t> data, const verify::TrustStore& trust,
                                              base::Time now) {
  auto card = DecodeCard(data);
  if (!card) return card.error();
  auto report = verify::VerifyCard(data, trust, now);
  // The walk above read the same frames, so the verifier cannot fail here.
  if (!report) return base::Wrap("ddd: parse card", report.error());
  card->Verified = report->Authentic();
  card->Signature = signatureSummary(*report);
  return VerifiedCard{std::move(*card), std::move(*report)};
}

base::Result<Card> ParseCard(std::span<const std::uint8_t> data) {
  auto verified = ParseAndVerifyCard(data, verify::DefaultTrustStore());
  if (!verified) return verified.error();
  return std::move(verified->card);
}

}  // namespace ddd
