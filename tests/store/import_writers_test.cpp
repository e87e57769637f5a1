// The record writers: which generation a record kind comes from, which
// records are skipped, the stored forms, and what a second, overlapping
// download does to rows already stored.
#include <gtest/gtest.h>

#include "import_support.hpp"
#include "store/queries.hpp"
#include "store/writers.hpp"

namespace {

using namespace importtest;

// Adds nothing to StoreTest; it gives these tests a suite name of their own, which TEST_F takes
// from the class.
class Writers : public StoreTest {};

TEST(WriterValues, TimesAndTexts) {
  // An unset time has to become empty text, not a formatted date that would look like a real one.
  EXPECT_EQ(importer::formatTime(base::kZeroTime), "");
  EXPECT_EQ(importer::formatTime(At("2024-03-01T06:30:00Z")), "2024-03-01T06:30:00Z");
}

// Generation 1 wins whenever it holds a day, even if generation 2 holds more. The lists have
// different lengths, so the size tells which one came back: 1 for generation 1, 2 for generation
// 2.
TEST(WriterValues, PreferredDailyRecords) {
  const ddd::DriverActivity gen1{{Day("2024-03-01")}};
  const ddd::DriverActivity gen2{{Day("2024-03-01"), Day("2024-03-02")}};
  struct Case {
    const char* what;
    std::optional<ddd::DriverActivity> a1, a2;
    std::size_t wantDays;  // SIZE_MAX: none
  };
  // An empty list counts as no list. With nothing to fall back on the result is a null pointer,
  // not a pointer to an empty list, so callers have to check it.
  const Case cases[] = {
      {"both: generation 1", gen1, gen2, 1},
      {"generation 1 empty: generation 2", ddd::DriverActivity{}, gen2, 2},
      {"only generation 2", std::nullopt, gen2, 2},
      {"only generation 1", gen1, std::nullopt, 1},
      {"generation 1 empty, no generation 2", ddd::DriverActivity{}, std::nullopt, SIZE_MAX},
      {"neither", std::nullopt, std::nullopt, SIZE_MAX},
  };
  for (const auto& c : cases) {
    ddd::Card card;
    card.DriverActivity1 = c.a1;
    card.DriverActivity2 = c.a2;
    const auto* days = importer::preferredDailyRecords(card);
    if (c.wantDays == SIZE_MAX) {
      EXPECT_EQ(days, nullptr) << c.what;
    } else {
      // ASSERT, because the pointer is dereferenced on the next line.
      ASSERT_NE(days, nullptr) << c.what;
      EXPECT_EQ(days->size(), c.wantDays) << c.what;
    }
  }
}

TEST_F(Writers, DaysComeFromOneGenerationOnly) {
  // The distances show the origin of a row: 11 and 12 are generation 1, 21 and 23 generation 2.
  // Merging the two would add 2024-03-03=23 as a third row.
  ddd::Card c = CardOf("D1");
  c.DriverActivity1 = ddd::DriverActivity{{Day("2024-03-01", 11), Day("2024-03-02", 12)}};
  c.DriverActivity2 = ddd::DriverActivity{{Day("2024-03-01", 21), Day("2024-03-03", 23)}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["daily_records"], 2);
  // The inner query sorts the rows before group_concat joins them, which makes one text comparable
  // with a fixed result.
  EXPECT_EQ(Text("SELECT group_concat(date || '=' || distance_km, ',') FROM "
                 "(SELECT * FROM daily_records ORDER BY date)"),
            "2024-03-01=11,2024-03-02=12");
}

TEST_F(Writers, DayChangesAreStoredAsCompactJsonAndZeroDatesSkipped) {
  ddd::Card c = CardOf("D1");
  // Three records, two rows: the day with 0 km and no changes is kept, and the one with a zero
  // date is dropped without an error and without being counted.
  c.DriverActivity1 = ddd::DriverActivity{{
      Day("2024-03-01", 5, {{true, false, true, 3, 0}, {false, true, false, 1, 2047}}),
      Day("2024-03-02", 0, {}),
      ddd::DecodedDailyRecord{base::kZeroTime, 9, {}},
  }};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["daily_records"], 2);
  // A change is packed into 16 bits: driver 32768, team 16384, card present 8192, work type times
  // 2048, then the minutes. The first is 32768 + 8192 + 3 * 2048 + 0 = 47104, the second 16384 + 1
  // * 2048 + 2047 = 20479.
  EXPECT_EQ(Text("SELECT activity_change_info_json FROM daily_records WHERE date = '2024-03-01'"),
            "[47104,20479]");
  // A day without changes stores an empty list, not NULL or empty text.
  EXPECT_EQ(Text("SELECT activity_change_info_json FROM daily_records WHERE date = '2024-03-02'"), "[]");
}

