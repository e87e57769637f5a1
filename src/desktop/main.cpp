// The window program, started by `kestrova` (in place of itself) when a
// display is named: the window when the display opens, otherwise what
// `kestrova` does without one. Every argument is a file to open.
#include <string>
#include <vector>

#include "desktop/startup_trace.hpp"
#include "desktop/window.hpp"
#include "serve/headless.hpp"

int main(int argc, char** argv) {
  desktop::startup::Mark("window program started");
  std::vector<std::string> files(argv + 1, argv + argc);
  if (desktop::DisplayAvailable()) return desktop::Main(files);
  return serve::RunHeadless(files);
}
