import { describe, expect, it } from "vitest";
import type { DayStats, Shift } from "@/analysis";
import {
  acceptsFile,
  barPercent,
  baseName,
  bytesToBase64,
  chartDateLabel,
  chartLabelEvery,
  dayNotes,
  driverDisplayName,
  eventDurationMin,
  formatDate,
  formatLongDate,
  formatPosition,
  formatTimestamp,
  importSummary,
  isIgnoredFile,
  personName,
  plural,
  printTitle,
  sanitizeFileName,
  summaryTitle,
  verdictBadge,
} from "./format";

describe("driver display name", () => {
  it.each([
    [{ cardNumber: "C1", firstNames: "Anna Maria", surname: "Kowalska" }, "Anna Maria Kowalska"],
    [{ cardNumber: "C1", surname: "Kowalska" }, "Kowalska"],
    [{ cardNumber: "C1", firstNames: "Anna", surname: "" }, "Anna"],
    [{ cardNumber: "C1", firstNames: "", surname: "" }, "C1"],
    [{ cardNumber: "C1" }, "C1"],
  ])("%o shows as %s", (d, name) => {
    expect(driverDisplayName(d)).toBe(name);
  });
});

describe("plural", () => {
  it.each([
    [0, "driver", "0 drivers"],
    [1, "driver", "1 driver"],
    [2, "import", "2 imports"],
    [12345, "daily record", `${(12345).toLocaleString()} daily records`],
  ])("%d %s", (n, noun, text) => {
    expect(plural(n, noun)).toBe(text);
  });
});

describe("base name", () => {
  it.each([
    ["/home/u/cards/C_1.ddd", "C_1.ddd"],
    ["C:\\cards\\C_2.DDD", "C_2.DDD"],
    ["mixed/dir\\C_3.ddd", "C_3.ddd"],
    ["C_4.ddd", "C_4.ddd"],
    ["/home/u/cards/", "/home/u/cards/"],
  ])("%s → %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe("import notification text", () => {
  it("lists the non-zero counts in key order after the file name", () => {
    expect(
      importSummary({
        filename: "C_X.ddd",
        counts: { border_crossings: 0, daily_records: 12, events_faults: 3, place_records: 1 },
      }),
    ).toBe("C_X.ddd — 12 daily records · 3 events faults · 1 place records");
  });
  it.each<Record<string, number> | null | undefined>([{}, null, undefined, { daily_records: 0 }])("shows the name alone for counts %o", (counts) => {
    expect(importSummary({ filename: "C_X.ddd", counts })).toBe("C_X.ddd");
  });
});

describe("Base64 of file bytes", () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 100000])("matches the standard encoding for %d bytes", (n) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = (i * 7919 + 13) & 0xff;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
});

describe("drop zone checks", () => {
  it.each([
    ["C_1.ddd", "", true],
    ["c_1.DDD", "", true],
    ["card.ddd", "text/plain", true],
    ["notes.txt", "application/octet-stream", true],
    ["notes.txt", "text/plain", false],
    ["C_1.ddd.txt", "", false],
    ["no_work.TGD", "", true],
    ["spain.tgd", "", true],
    ["card.C1B", "", true],
    ["card.c1b.bak", "", false],
  ])("%s (%s) accepted: %s", (name, type, ok) => {
    expect(acceptsFile({ name, type })).toBe(ok);
  });
  it.each([
    [".DS_Store", true],
    ["Thumbs.db", true],
    ["C_1.ddd", false],
  ])("%s ignored: %s", (name, ignored) => {
    expect(isIgnoredFile(name)).toBe(ignored);
  });
});

describe("timestamps", () => {
  it("drops the T and the Z without converting", () => {
    expect(formatTimestamp("2024-03-01T06:30:00Z")).toBe("2024-03-01 06:30:00");
  });
});

const counts = (breach: number, warning: number, info: number) => ({ breach, warning, info, total: breach + warning + info });

