// Signature verdicts in the page: an imported generated card shows a verdict
// badge on each import of the driver's overview, and the drivers list marks
// the driver. The card is the first of the generated samples by name, the
// generation-1 one: its certificates are well formed and signed by the test
// authority, which is no known root, so its verdict is always "unknown-root".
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
let imported;

function call(method, args = []) {
  return callApi(page, method, args);
}

before(async () => {
  browser = await openBrowser({ width: 1280, height: 900 });
  browser.context.setDefaultTimeout(20000);
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.goto(url, { waitUntil: "networkidle" });
  const name = readdirSync(samples).filter((f) => /^C_.*\.ddd$/i.test(f)).sort()[0];
  const data = readFileSync(join(samples, name)).toString("base64");
  imported = await call("ImportDDDFromBytes", [name, data]);
});

after(async () => {
  await browser?.close();
});

test("the import result carries the file's verdict", () => {
  assert.ok(imported.driverCardNumber);
  assert.equal(imported.authenticity, "unknown-root");
});

test("the driver's overview lists each import with its verdict badge", async () => {
  await page.goto(`${origin}/#/driver/${imported.driverCardNumber}`, { waitUntil: "load" });
  const imports = page.locator('[data-slot="driver-imports"]');
  await imports.waitFor();
  const badge = imports.locator('[data-slot="import-verdict"]').first();
  assert.equal(await badge.getAttribute("data-verdict"), imported.authenticity);
  assert.equal((await badge.innerText()).trim(), "Unknown authority");
  await imports.scrollIntoViewIfNeeded();
  await page.screenshot({ path: `${out}/import-verdicts.png` });
});

test("the drivers list marks a driver with an import that is not authentic", async () => {
  await page.goto(`${origin}/#/`, { waitUntil: "load" });
  const row = page.getByRole("row").filter({ hasText: imported.driverCardNumber });
  const mark = row.locator('[data-slot="unauthentic-mark"]');
  await mark.waitFor();
  assert.match(await mark.innerText(), /not authentic/);
  await page.screenshot({ path: `${out}/drivers-unauthentic.png` });
});
