// kestrova-serve, started by `kestrova` in place of itself (never by the user):
// the application core with the loopback HTTP server and the single-instance
// lock, whose libraries the other commands do not load.
//
//   kestrova-serve serve PORT      `kestrova serve --port PORT`
//   kestrova-serve open [FILE...]  `kestrova [FILE...]` without a window
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serve/headless.hpp"
#include "serve/serve.hpp"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 3) return serve::Main(std::atoi(argv[2]));
  if (mode == "open") return serve::RunHeadless(std::vector<std::string>(argv + 2, argv + argc));
  std::fputs("kestrova-serve is started by kestrova: run `kestrova serve` or `kestrova FILE...`\n", stderr);
  return 2;
}
