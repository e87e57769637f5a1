import { describe, expect, it } from "vitest";
import type { BorderCrossing } from "./types";
import {
  classifyCrossings,
  countDropouts,
  countNoInformation,
  formatJourneyDuration,
  groupJourneys,
  journeysShown,
} from "./journeys";

function rec(crossedAt: string, countryLeft: number, countryEntered: number, odometer = 0, extra: Partial<BorderCrossing> = {}): BorderCrossing {
  return { crossedAt, countryLeft, countryEntered, latitude: 0, longitude: 0, odometer, ...extra };
}

describe("classifyCrossings", () => {
  it("pairs an off-map excursion into a ferry with its distance", () => {
    const events = classifyCrossings([
      rec("2024-03-01T14:00:00Z", 255, 23, 100_250, { authenticationStatus: "authenticated" }),
      rec("2024-03-01T10:00:00Z", 17, 255, 100_000, { authenticationStatus: "authenticated", latitude: 51.5 }),
    ]);
    expect(events).toEqual([
      {
        kind: "offmap",
        classification: "ferry",
        leftAt: "2024-03-01T10:00:00Z",
        rejoinedAt: "2024-03-01T14:00:00Z",
        from: 17,
        to: 23,
        fromLatitude: 51.5,
        fromLongitude: 0,
        toLatitude: 0,
        toLongitude: 0,
        authenticationStatus: "authenticated",
        odometer: 100_250,
        kmTravelled: 250,
      },
    ]);
  });

  it.each([
    ["return to the same country is a dropout", [rec("2024-03-01T10:00:00Z", 17, 255), rec("2024-03-01T11:00:00Z", 255, 17)], ["offmap:dropout"]],
    ["two departures in a row: the first is an orphan", [rec("2024-03-01T10:00:00Z", 17, 255), rec("2024-03-01T11:00:00Z", 18, 255), rec("2024-03-01T12:00:00Z", 255, 19)], ["orphan", "offmap:ferry"]],
    ["a return without departure is an orphan", [rec("2024-03-01T10:00:00Z", 255, 17)], ["orphan"]],
    ["255 to 255 is an orphan and leaves the slot alone", [rec("2024-03-01T10:00:00Z", 17, 255), rec("2024-03-01T11:00:00Z", 255, 255), rec("2024-03-01T12:00:00Z", 255, 19)], ["orphan", "offmap:ferry"]],
    ["a departure never closed is an orphan at the end", [rec("2024-03-01T10:00:00Z", 17, 18), rec("2024-03-01T11:00:00Z", 18, 255)], ["crossing", "orphan"]],
  ])("%s", (_name, records, kinds) => {
    const got = classifyCrossings(records).map((e) => (e.kind === "offmap" ? `offmap:${e.classification}` : e.kind));
    expect(got).toEqual(kinds);
  });

  it.each([
    [100, 1100, 1000],
    [100, 1101, 0],
    [500, 400, 0],
  ])("off-map distance from %i to %i km is %i", (a, b, km) => {
    const [e] = classifyCrossings([rec("2024-03-01T10:00:00Z", 17, 255, a), rec("2024-03-01T12:00:00Z", 255, 23, b)]);
    expect(e).toMatchObject({ kind: "offmap", kmTravelled: km });
  });

  it.each([
    ["authenticated", "authenticated", "authenticated"],
    ["authenticated", "not_authenticated", "not_authenticated"],
    [undefined, "not_authenticated", "not_authenticated"],
    ["authenticated", "unknown", undefined],
    ["authenticated", undefined, undefined],
  ] as const)("off-map authentication of %s and %s is %s", (a, b, want) => {
    const [e] = classifyCrossings([
      rec("2024-03-01T10:00:00Z", 17, 255, 0, a ? { authenticationStatus: a } : {}),
      rec("2024-03-01T12:00:00Z", 255, 23, 0, b ? { authenticationStatus: b } : {}),
    ]);
    expect(e!.authenticationStatus).toBe(want);
  });

  it("counts dropouts and no-information events", () => {
    const events = classifyCrossings([
      rec("2024-03-01T06:00:00Z", 0, 17),
      rec("2024-03-01T10:00:00Z", 17, 255),
      rec("2024-03-01T11:00:00Z", 255, 17),
      rec("2024-03-01T12:00:00Z", 17, 0),
      rec("2024-03-01T13:00:00Z", 17, 18),
    ]);
    expect(countDropouts(events)).toBe(1);
    expect(countNoInformation(events)).toBe(2);
  });
});

