// The driver pages as a user meets them: the newest shifts, the error page of
// an unknown card, distances that cannot have been driven, the fit at
// 1024×768, the card's dates, and a failed bound call. Runs after
// zz-driver.test.mjs (name order), whose imports it reuses.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
let browser;
let page;
let driver;

function call(method, args = []) {
  return page.evaluate(
    async ([m, a]) => {
      const res = await fetch("/api/" + m, { method: "POST", body: JSON.stringify(a) });
      const text = await res.text();
      if (!res.ok || res.headers.get("x-kestrova-error")) throw new Error(`${m}: ${text}`);
      return JSON.parse(text);
    },
    [method, args],
  );
}

before(async () => {
  browser = await openBrowser({ width: 1024, height: 768 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  // The driver with the most recorded days (imported here when this file runs alone).
  let best = null;
  for (const name of readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f))) {
    const r = await call("ImportDDDFromBytes", [name, readFileSync(join(samples, name)).toString("base64")]);
    if (!r.driverCardNumber) continue;
    const days = ((await call("GetDailyRecords", [r.driverCardNumber])) ?? []).length;
    if (!best || days > best.days) best = { card: r.driverCardNumber, days };
  }
  assert.ok(best, "no driver card among the samples");
  driver = { ...best, path: `${origin}/#/driver/${encodeURIComponent(best.card)}` };
});

afterEach(() => browser.assertNoErrors());

after(async () => {
  await browser?.close();
});

/** The table of the overview's "Recent shifts" card. */
const shiftsTable = () => page.locator("table", { has: page.getByRole("columnheader", { name: "Rest before" }) });

test("Recent shifts lists the newest 20 shifts, newest first", async () => {
  const places = (await call("GetPlaceRecords", [driver.card])) ?? [];
  const begins = places.filter((p) => p.entry_type_daily_work_period === 0 || p.entry_type_daily_work_period === 2);
  assert.ok(begins.length > 20, "the sample driver needs more than 20 shifts");
  const newest = begins.map((p) => p.entry_time).sort().at(-1).slice(0, 10);
  await page.goto(driver.path, { waitUntil: "networkidle" });
  await shiftsTable().locator("tbody tr").first().waitFor();
  const dates = await shiftsTable().locator("tbody tr td:first-child").allInnerTexts();
  assert.equal(dates.length, 20);
  assert.equal(dates[0], newest);
  assert.deepEqual(dates, [...dates].sort().reverse());
});

test("an unknown card shows the error page titled 404", async () => {
  await page.goto(`${origin}/#/driver/NOPE-404`, { waitUntil: "networkidle" });
  await page.getByText("No driver found for card NOPE-404.").waitFor();
  assert.equal((await page.getByRole("heading", { level: 1 }).innerText()).trim(), "404");
});

test("a shift distance no lorry could drive shows a dash", async () => {
  // Place entries of two shifts: an ordinary one, and one whose end entry was
  // made in another vehicle (186,376 km in 1 h 20 min).
  const entry = (time, type, odometer) => ({
    entry_time: time,
    entry_type_daily_work_period: type,
    daily_work_period_country: 13,
    daily_work_period_region: 0,
    vehicle_odometer_value: odometer,
  });
  const synthetic = [
    entry("2024-03-04T06:00:00Z", 0, 10_000),
    entry("2024-03-04T15:00:00Z", 1, 10_420),
    entry("2024-03-05T06:00:00Z", 0, 12_000),
    entry("2024-03-05T07:20:00Z", 1, 198_376),
  ];
  // The page's place records come with the rest of what the page draws.
  await page.route("**/api/GetDriverPage", async (route) => {
    const response = await route.fetch();
    const body = { ...(await response.json()), placeRecords: synthetic };
    await route.fulfill({ response, body: JSON.stringify(body) });
  });
  try {
    await page.goto("about:blank");
    await page.goto(driver.path, { waitUntil: "networkidle" });
    const rows = shiftsTable().locator("tbody tr");
    const distance = async (date) =>
      (await rows.filter({ hasText: date }).locator("td").last().innerText()).trim();
    assert.equal(await distance("2024-03-05"), "—");
    assert.equal(await distance("2024-03-04"), "420 km");
  } finally {
    await page.unroute("**/api/GetDriverPage");
  }
});

/** Texts inside the matched elements that break over more than one line. */
function brokenTexts(locator) {
  return locator.evaluateAll((els) => {
    const broken = [];
    for (const el of els) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.textContent.trim() === "") continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (tops.size > 1) broken.push(n.textContent.trim());
      }
    }
    return broken;
  });
}

function horizontalOverflow() {
  return page.evaluate(() => {
    const over = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth) over.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
    for (const el of document.querySelectorAll("main *")) {
      const style = getComputedStyle(el);
      if (!/(auto|scroll)/.test(style.overflowX)) continue;
      if (el.scrollWidth > el.clientWidth + 1) over.push(`${el.tagName} ${el.scrollWidth} > ${el.clientWidth}`);
    }
    return over;
  });
}