TEST_F(Writers, PlacesOfBothGenerationsSameKeyStoredOnceCountedTwice) {
  ddd::Card c = CardOf("D1");
  // Unlike days, places are taken from both generations. The third record has a zero time and is
  // skipped.
  c.PlaceDailyWorkPeriod1 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0, 13),
                                            Place("2024-03-01T16:00:00Z", 1, 13),
                                            ddd::PlaceRecord{base::kZeroTime, 0, 1, 0, 0}}};
  c.PlaceDailyWorkPeriod2 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0, 17),
                                            Place("2024-03-02T06:00:00Z", 0, 17)}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  // Counts are records written, not rows left: two from each generation make 4. The 06:00 entry of
  // type 0 occurs in both, so 3 rows remain.
  EXPECT_EQ(r->Counts["place_records"], 4);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM place_records"), 3);
  // Generation 2 is written last, so its row holds the shared key.
  EXPECT_EQ(Int("SELECT country FROM place_records WHERE entry_time = '2024-03-01T06:00:00Z'"), 17);
  // Place records carry no status themselves; without a matching entry in PlacesAuthStatus the
  // column reads "unknown".
  EXPECT_EQ(Text("SELECT authentication_status FROM place_records WHERE entry_time = '2024-03-02T06:00:00Z'"),
            "unknown");
}

TEST_F(Writers, VehiclesSkipRulesAndLastUseFallback) {
  ddd::Card c = CardOf("D1");
  // This one has no registration at all, while the third record below has one with an empty
  // number. Both are skipped.
  ddd::VehicleRecord noReg{1, 2, At("2024-03-01T00:00:00Z"), At("2024-03-01T01:00:00Z"), std::nullopt};
  // Only the first two records are stored. A vehicle needs a registration number and a first use,
  // and the date in year 1 counts as no time. A missing last use is no reason to skip.
  c.VehiclesUsed1 = ddd::VehiclesData{{
      Vehicle("AB-1", 13, "2024-03-01T06:00:00Z", "2024-03-01T16:00:00Z"),
      Vehicle("AB-2", 13, "2024-03-02T06:00:00Z", ""),  // no last use
      Vehicle("", 13, "2024-03-03T06:00:00Z", "2024-03-03T16:00:00Z"),
      Vehicle("AB-3", 13, "0001-01-01T00:00:00Z", "2024-03-03T16:00:00Z"),
      noReg,
  }};
  // Ignored, since generation 1 has vehicles; the checks below would show GEN2 otherwise.
  c.VehiclesUsed2 = ddd::VehiclesData{{Vehicle("GEN2", 13, "2024-03-01T06:00:00Z", "")}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["driver_vehicles"], 2);
  // Skipped records leave no row in vehicles either.
  EXPECT_EQ(Text("SELECT group_concat(registration, ',') FROM (SELECT * FROM vehicles ORDER BY 1)"), "AB-1,AB-2");
  // Without a last use the first use is stored in its place, so the column holds a time and not
  // NULL. The odometer values are not touched by this and stay 100 and 200.
  EXPECT_EQ(Text("SELECT first_use_at || '|' || last_use_at || '|' || first_use_odometer || '|' || "
                 "last_use_odometer FROM driver_vehicles WHERE registration = 'AB-2'"),
            "2024-03-02T06:00:00Z|2024-03-02T06:00:00Z|100|200");

  // Generation 2 vehicles when generation 1 has none.
  ddd::Card g2 = CardOf("D2");
  // Present but empty, which has to count the same as absent.
  g2.VehiclesUsed1 = ddd::VehiclesData{};
  g2.VehiclesUsed2 = c.VehiclesUsed2;
  auto r2 = Import(g2);
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->Counts["driver_vehicles"], 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles WHERE registration = 'GEN2'"), 1);
}

