// The store-backed bound methods, called by name through the bridge as the
// page calls them: the order of the import steps and their messages, null
// results, and a whole import followed by the driver's queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../store/db_testing.hpp"
#include "app/app.hpp"
#include "app/bridge.hpp"
#include "fixtures/base64.hpp"
#include "fixtures/sample.hpp"

namespace {

using bridge::Json;
using dbtest::TempDir;

// Runs the bound methods against a real App whose configuration lies in a temporary directory, so
// each test begins with an empty store. SetUp builds the app, binds the registry to it and starts
// it with this shell, which swallows events, dialogs and window requests so that no window is
// needed. The tests then go through ok and fails, which make the call by name, record whether it
// ended as expected and hand back the result or the error text. What an import should have stored
// is checked by further calls, not by reading the database.
class NullShell : public app::Shell {
 public:
  void EmitEvent(std::string_view, const Json&) override {}
  void ShowErrorDialog(std::string_view, std::string_view) override {}
  void Quit() override {}
  void PrintWindow() override {}
};

using fixtures::Base64;

// The parent directory has to exist, since an ofstream creates the file but no folders. The stream
// is closed on return, so the import called next reads all of the bytes.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Members are destroyed in reverse order: the registry goes before the app it was made from, and
// the temporary directory goes last, after everything that may use files in it.
class StoreMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::Options options;
    // The path is held in the closure itself, so the function can still be called after SetUp has
    // returned. It also keeps the tests away from the user's own configuration and database.
    options.userConfigDir = [dir = tmp / "config"]() -> base::Result<std::string> { return dir; };
    a = app::NewApp(options);
    r = bridge::ForApp(*a);
    a->startup(shell);
    // A fatal failure in SetUp makes gtest skip the test body, so no bound method is called
    // without a store. TearDown still runs.
    ASSERT_TRUE(a->store());
  }
  void TearDown() override { a->shutdown(shell); }

  // A failed call is recorded but does not end the test. The string returned in its place is
  // neither null, array nor object, so the caller's own check on the result fails as well instead
  // of passing by accident.
  Json ok(const char* method, Json args) {
    auto out = r.Call(method, args);
    EXPECT_TRUE(out) << method << ": " << (out ? "" : out.error().What());
    return out ? *out : Json("<failed>");
  }
  // An unexpected success gives back an empty text, which matches none of the messages the tests
  // ask for, so the comparison in the caller fails too.
  std::string fails(const char* method, Json args) {
    auto out = r.Call(method, args);
    EXPECT_FALSE(out) << method << " gave " << (out ? out->dump() : "");
    return out ? "" : out.error().What();
  }

  TempDir tmp;
  std::shared_ptr<NullShell> shell = std::make_shared<NullShell>();
  std::unique_ptr<app::App> a;
  bridge::Registry r;
};

// The days and the seed are fixed, so a caller chooses nothing but the generation. The driver page
// test relies on these 21 days giving at least three daily rows.
fixtures::SampleCard sample(fixtures::Generation g = fixtures::Generation::kGen2v2) {
  auto card = fixtures::GenerateSample({.generation = g, .days = 21, .seed = 5});
  EXPECT_TRUE(card) << card.error().What();
  return *card;
}

TEST_F(StoreMethodsTest, EmptyStoreGivesNullsNotErrors) {
  // No rows is a successful call with null, not an empty array and not an error; code that reads
  // these results has to accept null where it otherwise gets a list.
  EXPECT_EQ(ok("ListDrivers", Json::array()), Json(nullptr));
  EXPECT_EQ(ok("GetDriverProfile", Json::array({"DF000000000001"})), Json(nullptr));
  for (const char* m : {"ListImports", "GetDailyRecords", "GetPlaceRecords", "GetGnssPoints", "GetEventsAndFaults",
                        "GetDriverVehicles", "GetBorderCrossings", "GetLoadUnloadOps", "GetLoadTypeEntries"}) {
    EXPECT_EQ(ok(m, Json::array({"DF000000000001"})), Json(nullptr)) << m;
  }
  EXPECT_EQ(ok("DeleteImport", Json::array({12345})), Json(false));
  Json wiped = ok("WipeDatabase", Json::array());
  ASSERT_TRUE(wiped.is_object());
  // The wipe reports a count under every key even when there was nothing to delete. A key added to
  // that result or taken from it has to be followed here.
  EXPECT_EQ(wiped.size(), 11u);
  for (const auto& [k, v] : wiped.items()) EXPECT_EQ(v, 0) << k;
}

