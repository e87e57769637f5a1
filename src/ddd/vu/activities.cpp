// Activities of one day (transfer types 0x02, 0x22, 0x32): the odometer at
// midnight, the card sessions, the activity changes of both slots (with and
// without a card), places, GNSS positions, specific conditions, and from
// generation 2 version 2 border crossings and load/unload operations.
#include <fmt/format.h>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

// Record types from the array headers of generation 2. They are a separate numbering from the
// transfer types: 0x22 here is a border crossing, while as a transfer type it is a day's
// activities.
enum : std::uint8_t {
  kActivityChange = 0x01,
  kOdometerMidnight = 0x05,
  kDateOfDay = 0x06,
  kSpecificCondition = 0x09,
  kCardIw = 0x0D,
  kGnssAccumulatedDriving = 0x16,
  kPlace = 0x1C,
  kBorderCrossing = 0x22,
  kLoadUnload = 0x23,
};

// A card session; generation 2 adds the card's and the previous unit's
// generation bytes, which move every later field by one.
CardSession cardSession(Bytes r, bool gen2) {
  // The shift applies from the expiry date on: it lies at 90 in generation 1 and at 91 in
  // generation 2, where byte 90 holds the card's generation.
  const std::size_t g = gen2 ? 1 : 0;
  CardSession s;
  s.HolderSurname = NameAt(r, 0);
  s.HolderFirstNames = NameAt(r, 36);
  s.CardNumber = CardNumberAt(r, 72);
  if (gen2) s.CardGeneration = U8(r, 90);
  s.CardExpiryDate = TimeAt(r, 90 + g);
  s.InsertionTime = TimeAt(r, 94 + g);
  s.InsertionOdometer = OdometerAt(r, 98 + g);
  // Any value other than 1 reads as the driver slot.
  s.Slot = U8(r, 101 + g) == 1 ? "co-driver" : "driver";
  s.WithdrawalTime = TimeAt(r, 102 + g);
  s.WithdrawalOdometer = OdometerAt(r, 106 + g);
  Registration previous = RegistrationAt(r, 109 + g, true);
  s.PreviousVehicleNation = previous.nation.value_or(0);
  s.PreviousVehicleNumber = std::move(previous.number);
  s.PreviousWithdrawalTime = TimeAt(r, 124 + g);
  if (gen2) s.PreviousVuGeneration = U8(r, 129);
  // By here both generation bytes have gone by, hence twice the shift: byte 128 closes a 129-byte
  // record, byte 130 a 131-byte one.
  s.ManualInput = U8(r, 128 + 2 * g) == 1;
  return s;
}

// A place: 28 bytes (card number, place) or, from generation 2, 40 and 41
// bytes (card number with generation, place, GNSS position).
Place place(Bytes r) {
  // Length alone tells the layouts apart, so a record of 28 to 39 bytes is read as the short one.
  // The card number's generation byte moves the place from 18 to 19; the longitude then starts at
  // 37 and ends the 40 bytes. A 41st byte is not read.
  const bool gnss = r.size() >= 40;
  const std::size_t p = gnss ? 19 : 18;
  Place pl;
  pl.CardNumber = CardNumberAt(r, 0);
  pl.EntryTime = TimeAt(r, p);
  pl.EntryType = U8(r, p + 4);
  pl.Country = U8(r, p + 5);
  pl.Region = U8(r, p + 6);
  pl.Odometer = OdometerAt(r, p + 7);
  if (gnss) {
    pl.GnssTime = TimeAt(r, p + 10);
    pl.Latitude = CoordinateAt(r, p + 15, false);
    pl.Longitude = CoordinateAt(r, p + 18, true);
  }
  return pl;
}

// A position after each three hours of driving: 56 bytes, or 57 with the
// authentication byte of version 2.
GnssPosition gnssPosition(Bytes r) {
  GnssPosition g;
  g.Time = TimeAt(r, 0);
  g.CardNumber = CardNumberAt(r, 4);
  g.CoDriverCardNumber = CardNumberAt(r, 23);
  g.Latitude = CoordinateAt(r, 47, false);
  g.Longitude = CoordinateAt(r, 50, true);
  // The extra byte of version 2 sits before the odometer, not after it: three bytes from 53 end a
  // 56-byte record, three from 54 a 57-byte one.
  g.Odometer = OdometerAt(r, r.size() >= 57 ? 54 : 53);
  return g;
}

// The last field, three bytes from 52, ends at 55, the minimum size gen2 asks for. Reading a
// further field means raising that minimum too.
BorderCrossing borderCrossing(Bytes r) {
  BorderCrossing b;
  b.CardNumber = CardNumberAt(r, 0);
  b.CoDriverCardNumber = CardNumberAt(r, 19);
  b.CountryLeft = U8(r, 38);
  b.CountryEntered = U8(r, 39);
  b.Time = TimeAt(r, 40);
  b.Latitude = CoordinateAt(r, 45, false);
  b.Longitude = CoordinateAt(r, 48, true);
  b.Odometer = OdometerAt(r, 52);
  return b;
}

