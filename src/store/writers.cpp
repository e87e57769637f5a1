#include "store/writers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "store/activity_json.hpp"
#include "store/records.hpp"
#include "store/stored.hpp"

namespace importer {

using base::Error;
using base::FormatLong;
using base::IsZero;
using base::Result;
using base::Wrap;

std::string formatTime(base::Time t) { return IsZero(t) ? std::string() : base::FormatRFC3339(t); }

const std::vector<ddd::DecodedDailyRecord>* preferredDailyRecords(const ddd::Card& card) {
  if (card.DriverActivity1 && !card.DriverActivity1->DecodedActivityDailyRecords.empty()) {
    return &card.DriverActivity1->DecodedActivityDailyRecords;
  }
  if (card.DriverActivity2) return &card.DriverActivity2->DecodedActivityDailyRecords;
  return nullptr;
}

namespace {

// One statement of a writer: the INSERT up to its VALUES, the number of values
// in one row, what follows the rows, and the message used when it cannot be
// prepared.
struct StatementSpec {
  std::string_view head;
  int columns;
  std::string_view tail;
  std::string_view prepareMessage;
};

// Rows written by one execution of a statement. Executing once per record
// makes SQLite keep a statement journal for every record (foreign keys and
// REPLACE make each statement abortable on its own), which costs more than
// the insert itself; a few dozen rows at once share one. 64 rows of the
// widest table stay far below any limit on bound values. The rest of a list
// goes in batches of 32, 16, ... 1 rows, so that every import uses the same
// few statements and finds them compiled on the connection.
constexpr std::size_t kBatchRows = 64;

std::size_t batchSize(std::size_t remaining) {
  return remaining >= kBatchRows ? kBatchRows : std::bit_floor(remaining);
}

std::string buildStatementText(const StatementSpec& spec, std::size_t rows) {
  std::string row = "(";
  for (int c = 0; c < spec.columns; ++c) row += c == 0 ? "?" : ", ?";
  row += ')';
  std::string sql(spec.head);
  sql += " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += row;
  }
  sql += spec.tail;
  return sql;
}

// The text of a statement, built once per thread for each writer and
// number of rows (seven numbers of rows, nine writers).
const std::string& statementText(const StatementSpec& spec, std::size_t rows) {
  thread_local std::map<std::pair<const char*, std::size_t>, std::string> texts;
  auto [it, added] = texts.try_emplace({spec.head.data(), rows});
  if (added) it->second = buildStatementText(spec, rows);
  return it->second;
}

// The statements of a writer for one number of rows, prepared together. On
// failure the earlier ones are given back with the array.
template <std::size_t N>
struct Prepared {
  std::size_t rows = 0;
  std::array<std::optional<sqlite::Statement>, N> stmts;
};

template <std::size_t N>
Result<void> prepare(sqlite::Lease& tx, const std::array<StatementSpec, N>& specs, std::size_t rows,
                     Prepared<N>& out) {
  if (out.rows == rows) return {};
  out = Prepared<N>{};
  for (std::size_t i = 0; i < N; ++i) {
    auto stmt = tx.PrepareKept(statementText(specs[i], rows));
    if (!stmt) return Wrap(specs[i].prepareMessage, stmt.error());
    out.stmts[i].emplace(std::move(*stmt));
  }
  out.rows = rows;
  return {};
}

// The stored records of one execution's rows, filled from the card and
// bound in place: SQLite reads their texts until the statement has run
// instead of copying each into memory of its own. The slots are reused from
// batch to batch (their texts keep their memory), so a write allocates for
// its first batch only.
template <class Row>
class Rows {
 public:
  Row& Next() {
    if (used_ == slots_.size()) slots_.emplace_back();  // a deque keeps the others where they are
    return slots_[used_++];
  }
  // Every record handed out before may be overwritten from now on.
  void Reuse() { used_ = 0; }

