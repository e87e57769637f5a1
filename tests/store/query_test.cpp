// The reads of the store and DeleteImport, through their JSON forms where the
// page depends on them.
#include <gtest/gtest.h>

#include "import_support.hpp"
#include "store/queries.hpp"
#include "store/wipe.hpp"

namespace {

using namespace importtest;

// The JSON text of a record or a list, in UTF-8.
template <class T>
std::string JsonText(const T& value) {
  return db::ToJsonText(value, base::JsonCharset::Utf8);
}

// FixTimes rewrites rows that are already stored, so a test calls it after its last import; an
// import made later would keep its own clock times and break the text comparison.
class Queries : public StoreTest {
 protected:
  // Fixed seen-times, so the JSON can be compared as text.
  void FixTimes() {
    // There is no WHERE, so each driver gets the same first-seen time. Only D2 is last seen a
    // month later, which puts it ahead of D1 in a list that runs latest seen first.
    Exec("UPDATE drivers SET first_seen_at = '2024-01-01T00:00:00Z', last_seen_at = "
         "CASE card_number WHEN 'D2' THEN '2024-02-02T00:00:00Z' ELSE '2024-01-01T00:00:00Z' END");
    // A card without a download time of its own falls back on the time of its import, so this
    // column also decides the lastDownload and nextDue that D2 shows.
    Exec("UPDATE imports SET imported_at = "
         "CASE driver_card_number WHEN 'D2' THEN '2024-02-02T00:00:00Z' ELSE '2024-01-01T00:00:00Z' END");
  }
};

// Having nothing stored is not an error. The call succeeds, the list is empty or the optional
// holds nothing, and both are written as null.
TEST_F(Queries, EmptyDatabaseGivesNullListsAndNoProfile) {
  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value()) << drivers.error().What();
  EXPECT_EQ(JsonText(*drivers), "null");
  auto profile = db::GetDriverProfile(db_, "D1");
  ASSERT_TRUE(profile.has_value()) << profile.error().What();
  EXPECT_FALSE(profile->has_value());
  EXPECT_EQ(JsonText(*profile), "null");

  // The reads return different row types, so each is reduced to a Result of its JSON text and one
  // loop can check them. Errors are carried out in the Result because a fatal ASSERT cannot be
  // used in a lambda that returns a value.
  const std::vector<std::pair<const char*, base::Result<std::string>>> lists = [&] {
    auto json = [](auto r) -> base::Result<std::string> {
      if (!r) return r.error();
      return JsonText(*r);
    };
    return std::vector<std::pair<const char*, base::Result<std::string>>>{
        {"imports", json(db::ListImports(db_, "D1"))},
        {"days", json(db::GetDailyRecords(db_, "D1"))},
        {"places", json(db::GetPlaceRecords(db_, "D1"))},
        {"gnss", json(db::GetGnssPoints(db_, "D1"))},
        {"crossings", json(db::GetBorderCrossings(db_, "D1"))},
        {"cargo", json(db::GetLoadUnloadOps(db_, "D1"))},
        {"load types", json(db::GetLoadTypeEntries(db_, "D1"))},
        {"events", json(db::GetEventsAndFaults(db_, "D1"))},
        {"vehicles", json(db::GetDriverVehicles(db_, "D1"))},
    };
  }();
  for (const auto& [what, got] : lists) {
    // The error is ruled out first, since reading the text of a failed Result is not allowed.
    ASSERT_TRUE(got.has_value()) << what << ": " << got.error().What();
    EXPECT_EQ(*got, "null") << what;
  }
}

