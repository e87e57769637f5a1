// A fleet's day in a real browser against `kestrova serve`: several card
// files dropped at once (under whatever names the download tool gave them)
// import one after another with progress and one summary, a dropped folder
// counts as the files inside it, and the drivers table shows and sorts the
// download deadlines.
//
// Runs after serve.test.mjs (which needs an empty database) and makes no
// assumption about how many drivers are stored already. scripts/test-e2e
// passes KESTROVA_URL, KESTROVA_SAMPLER and KESTROVA_OUT.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const out = process.env.KESTROVA_OUT;
let page;
let browser;

// Cards of this file's own, which no other test imports.
const cardDir = mkdtempSync(join(tmpdir(), "kestrova-fleet-"));
const cards = [0, 1, 2].map((i) => join(cardDir, `card${i}.ddd`));
const bytesOf = (path) => [...readFileSync(path)];

before(async () => {
  const run = promisify(execFile);
  for (const [i, g] of ["1", "2", "2v2"].entries()) {
    await run(process.env.KESTROVA_SAMPLER, ["--generation", g, "--seed", String(801 + i), "--days", "14", "--file", cards[i]]);
  }
  browser = await openBrowser({ width: 1280, height: 800 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "load" });
});

after(async () => {
  await browser?.close();
  rmSync(cardDir, { recursive: true, force: true });
});

function listDrivers() {
  return page.evaluate(async () => {
    const res = await fetch("/api/ListDrivers", { method: "POST", body: "[]" });
    return (await res.json()) ?? [];
  });
}

// Drops files (and folders: { name, children }) on the window. A synthetic
// DataTransfer cannot hold folders, so the drop carries entries shaped like
// the browser's file-system entries, as a desktop drag of a folder does.
function drop(tree) {
  return page.evaluate(async (list) => {
    const toEntry = (node) =>
      node.children
        ? {
            isFile: false,
            isDirectory: true,
            name: node.name,
            createReader() {
              let done = false;
              return {
                readEntries(ok) {
                  const batch = done ? [] : node.children.map(toEntry);
                  done = true;
                  setTimeout(() => ok(batch), 0);
                },
              };
            },
          }
        : {
            isFile: true,
            isDirectory: false,
            name: node.name,
            file: (ok) => ok(new File([new Uint8Array(node.bytes)], node.name, { type: node.type ?? "" })),
          };
    const flat = list.filter((n) => !n.children).map((n) => new File([new Uint8Array(n.bytes)], n.name, { type: n.type ?? "" }));
    const transfer = {
      types: ["Files"],
      files: flat,
      dropEffect: "none",
      effectAllowed: "all",
      items: list.map((n) => ({ kind: "file", type: "", webkitGetAsEntry: () => toEntry(n), getAsFile: () => null })),
    };
    const target = document.querySelector("main");
    for (const type of ["dragenter", "dragover", "drop"]) {
      const ev = new DragEvent(type, { bubbles: true, cancelable: true });
      Object.defineProperty(ev, "dataTransfer", { value: transfer });
      target.dispatchEvent(ev);
      await new Promise((r) => setTimeout(r, 50));
    }
  }, tree);
}

const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

test("three dropped files import one after another with progress and one summary", async () => {
  await page.goto(new URL(url).origin + "/#/", { waitUntil: "load" });
  const before = new Set((await listDrivers()).map((d) => d.cardNumber));
  // Slow each import down so that the progress can be seen.
  await page.route("**/api/ImportDDDFromBytes", async (route) => {
    await new Promise((r) => setTimeout(r, 700));
    await route.continue();
  });
  await drop([
    { name: "test.ddd", bytes: bytesOf(cards[0]) },
    { name: "notes.txt", type: "text/plain", bytes: [104, 105] },
    { name: "no_work.TGD", bytes: bytesOf(cards[1]) },
  ]);
  await toast("Importing 1 of 3 …").waitFor();
  await toast("Importing 2 of 3 …").waitFor();
  await page.screenshot({ path: join(out, "fleet-progress.png") });
  const summary = toast("3 files: 2 imported, 0 already imported, 1 failed, 0 other files skipped");
  await summary.waitFor();
  assert.match(await summary.innerText(), /notes\.txt: Not a \.ddd file/);
  await page.screenshot({ path: join(out, "fleet-summary.png") });
  await page.unroute("**/api/ImportDDDFromBytes");

  // Both cards are stored, the page stayed home and its list shows them.
  const added = (await listDrivers()).filter((d) => !before.has(d.cardNumber));
  assert.equal(added.length, 2);
  assert.equal(await page.evaluate(() => location.hash), "#/");
  for (const d of added) await page.locator("tbody tr").filter({ hasText: d.cardNumber }).waitFor();
});

