// Details of the pages a user reads and moves through: the zone of every time
// shown, the drivers list keeping its search and order in the address, the
// card expiry marks, the daily activity chart's calendar axis, addresses that
// name no date, and the keyboard's first stop. scripts/test-e2e passes
// KESTROVA_URL, KESTROVA_SAMPLES and KESTROVA_OUT.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { callApi, openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
let browser;
let page;
let drivers;
let driver;

function call(method, args = []) {
  return callApi(page, method, args);
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 800 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  // Every sample card, unless an earlier file imported them already.
  for (const name of readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f))) {
    await call("ImportDDDFromBytes", [name, readFileSync(join(samples, name)).toString("base64")]);
  }
  drivers = (await call("ListDrivers")) ?? [];
  assert.ok(drivers.length >= 3, "the samples give several drivers");
  // The driver with the most days and shifts: its pages show every kind of time.
  driver = [...drivers].sort((a, b) => b.dailyRecordCount - a.dailyRecordCount)[0];
  driver.days = ((await call("GetDailyRecords", [driver.cardNumber])) ?? []).map((d) => d.activity_record_date.slice(0, 10)).sort();
});

afterEach(() => browser.assertNoErrors());

after(async () => {
  await browser?.close();
});

const driverPath = (card) => `${origin}/#/driver/${encodeURIComponent(card)}`;
const headings = (scope) => scope.locator("th").evaluateAll((ths) => ths.map((th) => th.textContent.trim()));

test("every time shown says it is UTC: table headings, the timeline's tooltips and the print sheet", async () => {
  await page.goto(driverPath(driver.cardNumber), { waitUntil: "load" });
  const shifts = page.locator("[data-slot=card]", { hasText: "Recent shifts" });
  await shifts.locator("tbody tr").first().waitFor();
  const shiftHeads = await headings(shifts);
  assert.ok(shiftHeads.includes("Start (UTC)") && shiftHeads.includes("End (UTC)"), shiftHeads.join(" | "));
  // Every heading of a column of times on the overview names the zone.
  const all = await headings(page.locator("main"));
  for (const h of all) assert.ok(!/^(When|Start|End)$/.test(h), `a time heading without its zone: ${h}`);

  const day = driver.days.at(-1);
  await page.goto(`${driverPath(driver.cardNumber)}/day/${day}`, { waitUntil: "load" });
  const timeline = page.getByRole("img", { name: "24-hour activity timeline" });
  await timeline.waitFor();
  const tips = await timeline.locator("title").allTextContents();
  assert.ok(tips.length > 0);
  for (const t of tips) assert.match(t, /^\d\d:\d\d–\d\d:\d\d UTC · /);
  assert.ok((await headings(page.locator("main"))).includes("When (UTC)"));

  await page.goto(`${driverPath(driver.cardNumber)}/weeks`, { waitUntil: "load" });
  const weekStart = (await page.locator("a[href*='/print/week/']").first().getAttribute("href")).slice(-10);
  await page.goto(`${driverPath(driver.cardNumber)}/print/week/${weekStart}`, { waitUntil: "load" });
  await page.getByText("TACHOGRAPH WEEKLY REPORT").waitFor();
  await page.locator(".kp-header").getByText("Times in UTC").waitFor();
  const printHeads = await headings(page.locator(".kp-days thead"));
  assert.deepEqual(printHeads.slice(2, 4), ["Start (UTC)", "End (UTC)"]);
});

/** The card numbers of the drivers list's rows, in order. */
function rowCards() {
  return page
    .locator("main tbody tr")
    .evaluateAll((rows) => rows.map((r) => r.querySelector("td .font-mono")?.textContent ?? ""));
}

/** The first rows of `cards`, as many as the list draws. */
async function firstRows(cards) {
  const rows = await rowCards();
  return { rows, want: cards.slice(0, rows.length) };
}