TEST_F(Queries, DriversListAndProfile) {
  ddd::Card d1 = FullCard("D1");
  // This day is older than the two that FullCard brings and is on the first card only. It must
  // survive the second import, which is why the expected JSON has three days and a firstDate of
  // 2023-12-31.
  d1.DriverActivity1->DecodedActivityDailyRecords.push_back(Day("2023-12-31"));
  ASSERT_TRUE(Import(d1).has_value());
  ddd::Card again = FullCard("D1");
  // The second card repeats the two days of March, which are counted once, while its download time
  // becomes the driver's lastDownload.
  again.CardDownload = At("2024-03-02T18:00:00Z");
  ASSERT_TRUE(Import(again).has_value());
  ddd::Card d2 = CardOf("D2");
  // Without a holder the names and the birth date are unknown, and their keys must be missing from
  // the JSON rather than empty.
  d2.Identification1->DriverCardHolderIdentification.reset();
  // A zero time stands for no date: cardIssueDate is left out of D2's profile, while the expiry
  // date is still written.
  d2.Identification1->CardIdentification->CardIssueDate = base::kZeroTime;
  ASSERT_TRUE(Import(d2).has_value());
  FixTimes();

  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value()) << drivers.error().What();
  // D2 comes first as the driver seen last. nextDue is 28 days after the last download: 2024-02-02
  // gives 2024-03-01, across the leap day, and 2024-03-02 gives 2024-03-30.
  EXPECT_EQ(JsonText(*drivers),
            R"([{"cardNumber":"D2","issuingState":13,"firstSeenAt":"2024-01-01T00:00:00Z",)"
            R"("lastSeenAt":"2024-02-02T00:00:00Z","importCount":1,"dailyRecordCount":0,)"
            R"("lastDownload":"2024-02-02T00:00:00Z","nextDue":"2024-03-01",)"
            R"("cardExpiryDate":"2030-01-01T00:00:00Z"},)"
            R"({"cardNumber":"D1","surname":"Doe","firstNames":"Jane","issuingState":13,)"
            R"("firstSeenAt":"2024-01-01T00:00:00Z","lastSeenAt":"2024-01-01T00:00:00Z",)"
            R"("importCount":2,"dailyRecordCount":3,"firstDate":"2023-12-31","lastDate":"2024-03-02",)"
            R"("lastDownload":"2024-03-02T18:00:00Z","nextDue":"2024-03-30",)"
            R"("cardExpiryDate":"2030-01-01T00:00:00Z"}])");

  auto p1 = db::GetDriverProfile(db_, "D1");
  ASSERT_TRUE(p1.has_value() && p1->has_value());
  // The profile repeats the fields of the list entry and adds birthDate and cardIssueDate, which
  // the list does not carry, ahead of the expiry date.
  EXPECT_EQ(JsonText(*p1),
            R"({"cardNumber":"D1","surname":"Doe","firstNames":"Jane","issuingState":13,)"
            R"("firstSeenAt":"2024-01-01T00:00:00Z","lastSeenAt":"2024-01-01T00:00:00Z",)"
            R"("importCount":2,"dailyRecordCount":3,"firstDate":"2023-12-31","lastDate":"2024-03-02",)"
            R"("lastDownload":"2024-03-02T18:00:00Z","nextDue":"2024-03-30",)"
            R"("birthDate":"1980-02-29","cardIssueDate":"2020-01-01T00:00:00Z",)"
            R"("cardExpiryDate":"2030-01-01T00:00:00Z"})");
  auto p2 = db::GetDriverProfile(db_, "D2");
  ASSERT_TRUE(p2.has_value() && p2->has_value());
  EXPECT_EQ(JsonText(*p2),
            R"({"cardNumber":"D2","issuingState":13,"firstSeenAt":"2024-01-01T00:00:00Z",)"
            R"("lastSeenAt":"2024-02-02T00:00:00Z","importCount":1,"dailyRecordCount":0,)"
            R"("lastDownload":"2024-02-02T00:00:00Z","nextDue":"2024-03-01",)"
            R"("cardExpiryDate":"2030-01-01T00:00:00Z"})");

  // Card numbers match exactly.
  auto lower = db::GetDriverProfile(db_, "d1");
  // A card number in the wrong case is simply an unknown driver, so the call succeeds and the
  // optional inside it is empty.
  ASSERT_TRUE(lower.has_value());
  EXPECT_FALSE(lower->has_value());
  auto lowerDays = db::GetDailyRecords(db_, "d1");
  ASSERT_TRUE(lowerDays.has_value());
  EXPECT_TRUE(lowerDays->empty());
}