test("at 1024×768 the driver pages fit without scrolling sideways or broken figures", async () => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(driver.path, { waitUntil: "networkidle" });
  await page.getByText("Last 28 days driving").waitFor();
  const footers = page.getByText(/active days? · |^Work \(non-driving\): |^In last 28 days · /);
  assert.equal(await footers.count(), 4);
  assert.deepEqual(await brokenTexts(footers), []);
  assert.deepEqual(await horizontalOverflow(), [], "overview");
  await page.screenshot({ path: `${out}/review-overview-1024.png` });

  await page.goto(`${driver.path}/weeks`, { waitUntil: "networkidle" });
  const tiles = page.locator("main a[href*='/day/']");
  await tiles.first().waitFor();
  assert.deepEqual(await brokenTexts(tiles), []);
  assert.deepEqual(await horizontalOverflow(), [], "weeks");
  await page.screenshot({ path: `${out}/review-weeks-1024.png` });

  const days = ((await call("GetDailyRecords", [driver.card])) ?? []).map((d) => d.activity_record_date.slice(0, 10)).sort();
  await page.goto(`${driver.path}/day/${days.at(-1)}`, { waitUntil: "networkidle" });
  await page.getByRole("img", { name: "24-hour activity timeline" }).waitFor();
  assert.deepEqual(await horizontalOverflow(), [], "day");
});

test("the card's issue and expiry dates read as dates", async () => {
  const profile = await call("GetDriverProfile", [driver.card]);
  assert.ok(profile.cardIssueDate && profile.cardExpiryDate, "the sample card carries both dates");
  await page.goto(driver.path, { waitUntil: "networkidle" });
  await page.getByText("Card number", { exact: true }).waitFor();
  for (const label of ["Issued", "Expires"]) {
    const row = page.locator("tr", { has: page.getByText(label, { exact: true }) });
    const value = await row.locator("td").last().innerText();
    assert.match(value.trim(), /^\d{4}-\d{2}-\d{2}$/, label);
  }
});

test("a bound call that fails shows a notification and no console error", async () => {
  await page.goto(driver.path, { waitUntil: "networkidle" });
  await page.getByTestId("file-input").setInputFiles({
    name: "C_BROKEN.ddd",
    mimeType: "application/octet-stream",
    buffer: Buffer.from("not a card file"),
  });
  const toast = page.locator("[data-sonner-toast]", { hasText: "Import failed" });
  await toast.waitFor();
  assert.equal(new URL(page.url()).hash, `#/driver/${encodeURIComponent(driver.card)}`);
});

test("a driver's pages read what they draw, and moving between them reads nothing again", async () => {
  const days = (await call("GetDailyRecords", [driver.card])) ?? [];
  assert.ok(days.length >= 3, "the sample driver needs three days");
  const date = days[1].activity_record_date;
  const profile = await call("GetDriverProfile", [driver.card]);
  const asked = [];
  const onRequest = (r) => {
    const m = new URL(r.url()).pathname.match(/^\/api\/(\w+)$/);
    if (m && !["ListDrivers", "PendingFileOpens", "events"].includes(m[1])) asked.push(`${m[1]} ${r.postData() ?? ""}`);
  };
  page.on("request", onRequest);
  try {
    await page.goto("about:blank");
    const mapRead = page.waitForResponse((r) => r.url().endsWith("/api/GetLoadUnloadOps"));
    await page.goto(`${driver.path}/day/${date}`, { waitUntil: "load" });
    await page.getByLabel("24-hour activity timeline").waitFor();
    await page.getByText(`Day ${days.length - 1} of ${days.length}`).waitFor();
    await mapRead;
    // The day alone: that day with the dates, then the map's records once the page is drawn, and the
    // driver's imports when the profile counts one that is not authentic (the generated cards' authority
    // is no known root), for the notice naming its verdict.
    assert.deepEqual(asked.slice(0, 1), [`GetDriverPage ${JSON.stringify([driver.card, date])}`]);
    const later = ["GetBorderCrossings", "GetGnssPoints", "GetLoadUnloadOps", ...(profile.unauthenticImports ? ["ListImports"] : [])];
    if (profile.unauthenticImports) await page.locator('[data-slot="source-notice"]').waitFor();
    assert.deepEqual(asked.slice(1).map((a) => a.split(" ")[0]).sort(), later);

    asked.length = 0;
    await page.getByRole("link", { name: "Overview" }).first().click();
    await page.getByLabel("Daily activity bar chart").waitFor();
    await page.getByRole("link", { name: "Weeks" }).first().click();
    await page.getByText("Sunday as day 1", { exact: false }).waitFor();
    await page.locator(`a[title="${days[0].activity_record_date}"]`).first().click();
    await page.getByText(`Day ${days.length} of ${days.length}`).waitFor();
    await page.waitForTimeout(300); // time for a call that should not come
    // Every day is read once for the overview; the weeks and the days use it, the map keeps its records.
    assert.deepEqual(asked, [`GetDriverPage ${JSON.stringify([driver.card, ""])}`]);
  } finally {
    page.off("request", onRequest);
  }
});
