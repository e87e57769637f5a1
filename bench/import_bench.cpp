// Import throughput and the latency of the driver page's reads.
//
// ImportFiles: 200 distinct full-size generated cards (a year of activity,
// every ring of their generation in use, generations taking turns) imported
// into a fresh database; files_per_s is the figure.
//
// Driver reads: a driver with five years of daily records (five downloads a
// year apart), then GetDailyRecords alone and the nine reads the driver page
// makes at once (profile and eight lists), taken to one of three depths:
//   depth:2  the figure that counts: each read called by name through a bridge
//            registry, as the shells call it, up to the ASCII-only JSON text
//            they send to the page;
//   depth:1  for comparison, the records written as UTF-8 JSON text (the
//            text `kestrova import --json` prints), without the registry;
//   depth:0  for comparison, the records only read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/bridge.hpp"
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

// How far a read is taken: the records only, their UTF-8 JSON text, or the
// JSON text the bridge sends (the page's real path).
enum Depth { kRecords = 0, kUtf8Text = 1, kBridgeText = 2 };

// The nine reads bound as the application binds them, on the bench's store.
bridge::Registry driverPageRegistry(const db::DB& h) {
  bridge::Registry r;
  using Text = std::string;
  r.Bind<Text>("GetDriverProfile", [&h](Text card) { return db::GetDriverProfile(h, card); });
  r.Bind<Text>("GetDailyRecords", [&h](Text card) { return db::GetDailyRecords(h, card); });
  r.Bind<Text>("GetPlaceRecords", [&h](Text card) { return db::GetPlaceRecords(h, card); });
  r.Bind<Text>("GetGnssPoints", [&h](Text card) { return db::GetGnssPoints(h, card); });
  r.Bind<Text>("GetEventsAndFaults", [&h](Text card) { return db::GetEventsAndFaults(h, card); });
  r.Bind<Text>("GetDriverVehicles", [&h](Text card) { return db::GetDriverVehicles(h, card); });
  r.Bind<Text>("GetBorderCrossings", [&h](Text card) { return db::GetBorderCrossings(h, card); });
  r.Bind<Text>("GetLoadUnloadOps", [&h](Text card) { return db::GetLoadUnloadOps(h, card); });
  r.Bind<Text>("GetLoadTypeEntries", [&h](Text card) { return db::GetLoadTypeEntries(h, card); });
  return r;
}

// One read taken to depth 0 or 1; adds the JSON text's length to `bytes`.
template <class T>
bool take(Depth depth, std::size_t& bytes, const base::Result<T>& r) {
  if (!r) return false;
  if (depth == kRecords) {
    benchmark::DoNotOptimize(*r);
    return true;
  }
  std::string text = db::ToJsonText(*r, base::JsonCharset::Utf8);
  bytes += text.size();
  benchmark::DoNotOptimize(text);
  return true;
}

bool directReads(Depth depth, std::size_t& bytes, const db::DB& h, const std::string& card) {
  return take(depth, bytes, db::GetDriverProfile(h, card)) && take(depth, bytes, db::GetDailyRecords(h, card)) &&
         take(depth, bytes, db::GetPlaceRecords(h, card)) && take(depth, bytes, db::GetGnssPoints(h, card)) &&
         take(depth, bytes, db::GetEventsAndFaults(h, card)) && take(depth, bytes, db::GetDriverVehicles(h, card)) &&
         take(depth, bytes, db::GetBorderCrossings(h, card)) && take(depth, bytes, db::GetLoadUnloadOps(h, card)) &&
         take(depth, bytes, db::GetLoadTypeEntries(h, card));
}

// Every method of `r` called with `args`, as the shells call them.
bool bridgeReads(const bridge::Registry& r, const std::vector<std::string>& methods, const bridge::Json& args,
                 std::size_t& bytes) {
  for (const auto& method : methods) {
    auto text = r.Reply(method, args);
    if (!text) return false;
    bytes += text->size();
    benchmark::DoNotOptimize(*text);
  }
  return true;
}

// The nine reads the driver page makes when it opens.
void DriverPageReads(benchmark::State& state) {
  auto& f = fiveYears();
  const auto depth = static_cast<Depth>(state.range(0));
  const bridge::Registry registry = driverPageRegistry(f.handle);
  const std::vector<std::string> methods = registry.Names();
  const bridge::Json args = bridge::Json::array({f.cardNumber});
  std::size_t jsonBytes = 0;
  for (auto _ : state) {
    std::size_t json = 0;
    bool ok = depth == kBridgeText ? bridgeReads(registry, methods, args, json)
                                   : directReads(depth, json, f.handle, f.cardNumber);
    if (!ok) {
      state.SkipWithError("a driver read failed");
      return;
    }
    jsonBytes = json;
  }
  state.counters["days"] = static_cast<double>(f.days);
  if (depth != kRecords) state.counters["json_kb"] = static_cast<double>(jsonBytes) / 1024.0;
}
BENCHMARK(DriverPageReads)->ArgName("depth")->Arg(kBridgeText)->Arg(kUtf8Text)->Arg(kRecords)
    ->Unit(benchmark::kMillisecond);

}  // namespace
