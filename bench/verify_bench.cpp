// Signature checks: verifying a full generation-1 + generation-2 card, and
// importing full cards with and without the check.
//
// VerifyCard: a generated full-year generation-2 version-2 card (both
// generations, every element signed) re-signed by the test authority, so
// the whole chain and all signatures verify. Budget: under 2 ms per card.
//
// ImportFiles: the same kind of cards, distinct, imported into a fresh
// database; verified:1 checks every file (as every import does), verified:0
// decodes only. bulk:1 imports them as `kestrova import` does (several files
// per transaction, decoding and checking on worker threads ahead of the
// writer); bulk:0 one file after another, each in a transaction of its own,
// as imports from the page go. Budget: verified at most 10 % slower, bulk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ddd/parser.hpp"
#include "fixtures/sample.hpp"
#include "fixtures/test_ca.hpp"
#include "store/db.hpp"
#include "store/import_files.hpp"
#include "store/importer.hpp"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "verify_bench: %s\n", what.c_str());
  std::abort();
}

const fixtures::TestAuthority& authority() {
  static const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
  return ca;
}

const verify::TrustStore& trust() {
  static const verify::TrustStore store = [] {
    verify::TrustStore s = verify::BuiltInTrustStore();
    if (!s.Add(authority().gen1Root) || !s.Add(authority().gen2Root)) die("test roots");
    return s;
  }();
  return store;
}

fixtures::Bytes signedFullCard(std::uint64_t seed) {
  fixtures::SampleOptions o;
  o.generation = fixtures::Generation::kGen2v2;
  o.days = 365;
  o.seed = seed;
  auto card = fixtures::GenerateSample(o);
  if (!card) die(card.error().What());
  return fixtures::ResignDownload(card->bytes, authority());
}

void VerifyCard(benchmark::State& state) {
  const fixtures::Bytes bytes = signedFullCard(2024);
  std::size_t signatures = 0;
  for (auto _ : state) {
    auto report = verify::VerifyCard(bytes, trust());
    if (!report || !report->Authentic()) {
      if (report) {
        for (const auto& g : report->generations) {
          for (const auto& r : g.reasons) std::fprintf(stderr, "verify_bench: gen %d %s: %s\n", g.generation, g.verdict.c_str(), r.c_str());
        }
      }
      state.SkipWithError("the re-signed card is not authentic");
      break;
    }
    signatures = report->generations[0].verified.size() + report->generations[1].verified.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["signatures"] = static_cast<double>(signatures);
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(VerifyCard)->Unit(benchmark::kMicrosecond);

constexpr int kFiles = 40;

const std::vector<fixtures::Bytes>& batch() {
  static const std::vector<fixtures::Bytes> files = [] {
    std::vector<fixtures::Bytes> out;
    for (int i = 0; i < kFiles; ++i) out.push_back(signedFullCard(7000 + static_cast<std::uint64_t>(i)));
    return out;
  }();
  return files;
}

// One file after another, each in a transaction of its own.
void importAlone(const db::DB& handle, const std::vector<fixtures::Bytes>& files, bool verified) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = "C_" + std::to_string(i) + ".ddd";
    auto r = verified ? importer::importCheckedCard(handle, name, files[i], trust())
                      : importer::importCard(handle, name, files[i], ddd::DecodeCard);
    if (!r) die(r.error().What());
    if (verified && r->Authenticity != "authentic") die("a re-signed card is not authentic");
  }
}

// All files at once, as `kestrova import` of a folder.
void importBulk(const db::DB& handle, const std::vector<fixtures::Bytes>& files, bool verified) {
  std::vector<importer::FileSource> sources;
  for (std::size_t i = 0; i < files.size(); ++i) {
    sources.push_back({"C_" + std::to_string(i) + ".ddd",
                       [&files, i] { return base::Result<std::vector<std::uint8_t>>(files[i]); }});
  }
  importer::FilesOptions options;
  if (verified) {
    options.decodeVerified = [](std::span<const std::uint8_t> d) { return ddd::ParseAndVerifyCard(d, trust()); };
  } else {
    options.decode = ddd::DecodeCard;
  }
  auto finished = importer::ImportFiles(handle, sources, [&](std::size_t, const base::Result<db::ImportResult>& r) {
    if (!r) die(r.error().What());
    if (verified && r->Authenticity != "authentic") die("a re-signed card is not authentic");
  }, options);
  if (!finished) die(finished.error().What());
}

void ImportFiles(benchmark::State& state) {
  const bool verified = state.range(0) != 0;
  const bool bulk = state.range(1) != 0;
  const auto& files = batch();
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("kestrova-vbench-" + std::to_string(rd()));
  fs::create_directories(dir);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto handle = db::openAt((dir / ("r" + std::to_string(round++) + ".db")).string());
    if (!handle) die(handle.error().What());
    state.ResumeTiming();
    if (bulk) {
      importBulk(*handle, files, verified);
    } else {
      importAlone(*handle, files, verified);
    }
    state.PauseTiming();
    (void)handle->Close();
    state.ResumeTiming();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(ImportFiles)
    ->ArgNames({"verified", "bulk"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