describe("groupJourneys", () => {
  it.each([
    ["exactly six hours apart stay together", "2024-03-01T14:00:00Z", 1],
    ["a minute more splits", "2024-03-01T14:01:00Z", 2],
  ])("%s", (_n, second, count) => {
    const j = groupJourneys(classifyCrossings([rec("2024-03-01T08:00:00Z", 17, 18), rec(second, 18, 19)]));
    expect(j).toHaveLength(count);
  });

  it("measures the gap from the end of an off-map leg", () => {
    const j = groupJourneys(
      classifyCrossings([
        rec("2024-03-01T00:00:00Z", 17, 255),
        rec("2024-03-01T10:00:00Z", 255, 23),
        rec("2024-03-01T15:00:00Z", 23, 24),
      ]),
    );
    expect(j).toHaveLength(1);
    expect(j[0]).toMatchObject({ startAt: "2024-03-01T00:00:00Z", endAt: "2024-03-01T15:00:00Z", durationMinutes: 900, hasOffmap: true, legCount: 2 });
  });

  it.each([
    ["A→B→C", [[1, 2], [2, 3]], 1, [2], 3],
    ["A→B→C→B", [[1, 2], [2, 3], [3, 2]], 1, [2, 3], 2],
    ["A→B→A", [[1, 2], [2, 1]], 1, [2], 1],
    ["A→B, C→D (gap in the data)", [[1, 2], [3, 4]], 1, [2, 3], 4],
    ["single leg", [[1, 2]], 1, [], 2],
  ])("route %s", (_n, legs, from, via, to) => {
    const records = legs.map(([a, b], i) => rec(`2024-03-01T0${i}:00:00Z`, a!, b!));
    const [j] = groupJourneys(classifyCrossings(records));
    expect(j).toMatchObject({ from, via, to });
  });

  it.each([
    ["forward", [1000, 1300], 300],
    ["backwards", [1000, 900], 0],
    ["beyond 10000 km", [1000, 11_001], 0],
  ])("distance %s", (_n, odos, km) => {
    const [j] = groupJourneys(
      classifyCrossings([rec("2024-03-01T08:00:00Z", 1, 2, odos[0]), rec("2024-03-01T09:00:00Z", 2, 3, odos[1])]),
    );
    expect(j!.totalKm).toBe(km);
  });

  it("starts an off-map first leg at its departure odometer", () => {
    const [j] = groupJourneys(
      classifyCrossings([
        rec("2024-03-01T08:00:00Z", 17, 255, 1000),
        rec("2024-03-01T09:00:00Z", 255, 23, 1200),
        rec("2024-03-01T10:00:00Z", 23, 24, 1300),
      ]),
    );
    expect(j!.totalKm).toBe(300);
  });

  it("leaves out orphans, dropouts and no-information events", () => {
    const events = classifyCrossings([
      rec("2024-03-01T06:00:00Z", 0, 17),
      rec("2024-03-01T07:00:00Z", 17, 255),
      rec("2024-03-01T08:00:00Z", 255, 17),
      rec("2024-03-01T09:00:00Z", 255, 18),
    ]);
    expect(groupJourneys(events)).toEqual([]);
  });
});

describe("display helpers", () => {
  it.each([
    [0, "0m"],
    [59, "59m"],
    [60, "1h"],
    [90, "1h 30m"],
    [120, "2h"],
    [-5, "0m"],
  ])("duration %i is %s", (m, text) => {
    expect(formatJourneyDuration(m)).toBe(text);
  });

  it("shows the newest 25 journeys, newest first", () => {
    const records = Array.from({ length: 30 }, (_, i) => rec(`2024-03-${String(i + 1).padStart(2, "0")}T08:00:00Z`, 1, 2));
    const shown = journeysShown(groupJourneys(classifyCrossings(records)));
    expect(shown).toHaveLength(25);
    expect(shown[0]!.startAt).toBe("2024-03-30T08:00:00Z");
    expect(shown[24]!.startAt).toBe("2024-03-06T08:00:00Z");
  });
});
