// `kestrova decode FILE [--pretty]`: the decoded model of a driver card or of
// a vehicle unit's download as JSON on standard output. The content decides
// which: a file starting with 0x76 and a known transfer type is a VU
// download, whatever its name. A VU download with skipped blocks is still
// printed (its blocks list says which and why), with one warning line per
// skipped block on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "ddd/model.hpp"
#include "base/file.hpp"
#include "ddd/parser.hpp"
#include "ddd/vu/parse.hpp"
#include "ddd/vu/reader.hpp"

namespace {

base::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  auto data = base::ReadFile(path);
  if (!data) return base::Error::WithCause(fmt::format("read {}: {}", path, data.error().What()), data.error());
  return data;
}

bool toStdout(std::string_view piece) { return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size(); }

int finishOutput(bool written) {
  if (!written || std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kestrova: write output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int decodeVehicleUnit(const std::string& path, std::span<const std::uint8_t> data, ddd::JSONStyle style) {
  auto download = ddd::vu::ParseVehicleUnit(data);
  if (!download) {
    std::fprintf(stderr, "kestrova: %s: %s\n", path.c_str(), download.error().What().c_str());
    return 1;
  }
  for (const ddd::vu::Block& b : download->Blocks) {
    if (!b.Skipped) continue;
    const std::string what = b.Trep ? fmt::format("block 0x{:02X}", *b.Trep) : std::string("bytes");
    std::fprintf(stderr, "kestrova: %s: skipped %s at %lld: %s\n", path.c_str(), what.c_str(),
                 static_cast<long long>(b.Offset), b.Note.c_str());
  }
  return finishOutput(ddd::vu::WriteJSON(*download, style, toStdout));
}

int decodeFile(const std::string& path, bool pretty) {
  auto data = readWholeFile(path);
  if (!data) {
    std::fprintf(stderr, "kestrova: %s\n", data.error().What().c_str());
    return 1;
  }
  const ddd::JSONStyle style = pretty ? ddd::JSONStyle::Pretty : ddd::JSONStyle::Compact;
  if (ddd::vu::IsVehicleUnitDownload(*data)) return decodeVehicleUnit(path, *data, style);
  auto card = ddd::ParseCard(*data);
  if (!card) {
    std::fprintf(stderr, "kestrova: %s\n", card.error().What().c_str());
    return 1;
  }
  return finishOutput(ddd::WriteJSON(*card, style, toStdout));
}

cli::CommandRegistrar reg(30, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("decode", "Print a driver-card or vehicle-unit download's decoded contents as JSON");
  auto path = std::make_shared<std::string>();
  auto pretty = std::make_shared<bool>(false);
  sub->add_option("file", *path, "Driver-card or vehicle-unit download file (.ddd, .tgd, .v1b)")->required();
  sub->add_flag("--pretty", *pretty, "Indent the JSON");
  return [path, pretty] { return decodeFile(*path, *pretty); };
});

}  // namespace
