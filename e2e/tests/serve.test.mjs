// The page in a real browser against `kestrova serve`: the token address
// sets the session cookie, the page loads, its bound API answers (a whole
// import included) and an event from a second launch reaches it.
//
// scripts/test-e2e starts the server and passes: KESTROVA_URL (the printed
// address), KESTROVA_BIN, KESTROVA_SAMPLES (generated card files) and
// KESTROVA_OUT (where screenshots go).
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
let context;
let page;
let browser;

before(async () => {
  browser = await openBrowser({ width: 1024, height: 768 });
  context = browser.context;
  page = context.pages()[0] ?? (await context.newPage());
});

afterEach(() => browser.assertNoErrors());

after(async () => {
  await browser?.close();
});

// Calls a bound method from inside the page, the way the page's bridge does.
function call(method, args = []) {
  return page.evaluate(
    async ([m, a]) => {
      const res = await fetch("/api/" + m, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(a),
      });
      const text = await res.text();
      if (res.headers.get("X-Kestrova-Error")) return { failed: text };
      return res.ok ? { ok: JSON.parse(text) } : { status: res.status, error: text };
    },
    [method, args],
  );
}

test("without the token the server refuses the page", async () => {
  const res = await fetch(origin + "/");
  assert.equal(res.status, 403);
  assert.equal(res.headers.get("x-frame-options"), "DENY");
});

test("the token address sets the cookie and the page loads through it", async () => {
  const res = await page.goto(url, { waitUntil: "load" });
  assert.equal(res.status(), 200);
  assert.equal(page.url(), origin + "/");
  const cookies = await context.cookies(origin);
  const session = cookies.find((c) => c.name.startsWith("kestrova_session_"));
  assert.ok(session, "no session cookie");
  assert.equal(session.httpOnly, true);
  assert.equal(session.sameSite, "Strict");
  assert.equal(await page.evaluate(() => document.cookie.includes("kestrova_session_")), false);
  // Reloading without the token works through the cookie alone.
  const again = await page.reload({ waitUntil: "load" });
  assert.equal(again.status(), 200);
});

test("the bound API answers the page", async () => {
  assert.deepEqual(await call("AppVersion"), { ok: "v1.1.0" });
  assert.deepEqual(await call("ListDrivers"), { ok: null });
  assert.deepEqual(await call("GetDriverProfile", ["nobody"]), { ok: null });
  assert.deepEqual(await call("ImportDDDFromBytes", ["notes.txt", "%%%"]), {
    status: 400,
    error: "decode base64: illegal base64 data at input byte 0",
  });
});

test("a card file imports through the page and its driver is listed", async () => {
  const dir = process.env.KESTROVA_SAMPLES;
  const name = readdirSync(dir).find((f) => /^C_.*\.ddd$/i.test(f));
  assert.ok(name, "no generated card in " + dir);
  const data = readFileSync(join(dir, name)).toString("base64");
  const imported = await call("ImportDDDFromBytes", [name, data]);
  assert.ok(imported.ok, JSON.stringify(imported));
  assert.equal(imported.ok.alreadyImported, false);
  const card = imported.ok.driverCardNumber;
  const drivers = await call("ListDrivers");
  assert.equal(drivers.ok.length, 1);
  assert.equal(drivers.ok[0].cardNumber, card);
  const days = await call("GetDailyRecords", [card]);
  assert.ok(Array.isArray(days.ok) && days.ok.length > 0);
  await page.reload({ waitUntil: "networkidle" });
  await page.screenshot({ path: join(out, "page.png") });
});

test("a second launch's card files reach the page as an event", async () => {
  await page.evaluate(() => {
    window.__events = [];
    window.__source = new EventSource("/api/events");
    window.__source.onmessage = (e) => window.__events.push(JSON.parse(e.data));
    return new Promise((resolve) => (window.__source.onopen = resolve));
  });
  const run = promisify(execFile);
  const cwd = mkdtempSync(join(tmpdir(), "kestrova-launch-"));
  try {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    env.DBUS_SESSION_BUS_ADDRESS = process.env.KESTROVA_DBUS ?? "";
    await run(process.env.KESTROVA_BIN, ["x/C_ONE.DDD", "notes.txt", "c_two.ddd"], { cwd, env, timeout: 30000 });
  } finally {
    rmSync(cwd, { recursive: true, force: true });
  }
  await page.waitForFunction(() => window.__events.length > 0, null, { timeout: 20000 });
  const events = await page.evaluate(() => window.__events);
  assert.deepEqual(events, [{ name: "file-opened", args: [["x/C_ONE.DDD", "c_two.ddd"]] }]);
  assert.deepEqual(await call("PendingFileOpens"), { ok: ["x/C_ONE.DDD", "c_two.ddd"] });
  assert.deepEqual(await call("PendingFileOpens"), { ok: null });
});
