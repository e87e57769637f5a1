// Headless Chromium (Debian's package) for the browser tests: a fresh
// profile per test file, and the switches that keep it off the network.
//
// Every page of the context is watched: a console error or an uncaught
// exception fails the test file when the browser closes, unless the test
// said beforehand that it provokes one (expectConsoleError).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export async function openBrowser(viewport) {
  const profile = mkdtempSync(join(tmpdir(), "kestrova-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport,
  });
  const problems = [];
  const expected = [];
  const report = (text) => {
    const i = expected.findIndex((p) => p.test(text));
    if (i >= 0) expected.splice(i, 1);
    else problems.push(text);
  };
  const watch = (page) => {
    page.on("console", (m) => {
      if (m.type() !== "error") return;
      // A bound call refused for its input answers 400 with the reason, which
      // the page shows as a notification; the browser's note of the failed
      // request is not a fault of the page. Faults (500) still are.
      const api = /\/api\/[A-Za-z]+$/.test(m.location()?.url ?? "");
      if (api && /status of 400\b/.test(m.text())) return;
      report(`console error on ${page.url()}: ${m.text()}`);
    });
    page.on("pageerror", (e) => report(`uncaught exception on ${page.url()}: ${e.stack ?? e.message}`));
  };
  context.pages().forEach(watch);
  context.on("page", watch);
  return {
    context,
    /** The next console error matching the pattern is part of the test, not a fault. */
    expectConsoleError(pattern) {
      expected.push(pattern);
    },
    /** Throws when a page logged an error or threw since the last check. */
    assertNoErrors() {
      const found = problems.splice(0);
      if (found.length > 0) throw new Error(`the page reported errors:\n${found.join("\n")}`);
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
      this.assertNoErrors();
    },
  };
}

/** Calls a bound method from inside `page`, as the page's bridge does; a failed call throws with its status and text. */
export function callApi(page, method, args = []) {
  return page.evaluate(
    async ([m, a]) => {
      const res = await fetch("/api/" + m, { method: "POST", body: JSON.stringify(a) });
      const text = await res.text();
      if (!res.ok) throw new Error(`${m}: ${res.status} ${text}`);
      return JSON.parse(text);
    },
    [method, args],
  );
}