TEST_F(StoreMethodsTest, ImportStepsFailInOrderWithTheirMessages) {
  std::string dir = tmp / "in";
  std::filesystem::create_directories(dir);
  writeFile(dir + "/notes.ddd", {1, 2, 3});
  ASSERT_EQ(::mkfifo((dir + "/C_fifo.ddd").c_str(), 0600), 0);
  struct Case {
    const char* method;
    Json args;
    std::string want;
  };
  // Several inputs are wrong in two ways, and the message shows which step came first: missing.txt
  // has a bad name too but fails on reading, and "AAEC!" under notes.txt fails on decoding. The
  // offsets follow groups of four characters: in "AAEC!" the first group is whole and the stray
  // character stands at 4, while "AAE" is a group cut short that began at 0.
  const Case cases[] = {
      // The file is read before its name is looked at.
      {"ImportDDDFromPath", Json::array({dir + "/missing.txt"}),
       "read " + dir + "/missing.txt: no such file or directory"},
      {"ImportDDDFromPath", Json::array({dir}), "read " + dir + ": is a directory"},
      // Refused at once, without waiting for a writer or an end.
      {"ImportDDDFromPath", Json::array({dir + "/C_fifo.ddd"}), "read " + dir + "/C_fifo.ddd: not a regular file"},
      {"ImportDDDFromPath", Json::array({"/dev/zero"}), "read /dev/zero: not a regular file"},
      {"ImportDDDFromPath", Json::array({dir + "/notes.ddd"}),
       "only driver-card (C_*) files are supported in this build; got notes.ddd"},
      // The text is decoded before the name is looked at; the name is taken
      // as it is, not reduced to a base name.
      {"ImportDDDFromBytes", Json::array({"notes.txt", "AAEC!"}),
       "decode base64: illegal base64 data at input byte 4"},
      {"ImportDDDFromBytes", Json::array({"C_1.ddd", "AAE"}), "decode base64: illegal base64 data at input byte 0"},
      {"ImportDDDFromBytes", Json::array({"dir/C_1.ddd", "AAEC"}),
       "only driver-card (C_*) files are supported in this build; got dir/C_1.ddd"},
      {"ImportDDDFromBytes", Json::array({"notes.txt", ""}),
       "only driver-card (C_*) files are supported in this build; got notes.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.method, c.args), c.want) << c.args.dump();
  EXPECT_EQ(ok("ListDrivers", Json::array()), Json(nullptr)) << "a failed import stored something";
}

TEST_F(StoreMethodsTest, ImportFromPathUsesTheBaseNameInAnyCase) {
  auto card = sample(fixtures::Generation::kGen1);
  std::string dir = tmp / "cards";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/c_lower_case.DDD";
  writeFile(path, card.bytes);

  Json result = ok("ImportDDDFromPath", Json::array({path}));
  // The result carries the last part of the path with its letter case kept, not the whole path
  // that was passed in.
  EXPECT_EQ(result["filename"], "c_lower_case.DDD");
  EXPECT_EQ(result["alreadyImported"], false);
  EXPECT_EQ(result["driverCardNumber"], card.identity().cardNumber);

  // The same bytes by content: already imported, under the name given.
  Json again = ok("ImportDDDFromBytes", Json::array({"C_again.ddd", Base64(card.bytes)}));
  EXPECT_EQ(again["alreadyImported"], true);
  // The second import gives the id of the first one, so the caller can still find the stored rows.
  // Its counts are an empty object, not null, because nothing was written.
  EXPECT_EQ(again["importId"], result["importId"]);
  EXPECT_EQ(again["counts"], Json::object());
}

TEST_F(StoreMethodsTest, WholeImportThenTheDriversQueries) {
  auto card = sample();
  Json result = ok("ImportDDDFromBytes", Json::array({card.fileName, Base64(card.bytes)}));
  ASSERT_TRUE(result.is_object());
  const std::string number = card.identity().cardNumber;
  EXPECT_EQ(result["driverCardNumber"], number);
  EXPECT_EQ(result["filename"], card.fileName);

  // The expected counts come from the generated card and not from the store, so they check the
  // import independently.
  auto counts = card.ImportCounts();
  struct Query {
    const char* method;
    const char* table;
  };
  const Query queries[] = {
      {"GetDailyRecords", "daily_records"},       {"GetPlaceRecords", "place_records"},
      {"GetGnssPoints", "gnss_points"},           {"GetEventsAndFaults", "events_faults"},
      {"GetDriverVehicles", "driver_vehicles"},   {"GetBorderCrossings", "border_crossings"},
      {"GetLoadUnloadOps", "load_unload_ops"},    {"GetLoadTypeEntries", "load_type_entries"},
  };
  for (const auto& q : queries) {
    Json rows = ok(q.method, Json::array({number}));
    std::int64_t want = counts[q.table];
    // The import's count may be higher than the number of rows read back. With a count of 42, for
    // instance, 21 rows pass the bounds below, while 0 or 43 rows fail.
    EXPECT_EQ(result["counts"][q.table], want) << q.table;
    if (want == 0) {
      EXPECT_EQ(rows, Json(nullptr)) << q.method;
    } else {
      // The generation-1 and generation-2 sections may write the same row
      // twice; the store keeps it once.
      ASSERT_TRUE(rows.is_array()) << q.method;
      EXPECT_GE(static_cast<std::int64_t>(rows.size()), 1) << q.method;
      EXPECT_LE(static_cast<std::int64_t>(rows.size()), want) << q.method;
    }
  }
  Json profile = ok("GetDriverProfile", Json::array({number}));
  ASSERT_TRUE(profile.is_object());
  EXPECT_EQ(profile["cardNumber"], number);
  EXPECT_EQ(profile["importCount"], 1);
  Json drivers = ok("ListDrivers", Json::array());
  ASSERT_TRUE(drivers.is_array());
  ASSERT_EQ(drivers.size(), 1u);
  Json imports = ok("ListImports", Json::array({number}));
  ASSERT_TRUE(imports.is_array());
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0]["id"], result["importId"]);

  // Card numbers match exactly.
  EXPECT_EQ(ok("GetDriverProfile", Json::array({number + " "})), Json(nullptr));

  // The first delete removes the import and its daily rows; the second finds no such id and gives
  // false, not an error. The driver's own row stays, which is why the wipe below still counts one
  // driver.
  EXPECT_EQ(ok("DeleteImport", Json::array({result["importId"]})), Json(true));
  EXPECT_EQ(ok("DeleteImport", Json::array({result["importId"]})), Json(false));
  EXPECT_EQ(ok("GetDailyRecords", Json::array({number})), Json(nullptr));
  Json wiped = ok("WipeDatabase", Json::array());
  EXPECT_EQ(wiped["drivers"], 1);
  EXPECT_EQ(ok("ListDrivers", Json::array()), Json(nullptr));
}

