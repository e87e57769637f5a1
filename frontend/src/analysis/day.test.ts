import { describe, expect, it } from "vitest";
import type { DailyRecord } from "@/lib/types";
import {
  computeDayDetail,
  computeDayStats,
  formatClock,
  formatDuration,
  hasBreakBreach,
  rollupDays,
  type DrivingSession,
} from "./day";
import { random } from "../../bench/synthetic-driver";
import { changes, day } from "./test-records";

describe("computeDayStats", () => {
  it.each([
    // activity, driving, work, available, rest
    ["0 D, 600 R", 600, 0, 0, 840],
    ["0 R, 360 d, 600 W, 720 a, 800 A, 900 R", 0, 120, 100, 900],
    ["0 R, 300 D, 400 W, 450 A, 470 r", 100, 50, 20, 300],
    ["", 0, 0, 0, 0],
  ])("%s totals only card-inserted time", (activity, driving, work, available, rest) => {
    const s = computeDayStats(day("2024-03-04", activity, 321));
    expect(s).toMatchObject({ date: "2024-03-04", distanceKm: 321 });
    expect([s.drivingMin, s.workMin, s.availableMin, s.restMin]).toEqual([driving, work, available, rest]);
  });

  it("takes the day from the first ten characters of the date", () => {
    expect(computeDayStats(day("2024-03-04T00:00:00Z", "0 R")).date).toBe("2024-03-04");
  });

  it("reads a change list that arrived as null as a day without activity", () => {
    const record: DailyRecord = { activity_record_date: "2024-03-04", activity_day_distance: 0, activity_change_info: null };
    expect(computeDayStats(record)).toMatchObject({ drivingMin: 0, restMin: 0, overDailyLimit: false });
    expect(computeDayDetail(record)).toEqual({ date: "2024-03-04", segments: [], drivingSessions: [], hasBreakBreach: false });
  });

  it.each([
    [540, false, false],
    [541, true, false],
    [600, true, false],
    [601, true, true],
  ])("%i minutes of driving: over 9h %s, over 10h %s", (driving, over, wayOver) => {
    const s = computeDayStats(day("2024-03-04", `0 D, ${driving} R`));
    expect([s.overDailyLimit, s.wayOverDailyLimit]).toEqual([over, wayOver]);
  });

  it("sorts the changes by minute, keeping the stored order of changes at the same minute", () => {
    // Driving stored before rest at minute 0: the driving has no length.
    const stored = changes("600 W, 0 D, 0 R");
    const record: DailyRecord = { activity_record_date: "2024-03-04", activity_day_distance: 0, activity_change_info: stored };
    const s = computeDayStats(record);
    expect([s.drivingMin, s.restMin, s.workMin]).toEqual([0, 600, 840]);
    expect(computeDayDetail(record).segments.map((g) => [g.startMin, g.endMin, g.workType])).toEqual([
      [0, 600, 0],
      [600, 1440, 2],
    ]);
    expect(stored.map((c) => c.minutes)).toEqual([600, 0, 0]); // input untouched
  });

  it("uses minutes past the end of the day as stored", () => {
    const record = day("2024-03-04", "0 R, 1400 D, 1500 R");
    expect(computeDayStats(record)).toMatchObject({ drivingMin: 100, restMin: 1400 });
    expect(computeDayDetail(record).segments.map((g) => [g.startMin, g.endMin])).toEqual([
      [0, 1400],
      [1400, 1500],
    ]);
  });
});

describe("rollupDays", () => {
  it("adds up the days and counts days with driving and days over 9h (over 10h included)", () => {
    const days = [
      computeDayStats(day("2024-03-04", "0 R, 300 D, 900 W, 960 R", 500)),
      computeDayStats(day("2024-03-05", "0 R, 300 D, 845 R", 400)),
      computeDayStats(day("2024-03-06", "0 R, 600 A", 0)),
    ];
    expect(rollupDays(days)).toEqual({
      daysWithDriving: 2,
      totalDrivingMin: 600 + 545,
      totalWorkMin: 60,
      totalRestMin: 780 + 895 + 600,
      totalDistanceKm: 900,
      daysOverLimit: 2,
    });
    expect(rollupDays([])).toEqual({
      daysWithDriving: 0,
      totalDrivingMin: 0,
      totalWorkMin: 0,
      totalRestMin: 0,
      totalDistanceKm: 0,
      daysOverLimit: 0,
    });
  });
});

function session(
  startMin: number,
  endMin: number,
  drivingMin: number,
  followingBreakMin: number,
  split: [number, number] | null,
  breachedContinuous: boolean,
): DrivingSession {
  return {
    startMin,
    endMin,
    drivingMin,
    followingBreakMin,
    firstBreakMin: split ? split[0] : null,
    secondBreakMin: split ? split[1] : null,
    breachedContinuous,
  };
}