TEST_F(Queries, NullColumnsReadAsEmpty) {
  // The row is written directly, with just these three columns, to get a driver whose other
  // columns no import has filled.
  Exec("INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES "
       "('N1', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
  auto p = db::GetDriverProfile(db_, "N1");
  // The message asks for the error only if there is one: the assertion also fails when the call
  // succeeds without a profile, and then there is no error to read.
  ASSERT_TRUE(p.has_value() && p->has_value()) << (p ? "" : p.error().What());
  // Missing texts and dates drop their keys, while missing numbers are read as 0 and still
  // written.
  EXPECT_EQ(JsonText(*p),
            R"({"cardNumber":"N1","issuingState":0,"firstSeenAt":"2024-01-01T00:00:00Z",)"
            R"("lastSeenAt":"2024-01-01T00:00:00Z","importCount":0,"dailyRecordCount":0})");
}

TEST_F(Queries, RecordListsInTheirOrderAndForms) {
  ddd::Card c = FullCard("D1");
  // This place is appended last but has the earliest time, so it comes out first only if the rows
  // are sorted by time and not by their order on the card.
  c.PlaceDailyWorkPeriod1->PlaceRecords.push_back(Place("2024-02-28T06:00:00Z", 0));
  // The crossing is an hour earlier than the one FullCard holds and has no position, which tests
  // both the order and the zero coordinates.
  c.BorderCrossings->CardBorderCrossingRecords.push_back(
      {17, 13, At("2024-03-01T11:00:00Z"), std::nullopt, "unknown", 900});
  // An event that is still open and names no vehicle. Its begin at 09:00 is the latest of the
  // three, so it must lead the list of events and faults.
  c.EventData1->CardEventRecordsArray[0].CardEventRecords.push_back(
      Event(3, "2024-03-01T09:00:00Z", "", ""));
  ASSERT_TRUE(Import(c).has_value());

  auto days = db::GetDailyRecords(db_, "D1");
  ASSERT_TRUE(days.has_value()) << days.error().What();
  // Days run latest first, the opposite of the places below. The page gets the changes within a
  // day in ascending minutes.
  EXPECT_EQ(JsonText(*days),
            R"([{"activity_record_date":"2024-03-02","activity_day_distance":250,"activity_change_info":[)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":360},)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":0,"minutes":600}]},)"
            R"({"activity_record_date":"2024-03-01","activity_day_distance":100,"activity_change_info":[)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":360},)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":0,"minutes":600}]}])");

  // Places: earliest first; "unknown" leaves the status out.
  auto places = db::GetPlaceRecords(db_, "D1");
  ASSERT_TRUE(places.has_value());
  EXPECT_EQ(JsonText(*places),
            R"([{"entry_time":"2024-02-28T06:00:00Z","entry_type_daily_work_period":0,)"
            R"("daily_work_period_country":13,"daily_work_period_region":0,"vehicle_odometer_value":1000},)"
            R"({"entry_time":"2024-03-01T06:00:00Z","entry_type_daily_work_period":0,)"
            R"("daily_work_period_country":13,"daily_work_period_region":0,"vehicle_odometer_value":1000,)"
            R"("authentication_status":"authenticated"},)"
            R"({"entry_time":"2024-03-01T16:00:00Z","entry_type_daily_work_period":1,)"
            R"("daily_work_period_country":13,"daily_work_period_region":0,"vehicle_odometer_value":1000}])");

  auto gnss = db::GetGnssPoints(db_, "D1");
  ASSERT_TRUE(gnss.has_value());
  EXPECT_EQ(JsonText(*gnss),
            R"([{"timestamp":"2024-03-01T09:00:00Z","latitude":48.5,"longitude":11.25,"odometer":10,)"
            R"("authenticationStatus":"not_authenticated"}])");

  // Crossings keep "unknown"; a missing position reads 0.
  auto crossings = db::GetBorderCrossings(db_, "D1");
  ASSERT_TRUE(crossings.has_value());
  EXPECT_EQ(JsonText(*crossings),
            R"([{"crossedAt":"2024-03-01T11:00:00Z","countryLeft":17,"countryEntered":13,"latitude":0,)"
            R"("longitude":0,"authenticationStatus":"unknown","odometer":900},)"
            R"({"crossedAt":"2024-03-01T12:00:00Z","countryLeft":13,"countryEntered":17,"latitude":49,)"
            R"("longitude":8,"authenticationStatus":"authenticated","odometer":1200}])");

  auto cargo = db::GetLoadUnloadOps(db_, "D1");
  ASSERT_TRUE(cargo.has_value());
  // As with crossings, an operation without a position reads 0 for both coordinates and its status
  // stays in the text as "unknown".
  EXPECT_EQ(JsonText(*cargo),
            R"([{"operationAt":"2024-03-01T10:00:00Z","operationType":"load","latitude":0,"longitude":0,)"
            R"("authenticationStatus":"unknown","odometer":1100}])");

  auto loads = db::GetLoadTypeEntries(db_, "D1");
  ASSERT_TRUE(loads.has_value());
  EXPECT_EQ(JsonText(*loads), R"([{"enteredAt":"2024-03-01T05:59:00Z","loadType":"goods"}])");

  // Events and faults together, latest begin first.
  auto events = db::GetEventsAndFaults(db_, "D1");
  ASSERT_TRUE(events.has_value());
  // The fault at 08:00 falls between the events at 09:00 and 07:00, so the two kinds are merged by
  // time and not listed one after the other. An empty end or registration is written as an empty
  // text, and without a registration the nation is 0.
  EXPECT_EQ(JsonText(*events),
            R"([{"kind":"event","type":3,"begin":"2024-03-01T09:00:00Z","end":"","vehicleRegistration":"",)"
            R"("vehicleNation":0},)"
            R"({"kind":"fault","type":49,"begin":"2024-03-01T08:00:00Z","end":"","vehicleRegistration":"",)"
            R"("vehicleNation":0},)"
            R"({"kind":"event","type":5,"begin":"2024-03-01T07:00:00Z","end":"2024-03-01T07:05:00Z",)"
            R"("vehicleRegistration":"AB-123","vehicleNation":13}])");

  auto vehicles = db::GetDriverVehicles(db_, "D1");
  ASSERT_TRUE(vehicles.has_value());
  EXPECT_EQ(JsonText(*vehicles),
            R"([{"firstUse":"2024-03-01T06:00:00Z","lastUse":"2024-03-01T16:00:00Z","registration":"AB-123",)"
            R"("nation":13,"odoBegin":100,"odoEnd":200}])");
}

