// What a command costs as a whole process: CPU time (user + system) and peak
// memory of `kestrova --version` and of `kestrova decode` of a full
// generation-2 card, and of a full generation-2 version-2 card whose
// certificates chain to a root in the user's trust folder (so every signature
// is checked), measured on the child process itself. Budget: 10 ms CPU and
// 15 MB each. Also `kestrova decode` of 90-day vehicle-unit downloads of
// generation 1 and generation 2 version 2 with a day of detailed speed,
// signed by the test authority whose roots are trusted (every block's
// signature is checked). Budget: 15 ms CPU and 20 MB each. The CPU time is the child's own, started as a shell starts a
// command (spawned, so no copy of this program is made for it); the peak is
// read from the child's own accounting as it exits, in a second, traced run
// (so the copy of this program that a fork makes does not count either).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/sample.hpp"
#include "fixtures/test_ca.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

namespace fs = std::filesystem;

// Where the benchmark's files live: the cards and the configuration folders
// the children run with (never the user's own).
const fs::path& workDir() {
  static const fs::path dir = fs::temp_directory_path() / ("startup_bench_" + std::to_string(::getpid()));
  // Registered once `dir` exists, so the removal runs before `dir` is destroyed.
  [[maybe_unused]] static const bool made = [] {
    fs::create_directories(dir);
    std::atexit([] { fs::remove_all(dir); });
    return true;
  }();
  return dir;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// VmHWM of a stopped process, in MB.
double peakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// `args` as execv and posix_spawn take them.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

extern "C" char** environ;

struct Spawned {
  double cpuMs = 0;
  double wallMs = 0;
};

// `args` run as a shell runs a command, with standard output to /dev/null
// and XDG_CONFIG_HOME at `config`: its CPU time and how long it ran; empty
// when it failed.
std::optional<Spawned> spawned(const std::vector<std::string>& args, const fs::path& config) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("XDG_CONFIG_HOME=")) env.emplace_back(*e);
  }
  env.push_back("XDG_CONFIG_HOME=" + config.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv = argvOf(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return Spawned{ms(ru.ru_utime) + ms(ru.ru_stime),
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

// The peak memory (MB) of `args`, run as `spawned` runs it but stopped as it
// exits to read its own accounting; empty when it failed.
std::optional<double> tracedPeakMB(const std::vector<std::string>& args, const fs::path& config) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<char*> argv = argvOf(args);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return std::nullopt;  // stopped at exec
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  double peak = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = 0;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = peakOf(pid);
    } else {
      signal = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, signal);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return peak;
}

void measure(benchmark::State& state, const std::vector<std::string>& args,
             const fs::path& config = workDir() / "config") {
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    auto run = spawned(args, config);
    auto runPeak = tracedPeakMB(args, config);
    if (!run || !runPeak) {
      state.SkipWithError("the command failed");
      return;
    }
    state.SetIterationTime(run->wallMs / 1e3);
    cpu += run->cpuMs;
    peak = std::max(peak, *runPeak);
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["peak_MB"] = peak;
}

// A year of activity in a full activity buffer, written to a temporary file.
const std::string& gen2Card() {
  static const std::string path = [] {
    fixtures::SampleOptions o;
    o.generation = fixtures::Generation::kGen2;
    o.days = 365;
    o.seed = 2024;
    auto card = fixtures::GenerateSample(o);
    if (!card) {
      std::fprintf(stderr, "startup_bench: %s\n", card.error().What().c_str());
      std::abort();
    }
    fs::path p = workDir() / "cards" / card->fileName;
    writeFile(p, card->bytes);
    return p.string();
  }();
  return path;
}

// A full-year generation-2 version-2 card re-signed by a test authority whose
// roots are in the trust folder of configuration `signedConfig()`.
const fs::path& signedConfig() {
  static const fs::path config = workDir() / "signed-config";
  return config;
}

const std::string& signedGen2v2Card() {
  static const std::string path = [] {
    const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
    writeFile(signedConfig() / "kestrova-ui" / "trust" / "test-gen1-root.bin", ca.gen1Root);
    writeFile(signedConfig() / "kestrova-ui" / "trust" / "test-gen2-root.bin", ca.gen2Root);
    fixtures::SampleOptions o;
    o.generation = fixtures::Generation::kGen2v2;
    o.days = 365;
    o.seed = 2025;
    auto card = fixtures::GenerateSample(o);
    if (!card) {
      std::fprintf(stderr, "startup_bench: %s\n", card.error().What().c_str());
      std::abort();
    }
    fs::path p = workDir() / "signed" / card->fileName;
    writeFile(p, fixtures::ResignDownload(card->bytes, ca));
    return p.string();
  }();
  return path;
}

// A 90-day VU download of generation `g` signed by the test authority of
// `signedConfig()`'s trust folder.
std::string signedVuDownload(fixtures::VuGeneration g) {
  (void)signedGen2v2Card();  // writes the trust folder
  const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
  const fixtures::VuSigner signer = g == fixtures::VuGeneration::Gen1
                                        ? fixtures::VuSigner{ca.gen1CaCert, ca.gen1CardCert, ca.Signer(1)}
                                        : fixtures::VuSigner{ca.gen2CaCert, ca.gen2CardSignCert, ca.Signer(2)};
  fixtures::VuSampleOptions o;
  o.generation = g;
  o.days = 90;
  o.speedBlocks = 1440;
  fs::path p = workDir() / "signed" / ("M_vu_gen" + fixtures::VuGenerationName(g) + ".ddd");
  writeFile(p, fixtures::MakeVuSample(o, &signer).File());
  return p.string();
}

void DecodeVu(benchmark::State& state, fixtures::VuGeneration g) {
  const std::string file = signedVuDownload(g);
  state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
  measure(state, {KESTROVA_PROGRAM, "decode", file}, signedConfig());
}

void Version(benchmark::State& state) { measure(state, {KESTROVA_PROGRAM, "--version"}); }

void DecodeGen2(benchmark::State& state) {
  const std::string& card = gen2Card();
  state.counters["card_KB"] = static_cast<double>(std::filesystem::file_size(card)) / 1024.0;
  measure(state, {KESTROVA_PROGRAM, "decode", card});
}

void DecodeSignedGen2v2(benchmark::State& state) {
  const std::string& card = signedGen2v2Card();
  state.counters["card_KB"] = static_cast<double>(std::filesystem::file_size(card)) / 1024.0;
  measure(state, {KESTROVA_PROGRAM, "decode", card}, signedConfig());
}

BENCHMARK(Version)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeGen2)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSignedGen2v2)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVu, gen1_90_days, fixtures::VuGeneration::Gen1)
    ->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVu, gen2v2_90_days, fixtures::VuGeneration::Gen2v2)
    ->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