describe("driving sessions and breaks", () => {
  it.each<[string, string, DrivingSession[]]>([
    ["a 45-minute break after 4h 30m", "0 D, 270 R, 315 W", [session(0, 270, 270, 45, null, false)]],
    ["a 45-minute break after 4h 31m", "0 D, 271 R, 316 W", [session(0, 271, 271, 45, null, true)]],
    [
      "a 15 + 30 split, then a session closed by the day's last rest",
      "0 D, 120 R, 135 D, 235 R, 265 D, 325 R",
      [session(0, 235, 220, 45, [15, 30], false), session(265, 325, 60, 1115, null, false)],
    ],
    [
      "a card-absent stretch ends a rest run; the next run completes the split",
      "0 D, 150 R, 170 r, 230 R, 270 D, 300 W",
      [session(0, 150, 150, 60, [20, 40], false), session(270, 300, 30, 0, null, false)],
    ],
    [
      "30 then 15 is no split: the order of the parts matters",
      "0 D, 200 R, 230 D, 330 R, 345 W",
      [session(0, 330, 300, 0, null, true)],
    ],
    [
      "consecutive rest segments add up to one break",
      "0 D, 100 R, 120 R, 150 W",
      [session(0, 100, 100, 50, null, false)],
    ],
    [
      "a first part stays remembered through work until a 30 completes it",
      "0 D, 60 R, 80 W, 100 D, 160 R, 190 W",
      [session(0, 160, 120, 50, [20, 30], false)],
    ],
    [
      "a later run of 15 to 29 neither completes nor replaces the first part",
      "0 D, 60 R, 75 D, 100 R, 120 D, 150 R, 180 W",
      [session(0, 150, 115, 45, [15, 30], false)],
    ],
    [
      "a run of 45 closes by itself even with a first part remembered",
      "0 D, 280 R, 300 D, 340 R, 400 W",
      [session(0, 340, 320, 60, null, true)],
    ],
    [
      "a run under 15 is no break and no first part: a later 30 becomes the first part",
      "0 D, 100 R, 110 D, 200 R, 230 W",
      [session(0, 200, 190, 0, null, false)],
    ],
    [
      "a first part does not outlive its session",
      "0 D, 60 R, 80 D, 120 R, 180 D, 240 R, 270 W",
      [session(0, 120, 100, 60, null, false), session(180, 240, 60, 0, null, false)],
    ],
    [
      "rest before the first driving belongs to no session",
      "0 R, 300 D, 400 W, 410 D, 420 R, 450 W",
      [session(300, 420, 110, 0, null, false)],
    ],
    ["driving without the card opens no session", "0 d, 300 D, 400 W", [session(300, 400, 100, 0, null, false)]],
  ])("%s", (_name, activity, expected) => {
    const detail = computeDayDetail(day("2024-03-04", activity));
    expect(detail.drivingSessions).toEqual(expected);
    expect(detail.hasBreakBreach).toBe(expected.some((s) => s.breachedContinuous));
  });

  it("ends a rest run at a segment of an unknown work type", () => {
    const record = day("2024-03-04", "0 D, 100 R, 130 W, 140 R, 160 W");
    record.activity_change_info![2]!.work_type = 7; // 130–140: neither rest nor any known activity
    expect(computeDayStats(record).restMin).toBe(30 + 10 + 20); // counted as rest in the totals …
    expect(computeDayDetail(record).drivingSessions).toEqual([session(0, 100, 100, 0, null, false)]); // … but no break
  });

  it("keeps zero-length changes out of the segments and does not merge equal neighbours", () => {
    const detail = computeDayDetail(day("2024-03-04", "0 R, 300 R, 300 D, 420 D, 480 R"));
    expect(detail.segments).toEqual([
      { startMin: 0, endMin: 300, durationMin: 300, workType: 0, cardPresent: true },
      { startMin: 300, endMin: 420, durationMin: 120, workType: 3, cardPresent: true },
      { startMin: 420, endMin: 480, durationMin: 60, workType: 3, cardPresent: true },
      { startMin: 480, endMin: 1440, durationMin: 960, workType: 0, cardPresent: true },
    ]);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0h"],
    [-5, "0h"],
    [45, "45m"],
    [59, "59m"],
    [60, "1h"],
    [61, "1h 1m"],
    [125, "2h 5m"],
    [3390, "56h 30m"],
  ])("%i → %s", (m, text) => expect(formatDuration(m)).toBe(text));
});

describe("formatClock", () => {
  it.each([
    [-3, "00:00"],
    [0, "00:00"],
    [89.4, "01:29"],
    [89.5, "01:30"],
    [605, "10:05"],
    [1440, "24:00"],
    [1500, "24:00"],
  ])("%d → %s", (m, text) => expect(formatClock(m)).toBe(text));
});

describe("hasBreakBreach", () => {
  // Days of random activity: driving-heavy, with short and long rests, card
  // absence, changes out of order or at the same minute.
  function randomDays(count: number, seed: number): DailyRecord[] {
    const next = random(seed);
    return Array.from({ length: count }, (_, n) => {
      const changes = [];
      let minute = 0;
      while (minute < 1440) {
        const r = next();
        changes.push({
          driver: true,
          team: false,
          card_present: next() > 0.1,
          work_type: r < 0.5 ? 3 : r < 0.8 ? 0 : r < 0.9 ? 2 : 1,
          minutes: minute,
        });
        minute += Math.floor(next() < 0.2 ? next() * 3 : next() * 150);
      }
      if (n % 7 === 0) changes.reverse();
      return { activity_record_date: "2024-03-01", activity_day_distance: 0, activity_change_info: changes };
    });
  }

  it("answers as the day's detail does, over thousands of random days", () => {
    const days = randomDays(5000, 4509);
    const breaches = days.filter((d) => computeDayDetail(d).hasBreakBreach);
    expect(days.filter(hasBreakBreach)).toEqual(breaches);
    // Both answers are well represented.
    expect(breaches.length).toBeGreaterThan(500);
    expect(days.length - breaches.length).toBeGreaterThan(500);
  });
});