test("a dropped folder imports the card files inside it at any depth and counts the other files it skips", async () => {
  const before = (await listDrivers()).length;
  await drop([
    {
      name: "downloads",
      children: [
        { name: ".DS_Store", bytes: [0] },
        { name: "M_20260301_driver.DDD", bytes: bytesOf(cards[2]) },
        { name: "readme.txt", type: "text/plain", bytes: [104, 105] },
        { name: "spain", children: [{ name: "again.tgd", bytes: bytesOf(cards[0]) }, { name: "Thumbs.db", bytes: [0] }] },
      ],
    },
  ]);
  await toast("2 files: 1 imported, 1 already imported, 0 failed, 3 other files skipped").waitFor();
  assert.equal((await listDrivers()).length, before + 1);
});

test("the drivers table shows the download deadlines and sorts by them", async () => {
  // The page's clock stands still at noon of today (UTC), so that the test
  // and the page agree on the day even when the test runs across midnight.
  const today = new Date(`${new Date().toISOString().slice(0, 10)}T12:00:00Z`);
  await page.clock.setFixedTime(today);
  // A driver whose card was downloaded 25 days ago: due in 3 days.
  const lastDay = new Date(today.getTime() + 3 * 86400000).toISOString().slice(0, 10);
  const dir = mkdtempSync(join(tmpdir(), "kestrova-due-"));
  try {
    const file = join(dir, "soon.ddd");
    await promisify(execFile)(process.env.KESTROVA_SAMPLER, [
      "--generation", "2", "--seed", "913", "--days", "14", "--name", "Soon/Sam", "--last-day", lastDay, "--file", file,
    ]);
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Import .ddd file" }).first().click();
    await (await chooser).setFiles(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  await page.waitForFunction(() => location.hash.startsWith("#/driver/"));
  // The driver card of the overview carries the two facts.
  const profile = page.locator("tr").filter({ has: page.locator("td", { hasText: /^Next due$/ }) });
  await profile.waitFor();
  assert.match(await profile.innerText(), new RegExp(`${lastDay}\\s*due in 3 days`));
  await page.locator("td", { hasText: /^Last download$/ }).waitFor();
  await page.screenshot({ path: join(out, "fleet-overview.png") });

  await page.goto(new URL(url).origin + "/#/", { waitUntil: "load" });
  const row = page.locator("tbody tr").filter({ hasText: "Sam Soon" });
  assert.equal(await row.locator("[data-slot=due-badge]").innerText(), "due in 3 days");
  // Generated sample cards were downloaded long ago.
  const overdue = page.locator("[data-slot=due-badge][data-due=overdue]");
  assert.ok((await overdue.count()) >= 1);
  assert.match(await overdue.first().innerText(), /^overdue \d+ days?$/);

  const drivers = await listDrivers();
  const byDue = [...drivers].sort((a, b) => (a.nextDue < b.nextDue ? -1 : a.nextDue > b.nextDue ? 1 : a.cardNumber < b.cardNumber ? -1 : 1));
  const header = page.getByRole("columnheader", { name: "Next due" });
  // The card number is the mono line under each driver's name.
  const shown = () => page.locator("tbody tr td:first-child span.font-mono").allInnerTexts();
  await header.getByRole("button").click();
  // The address changes before the table is drawn again: wait for the heading to say so.
  const sorted = (dir) => page.locator(`th[aria-sort="${dir}"]`, { hasText: "Next due" }).waitFor();
  await sorted("ascending");
  assert.deepEqual(await shown(), byDue.map((d) => d.cardNumber));
  await page.screenshot({ path: join(out, "fleet-home-sorted.png") });
  await header.getByRole("button").click();
  await sorted("descending");
  assert.equal((await shown())[0], drivers.find((d) => d.surname === "Soon").cardNumber);
  await header.getByRole("button").click();
  assert.deepEqual(await shown(), drivers.map((d) => d.cardNumber));
});
