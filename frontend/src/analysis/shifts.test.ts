import { describe, expect, it } from "vitest";
import type { PlaceRecord } from "@/lib/types";
import { deriveShifts, formatShiftTime, mapShiftsByDate, shiftForDay, vehicleForShift, vehiclesForShifts } from "./shifts";
import { BEGIN, END, place, vehicle } from "./test-records";

/** [startTime, endTime] of each shift, newest first. */
function pairs(places: Array<PlaceRecord | null>) {
  return deriveShifts(places).map((s) => [s.startTime, s.endTime]);
}

describe("deriveShifts pairing", () => {
  it("pairs begins with the following end and returns the newest first", () => {
    const shifts = deriveShifts([
      place("2024-03-02T05:00:00Z", BEGIN, 2000, 13),
      place("2024-03-01T06:00:00Z", 2, 1000, 13),
      place("2024-03-01T15:30:00Z", 3, 1420, 17),
      place("2024-03-02T16:00:00Z", END, 2500, 6),
    ]);
    expect(shifts).toEqual([
      {
        date: "2024-03-02",
        startTime: "2024-03-02T05:00:00Z",
        endTime: "2024-03-02T16:00:00Z",
        startCountry: 13,
        endCountry: 6,
        distanceKm: 500,
        restBeforeMin: 810,
        shortRest: false,
      },
      {
        date: "2024-03-01",
        startTime: "2024-03-01T06:00:00Z",
        endTime: "2024-03-01T15:30:00Z",
        startCountry: 13,
        endCountry: 17,
        distanceKm: 420,
        restBeforeMin: null,
        shortRest: false,
      },
    ]);
  });

  it("leaves a begin followed by another begin open", () => {
    const shifts = deriveShifts([
      place("2024-03-01T06:00:00Z", BEGIN, 100, 13),
      place("2024-03-01T07:00:00Z", BEGIN, 110, 13),
      place("2024-03-01T15:00:00Z", END, 300, 13),
    ]);
    expect(shifts.map((s) => [s.startTime, s.endTime, s.endCountry, s.distanceKm, s.restBeforeMin])).toEqual([
      ["2024-03-01T07:00:00Z", "2024-03-01T15:00:00Z", 13, 190, null], // after an open shift: no rest before
      ["2024-03-01T06:00:00Z", null, null, null, null],
    ]);
  });

  it.each<[string, Array<PlaceRecord | null>, Array<[string, string | null]>]>([
    [
      "an end before any begin and an end right after another end are ignored",
      [
        place("2024-03-01T05:00:00Z", END),
        place("2024-03-01T06:00:00Z", BEGIN),
        place("2024-03-01T14:00:00Z", END),
        place("2024-03-01T15:00:00Z", END),
      ],
      [["2024-03-01T06:00:00Z", "2024-03-01T14:00:00Z"]],
    ],
    [
      "a begin left at the end is an open shift",
      [place("2024-03-01T06:00:00Z", BEGIN), place("2024-03-01T14:00:00Z", END), place("2024-03-02T06:00:00Z", BEGIN)],
      [
        ["2024-03-02T06:00:00Z", null],
        ["2024-03-01T06:00:00Z", "2024-03-01T14:00:00Z"],
      ],
    ],
    [
      "other entry types, zero times, empty times and missing records take no part",
      [
        place("0001-01-01T00:00:00Z", BEGIN),
        place("2024-03-01T06:00:00Z", BEGIN),
        place("2024-03-01T08:00:00Z", 4),
        place("", END),
        null,
        place("0001-01-01T00:00:00Z", END),
        place("2024-03-01T14:00:00Z", END),
      ],
      [["2024-03-01T06:00:00Z", "2024-03-01T14:00:00Z"]],
    ],
    [
      "entries at the same time keep the order they were given in",
      [place("2024-03-01T06:00:00Z", END), place("2024-03-01T06:00:00Z", BEGIN), place("2024-03-01T09:00:00Z", END)],
      [["2024-03-01T06:00:00Z", "2024-03-01T09:00:00Z"]],
    ],
  ])("%s", (_name, places, expected) => {
    expect(pairs(places)).toEqual(expected);
  });

  // The odometer difference is a distance only when a lorry could have driven
  // it in the shift's time (at most 120 km an hour); readings from two
  // different vehicles give figures such as 186,376 km in 80 minutes.
  it.each([
    ["the odometer went backwards", "06:00", "14:00", 1000, 990, null],
    ["an ordinary day", "06:00", "14:00", 1000, 1420, 420],
    ["exactly 120 km an hour", "06:00", "07:00", 1000, 1120, 120],
    ["just over 120 km an hour", "06:00", "07:00", 1000, 1121, null],
    ["a shift ending in another vehicle", "06:00", "07:20", 12_000, 198_376, null],
    ["a shift of no length without driving", "06:00", "06:00", 1000, 1000, 0],
    ["a shift of no length with a distance", "06:00", "06:00", 1000, 1001, null],
  ])("distance when %s", (_name, start, end, odoStart, odoEnd, distance) => {
    const [shift] = deriveShifts([
      place(`2024-03-01T${start}:00Z`, BEGIN, odoStart),
      place(`2024-03-01T${end}:00Z`, END, odoEnd),
    ]);
    expect(shift).toMatchObject({ endTime: `2024-03-01T${end}:00Z`, distanceKm: distance });
  });

  it("accepts a place list that arrived as null", () => {
    expect(deriveShifts(null)).toEqual([]);
  });
});