 private:
  std::deque<Row> slots_;
  std::size_t used_ = 0;
};

// A record's time as stored: RFC 3339, or empty text for the zero time.
void setTime(std::string& out, base::Time t) {
  out.clear();
  if (!IsZero(t)) base::AppendRFC3339(out, t);
}

// A statement of a described record: the INSERT of T's columns after
// `extra`, with its number of values.
template <class T>
StatementSpec recordStatement(const std::string& head, std::string_view tail, std::string_view prepareMessage,
                              int extraColumns) {
  return {head, extraColumns + db::InsertCount<T>(), tail, prepareMessage};
}

// The course every writer shares. `source` holds the records in the order
// they are written; `skip` picks those without a usable time. `bind(i, stmt,
// offset, item, rows)` binds one record's values for statement i after the
// first `offset` parameters, filling the stored Row it binds from `rows`;
// `describe(i, item)` names the record when statement i fails for it.
// Records are written in batches, each statement of a writer once per batch
// in order. When a batch fails, the statement has undone
// itself and the batch is written again one record at a time, so the error
// names the record that causes it, as a record-by-record write would.
// Statements are given back on every way out. Without records nothing is
// prepared, unless `prepareWhenEmpty` asks for it.
//
// A card may list a row twice (a generation-2 card repeats its places and
// events in its generation-1 part). Every statement replaces a row of the
// same key, so only the last record of each key is written, which leaves
// what writing each in turn would leave; the count still counts every
// record. `keyOf(item)` gives the record's key, or is NoKey for a table
// whose records are written as they come.
struct NoKey {};

template <class Item, class KeyOf>
void keepLastOfEachKey(std::vector<const Item*>& items, KeyOf keyOf) {
  if (items.size() < 2) return;
  // Sorted by key, then by place: of a run of equal keys all but the last go.
  using Key = decltype(keyOf(*items.front()));
  std::vector<std::pair<Key, std::size_t>> order;
  order.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order.emplace_back(keyOf(*items[i]), i);
  std::sort(order.begin(), order.end());
  std::vector<bool> drop(items.size());
  bool any = false;
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    if (!(order[i].first < order[i + 1].first)) drop[order[i].second] = any = true;
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!drop[i]) items[kept++] = items[i];
  }
  items.resize(kept);
}

struct NoRow {};

template <class Row = NoRow, std::size_t N, class Item, class Skip, class Bind, class Describe, class KeyOf = NoKey>
WriteCount writeAll(sqlite::Lease& tx, const std::array<StatementSpec, N>& specs,
                    const std::vector<Item>& source, bool prepareWhenEmpty, Skip skip, Bind bind,
                    Describe describe, KeyOf keyOf = {}) {
  std::vector<const Item*> items;
  items.reserve(source.size());
  for (const Item& item : source) {
    if (!skip(item)) items.push_back(&item);
  }
  const auto count = static_cast<std::int64_t>(items.size());
  if constexpr (!std::is_same_v<KeyOf, NoKey>) keepLastOfEachKey(items, keyOf);
  Prepared<N> batch, single;
  Rows<Row> texts;
  if (items.empty()) {
    if (!source.empty() || prepareWhenEmpty) {
      if (auto ok = prepare(tx, specs, 1, single); !ok) return ok.error();
    }
    return 0;
  }

  auto oneByOne = [&](std::span<const Item* const> chunk, const Error& batchError) -> Result<void> {
    // A failure that ended the transaction leaves nothing to write into.
    if (!tx.InTransaction()) return Wrap(describe(0, *chunk.front()), batchError);
    if (auto ok = prepare(tx, specs, 1, single); !ok) return ok.error();
    for (const Item* item : chunk) {
      for (std::size_t i = 0; i < N; ++i) {
        auto& stmt = *single.stmts[i];
        stmt.Reset();
        texts.Reuse();
        bind(i, stmt, 0, *item, texts);
        if (auto ok = stmt.Exec(); !ok) return Wrap(describe(i, *item), ok.error());
      }
    }
    return {};
  };

  for (std::size_t at = 0, n = 0; at < items.size(); at += n) {
    n = batchSize(items.size() - at);
    std::span<const Item* const> chunk(items.data() + at, n);
    if (auto ok = prepare(tx, specs, chunk.size(), batch); !ok) return ok.error();
    for (std::size_t i = 0; i < N; ++i) {
      auto& stmt = *batch.stmts[i];
      stmt.Reset();
      texts.Reuse();
      int offset = 0;
      for (const Item* item : chunk) {
        bind(i, stmt, offset, *item, texts);
        offset += specs[i].columns;
      }
      if (auto ok = stmt.Exec(); !ok) {
        if (auto again = oneByOne(chunk, ok.error()); !again) return again.error();
        break;  // the whole batch is written
      }
    }
  }
  return count;
}

