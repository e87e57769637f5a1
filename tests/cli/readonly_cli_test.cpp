// `kestrova due` and `kestrova import` on a database its user cannot write:
// the list still comes, the import is refused with the folder and the reason,
// and nothing stored changes.
//
// Two ways a folder is unwritable, each made for real:
// - file permissions: as root (whom permissions do not stop) the program runs
//   as "nobody" through setpriv; as another user the folder is set to 0555;
// - a read-only mount: a bind mount made read-only inside a user and mount
//   namespace of its own (unshare -rm). Machines that give no such namespace
//   (many containers) skip that case and say so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../store/db_testing.hpp"
#include "base/timefmt.hpp"
#include "fixtures/sample.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error together
};

Outcome run(const std::string& cmd) {
  Outcome r;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class ReadOnlyCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Others may come in and read what the test makes: the program may run
    // as "nobody".
    ::chmod(tmp.Path().c_str(), 0755);
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    on = " --on " + base::FormatDate(today);
    for (int i = 0; i < 3; ++i) {
      auto card = fixtures::GenerateSample({.generation = fixtures::Generation::kGen1,
                                            .days = 3,
                                            .seed = static_cast<std::uint64_t>(40 + i),
                                            .surname = "Reader" + std::to_string(i),
                                            .firstNames = "Test",
                                            .lastDay = today});
      ASSERT_TRUE(card) << card.error().What();
      ASSERT_TRUE(fixtures::WriteSample(*card, i < 2 ? cards() : later()));
    }
    // Two cards in the database, closed cleanly; a third waits to be imported.
    ASSERT_EQ(kestrova("", "import " + quoted(cards())).status, 0);
    expectedDue = kestrova("", "due --within 60" + on);
    ASSERT_EQ(expectedDue.status, 0) << expectedDue.out;
    ASSERT_EQ(std::count(expectedDue.out.begin(), expectedDue.out.end(), '\n'), 2) << expectedDue.out;
    for (const auto& e : fs::recursive_directory_iterator(tmp.Path())) {
      fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
  }

  std::string config() const { return tmp / "config"; }
  std::string folder() const { return config() + "/kestrova-ui"; }
  std::string cards() const { return tmp / "cards"; }
  std::string later() const { return tmp / "later"; }

  // kestrova with `args`, behind `prefix` (a command that runs it as another
  // user or in another namespace, or nothing).
  Outcome kestrova(const std::string& prefix, const std::string& args) {
    return run(prefix + " env XDG_CONFIG_HOME=" + quoted(config()) + " " + quoted(KESTROVA_BIN) + " " + args);
  }

  // The imports stored, as root sees them.
  std::string storedImports() { return kestrova("", "due --json --within 3650" + on).out; }

  // Checks the behaviour every unwritable folder shares: `due` lists the
  // drivers as before, an import is refused with `reason` and nothing
  // changes.
  void expectReadButNotWritten(const std::string& prefix, const std::string& reason) {
    const std::string before = storedImports();
    Outcome due = kestrova(prefix, "due --within 60" + on);
    EXPECT_EQ(due.status, 0) << due.out;
    EXPECT_EQ(due.out, expectedDue.out);

    Outcome imported = kestrova(prefix, "import " + quoted(later()));
    EXPECT_EQ(imported.status, 1) << imported.out;
    EXPECT_EQ(imported.out, "kestrova: cannot import: folder " + folder() + " cannot be written: " + reason + "\n");
    EXPECT_EQ(storedImports(), before);
  }

  dbtest::TempDir tmp;
  std::string on;
  Outcome expectedDue;
};

TEST_F(ReadOnlyCli, FolderRefusedByPermissions) {
  std::string prefix;
  if (::geteuid() == 0) {
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  } else {
    ::chmod(folder().c_str(), 0555);
  }
  expectReadButNotWritten(prefix, "permission denied");
  ::chmod(folder().c_str(), 0755);
}

TEST_F(ReadOnlyCli, FolderOnAReadOnlyMount) {
  if (run("unshare -rm true").status != 0) {
    GTEST_SKIP() << "this machine gives no user and mount namespace (unshare -rm failed), so no read-only mount "
                    "can be made; FolderRefusedByPermissions covers the same paths";
  }
  const std::string prefix = "unshare -rm sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                             "exec \"$@\"' " +
                             quoted(folder());
  expectReadButNotWritten(prefix, "read-only file system");
}

}  // namespace
