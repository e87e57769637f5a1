// The JSON forms of the records the page reads: key order, keys left out when
// empty, null lists, and the counts object in byte order.
#include <gtest/gtest.h>

#include "store/records.hpp"

namespace {

using db::Dump;
using db::ToJson;

TEST(RecordsJson, DriverSummaryOmitsEmptyTexts) {
  db::DriverSummary full{"D123", "Doe", "Jane", 13, "2024-03-01T06:30:00Z", "2024-03-02T06:30:00Z",
                         2, 31, "2024-01-01", "2024-01-31"};
  EXPECT_EQ(Dump(ToJson(full)),
            R"({"cardNumber":"D123","surname":"Doe","firstNames":"Jane","issuingState":13,)"
            R"("firstSeenAt":"2024-03-01T06:30:00Z","lastSeenAt":"2024-03-02T06:30:00Z",)"
            R"("importCount":2,"dailyRecordCount":31,"firstDate":"2024-01-01","lastDate":"2024-01-31"})");

  db::DriverSummary bare;
  bare.CardNumber = "X";
  bare.FirstSeenAt = bare.LastSeenAt = "2024-03-01T06:30:00Z";
  EXPECT_EQ(Dump(ToJson(bare)),
            R"({"cardNumber":"X","issuingState":0,"firstSeenAt":"2024-03-01T06:30:00Z",)"
            R"("lastSeenAt":"2024-03-01T06:30:00Z","importCount":0,"dailyRecordCount":0})");
}

TEST(RecordsJson, DriverProfileIsFlatSummaryThenDates) {
  db::DriverProfile p;
  p.CardNumber = "D1";
  p.Surname = "Doe";
  p.FirstSeenAt = p.LastSeenAt = "2024-03-01T06:30:00Z";
  p.BirthDate = "1980-02-29";
  p.CardExpiryDate = "2029-01-01T00:00:00Z";
  EXPECT_EQ(Dump(ToJson(p)),
            R"({"cardNumber":"D1","surname":"Doe","issuingState":0,"firstSeenAt":"2024-03-01T06:30:00Z",)"
            R"("lastSeenAt":"2024-03-01T06:30:00Z","importCount":0,"dailyRecordCount":0,)"
            R"("birthDate":"1980-02-29","cardExpiryDate":"2029-01-01T00:00:00Z"})");
  EXPECT_EQ(Dump(ToJson(std::optional<db::DriverProfile>{})), "null");
}

TEST(RecordsJson, ImportResultCountsInByteOrderAndEmptyObject) {
  db::ImportResult r{7, "card", "D1", false, "C_x.ddd", {}};
  // Inserted in writer order; written in byte order.
  for (const char* key : {"daily_records", "place_records", "driver_vehicles", "gnss_points",
                          "events_faults", "border_crossings", "load_unload_ops",
                          "load_type_entries"}) {
    r.Counts[key] = 1;
  }
  EXPECT_EQ(Dump(ToJson(r)),
            R"({"importId":7,"fileType":"card","driverCardNumber":"D1","alreadyImported":false,)"
            R"("filename":"C_x.ddd","counts":{"border_crossings":1,"daily_records":1,)"
            R"("driver_vehicles":1,"events_faults":1,"gnss_points":1,"load_type_entries":1,)"
            R"("load_unload_ops":1,"place_records":1}})");

  db::ImportResult again{7, "card", "", true, "copy.ddd", {}};
  EXPECT_EQ(Dump(ToJson(again)),
            R"({"importId":7,"fileType":"card","alreadyImported":true,"filename":"copy.ddd","counts":{}})");
}

TEST(RecordsJson, EmptyListsAreNullAndDayChangesAlwaysAList) {
  EXPECT_EQ(Dump(ToJson(std::vector<db::DailyRecord>{})), "null");
  EXPECT_EQ(Dump(ToJson(std::vector<db::CardEvent>{})), "null");

  std::vector<db::DailyRecord> days{{"2024-03-01", 0, {}},
                                    {"2024-03-02", 412, {{true, false, true, 3, 0}, {false, true, false, 0, 1439}}}};
  EXPECT_EQ(Dump(ToJson(days)),
            R"([{"activity_record_date":"2024-03-01","activity_day_distance":0,"activity_change_info":[]},)"
            R"({"activity_record_date":"2024-03-02","activity_day_distance":412,"activity_change_info":[)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":0},)"
            R"({"driver":false,"team":true,"card_present":false,"work_type":0,"minutes":1439}]}])");
}

