import { describe, expect, it } from "vitest";
import { formatDate, formatInstant, parseDate, parseDateTime, weekdayOf } from "./calendar";

describe("parseDateTime", () => {
  it.each([
    ["2024-03-01T06:30:00Z", "2024-03-01T06:30:00.000Z"],
    ["2024-03-01T06:30:00.250Z", "2024-03-01T06:30:00.250Z"],
    ["2024-03-01T06:30:00+02:00", "2024-03-01T04:30:00.000Z"],
    ["2024-03-01T00:30:00-01:00", "2024-03-01T01:30:00.000Z"],
    ["2024-03-01T06:30Z", "2024-03-01T06:30:00.000Z"],
    ["2024-03-01T06:30:00", "2024-03-01T06:30:00.000Z"], // no offset: UTC, whatever the machine's zone
    ["2024-03-01", "2024-03-01T00:00:00.000Z"],
    ["2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z"],
  ])("%s is %s", (text, iso) => {
    expect(formatInstant(parseDateTime(text)!)).toBe(iso);
  });

  it("reads the card's zero time in year 1", () => {
    const t = parseDateTime("0001-01-01T00:00:00Z")!;
    expect(t).toBe(-62135596800000);
    expect(formatInstant(t)).toBe("0001-01-01T00:00:00.000Z");
  });

  it.each(["", "2024-02-30T06:00:00Z", "2023-02-29", "2024-03-01T24:00:00Z", "2024-03-01T06:60:00Z", "2024-3-1", "yesterday"])(
    "rejects %j",
    (text) => expect(parseDateTime(text)).toBeNull(),
  );
});

describe("dates as day numbers", () => {
  it.each([
    ["1970-01-01", 0, 4],
    ["2024-03-03", 19785, 0],
    ["2000-02-29", 11016, 2],
    ["1969-12-31", -1, 3],
  ])("%s is day %i, weekday %i", (date, days, weekday) => {
    expect(parseDate(date)).toBe(days);
    expect(formatDate(days)).toBe(date);
    expect(weekdayOf(days)).toBe(weekday);
  });

  it("rejects dates that do not exist", () => {
    expect(parseDate("2100-02-29")).toBeNull();
    expect(parseDate("2024-04-31")).toBeNull();
  });
});

describe("formatInstant", () => {
  it.each([
    "2024-03-02T20:00:00.000Z",
    "2024-03-02T20:00:30.000Z",
    "2024-03-02T20:00:00.500Z",
    "2024-03-03T00:00:00.000Z",
    "2023-12-31T23:59:00.000Z",
    "1969-12-31T23:59:00.000Z",
    "0001-01-01T00:00:00.000Z",
    "9999-12-31T23:59:00.000Z",
  ])("writes %s as the standard form does", (iso) => {
    expect(formatInstant(Date.parse(iso))).toBe(iso);
  });
});