// The driver page's one call gives what the separate calls give: all of it
// with every day, or one day with the list of dates and the place records;
// nothing but a null profile for an unknown card.
TEST_F(StoreMethodsTest, DriverPageMatchesTheSeparateCalls) {
  auto card = sample();
  ok("ImportDDDFromBytes", Json::array({card.fileName, Base64(card.bytes)}));
  const std::string number = card.identity().cardNumber;
  Json days = ok("GetDailyRecords", Json::array({number}));
  ASSERT_TRUE(days.is_array());
  // Three rows give the second one a neighbour on each side, so a day filter that merely returned
  // the first or the last row would be caught.
  ASSERT_GE(days.size(), 3u);
  const std::string middle = days[1]["activity_record_date"];

  Json whole = ok("GetDriverPage", Json::array({number, ""}));
  ASSERT_TRUE(whole.is_object());
  EXPECT_EQ(whole["profile"], ok("GetDriverProfile", Json::array({number})));
  EXPECT_EQ(whole["dailyRecords"], days);
  // The list of dates is filled only when a single day is asked for; here the daily rows already
  // carry every date.
  EXPECT_EQ(whole["dayDates"], Json(nullptr));
  // This table serves twice: with every day, each key must equal its separate call; with one day,
  // each key but placeRecords must be null. A pair added here is held to both rules.
  const std::pair<const char*, const char*> same[] = {
      {"imports", "ListImports"},          {"placeRecords", "GetPlaceRecords"},
      {"vehicles", "GetDriverVehicles"},   {"events", "GetEventsAndFaults"},
      {"loadTypeEntries", "GetLoadTypeEntries"},
  };
  for (const auto& [key, method] : same) EXPECT_EQ(whole[key], ok(method, Json::array({number}))) << key;

  // Arrays compare in order, so dayDates must list the dates in the same order as GetDailyRecords,
  // one for each row.
  Json dates = Json::array();
  for (const auto& d : days) dates.push_back(d["activity_record_date"]);
  struct DayCase {
    std::string day;
    Json records;
  };
  // A single day still comes as an array, here with one row, so the caller handles both forms of
  // the page alike.
  const DayCase dayCases[] = {
      {middle, Json::array({days[1]})},
      {"1999-01-01", Json(nullptr)},  // no record that day: the dates still come
      {middle + " ", Json(nullptr)},  // dates match exactly
  };
  for (const auto& c : dayCases) {
    Json one = ok("GetDriverPage", Json::array({number, c.day}));
    EXPECT_EQ(one["dailyRecords"], c.records) << c.day;
    EXPECT_EQ(one["dayDates"], dates) << c.day;
    // Place records are not narrowed to the day: even a day without any daily record gets the
    // driver's full list.
    EXPECT_EQ(one["placeRecords"], whole["placeRecords"]) << c.day;
    // A day's page draws nothing else.
    for (const auto& [key, method] : same) {
      // The key is a char pointer; making it a string compares the text and not the addresses.
      if (std::string(key) != "placeRecords") {
        EXPECT_EQ(one[key], Json(nullptr)) << c.day << " " << key;
      }
    }
  }

  Json unknown = ok("GetDriverPage", Json::array({number + "X", ""}));
  for (const auto& [key, value] : unknown.items()) EXPECT_EQ(value, Json(nullptr)) << key;
  // Leaving the day out is an error and not another way to ask for every day.
  EXPECT_EQ(fails("GetDriverPage", Json::array({number})), "GetDriverPage: expected 2 arguments, got 1");
}