TEST(RecordsJson, AuthenticationStatusKeys) {
  // Places and GNSS points use different key styles; an empty status is left out.
  db::PlaceRecord place{"2024-03-01T06:30:00Z", 1, 13, 2, 120345, ""};
  EXPECT_EQ(Dump(ToJson(place)),
            R"({"entry_time":"2024-03-01T06:30:00Z","entry_type_daily_work_period":1,)"
            R"("daily_work_period_country":13,"daily_work_period_region":2,"vehicle_odometer_value":120345})");
  place.AuthenticationStatus = "authenticated";
  EXPECT_EQ(Dump(ToJson(place)).substr(Dump(ToJson(place)).size() - 41),
            R"(,"authentication_status":"authenticated"})");

  db::GnssPoint gnss{"2024-03-01T06:30:00Z", 48.5, -3.25, 1000, "not_authenticated"};
  EXPECT_EQ(Dump(ToJson(gnss)),
            R"({"timestamp":"2024-03-01T06:30:00Z","latitude":48.5,"longitude":-3.25,"odometer":1000,)"
            R"("authenticationStatus":"not_authenticated"})");
  gnss.AuthenticationStatus.clear();
  EXPECT_EQ(Dump(ToJson(gnss)),
            R"({"timestamp":"2024-03-01T06:30:00Z","latitude":48.5,"longitude":-3.25,"odometer":1000})");
}

TEST(RecordsJson, CoordinatesWithoutFractionAreWrittenAsWholeNumbers) {
  db::BorderCrossing bc{"2024-03-01T06:30:00Z", 13, 17, 0, 0, "unknown", 5};
  EXPECT_EQ(Dump(ToJson(bc)),
            R"({"crossedAt":"2024-03-01T06:30:00Z","countryLeft":13,"countryEntered":17,"latitude":0,)"
            R"("longitude":0,"authenticationStatus":"unknown","odometer":5})");
  db::LoadUnloadOp op{"2024-03-01T07:00:00Z", "load", 51, 0.1, "", 7};
  EXPECT_EQ(Dump(ToJson(op)),
            R"({"operationAt":"2024-03-01T07:00:00Z","operationType":"load","latitude":51,)"
            R"("longitude":0.1,"odometer":7})");
}

TEST(RecordsJson, SmallRecords) {
  struct Case {
    db::Json json;
    std::string want;
  };
  const Case cases[] = {
      {ToJson(db::LoadTypeEntry{"2024-03-01T07:00:00Z", "goods"}),
       R"({"enteredAt":"2024-03-01T07:00:00Z","loadType":"goods"})"},
      {ToJson(db::CardEvent{"fault", 17, "2024-03-01T07:00:00Z", "", "", 0}),
       R"({"kind":"fault","type":17,"begin":"2024-03-01T07:00:00Z","end":"","vehicleRegistration":"",)"
       R"("vehicleNation":0})"},
      {ToJson(db::DriverVehicle{"2024-03-01T07:00:00Z", "2024-03-01T17:00:00Z", "AB-12", 13, 100, 350}),
       R"({"firstUse":"2024-03-01T07:00:00Z","lastUse":"2024-03-01T17:00:00Z","registration":"AB-12",)"
       R"("nation":13,"odoBegin":100,"odoEnd":350})"},
      {ToJson(db::ImportInfo{3, "C_a.ddd", "card", std::string(64, 'a'), "2024-03-01T07:00:00Z", 25000}),
       R"({"id":3,"filename":"C_a.ddd","fileType":"card","fileSha256":")" + std::string(64, 'a') +
           R"(","importedAt":"2024-03-01T07:00:00Z","sizeBytes":25000})"},
      {ToJson(db::WipeStats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
       R"({"drivers":1,"vehicles":2,"imports":3,"dailyRecords":4,"placeRecords":5,"gnssPoints":6,)"
       R"("eventsFaults":7,"driverVehicles":8,"borderCrossings":9,"loadUnloadOps":10,"loadTypeEntries":11})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dump(c.json), c.want);
}

TEST(RecordsJson, InvalidUtf8IsReplacedNotFatal) {
  db::DriverSummary s;
  s.CardNumber = "D1";
  s.Surname = "M\xfcller";
  EXPECT_NE(Dump(ToJson(s)).find("M\xef\xbf\xbdller"), std::string::npos);
}

}  // namespace
