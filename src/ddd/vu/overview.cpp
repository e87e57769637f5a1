// Overview (transfer types 0x01, 0x21, 0x31): the vehicle, the unit's clock
// and downloadable period, the cards in its slots, the last download, company
// locks and controls, and the certificates every block is checked with.
#include <fmt/format.h>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

// Record types that gen2 switches on; gen1 has no use for them, since it reads a block by position
// alone.
enum : std::uint8_t {
  kCardSlotsStatus = 0x02,
  kCurrentDateTime = 0x03,
  kMemberStateCertificate = 0x04,
  kVin = 0x0A,
  kRegistrationNumber = 0x0B,
  kVuCertificate = 0x0F,
  kCompanyLocks = 0x10,
  kControlActivity = 0x11,
  kDownloadablePeriod = 0x13,
  kDownloadActivity = 0x14,
  kRegistrationIdentification = 0x24,
};

// The size of a card number: 18, and 19 with the generation byte.
std::size_t cardSize(int generation) { return generation == 1 ? 18 : 19; }

// The card number starts at offset 4 in both generations, but its length moves the name: offset 22
// in generation 1 and 23 in generation 2.
std::optional<LastDownload> lastDownload(Bytes r, int generation) {
  LastDownload d{TimeAt(r, 0), CardNumberAt(r, 4), NameAt(r, 4 + cardSize(generation))};
  // Both must be missing: a record with only a time or only a card number is still returned.
  if (!d.Time && d.CardNumber.empty()) return std::nullopt;  // never downloaded
  return d;
}

// The card number comes last, so the extra byte of generation 2 moves no other field and one
// layout serves the 98- and the 99-byte record.
CompanyLock companyLock(Bytes r) {
  return CompanyLock{TimeAt(r, 0), TimeAt(r, 4), NameAt(r, 8), NameAt(r, 44), CardNumberAt(r, 80)};
}

ControlActivity controlActivity(Bytes r, int generation) {
  // Five bytes precede the card number, so the last two times start at 5 + 18 = 23 and end at 31
  // in generation 1, and run from 24 to 32 in generation 2.
  const std::size_t after = 5 + cardSize(generation);
  return ControlActivity{U8(r, 0), TimeAt(r, 1), CardNumberAt(r, 5), TimeAt(r, after), TimeAt(r, after + 4)};
}

base::Result<BlockBody> gen1(Bytes file, std::size_t at, OverviewPart& out) {
  BlockBody body;
  Cursor c(file, at);
  auto ms = c.Take(kGen1CertificateSize, "member state certificate");
  if (!ms) return ms.error();
  auto vuCert = c.Take(kGen1CertificateSize, "VU certificate");
  if (!vuCert) return vuCert.error();
  body.memberStateCertificate = *ms;
  body.vuCertificate = *vuCert;
  // Taken after both certificates, so the range handed to EndGen1Block starts at the VIN and
  // leaves them out.
  const std::size_t signedFrom = c.at();
  auto fixed = c.Take(17 + 15 + 4 + 8 + 1 + 58, "vehicle, clock and last download");
  if (!fixed) return fixed.error();
  Bytes f = *fixed;
  out.vehicle.Vin = Ia5At(f, 0, 17);
  Registration reg = RegistrationAt(f, 17, true);
  out.vehicle.RegistrationNation = reg.nation;
  out.vehicle.RegistrationNumber = std::move(reg.number);
  out.overview.CurrentTime = TimeAt(f, 32);
  out.overview.DownloadablePeriodBegin = TimeAt(f, 36);
  out.overview.DownloadablePeriodEnd = TimeAt(f, 40);
  out.overview.CardSlotsStatus = U8(f, 44);
  out.overview.LastDownload = lastDownload(f.subspan(45), 1);
  auto locks = c.Counted(1, 98, "company locks");
  if (!locks) return locks.error();
  for (Bytes r : *locks) out.overview.CompanyLocks.push_back(companyLock(r));
  auto controls = c.Counted(1, 31, "control activities");
  if (!controls) return controls.error();
  for (Bytes r : *controls) out.overview.ControlActivities.push_back(controlActivity(r, 1));
  if (auto end = EndGen1Block(c, signedFrom, body); !end) return end.error();
  return body;
}

