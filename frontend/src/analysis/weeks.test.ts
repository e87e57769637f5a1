import { describe, expect, it } from "vitest";
import type { DailyRecord } from "@/lib/types";
import { computeDayStats } from "./day";
import type { Finding } from "./findings";
import type { Shift } from "./shifts";
import { syntheticDriver } from "../../bench/synthetic-driver";
import { BEGIN, datesFrom, day, drivingDay, END, place, restDay } from "./test-records";
import {
  addDays,
  analyzeDriverWeeks,
  bucketWeeks,
  dayAbbrev,
  findCardAbsentSpans,
  findDataWindow,
  findPossibleRestSpans,
  findRestSpans,
  formatRestTime,
  formatWeekRange,
  judgeWeeklyRest,
  overlapMinutes,
  previousWeekOf,
  weekStartOf,
  weeklyFindings,
  type RestSpan,
  type WeekBucket,
} from "./weeks";

const ms = (text: string) => Date.parse(text);

describe("dates", () => {
  it.each([
    ["2024-03-03", "2024-03-03"], // a Sunday starts its own week
    ["2024-03-09", "2024-03-03"], // a Saturday belongs to the Sunday six days before
    ["2024-03-04", "2024-03-03"],
    ["2024-03-01", "2024-02-25"], // across the end of a leap February
    ["2025-01-01", "2024-12-29"], // across a year end
    ["2024-04-07", "2024-04-07"], // a daylight-saving change in some zones, not in UTC
    ["not a date", "not a date"],
  ])("weekStartOf(%s) is %s", (date, sunday) => expect(weekStartOf(date)).toBe(sunday));

  it.each<[string, number, string]>([
    ["2024-02-28", 1, "2024-02-29"],
    ["2024-02-28", 2, "2024-03-01"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2024-12-31", 1, "2025-01-01"],
    ["2024-03-10", -7, "2024-03-03"],
    ["2024-04-06", 1, "2024-04-07"],
    ["2024-09-29", -1, "2024-09-28"],
    ["2024-03-31", 0, "2024-03-31"],
    ["2024-02-30", 1, "2024-02-30"], // not a date: unchanged
  ])("addDays(%s, %i) is %s", (date, n, result) => expect(addDays(date, n)).toBe(result));

  it.each([
    [0, "Sun"],
    [3, "Wed"],
    [6, "Sat"],
    [7, ""],
    [-1, ""],
    [1.5, ""],
  ])("dayAbbrev(%d) is %j", (i, text) => expect(dayAbbrev(i)).toBe(text));

  it.each([
    ["2025-03-02", "2025-03-08", "Mar 2 – Mar 8, 2025"],
    ["2024-12-29", "2025-01-04", "Dec 29, 2024 – Jan 4, 2025"],
    ["2024-03-31", "2024-04-06", "Mar 31 – Apr 6, 2024"],
  ])("formatWeekRange(%s, %s) in English", (start, end, text) => {
    expect(formatWeekRange(start, end, "en-US")).toBe(text);
  });

  it("formatRestTime keeps date and minute", () => {
    expect(formatRestTime("2024-03-02T20:00:00.000Z")).toBe("2024-03-02 20:00");
  });
});

describe("bucketWeeks and previousWeekOf", () => {
  const stats = (records: DailyRecord[]) => records.map(computeDayStats);

  it("fills the seven days of a week, Sunday first, with none where the card holds no record", () => {
    const weeks = bucketWeeks(
      stats([drivingDay("2024-03-04", 300, 250), drivingDay("2024-03-05", 560, 400), drivingDay("2024-03-06", 0, 0)]),
    );
    expect(weeks).toHaveLength(1);
    const [week] = weeks as [WeekBucket];
    expect([week.weekStart, week.weekEnd]).toEqual(["2024-03-03", "2024-03-09"]);
    expect(week.days.map((d) => d?.date ?? null)).toEqual([
      null,
      "2024-03-04",
      "2024-03-05",
      "2024-03-06",
      null,
      null,
      null,
    ]);
    expect(week.rollup).toMatchObject({ daysWithDriving: 2, totalDrivingMin: 860, totalDistanceKm: 650, daysOverLimit: 1 });
  });

  it("orders weeks newest first, across a year end, with a later record of a date replacing an earlier", () => {
    const weeks = bucketWeeks(
      stats([
        drivingDay("2024-12-28", 100), // Saturday
        drivingDay("2025-01-04", 100), // Saturday of the week of 2024-12-29
        drivingDay("2024-12-29", 100), // Sunday
        drivingDay("2024-12-29", 200),
      ]),
    );
    expect(weeks.map((w) => w.weekStart)).toEqual(["2024-12-29", "2024-12-22"]);
    expect(weeks[0]!.days[0]!.drivingMin).toBe(200);
    expect(weeks[0]!.days[6]!.date).toBe("2025-01-04");
    expect(weeks[0]!.rollup.totalDrivingMin).toBe(300);
  });

  it("leaves out a day whose date is not a date", () => {
    expect(bucketWeeks(stats([drivingDay("2024-13-01", 100)]))).toEqual([]);
  });

  it("finds the previous week only when it holds a record", () => {
    const weeks = bucketWeeks(stats([restDay("2024-03-03"), restDay("2024-03-17"), restDay("2024-03-23")]));
    expect(weeks.map((w) => w.weekStart)).toEqual(["2024-03-17", "2024-03-03"]);
    expect(previousWeekOf(weeks, weeks[0]!)).toBeNull();
    const withMiddle = bucketWeeks(stats([restDay("2024-03-03"), restDay("2024-03-12"), restDay("2024-03-17")]));
    expect(previousWeekOf(withMiddle, withMiddle[0]!)?.weekStart).toBe("2024-03-10");
    expect(previousWeekOf(withMiddle, withMiddle[2]!)).toBeNull();
  });
});

/** [start, end] of each span as ISO texts. */
const bounds = (spans: RestSpan[]) => spans.map((s) => [s.start, s.end, s.durationMin]);

describe("span lists", () => {
  it("joins rest across midnight only into a recorded day", () => {
    const records = [
      day("2024-03-05", "0 R, 300 D, 1200 R"),
      day("2024-03-04", "0 D, 1320 R"), // given out of order
      day("2024-03-07", "0 R, 360 D, 600 W"), // 03-06 has no record
    ];
    expect(bounds(findRestSpans(records))).toEqual([
      ["2024-03-04T22:00:00.000Z", "2024-03-05T05:00:00.000Z", 420],
      ["2024-03-05T20:00:00.000Z", "2024-03-06T00:00:00.000Z", 240],
      ["2024-03-07T00:00:00.000Z", "2024-03-07T06:00:00.000Z", 360],
    ]);
  });

  it("keeps card-absent time out of rest, and joins it with rest into possible rest", () => {
    const records = [day("2024-03-04", "0 R, 360 D, 720 r, 1200 R"), day("2024-03-05", "0 a, 300 R, 420 W")];
    expect(bounds(findRestSpans(records))).toEqual([
      ["2024-03-04T00:00:00.000Z", "2024-03-04T06:00:00.000Z", 360],
      ["2024-03-04T20:00:00.000Z", "2024-03-05T00:00:00.000Z", 240],
      ["2024-03-05T05:00:00.000Z", "2024-03-05T07:00:00.000Z", 120],
    ]);
    expect(bounds(findCardAbsentSpans(records))).toEqual([
      ["2024-03-04T12:00:00.000Z", "2024-03-04T20:00:00.000Z", 480],
      ["2024-03-05T00:00:00.000Z", "2024-03-05T05:00:00.000Z", 300],
    ]);
    expect(bounds(findPossibleRestSpans(records))).toEqual([
      ["2024-03-04T00:00:00.000Z", "2024-03-04T06:00:00.000Z", 360],
      ["2024-03-04T12:00:00.000Z", "2024-03-05T07:00:00.000Z", 1140],
    ]);
  });

  it("lets changes outside 0..1439 take no part, so they cannot cut a span", () => {
    const records = [day("2024-03-04", "-30 D, 0 D, 1200 R, 1440 D, 1500 R"), day("2024-03-05", "0 R, 600 D")];
    expect(bounds(findRestSpans(records))).toEqual([["2024-03-04T20:00:00.000Z", "2024-03-05T10:00:00.000Z", 840]]);
  });

  it("skips records whose date is not a date and accepts null lists", () => {
    const bad: DailyRecord = { activity_record_date: "garbage", activity_day_distance: 0, activity_change_info: changesOf("0 R") };
    const empty: DailyRecord = { activity_record_date: "2024-03-04", activity_day_distance: 0, activity_change_info: null };
    expect(findRestSpans([bad, empty])).toEqual([]);
    expect(findRestSpans(null)).toEqual([]);
  });

  it.each<[string, DailyRecord[], { startMs: number; endMs: number } | null]>([
    ["no records", [], null],
    [
      "records in any order",
      [restDay("2024-03-07"), restDay("2024-03-04"), day("garbage", "0 R")],
      { startMs: ms("2024-03-04T00:00:00Z"), endMs: ms("2024-03-08T00:00:00Z") },
    ],
    ["no parsable date", [day("garbage", "0 R")], null],
  ])("findDataWindow: %s", (_name, records, window) => {
    expect(findDataWindow(records)).toEqual(window);
  });

  it.each([
    ["disjoint", "2024-03-04T00:00:00Z", "2024-03-04T01:00:00Z", "2024-03-04T02:00:00Z", "2024-03-04T03:00:00Z", 0],
    ["touching", "2024-03-04T00:00:00Z", "2024-03-04T02:00:00Z", "2024-03-04T02:00:00Z", "2024-03-04T03:00:00Z", 0],
    ["partial", "2024-03-04T00:00:00Z", "2024-03-04T02:30:00Z", "2024-03-04T02:00:00Z", "2024-03-04T03:00:00Z", 30],
    ["contained", "2024-03-04T00:00:00Z", "2024-03-05T00:00:00Z", "2024-03-04T02:00:00Z", "2024-03-04T03:00:00Z", 60],
    ["half a minute", "2024-03-04T00:00:00Z", "2024-03-04T00:10:30Z", "2024-03-04T00:00:00Z", "2024-03-05T00:00:00Z", 11],
  ])("overlapMinutes: %s", (_name, a0, a1, b0, b1, minutes) => {
    expect(overlapMinutes(ms(a0), ms(a1), ms(b0), ms(b1))).toBe(minutes);
  });
});

function changesOf(text: string) {
  return day("2024-01-01", text).activity_change_info;
}

/** A working day with two 4 h drives and 14 h of rest from 16:00 to 06:00 the next day. */
const workDay = (date: string) => day(date, "0 R, 360 D, 600 R, 645 D, 885 W, 960 R", 600);

/** Working days from first to last, with the given days replaced. */
function driverDays(first: string, last: string, overrides: Record<string, string> = {}): DailyRecord[] {
  return datesFrom(first, last).map((d) => (d in overrides ? day(d, overrides[d]!) : workDay(d)));
}

const codes = (fs: Finding[]) => fs.map((f) => f.code);
const weeklyRestCodes = (fs: Finding[]) => codes(fs).filter((c) => c.startsWith("WEEKLY_REST"));

describe("weekly rest verdicts", () => {
  it("counts a rest from Saturday 20:00 to Monday 06:00 for both weeks it overlaps", () => {
    const a = analyzeDriverWeeks(
      driverDays("2024-03-03", "2024-03-16", {
        "2024-03-09": "0 R, 360 D, 600 W, 1200 R",
        "2024-03-10": "0 R",
      }),
      null,
    );
    for (const weekStart of ["2024-03-03", "2024-03-10"]) {
      const v = a.verdicts.get(weekStart)!;
      expect(v).toMatchObject({ qualifiesReduced: true, qualifiesRegular: false, inconclusive: false, missing: false });
      expect(v.longestRest).toMatchObject({
        start: "2024-03-09T20:00:00.000Z",
        end: "2024-03-11T06:00:00.000Z",
        durationMin: 34 * 60,
      });
      expect(a.findings.get(weekStart)!.filter((f) => f.code.startsWith("WEEKLY_REST"))).toEqual([
        {
          code: "WEEKLY_REST_REDUCED",
          severity: "info",
          title: "Reduced weekly rest (34h)",
          description:
            "Longest weekly rest overlapping this week was 34h (2024-03-09 20:00 → 2024-03-11 06:00). A reduced rest is permitted every other week and must be compensated as one block before the end of the third following week (not tracked here).",
          date: null,
          ruleRef: "EU 561/2006 Art. 8(6)",
        },
      ]);
    }
  });

  it("does not count a rest that ends exactly at the week's first instant", () => {
    const a = analyzeDriverWeeks(
      driverDays("2024-03-03", "2024-03-16", {
        "2024-03-08": "0 R",
        "2024-03-09": "0 R",
        "2024-03-10": "0 D, 240 R, 285 D, 525 R",
      }),
      null,
    );
    expect(a.verdicts.get("2024-03-03")).toMatchObject({ qualifiesRegular: true, longestRest: { durationMin: 56 * 60 } });
    expect(a.verdicts.get("2024-03-10")).toMatchObject({ longestRest: null, missing: true });
    expect(weeklyRestCodes(a.findings.get("2024-03-10")!)).toEqual(["WEEKLY_REST_MISSING"]);
  });

  it("ends a rest at a day without a record", () => {
    // Sunday 03-10 has no record: Saturday's rest ends at 24:00 and Monday's is a span of its own.
    const records = driverDays("2024-03-03", "2024-03-16", { "2024-03-11": "0 R, 1080 R" }).filter(
      (r) => r.activity_record_date !== "2024-03-10",
    );
    const a = analyzeDriverWeeks(records, null);
    expect(a.verdicts.get("2024-03-03")).toMatchObject({ missing: true });
    expect(a.verdicts.get("2024-03-10")!.longestRest).toMatchObject({
      start: "2024-03-11T00:00:00.000Z",
      end: "2024-03-12T06:00:00.000Z",
    });
    // The same Monday after a recorded day of rest joins into one span.
    const joined = analyzeDriverWeeks(driverDays("2024-03-03", "2024-03-16", { "2024-03-10": "0 R" }), null);
    expect(joined.verdicts.get("2024-03-10")!.longestRest).toMatchObject({
      start: "2024-03-09T16:00:00.000Z",
      end: "2024-03-11T06:00:00.000Z",
      durationMin: 38 * 60,
    });
  });

  it.each([
    ["begins before the first recorded day", "2024-03-06", "2024-03-23", "2024-03-03"],
    ["ends after the last recorded day", "2024-03-03", "2024-03-20", "2024-03-17"],
  ])("defers the verdict of a week that %s", (_name, first, last, weekStart) => {
    const a = analyzeDriverWeeks(driverDays(first, last), null);
    expect(a.verdicts.get(weekStart)).toMatchObject({ inconclusive: true, missing: false, longestPossibleRest: null });
    expect(a.findings.get(weekStart)!.filter((f) => f.code.startsWith("WEEKLY_REST"))).toEqual([
      {
        code: "WEEKLY_REST_INCONCLUSIVE",
        severity: "info",
        title: "Weekly rest could not be confirmed",
        description:
          "This week extends past the recorded data window, so a weekly rest may yet occur. Verdict deferred — not counted as a breach.",
        date: null,
        ruleRef: "EU 561/2006 Art. 8(6)",
      },
    ]);
    expect(a.verdicts.get("2024-03-10")).toMatchObject({ missing: true }); // the week wholly inside the data
  });

  it("defers the verdict when a card-absent gap could have held the rest", () => {
    const a = analyzeDriverWeeks(
      driverDays("2024-03-03", "2024-03-23", {
        "2024-03-09": "0 R, 360 D, 600 W, 720 a",
        "2024-03-10": "0 a, 1080 R",
      }),
      null,
    );
    const v = a.verdicts.get("2024-03-03")!;
    expect(v).toMatchObject({ inconclusive: true, longestRest: null, ambiguousMin: 720 });
    expect(v.longestPossibleRest).toMatchObject({ start: "2024-03-09T12:00:00.000Z", end: "2024-03-11T06:00:00.000Z" });
    expect(a.findings.get("2024-03-03")!.find((f) => f.code === "WEEKLY_REST_INCONCLUSIVE")?.description).toBe(
      "A 42h card-not-inserted gap (2024-03-09 12:00 → 2024-03-11 06:00) could have contained a weekly rest; the card cannot prove it either way. Verdict deferred — not counted as a breach.",
    );
    expect(a.verdicts.get("2024-03-10")).toMatchObject({ inconclusive: true, ambiguousMin: 1080 });
    expect(a.verdicts.get("2024-03-17")).toMatchObject({ missing: true, ambiguousMin: 0 });
  });

  it.each([
    ["", driverDays("2024-03-03", "2024-03-23")],
    [
      " (this week includes 5h of card-not-inserted time — a rest period there cannot be verified from the card.)",
      driverDays("2024-03-03", "2024-03-23", { "2024-03-13": "0 R, 360 D, 600 w, 900 W, 960 R" }),
    ],
  ])("reports a missing weekly rest, with the card-absent note %j", (note, records) => {
    const a = analyzeDriverWeeks(records, null);
    expect(a.findings.get("2024-03-10")!.filter((f) => f.code.startsWith("WEEKLY_REST"))).toEqual([
      {
        code: "WEEKLY_REST_MISSING",
        severity: "breach",
        title: "No qualifying weekly rest taken",
        description:
          "No continuous rest of at least 24h overlapped this week. EU rules require a weekly rest of 45h (regular) or 24h (reduced, every other week)." +
          note,
        date: null,
        ruleRef: "EU 561/2006 Art. 8(6)",
      },
    ]);
  });

  it("gives each week the same verdict from span lists in time order as from the same lists out of order", () => {
    const { dailyRecords } = syntheticDriver("2021-06-01", 400);
    const rest = findRestSpans(dailyRecords);
    const possible = findPossibleRestSpans(dailyRecords);
    const absent = findCardAbsentSpans(dailyRecords);
    const window = findDataWindow(dailyRecords);
    const shuffled = (spans: RestSpan[]) => [...spans].reverse();
    const [rest2, possible2, absent2] = [shuffled(rest), shuffled(possible), shuffled(absent)];
    const weeks = bucketWeeks(dailyRecords.map(computeDayStats));
    let withRest = 0;
    let withAbsence = 0;
    for (const week of weeks) {
      const verdict = judgeWeeklyRest(week, rest, possible, absent, window);
      expect(verdict).toEqual(judgeWeeklyRest(week, rest2, possible2, absent2, window));
      if (verdict.longestRest) withRest++;
      if (verdict.ambiguousMin > 0) withAbsence++;
    }
    // The weeks do hold rests and card absences to find.
    expect(withRest).toBeGreaterThan(20);
    expect(withAbsence).toBeGreaterThan(5);

    // Spans that reach into the week by one minute at either end, among others.
    const at = (start: string, minutes: number): RestSpan => {
      const s = ms(start);
      const e = s + minutes * 60_000;
      return { start: new Date(s).toISOString(), end: new Date(e).toISOString(), startMs: s, endMs: e, durationMin: minutes };
    };
    const edges = [
      at("2024-02-20T00:00:00Z", 1500),
      at("2024-03-01T23:00:00Z", 1501), // ends 2024-03-03T00:01, one minute into the week
      at("2024-03-05T00:00:00Z", 60),
      at("2024-03-09T23:59:00Z", 1500), // starts in the week's last minute
      at("2024-03-20T00:00:00Z", 1500),
    ];
    const [week] = bucketWeeks([computeDayStats(restDay("2024-03-05"))]) as [WeekBucket];
    const inOrder = judgeWeeklyRest(week, edges, edges, edges, null);
    expect(inOrder).toMatchObject({ ambiguousMin: 1 + 60 + 1, longestPossibleRest: { start: "2024-03-01T23:00:00.000Z" } });
    expect(inOrder).toEqual(judgeWeeklyRest(week, shuffled(edges), shuffled(edges), shuffled(edges), null));
  });

  it("chooses the longest rest, the earliest among equals, and gives none without data", () => {
    const span = (start: string, hours: number): RestSpan => {
      const s = ms(start);
      const e = s + hours * 3_600_000;
      return { start: new Date(s).toISOString(), end: new Date(e).toISOString(), startMs: s, endMs: e, durationMin: hours * 60 };
    };
    const [week] = bucketWeeks([computeDayStats(restDay("2024-03-05"))]) as [WeekBucket];
    const rests = [span("2024-03-03T00:00:00Z", 30), span("2024-03-06T00:00:00Z", 30), span("2024-03-08T00:00:00Z", 20)];
    const v = judgeWeeklyRest(week, rests, rests, [], null);
    expect(v).toMatchObject({ qualifiesReduced: true, longestRest: { start: "2024-03-03T00:00:00.000Z" } });
    expect(judgeWeeklyRest(week, [], [], [], null)).toMatchObject({ inconclusive: true, missing: false });
  });
});

describe("weeklyFindings", () => {
  /** The findings of the week of 2024-03-03, the days given as [date, driving minutes]. */
  function findingsFor(
    days: Array<[string, number]>,
    opts: { previous?: Array<[string, number]>; shifts?: Record<string, number>; records?: DailyRecord[] } = {},
  ) {
    const records = opts.records ?? days.map(([d, m]) => drivingDay(d, m));
    const weeks = bucketWeeks([...records, ...(opts.previous ?? []).map(([d, m]) => drivingDay(d, m))].map(computeDayStats));
    const week = weeks.find((w) => w.weekStart === "2024-03-03")!;
    const shifts = new Map<string, Shift>(
      Object.entries(opts.shifts ?? {}).map(([date, rest]) => [
        date,
        {
          date,
          startTime: `${date}T06:00:00Z`,
          endTime: `${date}T16:00:00Z`,
          startCountry: 0,
          endCountry: 0,
          distanceKm: 0,
          restBeforeMin: rest,
          shortRest: rest < 660,
        },
      ]),
    );
    const byDate = new Map(records.map((r) => [r.activity_record_date, r]));
    return weeklyFindings(week, previousWeekOf(weeks, week), byDate, shifts, null);
  }
  const sevenDays = (total: number): Array<[string, number]> =>
    datesFrom("2024-03-03", "2024-03-09").map((d, i) => [d, Math.floor(total / 7) + (i < total % 7 ? 1 : 0)]);

  it.each([
    [3360, []],
    [3361, ["WEEKLY_DRIVING"]],
  ])("weekly driving of %i minutes gives %j", (total, expected) => {
    expect(codes(findingsFor(sevenDays(total)))).toEqual(expected);
  });

  it("writes the weekly driving into its text", () => {
    expect(findingsFor(sevenDays(3361))).toEqual([
      {
        code: "WEEKLY_DRIVING",
        severity: "breach",
        title: "Weekly driving over 56h",
        description: "56h 1m of driving this week — over the 56h weekly maximum.",
        date: null,
        ruleRef: "EU 561/2006 Art. 6(2)",
      },
    ]);
  });

  it.each([
    [2701, [["2024-02-25", 2700]], ["FORTNIGHTLY_DRIVING"]],
    [2700, [["2024-02-25", 2700]], []],
    [2701, [["2024-02-18", 2700]], []], // not the week just before
    [3361, [], ["WEEKLY_DRIVING"]], // the oldest week has no previous one
  ] as Array<[number, Array<[string, number]>, string[]]>)(
    "%i minutes after %j gives %j",
    (total, previous, expected) => {
      const prevDays = previous.flatMap(([start, sum]) =>
        datesFrom(start, addDays(start, 6)).map((d, i): [string, number] => [d, Math.floor(sum / 7) + (i < sum % 7 ? 1 : 0)]),
      );
      expect(codes(findingsFor(sevenDays(total), { previous: prevDays }))).toEqual(expected);
    },
  );

  it("writes both weeks' driving into the two-week text", () => {
    const previous = datesFrom("2024-02-25", "2024-03-02").map((d): [string, number] => [d, d === "2024-02-25" ? 0 : 450]);
    const [f] = findingsFor(sevenDays(2701), { previous });
    expect(f).toEqual({
      code: "FORTNIGHTLY_DRIVING",
      severity: "breach",
      title: "Fortnightly driving over 90h",
      description: "90h 1m driven across this week and the previous one (45h + 45h 1m) — over the 90h two-week maximum.",
      date: null,
      ruleRef: "EU 561/2006 Art. 6(3)",
    });
  });

  it.each<[string, Array<[string, number]>, Array<Partial<Finding>>]>([
    [
      "three extension days",
      [
        ["2024-03-04", 541],
        ["2024-03-06", 560],
        ["2024-03-08", 600],
      ],
      [
        {
          code: "TOO_MANY_EXTENSIONS",
          severity: "breach",
          title: "3 days over 9h driving (max 2 per week)",
          description:
            "Driving exceeded 9h on 3 days this week: 2024-03-04, 2024-03-06, 2024-03-08. Only 2 such extensions are permitted per week.",
          ruleRef: "EU 561/2006 Art. 6(1)",
        },
      ],
    ],
    [
      "two extension days",
      [
        ["2024-03-05", 600],
        ["2024-03-04", 550],
      ],
      [
        {
          code: "EXTENSION_USED",
          severity: "info",
          title: "2 days used a 10h extension",
          description: "Driving was 9–10h on: 2024-03-04, 2024-03-05. 0 extensions remaining this week.",
          ruleRef: "EU 561/2006 Art. 6(1)",
        },
      ],
    ],
    [
      "one extension day and a day over 10h, which is no extension",
      [
        ["2024-03-05", 601],
        ["2024-03-07", 545],
      ],
      [
        {
          code: "DAILY_DRIVING_HARD",
          severity: "breach",
          title: "Daily driving over 10h on 2024-03-05",
          description: "10h 1m of driving — over the absolute 10h daily ceiling.",
          date: "2024-03-05",
          ruleRef: "EU 561/2006 Art. 6(1)",
        },
        {
          code: "EXTENSION_USED",
          severity: "info",
          title: "1 day used a 10h extension",
          description: "Driving was 9–10h on: 2024-03-07. 1 extension remaining this week.",
          ruleRef: "EU 561/2006 Art. 6(1)",
        },
      ],
    ],
  ])("%s", (_name, days, expected) => {
    expect(findingsFor(days)).toEqual(expected.map((f) => ({ date: null, ...f })));
  });

  it.each<[string, string[], Partial<Finding>]>([
    [
      "two days",
      ["2024-03-06", "2024-03-04"],
      {
        title: "2 days with continuous-driving breach",
        description: "Driving exceeded 4h 30m without a 45-min break on: 2024-03-04, 2024-03-06.",
      },
    ],
    [
      "one day",
      ["2024-03-09"],
      {
        title: "1 day with continuous-driving breach",
        description: "Driving exceeded 4h 30m without a 45-min break on: 2024-03-09.",
      },
    ],
  ])("continuous-driving breaches on %s", (_name, dates, expected) => {
    const records = [...dates.map((d) => day(d, "0 R, 360 D, 640 R")), drivingDay("2024-03-05", 300)];
    expect(findingsFor([], { records })).toEqual([
      { code: "CONTINUOUS_DRIVING_WEEK", severity: "breach", date: null, ruleRef: "EU 561/2006 Art. 7", ...expected },
    ]);
  });

  it.each<[string, Record<string, number>, Array<Partial<Finding>>]>([
    [
      "an insufficient rest and one reduced rest",
      { "2024-03-05": 539, "2024-03-06": 540, "2024-03-07": 660 },
      [
        {
          code: "DAILY_REST_INSUFFICIENT",
          severity: "breach",
          title: "Daily rest under 9h before shift on 2024-03-05",
          description: "Pre-shift rest fell below the 9h reduced minimum on 2024-03-05.",
          date: "2024-03-05",
          ruleRef: "EU 561/2006 Art. 8",
        },
        {
          code: "REDUCED_REST_USED",
          severity: "info",
          title: "1 reduced daily rest (9–11h)",
          description: "Reduced daily rest taken before: 2024-03-06. Allowed up to 3 between weekly rests.",
          ruleRef: "EU 561/2006 Art. 8",
        },
      ],
    ],
    [
      "three reduced rests",
      { "2024-03-04": 600, "2024-03-05": 659, "2024-03-08": 540 },
      [
        {
          code: "REDUCED_REST_USED",
          title: "3 reduced daily rests (9–11h)",
          description: "Reduced daily rest taken before: 2024-03-04, 2024-03-05, 2024-03-08. Allowed up to 3 between weekly rests.",
        },
      ],
    ],
    [
      "four reduced rests, one of them on a date without a record",
      { "2024-03-04": 600, "2024-03-05": 600, "2024-03-06": 600, "2024-03-07": 600, "2024-03-09": 600 },
      [
        {
          code: "TOO_MANY_REDUCED_RESTS",
          severity: "breach",
          title: "4 reduced daily rests (max 3 between weekly rests)",
          description:
            "Daily rest was 9–11h before 4 shifts this week (2024-03-04, 2024-03-05, 2024-03-06, 2024-03-07). Only 3 reductions are permitted between weekly rest periods.",
          ruleRef: "EU 561/2006 Art. 8",
        },
      ],
    ],
  ])("daily rests: %s", (_name, shifts, expected) => {
    const days = datesFrom("2024-03-03", "2024-03-08").map((d): [string, number] => [d, 300]);
    expect(findingsFor(days, { shifts })).toEqual(expected.map((f) => expect.objectContaining(f)));
  });
});

describe("analyzeDriverWeeks", () => {
  it("derives every week's verdict and findings once, with shifts from the place records", () => {
    const records = [
      ...driverDays("2024-03-03", "2024-03-16", { "2024-03-03": "0 R", "2024-03-09": "0 R", "2024-03-10": "0 R" }),
      drivingDay("2024-03-27", 601),
    ].reverse(); // the store gives the newest first
    const places = [
      place("2024-03-11T06:00:00Z", BEGIN),
      place("2024-03-11T20:00:00Z", END),
      place("2024-03-12T04:00:00Z", BEGIN),
      place("2024-03-12T16:00:00Z", END),
    ];
    const a = analyzeDriverWeeks(records, places);
    expect(a.weeks.map((w) => w.weekStart)).toEqual(["2024-03-24", "2024-03-10", "2024-03-03"]);
    expect(a.dataWindow).toEqual({ startMs: ms("2024-03-03T00:00:00Z"), endMs: ms("2024-03-28T00:00:00Z") });
    expect(a.shiftsByDate.get("2024-03-12")?.restBeforeMin).toBe(480);
    expect(Object.fromEntries([...a.findings].map(([w, fs]) => [w, codes(fs)]))).toEqual({
      "2024-03-24": ["DAILY_DRIVING_HARD", "WEEKLY_REST_INCONCLUSIVE"],
      "2024-03-10": ["DAILY_REST_INSUFFICIENT"],
      "2024-03-03": [],
    });
    expect(a.counts).toEqual({ breach: 2, warning: 0, info: 1, total: 3 });
  });

  it("judges each week's rest by the long spans only, worked out by hand", () => {
    // Weekdays drive 06:00–10:00 and 10:45–11:45, so a weekday night's rest is
    // 18 h 15 min: never a weekly rest. Weekends: see the spans below.
    const records = [
      ...datesFrom("2024-03-03", "2024-03-08").map((d) => drivingDay(d, 300)),
      restDay("2024-03-09"),
      restDay("2024-03-10"),
      ...datesFrom("2024-03-11", "2024-03-16").map((d) => drivingDay(d, 300)),
      restDay("2024-03-17"),
      ...datesFrom("2024-03-18", "2024-03-22").map((d) => drivingDay(d, 300)),
      day("2024-03-23", "0 R, 360 D, 600 r"), // the card comes out at 10:00 …
      day("2024-03-24", "0 r"),
      day("2024-03-25", "0 r, 360 D, 600 R"), // … and goes back in on Monday at 06:00
    ].reverse();
    const span = (start: string, end: string, durationMin: number): RestSpan => ({
      start,
      end,
      startMs: ms(start),
      endMs: ms(end),
      durationMin,
    });
    // Fri 11:45 → Mon 06:00: 12 h 15 min + 48 h + 6 h.
    const regular = span("2024-03-08T11:45:00.000Z", "2024-03-11T06:00:00.000Z", 3975);
    // Sat 11:45 → Mon 06:00: 12 h 15 min + 24 h + 6 h.
    const reduced = span("2024-03-16T11:45:00.000Z", "2024-03-18T06:00:00.000Z", 2535);
    // Sat 10:00 → Mon 06:00 without the card: 14 h + 24 h + 6 h.
    const absent = span("2024-03-23T10:00:00.000Z", "2024-03-25T06:00:00.000Z", 2640);

    const a = analyzeDriverWeeks(records, []);
    expect(a.weeks.map((w) => w.weekStart)).toEqual(["2024-03-24", "2024-03-17", "2024-03-10", "2024-03-03"]);
    expect(a.dataWindow).toEqual({ startMs: ms("2024-03-03T00:00:00Z"), endMs: ms("2024-03-26T00:00:00Z") });
    expect(a.longRestSpans).toEqual([regular, reduced]);
    expect(a.longPossibleRestSpans).toEqual([regular, reduced, absent]);
    expect(a.cardAbsentSpans).toEqual([absent]);

    const verdict = (over: object) => ({
      longestRest: null,
      longestPossibleRest: null,
      ambiguousMin: 0,
      qualifiesRegular: false,
      qualifiesReduced: false,
      inconclusive: false,
      missing: false,
      ...over,
    });
    expect(Object.fromEntries(a.verdicts)).toEqual({
      // The long weekend rest counts for both weeks it touches.
      "2024-03-03": verdict({ longestRest: regular, longestPossibleRest: regular, qualifiesRegular: true }),
      "2024-03-10": verdict({ longestRest: regular, longestPossibleRest: regular, qualifiesRegular: true }),
      // Only the short weekend's rest is card-inserted; the card-free Saturday evening is ambiguous (14 h).
      "2024-03-17": verdict({ longestRest: reduced, longestPossibleRest: absent, ambiguousMin: 840, qualifiesReduced: true }),
      // No card-inserted rest of 24 h, the week reaches past the data: undecided (Sunday and Monday to 06:00 without the card).
      "2024-03-24": verdict({ longestPossibleRest: absent, ambiguousMin: 1800, inconclusive: true }),
    });
    expect(a.counts.total).toBe([...a.findings.values()].reduce((n, fs) => n + fs.length, 0));
    expect(codes(a.findings.get("2024-03-24")!)).toContain("WEEKLY_REST_INCONCLUSIVE");
  });

  it("handles a driver without records", () => {
    const a = analyzeDriverWeeks(null, null);
    expect([a.weeks, a.dataWindow, a.counts.total]).toEqual([[], null, 0]);
  });
});