// Pointers to the records of several optional sections, in order.
template <class Rec>
void append(std::vector<const Rec*>& out, const std::vector<Rec>* records) {
  if (records == nullptr) return;
  out.reserve(out.size() + records->size());
  for (const Rec& r : *records) out.push_back(&r);
}

template <class Section, class Rec>
const std::vector<Rec>* section(const std::optional<Section>& s, std::vector<Rec> Section::*list) {
  return s ? &((*s).*list) : nullptr;
}

std::optional<double> latitudeOf(const std::optional<ddd::GeoCoordinates>& c) {
  if (!c) return std::nullopt;
  return c->Latitude;
}
std::optional<double> longitudeOf(const std::optional<ddd::GeoCoordinates>& c) {
  if (!c) return std::nullopt;
  return c->Longitude;
}

// ---- statements ---------------------------------------------------------------
//
// Every row of a card's table carries the card number and the import before
// the record's own columns.
constexpr std::string_view kCardColumns = "driver_card_number, source_import_id";
constexpr int kCardColumnCount = 2;

template <class T>
const std::array<StatementSpec, 1>& cardStatement(std::string_view table, std::string_view prepareMessage) {
  static const std::string head = db::InsertHead<T>("OR REPLACE", table, kCardColumns);
  static const std::array<StatementSpec, 1> specs{{recordStatement<T>(head, "", prepareMessage, kCardColumnCount)}};
  return specs;
}

// The vehicles table is no record of the page: the notes of which vehicles
// were ever seen, kept by an upsert of their own.
constexpr std::array<StatementSpec, 1> kVehicleSql{{
    {"INSERT INTO vehicles (registration, registration_nation, first_seen_at, last_seen_at)", 4,
     " ON CONFLICT (registration, registration_nation) DO UPDATE SET last_seen_at = excluded.last_seen_at",
     "prepare vehicles upsert"},
}};

// Binds the card number and the import, then the record.
template <class Row>
void bindCardRow(sqlite::Statement& stmt, int at, const sqlite::Lasting& number, std::int64_t importId,
                 const Row& row) {
  stmt.BindFrom(at, number, importId);
  db::BindRecord(stmt, at + kCardColumnCount, row);
}

// The authentication status the card gives each time stamp: the last entry
// for a time counts, as when the entries are applied one after another.
class StatusByTime {
 public:
  explicit StatusByTime(const std::vector<ddd::AuthStatusEntry>& entries) {
    for (const auto& e : entries) {
      if (!IsZero(e.TimeStamp)) byTime_[e.TimeStamp.time_since_epoch().count()] = e.AuthenticationStatus;
    }
  }
  // "unknown" (the column's default) for a time without an entry.
  std::string_view At(base::Time t) const {
    if (byTime_.empty()) return "unknown";
    auto it = byTime_.find(t.time_since_epoch().count());
    return it == byTime_.end() ? std::string_view("unknown") : std::string_view(it->second);
  }

 private:
  std::unordered_map<std::int64_t, std::string_view> byTime_;
};

// An event or a fault of the card, with which of the two it is.
struct EventItem {
  const ddd::EventOrFaultRecord* rec;
  bool fault;
  std::int64_t type() const { return fault ? rec->FaultType : rec->EventType; }
  base::Time begin() const { return fault ? rec->FaultBeginTime : rec->EventBeginTime; }
  base::Time end() const { return fault ? rec->FaultEndTime : rec->EventEndTime; }
  std::string_view registration() const {
    const auto& reg = fault ? rec->FaultVehicleRegistration : rec->EventVehicleRegistration;
    return reg ? std::string_view(reg->VehicleRegistrationNumber) : std::string_view();
  }
};

// A day's date as stored.
std::string dayOf(const ddd::DecodedDailyRecord& d) {
  return base::FormatDate(std::chrono::floor<std::chrono::days>(d.ActivityRecordDate));
}

