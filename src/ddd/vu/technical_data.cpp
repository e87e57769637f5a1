// Technical data (transfer types 0x05, 0x25, 0x35): the unit's
// identification, its paired motion sensor, calibrations, and from
// generation 2 the external GNSS couplings, the cards it has seen, ITS
// consents and power-supply interruptions.
#include <fmt/format.h>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

// Record types for gen2 only; a record of another type is passed over without a note.
enum : std::uint8_t {
  kCalibration = 0x0C,
  kCard = 0x0E,
  kItsConsent = 0x17,
  kVuIdentification = 0x19,
  kPowerSupplyInterruption = 0x1F,
  kSensorPaired = 0x20,
  kExternalGnssCoupled = 0x21,
};

// 116 bytes in generation 1 (8-byte approval number); 126 in generation 2
// (16-byte approval number, the unit's generation and abilities); 138 with
// the digital map version of version 2.
VuIdentification identification(Bytes r) {
  // The record's own length picks the layout, not the block's generation, so a 116-byte record in
  // a generation 2 block is read with the short approval number.
  const bool gen2 = r.size() >= 126;
  VuIdentification v;
  v.ManufacturerName = NameAt(r, 0);
  v.ManufacturerAddress = NameAt(r, 36);
  v.PartNumber = Ia5At(r, 72, 16);
  v.SerialNumber = SerialAt(r, 88);
  v.SoftwareVersion = Ia5At(r, 96, 4);
  v.SoftwareInstallationDate = TimeAt(r, 100);
  v.ManufacturingDate = TimeAt(r, 104);
  v.ApprovalNumber = Ia5At(r, 108, gen2 ? 16 : 8);
  if (gen2) v.VuGeneration = U8(r, 124);
  if (r.size() >= 138) v.DigitalMapVersion = Ia5At(r, 126, 12);
  return v;
}

// 20 bytes in generation 1 (8-byte approval number), 28 in generation 2.
Sensor sensor(Bytes r) {
  // The approval number's length moves the date behind it: 8 + 8 = 16 in a 20-byte record, 8 + 16
  // = 24 in a 28-byte one.
  const std::size_t approval = r.size() >= 28 ? 16 : 8;
  return Sensor{SerialAt(r, 0), Ia5At(r, 8, approval), TimeAt(r, 8 + approval)};
}

// The same layout as the 28-byte sensor record, with no shorter form to tell apart.
GnssCoupling gnssCoupling(Bytes r) { return GnssCoupling{SerialAt(r, 0), Ia5At(r, 8, 16), TimeAt(r, 24)}; }

// 167 bytes; the 222- and 252-byte records of generation 2 add seal data
// and more after the same fields.
Calibration calibration(Bytes r) {
  Calibration c;
  c.Purpose = U8(r, 0);
  c.WorkshopName = NameAt(r, 1);
  c.WorkshopAddress = NameAt(r, 37);
  // The card number takes 18 bytes here in both generations, as the expiry date at 91 shows; the
  // 19-byte form used in other records would shift every later field.
  c.WorkshopCardNumber = CardNumberAt(r, 73);
  c.WorkshopCardExpiryDate = TimeAt(r, 91);
  c.Vin = Ia5At(r, 95, 17);
  Registration reg = RegistrationAt(r, 112, true);
  c.RegistrationNation = reg.nation;
  c.RegistrationNumber = std::move(reg.number);
  c.W = U16(r, 127);
  c.K = U16(r, 129);
  c.L = U16(r, 131);
  c.TyreSize = Ia5At(r, 133, 15);
  c.AuthorisedSpeed = U8(r, 148);
  // Odometer values are three bytes wide, which puts the new one at 152 and the old time at 155.
  c.OldOdometer = OdometerAt(r, 149);
  c.NewOdometer = OdometerAt(r, 152);
  c.OldTime = TimeAt(r, 155);
  c.NewTime = TimeAt(r, 159);
  c.NextCalibrationDate = TimeAt(r, 163);
  return c;
}

// Byte 18, the one that follows the 18-byte card number, is kept as a field of its own, and the
// serial number starts after it.
CardRecord cardRecord(Bytes r) { return CardRecord{CardNumberAt(r, 0), U8(r, 18), SerialAt(r, 19)}; }