TEST_F(Writers, VehicleSeenAgainKeepsFirstSeenAndMovesLastSeen) {
  ddd::Card c = CardOf("D1");
  c.VehiclesUsed1 = ddd::VehiclesData{{Vehicle("AB-1", 13, "2024-03-01T06:00:00Z", "")}};
  ASSERT_TRUE(Import(c).has_value());
  // Both columns are set far back because the two imports may carry the same time. Only then can
  // the checks tell a kept value from a rewritten one.
  Exec("UPDATE vehicles SET first_seen_at = '2001-01-01T00:00:00Z', last_seen_at = '2001-01-01T00:00:00Z'");
  auto r = Import(c);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Text("SELECT first_seen_at FROM vehicles"), "2001-01-01T00:00:00Z");
  // The new last_seen_at is the time of the second import itself, not a time from the card.
  EXPECT_EQ(Text("SELECT last_seen_at FROM vehicles"),
            Text("SELECT imported_at FROM imports WHERE id = ?", r->ImportID));
  // One period-of-use row per import.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles"), 2);
}

TEST_F(Writers, GnssSkipRules) {
  ddd::Card c = CardOf("D1");
  // Two different gaps: the first record has no place, the second has a place without coordinates.
  // Both levels are optional and have to be checked.
  ddd::GnssRecord noPlace{At("2024-03-01T04:00:00Z"), std::nullopt, 1};
  ddd::GnssRecord noCoords{At("2024-03-01T05:00:00Z"), ddd::GnssPlaceRecord{}, 1};
  // Only a pair of exact zeros is taken as no position. One zero is a real coordinate, on the
  // equator or on the zero meridian, so testing each value separately would lose valid points.
  c.GnssAccumulated = ddd::GnssData{{
      Gnss("2024-03-01T01:00:00Z", 0, 0),       // both exactly zero: skipped
      Gnss("2024-03-01T02:00:00Z", 0, 12.5),    // stored
      Gnss("2024-03-01T03:00:00Z", -33.25, 0),  // stored
      noPlace, noCoords,
      ddd::GnssRecord{base::kZeroTime, ddd::GnssPlaceRecord{ddd::GeoCoordinates{1, 1}}, 1},
  }, {}};
  // These records go into the second list of GnssData, while the ones above use the first. Points
  // of both sources are stored: two from above and one from here make the 3 expected below.
  c.GnssAuthAccumulated = ddd::GnssData{{}, {Gnss("2024-03-01T06:00:00Z", 1.5, 2.5)}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["gnss_points"], 3);
  auto pts = db::GetGnssPoints(db_, "D1");
  ASSERT_TRUE(pts.has_value());
  ASSERT_EQ(pts->size(), 3u);
  // The points come back in order of time, 02:00, 03:00 and 06:00, and the indexes below rely on
  // that.
  EXPECT_EQ((*pts)[0].Timestamp, "2024-03-01T02:00:00Z");
  EXPECT_EQ((*pts)[1].Latitude, -33.25);
  EXPECT_EQ((*pts)[2].Longitude, 2.5);
}

TEST_F(Writers, EventsAndFaultsWithNullableColumns) {
  ddd::Card c = CardOf("D1");
  // Event 6 has an end and a registration but no begin, so it is skipped. Event 5 has only a
  // begin, and that is enough to be stored.
  c.EventData1 = Events({Event(5, "2024-03-01T07:00:00Z", "", ""),
                         Event(6, "0001-01-01T00:00:00Z", "2024-03-01T07:00:00Z", "X")});
  c.EventData2 = Events({Event(7, "2024-03-02T07:00:00Z", "2024-03-02T08:00:00Z", "AB-1")});
  c.FaultData2 = Faults({Fault(5, "2024-03-01T07:00:00Z", "2024-03-01T09:00:00Z")});
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  // Events 5 and 7 and the fault, so both generations are read, for events and for faults.
  EXPECT_EQ(r->Counts["events_faults"], 3);
  EXPECT_EQ(Text("SELECT end_time FROM events_faults WHERE kind = 'event' AND event_type = 5"), "<null>");
  EXPECT_EQ(Text("SELECT vehicle_registration FROM events_faults WHERE event_type = 5 AND kind = 'event'"), "<null>");
  EXPECT_EQ(Text("SELECT vehicle_registration FROM events_faults WHERE event_type = 7"), "AB-1");
  // The same type and begin as an event is a different row as a fault.
  EXPECT_EQ(Text("SELECT end_time FROM events_faults WHERE kind = 'fault'"), "2024-03-01T09:00:00Z");
}

