/*
 * Locates a helper executable relative to the running binary and replaces the current process
 * image with it. HandOverTo takes the path from InternalProgram and passes it to ExecProgram; a
 * successful execv never comes back, so every return from HandOverTo is a failure and yields 1.
 */
#include "cli/programs.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace cli {

namespace fs = std::filesystem;

std::string InternalProgram(std::string_view name) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  // Order matters: a copy next to the binary wins over one under libexec.
  for (const fs::path& candidate : {dir / name, dir / KESTROVA_LIBEXEC_FROM_BINDIR / name}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string ExecProgram(const std::string& program, const std::vector<std::string>& args) {
  // execv wants pointers to non-const char, so the arguments are copied into strings owned here.
  // Neither `copy` nor `zero` may change once their pointers are in argv.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  std::string zero = program;
  argv.push_back(zero.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return std::strerror(errno);
}

int HandOverTo(std::string_view name, const std::vector<std::string>& args) {
  std::string program = InternalProgram(name);
  if (program.empty()) {
    // A string_view need not end in a null byte, hence the explicit length.
    std::fprintf(stderr, "kestrova: cannot start %.*s: not found beside kestrova nor under libexec\n",
                 static_cast<int>(name.size()), name.data());
    return 1;
  }
  std::string why = ExecProgram(program, args);
  std::fprintf(stderr, "kestrova: cannot start %s: %s\n", program.c_str(), why.c_str());
  return 1;
}

}  // namespace cli
