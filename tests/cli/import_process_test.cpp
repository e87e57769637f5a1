// The built `kestrova` program run as the user runs it: imports of a folder
// from two processes at once, first starts side by side on a new database,
// a kill at a random moment of an import, damaged cards, and card paths that
// are not files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/card_builder.hpp"
#include "fixtures/sample.hpp"
#include "store/db.hpp"
#include "store/db_testing.hpp"
#include "store/hash.hpp"
#include "store/sqlite.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

using dbtest::TempDir;

// One run of the program, with its configuration folder (and so its
// database) under `config`; standard output and error go to files.
class Process {
 public:
  Process(const fs::path& config, const std::vector<std::string>& args, const fs::path& outputs) {
    static int serial = 0;
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    out_ = outputs / ("out-" + tag);
    err_ = outputs / ("err-" + tag);
    std::vector<std::string> argv = {KESTROVA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
    }
    env.push_back("XDG_CONFIG_HOME=" + config.string());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    EXPECT_EQ(rc, 0) << std::strerror(rc);
  }
  Process(Process&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), waited_(other.waited_), out_(other.out_), err_(other.err_) {}
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, or -1 when it had not ended within `limit` (it is then
  // killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (true) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (Clock::now() > end) {
        Kill();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    waited_ = true;
  }
  std::string Out() const { return slurp(out_); }
  std::string Err() const { return slurp(err_); }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  fs::path out_, err_;
};

fs::path dbPathUnder(const fs::path& config) { return config / "kestrova-ui" / "tacho.db"; }

// Rows of a query as texts, on a plain connection that changes nothing (no
// migrations, no settings).
std::vector<std::vector<std::string>> query(const fs::path& dbFile, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  auto conn = sqlite::Connection::Create({dbFile.string(), {.busyTimeoutMs = 5000}});
  EXPECT_TRUE(conn);
  if (!conn) return rows;
  {
    auto lease = (*conn)->Acquire();
    EXPECT_TRUE(lease) << lease.error().What();
    if (!lease) return rows;
    auto q = lease->Prepare(sql);
    EXPECT_TRUE(q) << sql << ": " << q.error().What();
    if (!q) return rows;
    while (true) {
      auto row = q->Step();
      EXPECT_TRUE(row) << row.error().What();
      if (!row || !*row) break;
      std::vector<std::string> r;
      for (int c = 0; c < q->ColumnCount(); ++c) r.push_back(q->ColumnText(c));
      rows.push_back(std::move(r));
    }
  }
  EXPECT_TRUE((*conn)->Close());
  return rows;
}

std::int64_t count(const fs::path& dbFile, const std::string& sql) {
  auto rows = query(dbFile, sql);
  return rows.empty() ? -1 : std::stoll(rows[0][0]);
}

const char* const kRecordTables[] = {"daily_records", "place_records",    "driver_vehicles", "gnss_points",
                                     "events_faults", "border_crossings", "load_unload_ops", "load_type_entries"};

// For every import in the database: its file's hash → the rows it owns in
// each record table, as one text.
std::map<std::string, std::string> rowsPerImport(const fs::path& dbFile) {
  std::string sql = "SELECT i.file_sha256";
  for (const char* t : kRecordTables) {
    sql += std::string(", (SELECT COUNT(*) FROM ") + t + " r WHERE r.source_import_id = i.id)";
  }
  sql += ", (SELECT COUNT(*) FROM drivers d WHERE d.card_number = i.driver_card_number) FROM imports i";
  std::map<std::string, std::string> out;
  for (const auto& row : query(dbFile, sql)) {
    std::string counts;
    for (std::size_t c = 1; c < row.size(); ++c) counts += row[c] + " ";
    out[row[0]] = counts;
  }
  return out;
}

class Cli : public ::testing::Test {
 protected:
  // `n` distinct small cards of every generation in a folder; gives the paths.
  std::vector<fs::path> WriteCards(int n, int days = 10) {
    const fs::path folder = fs::path(tmp_.Path()) / "cards";
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    const fixtures::Generation gens[] = {fixtures::Generation::kGen1, fixtures::Generation::kGen2,
                                         fixtures::Generation::kGen2v2};
    for (int i = 0; i < n; ++i) {
      fixtures::SampleOptions o;
      o.generation = gens[i % 3];
      o.days = days;
      o.seed = 900 + static_cast<std::uint64_t>(i);
      auto card = fixtures::GenerateSample(o);
      EXPECT_TRUE(card) << card.error().What();
      auto path = fixtures::WriteSample(*card, folder);
      EXPECT_TRUE(path) << path.error().What();
      paths.push_back(*path);
    }
    return paths;
  }
  fs::path Folder() const { return fs::path(tmp_.Path()) / "cards"; }
  fs::path NewConfig() {
    fs::path p = fs::path(tmp_.Path()) / ("config-" + std::to_string(++configs_));
    fs::create_directories(p);
    return p;
  }
  Process Start(const fs::path& config, const std::vector<std::string>& args) {
    return Process(config, args, fs::path(tmp_.Path()));
  }

