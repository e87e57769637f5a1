// What a command costs as a whole process: CPU time (user + system) and peak
// memory of `kestrova --version` and of `kestrova decode` of a full
// generation-2 card, measured on the child process itself. The peak is read
// from the child's own accounting as it exits (so the copy of this program
// that a fork makes does not count).
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "fixtures/sample.hpp"

namespace {

struct Usage {
  double cpuMs = 0;
  double peakMB = 0;
  bool ok = false;
};

// VmHWM of a stopped process, in MB.
double peakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Runs `args` with standard output to /dev/null; stops it as it exits to
// read its peak memory.
Usage run(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Usage u;
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid || !WIFSTOPPED(status)) return u;  // stopped at exec
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (::wait4(pid, &status, 0, &ru) != pid) return u;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = 0;
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      u.peakMB = peakOf(pid);
    } else {
      signal = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, signal);
  }
  auto ms = [](timeval t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  u.cpuMs = ms(ru.ru_utime) + ms(ru.ru_stime);
  u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return u;
}

void measure(benchmark::State& state, const std::vector<std::string>& args) {
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Usage u = run(args);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!u.ok) {
      state.SkipWithError("the command failed");
      return;
    }
    cpu += u.cpuMs;
    peak = std::max(peak, u.peakMB);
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
    std::string p = (std::filesystem::temp_directory_path() / ("startup_bench_" + std::to_string(::getpid())) /
                     card->fileName)
                        .string();
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(card->bytes.data()),
                                               static_cast<std::streamsize>(card->bytes.size()));
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(gen2Card()).parent_path()); });
    return p;
  }();
  return path;
}

void Version(benchmark::State& state) { measure(state, {KESTROVA_PROGRAM, "--version"}); }

void DecodeGen2(benchmark::State& state) {
  const std::string& card = gen2Card();
  state.counters["card_KB"] = static_cast<double>(std::filesystem::file_size(card)) / 1024.0;
  measure(state, {KESTROVA_PROGRAM, "decode", card});
}

BENCHMARK(Version)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeGen2)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
