import { describe, expect, it } from "vitest";
import type { ImportActionResult } from "./data";
import { failureLines, progressText, runBatch, summaryTitle } from "./import-batch";

const imported = (name: string, already = false): ImportActionResult => ({
  ok: true,
  result: {
    importId: 1,
    fileType: "card",
    driverCardNumber: "D1",
    alreadyImported: already,
    filename: name,
    counts: {},
    authenticity: "",
  },
});

describe("import of several files", () => {
  it("imports one after another with progress, then sums up with each failure's reason", async () => {
    const outcomes: Record<string, ImportActionResult> = {
      "a.ddd": imported("a.ddd"),
      "b.TGD": imported("b.TGD", true),
      "c.ddd": { ok: false, message: "only driver-card (C_*) files are supported in this build; got c.ddd" },
      "d.ddd": imported("d.ddd"),
      "notes.txt": { ok: false, message: "Not a .ddd file" },
    };
    const order: string[] = [];
    const progress: string[] = [];
    let inFlight = 0;
    const summary = await runBatch(
      Object.keys(outcomes).map((name) => ({ name })),
      async (f) => {
        inFlight++;
        expect(inFlight).toBe(1); // never two at once
        order.push(f.name);
        await new Promise((r) => setTimeout(r, 1));
        inFlight--;
        return outcomes[f.name]!;
      },
      (n, total) => progress.push(progressText(n, total)),
      new AbortController().signal,
      3,
    );
    expect(order).toEqual(Object.keys(outcomes));
    expect(progress).toEqual([
      "Importing 1 of 5 …",
      "Importing 2 of 5 …",
      "Importing 3 of 5 …",
      "Importing 4 of 5 …",
      "Importing 5 of 5 …",
    ]);
    expect(summaryTitle(summary!)).toBe("5 files: 2 imported, 1 already imported, 2 failed, 3 other files skipped");
    expect(failureLines(summary!)).toEqual([
      "c.ddd: only driver-card (C_*) files are supported in this build; got c.ddd",
      "notes.txt: Not a .ddd file",
    ]);
  });

  it.each([
    [{ total: 1, imported: 1, alreadyImported: 0, skipped: 1 }, "1 file: 1 imported, 0 already imported, 0 failed, 1 other file skipped"],
    [{ total: 0, imported: 0, alreadyImported: 0, skipped: 2 }, "0 files: 0 imported, 0 already imported, 0 failed, 2 other files skipped"],
    [{ total: 2, imported: 1, alreadyImported: 1, skipped: 0 }, "2 files: 1 imported, 1 already imported, 0 failed, 0 other files skipped"],
  ])("sums up %o as the command line does", (counts, title) => {
    expect(summaryTitle({ ...counts, failures: [] })).toBe(title);
  });

  it("sends no further file once stopped, and gives no summary", async () => {
    const ctl = new AbortController();
    const sent: string[] = [];
    const summary = await runBatch(
      [{ name: "1.ddd" }, { name: "2.ddd" }, { name: "3.ddd" }],
      async (f) => {
        sent.push(f.name);
        if (f.name === "1.ddd") ctl.abort(); // the window closes during the first import
        return imported(f.name);
      },
      () => {},
      ctl.signal,
    );
    expect(sent).toEqual(["1.ddd"]);
    expect(summary).toBeUndefined();
  });
});