std::vector<EventItem> eventsAndFaults(const ddd::Card& card) {
  std::vector<EventItem> out;
  auto add = [&](const std::optional<ddd::EventOrFaultData>& data, bool fault) {
    if (!data) return;
    const auto& buckets = fault ? data->CardFaultRecordsArray : data->CardEventRecordsArray;
    for (const auto& bucket : buckets) {
      for (const auto& r : fault ? bucket.CardFaultRecords : bucket.CardEventRecords) {
        out.push_back({&r, fault});
      }
    }
  };
  add(card.EventData1, false);
  add(card.EventData2, false);
  add(card.FaultData1, true);
  add(card.FaultData2, true);
  return out;
}

}  // namespace

// ---- the eight writers -----------------------------------------------------------

RowTexts renderRowTexts(const ddd::Card& card) {
  RowTexts out;
  if (const auto* days = preferredDailyRecords(card)) {
    out.dailyDates.reserve(days->size());
    out.dailyActivity.reserve(days->size());
    for (const auto& d : *days) {
      out.dailyDates.push_back(dayOf(d));
      out.dailyActivity.push_back(db::StoredActivityChanges(d.ActivityChangeInfo));
    }
  }
  return out;
}

WriteCount insertDailyRecords(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card, const RowTexts* texts) {
  // The card number outlives every statement run here: bound without a copy.
  const sqlite::Lasting number{cardNumber};
  const auto* records = preferredDailyRecords(card);
  std::vector<const ddd::DecodedDailyRecord*> days;
  append(days, records);
  if (texts != nullptr && (records == nullptr || texts->dailyActivity.size() != records->size() ||
                           texts->dailyDates.size() != records->size())) {
    texts = nullptr;
  }
  // Bind places (1-based, after the row's first) of the day's columns.
  static const int dateAt = kCardColumnCount + 1 + db::InsertedColumnOf<db::DailyRecord>(&db::DailyRecord::ActivityRecordDate);
  static const int distanceAt =
      kCardColumnCount + 1 + db::InsertedColumnOf<db::DailyRecord>(&db::DailyRecord::ActivityDayDistance);
  static const int changesAt =
      kCardColumnCount + 1 + db::InsertedColumnOf<db::DailyRecord>(&db::DailyRecord::ActivityChangeInfo);
  static_assert(db::InsertCount<db::DailyRecord>() == 3, "a day's column needs its bind below");
  return writeAll(
      tx, cardStatement<db::DailyRecord>("daily_records", "prepare daily_records insert"), days, false,
      [](auto* d) { return IsZero(d->ActivityRecordDate); },
      // The packed list is bound as the text made for it (RowTexts), not
      // through a stored record: the day's date and text are made once,
      // before the import takes the write lock.
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* d, Rows<NoRow>&) {
        stmt.BindFrom(at, number, importId);
        if (texts != nullptr) {
          const auto i = static_cast<std::size_t>(d - records->data());
          stmt.Bind(at + dateAt, sqlite::Lasting{texts->dailyDates[i]})
              .Bind(at + distanceAt, d->ActivityDayDistance)
              .Bind(at + changesAt, sqlite::Lasting{texts->dailyActivity[i]});
          return;
        }
        stmt.Bind(at + dateAt, dayOf(*d))
            .Bind(at + distanceAt, d->ActivityDayDistance)
            .Bind(at + changesAt, db::StoredActivityChanges(d->ActivityChangeInfo));
      },
      [&](std::size_t, auto* d) { return fmt::format("insert daily_records for {}", dayOf(*d)); });
}

