// `kestrova` with no subcommand. With a display, the window program takes
// over the process: it alone loads the window toolkit. With no display, or in
// a build without the window, kestrova-serve takes over: it hands the files to
// a running instance or runs the application core headless (see
// serve/headless.hpp). Either way every other command starts without them.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "cli/programs.hpp"

namespace cli {
std::function<int(const std::vector<std::string>&)>& DefaultAction();
}

namespace {

bool displayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

int runDefault(const std::vector<std::string>& files) {
  if (displayNamed()) {
    if (std::string window = cli::InternalProgram("kestrova-window"); !window.empty()) {
      std::string why = cli::ExecProgram(window, files);
      base::Logf("cannot start the window ({}): {}; running without it", window, why);
    }
  }
  std::vector<std::string> args{"open"};
  args.insert(args.end(), files.begin(), files.end());
  return cli::HandOverTo("kestrova-serve", args);
}

[[maybe_unused]] const bool registered = [] {
  cli::DefaultAction() = runDefault;
  return true;
}();

}  // namespace
