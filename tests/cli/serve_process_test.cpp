// `kestrova serve` run as a user runs it: the command hands over to the
// server program in place of itself, so the process the user started is the
// one that serves, answers signals and gives the exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "../store/db_testing.hpp"

namespace {

// Reads from `fd` until a whole first line has arrived or `limit` passes.
std::string firstLine(int fd, std::chrono::seconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

TEST(ServeProcess, ServesInTheStartedProcessAndStopsCleanlyOnSigterm) {
  dbtest::TempDir tmp;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::setenv("XDG_CONFIG_HOME", (tmp.Path() + "/config").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // No session bus: the server runs without the single-instance lock.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp.Path() + "/no-bus").c_str(), 1);
    ::execl(KESTROVA_BIN, KESTROVA_BIN, "serve", "--port", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  const std::string line = firstLine(out[0], std::chrono::seconds(60));
  ::close(out[0]);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(Kestrova is serving on http://127\.0\.0\.1:[0-9]+/\?token=[0-9a-f]+)")))
      << line;

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: the started process was not the server";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A server that cannot open its database says so and ends with status 1,
// every time: it never listens, so nothing is left waiting on connections
// (before, about one start in ten kept listening and ignored SIGTERM).
TEST(ServeProcess, FailsWithStatusOneWhenTheDatabaseCannotBeOpened) {
  dbtest::TempDir tmp;
  const std::string notAFolder = tmp.Path() + "/config";
  ASSERT_TRUE(std::ofstream(notAFolder) << "a file where the configuration folder should be");
  constexpr int kStarts = 50;
  for (int run = 0; run < kStarts; ++run) {
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(err[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::close(err[0]);
      ::setenv("XDG_CONFIG_HOME", notAFolder.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp.Path() + "/no-bus").c_str(), 1);
      ::execl(KESTROVA_BIN, KESTROVA_BIN, "serve", "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    // Reading to the end of its output is waiting for the exit; a server
    // that hangs on is stopped after a generous limit.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{err[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[512];
      ssize_t n = ::read(err[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "start " << run << ": still running a minute after it failed";
    }
    ASSERT_EQ(ended, pid);
    ASSERT_TRUE(WIFEXITED(status)) << "start " << run << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "start " << run << ": " << text;
    EXPECT_NE(text.find("The app will now exit."), std::string::npos) << "start " << run << ": " << text;
    EXPECT_EQ(text.find("serving on"), std::string::npos) << "start " << run << ": it listened";
  }
}

}  // namespace
