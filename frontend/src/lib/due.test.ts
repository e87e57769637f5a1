import { describe, expect, it } from "vitest";
import { daysUntil, dueStatus, nextDueSort, sortByNextDue, todayUTC } from "./due";

describe("due status", () => {
  // Next due 2026-03-29 (a download on 2026-03-01).
  it.each([
    ["2026-03-21", "later", undefined],
    ["2026-03-22", "soon", "due in 7 days"],
    ["2026-03-28", "soon", "due in 1 day"], // 27 days after the download
    ["2026-03-29", "soon", "due in 0 days"], // 28 days after
    ["2026-03-30", "overdue", "overdue 1 day"], // 29 days after
    ["2026-04-10", "overdue", "overdue 12 days"],
  ])("on %s: %s %s", (today, kind, text) => {
    const s = dueStatus("2026-03-29", today);
    expect(s.kind).toBe(kind);
    expect("text" in s ? s.text : undefined).toBe(text);
  });

  it("has nothing to say without a date", () => {
    expect(dueStatus(undefined, "2026-03-01")).toEqual({ kind: "unknown" });
    expect(dueStatus("soon", "2026-03-01")).toEqual({ kind: "unknown" });
  });

  it("counts whole days across month, year and leap day", () => {
    expect(daysUntil("2024-03-01", "2024-02-28")).toBe(2);
    expect(daysUntil("2027-01-02", "2026-12-31")).toBe(2);
    // A clock change in the local zone does not make a day of 23 or 25 hours.
    expect(daysUntil("2026-03-30", "2026-03-28")).toBe(2);
    expect(daysUntil("2026-10-26", "2026-10-24")).toBe(2);
  });

  it("takes today's date in UTC", () => {
    expect(todayUTC(new Date("2026-03-01T23:30:00-05:00"))).toBe("2026-03-02");
    expect(todayUTC(new Date("2026-03-02T00:30:00+02:00"))).toBe("2026-03-01");
  });
});

describe("sorting by next due", () => {
  const drivers = [
    { cardNumber: "B", nextDue: "2026-03-10" },
    { cardNumber: "NONE" },
    { cardNumber: "A", nextDue: "2026-03-10" },
    { cardNumber: "C", nextDue: "2026-02-01" },
    { cardNumber: "D", nextDue: "2026-04-01" },
  ];
  it.each([
    ["none", ["B", "NONE", "A", "C", "D"]],
    ["asc", ["C", "A", "B", "D", "NONE"]],
    ["desc", ["D", "A", "B", "C", "NONE"]],
  ] as const)("%s", (sort, want) => {
    expect(sortByNextDue(drivers, sort).map((d) => d.cardNumber)).toEqual(want);
  });

  it("keeps the given list untouched", () => {
    const copy = [...drivers];
    sortByNextDue(drivers, "asc");
    expect(drivers).toEqual(copy);
  });

  it("cycles store order, soonest first, latest first", () => {
    expect([nextDueSort("none"), nextDueSort("asc"), nextDueSort("desc")]).toEqual(["asc", "desc", "none"]);
  });
});