WriteCount insertPlaceRecords(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  std::vector<const ddd::PlaceRecord*> places;
  append(places, section(card.PlaceDailyWorkPeriod1, &ddd::PlaceData::PlaceRecords));
  append(places, section(card.PlaceDailyWorkPeriod2, &ddd::PlaceData::PlaceRecords));
  const StatusByTime status(card.PlacesAuthStatus);
  return writeAll<db::PlaceRecord>(
      tx, cardStatement<db::PlaceRecord>("place_records", "prepare place_records insert"), places, false,
      [](auto* p) { return IsZero(p->EntryTime); },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* p, Rows<db::PlaceRecord>& rows) {
        db::PlaceRecord& r = rows.Next();
        setTime(r.EntryTime, p->EntryTime);
        r.EntryTypeDailyWorkPeriod = p->EntryTypeDailyWorkPeriod;
        r.DailyWorkPeriodCountry = p->DailyWorkPeriodCountry;
        r.DailyWorkPeriodRegion = p->DailyWorkPeriodRegion;
        r.VehicleOdometerValue = p->VehicleOdometerValue;
        r.AuthenticationStatus.assign(status.At(p->EntryTime));
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* p) {
        return fmt::format("insert place_record {}/{}", FormatLong(p->EntryTime),
                           p->EntryTypeDailyWorkPeriod);
      },
      [](auto* p) { return std::pair(p->EntryTime, p->EntryTypeDailyWorkPeriod); });
}

WriteCount insertVehicles(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                          const ddd::Card& card, std::string_view importedAt) {
  const sqlite::Lasting number{cardNumber};
  const auto* records = section(card.VehiclesUsed1, &ddd::VehiclesData::CardVehicleRecords);
  if (records == nullptr || records->empty()) {
    records = section(card.VehiclesUsed2, &ddd::VehiclesData::CardVehicleRecords);
  }
  std::vector<const ddd::VehicleRecord*> vehicles;
  append(vehicles, records);
  auto unusable = [](const ddd::VehicleRecord* v) {
    return !v->VehicleRegistration || v->VehicleRegistration->VehicleRegistrationNumber.empty() ||
           IsZero(v->VehicleFirstUse);
  };
  // A card lists the same few vehicles again and again; each is noted once
  // (every note of one import writes the same times), before the uses that
  // refer to it.
  std::vector<const ddd::VehicleRecord*> distinct;
  std::set<std::pair<std::string_view, std::int64_t>> seen;
  for (const auto* v : vehicles) {
    if (unusable(v)) continue;
    const auto& reg = *v->VehicleRegistration;
    if (seen.emplace(reg.VehicleRegistrationNumber, reg.VehicleRegistrationNation).second) distinct.push_back(v);
  }
  const sqlite::Lasting when{importedAt};
  auto noted = writeAll(
      tx, kVehicleSql, distinct, !vehicles.empty(), [](auto*) { return false; },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* v, Rows<NoRow>&) {
        const auto& reg = *v->VehicleRegistration;
        stmt.BindFrom(at, sqlite::Lasting{reg.VehicleRegistrationNumber}, reg.VehicleRegistrationNation, when, when);
      },
      [](std::size_t, auto* v) {
        return fmt::format("upsert vehicle {}", v->VehicleRegistration->VehicleRegistrationNumber);
      });
  if (!noted) return noted.error();
  return writeAll<db::DriverVehicle>(
      tx, cardStatement<db::DriverVehicle>("driver_vehicles", "prepare driver_vehicles insert"), vehicles, false,
      unusable,
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* v, Rows<db::DriverVehicle>& rows) {
        const auto& reg = *v->VehicleRegistration;
        db::DriverVehicle& r = rows.Next();
        setTime(r.FirstUse, v->VehicleFirstUse);
        setTime(r.LastUse, IsZero(v->VehicleLastUse) ? v->VehicleFirstUse : v->VehicleLastUse);
        r.Registration.assign(reg.VehicleRegistrationNumber);
        r.Nation = reg.VehicleRegistrationNation;
        r.OdoBegin = v->VehicleOdometerBegin;
        r.OdoEnd = v->VehicleOdometerEnd;
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* v) {
        return fmt::format("insert driver_vehicles row for {}", v->VehicleRegistration->VehicleRegistrationNumber);
      });
}

