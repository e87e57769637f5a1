// Vehicle-unit downloads in process: reading a 90-day download of generation
// 1 and of generation 2 version 2 (each with a day of detailed speed), with
// and without the signature check, and the check alone. Read throughput is
// to be at least the card decoder's (decode_bench) per MB; the check of a
// 90-day download within 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>

#include "ddd/verify/vu_verifier.hpp"
#include "ddd/vu/parse.hpp"
#include "ddd/vu/reader.hpp"
#include "fixtures/test_ca.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

using fixtures::VuGeneration;

// Built on first use and then shared: `download` signs with this authority and `trust` holds its
// roots, so the signatures chain to a root the verifier knows.
const fixtures::TestAuthority& authority() {
  static const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
  return ca;
}

const verify::TrustStore& trust() {
  static const verify::TrustStore store = [] {
    verify::TrustStore s = verify::BuiltInTrustStore();
    // Both roots are needed because the benchmarks cover both generations; a refused root ends the
    // program here rather than surfacing later as a failed verdict.
    if (!s.Add(authority().gen1Root) || !s.Add(authority().gen2Root)) std::abort();
    return s;
  }();
  return store;
}

// 90 days and 24 hours of detailed speed, signed by the test authority.
const fixtures::Bytes& download(VuGeneration g) {
  // The library may call a benchmark function several times while it settles the iteration count,
  // so each generation's file is built once and kept. References into a std::map survive later
  // insertions, so spans over one generation's bytes stay valid when the other is added.
  static std::map<VuGeneration, fixtures::Bytes> files;
  auto it = files.find(g);
  if (it == files.end()) {
    const auto& ca = authority();
    // Any generation other than Gen1 gets the generation-2 certificates and key.
    const fixtures::VuSigner signer = g == VuGeneration::Gen1
                                          ? fixtures::VuSigner{ca.gen1CaCert, ca.gen1CardCert, ca.Signer(1)}
                                          : fixtures::VuSigner{ca.gen2CaCert, ca.gen2CardSignCert, ca.Signer(2)};
    fixtures::VuSampleOptions o;
    o.generation = g;
    o.days = 90;
    // 24 hours × 60 = 1440, one block per minute.
    o.speedBlocks = 1440;
    it = files.emplace(g, fixtures::MakeVuSample(o, &signer).File()).first;
  }
  return it->second;
}

// Call this after the timing loop, when the iteration count is final: 10 iterations over 2048
// bytes give 20480 bytes processed and a file_kb of 2.
void setCounters(benchmark::State& state, std::span<const std::uint8_t> bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
}

void ReadVehicleUnit(benchmark::State& state, VuGeneration g) {
  std::span<const std::uint8_t> bytes(download(g));
  for (auto _ : state) {
    auto read = ddd::vu::ReadVehicleUnit(bytes);
    // A read can succeed with some blocks left unread, so the counts must match too; otherwise a
    // partial read would pass as a fast one.
    if (!read || read->download.BlocksRead() != read->download.Blocks.size()) {
      state.SkipWithError("the generated download did not read cleanly");
      // SkipWithError does not leave a range-based loop by itself.
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  setCounters(state, bytes);
}

void ParseVehicleUnit(benchmark::State& state, VuGeneration g) {
  std::span<const std::uint8_t> bytes(download(g));
  for (auto _ : state) {
    // Takes the raw bytes, so each iteration pays for reading as well as for the signature check.
    auto parsed = ddd::vu::ParseVehicleUnit(bytes, trust());
    if (!parsed || parsed->Verdict != "authentic") {
      state.SkipWithError("the generated download did not verify");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  setCounters(state, bytes);
}

void VerifyVehicleUnit(benchmark::State& state, VuGeneration g) {
  std::span<const std::uint8_t> bytes(download(g));
  // Read once outside the loop, so that only the check is timed.
  auto read = ddd::vu::ReadVehicleUnit(bytes);
  if (!read) std::abort();
  for (auto _ : state) {
    auto report = verify::VerifyVehicleUnit(*read, trust());
    if (!report.Authentic()) {
      state.SkipWithError("the generated download did not verify");
      break;
    }
    benchmark::DoNotOptimize(report);
  }
  // Reports the block count instead of byte throughput, since the loop starts from an already read
  // download.
  state.counters["blocks"] = static_cast<double>(read->download.Blocks.size());
}

BENCHMARK_CAPTURE(ReadVehicleUnit, gen1_90_days, VuGeneration::Gen1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadVehicleUnit, gen2v2_90_days, VuGeneration::Gen2v2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseVehicleUnit, gen1_90_days, VuGeneration::Gen1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseVehicleUnit, gen2v2_90_days, VuGeneration::Gen2v2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VerifyVehicleUnit, gen1_90_days, VuGeneration::Gen1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VerifyVehicleUnit, gen2v2_90_days, VuGeneration::Gen2v2)->Unit(benchmark::kMillisecond);

}  // namespace
