// Subcommands of the `kestrova` binary. Each subcommand lives in its own
// cmd_*.cpp file and registers itself here; main() runs the one chosen.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace cli {

// Adds a subcommand to `app`; the returned function runs it and gives the
// process exit status.
using CommandSetup = std::function<std::function<int()>(CLI::App& app)>;

struct CommandRegistrar {
  CommandRegistrar(int order, CommandSetup setup);
};

struct RegisteredCommand {
  int order;
  CommandSetup setup;
};
std::vector<RegisteredCommand>& Commands();

}  // namespace cli
