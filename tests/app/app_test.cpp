// The application object: start-up and its failures, the store handle, the
// queue of opened files and its event, and the small bound methods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../store/db_testing.hpp"
#include "app/app.hpp"

namespace {

using dbtest::ScopedEnv;
using dbtest::TempDir;
using ::testing::ElementsAre;
using Json = nlohmann::ordered_json;

// A shell that writes down what the application asked of it, in order.
class RecordingShell : public app::Shell {
 public:
  // Holds its own copies of name and arguments, because EmitEvent receives both only as references
  // that may end with the call.
  struct Event {
    std::string name;
    Json args;
  };

  // Takes the lock because CallsMayOverlapStartup reaches the shell from several threads. The
  // entries in calls_ and events_ are added under one lock, so a reader never finds one without
  // the other once both getters have run after the call.
  void EmitEvent(std::string_view name, const Json& args) override {
    std::lock_guard lock(mu_);
    calls_.push_back("event");
    events_.push_back({std::string(name), args});
  }
  void ShowErrorDialog(std::string_view title, std::string_view message) override {
    std::lock_guard lock(mu_);
    calls_.push_back("dialog");
    dialogs_.emplace_back(title, message);
  }
  void Quit() override {
    std::lock_guard lock(mu_);
    calls_.push_back("quit");
  }
  void PrintWindow() override {
    std::lock_guard lock(mu_);
    calls_.push_back("print");
  }

  // Returns a copy made under the lock, so a test can go through it while another thread still
  // adds calls. The other two getters do the same.
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<Event> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::pair<std::string, std::string>> Dialogs() const {
    std::lock_guard lock(mu_);
    return dialogs_;
  }

 private:
  // Mutable so that the const getters can lock it; it guards the three vectors below.
  mutable std::mutex mu_;
  // Keeps the order across all kinds of call, which the two lists below cannot show: "dialog"
  // before "quit" is read from here.
  std::vector<std::string> calls_;
  std::vector<Event> events_;
  std::vector<std::pair<std::string, std::string>> dialogs_;
};

// Stands in for the update layer and counts what reaches it. The counters are atomic, so a test
// may read them whichever thread made the call.
class CountingUpdater : public updater::Updater {
 public:
  // Runs inside Start, before the count goes up, so a test can look at the application's state at
  // that very moment. Set it before startup; left empty, it is skipped.
  std::function<void()> onStart;
  std::atomic<int> starts = 0;
  std::atomic<int> checks = 0;
  void Start() override {
    if (onStart) onStart();
    ++starts;
  }
  void CheckForUpdates() override { ++checks; }
};

// Gives each test its own configuration root through XDG_CONFIG_HOME. The directory "config" is
// only named here, not created: one test needs the root to stay empty, and another puts a plain
// file in its place. Keep tmp declared before xdg, whose initialiser reads it.
class AppTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv xdg{"XDG_CONFIG_HOME", tmp / "config"};
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<CountingUpdater> updates = std::make_shared<CountingUpdater>();
};

// Follows the store handle through its whole life: an error before start-up, usable afterwards,
// and after shut-down still handed out but with a closed connection behind it.
TEST_F(AppTest, StoreFailsUntilStartupHasOpenedIt) {
  auto a = app::NewApp({.updater = updates});
  auto before = a->store();
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().What(), "database not initialised");

  // The updater starts last, once the store is there.
  bool storeReadyAtUpdaterStart = false;
  // Captures by reference and runs within startup, so both the flag and the application must
  // outlive that call. A store opened after the updater's start would leave the flag false.
  updates->onStart = [&] { storeReadyAtUpdaterStart = a->store().has_value(); };
  a->startup(shell);
  auto handle = a->store();
  ASSERT_TRUE(handle) << handle.error().What();
  EXPECT_EQ(handle->Path(), tmp / "config/kestrova-ui/tacho.db");
  EXPECT_TRUE(std::filesystem::exists(handle->Path()));
  EXPECT_TRUE(storeReadyAtUpdaterStart);
  EXPECT_EQ(updates->starts.load(), 1);
  // A start that succeeds asks nothing of the shell: no event, no dialog, no quit.
  EXPECT_TRUE(shell->Calls().empty());

  // The handle is usable, and shut-down closes its connection but stays.
  {
    // The inner block ends the lease before shutdown is called, so the connection is not in use
    // when it is closed.
    auto lease = handle->Conn().Acquire();
    ASSERT_TRUE(lease) << lease.error().What();
    ASSERT_TRUE(lease->Exec("SELECT count(*) FROM drivers"));
  }
  a->shutdown(shell);
  // After shut-down the failure moves from store() to Acquire: callers still get a handle and
  // learn of the closed database only when they ask for a connection.
  ASSERT_TRUE(a->store());
  auto late = a->store()->Conn().Acquire();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().What(), "sql: database is closed");
  a->shutdown(shell);  // twice is harmless
}