test("the drivers list sorts by every column and keeps its search and order over Back and a reload", async () => {
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  await page.locator("main tbody tr").first().waitFor();
  // Every heading is a sort button.
  const buttons = page.locator("main thead th button");
  assert.deepEqual(await buttons.allTextContents(), ["Driver", "Data range", "Last download", "Next due", "Days", "Imports"]);

  const byDays = (dir) =>
    [...drivers]
      .sort((a, b) => dir * (a.dailyRecordCount - b.dailyRecordCount) || (a.cardNumber < b.cardNumber ? -1 : 1))
      .map((d) => d.cardNumber);
  const days = page.locator("main thead th", { hasText: "Days" });
  await days.getByRole("button").click();
  await page.waitForURL(/#\/\?sort=days&dir=asc$/);
  // The address changes before the table is drawn again.
  await page.locator('main thead th[aria-sort="ascending"]', { hasText: "Days" }).waitFor();
  let r = await firstRows(byDays(1));
  assert.deepEqual(r.rows, r.want);
  await days.getByRole("button").click();
  await page.waitForURL(/#\/\?sort=days&dir=desc$/);
  r = await firstRows(byDays(-1));
  assert.deepEqual(r.rows, r.want);

  // A search narrows the sorted list and joins the order in the address.
  const target = driver.cardNumber;
  const search = page.getByRole("searchbox", { name: "Search drivers by name or card number" });
  await search.fill(target);
  await page.waitForURL((u) => u.hash === `#/?q=${target}&sort=days&dir=desc`);
  assert.deepEqual(await rowCards(), [target]);

  // Into the driver and Back: the same search, the same order.
  await page.locator("main tbody tr").first().click();
  await page.waitForURL(`**/#/driver/${target}`);
  await page.goBack();
  await page.locator("main tbody tr").first().waitFor();
  assert.equal(await search.inputValue(), target);
  assert.equal(await days.getAttribute("aria-sort"), "descending");
  assert.deepEqual(await rowCards(), [target]);

  // A reload, and then the search emptied: the whole list, still in that order.
  await page.reload({ waitUntil: "load" });
  await page.locator("main tbody tr").first().waitFor();
  assert.equal(await search.inputValue(), target);
  await search.fill("");
  await page.waitForURL((u) => u.hash === "#/?sort=days&dir=desc");
  r = await firstRows(byDays(-1));
  assert.deepEqual(r.rows, r.want);
  await page.screenshot({ path: `${out}/drivers-sorted.png` });

  // The third click gives the store's order back, and the address its bare form.
  await days.getByRole("button").click();
  await page.waitForURL((u) => u.hash === "#/");
  assert.equal(await days.getAttribute("aria-sort"), "none");
});

test("the drivers list marks an expired card and one that expires within 30 days", async () => {
  const withExpiry = drivers.filter((d) => d.cardExpiryDate);
  assert.ok(withExpiry.length >= 2, "the list records carry the card's expiry");
  const [a, b] = withExpiry;
  const dayOf = (d) => d.cardExpiryDate.slice(0, 10);
  const plusDays = (date, n) => new Date(Date.parse(`${date}T12:00:00Z`) + n * 86_400_000);
  const badge = (card) => page.locator("main tbody tr", { hasText: card }).locator("[data-slot=expiry-badge]");
  for (const [now, wantA] of [
    [plusDays(dayOf(a), 1), "card expired"],
    [plusDays(dayOf(a), -10), "card expires in 10 days"],
    [plusDays(dayOf(a), -31), null],
  ]) {
    await page.clock.setFixedTime(now);
    await page.goto(`${origin}/#/?q=${a.cardNumber}`, { waitUntil: "load" });
    await page.locator("main tbody tr", { hasText: a.cardNumber }).waitFor();
    if (wantA === null) assert.equal(await badge(a.cardNumber).count(), 0);
    else assert.equal((await badge(a.cardNumber).innerText()).trim(), wantA);
  }
  // Another driver, on a day its card is still valid for a year, has no mark.
  await page.clock.setFixedTime(plusDays(dayOf(b), -365));
  await page.goto(`${origin}/#/?q=${b.cardNumber}`, { waitUntil: "load" });
  await page.locator("main tbody tr", { hasText: b.cardNumber }).waitFor();
  assert.equal(await badge(b.cardNumber).count(), 0);
  await page.clock.setFixedTime(plusDays(dayOf(a), 1));
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  await badge(a.cardNumber).waitFor();
  await page.screenshot({ path: `${out}/drivers-expired.png` });
});

test("the daily activity chart puts its days on an even calendar axis inside the plot", async () => {
  await page.goto(driverPath(driver.cardNumber), { waitUntil: "load" });
  const chart = page.getByRole("img", { name: "Daily activity bar chart" });
  await chart.waitFor();
  const bars = await chart.locator("g[data-date]").evaluateAll((gs) =>
    gs.map((g) => {
      const rects = [...g.querySelectorAll("rect")];
      return {
        date: g.getAttribute("data-date"),
        x: Number(rects[0].getAttribute("x")),
        top: Math.min(...rects.map((r) => Number(r.getAttribute("y")))),
      };
    }),
  );
  const shown = driver.days.slice(-28);
  assert.deepEqual(bars.map((b) => b.date), shown);
  // The distance between two bars is the number of days between them times one day's width.
  const dayNo = (date) => Date.parse(`${date}T00:00:00Z`) / 86_400_000;
  const step = (bars.at(-1).x - bars[0].x) / (dayNo(bars.at(-1).date) - dayNo(bars[0].date));
  for (let i = 1; i < bars.length; i++) {
    const want = (dayNo(bars[i].date) - dayNo(bars[i - 1].date)) * step;
    assert.ok(Math.abs(bars[i].x - bars[i - 1].x - want) < 0.01, `${bars[i - 1].date} → ${bars[i].date}`);
  }
  // No bar reaches above the plot.
  for (const b of bars) assert.ok(b.top >= 0, `${b.date} is cut off`);
});

test("an address whose day or printed week is not a date shows the error card", async () => {
  for (const [path, what] of [
    [`${driverPath(driver.cardNumber)}/day/garbage`, "a day"],
    [`${driverPath(driver.cardNumber)}/print/week/garbage`, "a printed week"],
    [`${driverPath(driver.cardNumber)}/day/2026-02-30`, "a day"],
  ]) {
    await page.goto(path, { waitUntil: "load" });
    const date = decodeURIComponent(path.split("/").at(-1));
    const body = page.getByTestId("error-body");
    await body.waitFor();
    assert.equal(
      (await body.innerText()).trim(),
      `“${date}” is not a date. The address of ${what} ends in a date such as 2026-03-02.`,
    );
    await page.getByRole("button", { name: "Back to drivers" }).waitFor();
    assert.equal(await page.getByText(`No activity for ${date}`).count(), 0);
    // The card is drawn with the page's own styles, not as bare text.
    const radius = await page.locator("h1", { hasText: "404" }).evaluate((h) => getComputedStyle(h.closest(".rounded-xl")).borderTopLeftRadius);
    assert.notEqual(radius, "0px");
  }
  await page.screenshot({ path: `${out}/print-not-a-date.png` });
});

test("the first Tab stop skips to the content, from which the next stop is the page's own", async () => {
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  await page.locator("main tbody tr").first().waitFor();
  await page.keyboard.press("Tab");
  const first = await page.evaluate(() => ({ text: document.activeElement?.textContent, visible: document.activeElement?.getBoundingClientRect().width > 1 }));
  assert.deepEqual(first, { text: "Skip to content", visible: true });
  await page.screenshot({ path: `${out}/skip-link.png` });
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement?.id), "content");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.getElementById("content").contains(document.activeElement)), true);
});