// The bytes decide before the name: a card is read under any name, a
// vehicle unit's download is refused by name, and only what the bytes cannot
// tell goes through the card-name test. Refused files store nothing.
TEST_F(StoreMethodsTest, ContentDecidesBeforeTheName) {
  auto gen1 = sample(fixtures::Generation::kGen1);
  // Seeds 6 and 7 here and 5 in sample keep the three cards apart; the final check needs three
  // different drivers with one import each.
  auto gen2 = *fixtures::GenerateSample({.generation = fixtures::Generation::kGen2, .days = 14, .seed = 6});
  auto gen2v2 = *fixtures::GenerateSample({.generation = fixtures::Generation::kGen2v2, .days = 14, .seed = 7});
  const std::vector<std::uint8_t> vehicleUnit = {0x76, 0x21, 0x00, 0x01, 0x02, 0x03};
  const std::vector<std::uint8_t> text = {'d', 'r', 'i', 'v', 'e', 'r', '\n'};
  std::string dir = tmp / "mixed";
  std::filesystem::create_directories(dir);
  writeFile(dir + "/no_work.TGD", gen2.bytes);

  struct Case {
    const char* method;
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty: imported
  };
  // C_vehicle.ddd would pass the name test, so its refusal shows that the bytes were looked at
  // first. Empty input tells nothing, so the name decides: empty.ddd is refused by name, while
  // C_empty.ddd passes and fails only in the decoder.
  const Case cases[] = {
      {"ImportDDDFromBytes", "test.ddd", gen1.bytes, ""},
      {"ImportDDDFromPath", "no_work.TGD", gen2.bytes, ""},
      {"ImportDDDFromBytes", "M_20240301_1200_driver.DDD", gen2v2.bytes, ""},
      {"ImportDDDFromBytes", "C_vehicle.ddd", vehicleUnit, "vehicle-unit downloads are not read yet: C_vehicle.ddd"},
      {"ImportDDDFromBytes", "notes.txt", text, "only driver-card (C_*) files are supported in this build; got notes.txt"},
      {"ImportDDDFromBytes", "empty.ddd", {}, "only driver-card (C_*) files are supported in this build; got empty.ddd"},
      {"ImportDDDFromBytes", "C_empty.ddd", {}, "decode card: ddd: empty input"},
  };
  for (const auto& c : cases) {
    // The path case reads the file written above, so its name must match that file; the other
    // cases send their bytes as text.
    Json args = std::string(c.method) == "ImportDDDFromPath" ? Json::array({dir + "/" + c.name})
                                                             : Json::array({c.name, Base64(c.bytes)});
    if (c.error.empty()) {
      // This r hides the fixture's registry inside the block; ok still calls through the registry.
      Json r = ok(c.method, args);
      EXPECT_EQ(r["filename"], c.name);
      EXPECT_EQ(r["alreadyImported"], false) << c.name;
    } else {
      EXPECT_EQ(fails(c.method, args), c.error) << c.name;
    }
  }
  Json drivers = ok("ListDrivers", Json::array());
  ASSERT_TRUE(drivers.is_array());
  // Seven cases leave three drivers with one import each, so the four refused ones added nothing.
  EXPECT_EQ(drivers.size(), 3u);
  for (const auto& d : drivers) EXPECT_EQ(d["importCount"], 1) << d.dump();
}

