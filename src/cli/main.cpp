/*
 * Registrars in the command files fill one shared list during static initialization. main() sorts
 * it, lets each entry set up its subcommand, parses the arguments, then runs the chosen command or
 * hands the files to the default action.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/command.hpp"

namespace cli {

std::vector<RegisteredCommand>& Commands() {
  // Built on first call, so a registrar in another source file can add to it whatever the
  // initialization order.
  static std::vector<RegisteredCommand> commands;
  return commands;
}

CommandRegistrar::CommandRegistrar(int order, CommandSetup setup) {
  Commands().push_back({order, std::move(setup)});
}

// Set by cmd_default.cpp: what `kestrova` does without a subcommand.
std::function<int(const std::vector<std::string>& files)>& DefaultAction() {
  static std::function<int(const std::vector<std::string>&)> action;
  return action;
}

}  // namespace cli

int main(int argc, char** argv) {
  CLI::App app{"Kestrova reads EU digital-tachograph driver-card downloads.", "kestrova"};
  app.set_version_flag("--version", KESTROVA_VERSION_TEXT);
  std::vector<std::string> files;
  app.add_option("files", files, "Card files to open");
  app.allow_extras(false);

  auto& commands = cli::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return a.order < b.order; });
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (auto& c : commands) {
    size_t before = app.get_subcommands({}).size();
    auto run = c.setup(app);
    auto subs = app.get_subcommands({});
    // A setup that added no subcommand gets null and is passed over below.
    runners.emplace_back(subs.size() > before ? subs.back() : nullptr, std::move(run));
  }

  // Returns from main() on a parse error, and also after --help or --version.
  CLI11_PARSE(app, argc, argv);

  for (auto& [sub, run] : runners) {
    if (sub != nullptr && sub->parsed()) return run();
  }
  if (auto& action = cli::DefaultAction()) return action(files);
  std::fputs("kestrova: nothing to do\n", stderr);
  return 1;
}
