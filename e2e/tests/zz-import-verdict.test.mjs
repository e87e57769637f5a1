// Signature verdicts in the page. Two generated cards are imported through
// the page's own file input, as a user does (the page reads its lists again
// after its own imports; a file imported behind its back, through the API, is
// not on a list the page has already read until it is reloaded).
//
// The generated cards are signed by the test authority, which is no known
// root: the first by name, of generation 1, is always "unknown-root", and the
// page shows that verdict as it comes. The server cannot call a file altered
// without a trusted root, so for the second card the bridge's answers are
// rewritten on the way to the page (its verdict becomes "tampered"), which is
// what the page must show for an altered file; the verdicts themselves are
// the C++ tests' business.
//
// scripts/test-e2e passes KESTROVA_URL, KESTROVA_SAMPLES and KESTROVA_OUT.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { callApi, openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
let browser;
let page;
const [firstName, secondName] = readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f)).sort();
// The drivers of the two cards, filled in by the imports.
const unknown = { card: "" };
const altered = { card: "" };

/** Rewrites the answers about the second card so that its verdict reads "tampered". */
async function alterSecondCard(route) {
  const request = route.request();
  if (request.method() !== "POST") return route.continue(); // the event stream
  const body = request.postData() ?? "";
  const response = await route.fetch();
  let text = await response.text();
  const aboutIt = body.includes(secondName) || (altered.card !== "" && body.includes(altered.card));
  if (aboutIt) {
    text = text.replaceAll(/"authenticity":"[a-z-]+"/g, '"authenticity":"tampered"');
    if (altered.card === "" && request.url().endsWith("/ImportDDDFromBytes")) {
      altered.card = JSON.parse(text).driverCardNumber ?? "";
    }
  }
  await route.fulfill({ response, body: text });
}

/** Imports a sample through the file input and gives the notice the page shows for it. */
async function importThroughPage(name) {
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  await page.locator("[data-testid=file-input]").setInputFiles(join(samples, name));
  await page.waitForFunction(() => location.hash.startsWith("#/driver/"));
  const notice = page.locator("[data-sonner-toast]").filter({ hasText: name });
  await notice.waitFor();
  return notice;
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 800 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  await page.route("**/api/*", alterSecondCard);
});

after(async () => {
  await page?.unrouteAll({ behavior: "ignoreErrors" });
  await browser?.close();
});

test("a card of an unknown authority imports with a neutral notice that names its verdict", async () => {
  const notice = await importThroughPage(firstName);
  unknown.card = decodeURIComponent((await page.evaluate(() => location.hash)).split("/")[2]);
  // Another test file may have imported the same card first.
  assert.match(await notice.locator("[data-title]").innerText(), /^(Already imported|Imported) · Unknown authority$/);
  assert.match(await notice.locator("[data-description]").innerText(), /not a known EU root: authenticity unknown/);
  // Neither green nor red: sonner's plain notice.
  assert.ok(!["success", "error", "warning"].includes(await notice.getAttribute("data-type")));
  await page.screenshot({ path: `${out}/import-unknown-root.png` });
  const imports = page.locator('[data-slot="driver-imports"]');
  const badge = imports.locator('[data-slot="import-verdict"]').first();
  assert.equal(await badge.getAttribute("data-verdict"), "unknown-root");
  assert.equal((await badge.innerText()).trim(), "Unknown authority");
});

test("an altered card imports with a red notice that names its verdict", async () => {
  const notice = await importThroughPage(secondName);
  assert.notEqual(altered.card, "");
  assert.match(await notice.locator("[data-title]").innerText(), /^(Already imported|Imported) · Altered$/);
  assert.match(await notice.locator("[data-description]").innerText(), /^Signatures do not match: the file was altered · /);
  assert.equal(await notice.getAttribute("data-type"), "error");
  await page.screenshot({ path: `${out}/import-altered.png` });
  assert.equal(await page.locator('[data-slot="import-verdict"]').first().getAttribute("data-verdict"), "tampered");
});

test("the drivers list tells an altered import from one that cannot be checked", async () => {
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  const marks = (card) => page.getByRole("row").filter({ hasText: card }).locator('[data-slot="unauthentic-mark"]');
  const alteredMark = marks(altered.card).and(page.locator("[data-kind=altered]"));
  const uncheckedMark = marks(unknown.card).and(page.locator("[data-kind=unchecked]"));
  await alteredMark.waitFor();
  await uncheckedMark.waitFor();
  assert.match(await alteredMark.innerText(), /^\d+ imports? altered$/);
  assert.match(await uncheckedMark.innerText(), /^\d+ imports? cannot be checked$/);
  // Each driver has one kind only.
  assert.deepEqual(await marks(altered.card).evaluateAll((ms) => ms.map((m) => m.dataset.kind)), ["altered"]);
  assert.deepEqual(await marks(unknown.card).evaluateAll((ms) => ms.map((m) => m.dataset.kind)), ["unchecked"]);
  // The altered mark is red, the other is not.
  const colour = (l) => l.evaluate((el) => getComputedStyle(el).color);
  assert.notEqual(await colour(alteredMark), await colour(uncheckedMark));
  await page.screenshot({ path: `${out}/drivers-unauthentic.png` });
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.screenshot({ path: `${out}/drivers-unauthentic-1024.png` });
  await page.setViewportSize({ width: 1280, height: 800 });
});

/** The driver's first day and the Sunday of its week, from the driver's records. */
async function firstDay(card) {
  const data = await callApi(page, "GetDriverPage", [card, ""]);
  const date = data.dailyRecords.map((r) => r.activity_record_date.slice(0, 10)).sort()[0];
  const d = new Date(`${date}T00:00:00Z`);
  const sunday = new Date(d.getTime() - d.getUTCDay() * 86400000).toISOString().slice(0, 10);
  return { date, sunday };
}

/** Opens an address as a new document, so that the page reads its data afresh. */
async function open(path) {
  await page.goto("about:blank");
  await page.goto(`${origin}/#${path}`, { waitUntil: "load" });
}

test("the weeks, a day and the printed week of a driver's data name the verdict of its downloads", async () => {
  const { date, sunday } = await firstDay(altered.card);
  const notice = page.locator('[data-slot="source-notice"]');
  const cases = [
    [altered.card, "weeks", /^Not authentic: \d+ of \d+ downloads? — Altered$/, "bad"],
    [unknown.card, "weeks", /^Not authentic: \d+ of \d+ downloads? — Unknown authority$/, "unknown"],
    // A day opened by itself is read without the driver's imports: they are asked for.
    [altered.card, `day/${date}`, /^Not authentic: \d+ of \d+ downloads? — Altered$/, "bad"],
  ];
  for (const [card, where, text, tone] of cases) {
    await open(`/driver/${encodeURIComponent(card)}/${where}`);
    await notice.waitFor();
    assert.match(await notice.innerText(), text, `${card} ${where}`);
    assert.equal(await notice.getAttribute("data-tone"), tone);
    if (card === altered.card) await page.screenshot({ path: `${out}/source-notice-${where.split("/")[0]}.png` });
  }
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.screenshot({ path: `${out}/source-notice-day-1024.png` });
  await page.setViewportSize({ width: 1280, height: 800 });

  await open(`/driver/${encodeURIComponent(altered.card)}/print/week/${sunday}`);
  const source = page.locator('[data-slot="source-authenticity"]');
  await source.waitFor();
  assert.match(await source.innerText(), /^Not authentic: \d+ of \d+ downloads? — Altered$/);
  await page.screenshot({ path: `${out}/source-notice-print.png` });
});