  TempDir tmp_;
  int configs_ = 0;
};

// Two imports of one folder at once: every file is imported once, and the
// other process says it was imported already; neither fails.
TEST_F(Cli, FolderImportedByTwoProcessesAtOnce) {
  const auto cards = WriteCards(12);
  for (int round = 0; round < 3; ++round) {
    const fs::path config = NewConfig();
    Process a = Start(config, {"import", Folder().string()});
    Process b = Start(config, {"import", Folder().string()});
    const int ra = a.Wait(), rb = b.Wait();
    ASSERT_EQ(ra, 0) << a.Out() << a.Err();
    ASSERT_EQ(rb, 0) << b.Out() << b.Err();
    std::map<std::string, std::pair<int, int>> said;  // file → (imported, already imported)
    for (const auto& l : lines(a.Out() + b.Out())) {
      if (l.rfind("Imported ", 0) == 0) ++said[l.substr(9, l.find(" — ") - 9)].first;
      if (l.rfind("Already imported ", 0) == 0) ++said[l.substr(17, l.find(" — ") - 17)].second;
    }
    ASSERT_EQ(said.size(), cards.size()) << a.Out() << b.Out();
    for (const auto& [file, n] : said) EXPECT_EQ(n, std::make_pair(1, 1)) << file;
    EXPECT_EQ(count(dbPathUnder(config), "SELECT COUNT(*) FROM imports"), 12);
  }
}

// Several first starts side by side on a database that does not exist yet:
// the migrations are applied once and every process goes on.
TEST_F(Cli, FirstStartsSideBySideMigrateOnce) {
  const auto cards = WriteCards(1);
  const auto scripts = db::EmbeddedMigrations().List();
  ASSERT_TRUE(scripts);
  for (int round = 0; round < 4; ++round) {
    const fs::path config = NewConfig();
    std::vector<Process> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(Start(config, {"import", cards[0].string()}));
    int imported = 0;
    for (auto& p : runs) {
      ASSERT_EQ(p.Wait(), 0) << p.Out() << p.Err();
      imported += p.Out().rfind("Imported ", 0) == 0;
    }
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(count(dbPathUnder(config), "SELECT COUNT(*) FROM schema_migrations"),
              static_cast<std::int64_t>(scripts->size()));
    EXPECT_EQ(count(dbPathUnder(config), "SELECT COUNT(*) FROM imports"), 1);
  }
}

