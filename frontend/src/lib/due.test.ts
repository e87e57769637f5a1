import { describe, expect, it } from "vitest";
import { cardExpiryStatus, daysUntil, dueStatus, todayUTC } from "./due";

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

describe("card expiry", () => {
  // A card valid through 2026-03-31 (its expiry time is the end of that day).
  it.each([
    ["2026-02-28", "valid", undefined],
    ["2026-03-01", "soon", "card expires in 30 days"],
    ["2026-03-30", "soon", "card expires in 1 day"],
    ["2026-03-31", "soon", "card expires today"],
    ["2026-04-01", "expired", "card expired"],
    ["2030-01-01", "expired", "card expired"],
  ])("on %s: %s %s", (today, kind, text) => {
    const s = cardExpiryStatus("2026-03-31T23:59:59Z", today);
    expect(s.kind).toBe(kind);
    expect("text" in s ? s.text : undefined).toBe(text);
  });

  it.each([[undefined], [""], ["never"], ["0001-01-01T00:00:00Z"]])("has nothing to say of %j", (expiry) => {
    expect(cardExpiryStatus(expiry, "2026-03-01")).toEqual({ kind: "unknown" });
  });
});
