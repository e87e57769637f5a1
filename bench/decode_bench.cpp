// Decode throughput: ParseCard on full-size generated cards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>

#include "ddd/parser.hpp"
#include "fixtures/sample.hpp"

namespace {

// A full card of the generation: a year of activity in a full activity
// buffer, every ring of its generation in use.
const fixtures::SampleCard& fullCard(fixtures::Generation g) {
  static std::map<fixtures::Generation, fixtures::SampleCard> cards;
  auto it = cards.find(g);
  if (it == cards.end()) {
    fixtures::SampleOptions o;
    o.generation = g;
    o.days = 365;
    o.seed = 2024;
    auto card = fixtures::GenerateSample(o);
    if (!card) {
      std::fprintf(stderr, "decode_bench: %s\n", card.error().What().c_str());
      std::abort();
    }
    it = cards.emplace(g, std::move(*card)).first;
  }
  return it->second;
}

void ParseCard(benchmark::State& state, fixtures::Generation g) {
  const fixtures::SampleCard& card = fullCard(g);
  std::span<const std::uint8_t> bytes(card.bytes);
  for (auto _ : state) {
    auto parsed = ddd::ParseCard(bytes);
    if (!parsed || !parsed->DecodeErrors.empty()) {
      state.SkipWithError("the generated card did not decode cleanly");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["days"] = static_cast<double>(card.gen1.activity.size());
}

BENCHMARK_CAPTURE(ParseCard, gen1_full_year, fixtures::Generation::kGen1);
BENCHMARK_CAPTURE(ParseCard, gen2v2_full_year, fixtures::Generation::kGen2v2);

}  // namespace
