// `kestrova serve [--port N]`: the page and its API for a browser on this
// machine, on 127.0.0.1. The server runs in kestrova-serve, which takes over
// this process once the arguments are known to be good.
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/programs.hpp"

namespace {

cli::CommandRegistrar reg(40, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("serve", "Serve the page and its API to a browser on this machine (127.0.0.1)");
  auto port = std::make_shared<int>(0);
  sub->add_option("--port", *port, "TCP port on 127.0.0.1; 0 picks a free port")->check(CLI::Range(0, 65535));
  return [port] { return cli::HandOverTo("kestrova-serve", {"serve", std::to_string(*port)}); };
});

}  // namespace
