// The page's frame in a real browser against `kestrova serve`: the drivers
// home page, an import through the file picker with its notification and
// the jump to the driver's page, the error page of an unknown card, and the
// prompt for a file handed over by a second launch.
//
// Runs after serve.test.mjs against the same server, so it makes no
// assumption about how many drivers are stored already.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { openBrowser } from "../lib/browser.mjs";

const url = process.env.KESTROVA_URL;
const out = process.env.KESTROVA_OUT;
const samples = process.env.KESTROVA_SAMPLES;
let context;
let page;
let browser;

before(async () => {
  browser = await openBrowser({ width: 1280, height: 800 });
  context = browser.context;
  context.setDefaultTimeout(20000);
  page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url, { waitUntil: "load" });
});

afterEach(() => browser.assertNoErrors());

after(async () => {
  await browser?.close();
});

function listDrivers() {
  return page.evaluate(async () => {
    const res = await fetch("/api/ListDrivers", { method: "POST", body: "[]" });
    return (await res.json()) ?? [];
  });
}

const cards = readdirSync(samples)
  .filter((f) => /^C_.*\.ddd$/i.test(f))
  .sort();

test("the home page lists the stored drivers", async () => {
  await page.goto(new URL(url).origin + "/#/", { waitUntil: "load" });
  const drivers = await listDrivers();
  if (drivers.length === 0) {
    await page.getByText("No drivers yet").waitFor();
  } else {
    await page.getByText(`${drivers.length} driver${drivers.length === 1 ? "" : "s"}`, { exact: true }).waitFor();
    const rows = page.locator("tbody tr");
    assert.equal(await rows.count(), drivers.length);
    for (const [i, d] of drivers.entries()) {
      assert.match(await rows.nth(i).innerText(), new RegExp(d.cardNumber));
    }
  }
  assert.equal(await page.title(), "Drivers · Kestrova");
});

test("a card picked in the file picker is imported, announced and opened", async () => {
  const before = new Set((await listDrivers()).map((d) => d.cardNumber));
  const name = cards.at(-1);
  assert.ok(name, "no generated card in " + samples);
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Import .ddd file" }).first().click();
  await (await chooser).setFiles(join(samples, name));

  const toast = page.locator("[data-sonner-toast]").filter({ hasText: name });
  await toast.waitFor();
  const title = await toast.locator("[data-title]").innerText();
  // The title names the file's verdict when it is not authentic (the generated cards' authority is no known root).
  assert.match(title, /^(Imported|Already imported)( · .+)?$/);
  if (title.startsWith("Imported")) assert.match(await toast.innerText(), /daily records/);

  await page.waitForFunction(() => location.hash.startsWith("#/driver/"));
  const card = decodeURIComponent((await page.evaluate(() => location.hash)).slice("#/driver/".length));
  const after = await listDrivers();
  const driver = after.find((d) => d.cardNumber === card);
  assert.ok(driver, "the opened driver is not stored: " + card);
  if (title.startsWith("Imported") && !before.has(card)) assert.equal(after.length, before.size + 1);
  // The sidebar lists the driver, and the breadcrumbs lead back home.
  await page.locator("aside").getByText("Recent drivers").waitFor();
  await page.screenshot({ path: join(out, "shell-imported.png") });
  await page.getByRole("navigation", { name: "breadcrumb" }).getByRole("link", { name: "Drivers" }).click();
  await page.locator("tbody tr").filter({ hasText: card }).waitFor();
  await page.screenshot({ path: join(out, "shell-home.png") });
});

test("a file that is not a card fails with a notification and stays on the page", async () => {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Import .ddd file" }).first().click();
  await (await chooser).setFiles({ name: "notes.ddd", mimeType: "application/octet-stream", buffer: Buffer.from("x") });
  const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Import failed" });
  await toast.waitFor();
  assert.match(await toast.innerText(), /only driver-card \(C_\*\) files are supported in this build; got notes\.ddd/);
  assert.equal(await page.evaluate(() => location.hash), "#/");
});

// Drops files on the window the way a desktop drag does.
function drop(files) {
  return page.evaluate(async (list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([new Uint8Array(f.bytes)], f.name, { type: f.type }));
    const target = document.querySelector("main");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
      await new Promise((r) => setTimeout(r, 50));
    }
  }, files);
}

test("two broken card files dropped at once both fail in one summary and store nothing", async () => {
  const before = await listDrivers();
  await drop([
    { name: "C_A.ddd", type: "", bytes: [1, 2] },
    { name: "C_B.ddd", type: "", bytes: [3] },
  ]);
  const toast = page.locator("[data-sonner-toast]").filter({ hasText: "2 files: 0 imported, 0 already imported, 2 failed" });
  await toast.waitFor();
  assert.match(await toast.innerText(), /C_A\.ddd: decode card: ddd: parse card: tlv: truncated header/);
  assert.match(await toast.innerText(), /C_B\.ddd: decode card: /);
  assert.deepEqual(await listDrivers(), before);
});

test("one dropped file of another kind is refused by name", async () => {
  await drop([{ name: "notes.txt", type: "text/plain", bytes: [104, 105] }]);
  const toast = page.locator("[data-sonner-toast]").filter({ hasText: "notes.txt" });
  await toast.waitFor();
  assert.equal(await toast.locator("[data-title]").innerText(), "Not a .ddd file");
});

test("a dropped binary without the .ddd name passes the drop zone and fails the import", async () => {
  await drop([{ name: "download.bin", type: "application/octet-stream", bytes: [0] }]);
  const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Not a .ddd file: download.bin" });
  await toast.waitFor();
  assert.equal(await toast.locator("[data-title]").innerText(), "Import failed");
});

test("an unknown card number shows the error page, which leads back to the drivers", async () => {
  await page.goto(new URL(url).origin + "/#/driver/NO-SUCH-CARD", { waitUntil: "load" });
  await page.getByRole("heading", { name: "404" }).waitFor();
  assert.equal(await page.getByTestId("error-body").innerText(), "No driver found for card NO-SUCH-CARD.");
  await page.getByRole("button", { name: "Back to drivers" }).click();
  await page.waitForFunction(() => location.hash === "#/");
  await page.locator("tbody tr").first().waitFor();
});

test("a card handed over by a second launch is imported after the prompt", async () => {
  const name = cards[0];
  const run = promisify(execFile);
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  env.DBUS_SESSION_BUS_ADDRESS = process.env.KESTROVA_DBUS ?? "";
  await run(process.env.KESTROVA_BIN, [join(samples, name)], { env, timeout: 30000 });
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText("Import this file?").waitFor();
  assert.equal(await dialog.getByTestId("prompt-file").innerText(), name);
  await page.screenshot({ path: join(out, "shell-prompt.png") });
  await dialog.getByRole("button", { name: "Import" }).click();
  await page.locator("[data-sonner-toast]").filter({ hasText: name }).first().waitFor();
  await page.waitForFunction(() => location.hash.startsWith("#/driver/"));
  assert.equal(await dialog.count(), 0);
  // The event does not take the path off the application's queue; a page
  // loaded later would ask again. Collect it so the next tests start clean.
  const pending = await page.evaluate(async () => {
    const res = await fetch("/api/PendingFileOpens", { method: "POST", body: "[]" });
    return res.json();
  });
  assert.deepEqual(pending, [join(samples, name)]);
});