TEST_F(Writers, RepeatedEventsAndPointsStoredOnceLastWinsEachCounted) {
  ddd::Card c = CardOf("D1");
  // The second event here has the same type as the first but another begin, so it is a row of its
  // own. The event of generation 2 repeats type and begin of the first and replaces it.
  c.EventData1 = Events({Event(5, "2024-03-01T07:00:00Z", "", "OLD"),
                         Event(5, "2024-03-01T08:00:00Z", "", "")});
  c.EventData2 = Events({Event(5, "2024-03-01T07:00:00Z", "2024-03-01T07:30:00Z", "NEW")});
  // A fault of the same type and begin is a row of its own.
  c.FaultData2 = Faults({Fault(5, "2024-03-01T07:00:00Z", "2024-03-01T09:00:00Z")});
  c.GnssAccumulated = ddd::GnssData{{Gnss("2024-03-01T02:00:00Z", 1, 1), Gnss("2024-03-01T03:00:00Z", 2, 2)}, {}};
  c.GnssAuthAccumulated = ddd::GnssData{{}, {Gnss("2024-03-01T02:00:00Z", 5, 5)}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  // Four records written, three rows left: the replaced event is still counted. For GNSS it is
  // three written and two left.
  EXPECT_EQ(r->Counts["events_faults"], 4);
  EXPECT_EQ(r->Counts["gnss_points"], 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM events_faults"), 3);
  // Both columns come from the later record, so the row is replaced as a whole and not merged.
  EXPECT_EQ(Text("SELECT vehicle_registration || ' ' || end_time FROM events_faults WHERE kind = 'event' "
                 "AND begin_time = '2024-03-01T07:00:00Z'"),
            "NEW 2024-03-01T07:30:00Z");
  EXPECT_EQ(Text("SELECT end_time FROM events_faults WHERE kind = 'fault'"), "2024-03-01T09:00:00Z");
  // The key of a point is its time, not its position. The authenticated list is written last, so 5
  // replaces 1 at 02:00.
  EXPECT_EQ(Text("SELECT group_concat(timestamp || '=' || latitude, ',') FROM "
                 "(SELECT * FROM gnss_points ORDER BY timestamp)"),
            "2024-03-01T02:00:00Z=5.0,2024-03-01T03:00:00Z=2.0");
}

TEST_F(Writers, EventsStatementIsPreparedEvenWithoutEvents) {
  // Without the table the events writer fails although the card has none;
  // the other writers return 0 without preparing anything.
  Exec("DROP TABLE events_faults");
  auto r = Import(CardOf("D1"));
  ASSERT_FALSE(r.has_value());
  // The whole text is compared: the writer's own prefix followed by SQLite's message.
  EXPECT_EQ(r.error().What(), "prepare events_faults insert: no such table: events_faults");
  // The card's driver must not remain either, as an import is stored completely or not at all.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM drivers"), 0);
}

TEST_F(Writers, PositionlessCrossingsAndCargoStoreNull) {
  ddd::Card c = CardOf("D1");
  // The first crossing lacks a position and is stored all the same; the second lacks a time and is
  // skipped. So time is required here and position is not, unlike for GNSS points.
  c.BorderCrossings = ddd::BorderCrossingsData{{
      {13, 17, At("2024-03-01T12:00:00Z"), std::nullopt, "unknown", 5},
      {17, 13, base::kZeroTime, std::nullopt, "unknown", 6},
  }};
  // One operation without a position and one at 0/0, to show that only the missing one becomes
  // NULL.
  c.LoadUnloadOps = ddd::LoadUnloadData{{
      {At("2024-03-01T10:00:00Z"), "unload", std::nullopt, "authenticated", 7},
      {At("2024-03-01T11:00:00Z"), "simultaneous", ddd::GeoCoordinates{0, 0}, "not_authenticated", 8},
  }};
  c.LoadTypeEntries = ddd::LoadTypeData{{{At("2024-03-01T09:00:00Z"), "passengers"},
                                         {base::kZeroTime, "goods"}}};
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_EQ(r->Counts["border_crossings"], 1);
  EXPECT_EQ(r->Counts["load_unload_ops"], 2);
  EXPECT_EQ(r->Counts["load_type_entries"], 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM border_crossings WHERE latitude IS NULL AND longitude IS NULL"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM load_unload_ops WHERE latitude IS NULL"), 1);
  // A position at 0/0 is a position for cargo: kept, not NULL.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM load_unload_ops WHERE latitude = 0 AND longitude = 0"), 1);
  EXPECT_EQ(Text("SELECT authentication_status FROM load_unload_ops WHERE operation_type = 'unload'"),
            "authenticated");
}

TEST_F(Writers, StatusBackfillMatchesByTimeAcrossImports) {
  // First download: places and GNSS without statuses.
  ddd::Card first = CardOf("D1");
  // Two places share 06:00 and differ in type. A status names only a time, so it has to reach
  // both.
  first.PlaceDailyWorkPeriod1 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0),
                                                Place("2024-03-01T06:00:00Z", 1),
                                                Place("2024-03-02T06:00:00Z", 0)}};
  first.GnssAccumulated = ddd::GnssData{{Gnss("2024-03-01T09:00:00Z", 1, 1)}, {}};
  ASSERT_TRUE(Import(first).has_value());

  // A later download carries statuses for rows it does not hold itself.
  ddd::Card later = CardOf("D1");
  // The first entry matches the two places at 06:00. The second matches no row and must not create
  // one, and the one with a zero time is ignored.
  later.PlacesAuthStatus = {{At("2024-03-01T06:00:00Z"), "authenticated"},
                            {At("2024-03-09T06:00:00Z"), "authenticated"},
                            {base::kZeroTime, "not_authenticated"}};
  later.GnssPlacesAuthStatus = {{At("2024-03-01T09:00:00Z"), "not_authenticated"}};
  // Another driver with a place at the very same time, imported before the statuses arrive. It
  // shows that matching is limited to the card's own driver.
  ddd::Card other = CardOf("D2");
  other.PlaceDailyWorkPeriod1 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0)}};
  ASSERT_TRUE(Import(other).has_value());
  ASSERT_TRUE(Import(later).has_value());

  // The card just imported holds no places, so these rows can only have been changed where they
  // already stood.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM place_records WHERE driver_card_number = 'D1' AND "
                "authentication_status = 'authenticated'"), 2);  // both entry types
  EXPECT_EQ(Text("SELECT authentication_status FROM place_records WHERE entry_time = '2024-03-02T06:00:00Z'"),
            "unknown");
  EXPECT_EQ(Text("SELECT authentication_status FROM place_records WHERE driver_card_number = 'D2'"),
            "unknown");
  EXPECT_EQ(Text("SELECT authentication_status FROM gnss_points"), "not_authenticated");

  // A place rewritten by a download without statuses reads "unknown" again.
  ASSERT_TRUE(Import(first).has_value());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM place_records WHERE authentication_status <> 'unknown'"), 0);
  EXPECT_EQ(Text("SELECT authentication_status FROM gnss_points"), "unknown");
}

