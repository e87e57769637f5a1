// `kestrova` with no subcommand. With a display, the window program (built
// beside this one, installed under libexec) takes over the process: it alone
// loads the window toolkit, so every other command starts without it. With no
// display, or in a build without the window, the files go to a running
// instance or the application core runs headless (see serve/headless.hpp).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "serve/headless.hpp"

namespace cli {
std::function<int(const std::vector<std::string>&)>& DefaultAction();
}

namespace {

namespace fs = std::filesystem;

bool displayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The window program: beside this binary in the build tree, under libexec
// once installed. Empty when there is none (a build without the window).
std::string windowProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  for (const fs::path& candidate : {dir / "kestrova-window", dir / KESTROVA_WINDOW_FROM_BINDIR}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

int runDefault(const std::vector<std::string>& files) {
  if (displayNamed()) {
    if (std::string window = windowProgram(); !window.empty()) {
      // The same process goes on as the window: its id, signals and exit
      // status are this launch's, as the desktop and scripts expect.
      std::vector<char*> argv;
      argv.push_back(window.data());
      std::vector<std::string> args = files;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(window.c_str(), argv.data());
      base::Logf("cannot start the window ({}): {}; running without it", window, std::strerror(errno));
    }
  }
  return serve::RunHeadless(files);
}

[[maybe_unused]] const bool registered = [] {
  cli::DefaultAction() = runDefault;
  return true;
}();

}  // namespace