TEST_F(AppTest, ShutdownBeforeStartupDoesNothing) {
  auto a = app::NewApp();
  a->shutdown(shell);
  EXPECT_FALSE(a->store());
  EXPECT_TRUE(shell->Calls().empty());
}

// The queue takes paths as they come: a relative path and an upper-case extension are kept
// unchanged. Reading the queue also empties it, so the second read finds nothing.
TEST_F(AppTest, FilesOpenedBeforeStartupAreQueuedWithoutEvent) {
  auto a = app::NewApp();
  a->handleOpenedFiles({"/a/C_1.ddd", "rel/C_2.DDD"});
  a->handleOpenedFiles({});
  EXPECT_TRUE(shell->Events().empty());
  a->startup(shell);
  EXPECT_TRUE(shell->Events().empty());  // start-up announces nothing by itself
  EXPECT_THAT(a->PendingFileOpens(), ElementsAre("/a/C_1.ddd", "rel/C_2.DDD"));
  EXPECT_TRUE(a->PendingFileOpens().empty());  // null for the page
}

// Events and queue differ on purpose here: "early.ddd" is queued but never announced, while three
// later calls, one of them empty, give two events. The queue still returns all four paths in the
// order they were handed over.
TEST_F(AppTest, FilesOpenedAfterStartupAreAnnouncedAndQueued) {
  auto a = app::NewApp();
  a->handleOpenedFiles({"early.ddd"});
  a->startup(shell);
  a->handleOpenedFiles({"x/C_3.ddd", "notes.txt"});
  a->handleOpenedFiles({});  // nothing, not even an event
  a->handleOpenedFiles({"C_4.ddd"});

  // One event stands for one call, not for one file: the first carries two paths.
  auto events = shell->Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "file-opened");
  EXPECT_EQ(events[0].args.dump(), R"([["x/C_3.ddd","notes.txt"]])");  // one argument: the list
  EXPECT_EQ(events[1].args.dump(), R"([["C_4.ddd"]])");
  EXPECT_THAT(a->PendingFileOpens(), ElementsAre("early.ddd", "x/C_3.ddd", "notes.txt", "C_4.ddd"));
  EXPECT_TRUE(a->PendingFileOpens().empty());
}

TEST_F(AppTest, MissingConfigDirectoryShowsOneDialogQuitsAndCreatesNothing) {
  // Replaces the lookup of the configuration directory, so the failure does not depend on the
  // environment, where the fixture has set XDG_CONFIG_HOME.
  auto a = app::NewApp({.updater = updates,
                        .userConfigDir = []() -> base::Result<std::string> {
                          return base::Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
                        }});
  a->startup(shell);
  // The order matters: the user must see the reason before the application is told to quit.
  EXPECT_THAT(shell->Calls(), ElementsAre("dialog", "quit"));
  auto dialogs = shell->Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].first, "Kestrova — startup failed");
  EXPECT_EQ(dialogs[0].second,
            "Could not locate user config directory:\n\nneither $XDG_CONFIG_HOME nor $HOME are defined\n\n"
            "The app will now exit.");
  EXPECT_FALSE(a->store());
  EXPECT_EQ(updates->starts.load(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));  // no data directory, no database file
}

TEST_F(AppTest, DatabaseThatCannotBeOpenedShowsOneDialogAndQuits) {
  // The temporary stream closes at the end of this statement, leaving a plain file where a
  // directory is needed. Creating "kestrova-ui" below it must then fail with "not a directory",
  // even for a privileged user, whom permission bits might not stop.
  std::ofstream(tmp / "config") << "a file where the directory should be";
  auto a = app::NewApp({.updater = updates});
  a->startup(shell);
  EXPECT_THAT(shell->Calls(), ElementsAre("dialog", "quit"));
  auto dialogs = shell->Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].first, "Kestrova — startup failed");
  EXPECT_EQ(dialogs[0].second, "Could not open the local database:\n\ncreate data dir " + (tmp / "config") +
                                   "/kestrova-ui: mkdir " + (tmp / "config") +
                                   ": not a directory\n\nThe app will now exit.");
  // A failed open leaves the application as it was before start-up, with the same error from
  // store().
  auto s = a->store();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().What(), "database not initialised");
  EXPECT_EQ(updates->starts.load(), 0);
}

// Printing needs a shell and is dropped without one, so only the second PrintWindow is recorded.
// The update check needs no start-up and reaches the updater at once.
TEST_F(AppTest, SmallBoundMethods) {
  auto a = app::NewApp({.updater = updates});
  EXPECT_EQ(a->AppVersion(), "v1.1.0");
  a->PrintWindow();  // no shell yet: nothing happens, nothing fails
  a->CheckForUpdates();
  EXPECT_EQ(updates->checks.load(), 1);
  a->startup(shell);
  a->PrintWindow();
  EXPECT_THAT(shell->Calls(), ElementsAre("print"));

  auto bare = app::NewApp();  // no update layer at all
  bare->CheckForUpdates();
}

