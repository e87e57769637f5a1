// Import throughput and the latency of the driver page's reads.
//
// ImportFiles: 200 distinct full-size generated cards (a year of activity,
// every ring of their generation in use, generations taking turns) imported
// into a fresh database; files_per_s is the figure.
//
// Driver reads: a driver with five years of daily records (five downloads a
// year apart), then GetDailyRecords alone and the nine reads the driver page
// makes at once (profile and eight lists), each turned into its JSON text
// (depth:2, the figure that counts), and for comparison only into JSON
// values (depth:1) or only read (depth:0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures/sample.hpp"
#include "store/db.hpp"
#include "store/importer.hpp"
#include "store/queries.hpp"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "import_bench: %s\n", what.c_str());
  std::abort();
}

// A folder of its own under the system's temporary folder.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kestrova-bench-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

db::DB openFresh(const TempDir& dir, const std::string& name) {
  auto handle = db::openAt((dir.path() / name).string());
  if (!handle) die(handle.error().What());
  return *handle;
}

constexpr int kFiles = 200;

const std::vector<fixtures::SampleCard>& batch() {
  static const std::vector<fixtures::SampleCard> cards = [] {
    std::vector<fixtures::SampleCard> out;
    const fixtures::Generation gens[] = {fixtures::Generation::kGen1, fixtures::Generation::kGen2,
                                         fixtures::Generation::kGen2v2};
    for (int i = 0; i < kFiles; ++i) {
      fixtures::SampleOptions o;
      o.generation = gens[i % 3];
      o.days = 365;
      o.seed = 5000 + static_cast<std::uint64_t>(i);
      auto card = fixtures::GenerateSample(o);
      if (!card) die(card.error().What());
      out.push_back(std::move(*card));
    }
    return out;
  }();
  return cards;
}

void ImportFiles(benchmark::State& state) {
  const auto& cards = batch();
  std::int64_t rows = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    db::DB handle = openFresh(dir, "tacho.db");
    state.ResumeTiming();
    for (const auto& card : cards) {
      auto r = importer::ImportCard(handle, card.fileName, card.bytes);
      if (!r || r->AlreadyImported) {
        state.SkipWithError(r ? "a card counted as imported before" : r.error().What().c_str());
        return;
      }
      for (const auto& [key, n] : r->Counts) rows += n;
      bytes += static_cast<std::int64_t>(card.bytes.size());
    }
    state.PauseTiming();
    (void)handle.Close();
    state.ResumeTiming();
  }
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFiles), benchmark::Counter::kIsRate);
  state.counters["rows_per_file"] = static_cast<double>(rows) / static_cast<double>(state.iterations() * kFiles);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(ImportFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- a driver with five years of records ------------------------------------------

struct FiveYears {
  TempDir dir;
  db::DB handle;
  std::string cardNumber;
  std::int64_t days = 0;
};

FiveYears& fiveYears() {
  static FiveYears* f = [] {
    auto* out = new FiveYears;
    out->handle = openFresh(out->dir, "tacho.db");
    const auto last = std::chrono::floor<std::chrono::days>(std::chrono::sys_days{
        std::chrono::year{2025} / std::chrono::March / 31});
    for (int i = 0; i < 5; ++i) {
      fixtures::SampleOptions o;
      o.generation = fixtures::Generation::kGen2v2;
      o.days = 366;
      o.seed = 77;  // the same driver in every download
      o.cardNumber = "D000000000BENCH1";
      o.lastDay = last - std::chrono::days(365 * (4 - i));
      auto card = fixtures::GenerateSample(o);
      if (!card) die(card.error().What());
      auto r = importer::ImportCard(out->handle, card->fileName, card->bytes);
      if (!r) die(r.error().What());
      out->cardNumber = r->DriverCardNumber;
    }
    auto days = db::GetDailyRecords(out->handle, out->cardNumber);
    if (!days) die(days.error().What());
    out->days = static_cast<std::int64_t>(days->size());
    return out;
  }();
  return *f;
}

void GetDailyRecords(benchmark::State& state) {
  auto& f = fiveYears();
  for (auto _ : state) {
    auto days = db::GetDailyRecords(f.handle, f.cardNumber);
    if (!days) {
      state.SkipWithError(days.error().What().c_str());
      return;
    }
    benchmark::DoNotOptimize(days);
  }
  state.counters["days"] = static_cast<double>(f.days);
}
BENCHMARK(GetDailyRecords)->Unit(benchmark::kMillisecond);

// How far a read is taken: the records only, their JSON values, or the JSON
// text the bridge sends (the page's real path).
enum Depth { kRecords = 0, kJsonValues = 1, kJsonText = 2 };

// One read taken to `depth`; adds the JSON text's length to `bytes`.
template <class T>
bool take(Depth depth, std::size_t& bytes, const base::Result<T>& r) {
  if (!r) return false;
  if (depth == kRecords) {
    benchmark::DoNotOptimize(*r);
    return true;
  }
  db::Json json = db::ToJson(*r);
  if (depth == kJsonText) {
    std::string text = db::Dump(json);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  benchmark::DoNotOptimize(json);
  return true;
}

// The nine reads the driver page makes when it opens.
void DriverPageReads(benchmark::State& state) {
  auto& f = fiveYears();
  const std::string& card = f.cardNumber;
  const auto depth = static_cast<Depth>(state.range(0));
  std::size_t jsonBytes = 0;
  for (auto _ : state) {
    std::size_t json = 0;
    bool ok = take(depth, json, db::GetDriverProfile(f.handle, card)) &&
              take(depth, json, db::GetDailyRecords(f.handle, card)) &&
              take(depth, json, db::GetPlaceRecords(f.handle, card)) &&
              take(depth, json, db::GetGnssPoints(f.handle, card)) &&
              take(depth, json, db::GetEventsAndFaults(f.handle, card)) &&
              take(depth, json, db::GetDriverVehicles(f.handle, card)) &&
              take(depth, json, db::GetBorderCrossings(f.handle, card)) &&
              take(depth, json, db::GetLoadUnloadOps(f.handle, card)) &&
              take(depth, json, db::GetLoadTypeEntries(f.handle, card));
    if (!ok) {
      state.SkipWithError("a driver read failed");
      return;
    }
    jsonBytes = json;
  }
  state.counters["days"] = static_cast<double>(f.days);
  if (depth == kJsonText) state.counters["json_kb"] = static_cast<double>(jsonBytes) / 1024.0;
}
BENCHMARK(DriverPageReads)->ArgName("depth")->Arg(kJsonText)->Arg(kJsonValues)->Arg(kRecords)
    ->Unit(benchmark::kMillisecond);

}  // namespace
