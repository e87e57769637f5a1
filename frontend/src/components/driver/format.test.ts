import { describe, expect, it } from "vitest";
import type { DayStats, Shift } from "@/analysis";
import {
  bandLayout,
  barPercent,
  chartDateLabel,
  chartLabelEvery,
  dayNotes,
  displayName,
  eventDurationMin,
  formatLongDate,
  positionText,
  printTitle,
  sanitizeFileName,
  summaryTitle,
  timestampText,
  verdictBadge,
} from "./format";

const counts = (breach: number, warning: number, info: number) => ({ breach, warning, info, total: breach + warning + info });

describe("text formats", () => {
  it.each([
    [51.5, -0.12, "51.5000, -0.1200"],
    [0, 0, "—"],
    [0, 7.25, "0.0000, 7.2500"],
  ])("position %d, %d", (lat, lon, text) => expect(positionText(lat, lon)).toBe(text));

  it("timestamps lose the T and Z only", () => {
    expect(timestampText("2024-03-04T08:15:00Z")).toBe("2024-03-04 08:15:00");
  });

  it.each([
    [{ firstNames: "Ann", surname: "Lee" }, "Ann Lee"],
    [{ firstNames: "", surname: "Lee" }, "Lee"],
    [{}, "C1"],
    [null, "C1"],
  ])("display name of %j", (p, name) => expect(displayName(p, "C1")).toBe(name));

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

  it("bands are centred with padding around and between", () => {
    const b = bandLayout(3, 325);
    // step = 325 / (3 + 0.25) = 100
    expect(b.bandwidth).toBeCloseTo(75);
    expect(b.x(0)).toBeCloseTo(25);
    expect(b.x(2)).toBeCloseTo(225);
  });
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
