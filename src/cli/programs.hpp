// The programs `kestrova` hands a command over to: the window
// (kestrova-window) and the application core with its loopback server
// (kestrova-serve). They are built beside `kestrova` and installed under
// libexec; keeping their libraries (the window toolkit, the HTTP server,
// GIO) out of `kestrova` is what lets `decode`, `import` and `--version`
// start in a few milliseconds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The path of internal program `name`: beside this binary in the build tree,
// under libexec once installed. Empty when there is none.
std::string InternalProgram(std::string_view name);

// Replaces this process with `program` run with `args`, so its id, signals
// and exit status stay this launch's. Returns only when that fails, with the
// reason.
std::string ExecProgram(const std::string& program, const std::vector<std::string>& args);

// Runs internal program `name` in place of this process; when it cannot be
// started, says so on standard error and gives exit status 1.
int HandOverTo(std::string_view name, const std::vector<std::string>& args);

}  // namespace cli
