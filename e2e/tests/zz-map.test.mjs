// The driving map of a generated generation-2 version-2 driver, with every
// request that leaves the loopback address cut off: the overview's map draws
// the driver's tracks, crossings and cargo from the embedded atlas, a sample
// shows its tooltip and opens its day, and a day's map shows only that day.
// scripts/test-e2e passes KESTROVA_URL, KESTROVA_SAMPLES and KESTROVA_OUT.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { callApi, openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const origin = new URL(url).origin;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
const TRACK_GAP_MS = 12 * 3_600_000;
let browser;
let page;
let driver;
const offLoopback = [];

function call(method, args = []) {
  return callApi(page, method, args);
}

const hasPosition = (r) => r.latitude !== 0 || r.longitude !== 0;

/** What the map should show, worked out here from the records the page receives. */
function expected(data, date) {
  const onDay = (t) => !date || t.startsWith(date);
  const points = data.gnss.filter((p) => onDay(p.timestamp));
  let tracks = 0;
  let last = NaN;
  for (const p of [...points].sort((a, b) => a.timestamp.localeCompare(b.timestamp))) {
    const ms = Date.parse(p.timestamp);
    if (tracks === 0 || ms - last > TRACK_GAP_MS) tracks++;
    last = ms;
  }
  const real = (c) => c !== 0 && c !== 255;
  const crossings = data.crossings.filter(
    (c) => real(c.countryLeft) && real(c.countryEntered) && onDay(c.crossedAt) && hasPosition(c),
  ).length;
  // Off-map excursions: a record into 255, then one out of it; a ferry when it comes back elsewhere.
  let ferries = 0;
  let pending = null;
  for (const r of [...data.crossings].sort((a, b) => a.crossedAt.localeCompare(b.crossedAt))) {
    const into = r.countryEntered === 255 && r.countryLeft !== 255;
    const outOf = r.countryLeft === 255 && r.countryEntered !== 255;
    if (into) pending = r;
    else if (outOf && pending) {
      const ferry = pending.countryLeft !== r.countryEntered && pending.countryLeft !== 0 && r.countryEntered !== 0;
      if (ferry && hasPosition(pending) && hasPosition(r) && (onDay(pending.crossedAt) || onDay(r.crossedAt))) ferries++;
      pending = null;
    }
  }
  const cargo = data.ops.filter((o) => onDay(o.operationAt) && hasPosition(o)).length;
  return { tracks, samples: points.length, crossings, ferries, cargo };
}

/**
 * Loads the page at PATH as a new document. Going to the URL already shown is
 * only a change of hash: the router reloads its data behind the map that is
 * still drawn, and a test could act on that map while it is being replaced.
 */
async function openPage(path) {
  await page.goto("about:blank");
  await page.goto(`${origin}/#${path}`, { waitUntil: "load" });
}

async function mapCounts() {
  const map = page.locator("[data-slot=driving-map]");
  await map.waitFor();
  // The first map of a session loads the atlas's chunk and builds the countries once.
  await page.waitForFunction(() => document.querySelector("[data-slot=driving-map]")?.dataset.drawMs !== undefined, null, {
    timeout: 60000,
  });
  const d = await map.evaluate((el) => ({ ...el.dataset }));
  return {
    counts: {
      tracks: Number(d.tracks),
      samples: Number(d.samples),
      crossings: Number(d.crossings),
      ferries: Number(d.ferries),
      cargo: Number(d.cargo),
    },
    drawMs: Number(d.drawMs),
    probe: d.probe?.split(" ").map(Number),
  };
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 900 });
  browser.context.setDefaultTimeout(20000);
  // Nothing but the loopback server may be reached.
  await browser.context.route("**/*", (route) => {
    const u = new URL(route.request().url());
    if (u.hostname === "127.0.0.1" || u.protocol === "data:" || u.protocol === "blob:") return route.continue();
    offLoopback.push(u.href);
    return route.abort();
  });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  const names = readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f));
  let best = null;
  for (const name of names) {
    const r = await call("ImportDDDFromBytes", [name, readFileSync(join(samples, name)).toString("base64")]);
    if (!r.driverCardNumber) continue;
    const crossings = (await call("GetBorderCrossings", [r.driverCardNumber])) ?? [];
    if (!best || crossings.length > best.crossings.length) best = { card: r.driverCardNumber, crossings };
  }
  assert.ok(best && best.crossings.length > 0, "no generation-2 version-2 card among the samples");
  const gnss = (await call("GetGnssPoints", [best.card])) ?? [];
  const ops = (await call("GetLoadUnloadOps", [best.card])) ?? [];
  assert.ok(gnss.length > 0 && ops.length > 0, "the generated card has GNSS samples and cargo operations");
  driver = { ...best, gnss, ops };
});

after(async () => {
  await browser?.close();
});

