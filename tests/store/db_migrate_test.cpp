// Opening the database: location, connection settings, the migration runner
// and its failures, and the schema's keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/timefmt.hpp"
#include "db_testing.hpp"
#include "store/db.hpp"

namespace {

using dbtest::OpenDescriptors;
using dbtest::ScopedEnv;
using dbtest::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Rows = std::vector<std::vector<std::string>>;

// Every row of `sql` as text, NULL written as "<null>".
Rows Query(const db::DB& handle, std::string_view sql) {
  Rows out;
  // The lease is declared before the statement, so the statement is destroyed first and the
  // connection is given up only after it.
  auto lease = handle.Conn().Acquire();
  EXPECT_TRUE(lease) << lease.error().What();
  if (!lease) return out;
  auto stmt = lease->Prepare(sql);
  EXPECT_TRUE(stmt) << stmt.error().What();
  if (!stmt) return out;
  // Step gives three outcomes: an error, recorded and ending the loop; false, meaning no more
  // rows; and true, meaning a row is ready to read.
  while (true) {
    auto row = stmt->Step();
    EXPECT_TRUE(row) << row.error().What();
    if (!row || !*row) break;
    std::vector<std::string> cols;
    // Numbers come back as text too, which is why the tests compare with "1" or "50.5". The
    // optional keeps SQL NULL apart from an empty string.
    for (int i = 0; i < stmt->ColumnCount(); ++i) cols.push_back(stmt->ColumnOptText(i).value_or("<null>"));
    out.push_back(std::move(cols));
  }
  return out;
}

// Unlike Query, this records no test failure itself but hands the error back. Tests of refused
// statements can thus check its text, and set-up code wraps the call in ASSERT_TRUE. A script may
// hold several statements.
base::Result<void> Exec(const db::DB& handle, std::string_view script) {
  auto lease = handle.Conn().Acquire();
  if (!lease) return lease.error();
  return lease->ExecScript(script);
}

// The sqlite_ filter drops SQLite's own bookkeeping tables, such as sqlite_sequence. Names come
// back sorted, so ElementsAre can list them alphabetically.
std::vector<std::string> Tables(const db::DB& handle) {
  std::vector<std::string> names;
  for (auto& r : Query(handle, "SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
    names.push_back(r[0]);
  }
  return names;
}

// The cid order is the order of the columns in the table, which the tests rely on when they
// compare whole lists or look at back(). The table name is pasted into the SQL, so pass plain
// identifiers only.
std::vector<std::string> Columns(const db::DB& handle, const std::string& table) {
  std::vector<std::string> names;
  for (auto& r : Query(handle, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
    names.push_back(r[0]);
  }
  return names;
}

// An unknown name is recorded as a failure, and the test carries on with an empty script instead
// of stopping here.
std::string ScriptOf(const std::string& name) {
  auto text = db::EmbeddedMigrations().Read(name);
  EXPECT_TRUE(text) << name;
  return text ? *text : "";
}

// The program's scripts plus `extra` (name → text).
// The shipped scripts (those named before `upTo` when given) and `extra`.
db::MemoryMigrations EmbeddedPlus(std::map<std::string, std::string> extra, std::string_view upTo = {}) {
  // The limit `upTo` is exclusive and compared as text, which works because the shipped names are
  // zero-padded: "0003_gen2v2.sql" sorts before "0004", while "0004_import_authenticity.sql" is
  // longer than its prefix and sorts after it. Entries in `extra` are written last, so one with a
  // shipped script's name replaces that script.
  db::MemoryMigrations m;
  auto names = db::EmbeddedMigrations().List();
  for (const auto& name : names.value()) {
    if (upTo.empty() || name < upTo) m.Files()[name] = ScriptOf(name);
  }
  for (auto& [name, text] : extra) m.Files()[name] = text;
  return m;
}

class DbOpenTest : public ::testing::Test {
 protected:
  // Order matters for these members: the environment variable and the expected path are both built
  // from the temporary directory, so it must be declared first. Being destroyed last, it also
  // outlives the override that points into it.
  TempDir tmp;
  ScopedEnv xdg{"XDG_CONFIG_HOME", tmp / "config"};
  std::string dbPath = tmp / "config/kestrova-ui/tacho.db";
};

TEST_F(DbOpenTest, FirstStartCreatesDirectoryAndAppliesTheMigrationsInOrder) {
  // The mode of a new directory depends on the process umask. Fixing it at 022 makes the 0755
  // checked below independent of the machine. The old mask is put back before the first ASSERT,
  // which could otherwise leave the test early with the mask still changed.
  mode_t oldMask = ::umask(022);
  auto handle = db::Open();
  ::umask(oldMask);
  ASSERT_TRUE(handle) << handle.error().What();
  EXPECT_EQ(handle->Path(), dbPath);

  struct stat st{};
  ASSERT_EQ(::stat((tmp / "config/kestrova-ui").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(::stat(dbPath.c_str(), &st), 0);

  auto rows = Query(*handle, "SELECT version, name, applied_at FROM schema_migrations ORDER BY rowid");
  // Version and name are joined into one string per row, so a single ElementsAre checks the number
  // parsed from each file name, the name and the order together.
  std::vector<std::string> applied;
  for (const auto& r : rows) applied.push_back(r[0] + " " + r[1]);
  EXPECT_THAT(applied, ElementsAre("1 0001_init.sql", "2 0002_drop_raw_json.sql", "3 0003_gen2v2.sql",
                                   "4 0004_import_authenticity.sql", "5 0005_import_pipeline.sql",
                                   "6 0006_card_download.sql", "7 0007_driver_totals.sql",
                                   "8 0008_compact_tables.sql", "9 0009_daily_by_key.sql",
                                   "10 0010_authenticity_incomplete.sql"));
  // The indexes left are those the primary keys do not already give.
  EXPECT_EQ(Query(*handle, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
                           "'index' AND name LIKE 'idx_%' ORDER BY name)")[0][0],
            "idx_driver_vehicles_driver idx_events_faults_driver idx_imports_driver");
  for (auto& r : rows) {
    // A time such as 2024-03-01T06:30:00Z has 10 characters of date, the T, 8 of time and the Z:
    // 20 in all. Fractions of a second or a numeric offset would make it longer.
    EXPECT_TRUE(base::ParseRFC3339(r[2])) << r[2];
    EXPECT_EQ(r[2].size(), 20u) << r[2];  // to the second, ending in Z
  }

  EXPECT_THAT(Tables(*handle),
              ElementsAre("border_crossings", "daily_records", "driver_vehicles", "drivers", "events_faults",
                          "gnss_points", "imports", "load_type_entries", "load_unload_ops", "place_records",
                          "schema_migrations", "vehicles"));
  // Column order is part of the check. The raw_json column that 0001_init.sql creates must be gone
  // by now.
  EXPECT_THAT(Columns(*handle, "imports"), ElementsAre("id", "filename", "file_type", "file_sha256",
                                                       "driver_card_number", "imported_at", "size_bytes",
                                                       "card_download_at", "authenticity"));
  EXPECT_THAT(Columns(*handle, "border_crossings"),
              ElementsAre("driver_card_number", "crossed_at", "country_left", "country_entered", "latitude",
                          "longitude", "authentication_status", "odometer", "source_import_id"));
  EXPECT_EQ(Columns(*handle, "place_records").back(), "authentication_status");
  EXPECT_EQ(Columns(*handle, "gnss_points").back(), "authentication_status");

  // The fixed connection settings.
  EXPECT_EQ(Query(*handle, "PRAGMA journal_mode")[0][0], "wal");
  // In SQLite, foreign key enforcement and the busy timeout belong to the connection and are not
  // stored in the file, so they have to be set at every open; WAL mode, by contrast, persists in
  // the file. The cascade and reference tests below depend on the foreign key setting. The timeout
  // is in milliseconds, so 5000 is five seconds.
  EXPECT_EQ(Query(*handle, "PRAGMA foreign_keys")[0][0], "1");
  EXPECT_EQ(Query(*handle, "PRAGMA busy_timeout")[0][0], "5000");
  // A new file is made with 16 KB pages.
  EXPECT_EQ(Query(*handle, "PRAGMA page_size")[0][0], "16384");
  EXPECT_TRUE(handle->Close());
}

// A file made with another page size keeps it: the size is only chosen for
// a new file, and the file opens and takes rows as before.
TEST_F(DbOpenTest, ExistingFileKeepsItsPageSize) {
  const std::string path = tmp / "small-pages.db";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA page_size = 4096; CREATE TABLE t (x); DROP TABLE t;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  auto handle = db::openAt(path);
  ASSERT_TRUE(handle) << handle.error().What();
  EXPECT_EQ(Query(*handle, "PRAGMA page_size")[0][0], "4096");
  EXPECT_TRUE(Exec(*handle, "INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES ('D1', 't', 't')"));
  EXPECT_EQ(Query(*handle, "SELECT count(*) FROM drivers")[0][0], "1");
  EXPECT_TRUE(handle->Close());
}

TEST_F(DbOpenTest, SecondStartChangesNothing) {
  auto first = db::Open();
  ASSERT_TRUE(first) << first.error().What();
  // The whole row is compared, applied_at included, so a script recorded a second time with a new
  // timestamp would show up even if its name and version stayed the same.
  Rows before = Query(*first, "SELECT * FROM schema_migrations ORDER BY version");
  // This joins the SQL text of every table and index into one string to compare. Entries without
  // SQL, such as automatic indexes, are NULL and are skipped by group_concat.
  std::string schemaBefore = Query(*first, "SELECT group_concat(sql, ';') FROM sqlite_master")[0][0];
  ASSERT_TRUE(first->Close());

  auto second = db::Open();
  ASSERT_TRUE(second) << second.error().What();
  EXPECT_EQ(Query(*second, "SELECT * FROM schema_migrations ORDER BY version"), before);
  EXPECT_EQ(Query(*second, "SELECT group_concat(sql, ';') FROM sqlite_master")[0][0], schemaBefore);
  EXPECT_TRUE(second->Close());
}

TEST_F(DbOpenTest, VersionOneDatabaseGetsTwoAndThreeAndItsRowsReadUnknown) {
  // A source holding only the first script yields a database at version 1. The rows are inserted
  // while the old schema is in force, so raw_json can still be filled.
  db::MemoryMigrations v1({{"0001_init.sql", ScriptOf("0001_init.sql")}});
  auto old = db::Open({.migrations = &v1});
  ASSERT_TRUE(old) << old.error().What();
  // The import is the first row of an empty table and gets id 1, which the place and GNSS rows
  // then use as source_import_id.
  ASSERT_TRUE(Exec(*old, R"(
      INSERT INTO drivers (card_number, first_seen_at, last_seen_at)
        VALUES ('D1', '2024-03-01T06:30:00Z', '2024-03-01T06:30:00Z');
      INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes, raw_json)
        VALUES ('C_1.ddd', 'card', 'aa', 'D1', '2024-03-01T06:30:00Z', 10, x'00');
      INSERT INTO place_records (driver_card_number, entry_time, entry_type, source_import_id)
        VALUES ('D1', '2024-03-01T06:30:00Z', 0, 1);
      INSERT INTO gnss_points (driver_card_number, timestamp, latitude, longitude, source_import_id)
        VALUES ('D1', '2024-03-01T06:30:00Z', 50.5, 8.25, 1);)"));
  ASSERT_TRUE(old->Close());

  // Opening with the shipped scripts finds version 1 recorded and applies only 2 to 10. Running
  // 0001 again would fail on tables that already exist.
  auto upgraded = db::Open();
  ASSERT_TRUE(upgraded) << upgraded.error().What();
  auto versions = Query(*upgraded, "SELECT group_concat(name, ' ') FROM "
                                   "(SELECT name FROM schema_migrations ORDER BY version)");
  EXPECT_EQ(versions, (Rows{{"0001_init.sql 0002_drop_raw_json.sql 0003_gen2v2.sql 0004_import_authenticity.sql "
                              "0005_import_pipeline.sql 0006_card_download.sql 0007_driver_totals.sql "
                              "0008_compact_tables.sql 0009_daily_by_key.sql 0010_authenticity_incomplete.sql"}}));
  EXPECT_THAT(Columns(*upgraded, "imports"), ::testing::Not(::testing::Contains("raw_json")));
  EXPECT_THAT(Tables(*upgraded), ::testing::IsSupersetOf({"border_crossings", "load_unload_ops", "load_type_entries"}));
  // The row was inserted without a status, so "unknown" has to come from the upgrade. The latitude
  // and filename checks that follow show that old values survive it.
  EXPECT_EQ(Query(*upgraded, "SELECT authentication_status FROM place_records"), Rows{{"unknown"}});
  EXPECT_EQ(Query(*upgraded, "SELECT authentication_status, latitude FROM gnss_points"), (Rows{{"unknown", "50.5"}}));
  EXPECT_EQ(Query(*upgraded, "SELECT filename FROM imports"), Rows{{"C_1.ddd"}});
  // Files imported before the download time was kept have none, and an
  // import from before verification existed has no verdict: not checked.
  EXPECT_EQ(Query(*upgraded, "SELECT card_download_at IS NULL FROM imports"), Rows{{"1"}});
  EXPECT_EQ(Query(*upgraded, "SELECT authenticity IS NULL FROM imports"), Rows{{"1"}});
  EXPECT_TRUE(upgraded->Close());
}

TEST_F(DbOpenTest, FileThatIsNotADatabaseFailsThePingAndLeavesNothingOpen) {
  std::string path = tmp / "junk.db";
  {
    // The text runs to 7200 bytes, well past SQLite's 100-byte file header. An empty file would
    // not do, since SQLite treats one as a new database.
    std::ofstream out(path);
    for (int i = 0; i < 200; ++i) out << "this is a text file, not a database\n";
  }
  // SQLite opens files lazily and reads the header only on first real access, so a plain open
  // would succeed here. The error appears because the opening code touches the database before it
  // returns a handle.
  auto handle = db::openAt(path);
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().What(), "open database " + path + ": file is not a database");
  EXPECT_EQ(OpenDescriptors(path), 0);
}

TEST_F(DbOpenTest, FailingScriptIsRolledBackWhole) {
  // The first statement would succeed on its own; the second fails.
  auto bad = EmbeddedPlus({{"0099_bad.sql", "CREATE TABLE extra (a INTEGER);\n"
                                            "CREATE TABLE drivers (card_number TEXT);\n"}});
  // The name 0099_bad.sql sorts after all shipped scripts, so versions 1 to 10 are applied first.
  // Its first statement creates `extra`; its second collides with the drivers table made by 0001.
  auto handle = db::Open({.migrations = &bad});
  ASSERT_FALSE(handle);
  // The message is built in layers: the phase, the step with the script's name, then SQLite's own
  // words. Other tests in this file expect the same layering.
  EXPECT_EQ(handle.error().What(), "migrate: apply migration 0099_bad.sql: table drivers already exists");
  EXPECT_EQ(OpenDescriptors(dbPath), 0);

  // The migrations before it stay applied; the failed one left nothing, and
  // the ones after it come on the next start.
  auto reopened = db::Open();
  // This open uses the shipped scripts alone, so 0099 is not tried again and the tables show
  // exactly what the failed run left behind.
  ASSERT_TRUE(reopened) << reopened.error().What();
  EXPECT_EQ(Query(*reopened, "SELECT group_concat(version) FROM "
                             "(SELECT version FROM schema_migrations ORDER BY version)"),
            (Rows{{"1,2,3,4,5,6,7,8,9,10"}}));
  EXPECT_THAT(Tables(*reopened), ::testing::Not(::testing::Contains("extra")));
  EXPECT_TRUE(reopened->Close());
}

TEST_F(DbOpenTest, DuplicateVersionFailsToRecordAndRollsBack) {
  // "0003_again.sql" sorts before "0003_gen2v2.sql", so it takes version 3
  // and the real third script is the one that collides. (Later scripts
  // build on the third and are left out.)
  auto dup = EmbeddedPlus({{"0003_again.sql", "CREATE TABLE again (a INTEGER);"}}, "0004");
  // Within this one open, 0001, 0002 and 0003_again.sql succeed and version 3 is recorded.
  // 0003_gen2v2.sql still runs, which shows that the pending scripts were chosen before the first
  // of them was applied.
  auto handle = db::Open({.migrations = &dup});
  ASSERT_FALSE(handle);
  // It says "record", not "apply": the script's own statements succeeded, and the insert into
  // schema_migrations was refused. Script and record share one transaction, so border_crossings,
  // created by that script, must be missing below.
  EXPECT_EQ(handle.error().What(),
            "migrate: record migration 0003_gen2v2.sql: UNIQUE constraint failed: schema_migrations.version");

  auto reopened = db::openAt(dbPath, {.migrations = &dup});  // version 3 is recorded: nothing pending
  ASSERT_TRUE(reopened) << reopened.error().What();
  EXPECT_EQ(Query(*reopened, "SELECT version, name FROM schema_migrations WHERE version = 3"),
            (Rows{{"3", "0003_again.sql"}}));
  auto tables = Tables(*reopened);
  EXPECT_THAT(tables, ::testing::Contains("again"));
  EXPECT_THAT(tables, ::testing::Not(::testing::Contains("border_crossings")));
  EXPECT_TRUE(reopened->Close());
}

TEST_F(DbOpenTest, ScriptNamesAreCheckedEvenWhenNothingIsPending) {
  // With every shipped version recorded beforehand, the cases below isolate the handling of one
  // added file name.
  ASSERT_TRUE(db::Open()->Close());  // fully migrated

  struct Case {
    std::string name;
    std::string want;  // "" = ignored, the open succeeds
  };
  // Names that do not end in .sql are passed over. The others must have an underscore after at
  // least one character: "init.sql" has none and "_0004.sql" starts with it, so both get the
  // format message. "v4_x.sql" passes that test but fails on reading "v4" as a number.
  const std::vector<Case> cases = {
      {"README.md", ""},
      {"0009_later.sql.txt", ""},
      {"init.sql", R"(migrate: parse migration version "init.sql": expected NNNN_name.sql, got "init.sql")"},
      {"_0004.sql", R"(migrate: parse migration version "_0004.sql": expected NNNN_name.sql, got "_0004.sql")"},
      {"v4_x.sql", R"(migrate: parse migration version "v4_x.sql": expected integer)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script would create a visible table if it ever ran, so the ignored cases can show that
    // it did not.
    auto extra = EmbeddedPlus({{c.name, "CREATE TABLE never (a);"}});
    auto handle = db::Open({.migrations = &extra});
    if (c.want.empty()) {
      ASSERT_TRUE(handle) << handle.error().What();
      EXPECT_THAT(Tables(*handle), ::testing::Not(::testing::Contains("never")));
      EXPECT_TRUE(handle->Close());
    } else {
      ASSERT_FALSE(handle);
      EXPECT_EQ(handle.error().What(), c.want);
      // A refusal after the database was opened must also release the file, or later opens of the
      // same path would pile up descriptors.
      EXPECT_EQ(OpenDescriptors(dbPath), 0);
    }
  }
}

TEST(ParseMigrationVersion, ReadsTheNumberBeforeTheFirstUnderscore) {
  struct Case {
    std::string name;
    std::int64_t version;
  };
  // "12_x_y.sql" shows that the first underscore ends the number, "0_zero.sql" that zero is a
  // valid version, and "7b_suffix.sql" that reading stops at the first non-digit, giving 7 without
  // an error.
  for (const auto& c : std::vector<Case>{{"0001_init.sql", 1},
                                          {"0003_gen2v2.sql", 3},
                                          {"12_x_y.sql", 12},
                                          {"0_zero.sql", 0},
                                          {"7b_suffix.sql", 7}}) {
    auto v = db::parseMigrationVersion(c.name);
    ASSERT_TRUE(v) << c.name << ": " << v.error().What();
    EXPECT_EQ(*v, c.version) << c.name;
  }
  struct Bad {
    std::string name;
    std::string want;
  };
  // These messages lack the "migrate: parse migration version" prefix, which is added on the way
  // out of the open. A quote inside a name is escaped in the message. The twenty-digit number is
  // beyond the largest 64-bit signed value, 9223372036854775807, and must be reported instead of
  // wrapping round.
  for (const auto& c : std::vector<Bad>{{"init.sql", R"(expected NNNN_name.sql, got "init.sql")"},
                                         {"_1.sql", R"(expected NNNN_name.sql, got "_1.sql")"},
                                         {"x\n_1.sql", "expected integer"},
                                         {"a\"b.sql", R"(expected NNNN_name.sql, got "a\"b.sql")"},
                                         {"99999999999999999999_big.sql",
                                          "integer overflow on token 99999999999999999999"}}) {
    auto v = db::parseMigrationVersion(c.name);
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error().What(), c.want);
  }
}

// A migration directory whose listing or reading fails.
class BrokenSource : public db::MigrationSource {
 public:
  // Left false, List succeeds and the failure moves on to Read, so one class serves both cases.
  bool failList = false;
  base::Result<std::vector<std::string>> List() const override {
    if (failList) return base::Error("permission denied");
    // The name is well formed, so it passes the version check and the runner gets as far as
    // reading the script.
    return std::vector<std::string>{"0001_init.sql"};
  }
  base::Result<std::string> Read(std::string_view) const override { return base::Error("i/o error"); }
};

TEST_F(DbOpenTest, EachStepNamesItsFailure) {
  // Both sources are passed by pointer inside the lambdas below, so they must live until the loop
  // has called every one.
  BrokenSource listFails;
  listFails.failList = true;
  BrokenSource readFails;
  std::string notADir = tmp / "plain-file";
  // The temporary stream is closed at the end of the statement, leaving a regular file. Making a
  // directory beneath it fails with "not a directory", whatever the user's permissions.
  std::ofstream(notADir) << "x";

  struct Case {
    std::string label;
    // Each open is stored as a function and called in the loop, so it runs under its own
    // SCOPED_TRACE label and nothing is opened while the table is being built.
    std::function<base::Result<db::DB>()> open;
    std::string want;
  };
  // The cases follow the order of an open: find the directory, create it, open the file, list the
  // scripts, read them. In the NUL case the explicit length 3 is needed, because converting the
  // bare literal would stop at the NUL and give the path "a". Its message names the file by the
  // label passed as second argument.
  const std::vector<Case> cases = {
      {"no config dir",
       [] { return db::Open({.userConfigDir = []() -> base::Result<std::string> { return base::Error("no home"); }}); },
       "locate user config dir: no home"},
      {"data dir under a file",
       [&] { return db::Open({.userConfigDir = [&]() -> base::Result<std::string> { return notADir; }}); },
       "create data dir " + notADir + "/kestrova-ui: mkdir " + notADir + ": not a directory"},
      {"bad target",
       [&] { return db::openDSN({std::string("a\0b", 3), db::ConnectionSettings()}, "label.db"); },
       R"(open sqlite label.db: invalid database path "a\x00b": contains a NUL byte)"},
      // SQLite's own words leave out which file and why: both are added.
      {"missing directory", [&] { return db::openAt(tmp / "no/such/dir/tacho.db"); },
       "open database " + (tmp / "no/such/dir/tacho.db") + ": unable to open database file: no such file or directory"},
      {"listing fails", [&] { return db::openAt(tmp / "a.db", {.migrations = &listFails}); },
       "migrate: read migrations dir: permission denied"},
      {"reading fails", [&] { return db::openAt(tmp / "b.db", {.migrations = &readFails}); },
       "migrate: read migration 0001_init.sql: i/o error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto handle = c.open();
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().What(), c.want);
    EXPECT_NE(handle.error().Cause(), nullptr);  // the cause stays attached
  }
}

TEST_F(DbOpenTest, UserConfigDirFollowsXdgThenHome) {
  {
    // Each override sits in its own block so that it ends before the next begins. An absolute XDG
    // value is returned unchanged, whereas the HOME fallback gets "/.config" appended.
    ScopedEnv x("XDG_CONFIG_HOME", "/xdg/conf");
    EXPECT_EQ(db::UserConfigDir().value(), "/xdg/conf");
  }
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(db::UserConfigDir().value(), "/home/someone/.config");
  }
  {
    ScopedEnv x("XDG_CONFIG_HOME", "relative/conf");  // invalid, ignored
    EXPECT_EQ(db::UserConfigDir().value(), "/home/someone/.config");
  }
  // Passing nullopt unsets the variable. With both gone there is no directory to fall back on, so
  // an error is returned; db::Open passes it on behind its own "locate user config dir" prefix.
  ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv noHome("HOME", std::nullopt);
  auto dir = db::UserConfigDir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().What(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
  auto handle = db::Open();
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().What(), "locate user config dir: neither $XDG_CONFIG_HOME nor $HOME are defined");
}

TEST_F(DbOpenTest, CloseIsSafeWithoutConnectionAndTwice) {
  // A default-constructed handle has no connection, and closing it counts as success. The schema
  // fixture relies on this: if its SetUp fails before assigning the handle, TearDown can still
  // close it.
  EXPECT_TRUE(db::DB().Close());
  auto handle = db::Open();
  ASSERT_TRUE(handle);
  // Copies share one connection. Closing through either one closes it for both, and the second
  // Close still reports success.
  db::DB copy = *handle;
  EXPECT_TRUE(handle->Close());
  EXPECT_TRUE(copy.Close());
  auto lease = copy.Conn().Acquire();  // closed for every copy
  ASSERT_FALSE(lease);
  // The error is matched by identity, not by its text, so callers can recognise a closed database
  // without comparing messages.
  EXPECT_TRUE(lease.error().Is(sqlite::kErrClosed));
  EXPECT_EQ(OpenDescriptors(dbPath), 0);
}

// ---- the schema's keys ----------------------------------------------------

class DbSchemaTest : public DbOpenTest {
 protected:
  // Gives the schema tests one driver D1, one vehicle (AB-1, 13) and two imports. The imports are
  // the first rows of a fresh table and so get ids 1 and 2, which the tests below write as
  // literals. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    auto opened = db::Open();
    ASSERT_TRUE(opened) << opened.error().What();
    handle = *opened;
    ASSERT_TRUE(Exec(handle, R"(
        INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES ('D1', 't', 't');
        INSERT INTO vehicles VALUES ('AB-1', 13, 't', 't');
        INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes)
          VALUES ('C_1.ddd', 'card', 'aa', 'D1', 't', 10), ('C_2.ddd', 'card', 'bb', 'D1', 't', 20);)"));
  }
  void TearDown() override { EXPECT_TRUE(handle.Close()); }

  db::DB handle;
};

// One row per per-driver table, written by import `id`.
std::string PerDriverRows(int id, const std::string& t) {
  // {0} is the import id and {1} the time, which is reused for every date and time column. The
  // driver and vehicle must already exist. Use a different time for each import: gnss_points, for
  // one, is unique on driver and timestamp, so repeating it would be refused.
  return fmt::format(R"(
      INSERT INTO driver_vehicles (driver_card_number, registration, registration_nation, first_use_at,
                                   last_use_at, source_import_id) VALUES ('D1', 'AB-1', 13, '{1}', '{1}', {0});
      INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id)
        VALUES ('D1', '{1}', '[]', {0});
      INSERT INTO place_records (driver_card_number, entry_time, entry_type, source_import_id) VALUES ('D1', '{1}', 0, {0});
      INSERT INTO gnss_points (driver_card_number, timestamp, latitude, longitude, source_import_id)
        VALUES ('D1', '{1}', 1.5, 2.5, {0});
      INSERT INTO events_faults (driver_card_number, kind, event_type, begin_time, source_import_id)
        VALUES ('D1', 'event', 1, '{1}', {0});
      INSERT INTO border_crossings (driver_card_number, crossed_at, country_left, country_entered, source_import_id)
        VALUES ('D1', '{1}', 1, 2, {0});
      INSERT INTO load_unload_ops (driver_card_number, operation_at, operation_type, source_import_id)
        VALUES ('D1', '{1}', 'load', {0});
      INSERT INTO load_type_entries (driver_card_number, entered_at, load_type, source_import_id)
        VALUES ('D1', '{1}', 'goods', {0});)",
                     id, t);
}