describe("text formats", () => {
  it.each([
    [51.5, -0.12, "51.5000, -0.1200"],
    [0, 0, "—"],
    [0, 7.25, "0.0000, 7.2500"],
  ])("position %d, %d", (lat, lon, text) => expect(formatPosition(lat, lon)).toBe(text));

  it.each([
    ["2024-03-04T00:00:00Z", "2024-03-04"],
    ["2024-03-04", "2024-03-04"],
    ["", ""],
    ["soon", "soon"],
  ])("date of %j", (t, d) => expect(formatDate(t)).toBe(d));

  it("a missing profile has no person name", () => expect(personName(null)).toBe(""));

  it.each([
    ["2024-03-04", "Monday, March 4, 2024"],
    ["2024-02-29", "Thursday, February 29, 2024"],
    ["not a date", "not a date"],
  ])("long date %s", (d, text) => expect(formatLongDate(d, "en-US")).toBe(text));

  it.each([
    ["2024-03-04T08:00:00Z", "2024-03-04T09:30:00Z", 90],
    ["2024-03-04T08:00:00Z", "2024-03-04T07:00:00Z", -60],
    ["2024-03-04T08:00:00Z", "", null],
    ["garbage", "2024-03-04T07:00:00Z", null],
  ])("event duration %s → %s", (a, b, m) => expect(eventDurationMin(a, b)).toBe(m));

  it.each([
    ['a/b\\c:d*e?f"g<h>i|j', "abcdefghij"],
    ["  Ann \t  Lee \n", "Ann Lee"],
  ])("sanitizeFileName(%j)", (t, want) => expect(sanitizeFileName(t)).toBe(want));

  it.each([
    ["Ann: Lee", "Tachograph weekly - Ann Lee - 2024-03-03 to 2024-03-09"],
    ["—", "Tachograph weekly - driver - 2024-03-03 to 2024-03-09"],
  ])("print title for %s", (name, t) => expect(printTitle(name, "2024-03-03")).toBe(t));
});

describe("bars and chart", () => {
  it.each([
    [480, 50],
    [960, 100],
    [1020, 100],
    [0, 0],
  ])("%i minutes fill %d%%", (m, p) => expect(barPercent(m)).toBe(p));

  it.each([
    [5, 1],
    [7, 1],
    [8, 1],
    [11, 1],
    [12, 2],
    [18, 2],
    [19, 3],
    [25, 3],
    [26, 4],
    [28, 4],
  ])("%i days label every %i", (n, k) => expect(chartLabelEvery(n)).toBe(k));

  it.each([
    ["2024-03-04", 5, "4"],
    ["2024-03-04", 14, "4"],
    ["2024-03-04", 20, "Mar 4"],
    ["x", 20, "x"],
  ])("label of %s in a %i-day chart", (d, n, l) => expect(chartDateLabel(d, n, "en-US")).toBe(l));
});

describe("week texts", () => {
  it.each([
    [counts(0, 0, 0), "Compliant", "ok"],
    [counts(1, 2, 0), "1 breach", "breach"],
    [counts(2, 0, 0), "2 breaches", "breach"],
    [counts(0, 0, 1), "1 note", "note"],
    [counts(0, 1, 2), "3 notes", "note"],
  ])("badge of %j", (c, text, tone) => expect(verdictBadge(c)).toEqual({ text, tone }));

  it.each([
    [counts(0, 0, 0), 1, "Nothing flagged in 1 week"],
    [counts(0, 0, 0), 3, "Nothing flagged in 3 weeks"],
    [counts(0, 0, 2), 3, "0 breaches, 2 info across 3 weeks"],
    [counts(1, 1, 0), 2, "1 breach, 1 warning across 2 weeks"],
    [counts(3, 2, 1), 1, "3 breaches, 2 warnings, 1 info across 1 week"],
  ])("summary of %j over %i weeks", (c, n, t) => expect(summaryTitle(c, n)).toBe(t));

  const day = (drivingMin: number): DayStats => ({
    date: "2024-03-04",
    distanceKm: 0,
    drivingMin,
    workMin: 0,
    availableMin: 0,
    restMin: 0,
    overDailyLimit: drivingMin > 540,
    wayOverDailyLimit: drivingMin > 600,
  });
  const shortShift = { shortRest: true } as Shift;
  it.each([
    [day(610), true, shortShift, "> 10h drive, break breach, < 11h rest before"],
    [day(560), true, shortShift, "extension, break breach, < 11h rest before"],
    [day(300), false, null, ""],
    [null, false, shortShift, "< 11h rest before"],
  ])("notes %#", (s, breach, shift, text) => expect(dayNotes(s, breach, shift)).toBe(text));
});
