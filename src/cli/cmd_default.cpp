// `kestrova` with no subcommand: runs the application core without a window.
// It opens the database at the standard place, then waits for SIGINT or
// SIGTERM, closes the database and exits 0. A failed start exits 1 once the
// failure has been shown.
#include <fmt/format.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/shell.hpp"
#include "serve/instance.hpp"
#ifdef KESTROVA_HAS_DESKTOP
#include "desktop/window.hpp"
#endif

namespace cli {
std::function<int(const std::vector<std::string>&)>& DefaultAction();
}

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

int runHeadless(const std::vector<std::string>& files) {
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

// The window when there is a display; otherwise the files go to a running
// instance (the window or `kestrova serve`), or the core runs headless.
int runDefault(const std::vector<std::string>& files) {
#ifdef KESTROVA_HAS_DESKTOP
  if (desktop::DisplayAvailable()) return desktop::Main(files);
#endif
  if (auto status = instance::HandOverIfRunning(files)) return *status;
  return runHeadless(files);
}

[[maybe_unused]] const bool registered = [] {
  cli::DefaultAction() = runDefault;
  return true;
}();

}  // namespace
