// `kestrova serve`: the application with the loopback HTTP shell instead of
// the window.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/shell.hpp"
#include "serve/instance.hpp"
#include "serve/server.hpp"

namespace serve {

// The application's context under `serve`: events go to the browser's event
// streams; there is no dialog to show, so a start-up failure is written to
// standard error; printing is the browser's own (the page calls
// window.print()).
class HttpShell : public app::Shell {
 public:
  HttpShell(Server& server, instance::SingleInstance& lock) : server_(server), lock_(lock) {}
  void EmitEvent(std::string_view name, const nlohmann::ordered_json& args) override;
  void ShowErrorDialog(std::string_view title, std::string_view message) override;
  void Quit() override;
  void PrintWindow() override {}

 private:
  Server& server_;
  instance::SingleInstance& lock_;
};

// SIGINT and SIGTERM end the lock's main loop (and so the application)
// cleanly.
void StopOnSignals(instance::SingleInstance& lock);

// Runs `kestrova serve --port N` until SIGINT or SIGTERM; the exit status.
int Main(int port);

// Diagnostics for the shells' tests: with KESTROVA_TRACE=1 in the
// environment, the shells write to standard error "opened: [paths]" for every
// handover to handleOpenedFiles and "event NAME: [args]" for every event sent
// to the page; the window also reports whether the event reached the page and
// asks the page, once it has loaded, to call a few methods through its bridge
// ("page probe: {...}"). KESTROVA_TRACE=print does the same and has the page
// call PrintWindow as well. KESTROVA_TRACE=startup, instead, has the window
// write "startup: {...}" at each stage of its start, from the process's
// launch to the drivers' table drawn in the page (desktop/startup_trace.hpp).
bool TraceOpened();
bool TraceStartup();
bool ProbePrint();
void TraceLine(std::string_view what, const nlohmann::ordered_json& value);

}  // namespace serve
