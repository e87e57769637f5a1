import { describe, expect, it } from "vitest";
import { breadcrumbs } from "./breadcrumbs";
import { importNotice } from "./import-outcome";
import { readSidebarCookie } from "./sidebar-state";
import { errorText } from "../error/error-text";
import { wipeTotals } from "../home/wipe-totals";

const drivers = [
  { cardNumber: "D1", firstNames: "Jan", surname: "Nowak" },
  { cardNumber: "D2", firstNames: "", surname: "" },
];

describe("breadcrumbs", () => {
  it.each([
    ["/", {}, [["Drivers", "/"]]],
    ["/driver/D1", { cardNumber: "D1" }, [["Drivers", "/"], ["Jan Nowak", "/driver/D1"]]],
    ["/driver/D2", { cardNumber: "D2" }, [["Drivers", "/"], ["D2", "/driver/D2"]]],
    ["/driver/ZZ/weeks", { cardNumber: "ZZ" }, [["Drivers", "/"], ["ZZ", "/driver/ZZ"], ["Weeks"]]],
    [
      "/driver/D1/day/2024-03-01",
      { cardNumber: "D1", date: "2024-03-01" },
      [["Drivers", "/"], ["Jan Nowak", "/driver/D1"], ["Weeks", "/driver/D1/weeks"], ["2024-03-01"]],
    ],
  ] as const)("%s", (path, params, want) => {
    expect(breadcrumbs(path, params, drivers).map((c) => (c.to ? [c.label, c.to] : [c.label]))).toEqual(want);
  });
});

describe("import notice", () => {
  const result = (over: object) => ({
    importId: 1,
    fileType: "driver_card",
    driverCardNumber: "D1",
    alreadyImported: false,
    filename: "C_1.ddd",
    counts: { daily_records: 2 },
    authenticity: "" as const,
    ...over,
  });
  it.each([
    [{ ok: true as const, result: result({}) }, { kind: "success", title: "Imported", description: "C_1.ddd — 2 daily records", open: "D1" }],
    [
      { ok: true as const, result: result({ alreadyImported: true, counts: {} }) },
      { kind: "neutral", title: "Already imported", description: "C_1.ddd", open: "D1" },
    ],
    [
      { ok: true as const, result: result({ driverCardNumber: undefined }) },
      { kind: "success", title: "Imported", description: "C_1.ddd — 2 daily records", open: undefined },
    ],
    [
      { ok: true as const, result: result({ authenticity: "tampered" }) },
      {
        kind: "danger",
        title: "Imported · Altered",
        description: "Signatures do not match: the file was altered · C_1.ddd — 2 daily records",
        open: "D1",
      },
    ],
    [
      { ok: true as const, result: result({ authenticity: "unknown-root" }) },
      {
        kind: "caution",
        title: "Imported · Unknown authority",
        description: "Signed by an authority that is not a known EU root: authenticity unknown · C_1.ddd — 2 daily records",
        open: "D1",
      },
    ],
    [
      { ok: true as const, result: result({ authenticity: "", alreadyImported: true, counts: {} }) },
      { kind: "neutral", title: "Already imported", description: "C_1.ddd", open: "D1" },
    ],
    [
      { ok: true as const, result: result({ authenticity: "tampered", alreadyImported: true, counts: {} }) },
      {
        kind: "danger",
        title: "Already imported · Altered",
        description: "Signatures do not match: the file was altered · C_1.ddd",
        open: "D1",
      },
    ],
    [
      { ok: true as const, result: result({ authenticity: "no-certificates", warnings: ["card: EF_Places: truncated"] }) },
      {
        kind: "caution",
        title: "Imported with 1 damaged part · No certificates",
        description: "No certificates in the file: authenticity cannot be checked · C_1.ddd — 2 daily records",
        details: ["card: EF_Places: truncated"],
        open: "D1",
      },
    ],
    [
      { ok: true as const, result: result({ warnings: ["card: EF_Places: truncated"] }) },
      {
        kind: "warning",
        title: "Imported with 1 damaged part",
        description: "C_1.ddd — 2 daily records",
        details: ["card: EF_Places: truncated"],
        open: "D1",
      },
    ],
    [
      { ok: true as const, result: result({ authenticity: "authentic" }) },
      { kind: "success", title: "Imported", description: "C_1.ddd — 2 daily records", open: "D1" },
    ],
    [
      { ok: true as const, result: result({ warnings: ["a", "b"] }) },
      { kind: "warning", title: "Imported with 2 damaged parts", description: "C_1.ddd — 2 daily records", details: ["a", "b"], open: "D1" },
    ],
    [
      { ok: true as const, result: result({ warnings: [] }) },
      { kind: "success", title: "Imported", description: "C_1.ddd — 2 daily records", open: "D1" },
    ],
    [{ ok: false as const, message: "Not a .ddd file: a.bin" }, { kind: "error", title: "Import failed", description: "Not a .ddd file: a.bin" }],
  ])("%o", (r, want) => {
    expect(importNotice(r)).toEqual(want);
  });

  // Red for a file altered or as bad, neutral where authenticity cannot be checked.
  it.each([
    ["authentic", "success", "Imported"],
    ["tampered", "danger", "Imported · Altered"],
    ["incomplete", "danger", "Imported · Incomplete"],
    ["malformed", "danger", "Imported · Invalid certificate"],
    ["unknown-root", "caution", "Imported · Unknown authority"],
    ["no-certificates", "caution", "Imported · No certificates"],
    [undefined, "success", "Imported"],
  ] as const)("verdict %s → %s", (authenticity, kind, title) => {
    expect(importNotice({ ok: true, result: result({ authenticity }) })).toMatchObject({ kind, title });
  });
});

describe("sidebar cookie", () => {
  it.each([
    ["", true],
    ["sidebar_state=false", false],
    ["a=1; sidebar_state=true; b=2", true],
    ["x=2; sidebar_state=false", false],
    ["not_sidebar_state=false", true],
  ])("%s → %s", (cookie, open) => {
    expect(readSidebarCookie(cookie)).toBe(open);
  });
});

const response = (status: number, statusText: string, data: unknown) => ({ status, statusText, internal: false, data });

describe("error page text", () => {
  it.each([
    [response(404, "", "No driver found for card X."), "404", "No driver found for card X."],
    [response(500, "Internal Server Error", { a: 1 }), "500 Internal Server Error", '{"a":1}'],
    [new Error("database not initialised"), "Something went wrong", "database not initialised"],
    ["plain text", "Something went wrong", "plain text"],
  ])("%o", (err, title, body) => {
    expect(errorText(err)).toEqual({ title, body });
  });
});

describe("wipe totals", () => {
  it("sums imports and days over the drivers", () => {
    const d = (importCount: number, dailyRecordCount: number) => ({
      cardNumber: "x",
      issuingState: 0,
      firstSeenAt: "",
      lastSeenAt: "",
      importCount,
      dailyRecordCount,
    });
    expect(wipeTotals([d(1, 12000), d(3, 345)])).toEqual({ drivers: 2, imports: 4, dailyRecords: 12345 });
    expect(wipeTotals([])).toEqual({ drivers: 0, imports: 0, dailyRecords: 0 });
  });
});