// Keep this list in step with PerDriverRows. A table named here but not filled there would return
// no row and fail the comparison with {{"2"}}; one filled there but not named here would go
// unchecked.
const std::vector<std::string> kPerDriverTables = {"driver_vehicles",  "daily_records",    "place_records",
                                                   "gnss_points",      "events_faults",    "border_crossings",
                                                   "load_unload_ops",  "load_type_entries"};

TEST_F(DbSchemaTest, DeletingAnImportDeletesItsRowsInEveryPerDriverTable) {
  // Two imports write one row each to every table. After import 1 is deleted, exactly the row with
  // id 2 must remain, which catches rows left behind as well as a delete that reaches too far.
  ASSERT_TRUE(Exec(handle, PerDriverRows(1, "2024-01-01") + PerDriverRows(2, "2024-01-02")));
  ASSERT_TRUE(Exec(handle, "DELETE FROM imports WHERE id = 1"));
  for (const auto& table : kPerDriverTables) {
    EXPECT_EQ(Query(handle, "SELECT source_import_id FROM " + table), Rows{{"2"}}) << table;
  }
}

TEST_F(DbSchemaTest, RowsMustReferToExistingDriversImportsAndVehicles) {
  // Each insert is valid but for one reference: an unknown driver, import 99, or nation 14 where
  // the vehicle is stored with 13. That last one shows that registration and nation together
  // identify a vehicle. The delete shows that removing a driver does not cascade to imports but is
  // refused.
  const std::vector<std::string> bad = {
      "INSERT INTO place_records (driver_card_number, entry_time, entry_type, source_import_id) VALUES ('NOPE', 't', 0, 1)",
      "INSERT INTO gnss_points (driver_card_number, timestamp, latitude, longitude, source_import_id) VALUES ('D1', 't', 1, 2, 99)",
      "INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id) VALUES ('NOPE', 'd', '[]', 1)",
      "INSERT INTO driver_vehicles (driver_card_number, registration, registration_nation, first_use_at, last_use_at, source_import_id) VALUES ('D1', 'AB-1', 14, 't', 't', 1)",
      "INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes) VALUES ('x', 'card', 'cc', 'NOPE', 't', 1)",
      "DELETE FROM drivers WHERE card_number = 'D1'",  // imports still refer to it
  };
  for (const auto& sql : bad) {
    auto ok = Exec(handle, sql);
    ASSERT_FALSE(ok) << sql;
    // SQLite does not say which reference failed, so the text is the same for every statement, and
    // the SQL is printed to tell them apart.
    EXPECT_EQ(ok.error().What(), "FOREIGN KEY constraint failed") << sql;
  }
}

