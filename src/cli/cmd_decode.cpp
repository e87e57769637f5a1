// `kestrova decode FILE [--pretty]`: the card file's decoded model as JSON on
// standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "ddd/model.hpp"
#include "base/file.hpp"
#include "ddd/parser.hpp"

namespace {

base::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  auto data = base::ReadFile(path);
  if (!data) return base::Error::WithCause(fmt::format("read {}: {}", path, data.error().What()), data.error());
  return data;
}

int decodeFile(const std::string& path, bool pretty) {
  auto data = readWholeFile(path);
  if (!data) {
    std::fprintf(stderr, "kestrova: %s\n", data.error().What().c_str());
    return 1;
  }
  auto card = ddd::ParseCard(*data);
  if (!card) {
    std::fprintf(stderr, "kestrova: %s\n", card.error().What().c_str());
    return 1;
  }
  auto toStdout = [](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  };
  bool written = ddd::WriteJSON(*card, pretty ? ddd::JSONStyle::Pretty : ddd::JSONStyle::Compact, toStdout);
  if (!written || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kestrova: write output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

cli::CommandRegistrar reg(30, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("decode", "Print a driver-card file's decoded contents as JSON");
  auto path = std::make_shared<std::string>();
  auto pretty = std::make_shared<bool>(false);
  sub->add_option("file", *path, "Driver-card download file (.ddd)")->required();
  sub->add_flag("--pretty", *pretty, "Indent the JSON");
  return [path, pretty] { return decodeFile(*path, *pretty); };
});

}  // namespace