// `kestrova import` of a folder killed at random moments: the database is
// never damaged, every import it holds has all of its rows (as many as a
// clean import of the same file), and every file the program said it had
// imported is there.
TEST_F(Cli, KilledImportLeavesWholeFilesOnly) {
  // More files than one transaction holds, so that kills land between
  // commits as well as inside them.
  const auto cards = WriteCards(80, 3);
  const auto scripts = db::EmbeddedMigrations().List();
  ASSERT_TRUE(scripts);
  const auto migrations = static_cast<std::int64_t>(scripts->size());

  // The reference: each file imported alone, without interruption.
  const fs::path cleanConfig = NewConfig();
  const auto began = Clock::now();
  Process clean = Start(cleanConfig, {"import", Folder().string()});
  ASSERT_EQ(clean.Wait(), 0) << clean.Out() << clean.Err();
  const auto fullRun = Clock::now() - began;
  const auto want = rowsPerImport(dbPathUnder(cleanConfig));
  ASSERT_EQ(want.size(), cards.size());

  // The start-up before the database is touched: a run that finds no cards.
  const fs::path empty = fs::path(tmp_.Path()) / "empty";
  fs::create_directories(empty);
  const auto startBegan = Clock::now();
  Process idle = Start(NewConfig(), {"import", empty.string()});
  idle.Wait();
  const auto startup = Clock::now() - startBegan;

  using std::chrono::microseconds;
  // The kill times are drawn from a seed printed with every failure;
  // KESTROVA_KILL_SEED replays a run.
  const char* seedText = std::getenv("KESTROVA_KILL_SEED");
  const std::uint32_t seed = seedText != nullptr ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10))
                                                 : std::random_device{}();
  std::printf("kill times seeded with KESTROVA_KILL_SEED=%u\n", seed);
  SCOPED_TRACE("KESTROVA_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> at(std::chrono::duration_cast<microseconds>(startup).count() / 2,
                                                 std::chrono::duration_cast<microseconds>(fullRun).count());
  int partial = 0;
  for (int kill = 0; kill < 20; ++kill) {
    const fs::path config = NewConfig();
    Process p = Start(config, {"import", Folder().string()});
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    p.Kill();
    const fs::path dbFile = dbPathUnder(config);
    if (!fs::exists(dbFile)) continue;  // killed before the database was made

    EXPECT_EQ(query(dbFile, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    // Killed between two migrations: each is whole, and nothing is imported
    // before the last one.
    const bool migrated = count(dbFile, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'schema_migrations'") == 1 &&
                          count(dbFile, "SELECT COUNT(*) FROM schema_migrations") == migrations;
    if (!migrated) {
      if (count(dbFile, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'imports'") == 1) {
        EXPECT_EQ(count(dbFile, "SELECT COUNT(*) FROM imports"), 0);
      }
      continue;
    }
    const auto got = rowsPerImport(dbFile);
    for (const auto& [hash, rows] : got) {
      ASSERT_TRUE(want.contains(hash)) << hash;
      EXPECT_EQ(rows, want.at(hash)) << "kill " << kill << ", import of " << hash;
    }
    partial += got.size() < want.size();  // killed while importing
    std::set<std::string> stored;
    for (const auto& row : query(dbFile, "SELECT filename FROM imports")) stored.insert(row[0]);
    for (const auto& l : lines(p.Out())) {
      if (l.rfind("Imported ", 0) != 0) continue;
      const std::string file = fs::path(l.substr(9, l.find(" — ") - 9)).filename().string();
      EXPECT_TRUE(stored.contains(file)) << "said imported but not stored: " << file;
    }
  }
  // Most kills land while files are imported; an unlucky draw may land
  // before or after.
  EXPECT_GT(partial, 0);
}

// A card with elements that cannot be decoded is imported with what could be
// read; the damaged parts are printed under its line, and in --json.
TEST_F(Cli, DamagedCardIsImportedAndItsDamageSaid) {
  fixtures::Identity id;
  id.issuingNation = 13;
  id.cardNumber = "DAMAGED000000001";
  id.surname = "Sample";
  id.firstNames = "Dana";
  fixtures::CardFile file;
  file.Signed(fixtures::kEfIdentification, 1, fixtures::IdentificationValue(id));
  file.Signed(fixtures::kEfDriverActivityData, 1, fixtures::Bytes(2, 0));
  file.Signed(fixtures::kEfPlaces, 1, fixtures::Bytes{});
  const fixtures::Bytes bytes = file.Build();
  fs::create_directories(Folder());
  const fs::path path = Folder() / "C_damaged.ddd";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  const std::vector<std::string> damage = {
      "EF_Driver_Activity_Data (gen 1): card: EF_Driver_Activity_Data body too short: 2 bytes",
      "EF_Places (gen 1): card: EF_Places body too short: 0 bytes"};

  Process text = Start(NewConfig(), {"import", path.string()});
  ASSERT_EQ(text.Wait(), 0) << text.Err();
  EXPECT_THAT(lines(text.Out()),
              testing::ElementsAre("Imported " + path.string() +
                                       " — elements of the download are missing or unsigned: records may have "
                                       "been removed",
                                   "  " + damage[0], "  " + damage[1],
                                   "1 file: 1 imported, 0 already imported, 0 failed, 0 other files skipped"));

  Process json = Start(NewConfig(), {"import", "--json", path.string()});
  ASSERT_EQ(json.Wait(), 0) << json.Err();
  const std::string out = json.Out();
  EXPECT_NE(out.find("\"counts\":{"), std::string::npos) << out;
  EXPECT_NE(out.find("},\"warnings\":[\"" + damage[0] + "\",\"" + damage[1] + "\"],"), std::string::npos) << out;
}

// A FIFO, a socket or a device named as a card file is refused at once, by
// decode and by import, without waiting for anything to be written to it.
TEST_F(Cli, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
  const fs::path fifo = fs::path(tmp_.Path()) / "C_y.ddd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path sock = fs::path(tmp_.Path()) / "C_s.ddd";
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  for (const std::string& path : {fifo.string(), sock.string(), std::string("/dev/zero")}) {
    const std::string want = "read " + path + ": not a regular file";
    Process decode = Start(NewConfig(), {"decode", path});
    EXPECT_EQ(decode.Wait(std::chrono::seconds(30)), 1) << path;
    EXPECT_EQ(decode.Err(), "kestrova: " + want + "\n");
    Process import = Start(NewConfig(), {"import", path});
    EXPECT_EQ(import.Wait(std::chrono::seconds(30)), 1) << path;
    EXPECT_EQ(import.Out(), "Failed " + path + ": " + want +
                                "\n1 file: 0 imported, 0 already imported, 1 failed, 0 other files skipped\n");
  }
  ::close(s);
}

}  // namespace
