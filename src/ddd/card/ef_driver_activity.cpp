#include "ddd/card/ef_driver_activity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "ddd/primitives/timereal.hpp"

namespace card {

namespace {

constexpr std::size_t kPointersSize = 4;
constexpr std::size_t kMinutesPerDay = 1440;

std::size_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::size_t>(b[at] << 8 | b[at + 1]);
}

bool withinDay(std::span<const std::uint8_t> b, std::size_t at) { return (be16(b, at) & 0x7FF) < kMinutesPerDay; }

// The cyclic buffer as one run starting with its oldest record.
std::vector<std::uint8_t> straighten(std::span<const std::uint8_t> buf, std::size_t oldest) {
  auto split = buf.begin() + static_cast<std::ptrdiff_t>(oldest);
  std::vector<std::uint8_t> linear;
  linear.reserve(buf.size());
  linear.insert(linear.end(), split, buf.end());
  linear.insert(linear.end(), buf.begin(), split);
  return linear;
}

// A lone stored day (oldest = newest) counts only when its record is non-empty,
// dated and of a length that fits the buffer; anything else is a ring that
// was never written. It is read from the straightened copy, where it starts
// at offset 0, so a header that wraps the end of the buffer is not lost.
bool loneRecordPresent(std::span<const std::uint8_t> linear) {
  auto head = peekRecord(linear, 0);
  return head && head->Length >= kActivityHeaderSize && head->Length <= linear.size() && !base::IsZero(head->Date);
}

// A record a walk found in the straightened buffer.
struct Placed {
  std::size_t at = 0;
  ActivityRecordHeader head;
  std::size_t end() const { return at + head.Length; }
};

// The straightened buffer and the tests the walks make on it.
class LinearRing {
 public:
  explicit LinearRing(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  // The record at `at` when it lies wholly before `limit` and holds at least
  // its header and whole change words. Its changes are not looked at.
  std::optional<Placed> framed(std::size_t at, std::size_t limit) const {
    if (at > limit || limit - at < kActivityHeaderSize) return std::nullopt;
    auto head = peekRecord(bytes_, at);
    if (!head) return std::nullopt;
    std::size_t r = head->Length;
    if (r < kActivityHeaderSize || r > limit - at || (r - kActivityHeaderSize) % 2 != 0) return std::nullopt;
    return Placed{at, *head};
  }

  // The day of a framed record; nothing when a change lies outside the day,
  // which makes the record unreadable.
  std::optional<DailyRecord> day(const Placed& p) const {
    std::size_t from = p.at + kActivityHeaderSize;
    auto changes = decodeActivityChanges(bytes_.subspan(from, p.end() - from));
    if (!changes) return std::nullopt;
    return DailyRecord{p.head.Date, p.head.Distance, std::move(*changes)};
  }

  // Whether every change of a framed record lies within its day, without
  // decoding it: in constant time once indexed.
  bool readable(const Placed& p) const {
    std::size_t from = p.at + kActivityHeaderSize, to = p.end();
    if (!nextOutside_.empty()) return nextOutside_[from] >= to;
    for (std::size_t i = from; i < to; i += 2) {
      if (!withinDay(bytes_, i)) return false;
    }
    return true;
  }

  // Scans that try every offset would read the same change words again and
  // again; after this readable() answers in constant time.
  void indexChangeWords() {
    std::size_t n = bytes_.size();
    nextOutside_.assign(n + 2, static_cast<std::uint32_t>(n));
    for (std::size_t i = n; i-- > 0;) {
      bool outside = i + 1 < n && !withinDay(bytes_, i);
      nextOutside_[i] = outside ? static_cast<std::uint32_t>(i) : nextOutside_[i + 2];
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  // Per offset: the first change word at or after it, at the same parity,
  // whose minute lies outside the day. Empty until indexed.
  std::vector<std::uint32_t> nextOutside_;
};

// The days the walk back from the newest record took, oldest first, and the
// bytes [from, to) their records fill.
struct BackWalk {
  std::vector<DailyRecord> days;
  std::size_t from = 0, to = 0;
  bool reachedOldest() const { return !days.empty() && from == 0; }
};

// From the newest record back towards the oldest (offset 0) while each record
// is readable and its length is the previous length its successor holds.
BackWalk walkBack(const LinearRing& ring, std::size_t newest) {
  std::vector<Placed> chain;  // newest first
  for (auto rec = ring.framed(newest, ring.size()); rec;) {
    chain.push_back(*rec);
    std::size_t previous = rec->head.PreviousLength;
    if (rec->at == 0 || previous > rec->at) break;
    rec = ring.framed(rec->at - previous, rec->at);
    if (rec && rec->head.Length != previous) break;
  }
  // The days are decoded oldest first, in the order they are kept. A record
  // with a change outside its day is where the walk back stops, so what was
  // decoded before it is dropped.
  BackWalk walk;
  walk.days.reserve(chain.size());
  for (auto rec = chain.rbegin(); rec != chain.rend(); ++rec) {
    auto day = ring.day(*rec);
    if (!day) {
      walk.days.clear();
      continue;
    }
    if (walk.days.empty()) walk.from = rec->at;
    walk.days.push_back(std::move(*day));
  }
  if (!walk.days.empty()) walk.to = chain.front().end();
  return walk;
}

// Dates a recovered record must lie strictly between; an absent bound is open.
struct DateWindow {
  std::optional<Time> after, before;
  bool holds(Time t) const { return (!after || t > *after) && (!before || t < *before); }
};

// From `from` towards `limit` while each record is readable, dated within
// `window` and holds the length of the one before as its previous length.
std::vector<Placed> walkForward(const LinearRing& ring, std::size_t from, std::size_t limit,
                                const DateWindow& window = {}) {
  std::vector<Placed> taken;
  for (auto rec = ring.framed(from, limit); rec; rec = ring.framed(rec->end(), limit)) {
    if (!taken.empty() && rec->head.PreviousLength != taken.back().head.Length) break;
    if (!window.holds(rec->head.Date) || !ring.readable(*rec)) break;
    taken.push_back(*rec);
  }
  return taken;
}

// The runs of at least two chained, readable records dated within `window`
// that lie in [from, limit), found by trying every offset. Each run taken
// moves the window's lower end, so the runs come out in date order.
std::vector<Placed> resynchronise(const LinearRing& ring, std::size_t from, std::size_t limit, DateWindow window) {
  std::vector<Placed> taken;
  for (std::size_t at = from; at < limit;) {
    std::vector<Placed> run = walkForward(ring, at, limit, window);
    if (run.size() < 2) {
      ++at;
      continue;
    }
    window.after = run.back().head.Date;
    at = run.back().end();
    taken.insert(taken.end(), run.begin(), run.end());
  }
  return taken;
}

std::string dayText(Time t) { return base::FormatDate(std::chrono::floor<std::chrono::days>(t)); }

// Bytes [from, to) of the buffer that were read, and the dates of the first
// and the last day they hold.
struct Covered {
  std::size_t from, to;
  Time first, last;
};

// One text per stretch of [0, end) outside the covered blocks (in buffer
// order), naming the days on either side.
std::vector<base::Error> describeDamage(const std::vector<Covered>& blocks, std::size_t end) {
  std::vector<base::Error> damage;
  auto note = [&](std::size_t from, std::size_t to, const Covered* before, const Covered* after) {
    if (to <= from) return;
    damage.emplace_back(fmt::format("card: activity ring damaged: {} bytes unreadable between {} and {}", to - from,
                                    before ? dayText(before->last) : "the start of the ring",
                                    after ? dayText(after->first) : "the end of the ring"));
  };
  std::size_t read = 0;
  const Covered* before = nullptr;
  for (const Covered& b : blocks) {
    note(read, b.from, before, &b);
    read = b.to;
    before = &b;
  }
  note(read, end, before, nullptr);
  return damage;
}

// Where the ring's data ends when its newest record cannot be read: that
// record's length when it fits, otherwise at least its header.
std::size_t unreadableNewestEnd(const LinearRing& ring, std::size_t newest) {
  std::size_t room = ring.size() - newest;
  auto head = peekRecord(ring.bytes(), newest);
  if (head && head->Length >= kActivityHeaderSize && head->Length <= room) return newest + head->Length;
  return newest + std::min(kActivityHeaderSize, room);
}

// A ring whose walk back stopped short of the oldest record: what lies before
// the break is read forward from the oldest record, what lies between the two
// walks is searched for runs of chained records, and every stretch still
// unread is described.
ActivityDays recoverAroundDamage(LinearRing& ring, std::size_t newest, BackWalk back) {
  bool backEmpty = back.days.empty();
  std::size_t limit = backEmpty ? newest : back.from;
  std::size_t end = backEmpty ? unreadableNewestEnd(ring, newest) : back.to;

  std::vector<Placed> taken = walkForward(ring, 0, limit);
  DateWindow window;
  if (!taken.empty()) window.after = taken.back().head.Date;
  if (!backEmpty) window.before = back.days.front().Date;
  ring.indexChangeWords();
  std::vector<Placed> runs = resynchronise(ring, taken.empty() ? 0 : taken.back().end(), limit, window);
  taken.insert(taken.end(), runs.begin(), runs.end());

  ActivityDays out;
  std::vector<Covered> blocks;
  out.Days.reserve(taken.size() + back.days.size());
  for (const Placed& p : taken) {
    out.Days.push_back(*ring.day(p));  // readable: every change lies within its day
    blocks.push_back({p.at, p.end(), p.head.Date, p.head.Date});
  }
  if (!backEmpty) blocks.push_back({back.from, back.to, back.days.front().Date, back.days.back().Date});
  std::move(back.days.begin(), back.days.end(), std::back_inserter(out.Days));
  out.Damage = describeDamage(blocks, end);
  return out;
}

// The runs of at least two chained, readable records in [from, limit), in
// buffer order, each run read without regard to the dates of the others.
std::vector<Placed> strayRuns(LinearRing& ring, std::size_t from, std::size_t limit) {
  ring.indexChangeWords();
  std::vector<Placed> found;
  for (std::size_t at = from; at < limit;) {
    std::vector<Placed> run = walkForward(ring, at, limit);
    if (run.size() < 2) {
      ++at;
      continue;
    }
    at = run.back().end();
    found.insert(found.end(), run.begin(), run.end());
  }
  return found;
}

// Pointers that mark one stored day or none (oldest = newest) leave the rest
// of the buffer unread. A buffer that nevertheless holds chained day records
// had its pointers damaged: those days are read by searching for them, kept
// in date order beside the one the pointers mark, and the damage is named.
void readBeyondLonePointers(LinearRing& ring, std::size_t pointer, ActivityDays& out) {
  std::size_t from = 0;
  if (auto lone = ring.framed(0, ring.size()); lone && !out.Days.empty()) from = lone->end();
  std::vector<Placed> stray = strayRuns(ring, from, ring.size());
  if (stray.empty()) return;
  const std::size_t marked = out.Days.size();
  for (const Placed& p : stray) {
    bool known = std::ranges::any_of(out.Days, [&](const DailyRecord& d) { return d.Date == p.head.Date; });
    if (!known) out.Days.push_back(*ring.day(p));  // readable: every change lies within its day
  }
  std::ranges::stable_sort(out.Days, {}, &DailyRecord::Date);
  const std::size_t found = out.Days.size() - marked;
  if (found == 0) return;
  out.Damage.emplace_back(fmt::format(
      "card: activity ring damaged: its pointers (oldest = newest = {}) mark {}, yet {} more day{} from {} to {} "
      "lie in the buffer and were read by searching it",
      pointer, marked == 0 ? "no stored day" : "one stored day", found, found == 1 ? "" : "s",
      dayText(out.Days.front().Date), dayText(out.Days.back().Date)));
}

}  // namespace

ActivityChange activityChangeFromWord(std::uint16_t c) {
  ActivityChange a;
  a.Driver = (c & 0x8000) == 0;
  a.Team = (c & 0x4000) != 0;
  a.CardPresent = (c & 0x2000) == 0;
  a.WorkType = (c >> 11) & 3;
  a.Minutes = c & 0x7FF;
  return a;
}

base::Result<ActivityRecordHeader> peekRecord(std::span<const std::uint8_t> buf, std::size_t offset) {
  if (offset > buf.size() || buf.size() - offset < kActivityHeaderSize) {
    return base::Error(fmt::format("truncated header at {}", offset));
  }
  auto date = primitives::TimeReal(buf.subspan(offset + 4, 4));
  if (!date) return date.error();
  ActivityRecordHeader h;
  h.PreviousLength = be16(buf, offset);
  h.Length = be16(buf, offset + 2);
  h.Date = *date;
  h.Distance = static_cast<std::int64_t>(be16(buf, offset + 10));
  return h;
}

base::Result<std::vector<ActivityChange>> decodeActivityChanges(std::span<const std::uint8_t> b) {
  if (b.size() % 2 != 0) {
    return base::Error(fmt::format("activity change body length {} not a multiple of 2", b.size()));
  }
  std::vector<ActivityChange> changes;
  changes.reserve(b.size() / 2);
  for (std::size_t i = 0; i < b.size(); i += 2) {
    changes.push_back(activityChangeFromWord(static_cast<std::uint16_t>(b[i] << 8 | b[i + 1])));
    if (changes.back().Minutes >= static_cast<std::int64_t>(kMinutesPerDay)) {
      return base::Error(fmt::format("activity change {} at minute {} is past the end of the day", i / 2,
                                     changes.back().Minutes));
    }
  }
  return changes;
}

base::Result<ActivityDays> DecodeDriverActivity(std::span<const std::uint8_t> value) {
  if (value.size() < kPointersSize) {
    return base::Error(fmt::format("card: EF_Driver_Activity_Data body too short: {} bytes", value.size()));
  }
  ActivityDays out;
  if (value.size() == kPointersSize) return out;

  std::size_t oldest = be16(value, 0);
  std::size_t newest = be16(value, 2);
  auto buf = value.subspan(kPointersSize);
  std::size_t n = buf.size();
  if (oldest >= n || newest >= n) {
    return base::Error(fmt::format("card: activity pointers out of range (oldest={} newest={} buf={})",
                                   oldest, newest, n));
  }

  std::vector<std::uint8_t> linear = straighten(buf, oldest);
  LinearRing ring(linear);
  if (oldest == newest) {
    if (loneRecordPresent(linear)) {
      BackWalk lone = walkBack(ring, 0);
      out = lone.reachedOldest() ? ActivityDays{std::move(lone.days), {}} : recoverAroundDamage(ring, 0, std::move(lone));
    }
    readBeyondLonePointers(ring, oldest, out);
    return out;
  }

  // An intact ring is read back from the newest record alone.
  std::size_t newestAt = (n + newest - oldest) % n;
  BackWalk back = walkBack(ring, newestAt);
  if (!back.reachedOldest()) return recoverAroundDamage(ring, newestAt, std::move(back));
  out.Days = std::move(back.days);
  return out;
}

}  // namespace card