TEST_F(DbSchemaTest, ChecksAndUniqueKeysHold) {
  // SQLite quotes the expression of a failed CHECK, so rewording one in a migration changes these
  // messages even if it accepts the same values. The hash 'aa' already belongs to import 1 from
  // SetUp.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"INSERT INTO imports (filename, file_type, file_sha256, imported_at, size_bytes) VALUES ('x', 'tape', 'cc', 't', 1)",
       "CHECK constraint failed: file_type IN ('card', 'vu')"},
      {"INSERT INTO imports (filename, file_type, file_sha256, imported_at, size_bytes) VALUES ('x', 'card', 'aa', 't', 1)",
       "UNIQUE constraint failed: imports.file_sha256"},
      {"INSERT INTO events_faults (driver_card_number, kind, event_type, begin_time, source_import_id) VALUES ('D1', 'alarm', 1, 't', 1)",
       "CHECK constraint failed: kind IN ('event', 'fault')"},
      {"INSERT INTO load_unload_ops (driver_card_number, operation_at, operation_type, source_import_id) VALUES ('D1', 't', 'lift', 1)",
       "CHECK constraint failed: operation_type IN ('load', 'unload', 'simultaneous', 'unknown')"},
      {"INSERT INTO load_type_entries (driver_card_number, entered_at, load_type, source_import_id) VALUES ('D1', 't', 'cattle', 1)",
       "CHECK constraint failed: load_type IN ('undefined', 'goods', 'passengers', 'unknown')"},
  };
  for (const auto& [sql, want] : bad) {
    auto ok = Exec(handle, sql);
    ASSERT_FALSE(ok) << sql;
    EXPECT_EQ(ok.error().What(), want);
  }
  // Identifiers are never reused, even after the newest import is deleted.
  ASSERT_TRUE(Exec(handle, "DELETE FROM imports WHERE id = 2; INSERT INTO imports (filename, file_type, "
                           "file_sha256, imported_at, size_bytes) VALUES ('y', 'vu', 'dd', 't', 1)"));
  // SetUp used ids 1 and 2. A plain rowid table would take the highest remaining id plus one and
  // hand out 2 again; the expected 3 shows that deleted ids stay retired. The inserts refused
  // above have not used up a number either.
  EXPECT_EQ(Query(handle, "SELECT id FROM imports WHERE file_sha256 = 'dd'"), Rows{{"3"}});
}

}  // namespace

