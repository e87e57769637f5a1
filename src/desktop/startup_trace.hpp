// Where the window's start spends its time (KESTROVA_TRACE=startup):
// one line on standard error per stage,
//   startup: {"stage":"gtk ready","ms":41.0}
// with the milliseconds since the process was launched (the kernel's start
// time of the process, to its clock tick, so the exec of `kestrova` into the
// window program counts). The page's own stages (document received, main
// script run, first frame, drivers drawn) come from kWatchScript, which the
// window injects only while tracing, and are put on the same clock.
#pragma once

#include <string>
#include <string_view>

namespace desktop::startup {

// Whether the stages are traced at all (read once).
bool Enabled();

// Writes the stage with the time since launch; `detail` is added when given.
void Mark(std::string_view stage, std::string_view detail = {});

// The page's report (kWatchScript's message): its stages, each as the time
// since launch, and then "table drawn".
void PageReport(const std::string& json);

// The name of the script message handler kWatchScript posts to.
inline constexpr const char* kHandler = "kestrovaStartup";

// Runs in the page before its scripts: notes the first frame, then looks once
// a frame for the drivers' table (a row of it, or the empty database's
// prompt) and reports after the frame that shows it, with the navigation's
// and the main script's times.
inline constexpr const char* kWatchScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrovaStartup;
  if (!handler) return;
  const marks = {};
  requestAnimationFrame(() => { marks["first frame"] = performance.now(); });
  const drawn = () =>
    document.querySelector("main tbody tr") !== null ||
    [...document.querySelectorAll("main h2")].some((h) => h.textContent === "No drivers yet");
  const report = () => {
    marks["table drawn"] = performance.now();
    const nav = performance.getEntriesByType("navigation")[0];
    const stages = [];
    if (nav) {
      stages.push(["document requested", nav.requestStart], ["document received", nav.responseEnd],
                  ["document parsed", nav.domInteractive], ["content loaded", nav.domContentLoadedEventEnd]);
    }
    for (const r of performance.getEntriesByType("resource")) {
      stages.push(["fetched " + new URL(r.name).pathname, r.responseEnd]);
    }
    for (const m of performance.getEntriesByType("mark")) stages.push([m.name, m.startTime]);
    for (const p of performance.getEntriesByType("paint")) stages.push([p.name, p.startTime]);
    stages.push(["first frame", marks["first frame"]], ["table found", marks["table found"]],
                ["table drawn", marks["table drawn"]]);
    handler.postMessage(JSON.stringify({ origin: performance.timeOrigin, stages: stages.filter((s) => s[1] > 0) }));
  };
  const look = () => {
    if (!drawn()) return requestAnimationFrame(look);
    marks["table found"] = performance.now();
    setTimeout(report, 0);
  };
  requestAnimationFrame(look);
})();)JS";

}  // namespace desktop::startup