// A driver without earlier rows: the statuses are written with the rows
// themselves, as the separate pass would leave them (the last entry for a
// time counts, both entry types at that time get it, others stay unknown).
TEST_F(Writers, StatusesOfANewDriverAreWrittenWithItsRows) {
  // The card brings rows and statuses together in its first import, so no stored row exists that
  // could be updated.
  ddd::Card c = CardOf("D1");
  c.PlaceDailyWorkPeriod1 = ddd::PlaceData{{Place("2024-03-01T06:00:00Z", 0), Place("2024-03-01T06:00:00Z", 1),
                                            Place("2024-03-02T06:00:00Z", 0)}};
  c.GnssAccumulated = ddd::GnssData{{Gnss("2024-03-01T09:00:00Z", 1, 1), Gnss("2024-03-01T12:00:00Z", 2, 2)}, {}};
  // Two entries for 06:00 that disagree, with a zero time between them. The last one has to win,
  // so "authenticated" is expected for both places.
  c.PlacesAuthStatus = {{At("2024-03-01T06:00:00Z"), "not_authenticated"},
                        {base::kZeroTime, "not_authenticated"},
                        {At("2024-03-01T06:00:00Z"), "authenticated"}};
  // Matches the point at 12:00 only; the one at 09:00 stays "unknown".
  c.GnssPlacesAuthStatus = {{At("2024-03-01T12:00:00Z"), "authenticated"}};
  ASSERT_TRUE(Import(c).has_value());
  EXPECT_EQ(Text("SELECT group_concat(authentication_status, ',') FROM "
                 "(SELECT authentication_status FROM place_records ORDER BY entry_time, entry_type)"),
            "authenticated,authenticated,unknown");
  EXPECT_EQ(Text("SELECT group_concat(authentication_status, ',') FROM "
                 "(SELECT authentication_status FROM gnss_points ORDER BY timestamp)"),
            "unknown,authenticated");
}

