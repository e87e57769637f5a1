// `kestrova import` of folders and `kestrova due`, run as the programs a
// fleet schedules, each against its own database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../store/db_testing.hpp"
#include "base/timefmt.hpp"
#include "fixtures/sample.hpp"

namespace {

namespace fs = std::filesystem;
using dbtest::TempDir;
using std::chrono::days;
using std::chrono::floor;
using std::chrono::sys_days;
using ::testing::HasSubstr;

struct Outcome {
  int status = -1;
  std::string out;
};

class CliTest : public ::testing::Test {
 protected:
  // Runs kestrova with `args` (quoted by the caller where needed); stdout
  // only, unless the args redirect standard error themselves.
  Outcome kestrova(const std::string& args) {
    std::string cmd = "XDG_CONFIG_HOME='" + tmp.Path() + "/config' '" KESTROVA_BIN "' " + args;
    if (args.find("2>") == std::string::npos) cmd += " 2>/dev/null";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A generated card whose last activity day (and so its next due date, 28
  // days after the download it records) is `lastDay`.
  fixtures::SampleCard card(fixtures::Generation g, std::uint64_t seed, sys_days lastDay, std::string surname) {
    auto c = fixtures::GenerateSample(
        {.generation = g, .days = 7, .seed = seed, .surname = std::move(surname), .firstNames = "Test", .lastDay = lastDay});
    EXPECT_TRUE(c) << c.error().What();
    return *c;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  TempDir tmp;
  // The day the deadlines are counted from, handed to `due --on` so that a
  // run across midnight UTC counts from the same day as the cards.
  const sys_days today = floor<days>(std::chrono::system_clock::now());
  const std::string on = " --on " + base::FormatDate(today);
};

// A folder of cards under the names download tools give, with a file that is
// no download and a vehicle unit's file among them.
TEST_F(CliTest, ImportOfAFolderTakesEveryCardWhateverItsName) {
  using fixtures::Generation;
  const fs::path dir = tmp / "downloads";
  write(dir / "test.ddd", card(Generation::kGen1, 11, today, "Alpha").bytes);
  write(dir / "no_work.DDD", card(Generation::kGen2, 12, today, "Bravo").bytes);
  write(dir / "spain" / "ES_20260301.TGD", card(Generation::kGen2v2, 13, today, "Charlie").bytes);
  write(dir / "M_20260301_driver.C1B", card(Generation::kGen1, 14, today, "Delta").bytes);
  write(dir / "C_named_by_card", card(Generation::kGen2, 15, today, "Echo").bytes);
  write(dir / "readme.txt", {'h', 'i', '\n'});                  // not a candidate: left alone
  write(dir / "vehicle.ddd", {0x76, 0x21, 0x00, 0x00, 0x10});  // a vehicle unit's download

  Outcome r = kestrova("import '" + dir.string() + "'");
  EXPECT_EQ(r.status, 1) << r.out;  // the vehicle unit's file failed
  auto out = lines(r.out);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with("Imported "); }), 5)
      << r.out;
  EXPECT_THAT(r.out, HasSubstr("Failed " + (dir / "vehicle.ddd").string() +
                               ": vehicle-unit downloads are not read yet: vehicle.ddd"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("readme.txt")));
  // The run ends with what became of every file, the skipped ones too.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "6 files: 5 imported, 0 already imported, 1 failed, 1 other file skipped");

  Outcome again = kestrova("import --json '" + dir.string() + "'");
  auto json = lines(again.out);
  ASSERT_EQ(json.size(), 6u) << again.out;
  for (std::size_t i = 0; i + 1 < json.size(); ++i) {
    EXPECT_EQ(nlohmann::json::parse(json[i])["alreadyImported"], true) << json[i];
  }
  EXPECT_EQ(nlohmann::json::parse(json.back()),
            nlohmann::json::parse(
                R"({"summary":true,"files":6,"imported":0,"alreadyImported":5,"failed":1,"skipped":1})"));

  // A folder of other files only says what it skipped.
  const fs::path notes = tmp / "notes";
  write(notes / "dump.hex", {'0', '0'});
  write(notes / "card.json", {'{', '}'});
  Outcome none = kestrova("import '" + notes.string() + "' 2>&1");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "kestrova: no card files found (2 other files skipped)\n");
}

TEST_F(CliTest, DueListsOverdueAndSoonDriversSoonestFirst) {
  using fixtures::Generation;
  const fs::path dir = tmp / "cards";
  auto late = card(Generation::kGen1, 21, today - days{3}, "Late");
  auto dueToday = card(Generation::kGen2, 22, today, "Today");
  auto soon = card(Generation::kGen2v2, 23, today + days{7}, "Soon");
  auto later = card(Generation::kGen1, 24, today + days{8}, "Later");
  for (const auto* c : {&late, &dueToday, &soon, &later}) write(dir / c->fileName, c->bytes);

  EXPECT_EQ(kestrova("due" + on).out, "") << "an empty database has nothing due";
  ASSERT_EQ(kestrova("import '" + dir.string() + "'").status, 0);

  auto number = [](const fixtures::SampleCard& c) { return c.identity().cardNumber; };
  auto date = [](sys_days d) { return base::FormatDate(d); };
  Outcome text = kestrova("due" + on);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(lines(text.out),
            (std::vector<std::string>{
                "overdue 3 days    " + date(today - days{3}) + "  " + number(late) + "  Test Late",
                "due in 0 days     " + date(today) + "  " + number(dueToday) + "  Test Today",
                "due in 7 days     " + date(today + days{7}) + "  " + number(soon) + "  Test Soon",
            }));

  Outcome json = kestrova("due --json --within 8" + on);
  auto rows = lines(json.out);
  ASSERT_EQ(rows.size(), 4u) << json.out;
  auto first = nlohmann::ordered_json::parse(rows[0]);
  EXPECT_EQ(first["cardNumber"], number(late));
  EXPECT_EQ(first["surname"], "Late");
  EXPECT_EQ(first["lastDownload"], base::FormatRFC3339(late.lastDownload));
  EXPECT_EQ(first["nextDue"], date(today - days{3}));
  EXPECT_EQ(first["daysLeft"], -3);
  EXPECT_EQ(nlohmann::json::parse(rows[3])["daysLeft"], 8);

  EXPECT_EQ(lines(kestrova("due --within 0" + on).out).size(), 2u);
  EXPECT_NE(kestrova("due --within -1").status, 0);
  // Counted from a later day, the soon driver is overdue too.
  EXPECT_EQ(lines(kestrova("due --on " + base::FormatDate(today + days{8})).out).size(), 4u);
  EXPECT_NE(kestrova("due --on 2026-13-01").status, 0);
}

}  // namespace