TEST_F(Queries, EventVehicleNationIsTheGreatestAmongVehiclesOfAnyDriver) {
  ddd::Card a = CardOf("D1");
  // Both cards use the same registration under different nations, 13 here and 40 on the second
  // card, while only D1 has an event.
  a.VehiclesUsed1 = ddd::VehiclesData{{Vehicle("SHARED", 13, "2024-03-01T06:00:00Z", "")}};
  a.EventData1 = Events({Event(5, "2024-03-01T07:00:00Z", "", "SHARED")});
  ddd::Card b = CardOf("D2");
  b.VehiclesUsed1 = ddd::VehiclesData{{Vehicle("SHARED", 40, "2024-03-01T06:00:00Z", "")}};
  ASSERT_TRUE(Import(a).has_value());
  ASSERT_TRUE(Import(b).has_value());
  auto events = db::GetEventsAndFaults(db_, "D1");
  ASSERT_TRUE(events.has_value());
  ASSERT_EQ(events->size(), 1u);
  // The event is D1's, and D1 used the vehicle under nation 13, yet 40 is expected: the nation is
  // looked up by registration among the vehicles of both drivers and the greatest wins.
  EXPECT_EQ((*events)[0].VehicleNation, 40);
  EXPECT_EQ((*events)[0].VehicleRegistration, "SHARED");
}