describe("deriveShifts rest before", () => {
  it.each<[string, string, string, number | null, boolean]>([
    ["overnight short rest", "2024-03-01T18:00:00Z", "2024-03-02T04:30:00Z", 630, true],
    ["exactly 11 h", "2024-03-01T18:00:00Z", "2024-03-02T05:00:00Z", 660, false],
    ["one minute short of 11 h", "2024-03-01T18:00:00Z", "2024-03-02T04:59:00Z", 659, true],
    ["half a minute rounds upward", "2024-03-01T18:00:00Z", "2024-03-02T05:00:30Z", 661, false],
    ["seconds under half a minute round down", "2024-03-01T18:00:00Z", "2024-03-02T05:00:29Z", 660, false],
    // Text order puts this begin after the end, though in time it is an hour before it.
    ["a shift beginning before the previous one ended", "2024-03-01T18:00:00Z", "2024-03-01T19:00:00+02:00", null, false],
    ["a zero gap", "2024-03-01T18:00:00Z", "2024-03-01T18:00:00Z", 0, true],
    ["across a month end in a leap year", "2024-02-28T20:00:00Z", "2024-03-01T06:00:00Z", 34 * 60, false],
  ])("%s", (_name, previousEnd, start, rest, short) => {
    const shifts = deriveShifts([
      place("2024-02-01T06:00:00Z", BEGIN),
      place(previousEnd, END),
      place(start, BEGIN),
      place("2024-03-09T12:00:00Z", END),
    ]);
    const later = shifts.find((s) => s.startTime === start && s.endTime === "2024-03-09T12:00:00Z");
    expect(later).toMatchObject({ restBeforeMin: rest, shortRest: short });
    expect(shifts.at(-1)!.restBeforeMin).toBeNull(); // the first shift never has one
  });

  it("measures nothing when a time does not parse", () => {
    const shifts = deriveShifts([
      place("2024-03-01T06:00:00Z", BEGIN),
      place("2024-03-01T18:00:00Zjunk", END),
      place("2024-03-02T04:00:00Z", BEGIN),
    ]);
    expect(shifts[0]).toMatchObject({ startTime: "2024-03-02T04:00:00Z", restBeforeMin: null, shortRest: false });
  });
});

