// The JSON texts of the records the page reads: key order, keys left out when
// empty, null lists, the counts object in byte order, and texts and numbers
// spelled exactly as nlohmann::json's dump spells them, in both charsets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "store/records.hpp"

namespace {

using namespace std::string_literals;
using base::JsonCharset;
using Json = nlohmann::ordered_json;

// Ascii escapes characters outside ASCII, Utf8 writes them as they are. Tests whose result must
// not depend on this run through both.
const JsonCharset kCharsets[] = {JsonCharset::Utf8, JsonCharset::Ascii};

// Utf8 is the default because most expected texts are plain literals.
template <class T>
std::string Text(const T& value, JsonCharset charset = JsonCharset::Utf8) {
  return db::ToJsonText(value, charset);
}

std::string nlohmannText(const Json& j, JsonCharset charset) {
  // An indent of -1 puts the dump on one line. The replace handler writes U+FFFD for bytes that
  // are not UTF-8, where the default handler would throw. Json is the ordered variant, so keys
  // stay in the order a test lists them and are not sorted.
  return j.dump(-1, ' ', charset == JsonCharset::Ascii, Json::error_handler_t::replace);
}

TEST(RecordsJson, DriverSummaryOmitsEmptyTexts) {
  // The values are given by position, so a field moved in the struct shows up here as a text under
  // the wrong key. The fields after nextDue are not given and must not appear.
  db::DriverSummary full{"D123", "Doe", "Jane", 13, "2024-03-01T06:30:00Z", "2024-03-02T06:30:00Z",
                         2, 31, "2024-01-01", "2024-01-31", "2024-03-02T05:00:00Z", "2024-03-30"};
  EXPECT_EQ(Text(full),
            R"({"cardNumber":"D123","surname":"Doe","firstNames":"Jane","issuingState":13,)"
            R"("firstSeenAt":"2024-03-01T06:30:00Z","lastSeenAt":"2024-03-02T06:30:00Z",)"
            R"("importCount":2,"dailyRecordCount":31,"firstDate":"2024-01-01","lastDate":"2024-01-31",)"
            R"("lastDownload":"2024-03-02T05:00:00Z","nextDue":"2024-03-30"})");

  // Only texts are left out when empty: the state and the two counts are written even at 0.
  db::DriverSummary bare;
  bare.CardNumber = "X";
  bare.FirstSeenAt = bare.LastSeenAt = "2024-03-01T06:30:00Z";
  EXPECT_EQ(Text(bare),
            R"({"cardNumber":"X","issuingState":0,"firstSeenAt":"2024-03-01T06:30:00Z",)"
            R"("lastSeenAt":"2024-03-01T06:30:00Z","importCount":0,"dailyRecordCount":0})");

  // The marker of a driver with an import that is not authentic.
  bare.UnauthenticImports = 2;
  // The key comes last and is present only when the count is not 0, as the text above without it
  // shows.
  EXPECT_THAT(Text(bare), ::testing::EndsWith(R"("dailyRecordCount":0,"unauthenticImports":2})"));
}

// The summary's keys are at the same level as the dates, not in an object of their own, so the
// page can read a profile as it reads a list entry.
TEST(RecordsJson, DriverProfileIsFlatSummaryThenDates) {
  db::DriverProfile p;
  p.CardNumber = "D1";
  p.Surname = "Doe";
  p.FirstSeenAt = p.LastSeenAt = "2024-03-01T06:30:00Z";
  p.BirthDate = "1980-02-29";
  p.CardExpiryDate = "2029-01-01T00:00:00Z";
  // The first names and the issue date were not set, so both keys are missing from the middle of
  // the text.
  EXPECT_EQ(Text(p),
            R"({"cardNumber":"D1","surname":"Doe","issuingState":0,"firstSeenAt":"2024-03-01T06:30:00Z",)"
            R"("lastSeenAt":"2024-03-01T06:30:00Z","importCount":0,"dailyRecordCount":0,)"
            R"("birthDate":"1980-02-29","cardExpiryDate":"2029-01-01T00:00:00Z"})");
  // An optional adds nothing around its value: empty it is null, filled it gives the same text as
  // the bare profile.
  for (auto charset : kCharsets) {
    EXPECT_EQ(Text(std::optional<db::DriverProfile>{}, charset), "null");
    EXPECT_EQ(Text(std::optional<db::DriverProfile>{p}, charset), Text(p));
  }
}

TEST(RecordsJson, ImportResultCountsInByteOrderAndEmptyObject) {
  // The two empty braces are the counts and the warnings.
  db::ImportResult r{7, "card", "D1", false, "C_x.ddd", {}, {}, "tampered"};
  // Inserted in writer order; written in byte order.
  for (const char* key : {"daily_records", "place_records", "driver_vehicles", "gnss_points",
                          "events_faults", "border_crossings", "load_unload_ops",
                          "load_type_entries"}) {
    // border_crossings is the sixth key inserted but must be written first.
    r.Counts[key] = 1;
  }
  EXPECT_EQ(Text(r),
            R"({"importId":7,"fileType":"card","driverCardNumber":"D1","alreadyImported":false,)"
            R"("filename":"C_x.ddd","counts":{"border_crossings":1,"daily_records":1,)"
            R"("driver_vehicles":1,"events_faults":1,"gnss_points":1,"load_type_entries":1,)"
            R"("load_unload_ops":1,"place_records":1},"authenticity":"tampered"})");

  // An import never checked still carries the key, empty.
  db::ImportResult again{7, "card", "", true, "copy.ddd", {}};
  // Two empty texts are treated differently here: the driver's card number is left out, while
  // authenticity keeps its key. Counts without entries are an empty object, not null.
  EXPECT_EQ(Text(again), R"({"importId":7,"fileType":"card","alreadyImported":true,"filename":"copy.ddd",)"
                         R"("counts":{},"authenticity":""})");

  // Damaged parts follow the counts; without any the key is left out.
  db::ImportResult damaged{8, "card", "D1", false, "C_d.ddd", {{"daily_records", 0}}, {"EF_Places (gen 1): bad", "x"},
                           "authentic"};
  // A count of 0 is still written, so a part that was read but brought no rows can be told from
  // one without a count.
  EXPECT_EQ(Text(damaged),
            R"({"importId":8,"fileType":"card","driverCardNumber":"D1","alreadyImported":false,)"
            R"("filename":"C_d.ddd","counts":{"daily_records":0},"warnings":["EF_Places (gen 1): bad","x"],)"
            R"("authenticity":"authentic"})");
}

TEST(RecordsJson, EmptyListsAreNullAndDayChangesAlwaysAList) {
  // An empty list is null at the top level only; the day below without changes still has a list.
  for (auto charset : kCharsets) {
    EXPECT_EQ(Text(std::vector<db::DailyRecord>{}, charset), "null");
    EXPECT_EQ(Text(std::vector<db::CardEvent>{}, charset), "null");
  }

  // The second day uses the first and the last minute of a day, 0 and 1439, and sets the three
  // flags to opposite values so that a swapped pair shows.
  std::vector<db::DailyRecord> days{{"2024-03-01", 0, {}},
                                    {"2024-03-02", 412, {{true, false, true, 3, 0}, {false, true, false, 0, 1439}}}};
  EXPECT_EQ(Text(days),
            R"([{"activity_record_date":"2024-03-01","activity_day_distance":0,"activity_change_info":[]},)"
            R"({"activity_record_date":"2024-03-02","activity_day_distance":412,"activity_change_info":[)"
            R"({"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":0},)"
            R"({"driver":false,"team":true,"card_present":false,"work_type":0,"minutes":1439}]}])");
}

TEST(RecordsJson, AuthenticationStatusKeys) {
  // Places and GNSS points use different key styles; an empty status is left out.
  db::PlaceRecord place{"2024-03-01T06:30:00Z", 1, 13, 2, 120345, ""};
  // The status was given as an empty text, so the object ends at the odometer.
  EXPECT_EQ(Text(place),
            R"({"entry_time":"2024-03-01T06:30:00Z","entry_type_daily_work_period":1,)"
            R"("daily_work_period_country":13,"daily_work_period_region":2,"vehicle_odometer_value":120345})");
  place.AuthenticationStatus = "authenticated";
  // The compared ending is 41 characters long, counted with its leading comma and closing brace. A
  // change to the key or the status needs a new number.
  EXPECT_EQ(Text(place).substr(Text(place).size() - 41), R"(,"authentication_status":"authenticated"})");

  db::GnssPoint gnss{"2024-03-01T06:30:00Z", 48.5, -3.25, 1000, "not_authenticated"};
  EXPECT_EQ(Text(gnss),
            R"({"timestamp":"2024-03-01T06:30:00Z","latitude":48.5,"longitude":-3.25,"odometer":1000,)"
            R"("authenticationStatus":"not_authenticated"})");
  // The same rule holds for the other key style: once cleared, the key goes with the value.
  gnss.AuthenticationStatus.clear();
  EXPECT_EQ(Text(gnss),
            R"({"timestamp":"2024-03-01T06:30:00Z","latitude":48.5,"longitude":-3.25,"odometer":1000})");
}

TEST(RecordsJson, CoordinatesWithoutFractionAreWrittenAsWholeNumbers) {
  db::BorderCrossing bc{"2024-03-01T06:30:00Z", 13, 17, 0, 0, "unknown", 5};
  // Both coordinates are doubles, yet 0 is written without a fraction. The status "unknown" is a
  // text like any other at this level and is kept.
  EXPECT_EQ(Text(bc),
            R"({"crossedAt":"2024-03-01T06:30:00Z","countryLeft":13,"countryEntered":17,"latitude":0,)"
            R"("longitude":0,"authenticationStatus":"unknown","odometer":5})");
  db::LoadUnloadOp op{"2024-03-01T07:00:00Z", "load", 51, 0.1, "", 7};
  // 51 loses its fraction while 0.1 keeps it, so the choice is made for each number and not for
  // the pair.
  EXPECT_EQ(Text(op),
            R"({"operationAt":"2024-03-01T07:00:00Z","operationType":"load","latitude":51,)"
            R"("longitude":0.1,"odometer":7})");
}

TEST(RecordsJson, SmallRecords) {
  // The text is built while the table is filled, which lets records of different types share one
  // loop.
  struct Case {
    std::string text;
    std::string want;
  };
  // Events keep their empty end and registration, while an import leaves out an empty download
  // time or authenticity. The wipe counts 1 to 11 are all different, so two swapped fields would
  // show, and the last case takes the smallest 64-bit number through unshortened.
  const Case cases[] = {
      {Text(db::LoadTypeEntry{"2024-03-01T07:00:00Z", "goods"}),
       R"({"enteredAt":"2024-03-01T07:00:00Z","loadType":"goods"})"},
      {Text(db::CardEvent{"fault", 17, "2024-03-01T07:00:00Z", "", "", 0}),
       R"({"kind":"fault","type":17,"begin":"2024-03-01T07:00:00Z","end":"","vehicleRegistration":"",)"
       R"("vehicleNation":0})"},
      {Text(db::DriverVehicle{"2024-03-01T07:00:00Z", "2024-03-01T17:00:00Z", "AB-12", 13, 100, 350}),
       R"({"firstUse":"2024-03-01T07:00:00Z","lastUse":"2024-03-01T17:00:00Z","registration":"AB-12",)"
       R"("nation":13,"odoBegin":100,"odoEnd":350})"},
      {Text(db::ImportInfo{3, "C_a.ddd", "card", std::string(64, 'a'), "2024-03-01T07:00:00Z", 25000}),
       R"({"id":3,"filename":"C_a.ddd","fileType":"card","fileSha256":")" + std::string(64, 'a') +
           R"(","importedAt":"2024-03-01T07:00:00Z","sizeBytes":25000})"},
      {Text(db::ImportInfo{4, "b.TGD", "card", "f0", "2024-03-01T07:00:00Z", 9, "2024-02-29T23:00:00Z"}),
       R"({"id":4,"filename":"b.TGD","fileType":"card","fileSha256":"f0","importedAt":"2024-03-01T07:00:00Z",)"
       R"("sizeBytes":9,"cardDownloadAt":"2024-02-29T23:00:00Z"})"},
      {Text(db::ImportInfo{4, "C_b.ddd", "card", "ab", "2024-03-01T07:00:00Z", 9, "", "unknown-root"}),
       R"({"id":4,"filename":"C_b.ddd","fileType":"card","fileSha256":"ab","importedAt":"2024-03-01T07:00:00Z",)"
       R"("sizeBytes":9,"authenticity":"unknown-root"})"},
      {Text(db::WipeStats{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
       R"({"drivers":1,"vehicles":2,"imports":3,"dailyRecords":4,"placeRecords":5,"gnssPoints":6,)"
       R"("eventsFaults":7,"driverVehicles":8,"borderCrossings":9,"loadUnloadOps":10,"loadTypeEntries":11})"},
      {Text(db::WipeStats{-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::numeric_limits<std::int64_t>::min()}),
       R"({"drivers":-1,"vehicles":0,"imports":0,"dailyRecords":0,"placeRecords":0,"gnssPoints":0,)"
       R"("eventsFaults":0,"driverVehicles":0,"borderCrossings":0,"loadUnloadOps":0,)"
       R"("loadTypeEntries":-9223372036854775808})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.want);
}

// The texts of records reach the page through one writer in two charsets; for
// every awkward text both agree with nlohmann::json's dump of the same values.
TEST(RecordsJson, TextsAsNlohmannWritesThem) {
  // The suffix s on the controls text keeps the zero byte and what follows it; a plain literal
  // would end there. One literal is split before the d because d is a hex digit and would be read
  // as part of the escape.
  const std::string texts[] = {
      "Doe",
      "quote \" backslash \\ slash /",
      "controls \b\f\n\r\t \x01\x1f \0 end"s,
      "del \x7f",
      "M\xc3\xbcller \xc5\x81\xc3\xb3" "d\xc5\xba",  // Müller Łódź
      "\xe2\x80\xa8 \xef\xbb\xbf",                  // U+2028, U+FEFF
      "truck \xf0\x9f\x9a\x9a",                     // above U+FFFF
      "M\xfcller",                                  // Latin-1, not UTF-8
      "cut \xe2\x82",
      "overlong \xc0\xaf surrogate \xed\xa0\x80 \xf4\x90\x80\x80",
  };
  for (const auto& s : texts) {
    // One awkward text fills several fields at once, so keys that are written by different steps
    // are all tried with it.
    db::DriverProfile p;
    p.CardNumber = p.Surname = p.FirstNames = p.FirstSeenAt = p.LastSeenAt = s;
    p.BirthDate = s;
    const Json profile = {{"cardNumber", s}, {"surname", s},       {"firstNames", s},
                          {"issuingState", 0}, {"firstSeenAt", s}, {"lastSeenAt", s},
                          {"importCount", 0},  {"dailyRecordCount", 0}, {"birthDate", s}};
    db::CardEvent e{s, 1, s, s, s, 2};
    const Json event = {{"kind", s}, {"type", 1}, {"begin", s}, {"end", s}, {"vehicleRegistration", s},
                        {"vehicleNation", 2}};
    // The text is also used as a key of the counts and as a warning, which covers escaping in an
    // object's keys and in a list.
    db::ImportResult r{1, s, s, false, s, {{s, 3}, {"a", 4}}, {s, "b"}, s};
    Json counts = Json::object();
    // The expected object is filled in the order in which Counts itself runs, so this test
    // compares spelling only; the byte order is pinned by the counts test above.
    for (const auto& [k, n] : r.Counts) counts[k] = n;
    const Json result = {{"importId", 1},  {"fileType", s},   {"driverCardNumber", s},
                         {"alreadyImported", false}, {"filename", s}, {"counts", counts},
                         {"warnings", Json::array({s, "b"})}, {"authenticity", s}};
    for (auto charset : kCharsets) {
      EXPECT_EQ(Text(p, charset), nlohmannText(profile, charset)) << s;
      // Two equal events are enough to check the comma between entries as well as the brackets.
      EXPECT_EQ(Text(std::vector<db::CardEvent>{e, e}, charset), nlohmannText(Json::array({event, event}), charset))
          << s;
      EXPECT_EQ(Text(r, charset), nlohmannText(result, charset)) << s;
    }
  }
}

// Coordinates: whole numbers below 1e15 as integers, every other finite
// value as nlohmann::json writes a double, the rest as null.
TEST(RecordsJson, CoordinatesAsNlohmannWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    const char* want;
  };
  // Minus zero loses its sign. 999999999999999 is the largest whole number below the limit and
  // stays an integer, while 1e15 is already written with an exponent. The smallest and largest
  // doubles check that no digits are lost, and the values without a JSON number become null.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {48, "48"},
      {-180, "-180"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {-1e300, "-1e+300"},
      {0.1, "0.1"},
      {-3.25, "-3.25"},
      {1.0 / 3, "0.3333333333333333"},
      {48.1 + 1e-13, "48.1000000000001"},
      {1e-7, "1e-07"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    // The longitude is the negated value, so each case also tries the other sign.
    const std::string text = Text(db::GnssPoint{"t", c.v, -c.v, 0, ""});
    // Cuts out the number alone: it starts after the first colon behind the latitude key and ends
    // before the longitude key.
    const auto from = text.find(":", text.find("latitude")) + 1;
    EXPECT_EQ(text.substr(from, text.find(",\"longitude\"") - from), c.want) << text;

    // Repeats the writer's rule to choose the expected form. It also guards the cast below, as
    // converting a NaN, an infinity or a huge double to an integer is undefined.
    const bool whole = std::isfinite(c.v) && c.v == std::trunc(c.v) && std::fabs(c.v) < 1e15;
    // nlohmann::json would write the double 48 as 48.0, so whole values are handed to it as
    // integers. The others go in as doubles, and it dumps those that are not finite as null.
    auto number = [&](double v) { return whole ? Json(static_cast<std::int64_t>(v)) : Json(v); };
    const Json want = {{"timestamp", "t"}, {"latitude", number(c.v)}, {"longitude", number(-c.v)}, {"odometer", 0}};
    EXPECT_EQ(text, nlohmannText(want, JsonCharset::Utf8));
  }
}

}  // namespace
