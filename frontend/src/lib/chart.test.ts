import { describe, expect, it } from "vitest";
import { calendarSlots, hourScale } from "./chart";

describe("calendarSlots", () => {
  const day = (date: string, n = 0) => ({ date, n });

  it("gives every calendar day between the oldest and newest record, oldest first", () => {
    // Newest first, as the pages hold them, with a gap over the end of February.
    const slots = calendarSlots([day("2026-03-02", 3), day("2026-02-27", 2), day("2026-02-17", 1)]);
    expect(slots.map((s) => s.date)).toEqual([
      "2026-02-17", "2026-02-18", "2026-02-19", "2026-02-20", "2026-02-21", "2026-02-22", "2026-02-23",
      "2026-02-24", "2026-02-25", "2026-02-26", "2026-02-27", "2026-02-28", "2026-03-01", "2026-03-02",
    ]);
    expect(slots.filter((s) => s.day).map((s) => [s.date, s.day!.n])).toEqual([
      ["2026-02-17", 1],
      ["2026-02-27", 2],
      ["2026-03-02", 3],
    ]);
  });

  it.each([
    ["no days", [], []],
    ["one day", [day("2024-02-29")], ["2024-02-29"]],
    ["a leap day between", [day("2024-03-01"), day("2024-02-28")], ["2024-02-28", "2024-02-29", "2024-03-01"]],
    ["across a year end", [day("2026-01-01"), day("2025-12-31")], ["2025-12-31", "2026-01-01"]],
    ["a date that is not one is left out", [day("garbage"), day("2026-01-02"), day("2026-01-01")], ["2026-01-01", "2026-01-02"]],
    ["a repeated date is one slot", [day("2026-01-02", 1), day("2026-01-02", 2)], ["2026-01-02"]],
  ])("%s", (_, days, dates) => {
    expect(calendarSlots(days).map((s) => s.date)).toEqual(dates);
  });

  it("keeps the first record of a repeated date", () => {
    expect(calendarSlots([day("2026-01-02", 1), day("2026-01-02", 2)])[0]!.day!.n).toBe(1);
  });
});

describe("hourScale", () => {
  it.each([
    [0, 16, [0, 4, 8, 12, 16]],
    [9.5, 16, [0, 4, 8, 12, 16]],
    [16, 16, [0, 4, 8, 12, 16]],
    [16.1, 18, [0, 6, 12, 18]],
    [19, 24, [0, 6, 12, 18, 24]],
    [24, 24, [0, 6, 12, 18, 24]],
  ])("the longest day %s h: top %s h", (max, top, ticks) => {
    expect(hourScale(max)).toEqual({ top, ticks });
  });
});
