// The window's start: `kestrova` launched on the display given in DISPLAY,
// timed from the launch to the frame that shows the drivers' table (its first
// rows, or the empty database's prompt), five times with each configuration
// folder, alternately; prints the medians and the median time of each stage
// of the start as the window traces it (KESTROVA_TRACE=startup).
// scripts/bench-window sets up the display, the session bus and the folders:
//   KESTROVA_BIN            the program
//   KESTROVA_BENCH_CONFIGS  "name=folder" pairs separated by ":", each folder
//                           copied afresh for every launch
// The cache and data folders are the bench's own and kept from one launch to
// the next, as a user's are: one launch before the timed ones fills them.
//   KESTROVA_BENCH_WORK     a scratch folder
//   KESTROVA_BENCH_RUNS     launches per configuration (5)
//   KESTROVA_BENCH_COMPARE  another build's `kestrova`, to compare with: its
//                           launches alternate with KESTROVA_BIN's
import { spawn } from "node:child_process";
import { cpSync, mkdirSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";

const programs = [{ name: "", bin: process.env.KESTROVA_BIN }];
if (process.env.KESTROVA_BENCH_COMPARE) {
  programs[0].name = "this build, ";
  programs.push({ name: "compared, ", bin: process.env.KESTROVA_BENCH_COMPARE });
}
const work = process.env.KESTROVA_BENCH_WORK;
const runs = Number(process.env.KESTROVA_BENCH_RUNS ?? 5);
const configs = process.env.KESTROVA_BENCH_CONFIGS.split(":").flatMap((pair) => {
  const at = pair.indexOf("=");
  return programs.map((p) => ({ name: p.name + pair.slice(0, at), folder: pair.slice(at + 1), bin: p.bin }));
});

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// One launch with a fresh copy of `folder` as its configuration: the times
// from the launch to the drawn table, as seen here and as the window traced
// it, and the traced stages.
function launch(bin, folder, n) {
  const config = join(work, `config-${n}`);
  for (const d of [config, join(work, "cache"), join(work, "data"), join(work, "run")]) {
    mkdirSync(d, { recursive: true, mode: 0o700 });
  }
  cpSync(folder, config, { recursive: true });
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: join(work, "cache"),
    XDG_DATA_HOME: join(work, "data"),
    XDG_RUNTIME_DIR: join(work, "run"),
    KESTROVA_TRACE: "startup",
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
  };
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(bin, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    const stages = new Map();
    let seen;
    let rest = "";
    let log = "";
    const timer = setTimeout(() => finish(new Error("the drivers' table was not drawn within 60 s")), 60000);
    function finish(err) {
      clearTimeout(timer);
      child.stderr.removeAllListeners("data");
      child.once("exit", () => {
        rmSync(config, { recursive: true, force: true });
        if (err) reject(new Error(`${err.message}\n--- window log ---\n${log}`));
        else resolve({ seen, traced: stages.get("table drawn"), stages });
      });
      child.kill("SIGTERM");
    }
    child.on("error", (err) => finish(err));
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      const now = performance.now();
      log += chunk;
      const lines = (rest + chunk).split("\n");
      rest = lines.pop();
      for (const line of lines) {
        if (!line.startsWith("startup: ")) continue;
        const s = JSON.parse(line.slice("startup: ".length));
        const name = s.detail ? `${s.stage} ${s.detail}` : s.stage;
        if (!stages.has(name)) stages.set(name, s.ms);
        if (s.stage === "table drawn") {
          seen = now - started;
          finish();
        }
      }
    });
  });
}

const results = new Map(configs.map((c) => [c.name, []]));
await launch(configs[0].bin, configs[0].folder, 0);
let n = 1;
for (let round = 0; round < runs; round++) {
  for (const c of configs) results.get(c.name).push(await launch(c.bin, c.folder, n++));
}

const load = loadavg().map((x) => x.toFixed(2)).join(" ");
console.log(`window start-up, launch to the drivers' table drawn (median of ${runs}; load average ${load})`);
for (const c of configs) {
  const r = results.get(c.name);
  const seen = r.map((x) => x.seen);
  console.log(
    `  ${c.name.padEnd(programs.length > 1 ? 28 : 16)} ${median(seen).toFixed(0).padStart(6)} ms` +
      `   (runs ${seen.map((x) => x.toFixed(0)).join(", ")}; traced ${median(r.map((x) => x.traced)).toFixed(0)} ms)`,
  );
}
// Each stage's median time since the launch, in the order of the first
// configuration's medians.
const names = new Set();
for (const r of results.values()) for (const x of r) for (const k of x.stages.keys()) names.add(k);
const medianOf = (name, r) => {
  const xs = r.map((x) => x.stages.get(name)).filter((v) => v !== undefined);
  return xs.length ? median(xs) : undefined;
};
const first = results.get(configs[0].name);
const order = [...names].sort((a, b) => (medianOf(a, first) ?? Infinity) - (medianOf(b, first) ?? Infinity));
console.log(`  stages, ms since launch: ${configs.map((c) => c.name).join(" | ")}`);
for (const name of order) {
  const cells = configs.map((c) => {
    const m = medianOf(name, results.get(c.name));
    return (m === undefined ? "-" : m.toFixed(0)).padStart(7);
  });
  console.log(`    ${cells.join(" ")}  ${name}`);
}
