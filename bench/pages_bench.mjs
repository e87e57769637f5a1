// Page times in Chromium through `kestrova serve`: each page is loaded afresh
// five times and timed from the start of navigation to the frame after its
// content is in the page; the medians are printed. scripts/bench-pages builds
// the database and passes KESTROVA_URL, KESTROVA_BENCH_CARD (the long-serving
// driver) and KESTROVA_BENCH_DAY (one of that driver's days); with
// KESTROVA_BENCH_SHOTS=FOLDER it also saves a screenshot of each page at
// 1280×800 and 1024×768.
import { openBrowser } from "../e2e/lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const card = process.env.KESTROVA_BENCH_CARD;
const day = process.env.KESTROVA_BENCH_DAY;
const runs = Number(process.env.KESTROVA_BENCH_RUNS ?? 5);
// A folder to put a screenshot of every page in, when given.
const shots = process.env.KESTROVA_BENCH_SHOTS;
const origin = new URL(url).origin;
const driver = `${origin}/#/driver/${encodeURIComponent(card)}`;

// What marks each page as drawn: its main content, found by its specified texts and labels.
const pages = [
  { name: "home", url: `${origin}/#/`, drawn: { css: "main tbody tr" } },
  { name: "overview", url: driver, drawn: { css: '[aria-label="Daily activity bar chart"]' } },
  { name: "weeks", url: `${driver}/weeks`, drawn: { text: "Sunday as day 1" } },
  { name: "day", url: `${driver}/day/${day}`, drawn: { css: '[aria-label="24-hour activity timeline"]' } },
];

// Runs in the page before its own scripts: looks for the content once a frame
// and notes the time (from navigation start) of the frame that shows it.
function watchForContent() {
  const param = new URLSearchParams(location.search).get("kestrova-bench");
  if (!param) return;
  const want = JSON.parse(param);
  const found = () =>
    want.css
      ? document.querySelector(want.css) !== null
      : document.evaluate(`//*[contains(text(), ${JSON.stringify(want.text)})]`, document, null, 9, null)
          .singleNodeValue !== null;
  const look = () => {
    if (found()) {
      setTimeout(() => {
        window.__kestrovaDrawn = performance.now();
        console.debug(`kestrova-drawn ${window.__kestrovaDrawn}`);
      }, 0);
    }
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// The page's address with what to watch for in its query (the page itself reads only the fragment).
function withWatch(address, drawn) {
  const u = new URL(address);
  u.search = "?kestrova-bench=" + encodeURIComponent(JSON.stringify(drawn));
  return u.href;
}

// The time the page's watcher reports on the console. Waiting through the
// console leaves the page alone while it loads: waiting by evaluating in it
// would have Playwright read its own helper script into the page first, tens
// of milliseconds on the page's thread that no user waits for.
function drawnTime(page) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      page.off("console", onMessage);
      reject(new Error("the page was not drawn within 60 s"));
    }, 60000);
    function onMessage(message) {
      const text = message.text();
      if (!text.startsWith("kestrova-drawn ")) return;
      clearTimeout(timer);
      page.off("console", onMessage);
      resolve(Number(text.slice("kestrova-drawn ".length)));
    }
    page.on("console", onMessage);
  });
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

const browser = await openBrowser({ width: 1280, height: 800 });
try {
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await browser.context.addInitScript(watchForContent);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: "load" }); // trades the token for the cookie
  console.log(`page times in ms, navigation to content drawn, median of ${runs} (all runs)`);
  for (const p of pages) {
    const times = [];
    for (let i = 0; i <= runs; i++) {
      await page.goto("about:blank");
      const t = drawnTime(page);
      await page.goto(withWatch(p.url, p.drawn), { waitUntil: "commit" });
      // The first load warms the server's and the browser's caches; it is not counted.
      if (i > 0) times.push(await t);
    }
    const all = times.map((t) => Math.round(t)).join(", ");
    console.log(`${p.name.padEnd(9)} ${String(Math.round(median(times))).padStart(6)}   (${all})`);
  }
  if (shots) {
    // For looking at: each page as drawn, at the two window sizes users have.
    for (const [width, height] of [[1280, 800], [1024, 768]]) {
      await page.setViewportSize({ width, height });
      for (const p of pages) {
        await page.goto("about:blank");
        await page.goto(withWatch(p.url, p.drawn), { waitUntil: "commit" });
        await page.waitForFunction(() => window.__kestrovaDrawn, null, { timeout: 60000, polling: 50 });
        await page.waitForLoadState("networkidle");
        await page.screenshot({ path: `${shots}/${p.name}-${width}.png` });
      }
    }
    console.log(`screenshots in ${shots}`);
  }
  if (errors.length > 0) console.log("page errors:\n  " + errors.join("\n  "));
} finally {
  await browser.close();
}
