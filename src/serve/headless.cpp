#include "serve/headless.hpp"

#include <fmt/format.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "app/shell.hpp"
#include "serve/instance.hpp"

namespace serve {

namespace {

// A shell with no page: events go nowhere, dialogs go to standard error.
class HeadlessShell : public app::Shell {
 public:
  void EmitEvent(std::string_view, const nlohmann::ordered_json&) override {}
  void ShowErrorDialog(std::string_view title, std::string_view message) override {
    fmt::print(stderr, "{}\n\n{}\n", title, message);
    std::fflush(stderr);
  }
  void Quit() override { quit_ = true; }
  void PrintWindow() override {}

  bool QuitRequested() const { return quit_; }

 private:
  std::atomic<bool> quit_ = false;
};

int runCore(const std::vector<std::string>& files) {
  // Block the stop signals before anything else runs, so they stay pending
  // until we wait for them below (also when they arrive during startup).
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto application = app::NewApp();
  auto shell = std::make_shared<HeadlessShell>();
  application->handleOpenedFiles(files);
  application->startup(shell);
  if (shell->QuitRequested() || !application->store()) return 1;

  int signal = 0;
  while (sigwait(&stop, &signal) != 0) {
  }
  application->shutdown(shell);
  return 0;
}

}  // namespace

int RunHeadless(const std::vector<std::string>& files) {
  if (auto status = instance::HandOverIfRunning(files)) return *status;
  return runCore(files);
}

}  // namespace serve
