// The driver pages in a real browser: a generated driver's overview, a day
// reached from its day table, stepping to the neighbour day, and the weeks
// view with its print report. scripts/test-e2e passes KESTROVA_URL,
// KESTROVA_SAMPLES and KESTROVA_OUT. The files run in name order: this one
// comes after the serve and shell tests, which expect a fresh database, since
// it imports every sample card.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { callApi, openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
let context;
let page;
let browser;
let driver;

function call(method, args = []) {
  return callApi(page, method, args);
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 900 });
  context = browser.context;
  context.setDefaultTimeout(20000);
  page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  // Files handed over by an earlier test's second launch may still wait for
  // their prompt; decline them so the dialog does not cover the pages.
  const prompt = page.getByRole("alertdialog").or(page.getByRole("dialog")).filter({ hasText: "Import this file?" });
  for (let i = 0; i < 10; i++) {
    try {
      await prompt.first().waitFor({ timeout: 1500 });
    } catch {
      break;
    }
    await prompt.first().getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(200);
  }
  // A generated card with border crossings (a Gen2v2 card), imported unless
  // an earlier test file did already.
  const names = readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f));
  let best = null;
  for (const name of names) {
    const data = readFileSync(join(samples, name)).toString("base64");
    const r = await call("ImportDDDFromBytes", [name, data]);
    if (!r.driverCardNumber) continue;
    const crossings = (await call("GetBorderCrossings", [r.driverCardNumber])) ?? [];
    if (!best || crossings.length > best.crossings) best = { card: r.driverCardNumber, crossings: crossings.length };
  }
  assert.ok(best, "no driver card among the samples");
  const profileRec = await call("GetDriverProfile", [best.card]);
  const days = ((await call("GetDailyRecords", [best.card])) ?? []).map((d) => d.activity_record_date.slice(0, 10)).sort();
  driver = { ...best, profile: profileRec, days };
});

afterEach(() => browser.assertNoErrors());

after(async () => {
  await browser?.close();
});

function displayName(p) {
  return [p.firstNames ?? "", p.surname ?? ""].filter((s) => s.trim() !== "").join(" ") || p.cardNumber;
}

test("the overview shows the driver, the activity figures, the chart and the journeys", async () => {
  await page.goto(`${origin}/#/driver/${driver.card}`, { waitUntil: "load" });
  await page.getByText("Last 7 days driving").waitFor();
  assert.equal(await page.title(), `${displayName(driver.profile)} · Kestrova`);
  await page.getByRole("img", { name: "Daily activity bar chart" }).waitFor();
  const dayRows = page.locator("[data-slot=card]", { hasText: "Click a day for a 24-hour timeline" }).locator("tbody tr");
  // The table under the chart is drawn in the frame after it.
  await dayRows.first().waitFor();
  assert.equal(await dayRows.count(), Math.min(28, driver.days.length));
  // Newest first.
  assert.equal((await dayRows.first().locator("td").first().innerText()).trim(), driver.days.at(-1));
  if (driver.crossings > 0) {
    const card = page.locator("[data-slot=card]", { hasText: "Border crossings" });
    await card.getByText(/\d+ journeys? grouped from \d+ crossings?/).waitFor();
    const first = card.locator("tbody tr").first();
    await first.getByText("show legs").waitFor();
    await first.click();
    await first.getByText("hide legs").waitFor();
    assert.ok((await card.locator("tr[data-kind=leg]").count()) >= 1);
  }
  await page.screenshot({ path: `${out}/driver-overview.png` });
});

test("a day row opens the day view, which steps to the previous recorded day", async () => {
  await page.goto(`${origin}/#/driver/${driver.card}`, { waitUntil: "load" });
  const dayRows = page.locator("[data-slot=card]", { hasText: "Click a day for a 24-hour timeline" }).locator("tbody tr");
  await dayRows.nth(1).click();
  const date = driver.days.at(-2);
  await page.waitForURL(`**/#/driver/${driver.card}/day/${date}`);
  await page.getByText(`Day ${driver.days.length - 1} of ${driver.days.length}`).waitFor();
  assert.equal(await page.title(), `${date} — ${displayName(driver.profile)} · Kestrova`);
  await page.getByRole("img", { name: "24-hour activity timeline" }).waitFor();
  await page.getByText(`Detail · ${date}`).waitFor();
  await page.screenshot({ path: `${out}/driver-day.png` });

  await page.getByRole("link", { name: "Previous day" }).click();
  await page.waitForURL(`**/day/${driver.days.at(-3)}`);
  await page.getByText(`Day ${driver.days.length - 2} of ${driver.days.length}`).waitFor();

  // The last day has no next day.
  await page.goto(`${origin}/#/driver/${driver.card}/day/${driver.days.at(-1)}`, { waitUntil: "load" });
  await page.getByText(`Day ${driver.days.length} of ${driver.days.length}`).waitFor();
  assert.equal(await page.getByRole("button", { name: "Next day" }).isDisabled(), true);

  await page.goto(`${origin}/#/driver/${driver.card}/day/1999-01-01`, { waitUntil: "load" });
  await page.getByText("No activity for 1999-01-01").waitFor();
  await page.getByRole("link", { name: "Back to driver overview" }).waitFor();
});

test("the weeks view lists the weeks, newest first, and opens a week's print report", async () => {
  await page.goto(`${origin}/#/driver/${driver.card}/weeks`, { waitUntil: "load" });
  await page.getByText(/^\d+ weeks? · Sunday as day 1$/).waitFor();
  assert.equal(await page.title(), `Weekly summary — ${displayName(driver.profile)} · Kestrova`);
  const prints = page.locator("a[href*='/print/week/']");
  const hrefs = await prints.evaluateAll((as) => as.map((a) => a.getAttribute("href")));
  assert.ok(hrefs.length >= 1);
  const starts = hrefs.map((h) => h.slice(-10));
  assert.deepEqual(starts, [...starts].sort().reverse());
  await page.screenshot({ path: `${out}/driver-weeks.png` });

  await prints.first().click();
  await page.getByText("TACHOGRAPH WEEKLY REPORT").waitFor();
  assert.match(await page.title(), new RegExp(`^Tachograph weekly - .+ - ${starts[0]} to \\d{4}-\\d{2}-\\d{2}$`));
  assert.equal(await page.locator(".kp-days tbody tr").count(), 8);
  await page.emulateMedia({ media: "print" });
  const pdf = await page.pdf({ preferCSSPageSize: true });
  await page.emulateMedia({ media: "screen" });
  const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) ?? []).length;
  assert.equal(pages, 1, "the weekly report fits one printed page");
  await page.screenshot({ path: `${out}/driver-print.png` });
});
