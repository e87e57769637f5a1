// Finding drivers among many: two drivers of one name told apart by their
// card numbers in the sidebar and the drivers table, the table's search, the
// sidebar's recent drivers and search, the sidebar's background on a long
// page, and the drivers table at 1024×768. Runs after the serve and shell
// tests (it adds drivers); scripts/test-e2e passes KESTROVA_SAMPLER.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { callApi, openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const sampler = process.env.KESTROVA_SAMPLER;
let browser;
let page;

// Two drivers of one (long) name, and enough others for a long page.
const twinName = { surname: "Kowalczyk-Wiśniewska", firstNames: "Anna Magdalena" };
const twins = ["PL00000000TWIN01", "PL00000000TWIN02"];
const others = 30;

function call(method, args = []) {
  return callApi(page, method, args);
}

// A fresh load of the page at `path`, so the page reads the drivers stored since.
async function open(path) {
  await page.goto("about:blank");
  await page.goto(`${origin}/#${path}`, { waitUntil: "load" });
}

async function importGenerated(dir, name, args) {
  const file = join(dir, name);
  execFileSync(sampler, [...args, "--generation", "1", "--days", "14", "--file", file]);
  const r = await call("ImportDDDFromBytes", [name, readFileSync(file).toString("base64")]);
  assert.ok(r.driverCardNumber, `${name} imported no driver`);
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 800 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  page.on("pageerror", (e) => assert.fail(`uncaught in the page: ${e}`));
  await page.goto(url, { waitUntil: "load" });
  const dir = mkdtempSync(join(tmpdir(), "kestrova-twins-"));
  try {
    for (let i = 0; i < others; i++) await importGenerated(dir, `C_other${i}.ddd`, ["--seed", String(500 + i)]);
    for (const [i, card] of twins.entries()) {
      const name = `${twinName.surname}/${twinName.firstNames}`;
      await importGenerated(dir, `C_twin${i}.ddd`, ["--seed", String(90 + i), "--card", card, "--name", name, "--codepage", "2"]);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

/** The drivers list with every row drawn: the first screen's rows come first, the rest in the next frame. */
async function openDriversTable() {
  await open("/");
  await page.waitForFunction((n) => document.querySelectorAll("main tbody tr").length >= n, others + twins.length);
}

after(async () => {
  await browser?.close();
});

const display = `${twinName.firstNames} ${twinName.surname}`;

test("two drivers of one name show their card numbers in the sidebar and the drivers table", async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openDriversTable();
  for (const card of twins) {
    const row = page.locator("main tbody tr").filter({ hasText: display }).filter({ hasText: card });
    assert.equal(await row.count(), 1, `table row of ${card}`);
    const entry = page.locator("aside a").filter({ hasText: display }).filter({ hasText: card });
    assert.equal(await entry.count(), 1, `sidebar entry of ${card}`);
  }
  await page.screenshot({ path: join(out, "drivers-twins.png") });
});

test("the drivers table's search finds by name or card number as you type", async () => {
  await open("/");
  const search = page.getByRole("searchbox", { name: "Search drivers by name or card number" });
  const rows = page.locator("main tbody tr");
  const cases = [
    { query: "kowalczyk-wiśniewska", want: twins },
    { query: "KOWALCZYK-WISNIEWSKA anna", want: twins },
    { query: twins[1].toLowerCase(), want: [twins[1]] },
    { query: "TWIN01", want: [twins[0]] },
  ];
  for (const c of cases) {
    await search.fill("");
    // Faster than anyone types (20 ms a key), each letter a keystroke of its own.
    await search.pressSequentially(c.query, { delay: 20 });
    // The rows of this search, not those of the one before still drawn.
    await page.waitForFunction(
      (want) => {
        const texts = [...document.querySelectorAll("main tbody tr")].map((r) => r.textContent);
        return texts.length === want.length && want.every((card) => texts.some((t) => t.includes(card)));
      },
      c.want,
    );
  }
  await search.fill("no such driver");
  await page.getByText("No driver matches “no such driver”.").waitFor();
  await search.fill("");
  assert.ok((await rows.count()) >= others + twins.length);
});

// The whole list of thousands of drivers is slow to read and parse: the
// table's first page comes first, and what needs every driver follows.
test("the drivers table draws its first page before every driver is read", async () => {
  const all = await call("ListDrivers");
  let release = () => {};
  const held = new Promise((r) => (release = r));
  const hold = async (route) => {
    await held;
    await route.continue();
  };
  await page.route("**/api/ListDrivers", hold);
  try {
    await open("/");
    const first = await page.locator("main tbody tr").first().innerText();
    assert.ok(first.includes(all[0].cardNumber), `first row ${first}`);
    await page.getByText(`${all.length.toLocaleString("en")} drivers`, { exact: true }).waitFor();
    // The wipe lists every driver's imports and days: it waits for them.
    await page.getByRole("button", { name: "Wipe database" }).click();
    const dialog = page.getByRole("alertdialog");
    await page.waitForTimeout(300);
    assert.equal(await dialog.count(), 0, "the wipe dialog opened before the drivers were read");
    release();
    await dialog.getByText(`${all.length.toLocaleString("en")} drivers`).waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
  } finally {
    release();
    await page.unroute("**/api/ListDrivers", hold);
  }
});

test("the sidebar lists the recent drivers and finds any other by search", async () => {
  await open("/");
  const aside = page.locator("aside");
  await aside.getByText("Recent drivers").waitFor();
  const listed = aside.locator('a[href^="#/driver/"]');
  const drivers = await call("ListDrivers");
  assert.equal(await listed.count(), 8);
  // The oldest driver is not among the recent ones; a search finds it and Enter opens it.
  const oldest = drivers.at(-1);
  const search = aside.getByRole("searchbox", { name: "Search drivers" });
  await search.fill(oldest.cardNumber);
  await aside.getByText("Search results").waitFor();
  assert.equal(await listed.count(), 1);
  await search.press("Enter");
  await page.waitForURL(`**/#/driver/${oldest.cardNumber}`);
  await search.fill("no such driver");
  await aside.getByText("No matching drivers").waitFor();
});

test("the sidebar's background runs the full height of a long page, its entries stay in view", async () => {
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    await page.setViewportSize(viewport);
    await openDriversTable();
    const measure = () =>
      page.evaluate(() => {
        const aside = document.querySelector("aside").getBoundingClientRect();
        const link = [...document.querySelectorAll("aside a")].find((a) => a.textContent === "Drivers");
        const entry = link.getBoundingClientRect();
        return {
          asideTop: aside.top + window.scrollY,
          asideBottom: aside.bottom + window.scrollY,
          pageHeight: document.documentElement.scrollHeight,
          entryInView: entry.top >= 0 && entry.bottom <= window.innerHeight,
        };
      });
    const top = await measure();
    assert.ok(top.pageHeight > viewport.height * 1.5, "the home page is not long enough to show the fault");
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForTimeout(100);
    const bottom = await measure();
    await page.screenshot({ path: join(out, `sidebar-full-height-${viewport.width}.png`), fullPage: true });
    // Sub-pixel positions leave up to a pixel.
    const want = { fromTop: true, toBottom: true, entryInView: true };
    assert.deepEqual(
      {
        fromTop: bottom.asideTop <= 1,
        toBottom: bottom.asideBottom >= bottom.pageHeight - 1,
        entryInView: bottom.entryInView,
      },
      want,
      JSON.stringify({ viewport, top, bottom }),
    );
  }
});

test("at 1024×768 the drivers table shows its last column without a horizontal scrollbar", async () => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await open("/");
  await page.locator("main tbody tr").first().waitFor();
  const fit = await page.evaluate(() => {
    const table = document.querySelector("main table");
    const scroller = table.parentElement;
    const last = table.querySelector("thead th:last-child").getBoundingClientRect();
    const main = document.querySelector("main").getBoundingClientRect();
    return {
      tableScrolls: scroller.scrollWidth > scroller.clientWidth,
      pageScrolls: document.documentElement.scrollWidth > document.documentElement.clientWidth,
      lastRight: last.right,
      mainRight: main.right,
    };
  });
  await page.screenshot({ path: join(out, "drivers-1024.png") });
  assert.deepEqual({ tableScrolls: fit.tableScrolls, pageScrolls: fit.pageScrolls }, { tableScrolls: false, pageScrolls: false });
  assert.ok(fit.lastRight <= fit.mainRight, JSON.stringify(fit));
  await page.setViewportSize({ width: 1280, height: 800 });
});