test("the overview's map draws the driver's tracks, crossings and cargo without the network", async () => {
  await openPage(`/driver/${driver.card}`);
  await page.getByText(`Driving map · ${driver.gnss.length.toLocaleString("en")} GNSS samples`).waitFor();
  const { counts, drawMs } = await mapCounts();
  const want = expected(driver);
  assert.deepEqual(counts, want);
  assert.ok(want.tracks > 1 && want.crossings > 0 && want.cargo > 0, JSON.stringify(want));
  assert.equal(await page.getByText("Google Maps API key not configured").count(), 0);
  // The atlas is drawn: a scale bar in km and the legend's toggles.
  assert.match(await page.locator("[data-slot=map-scale]").innerText(), /^\s*[\d.,]+ km\s*$/);
  for (const name of ["GNSS tracks", "Border crossings", "Load/unload"]) {
    await page.locator("[data-slot=map-legend]").getByRole("button", { name: new RegExp(name) }).waitFor();
  }
  console.log(`# overview map: ${JSON.stringify(counts)}, last frame drawn in ${drawMs} ms`);
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  await page.locator("[data-slot=driving-map]").screenshot({ path: `${out}/map-overview.png` });
  assert.deepEqual(offLoopback, [], "the page asked for something outside the loopback server");
});

test("the map zooms by keyboard and buttons and resets", async () => {
  await openPage(`/driver/${driver.card}`);
  await mapCounts();
  const zoomIs = (k) =>
    page.waitForFunction(
      (want) => Math.abs(Number(document.querySelector("[data-slot=driving-map]").dataset.zoom) - want) < 1e-9,
      k,
    );
  const scale = page.locator("[data-slot=map-scale]");
  const fitted = await scale.innerText();
  await page.getByRole("group", { name: /^Driving map/ }).focus();
  await page.keyboard.press("+");
  await page.keyboard.press("+");
  await zoomIs(2.25);
  assert.notEqual(await scale.innerText(), fitted);
  const before = await page.locator("[data-slot=driving-map]").getAttribute("data-probe");
  await page.keyboard.press("ArrowLeft");
  await page.waitForFunction(
    (b) => document.querySelector("[data-slot=driving-map]").dataset.probe !== b,
    before,
  );
  await page.keyboard.press("-");
  await zoomIs(1.5);
  await page.getByRole("button", { name: "Reset view" }).click();
  await zoomIs(1);
  await page.getByRole("button", { name: "Zoom in" }).click();
  await zoomIs(1.5);
  await page.getByRole("button", { name: "Zoom out" }).click();
  await zoomIs(1);
  // For the report: how long a frame of this driver's map takes here (pans redraw the same way).
  const times = [];
  await page.getByRole("group", { name: /^Driving map/ }).focus();
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press(i % 2 ? "ArrowRight" : "ArrowLeft");
    await page.waitForTimeout(100);
    times.push(Number(await page.locator("[data-slot=driving-map]").getAttribute("data-draw-ms")));
  }
  console.log(`# map frame while panning: ${Math.min(...times)}–${Math.max(...times)} ms`);
});

test("hovering a sample shows its tooltip and clicking it opens its day", async () => {
  await openPage(`/driver/${driver.card}`);
  await mapCounts();
  // Markers sit above the samples; hide them so the pointer finds the track's first sample.
  const legend = page.locator("[data-slot=map-legend]");
  for (const name of ["Border crossings", "Ferry legs", "Load/unload"]) {
    const toggle = legend.getByRole("button", { name: new RegExp(name) });
    if ((await toggle.count()) === 0) continue;
    await toggle.click();
    assert.equal(await toggle.getAttribute("aria-pressed"), "false");
  }
  const { probe } = await mapCounts();
  // In view first: the screenshot below would scroll it, and the click must hit the same point.
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  const box = await page.locator("[data-slot=driving-map] canvas").boundingBox();
  const first = [...driver.gnss].sort((a, b) => a.timestamp.localeCompare(b.timestamp))[0];
  await page.mouse.move(box.x + probe[0], box.y + probe[1]);
  const tip = page.locator("[data-slot=map-tooltip]");
  await tip.waitFor();
  const text = await tip.innerText();
  assert.match(text, new RegExp(first.timestamp.replace("T", " ").replace("Z", "")));
  assert.match(text, new RegExp(`${first.latitude.toFixed(4)}, ${first.longitude.toFixed(4)}`));
  assert.match(text, /Odometer\s+[\d,]+ km/);
  assert.match(text, /Authentication\s+(authenticated|not authenticated|unknown)/);
  await page.locator("[data-slot=driving-map]").screenshot({ path: `${out}/map-tooltip.png` });
  await page.mouse.click(box.x + probe[0], box.y + probe[1]);
  await page.waitForURL(`**/#/driver/${driver.card}/day/${first.timestamp.slice(0, 10)}`);
});

test("a day's map shows only that day", async () => {
  // The day with the most samples, so the picture has something to show.
  const perDay = new Map();
  for (const p of driver.gnss) perDay.set(p.timestamp.slice(0, 10), (perDay.get(p.timestamp.slice(0, 10)) ?? 0) + 1);
  const [date] = [...perDay].sort((a, b) => b[1] - a[1])[0];
  await openPage(`/driver/${driver.card}/day/${date}`);
  await page.getByText(`Driving map · ${date}`).waitFor();
  const { counts } = await mapCounts();
  assert.deepEqual(counts, expected(driver, date));
  assert.ok(counts.samples > 0 && counts.samples < driver.gnss.length);
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  await page.locator("[data-slot=driving-map]").screenshot({ path: `${out}/map-day.png` });
  assert.deepEqual(offLoopback, []);
});