describe("shiftForDay", () => {
  const shifts = deriveShifts([
    place("2024-03-01T05:00:00Z", BEGIN),
    place("2024-03-01T12:00:00Z", END),
    place("2024-03-01T19:00:00Z", BEGIN),
    place("2024-03-02T03:00:00Z", END),
  ]);

  it("picks the shift that began last on that date; the shift's date is its begin's", () => {
    expect(shiftForDay(shifts, "2024-03-01")?.startTime).toBe("2024-03-01T19:00:00Z");
    expect(shiftForDay(shifts, "2024-03-02")).toBeNull();
  });

  it("agrees with the map built for many days", () => {
    const byDate = mapShiftsByDate(shifts);
    expect([...byDate.keys()]).toEqual(["2024-03-01"]);
    expect(byDate.get("2024-03-01")).toBe(shiftForDay(shifts, "2024-03-01"));
  });
});

describe("formatShiftTime", () => {
  it.each([
    ["2024-03-01T06:05:00Z", "06:05"],
    ["2024-03-01T23:59:59Z", "23:59"],
    ["2024-03-01T06:05:00+02:00", "04:05"],
    ["not a time", "not a time"],
  ])("%s → %s", (text, clock) => expect(formatShiftTime(text)).toBe(clock));
});

describe("vehicleForShift", () => {
  const start = "2024-03-01T06:00:00Z";
  const end = "2024-03-01T16:00:00Z";

  it.each<[string, ReturnType<typeof vehicle>[], string | null]>([
    [
      "the longest overlap wins",
      [vehicle("AB-1", "2024-03-01T05:00:00Z", "2024-03-01T09:00:00Z"), vehicle("CD-2", "2024-03-01T09:30:00Z", "2024-03-01T18:00:00Z")],
      "CD-2",
    ],
    [
      "on equal overlaps the one listed first",
      [vehicle("AB-1", "2024-03-01T06:00:00Z", "2024-03-01T11:00:00Z"), vehicle("CD-2", "2024-03-01T11:00:00Z", "2024-03-01T16:00:00Z")],
      "AB-1",
    ],
    [
      "a vehicle used only outside the shift or touching it does not count",
      [vehicle("AB-1", "2024-03-01T16:00:00Z", "2024-03-01T20:00:00Z"), vehicle("CD-2", "2024-02-28T06:00:00Z", "2024-02-28T16:00:00Z")],
      null,
    ],
    [
      "a vehicle whose times do not parse is skipped",
      [vehicle("AB-1", "garbage", "2024-03-01T20:00:00Z"), vehicle("CD-2", "2024-03-01T15:00:00Z", "2024-03-01T20:00:00Z")],
      "CD-2",
    ],
  ])("%s", (_name, vehicles, registration) => {
    expect(vehicleForShift(vehicles, start, end)?.registration ?? null).toBe(registration);
  });

  it("finds no vehicle for an open shift or unparsable shift times", () => {
    const vehicles = [vehicle("AB-1", "2024-03-01T00:00:00Z", "2024-03-02T00:00:00Z")];
    expect(vehicleForShift(vehicles, start, null)).toBeNull();
    expect(vehicleForShift(vehicles, "bad", end)).toBeNull();
    expect(vehicleForShift(null, start, end)).toBeNull();
  });

  it("gives each of several shifts its own vehicle, in the shifts' order", () => {
    const vehicles = [
      vehicle("AB-1", "2024-03-01T05:00:00Z", "2024-03-01T17:00:00Z"),
      vehicle("CD-2", "2024-03-02T05:00:00Z", "2024-03-02T17:00:00Z"),
    ];
    const shifts = [
      { startTime: "2024-03-02T06:00:00Z", endTime: "2024-03-02T16:00:00Z" },
      { startTime: "2024-03-03T06:00:00Z", endTime: null },
      { startTime: start, endTime: end },
    ];
    expect(vehiclesForShifts(vehicles, shifts).map((v) => v?.registration ?? null)).toEqual(["CD-2", null, "AB-1"]);
  });
});
