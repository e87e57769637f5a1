// Events and faults (transfer types 0x03, 0x23, 0x33): the unit's events and
// faults with the cards in its slots, overspeeding, and time adjustments.
#include <fmt/format.h>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

// Record types that gen2 matches on; gen1 has no such tags and goes by position alone.
enum : std::uint8_t {
  kEvent = 0x15,
  kFault = 0x18,
  kOverspeedControl = 0x1A,
  kOverspeedEvent = 0x1B,
  kTimeAdjustment = 0x1E,
};

// The four card numbers after the times: driver and co-driver slot at the
// begin, then at the end; `cardSize` is 18, or 19 with the generation byte.
std::vector<std::string> fourCards(Bytes r, std::size_t at, std::size_t cardSize) {
  std::vector<std::string> cards;
  cards.reserve(4);
  for (std::size_t i = 0; i < 4; ++i) cards.push_back(CardNumberAt(r, at + i * cardSize));
  return cards;
}

// The similar-events count follows the four cards, so its offset moves with their size: 10 + 4 *
// 18 = 82, or 86 with 19-byte cards.
Event event(Bytes r, std::size_t cardSize) {
  return Event{U8(r, 0), U8(r, 1), TimeAt(r, 2), TimeAt(r, 6), U8(r, 10 + 4 * cardSize), fourCards(r, 10, cardSize)};
}

Fault fault(Bytes r, std::size_t cardSize) {
  return Fault{U8(r, 0), U8(r, 1), TimeAt(r, 2), TimeAt(r, 6), fourCards(r, 10, cardSize)};
}

// Only one card here, after the two speed bytes; the count behind it is at 30 or 31.
OverspeedEvent overspeedEvent(Bytes r, std::size_t cardSize) {
  return OverspeedEvent{U8(r, 0), U8(r, 1), TimeAt(r, 2), TimeAt(r, 6), U8(r, 10), U8(r, 11),
                        CardNumberAt(r, 12), U8(r, 12 + cardSize)};
}

// Overwrites these three fields and leaves Events alone, so the last control record read wins.
void overspeedControl(Bytes r, Overspeeding& o) {
  o.LastControlTime = TimeAt(r, 0);
  o.FirstOverspeedSince = TimeAt(r, 4);
  o.NumberSinceLastControl = U8(r, 8);
}

TimeAdjustment timeAdjustment(Bytes r) {
  // Name and address are both 36-byte fields, hence 8, 44 and 80; the 18-byte card number ends the
  // record at 98.
  return TimeAdjustment{TimeAt(r, 0), TimeAt(r, 4), NameAt(r, 8), NameAt(r, 44), CardNumberAt(r, 80)};
}

// Reads the sections in their fixed order from one cursor, so no step can be moved or left out
// without misplacing the rest. On an error, records already appended stay in out.
base::Result<BlockBody> gen1(Bytes file, std::size_t at, EventsPart& out) {
  BlockBody body;
  Cursor c(file, at);
  // 82 is 10 bytes of header and times plus four 18-byte cards; events add one count byte.
  auto faults = c.Counted(1, 82, "faults");
  if (!faults) return faults.error();
  for (Bytes r : *faults) out.faults.push_back(fault(r, 18));
  auto events = c.Counted(1, 83, "events");
  if (!events) return events.error();
  for (Bytes r : *events) out.events.push_back(event(r, 18));
  auto control = c.Take(9, "overspeeding control");
  if (!control) return control.error();
  overspeedControl(*control, out.overspeeding);
  auto overspeeds = c.Counted(1, 31, "overspeeding events");
  if (!overspeeds) return overspeeds.error();
  for (Bytes r : *overspeeds) out.overspeeding.Events.push_back(overspeedEvent(r, 18));
  auto adjustments = c.Counted(1, 98, "time adjustments");
  if (!adjustments) return adjustments.error();
  for (Bytes r : *adjustments) out.timeAdjustments.push_back(timeAdjustment(r));
  if (auto end = EndGen1Block(c, at, body); !end) return end.error();
  return body;
}

// Records of the first generation's sizes carry 18-byte card numbers.
std::size_t cardSizeFor(std::size_t recordSize, std::size_t gen2Size) { return recordSize >= gen2Size ? 19 : 18; }

// Arrays are handled in whatever order they come, and types not listed are passed over.
base::Result<BlockBody> gen2(Bytes file, std::size_t at, EventsPart& out) {
  BlockBody body;
  auto arrays = ReadRecordArrays(file, at, body);
  if (!arrays) return arrays.error();
  for (const RecordArray& a : *arrays) {
    switch (a.type) {
      case kFault:
        // ForRecords is given the smaller first-generation size, while the array's own record size
        // picks the card stride: 82 gives 18, 90 gives 19. With 19 the cards end at 86, and the
        // bytes after them are not read.
        ForRecords(a, 82, body, [&](Bytes r) { out.faults.push_back(fault(r, cardSizeFor(a.size, 90))); });
        break;
      case kEvent:
        ForRecords(a, 83, body, [&](Bytes r) { out.events.push_back(event(r, cardSizeFor(a.size, 91))); });
        break;
      case kOverspeedControl:
        ForRecords(a, 9, body, [&](Bytes r) { overspeedControl(r, out.overspeeding); });
        break;
      case kOverspeedEvent:
        ForRecords(a, 31, body, [&](Bytes r) {
          out.overspeeding.Events.push_back(overspeedEvent(r, cardSizeFor(a.size, 32)));
        });
        break;
      case kTimeAdjustment:
        ForRecords(a, 98, body, [&](Bytes r) { out.timeAdjustments.push_back(timeAdjustment(r)); });
        break;
      default:
        break;
    }
  }
  return body;
}

}  // namespace

// Every generation other than 1 takes the record-array path. Lists in out are appended to, not
// cleared, so repeated calls accumulate.
base::Result<BlockBody> DecodeEventsFaults(Bytes file, std::size_t at, int generation, EventsPart& out) {
  return generation == 1 ? gen1(file, at, out) : gen2(file, at, out);
}

}  // namespace ddd::vu