base::Result<BlockBody> gen2(Bytes file, std::size_t at, OverviewPart& out) {
  BlockBody body;
  auto arrays = ReadRecordArrays(file, at, body);
  if (!arrays) return arrays.error();
  // The certificates are not signed: the signed data is the rest of the
  // block up to the signature array, certificate arrays and headers left out.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t from = at;
  // Relies on ReadRecordArrays leaving at least one range, the last of which ends where the
  // signature array begins.
  const std::size_t signatureAt = body.signedData.back().second;
  for (const RecordArray& a : *arrays) {
    // Five header bytes, then the records. With data at 2 and two certificate arrays of one
    // 200-byte record each, the first ends at 2 + 5 + 200 = 207 and the second at 412, so no piece
    // is added and `from` becomes 412.
    const std::size_t end = a.headerAt + 5 + a.size * a.records.size();
    switch (a.type) {
      case kMemberStateCertificate:
      case kVuCertificate:
        if (a.headerAt > from) pieces.emplace_back(from, a.headerAt);
        from = end;
        // An empty certificate array is still cut from the signed data, but sets no certificate.
        if (!a.records.empty()) {
          (a.type == kMemberStateCertificate ? body.memberStateCertificate : body.vuCertificate) = a.records.front();
        }
        break;
      case kVin:
        // Single values are overwritten by each record, so the last one stays; locks and controls
        // are appended.
        ForRecords(a, 17, body, [&](Bytes r) { out.vehicle.Vin = Ia5At(r, 0, 17); });
        break;
      case kRegistrationNumber:
      case kRegistrationIdentification:
        ForRecords(a, 14, body, [&](Bytes r) {
          // The flag is true for the 15-byte form, as for the 15-byte field in gen1, and false for
          // a 14-byte record.
          Registration reg = RegistrationAt(r, 0, r.size() >= 15);
          out.vehicle.RegistrationNation = reg.nation;
          out.vehicle.RegistrationNumber = std::move(reg.number);
        });
        break;
      case kCurrentDateTime:
        ForRecords(a, 4, body, [&](Bytes r) { out.overview.CurrentTime = TimeAt(r, 0); });
        break;
      case kDownloadablePeriod:
        ForRecords(a, 8, body, [&](Bytes r) {
          out.overview.DownloadablePeriodBegin = TimeAt(r, 0);
          out.overview.DownloadablePeriodEnd = TimeAt(r, 4);
        });
        break;
      case kCardSlotsStatus:
        ForRecords(a, 1, body, [&](Bytes r) { out.overview.CardSlotsStatus = U8(r, 0); });
        break;
      case kDownloadActivity:
        ForRecords(a, 59, body, [&](Bytes r) { out.overview.LastDownload = lastDownload(r, 2); });
        break;
      case kCompanyLocks:
        ForRecords(a, 99, body, [&](Bytes r) { out.overview.CompanyLocks.push_back(companyLock(r)); });
        break;
      case kControlActivity:
        ForRecords(a, 32, body, [&](Bytes r) { out.overview.ControlActivities.push_back(controlActivity(r, 2)); });
        break;
      default:
        break;  // a record type of another block or a maker's own: skipped by its size
    }
  }
  if (signatureAt > from) pieces.emplace_back(from, signatureAt);
  body.signedData = std::move(pieces);
  return body;
}

}  // namespace

// `at` is the first byte after the transfer type. If an error is returned, `out` may be partly
// filled and must be dropped.
base::Result<BlockBody> DecodeOverview(Bytes file, std::size_t at, int generation, OverviewPart& out) {
  return generation == 1 ? gen1(file, at, out) : gen2(file, at, out);
}

}  // namespace ddd::vu