// The per-driver tables rebuilt in key order keep every row, column and
// rule of the tables they replace.
TEST_F(DbOpenTest, TablesRebuiltInKeyOrderKeepTheirRowsAndRules) {
  db::MemoryMigrations before;
  auto names = db::EmbeddedMigrations().List();
  ASSERT_TRUE(names);
  for (const auto& name : *names) {
    // Keeps 0001 to 0007 by text comparison: "0007_driver_totals.sql" sorts before "0008", while
    // "0008_compact_tables.sql" does not.
    if (name < "0008") before.Files()[name] = ScriptOf(name);
  }
  const std::vector<std::string> tables = {"place_records", "gnss_points", "border_crossings", "load_unload_ops",
                                           "load_type_entries", "daily_records"};
  // For each table, the column names and all rows as they stood before the upgrade, to be compared
  // with the same reads afterwards.
  std::map<std::string, std::pair<std::vector<std::string>, Rows>> old;
  {
    auto handle = db::Open({.migrations = &before});
    ASSERT_TRUE(handle) << handle.error().What();
    // Rows go in out of key order on purpose, D2 before D1 and later dates before earlier ones, so
    // a rebuild in key order has something to move. NULLs, a negative latitude and rows that
    // differ only in their third column are included. The inserts without a column list depend on
    // the column order that the first seven scripts produce.
    ASSERT_TRUE(Exec(*handle, R"(
      INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES ('D1', 't', 't'), ('D2', 't', 't');
      INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes)
        VALUES ('C_1.ddd', 'card', 'aa', 'D1', 't', 1), ('C_2.ddd', 'card', 'bb', 'D2', 't', 1);
      INSERT INTO place_records VALUES ('D2', '2024-03-01T06:30:00Z', 1, 2, 3, 4000, 2, 'authenticated'),
        ('D1', '2024-03-01T06:30:00Z', 0, 5, 0, 100, 1, 'unknown'),
        ('D1', '2024-03-01T06:30:00Z', 1, 5, 0, 120, 1, 'unknown');
      INSERT INTO gnss_points VALUES ('D1', '2024-03-02T10:00:00Z', 50.5, 8.25, 10, 1, 'authenticated'),
        ('D1', '2024-03-01T10:00:00Z', -33.125, 151.5, 9, 1, 'unknown');
      INSERT INTO border_crossings VALUES ('D1', '2024-03-01T11:00:00Z', 13, 2, 49.5, NULL, 'unknown', 77, 1);
      INSERT INTO load_unload_ops VALUES ('D1', '2024-03-01T12:00:00Z', 'unload', NULL, NULL, 'unknown', 0, 1),
        ('D1', '2024-03-01T12:00:00Z', 'load', 48.0, 11.5, 'authenticated', 5, 1);
      INSERT INTO load_type_entries VALUES ('D2', '2024-03-01T05:00:00Z', 'goods', 2);
      INSERT INTO daily_records VALUES ('D2', '2024-03-01', 12, '[]', 2),
        ('D1', '2024-03-02', 0, '[{"driver":true,"team":false,"card_present":true,"work_type":3,"minutes":0}]', 1),
        ('D1', '2024-03-01', 431, '[47104,20479]', 1);
    )"));
    for (const auto& t : tables) {
      // Sorting by the first three columns makes the result independent of how rows are stored.
      // Three are needed: two place records of D1 share driver and time and differ only in
      // entry_type.
      old[t] = {Columns(*handle, t), Query(*handle, "SELECT * FROM " + t + " ORDER BY 1, 2, 3")};
    }
    ASSERT_TRUE(handle->Close());
  }

  auto upgraded = db::Open();
  ASSERT_TRUE(upgraded) << upgraded.error().What();
  for (const auto& t : tables) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Columns(*upgraded, t), old[t].first);
    EXPECT_EQ(Query(*upgraded, "SELECT * FROM " + t + " ORDER BY 1, 2, 3"), old[t].second);
    EXPECT_EQ(Query(*upgraded, "SELECT count(*) FROM pragma_table_list WHERE name = '" + t + "' AND wr = 1"),
              Rows{{"1"}});
  }
  // Keys, defaults, checks and references hold as before, and a refused
  // value is named as before.
  struct Refused {
    std::string_view sql;
    std::string_view error;
  };
  // Each statement breaks one rule the rebuilt tables must have carried over. The two UNIQUE cases
  // collide with rows copied by the upgrade, so they also show that the keys cover old data. The
  // table and column names in the messages must be the final ones, not those of any temporary
  // table.
  const Refused refused[] = {
      {"INSERT INTO gnss_points (driver_card_number, timestamp, latitude, longitude, source_import_id) "
       "VALUES ('D1', '2024-03-01T10:00:00Z', 1, 1, 1)",
       "UNIQUE constraint failed: gnss_points.driver_card_number, gnss_points.timestamp"},
      {"INSERT INTO load_unload_ops (driver_card_number, operation_at, operation_type, source_import_id) "
       "VALUES ('D1', 't', 'carry', 1)",
       "CHECK constraint failed: operation_type IN ('load', 'unload', 'simultaneous', 'unknown')"},
      {"INSERT INTO load_type_entries (driver_card_number, entered_at, load_type, source_import_id) "
       "VALUES ('D1', 't', 'cattle', 1)",
       "CHECK constraint failed: load_type IN ('undefined', 'goods', 'passengers', 'unknown')"},
      {"INSERT INTO border_crossings (driver_card_number, crossed_at, country_left, country_entered, "
       "source_import_id) VALUES ('D9', 't', 1, 2, 1)",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO place_records (driver_card_number, entry_time, entry_type, source_import_id) "
       "VALUES ('D1', 't', 0, NULL)",
       "NOT NULL constraint failed: place_records.source_import_id"},
      {"INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id) "
       "VALUES ('D1', '2024-03-01', '[]', 1)",
       "UNIQUE constraint failed: daily_records.driver_card_number, daily_records.date"},
      {"INSERT INTO daily_records (driver_card_number, date, activity_change_info_json, source_import_id) "
       "VALUES ('D9', '2024-03-01', '[]', 1)",
       "FOREIGN KEY constraint failed"},
  };
  for (const auto& r : refused) {
    auto ok = Exec(*upgraded, r.sql);
    ASSERT_FALSE(ok) << r.sql;
    EXPECT_THAT(ok.error().What(), HasSubstr(r.error));
  }
  // A valid row must still be accepted, or a table that refused every insert would pass the loop
  // above. It belongs to import 1 and goes with it in the delete below.
  EXPECT_TRUE(Exec(*upgraded, "INSERT INTO load_type_entries (driver_card_number, entered_at, load_type, "
                              "source_import_id) VALUES ('D1', 't', 'passengers', 1)"));
  EXPECT_EQ(Query(*upgraded, "SELECT authentication_status FROM place_records WHERE driver_card_number = 'D1' "
                             "AND entry_type = 0"),
            Rows{{"unknown"}});
  // Deleting an import still takes its rows with it.
  ASSERT_TRUE(Exec(*upgraded, "DELETE FROM imports WHERE id = 1"));
  for (const auto& t : tables) {
    EXPECT_EQ(Query(*upgraded, "SELECT count(*) FROM " + t + " WHERE source_import_id = 1"), Rows{{"0"}}) << t;
  }
  // Of the three place records, two came from import 1. The one left is D2's, from import 2.
  EXPECT_EQ(Query(*upgraded, "SELECT count(*) FROM place_records"), Rows{{"1"}});
  EXPECT_TRUE(upgraded->Close());
}