// Only the value 1 counts as consent; any other byte reads as false.
ItsConsent itsConsent(Bytes r) { return ItsConsent{CardNumberAt(r, 0), U8(r, 18), U8(r, 19) == 1}; }

PowerInterruption powerInterruption(Bytes r) {
  PowerInterruption p{U8(r, 0), U8(r, 1), TimeAt(r, 2), TimeAt(r, 6), U8(r, 86), {}};
  // Four numbers of 19 bytes each start at 10, 29, 48 and 67 and end at 86, where the single byte
  // above is read. An empty number is pushed too, so the list has four entries and an index keeps
  // its position.
  for (std::size_t i = 0; i < 4; ++i) p.CardNumbers.push_back(CardNumberAt(r, 10 + i * 19));
  return p;
}

// Reads by position, with exactly one sensor and no count before it. The lists that only
// generation 2 has are left absent.
base::Result<BlockBody> gen1(Bytes file, std::size_t at, Technical& out) {
  BlockBody body;
  Cursor c(file, at);
  auto ident = c.Take(116, "VU identification");
  if (!ident) return ident.error();
  out.VuIdentification = identification(*ident);
  auto paired = c.Take(20, "paired sensor");
  if (!paired) return paired.error();
  out.Sensors.push_back(sensor(*paired));
  auto calibrations = c.Counted(1, 167, "calibrations");
  if (!calibrations) return calibrations.error();
  for (Bytes r : *calibrations) out.Calibrations.push_back(calibration(r));
  // The signed range starts at `at` itself, because no certificates come first as they do in the
  // overview block.
  if (auto end = EndGen1Block(c, at, body); !end) return end.error();
  return body;
}

base::Result<BlockBody> gen2(Bytes file, std::size_t at, Technical& out) {
  BlockBody body;
  auto arrays = ReadRecordArrays(file, at, body);
  if (!arrays) return arrays.error();
  // Makes the four lists present even when the block holds no such records, which tells "none"
  // from the absent lists of generation 1. The lambdas below also dereference them, so this must
  // come before the loop.
  out.GnssCouplings.emplace();
  out.PowerSupplyInterruptions.emplace();
  out.Cards.emplace();
  out.ItsConsents.emplace();
  for (const RecordArray& a : *arrays) {
    switch (a.type) {
      case kVuIdentification:
        // 116 is the shortest layout; identification finds the longer ones by size. A second
        // record would replace the first.
        ForRecords(a, 116, body, [&](Bytes r) { out.VuIdentification = identification(r); });
        break;
      case kSensorPaired:
        ForRecords(a, 20, body, [&](Bytes r) { out.Sensors.push_back(sensor(r)); });
        break;
      case kExternalGnssCoupled:
        ForRecords(a, 28, body, [&](Bytes r) { out.GnssCouplings->push_back(gnssCoupling(r)); });
        break;
      case kCalibration:
        // 167 covers the last field calibration reads, 163 + 4, so the longer records fit the same
        // call.
        ForRecords(a, 167, body, [&](Bytes r) { out.Calibrations.push_back(calibration(r)); });
        break;
      case kCard:
        ForRecords(a, 27, body, [&](Bytes r) { out.Cards->push_back(cardRecord(r)); });
        break;
      case kItsConsent:
        ForRecords(a, 20, body, [&](Bytes r) { out.ItsConsents->push_back(itsConsent(r)); });
        break;
      case kPowerSupplyInterruption:
        ForRecords(a, 87, body, [&](Bytes r) { out.PowerSupplyInterruptions->push_back(powerInterruption(r)); });
        break;
      default:
        break;
    }
  }
  // signedData stays as ReadRecordArrays set it, since no certificate arrays are cut out here.
  return body;
}

}  // namespace

// Any generation other than 1 goes to gen2, so types 0x25 and 0x35 share one path and differ only
// in record sizes and types.
base::Result<BlockBody> DecodeTechnical(Bytes file, std::size_t at, int generation, Technical& out) {
  return generation == 1 ? gen1(file, at, out) : gen2(file, at, out);
}

}  // namespace ddd::vu
