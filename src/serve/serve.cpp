#include "serve/serve.hpp"

#include <glib-unix.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/bridge.hpp"
#include "base/log.hpp"

namespace serve {

bool TraceOpened() {
  const char* v = std::getenv("KESTROVA_TRACE");
  return v != nullptr && (std::string_view(v) == "1" || std::string_view(v) == "print");
}

bool TraceStartup() {
  const char* v = std::getenv("KESTROVA_TRACE");
  return v != nullptr && std::string_view(v) == "startup";
}

bool ProbePrint() {
  const char* v = std::getenv("KESTROVA_TRACE");
  return v != nullptr && std::string_view(v) == "print";
}

void TraceLine(std::string_view what, const nlohmann::ordered_json& value) {
  std::string line = fmt::format("{}: {}\n", what, bridge::Dump(value));
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void HttpShell::EmitEvent(std::string_view name, const nlohmann::ordered_json& args) {
  if (TraceOpened()) TraceLine(fmt::format("event {}", name), args);
  server_.Emit(name, args);
}

void HttpShell::ShowErrorDialog(std::string_view title, std::string_view message) {
  std::string text = fmt::format("{}\n{}\n", title, message);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void HttpShell::Quit() { lock_.Quit(); }

namespace {

gboolean onSignal(gpointer lock) {
  static_cast<instance::SingleInstance*>(lock)->Quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void StopOnSignals(instance::SingleInstance& lock) {
  g_unix_signal_add(SIGINT, onSignal, &lock);
  g_unix_signal_add(SIGTERM, onSignal, &lock);
}

int Main(int port) {
  instance::SingleInstance lock;
  std::string why;
  switch (lock.Register(&why)) {
    case instance::Role::Remote:
      std::fputs("Error: Kestrova is already running for this user\n", stderr);
      return 1;
    case instance::Role::Alone:
      base::Logf("single-instance lock unavailable ({}); serving without it", why);
      break;
    case instance::Role::Primary:
      break;
  }

  auto app = app::NewApp();
  bridge::Registry registry = bridge::ForApp(*app);
  Server server(registry);
  auto shell = std::make_shared<HttpShell>(server, lock);

  // The database first: a server that cannot open it never listens, and
  // ends here with the failure reported on standard error.
  app->startup(shell);
  if (!app->store()) {
    app->shutdown(shell);
    return 1;
  }

  // Each waiting connection holds a descriptor: as many as the system lets
  // this process have.
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);  // the old limit still serves
  }
  if (auto started = server.Start(port); !started) {
    std::fprintf(stderr, "Error: %s\n", started.error().What().c_str());
    app->shutdown(shell);
    return 1;
  }

  // Before the address is out, so a stop asked for as soon as it is seen
  // still ends the server cleanly.
  StopOnSignals(lock);

  std::printf("Kestrova is serving on %s\n", server.URL().c_str());
  std::fflush(stdout);

  instance::Callbacks routes;
  routes.secondLaunch = [&](std::vector<std::string> args) {
    auto paths = instance::filterDDDPaths(args);
    if (TraceOpened()) TraceLine("opened", nlohmann::ordered_json(paths));
    app->handleOpenedFiles(std::move(paths));
  };
  routes.openFile = [&](std::string path) {
    if (TraceOpened()) TraceLine("opened", nlohmann::ordered_json::array({path}));
    app->handleOpenedFiles({std::move(path)});
  };
  lock.Run(std::move(routes));

  server.Stop();
  app->shutdown(shell);
  return 0;
}

}  // namespace serve