// "incomplete" joins the verdicts an import may hold: the verdicts stored
// before keep their values and the rows that refer to their imports stay.
TEST_F(DbOpenTest, AuthenticityAcceptsIncompleteAndKeepsStoredVerdicts) {
  db::MemoryMigrations before;
  auto names = db::EmbeddedMigrations().List();
  ASSERT_TRUE(names);
  for (const auto& name : *names) {
    // Stops after 0009, the last state in which "incomplete" is not an accepted verdict.
    if (name < "0010") before.Files()[name] = ScriptOf(name);
  }
  {
    auto handle = db::Open({.migrations = &before});
    ASSERT_TRUE(handle) << handle.error().What();
    // One import has a verdict and one has none, so both kinds of stored value go through the
    // upgrade. The place record refers to import 1.
    ASSERT_TRUE(Exec(*handle, R"(
      INSERT INTO drivers (card_number, first_seen_at, last_seen_at) VALUES ('D1', 't', 't');
      INSERT INTO imports (filename, file_type, file_sha256, driver_card_number, imported_at, size_bytes, authenticity)
        VALUES ('C_1.ddd', 'card', 'aa', 'D1', 't', 1, 'tampered'), ('C_2.ddd', 'card', 'bb', 'D1', 't', 1, NULL);
      INSERT INTO place_records (driver_card_number, entry_time, entry_type, source_import_id)
        VALUES ('D1', '2024-03-01T06:30:00Z', 0, 1);
    )"));
    // Confirms the starting point: if the old schema already took this value, the successful
    // update after the upgrade would prove nothing.
    auto refused = Exec(*handle, "UPDATE imports SET authenticity = 'incomplete' WHERE id = 2");
    ASSERT_FALSE(refused) << "the verdict is new";
    ASSERT_TRUE(handle->Close());
  }

  auto upgraded = db::Open();
  ASSERT_TRUE(upgraded) << upgraded.error().What();
  // ifnull writes a missing verdict as 'null', so the second row shows that the upgrade did not
  // turn "not checked" into some verdict.
  EXPECT_EQ(Query(*upgraded, "SELECT id, filename, ifnull(authenticity, 'null') FROM imports ORDER BY id"),
            (Rows{{"1", "C_1.ddd", "tampered"}, {"2", "C_2.ddd", "null"}}));
  // With foreign keys enforced, dropping a table in SQLite first deletes its rows, and that would
  // cascade into the tables that refer to it. A count of 1 shows that the change to imports did
  // not take the place record along.
  EXPECT_EQ(Query(*upgraded, "SELECT count(*) FROM place_records WHERE source_import_id = 1"), Rows{{"1"}});
  EXPECT_TRUE(Exec(*upgraded, "UPDATE imports SET authenticity = 'incomplete' WHERE id = 2"));
  // The set of verdicts was widened, not opened up: a value outside it must still be refused.
  auto bad = Exec(*upgraded, "UPDATE imports SET authenticity = 'fine' WHERE id = 2");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().What(), HasSubstr("CHECK constraint failed"));
  EXPECT_TRUE(upgraded->Close());
}
