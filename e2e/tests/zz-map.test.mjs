// The driving map of a generated generation-2 version-2 driver, with every
// request that leaves the loopback address cut off: the overview's map paints
// the embedded atlas and the driver's tracks, crossings and cargo (read from
// the canvas's pixels, in the theme's colours), each layer's toggle takes its
// colour off the canvas and back, a sample shows its tooltip and opens its
// day, and a day's map shows that day's samples.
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
let browser;
let page;
let driver;
const offLoopback = [];

function call(method, args = []) {
  return callApi(page, method, args);
}

/**
 * What the map's canvas shows: how many of its pixels have each colour the
 * map paints with (the theme's colours, resolved in the page), and the colours
 * within `radius` pixels of the point (x, y) when one is given.
 */
function canvasColours(at = null, radius = 0) {
  return page.locator("[data-slot=driving-map]").evaluate(
    (root, [at, radius]) => {
      const css = {
        sea: "oklch(0.145 0.02 245)",
        land: "var(--muted)",
        track: "var(--primary)",
        start: "var(--color-driving)",
        end: "var(--destructive)",
        crossing: "var(--warning)",
        load: "oklch(0.74 0.15 300)",
        unload: "oklch(0.75 0.16 350)",
        simultaneous: "oklch(0.77 0.15 55)",
      };
      // Each colour as the canvas stores it: painted on a pixel of its own and read back.
      const probe = document.createElement("span");
      root.appendChild(probe);
      const scratch = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
      const rgb = {};
      for (const [name, expr] of Object.entries(css)) {
        probe.style.color = expr;
        scratch.fillStyle = getComputedStyle(probe).color;
        scratch.fillRect(0, 0, 1, 1);
        rgb[name] = [...scratch.getImageData(0, 0, 1, 1).data.slice(0, 3)];
      }
      probe.remove();
      const canvas = root.querySelector("canvas");
      const { data, width } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      const dpr = canvas.width / canvas.getBoundingClientRect().width;
      const near = (i, c) => Math.abs(data[i] - c[0]) <= 3 && Math.abs(data[i + 1] - c[1]) <= 3 && Math.abs(data[i + 2] - c[2]) <= 3;
      const counts = Object.fromEntries(Object.keys(rgb).map((k) => [k, 0]));
      const around = new Set();
      const [ax, ay] = at ? [at[0] * dpr, at[1] * dpr] : [NaN, NaN];
      for (let i = 0; i < data.length; i += 4) {
        const x = (i / 4) % width;
        const y = Math.floor(i / 4 / width);
        const close = at && Math.hypot(x - ax, y - ay) <= radius * dpr;
        for (const [name, c] of Object.entries(rgb)) {
          if (!near(i, c)) continue;
          counts[name]++;
          if (close) around.add(name);
        }
      }
      return { counts, around: [...around].sort(), total: data.length / 4 };
    },
    [at, radius],
  );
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

/** Waits for the map's first frame, and gives the screen point of the driver's first sample. */
async function mapReady() {
  const map = page.locator("[data-slot=driving-map]");
  await map.waitFor();
  // The first map of a session loads the atlas's chunk and builds the countries once.
  await page.waitForFunction(() => document.querySelector("[data-slot=driving-map]")?.dataset.drawMs !== undefined, null, {
    timeout: 60000,
  });
  const d = await map.evaluate((el) => ({ ...el.dataset }));
  return { drawMs: Number(d.drawMs), probe: d.probe?.split(" ").map(Number) };
}

/** Waits for the frames the page asked for to be drawn. */
function frames() {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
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

test("the overview's map paints the atlas, the driver's tracks, crossings and cargo without the network", async () => {
  await openPage(`/driver/${driver.card}`);
  await page.getByText(`Driving map · ${driver.gnss.length.toLocaleString("en")} GNSS samples`).waitFor();
  const { drawMs, probe } = await mapReady();
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  const { counts, around, total } = await canvasColours(probe, 3);
  // The atlas: sea and land each cover a good part of the map.
  assert.ok(counts.sea > total * 0.05 && counts.land > total * 0.05, JSON.stringify({ counts, total }));
  // Every layer is on the canvas in its colour: the samples, the tracks' ends,
  // the crossings' markers and the cargo markers.
  for (const name of ["track", "start", "end", "crossing"]) assert.ok(counts[name] > 0, `${name}: ${JSON.stringify(counts)}`);
  assert.ok(counts.load + counts.unload + counts.simultaneous > 0, JSON.stringify(counts));
  // The first sample carries its track's start marker.
  assert.ok(around.includes("start"), `around the first sample: ${around}`);
  // The atlas is drawn: a scale bar in km and the legend's toggles.
  assert.match(await page.locator("[data-slot=map-scale]").innerText(), /^\s*[\d.,]+ km\s*$/);
  console.log(`# overview map: ${JSON.stringify(counts)} of ${total} pixels, last frame drawn in ${drawMs} ms`);
  await page.locator("[data-slot=driving-map]").screenshot({ path: `${out}/map-overview.png` });
  assert.deepEqual(offLoopback, [], "the page asked for something outside the loopback server");
});

test("each layer's toggle takes its colour off the canvas and puts it back", async () => {
  await openPage(`/driver/${driver.card}`);
  await mapReady();
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  const legend = page.locator("[data-slot=map-legend]");
  const all = (await canvasColours()).counts;
  for (const [name, colours] of [
    ["GNSS tracks", ["track", "start", "end"]],
    ["Border crossings", ["crossing"]],
    ["Load/unload", ["load", "unload", "simultaneous"]],
  ]) {
    const toggle = legend.getByRole("button", { name: new RegExp(name) });
    await toggle.click();
    await frames();
    const off = (await canvasColours()).counts;
    for (const c of colours) assert.equal(off[c], 0, `${c} with ${name} off`);
    // The other layers stay.
    assert.ok(off.sea > 0 && off.land > 0);
    await toggle.click();
    await frames();
    // The layer comes back as it was (the atlas around the pointer may differ by a few pixels).
    const on = (await canvasColours()).counts;
    for (const c of colours) assert.equal(on[c], all[c], `${c} with ${name} back on`);
  }
});

test("the map zooms by keyboard and buttons and resets", async () => {
  await openPage(`/driver/${driver.card}`);
  await mapReady();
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
  // The scale bar follows the frame once the page has drawn it.
  await page.waitForFunction(
    (before) => document.querySelector("[data-slot=map-scale]")?.innerText !== before,
    fitted,
  );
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
  await mapReady();
  // Markers sit above the samples; hide them so the pointer finds the track's first sample.
  const legend = page.locator("[data-slot=map-legend]");
  for (const name of ["Border crossings", "Ferry legs", "Load/unload"]) {
    const toggle = legend.getByRole("button", { name: new RegExp(name) });
    if ((await toggle.count()) === 0) continue;
    await toggle.click();
    assert.equal(await toggle.getAttribute("aria-pressed"), "false");
  }
  const { probe } = await mapReady();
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

test("a day's map shows that day's samples", async () => {
  // The day with the most samples, so the picture has something to show.
  const perDay = new Map();
  for (const p of driver.gnss) perDay.set(p.timestamp.slice(0, 10), (perDay.get(p.timestamp.slice(0, 10)) ?? 0) + 1);
  const [date] = [...perDay].sort((a, b) => b[1] - a[1])[0];
  await openPage(`/driver/${driver.card}/day/${date}`);
  await page.getByText(`Driving map · ${date}`).waitFor();
  await mapReady();
  // Markers sit above the samples; hide them so the pointer finds the day's first sample.
  const legend = page.locator("[data-slot=map-legend]");
  for (const name of ["Border crossings", "Ferry legs", "Load/unload"]) {
    const toggle = legend.getByRole("button", { name: new RegExp(name) });
    if ((await toggle.count()) > 0) await toggle.click();
  }
  const { probe } = await mapReady();
  await page.locator("[data-slot=driving-map]").scrollIntoViewIfNeeded();
  await frames();
  const { counts, around } = await canvasColours(probe, 3);
  assert.ok(counts.track > 0 && counts.sea + counts.land > 0, JSON.stringify(counts));
  assert.ok(around.includes("start"), `around the day's first sample: ${around}`);
  // The sample under the pointer is the day's first.
  const first = driver.gnss.filter((p) => p.timestamp.startsWith(date)).sort((a, b) => a.timestamp.localeCompare(b.timestamp))[0];
  const box = await page.locator("[data-slot=driving-map] canvas").boundingBox();
  await page.mouse.move(box.x + probe[0], box.y + probe[1]);
  const tip = page.locator("[data-slot=map-tooltip]");
  await tip.waitFor();
  assert.match(await tip.innerText(), new RegExp(first.timestamp.replace("T", " ").replace("Z", "")));
  await page.locator("[data-slot=driving-map]").screenshot({ path: `${out}/map-day.png` });
  assert.deepEqual(offLoopback, []);
});