// The real-world files beside the project import by path: the cards are
// stored, the vehicle units' downloads are refused and leave nothing behind.
TEST_F(StoreMethodsTest, SampleCardsImportByPath) {
  std::filesystem::path samples = KESTROVA_SAMPLES_DIR;
  // Without the folder the test is reported as skipped, not failed.
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    // The comparison is case-sensitive, so a file ending in .DDD is passed over.
    if (entry.path().extension() != ".ddd") continue;
    const std::string name = entry.path().filename().string();
    // The prefix only picks which outcome to expect; the import itself gets the plain path.
    if (name.starts_with("V_")) {
      EXPECT_EQ(fails("ImportDDDFromPath", Json::array({entry.path().string()})),
                "vehicle-unit downloads are not read yet: " + name);
      continue;
    }
    ++seen;
    Json result = ok("ImportDDDFromPath", Json::array({entry.path().string()}));
    EXPECT_EQ(result["filename"], entry.path().filename().string());
    // Stops here if the number is absent, since both queries below need it.
    ASSERT_TRUE(result.contains("driverCardNumber")) << result.dump();
    Json profile = ok("GetDriverProfile", Json::array({result["driverCardNumber"]}));
    EXPECT_TRUE(profile.is_object()) << entry.path();
    EXPECT_TRUE(ok("GetDailyRecords", Json::array({result["driverCardNumber"]})).is_array()) << entry.path();
  }
  // Without this, a folder holding no cards, or only V_ files, would pass without a single card
  // having been imported.
  EXPECT_GT(seen, 0);
}

}  // namespace
