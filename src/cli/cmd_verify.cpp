// `kestrova verify FILE... [--json]`: checks each card file's certificates
// and signatures against the built-in and the user's trust anchors.
//
// One line per file: "FILE: authentic", or the verdict with, per generation,
// what failed. With --json one object per line:
//   {"file": "...", "verdict": "...", "generations": [{"generation": 1,
//    "verdict": "...", "verified": N, "failed": ["0x0504"], "missing": ["0x0505"],
//    "notes": ["..."]}]}
// A vehicle unit's download (the content decides) gets the same verdicts; its
// line names each failing block ("0x02 at offset 721: signature does not
// match"), and its JSON object lists every block:
//   {"file": "...", "verdict": "...", "blocks": [{"trep": 1, "offset": 0,
//    "verified": true|false|null}], "notes": ["..."]}
// Exit status 0 only when every file is authentic, 1 otherwise, 2 when no file
// is given.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "cli/command.hpp"
#include "ddd/verify/verifier.hpp"
#include "ddd/verify/vu_verifier.hpp"
#include "ddd/vu/reader.hpp"

namespace {

constexpr int kUsageError = 2;

nlohmann::ordered_json generationJson(const verify::GenerationReport& g) {
  nlohmann::ordered_json failed = nlohmann::json::array();
  for (std::uint16_t id : g.failed) failed.push_back(fmt::format("0x{:04X}", id));
  nlohmann::ordered_json missing = nlohmann::json::array();
  for (std::uint16_t id : g.missing) missing.push_back(fmt::format("0x{:04X}", id));
  nlohmann::ordered_json notes = nlohmann::json::array();
  for (const auto& t : g.reasons) notes.push_back(t);
  for (const auto& t : g.notes) notes.push_back(t);
  return {{"generation", g.generation},
          {"verdict", g.verdict},
          {"verified", g.verified.size()},
          {"failed", std::move(failed)},
          {"missing", std::move(missing)},
          {"notes", std::move(notes)}};
}

std::string jsonLine(const std::string& file, const verify::Report& r) {
  nlohmann::ordered_json gens = nlohmann::json::array();
  for (const auto& g : r.generations) gens.push_back(generationJson(g));
  nlohmann::ordered_json line = {{"file", file}, {"verdict", r.verdict}, {"generations", std::move(gens)}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonLine(const std::string& file, const verify::VuReport& r) {
  nlohmann::ordered_json blocks = nlohmann::json::array();
  for (const auto& b : r.blocks) {
    nlohmann::ordered_json verified = b.verified ? nlohmann::json(*b.verified) : nlohmann::json(nullptr);
    blocks.push_back({{"trep", b.trep}, {"offset", b.offset}, {"verified", std::move(verified)}});
  }
  nlohmann::ordered_json notes = nlohmann::json::array();
  for (const auto& t : r.reasons) notes.push_back(t);
  for (const auto& t : r.notes) notes.push_back(t);
  nlohmann::ordered_json line = {
      {"file", file}, {"verdict", r.verdict}, {"blocks", std::move(blocks)}, {"notes", std::move(notes)}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A file's verdict and its line, or why there is none.
struct Checked {
  bool authentic = false;
  std::string line;
};

base::Result<Checked> verifyFile(const std::string& path, const verify::TrustStore& trust, bool json) {
  auto data = base::ReadFile(path);
  if (!data) return base::Error::WithCause(fmt::format("read {}: {}", path, data.error().What()), data.error());
  if (ddd::vu::IsVehicleUnitDownload(*data)) {
    auto read = ddd::vu::ReadVehicleUnit(*data);
    if (!read) return base::Wrap(path, read.error());
    const verify::VuReport report = verify::VerifyVehicleUnit(*read, trust);
    return Checked{report.Authentic(),
                   json ? jsonLine(path, report) : fmt::format("{}: {}", path, verify::DescribeVu(report))};
  }
  auto report = verify::VerifyCard(*data, trust);
  if (!report) return base::Wrap(path, report.error());
  return Checked{report->Authentic(),
                 json ? jsonLine(path, *report) : fmt::format("{}: {}", path, verify::Describe(*report))};
}

int verifyAll(const std::vector<std::string>& files, bool json) {
  if (files.empty()) {
    std::fputs("kestrova verify: name at least one download file\n", stderr);
    return kUsageError;
  }
  std::vector<std::string> problems;
  const verify::TrustStore& trust = verify::DefaultTrustStore(&problems);
  for (const auto& p : problems) std::fprintf(stderr, "kestrova: %s (skipped)\n", p.c_str());

  bool allAuthentic = true;
  for (const auto& file : files) {
    auto checked = verifyFile(file, trust, json);
    if (!checked) {
      allAuthentic = false;
      std::fprintf(stderr, "kestrova: %s\n", checked.error().What().c_str());
      continue;
    }
    allAuthentic = allAuthentic && checked->authentic;
    std::fprintf(stdout, "%s\n", checked->line.c_str());
  }
  std::fflush(stdout);
  return allAuthentic ? 0 : 1;
}

cli::CommandRegistrar reg(35, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("verify", "Check driver-card and vehicle-unit files' certificates and signatures");
  auto files = std::make_shared<std::vector<std::string>>();
  auto json = std::make_shared<bool>(false);
  sub->add_option("files", *files, "Driver-card or vehicle-unit download files (.ddd, .tgd, .v1b)");
  sub->add_flag("--json", *json, "Print one JSON object per file");
  return [files, json] { return verifyAll(*files, *json); };
});

}  // namespace
