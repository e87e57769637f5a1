import { describe, expect, it } from "vitest";
import type { DailyRecord } from "@/lib/types";
import { computeDayDetail, computeDayStats } from "./day";
import { countFindings, dailyFindings, sortFindings, type Finding } from "./findings";
import type { Shift } from "./shifts";
import { day, drivingDay } from "./test-records";

function shiftWithRest(restBeforeMin: number | null): Shift {
  return {
    date: "2024-03-04",
    startTime: "2024-03-04T05:00:00Z",
    endTime: "2024-03-04T17:00:00Z",
    startCountry: 13,
    endCountry: 13,
    distanceKm: 400,
    restBeforeMin,
    shortRest: restBeforeMin !== null && restBeforeMin < 660,
  };
}

function findingsOf(activity: string | DailyRecord, shift: Shift | null = null): Finding[] {
  const record = typeof activity === "string" ? day("2024-03-04", activity) : activity;
  return dailyFindings(computeDayStats(record), computeDayDetail(record), shift);
}

describe("dailyFindings: continuous driving", () => {
  it.each([
    [
      "no break before the day ended",
      "0 R, 300 D, 610 W",
      "5h 10m of driving from 05:00 to 10:10; no qualifying break observed before the session ended.",
    ],
    [
      "a single break",
      "0 R, 300 D, 580 R, 650 W",
      "4h 40m of driving from 05:00 to 09:40; eventually closed by a 1h 10m break, but only after the 4h 30m limit was already exceeded.",
    ],
    [
      "a split break",
      "0 R, 300 D, 560 R, 580 D, 600 R, 635 W",
      "4h 40m of driving from 05:00 to 10:00; eventually closed by a 20+35m split, but the break sequence completed after the 4h 30m limit was already exceeded.",
    ],
  ])("closed by %s", (_name, activity, description) => {
    const [f, ...rest] = findingsOf(activity);
    expect(rest).toEqual([]);
    expect(f).toEqual({
      code: "CONTINUOUS_DRIVING",
      severity: "breach",
      title: "Continuous driving over 4h 30m before a qualifying break",
      description,
      date: "2024-03-04",
      ruleRef: "EU 561/2006 Art. 7",
    });
  });

  it("gives one finding per breached session, earlier session first", () => {
    const found = findingsOf("0 R, 60 D, 340 R, 400 D, 680 R").filter((f) => f.code === "CONTINUOUS_DRIVING");
    expect(found.map((f) => f.description.slice(0, 36))).toEqual([
      "4h 40m of driving from 01:00 to 05:4",
      "4h 40m of driving from 06:40 to 11:2",
    ]);
  });
});

describe("dailyFindings: daily driving", () => {
  const extended = {
    code: "DAILY_DRIVING_EXTENDED",
    severity: "info",
    title: "Daily driving extended (9–10h)",
    description: "10h of driving — uses one of the two 10h extensions permitted per week.",
    ruleRef: "EU 561/2006 Art. 6(1)",
  };
  const hard = {
    code: "DAILY_DRIVING_HARD",
    severity: "breach",
    title: "Daily driving over the 10h absolute limit",
    description:
      "10h 1m of driving exceeds the 10h ceiling. The 9h daily limit may only be extended to 10h twice per week — never further.",
    ruleRef: "EU 561/2006 Art. 6(1)",
  };
  it.each([
    [540, []],
    [541, ["DAILY_DRIVING_EXTENDED"]],
    [600, ["DAILY_DRIVING_EXTENDED"]],
    [601, ["DAILY_DRIVING_HARD"]],
  ])("%i minutes gives %j", (total, codes) => {
    // In runs of 4h or less, so that only the daily total can be flagged.
    const found = findingsOf(drivingDay("2024-03-04", total));
    expect(found.map((f) => f.code)).toEqual(codes);
  });

  it("writes the day's driving into the texts", () => {
    expect(findingsOf(drivingDay("2024-03-04", 600))).toEqual([{ ...extended, date: "2024-03-04" }]);
    expect(findingsOf(drivingDay("2024-03-04", 601))).toEqual([{ ...hard, date: "2024-03-04" }]);
  });
});

describe("dailyFindings: daily rest before the shift", () => {
  it.each<[number | null, Partial<Finding>[]]>([
    [
      539,
      [
        {
          code: "DAILY_REST_INSUFFICIENT",
          severity: "breach",
          title: "Daily rest under 9h before this shift",
          description: "Only 8h 59m of rest before the shift started — below the 9h reduced minimum.",
          ruleRef: "EU 561/2006 Art. 8",
        },
      ],
    ],
    [
      540,
      [
        {
          code: "DAILY_REST_REDUCED",
          severity: "info",
          title: "Reduced daily rest (9–11h)",
          description: "9h of rest before this shift — counts as a reduced daily rest (max 3 between weekly rests).",
          ruleRef: "EU 561/2006 Art. 8",
        },
      ],
    ],
    [659, [{ code: "DAILY_REST_REDUCED", description: expect.stringMatching(/^10h 59m of rest before this shift/) }]],
    [660, []],
    [null, []],
  ])("rest before of %s minutes", (rest, expected) => {
    const found = findingsOf("0 R", shiftWithRest(rest));
    expect(found).toEqual(expected.map((f) => expect.objectContaining({ ...f, date: "2024-03-04" })));
  });

  it("gives no rest finding on a day without a shift", () => {
    expect(findingsOf("0 R", null)).toEqual([]);
  });
});

describe("sortFindings and countFindings", () => {
  const f = (code: string, severity: Finding["severity"], date: string | null, tag = ""): Finding => ({
    code,
    severity,
    title: tag,
    description: "",
    date,
    ruleRef: null,
  });

  it("orders a day's findings by severity, then code", () => {
    const found = findingsOf("0 R, 300 D, 610 R, 620 D, 930 R", shiftWithRest(600));
    expect(found.map((x) => x.code)).toEqual(["CONTINUOUS_DRIVING", "DAILY_DRIVING_HARD", "DAILY_REST_REDUCED"]);
  });

  it("puts severity first, undated before dated, then code; ties keep their order", () => {
    const input = [
      f("A_INFO", "info", null),
      f("Z_DATED", "breach", "2024-03-01"),
      f("WARN", "warning", "2024-02-01"),
      f("Y_WEEK", "breach", null, "first"),
      f("B_DATED", "breach", "2024-03-02"),
      f("Y_WEEK", "breach", null, "second"),
      f("A_DATED", "breach", "2024-03-01"),
    ];
    const snapshot = [...input];
    expect(sortFindings(input).map((x) => `${x.code}${x.title ? ":" + x.title : ""}`)).toEqual([
      "Y_WEEK:first",
      "Y_WEEK:second",
      "A_DATED",
      "Z_DATED",
      "B_DATED",
      "WARN",
      "A_INFO",
    ]);
    expect(input).toEqual(snapshot);
  });

  it("counts each severity and the total", () => {
    expect(countFindings([])).toEqual({ breach: 0, warning: 0, info: 0, total: 0 });
    expect(
      countFindings([f("A", "breach", null), f("B", "info", null), f("C", "breach", "2024-03-01"), f("D", "warning", null)]),
    ).toEqual({ breach: 2, warning: 1, info: 1, total: 4 });
  });
});