TEST_F(Queries, ImportsLatestFirst) {
  auto a = Import(CardOf("D1"), "C_a.ddd", "aaaa");
  auto b = Import(CardOf("D1"), "C_b.ddd", "bb");
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The times are set against the order of import: the second import gets the earlier day. A list
  // sorted by id would then come out the wrong way round.
  Exec("UPDATE imports SET imported_at = '2024-01-01T00:00:00Z' WHERE id = ?", b->ImportID);
  Exec("UPDATE imports SET imported_at = '2024-01-02T00:00:00Z' WHERE id = ?", a->ImportID);
  auto list = db::ListImports(db_, "D1");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Filename, "C_a.ddd");
  // The size is the length of the content "aaaa", 4 bytes.
  EXPECT_EQ((*list)[0].SizeBytes, 4);
  EXPECT_EQ((*list)[1].ID, b->ImportID);
  EXPECT_EQ((*list)[1].FileType, "card");
  // A SHA-256 digest written in hexadecimal has 64 digits.
  EXPECT_EQ((*list)[1].FileSHA256.size(), 64u);
}

TEST_F(Queries, UnreadableDayJsonFailsTheCallNamingTheDate) {
  ddd::Card c = CardOf("D1");
  // Two days are stored and only the first is spoiled below, so a failure shows that one
  // unreadable day fails the whole call instead of being skipped.
  c.DriverActivity1 = ddd::DriverActivity{{Day("2024-03-01"), Day("2024-03-02")}};
  ASSERT_TRUE(Import(c).has_value());
  struct Case {
    const char* stored;
    bool ok;
  };
  // The failing texts are, in order, no JSON, an object in place of the list, a text in place of a
  // bool and a fraction in place of a whole number. A stored null is accepted, and so is an
  // unknown key, whatever its value.
  const Case cases[] = {
      {"{not json", false},
      {R"({"driver":true})", false},
      {R"([{"driver":"yes"}])", false},
      {R"([{"minutes":1.5}])", false},
      {"null", true},
      {R"([{"minutes":7,"extra":[1,2]}])", true},
  };
  for (const auto& c : cases) {
    Exec("UPDATE daily_records SET activity_change_info_json = ? WHERE date = '2024-03-01'", c.stored);
    auto days = db::GetDailyRecords(db_, "D1");
    EXPECT_EQ(days.has_value(), c.ok) << c.stored;
    if (!days) {
      // Calling rfind with position 0 tests for a prefix. The parser's own words after it are not
      // pinned.
      EXPECT_EQ(days.error().What().rfind("unmarshal activity_change_info for 2024-03-01: ", 0), 0u)
          << days.error().What();
    }
  }
  // The database still holds the text of the last case. Since days run latest first, 2024-03-01 is
  // at the back.
  auto days = db::GetDailyRecords(db_, "D1");
  ASSERT_TRUE(days.has_value());
  ASSERT_EQ(days->back().ActivityChangeInfo.size(), 1u);
  // Keys missing from the stored change read as false or 0; only the 7 minutes were given.
  EXPECT_EQ(days->back().ActivityChangeInfo[0], (db::ActivityChange{false, false, false, 0, 7}));
}

TEST_F(Queries, ClosedDatabaseNamesTheFailedQuery) {
  // The database is closed before the table below is built, because building it is what makes the
  // calls.
  ASSERT_TRUE(db_.Close().has_value());
  struct Case {
    const char* want;
    base::Result<void> got;
  };
  // Rows are dropped and only success or the error is kept, so calls with different results fit
  // one table.
  auto status = [](const auto& r) -> base::Result<void> {
    if (!r) return r.error();
    return {};
  };
  // Each prefix tells which operation failed. For ImportCard it also shows the order of its steps:
  // the look-up by hash comes first, so even empty content gets as far as the database.
  const Case cases[] = {
      {"list drivers: ", status(db::ListDrivers(db_))},
      {"get driver profile: ", status(db::GetDriverProfile(db_, "D1"))},
      {"list imports: ", status(db::ListImports(db_, "D1"))},
      {"get daily records: ", status(db::GetDailyRecords(db_, "D1"))},
      {"get place records: ", status(db::GetPlaceRecords(db_, "D1"))},
      {"get gnss points: ", status(db::GetGnssPoints(db_, "D1"))},
      {"get border crossings: ", status(db::GetBorderCrossings(db_, "D1"))},
      {"get load/unload ops: ", status(db::GetLoadUnloadOps(db_, "D1"))},
      {"get load type entries: ", status(db::GetLoadTypeEntries(db_, "D1"))},
      {"get events and faults: ", status(db::GetEventsAndFaults(db_, "D1"))},
      {"get driver vehicles: ", status(db::GetDriverVehicles(db_, "D1"))},
      {"delete import: ", status(db::DeleteImport(db_, 1))},
      {"check import by hash: ", status(importer::ImportCard(db_, "C_x.ddd", {}))},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.want;
    EXPECT_EQ(c.got.error().What(), std::string(c.want) + "sql: database is closed");
  }
}