// The odometer's three bytes from 55 end at 58, which gen2 demands as the smallest record.
LoadUnload loadUnload(Bytes r) {
  LoadUnload l;
  l.Time = TimeAt(r, 0);
  l.OperationType = U8(r, 4);
  l.CardNumber = CardNumberAt(r, 5);
  l.CoDriverCardNumber = CardNumberAt(r, 24);
  l.Latitude = CoordinateAt(r, 48, false);
  l.Longitude = CoordinateAt(r, 51, true);
  l.Odometer = OdometerAt(r, 55);
  return l;
}

SpecificCondition specificCondition(Bytes r) { return SpecificCondition{TimeAt(r, 0), U8(r, 4)}; }

// The lists carry no type marks, so only their order and exact record sizes keep the cursor in
// place; a wrong size would shift everything after it. On an error `out` keeps what was read up to
// then.
base::Result<BlockBody> gen1(Bytes file, std::size_t at, Day& out) {
  BlockBody body;
  Cursor c(file, at);
  auto head = c.Take(7, "date and odometer");
  if (!head) return head.error();
  out.Date = DateText(TimeAt(*head, 0));
  out.OdometerMidnight = OdometerAt(*head, 4);
  // Two sessions take 2 + 2 × 129 = 260 bytes, count included.
  auto sessions = c.Counted(2, 129, "card sessions");
  if (!sessions) return sessions.error();
  for (Bytes r : *sessions) out.CardSessions.push_back(cardSession(r, false));
  auto changes = c.Counted(2, 2, "activity changes");
  if (!changes) return changes.error();
  out.ActivityChanges.reserve(changes->size());
  for (Bytes r : *changes) out.ActivityChanges.push_back(ActivityChangeOf(U16(r, 0)));
  // This count is one byte wide, unlike the two-byte counts of the other lists.
  auto places = c.Counted(1, 28, "places");
  if (!places) return places.error();
  for (Bytes r : *places) out.Places.push_back(place(r));
  auto conditions = c.Counted(2, 5, "specific conditions");
  if (!conditions) return conditions.error();
  for (Bytes r : *conditions) out.SpecificConditions.push_back(specificCondition(r));
  // Must follow the last list, because the cursor's position marks the end of the signed data.
  if (auto end = EndGen1Block(c, at, body); !end) return end.error();
  return body;
}

// Arrays are told apart by type, so their order in the block does not matter. ReadRecordArrays has
// already set the signature and the block's end; here `body` only gains notes on records that are
// too short.
base::Result<BlockBody> gen2(Bytes file, std::size_t at, Day& out) {
  BlockBody body;
  auto arrays = ReadRecordArrays(file, at, body);
  if (!arrays) return arrays.error();
  // Set even when no position follows, so an empty list means generation 2 without positions,
  // while gen1 leaves the field unset.
  out.GnssPositions.emplace();
  for (const RecordArray& a : *arrays) {
    switch (a.type) {
      case kDateOfDay:
        // With several records the last one wins; with none the date stays as it was.
        ForRecords(a, 4, body, [&](Bytes r) { out.Date = DateText(TimeAt(r, 0)); });
        break;
      case kOdometerMidnight:
        ForRecords(a, 3, body, [&](Bytes r) { out.OdometerMidnight = OdometerAt(r, 0); });
        break;
      case kCardIw:
        ForRecords(a, 131, body, [&](Bytes r) { out.CardSessions.push_back(cardSession(r, true)); });
        break;
      case kActivityChange:
        out.ActivityChanges.reserve(out.ActivityChanges.size() + a.records.size());
        ForRecords(a, 2, body, [&](Bytes r) { out.ActivityChanges.push_back(ActivityChangeOf(U16(r, 0))); });
        break;
      case kPlace:
        ForRecords(a, 28, body, [&](Bytes r) { out.Places.push_back(place(r)); });
        break;
      case kGnssAccumulatedDriving:
        ForRecords(a, 56, body, [&](Bytes r) { out.GnssPositions->push_back(gnssPosition(r)); });
        break;
      case kSpecificCondition:
        ForRecords(a, 5, body, [&](Bytes r) { out.SpecificConditions.push_back(specificCondition(r)); });
        break;
      case kBorderCrossing:
        // Created only when the block holds such an array, even an empty one. The test keeps the
        // entries of an earlier array of the same type.
        if (!out.BorderCrossings) out.BorderCrossings.emplace();
        ForRecords(a, 55, body, [&](Bytes r) { out.BorderCrossings->push_back(borderCrossing(r)); });
        break;
      case kLoadUnload:
        if (!out.LoadUnload) out.LoadUnload.emplace();
        ForRecords(a, 58, body, [&](Bytes r) { out.LoadUnload->push_back(loadUnload(r)); });
        break;
      // Other types are passed over without a note; their bytes still belong to the signed data.
      default:
        break;
    }
  }
  return body;
}

}  // namespace

// Version 2 of generation 2 has no branch of its own: its differences show in the record sizes and
// in which arrays are present.
base::Result<BlockBody> DecodeActivities(Bytes file, std::size_t at, int generation, Day& out) {
  return generation == 1 ? gen1(file, at, out) : gen2(file, at, out);
}

}  // namespace ddd::vu