TEST_F(Writers, OverlappingDownloadsMoveSharedRowsToTheLaterImport) {
  ddd::Card a = FullCard("D1");
  ddd::Card b = FullCard("D1");
  // The second download drops March 1, changes March 2 from 250 to 251 km and adds March 3. All
  // other lists are equal in both cards.
  b.DriverActivity1->DecodedActivityDailyRecords = {Day("2024-03-02", 251), Day("2024-03-03")};
  auto ra = Import(a);
  auto rb = Import(b);
  ASSERT_TRUE(ra.has_value() && rb.has_value());
  // Tables in which the second card repeats every key, so that no row may still point to the first
  // import. daily_records is checked separately because March 1 is only in the first card, and
  // driver_vehicles because it gains a row per import.
  for (const char* table : {"place_records", "gnss_points", "events_faults", "border_crossings",
                            "load_unload_ops", "load_type_entries"}) {
    EXPECT_EQ(Int(std::string("SELECT COUNT(*) FROM ") + table + " WHERE source_import_id = ?", rb->ImportID),
              Int(std::string("SELECT COUNT(*) FROM ") + table))
        << table;
  }
  // The comparison yields 1 for a row of the second import and 0 for one of the first. March 1
  // keeps its old import: a day absent from a later download is not deleted.
  EXPECT_EQ(Text("SELECT group_concat(date || '@' || (source_import_id = ?), ',') FROM "
                 "(SELECT * FROM daily_records ORDER BY date)", rb->ImportID),
            "2024-03-01@0,2024-03-02@1,2024-03-03@1");
  EXPECT_EQ(Int("SELECT distance_km FROM daily_records WHERE date = '2024-03-02'"), 251);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles"), 2);
}

}  // namespace

namespace {

// `n` cargo operations a minute apart from 2024-03-01 06:00, all of them
// loads, so that no two share a key.
ddd::LoadUnloadData Operations(int n) {
  ddd::LoadUnloadData d;
  for (int i = 0; i < n; ++i) {
    // The odometer is 1000 plus the index, so a stored value tells which record it came from:
    // index 10 is 06:10 with 1010.
    d.CardLoadUnloadRecords.push_back(
        {At("2024-03-01T06:00:00Z") + std::chrono::minutes(i), "load", std::nullopt, "unknown", 1000 + i});
  }
  return d;
}

}  // namespace