WriteCount insertGnssPoints(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                            const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  std::vector<const ddd::GnssRecord*> points;
  append(points, section(card.GnssAccumulated, &ddd::GnssData::GnssAccumulatedDrivingRecords));
  append(points, section(card.GnssAuthAccumulated, &ddd::GnssData::GnssAuthAccumulatedDrivingRecords));
  const StatusByTime status(card.GnssPlacesAuthStatus);
  return writeAll<db::GnssPoint>(
      tx, cardStatement<db::GnssPoint>("gnss_points", "prepare gnss_points insert"), points, false,
      [](auto* g) {
        if (IsZero(g->TimeStamp) || !g->GnssPlaceRecord || !g->GnssPlaceRecord->GeoCoordinates) {
          return true;
        }
        const auto& c = *g->GnssPlaceRecord->GeoCoordinates;
        return c.Latitude == 0 && c.Longitude == 0;
      },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* g, Rows<db::GnssPoint>& rows) {
        const auto& c = *g->GnssPlaceRecord->GeoCoordinates;
        db::GnssPoint& r = rows.Next();
        setTime(r.Timestamp, g->TimeStamp);
        r.Latitude = c.Latitude;
        r.Longitude = c.Longitude;
        r.Odometer = g->VehicleOdometerValue;
        r.AuthenticationStatus.assign(status.At(g->TimeStamp));
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* g) { return fmt::format("insert gnss_point {}", FormatLong(g->TimeStamp)); },
      [](auto* g) { return g->TimeStamp; });
}

WriteCount insertEventsFaults(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                              const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  // This writer prepares its statement before it looks at the card.
  return writeAll<db::CardEvent>(
      tx, cardStatement<db::CardEvent>("events_faults", "prepare events_faults insert"), eventsAndFaults(card), true,
      [](const EventItem& e) { return IsZero(e.begin()); },
      [&](std::size_t, sqlite::Statement& stmt, int at, const EventItem& e, Rows<db::CardEvent>& rows) {
        db::CardEvent& r = rows.Next();
        r.Kind.assign(e.fault ? "fault" : "event");
        r.Type = e.type();
        setTime(r.Begin, e.begin());
        setTime(r.End, e.end());  // none (NULL) for the zero time
        r.VehicleRegistration.assign(e.registration());
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, const EventItem& e) {
        return fmt::format("insert {} {}@{}", e.fault ? "fault" : "event", e.type(), FormatLong(e.begin()));
      },
      [](const EventItem& e) { return std::tuple(e.fault, e.type(), e.begin()); });
}

WriteCount insertBorderCrossings(sqlite::Lease& tx, std::string_view cardNumber,
                                 std::int64_t importId, const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  std::vector<const ddd::BorderCrossingRecord*> crossings;
  append(crossings, section(card.BorderCrossings, &ddd::BorderCrossingsData::CardBorderCrossingRecords));
  return writeAll<db::BorderCrossing>(
      tx, cardStatement<db::BorderCrossing>("border_crossings", "prepare border_crossings insert"), crossings,
      false, [](auto* b) { return IsZero(b->TimeStamp); },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* b, Rows<db::BorderCrossing>& rows) {
        db::BorderCrossing& r = rows.Next();
        setTime(r.CrossedAt, b->TimeStamp);
        r.CountryLeft = b->CountryLeft;
        r.CountryEntered = b->CountryEntered;
        r.Latitude = latitudeOf(b->GeoCoordinates);
        r.Longitude = longitudeOf(b->GeoCoordinates);
        r.AuthenticationStatus.assign(b->AuthenticationStatus);
        r.Odometer = b->VehicleOdometerValue;
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* b) { return fmt::format("insert border_crossing {}", FormatLong(b->TimeStamp)); });
}

WriteCount insertLoadUnload(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                            const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  std::vector<const ddd::LoadUnloadRecord*> ops;
  append(ops, section(card.LoadUnloadOps, &ddd::LoadUnloadData::CardLoadUnloadRecords));
  return writeAll<db::LoadUnloadOp>(
      tx, cardStatement<db::LoadUnloadOp>("load_unload_ops", "prepare load_unload_ops insert"), ops, false,
      [](auto* o) { return IsZero(o->TimeStamp); },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* o, Rows<db::LoadUnloadOp>& rows) {
        db::LoadUnloadOp& r = rows.Next();
        setTime(r.OperationAt, o->TimeStamp);
        r.OperationType.assign(o->OperationType);
        r.Latitude = latitudeOf(o->GeoCoordinates);
        r.Longitude = longitudeOf(o->GeoCoordinates);
        r.AuthenticationStatus.assign(o->AuthenticationStatus);
        r.Odometer = o->VehicleOdometerValue;
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* o) { return fmt::format("insert load_unload_op {}", FormatLong(o->TimeStamp)); });
}

