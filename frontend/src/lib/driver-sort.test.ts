import { describe, expect, it } from "vitest";
import { listStateParams, nextSort, readListState, sortDrivers, type DriverSort } from "./driver-sort";
import type { DriverSummary } from "./types";

const driver = (cardNumber: string, over: Partial<DriverSummary> = {}): DriverSummary => ({
  cardNumber,
  issuingState: 0,
  firstSeenAt: "",
  lastSeenAt: "",
  importCount: 1,
  dailyRecordCount: 0,
  ...over,
});

// In the store's order.
const drivers = [
  driver("B", { surname: "Zeller", firstNames: "Ana", dailyRecordCount: 9, importCount: 2, nextDue: "2026-03-10", lastDownload: "2026-02-10T08:00:00Z", firstDate: "2026-01-01", lastDate: "2026-02-09" }),
  driver("NONE", { dailyRecordCount: 100 }),
  driver("A", { surname: "Åberg", firstNames: "Bo", dailyRecordCount: 9, importCount: 10, nextDue: "2026-03-10", lastDownload: "2026-02-10T07:00:00Z", firstDate: "2025-06-01", lastDate: "2026-02-09" }),
  driver("C", { surname: "müller", firstNames: "Cem", dailyRecordCount: 30, importCount: 3, nextDue: "2026-02-01", lastDownload: "2026-01-04T00:00:00Z", firstDate: "2025-06-01", lastDate: "2026-01-03" }),
  driver("D", { surname: "Müller", firstNames: "Cem", dailyRecordCount: 2, importCount: 1, nextDue: "2026-04-01", lastDownload: "2026-03-04T00:00:00Z", firstDate: "2026-03-01", lastDate: "2026-03-03" }),
];

describe("sortDrivers", () => {
  it.each([
    ["no order: the store's", null, ["B", "NONE", "A", "C", "D"]],
    // Ties by card number; drivers without a date last either way.
    ["next due, soonest first", { key: "next-due", dir: "asc" }, ["C", "A", "B", "D", "NONE"]],
    ["next due, latest first", { key: "next-due", dir: "desc" }, ["D", "A", "B", "C", "NONE"]],
    // Accents and case do not split names; no name comes last.
    ["driver name", { key: "driver", dir: "asc" }, ["A", "C", "D", "B", "NONE"]],
    ["driver name, reversed", { key: "driver", dir: "desc" }, ["B", "C", "D", "A", "NONE"]],
    // Numbers as numbers: 10 imports after 3.
    ["imports", { key: "imports", dir: "asc" }, ["D", "NONE", "B", "C", "A"]],
    ["days, most first", { key: "days", dir: "desc" }, ["NONE", "C", "A", "B", "D"]],
    ["last download, to the hour", { key: "last-download", dir: "asc" }, ["C", "A", "B", "D", "NONE"]],
    ["data range: first date, then last", { key: "range", dir: "asc" }, ["C", "A", "B", "D", "NONE"]],
  ] as const)("%s", (_, sort, want) => {
    expect(sortDrivers(drivers, sort).map((d) => d.cardNumber)).toEqual(want);
  });

  it("leaves the given list as it was", () => {
    const copy = [...drivers];
    sortDrivers(drivers, { key: "days", dir: "asc" });
    expect(drivers).toEqual(copy);
  });
});

describe("the list's state in the address", () => {
  it.each([
    ["", { query: "", sort: null }],
    ["q=m%C3%BCller", { query: "müller", sort: null }],
    ["q=a+b&sort=days&dir=desc", { query: "a b", sort: { key: "days", dir: "desc" } }],
    ["sort=next-due&dir=asc", { query: "", sort: { key: "next-due", dir: "asc" } }],
    // What the table cannot sort by, or half an order, is no order.
    ["sort=salary&dir=asc", { query: "", sort: null }],
    ["sort=days", { query: "", sort: null }],
    ["sort=days&dir=up", { query: "", sort: null }],
  ])("reads %j", (query, want) => {
    expect(readListState(new URLSearchParams(query))).toEqual(want);
  });

  it.each([
    [{ query: "", sort: null }, ""],
    [{ query: "Jan Nowak", sort: { key: "driver", dir: "desc" } }, "q=Jan+Nowak&sort=driver&dir=desc"],
  ] as const)("writes %j as %j, which reads back the same", (state, text) => {
    const written = listStateParams(state);
    expect(written.toString()).toBe(text);
    expect(readListState(written)).toEqual(state);
  });

  it("cycles a column ascending, descending, unsorted; another column starts ascending", () => {
    const cycle: DriverSort[] = [null];
    for (let i = 0; i < 3; i++) cycle.push(nextSort(cycle.at(-1)!, "days"));
    expect(cycle).toEqual([null, { key: "days", dir: "asc" }, { key: "days", dir: "desc" }, null]);
    expect(nextSort({ key: "days", dir: "desc" }, "driver")).toEqual({ key: "driver", dir: "asc" });
  });
});