// Long lists are written many rows per statement. Whatever the position of a
// bad record (first or last of a batch, in a later batch), the error names
// that record, and the rows and counts of a good list are those a
// record-by-record write gives, including a later record replacing an
// earlier one across batches.
TEST_F(Writers, LongListsWriteEveryRowAndNameTheBadOne) {
  // Of 150 records, 0 and 149 are the ends of the list, and 63 and 64 lie on either side of a
  // multiple of 64.
  for (int bad : {0, 63, 64, 100, 149}) {
    ddd::Card c = CardOf("D" + std::to_string(bad));
    c.LoadUnloadOps = Operations(150);
    // A reference into the card, so the time used in the expected text below is that of the very
    // record that was spoiled.
    auto& op = c.LoadUnloadOps->CardLoadUnloadRecords[bad];
    op.OperationType = "juggle";
    auto r = Import(c);
    ASSERT_FALSE(r.has_value()) << bad;
    const std::string want = "insert load_unload_op " + base::FormatLong(op.TimeStamp) + ": ";
    // Searching backwards from position 0 makes this a test for a prefix; the reason after the
    // colon is left open.
    EXPECT_EQ(r.error().What().rfind(want, 0), 0u) << bad << ": " << r.error().What();
    // The records before the bad one must be gone too, even those of batches already written.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM load_unload_ops"), 0) << bad;
  }

  ddd::Card c = CardOf("D1");
  c.LoadUnloadOps = Operations(150);
  auto& ops = c.LoadUnloadOps->CardLoadUnloadRecords;
  // Record 140 takes over the key of record 10 but keeps its own odometer, 1140. That value shows
  // later which of the two survived.
  ops[140].TimeStamp = ops[10].TimeStamp;  // same key, later batch: replaces
  ops[140].OperationType = ops[10].OperationType;
  ops[70].TimeStamp = base::kZeroTime;  // skipped
  // The list has to exist before the loop can append to it; CardOf does not set it.
  c.VehiclesUsed1 = ddd::VehiclesData{};
  for (int i = 0; i < 130; ++i) {
    // Vehicles repeat within and across batches: each repeat updates its row.
    c.VehiclesUsed1->CardVehicleRecords.push_back(
        Vehicle("AB-" + std::to_string(i % 7), 13, "2024-03-01T06:00:00Z", "2024-03-01T07:00:00Z"));
  }
  auto r = Import(c);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  // 150 less the skipped record 70 gives 149 written. Record 140 replaces record 10, which leaves
  // 148 rows.
  EXPECT_EQ(r->Counts["load_unload_ops"], 149);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM load_unload_ops"), 148);
  EXPECT_EQ(Int("SELECT odometer FROM load_unload_ops WHERE operation_at = '2024-03-01T06:10:00Z'"), 1140);
  // All 150 odometers add up to 150000 + 11175 = 161175. Taking off 1070 for the skipped record
  // and 1010 for the replaced one leaves 159095, so a lost or doubled row would show even if the
  // row count were right.
  EXPECT_EQ(Int("SELECT SUM(odometer) FROM load_unload_ops"),
            (1000 * 150 + 149 * 150 / 2) - (1000 + 70) - (1000 + 10));
  // Periods of use are not merged, not even equal ones: 130 records give 130 rows. The vehicles
  // they name are AB-0 to AB-6, hence 7.
  EXPECT_EQ(r->Counts["driver_vehicles"], 130);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles"), 130);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vehicles"), 7);
}

// A batch that fails for want of room, not because of one record: the error
// says so, nothing of the import stays, and the store works once there is room.
TEST_F(Writers, FullDatabaseLeavesNothingBehind) {
  // Rows of an earlier import, so that the comparison after the failure also covers data that was
  // there before.
  ASSERT_TRUE(Import(FullCard("KEEP")).has_value());
  const auto before = RowCounts();
  Exec("VACUUM");  // no free pages left over from making the tables: the file must grow
  // Leaves room for two more pages, far too few for 2000 operations. The arguments are evaluated
  // first, so the query for the page count is finished before Exec takes its lease.
  Exec("PRAGMA max_page_count = " + std::to_string(Int("PRAGMA page_count") + 2));
  ddd::Card c = CardOf("D1");
  c.LoadUnloadOps = Operations(2000);
  auto r = Import(c);
  ASSERT_FALSE(r.has_value());
  // Searches for SQLite's message anywhere in the text, because what stands before it is not fixed
  // here.
  EXPECT_NE(r.error().What().find("database or disk is full"), std::string::npos) << r.error().What();
  EXPECT_EQ(RowCounts(), before);

  // Lifts the limit again. The same card must now go in completely, which shows that the failed
  // attempt left the connection usable.
  Exec("PRAGMA max_page_count = 1073741823");
  auto again = Import(c);
  ASSERT_TRUE(again.has_value()) << again.error().What();
  EXPECT_EQ(again->Counts["load_unload_ops"], 2000);
}