WriteCount insertLoadTypes(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                           const ddd::Card& card) {
  const sqlite::Lasting number{cardNumber};
  std::vector<const ddd::LoadTypeEntry*> entries;
  append(entries, section(card.LoadTypeEntries, &ddd::LoadTypeData::CardLoadTypeEntryRecords));
  return writeAll<db::LoadTypeEntry>(
      tx, cardStatement<db::LoadTypeEntry>("load_type_entries", "prepare load_type_entries insert"), entries,
      false, [](auto* l) { return IsZero(l->TimeStamp); },
      [&](std::size_t, sqlite::Statement& stmt, int at, auto* l, Rows<db::LoadTypeEntry>& rows) {
        db::LoadTypeEntry& r = rows.Next();
        setTime(r.EnteredAt, l->TimeStamp);
        r.LoadType.assign(l->LoadType);
        bindCardRow(stmt, at, number, importId, r);
      },
      [](std::size_t, auto* l) { return fmt::format("insert load_type_entry {}", FormatLong(l->TimeStamp)); });
}

// ---- authentication statuses -------------------------------------------------------

namespace {

struct BackfillSpec {
  std::vector<ddd::AuthStatusEntry> ddd::Card::*entries;
  std::string_view sql;
  std::string_view prepareMessage;
  std::string_view updateMessage;  // followed by " <time>"
};

constexpr std::array<BackfillSpec, 2> kBackfills{{
    {&ddd::Card::PlacesAuthStatus,
     "UPDATE place_records SET authentication_status = ? WHERE driver_card_number = ? AND entry_time = ?",
     "prepare place_records auth update", "update place auth"},
    {&ddd::Card::GnssPlacesAuthStatus,
     "UPDATE gnss_points SET authentication_status = ? WHERE driver_card_number = ? AND timestamp = ?",
     "prepare gnss_points auth update", "update gnss auth"},
}};

}  // namespace

Result<void> backfillAuthStatus(sqlite::Lease& tx, std::string_view cardNumber,
                                const ddd::Card& card) {
  for (const auto& spec : kBackfills) {
    const auto& entries = card.*spec.entries;
    if (entries.empty()) continue;
    auto stmt = tx.PrepareKept(spec.sql);
    if (!stmt) return Wrap(spec.prepareMessage, stmt.error());
    for (const auto& e : entries) {
      if (IsZero(e.TimeStamp)) continue;
      stmt->Reset();
      stmt->BindAll(e.AuthenticationStatus, cardNumber, formatTime(e.TimeStamp));
      auto ok = stmt->Exec();
      if (!ok) {
        return Wrap(fmt::format("{} {}", spec.updateMessage, FormatLong(e.TimeStamp)), ok.error());
      }
    }
  }
  return {};
}

// ---- the order of an import -----------------------------------------------------

namespace {

template <WriteCount (*Writer)(sqlite::Lease&, std::string_view, std::int64_t, const ddd::Card&)>
WriteCount withoutTime(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                       const ddd::Card& card, std::string_view, const RowTexts*) {
  return Writer(tx, cardNumber, importId, card);
}

WriteCount dailyStep(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId, const ddd::Card& card,
                     std::string_view, const RowTexts* texts) {
  return insertDailyRecords(tx, cardNumber, importId, card, texts);
}

WriteCount vehiclesStep(sqlite::Lease& tx, std::string_view cardNumber, std::int64_t importId,
                        const ddd::Card& card, std::string_view importedAt, const RowTexts*) {
  return insertVehicles(tx, cardNumber, importId, card, importedAt);
}

}  // namespace

const std::array<WriterStep, 8> kWriters{{
    {"daily_records", &dailyStep},
    {"place_records", &withoutTime<insertPlaceRecords>},
    {"driver_vehicles", &vehiclesStep},
    {"gnss_points", &withoutTime<insertGnssPoints>},
    {"events_faults", &withoutTime<insertEventsFaults>},
    {"border_crossings", &withoutTime<insertBorderCrossings>},
    {"load_unload_ops", &withoutTime<insertLoadUnload>},
    {"load_type_entries", &withoutTime<insertLoadTypes>},
}};

}  // namespace importer