// Calls overlap start-up: every opened path is collected exactly once, and
// only lists handled after the context was stored are announced.
TEST_F(AppTest, CallsMayOverlapStartup) {
  auto a = app::NewApp({.updater = updates});
  constexpr int kSenders = 3;
  constexpr int kFilesEach = 40;
  // Counts the senders plus the start-up thread and the collector, 3 + 2 = 5. All of them must
  // arrive, or the test hangs; a further thread that waits here needs the count raised.
  std::latch go(kSenders + 2);
  std::vector<std::string> collected;
  std::mutex collectedMu;
  std::atomic<bool> sendersDone = false;
  std::atomic<int> storeOk = 0;

  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    go.arrive_and_wait();
    a->startup(shell);
  });
  for (int s = 0; s < kSenders; ++s) {
    threads.emplace_back([&, s] {
      go.arrive_and_wait();
      for (int i = 0; i < kFilesEach; ++i) {
        a->handleOpenedFiles({fmt::format("C_{}_{}.ddd", s, i)});
        if (a->store()) ++storeOk;
      }
    });
  }
  std::thread collector([&] {
    go.arrive_and_wait();
    while (true) {
      // The flag is read before the queue is emptied. Read afterwards, it could turn true for
      // paths queued just after the last read, and those would never be collected. In this order a
      // true flag means that all senders had finished, so the read that follows takes the rest.
      bool last = sendersDone.load();
      auto got = a->PendingFileOpens();
      {
        std::lock_guard lock(collectedMu);
        collected.insert(collected.end(), got.begin(), got.end());
      }
      if (last) break;
      std::this_thread::yield();
    }
  });
  for (auto& t : threads) t.join();
  // Set only after the joins, since the collector takes it as proof that no more paths will come.
  sendersDone = true;
  collector.join();

  std::set<std::string> unique(collected.begin(), collected.end());
  // 3 senders with 40 files each make 120 paths. The total shows that none was lost; the equal
  // size of the set shows that none came twice.
  EXPECT_EQ(collected.size(), static_cast<std::size_t>(kSenders * kFilesEach));
  EXPECT_EQ(unique.size(), collected.size());
  auto events = shell->Events();
  // How many calls came after start-up depends on the scheduler, so only the upper limit is
  // certain: one event per call.
  EXPECT_LE(events.size(), collected.size());
  for (const auto& e : events) {
    ASSERT_EQ(e.args.size(), 1u);
    EXPECT_TRUE(unique.contains(e.args[0][0].get<std::string>()));
  }
  ASSERT_TRUE(a->store());
  a->shutdown(shell);
}

}  // namespace

// Started on a database its user cannot write, the application starts: the
// page's reads are answered, and imports, deletions and wiping are refused
// with the folder and the reason before anything is tried.
TEST_F(AppTest, DatabaseThatCannotBeWrittenIsStillRead) {
  {
    // Creates the database with its tables as the current user, and shuts down before the second
    // application opens the same file.
    auto first = app::NewApp();
    first->startup(shell);
    ASSERT_TRUE(first->store());
    first->shutdown(shell);
  }
  ::chmod(tmp.Path().c_str(), 0755);  // others may come in and read
  ::chmod((tmp / "config").c_str(), 0755);
  const std::string folder = tmp / "config/kestrova-ui";
  ::chmod(folder.c_str(), 0755);
  ::chmod((folder + "/tacho.db").c_str(), 0644);

  // Everything seen in here is put into one text and checked outside, because the returned text is
  // what the helper hands back.
  std::string seen = dbtest::AsUserWhoCannotWrite(folder, [] {
    auto s = std::make_shared<RecordingShell>();
    auto a = app::NewApp();
    a->startup(s);
    std::string out = "shell calls: " + std::to_string(s->Calls().size());
    auto text = [](const auto& r) { return r ? std::string("ok") : r.error().What(); };
    out += "\nlist drivers: " + text(a->ListDrivers());
    // No driver is stored in this fresh database, so "ok" also shows that an absent profile is a
    // result, not an error.
    out += "\nprofile: " + text(a->GetDriverProfile("DF0000000000001"));
    // "AAAA" decodes to three zero bytes, which are no card. The expected text names the folder
    // and not the content, so the check for writing comes first.
    out += "\nimport: " + text(a->ImportDDDFromBytes("C_new.ddd", "AAAA"));
    out += "\ndelete: " + text(a->DeleteImport(1));
    out += "\nwipe: " + text(a->WipeDatabase());
    a->shutdown(s);
    return out;
  });
  const std::string refused = "folder " + folder + " cannot be written: permission denied";
  EXPECT_EQ(seen, "shell calls: 0\nlist drivers: ok\nprofile: ok\nimport: cannot import: " + refused +
                      "\ndelete: cannot delete the import: " + refused + "\nwipe: cannot wipe the database: " +
                      refused);
}