// The fixture has the same name as the function under test. Inside its tests the bare name means
// this class, so calls to the function need the db:: in front.
class DeleteImport : public StoreTest {};

TEST_F(DeleteImport, UnknownIdIsFalseWithoutError) {
  // Nothing to delete is an answer, not a failure: the Result holds false.
  auto r = db::DeleteImport(db_, 424242);
  ASSERT_TRUE(r.has_value()) << r.error().What();
  EXPECT_FALSE(*r);
}

// Two overlapping downloads: rows both hold belong to the later one.
TEST_F(DeleteImport, RemovesWhatTheImportWasLastToWrite) {
  // Builds a card with one day, one place and one GNSS point for each date, so the three tables
  // must keep equal row counts whichever import is deleted. The list of dates must not be empty,
  // as its first one is used for the vehicle.
  auto overlapping = [](std::vector<std::string> dates) {
    ddd::Card c = CardOf("D1");
    ddd::DriverActivity act;
    ddd::PlaceData places;
    ddd::GnssData gnss;
    for (const auto& d : dates) {
      act.DecodedActivityDailyRecords.push_back(Day(d));
      places.PlaceRecords.push_back(Place(d + "T06:00:00Z", 0));
      gnss.GnssAccumulatedDrivingRecords.push_back(Gnss(d + "T09:00:00Z", 50, 10));
    }
    c.DriverActivity1 = act;
    c.PlaceDailyWorkPeriod1 = places;
    c.GnssAccumulated = gnss;
    // The use starts on the card's first date, which differs between the two cards. They therefore
    // store two uses of one vehicle, and neither takes over the other's row.
    c.VehiclesUsed1 = ddd::VehiclesData{{Vehicle("AB-1", 13, dates.front() + "T06:00:00Z", "")}};
    return c;
  };
  // The cards share 2024-03-02 and 2024-03-03; each has one more date to itself.
  const auto early = overlapping({"2024-03-01", "2024-03-02", "2024-03-03"});
  const auto late = overlapping({"2024-03-02", "2024-03-03", "2024-03-04"});

  struct Case {
    const char* what;
    bool deleteLater;
    const char* wantDays;
  };
  // The later import takes over the two shared days. Deleting it removes them with 2024-03-04, and
  // they do not return to the earlier import, so only 2024-03-01 is left. Deleting the earlier
  // import removes just 2024-03-01.
  const Case cases[] = {
      {"delete the later", true, "2024-03-01"},
      {"delete the earlier", false, "2024-03-02,2024-03-03,2024-03-04"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty store, otherwise the rows left by the one before would be
    // counted too.
    auto wiped = db::Wipe(db_);
    ASSERT_TRUE(wiped.has_value()) << wiped.error().What();
    auto a = Import(early);
    auto b = Import(late);
    ASSERT_TRUE(a.has_value() && b.has_value());
    // The ids are taken from this round's imports, since the store was wiped and filled again.
    auto gone = db::DeleteImport(db_, c.deleteLater ? b->ImportID : a->ImportID);
    ASSERT_TRUE(gone.has_value() && *gone) << c.what;

    auto days = db::GetDailyRecords(db_, "D1");
    ASSERT_TRUE(days.has_value());
    std::string dates;
    // The list runs latest first, so it is walked backwards to give the dates in ascending order.
    for (auto it = days->rbegin(); it != days->rend(); ++it) {
      dates += (dates.empty() ? "" : ",") + it->ActivityRecordDate;
    }
    EXPECT_EQ(dates, c.wantDays) << c.what;
    // Each remaining date must have kept exactly one place and one GNSS point. The cast gives the
    // signed type that the counts are compared in.
    const auto n = static_cast<std::int64_t>(days->size());
    EXPECT_EQ(Int("SELECT COUNT(*) FROM place_records"), n) << c.what;
    EXPECT_EQ(Int("SELECT COUNT(*) FROM gnss_points"), n) << c.what;
    // One of the two uses goes with its import and the other stays, in both cases.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM driver_vehicles"), 1) << c.what;
    // The driver and the vehicle stay.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM drivers"), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM vehicles"), 1);
  }
}

TEST_F(DeleteImport, DriverWithoutImportsIsStillListed) {
  auto r = Import(FullCard("D1"));
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(*db::DeleteImport(db_, r->ImportID));
  auto drivers = db::ListDrivers(db_);
  ASSERT_TRUE(drivers.has_value());
  ASSERT_EQ(drivers->size(), 1u);
  const auto json = JsonText(drivers->front());
  // The search text joins the two counts, so it matches only if both are 0 and the second ends
  // there; a count such as 02 or 10 cannot match by accident.
  EXPECT_NE(json.find(R"("importCount":0,"dailyRecordCount":0)"), std::string::npos) << json;
  // With no days left there is no first date, and its key is gone.
  EXPECT_EQ(json.find("firstDate"), std::string::npos);
  // The driver and the vehicle outlive the import. A row left in another of the counted tables
  // fails under that table's name.
  for (const auto& [table, n] : RowCounts()) {
    if (table != "drivers" && table != "vehicles") {
      EXPECT_EQ(n, 0) << table;
    }
  }
}

// The drivers list draws its first page from ListRecentDrivers and swaps in
// ListDrivers once it is read: both must give the same drivers in the same
// order, also for drivers seen in the same second (kept in import order).
TEST_F(Queries, RecentDriversAreTheStartOfTheListWithTheTotal) {
  // With no drivers the total is still written, and the empty list inside the object is null as it
  // is on its own.
  auto none = db::ListRecentDrivers(db_, 50);
  ASSERT_TRUE(none.has_value()) << none.error().What();
  EXPECT_EQ(JsonText(*none), R"({"total":0,"drivers":null})");

  // The order of import is deliberately not that of the card numbers, so the two cannot be
  // confused in the result.
  for (const char* card : {"D3", "D1", "D4", "D2"}) ASSERT_TRUE(Import(CardOf(card)).has_value());
  // D4 is seen last and the other three share one time. They must follow in import order, D3, D1,
  // D2, although by card number D1 would lead.
  Exec("UPDATE drivers SET last_seen_at = CASE card_number WHEN 'D4' THEN '2024-03-01T00:00:00Z' "
       "ELSE '2024-01-01T00:00:00Z' END");
  auto all = db::ListDrivers(db_);
  ASSERT_TRUE(all.has_value()) << all.error().What();
  std::vector<std::string> order;
  for (const auto& d : *all) order.push_back(d.CardNumber);
  EXPECT_EQ(order, (std::vector<std::string>{"D4", "D3", "D1", "D2"}));

  // The limits lie below, at and above the four stored drivers.
  for (std::int64_t limit : {1, 3, 4, 50}) {
    auto recent = db::ListRecentDrivers(db_, limit);
    ASSERT_TRUE(recent.has_value()) << recent.error().What();
    // A limit of 50 is cut to 4, since the copy below must not run past the end of the list.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(limit), all->size());
    const std::vector<db::DriverSummary> first(all->begin(), all->begin() + static_cast<std::ptrdiff_t>(n));
    // The total stays 4 whatever the limit, and the drivers must match the start of the full list
    // byte for byte.
    EXPECT_EQ(JsonText(*recent), R"({"total":4,"drivers":)" + JsonText(first) + "}") << limit;
  }

  // A limit below 1 is refused as invalid input, instead of giving an empty list or, for -1, a
  // list without a limit.
  for (std::int64_t limit : {0, -1}) {
    auto refused = db::ListRecentDrivers(db_, limit);
    ASSERT_FALSE(refused.has_value()) << limit;
    EXPECT_TRUE(base::IsInvalidInput(refused.error())) << limit;
    EXPECT_EQ(refused.error().What(), "list recent drivers: the limit must be at least 1");
  }
}

}  // namespace
