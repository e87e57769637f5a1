// Weekly analysis: a driver's days grouped into Sunday-to-Saturday UTC weeks,
// the weekly rest found in card-inserted rest across days, and the weekly
// checks of driving time, extensions, breaks, daily and weekly rests.
//
// Weekly rest is found only where the card was inserted. Card-absent time can
// make a week's verdict inconclusive but never counts as rest.

import type { DailyRecord, PlaceRecord } from "@/lib/types";
import {
  addDays,
  dateToMs,
  formatDate,
  formatInstant,
  MS_PER_DAY,
  MS_PER_MINUTE,
  parseDate,
  roundHalfUp,
  weekdayOf,
} from "./calendar";
import {
  changesInTimeOrder,
  computeDayStats,
  formatDuration,
  hasBreakBreach,
  MINUTES_PER_DAY,
  rollupDays,
  WORK_TYPE_REST,
  type DayRollup,
  type DayStats,
} from "./day";
import {
  countFindings,
  FORTNIGHTLY_DRIVING_MAX_MIN,
  MAX_EXTENSIONS_PER_WEEK,
  MAX_REDUCED_DAILY_RESTS,
  REDUCED_DAILY_REST_MIN,
  REGULAR_DAILY_REST_MIN,
  RULE_REFS,
  sortFindings,
  WEEKLY_DRIVING_MAX_MIN,
  type Finding,
  type FindingCounts,
} from "./findings";
import { deriveShifts, mapShiftsByDate, type Shift } from "./shifts";

export { addDays };

export const REDUCED_WEEKLY_REST_MIN = 1440;
export const REGULAR_WEEKLY_REST_MIN = 2700;

export interface WeekBucket {
  /** The week's Sunday, YYYY-MM-DD. */
  weekStart: string;
  /** The week's Saturday. */
  weekEnd: string;
  /** Sunday first; the day's stats, or none when the card holds no record of it. */
  days: (DayStats | null)[];
  rollup: DayRollup;
}

/** A stretch of time assembled across daily records; endMs is exclusive. */
export interface RestSpan {
  start: string;
  end: string;
  startMs: number;
  endMs: number;
  durationMin: number;
}

/** From midnight at the start of the earliest recorded day to midnight at the end of the latest. */
export interface DataWindow {
  startMs: number;
  endMs: number;
}

export interface WeeklyRestVerdict {
  longestRest: RestSpan | null;
  longestPossibleRest: RestSpan | null;
  ambiguousMin: number;
  qualifiesRegular: boolean;
  qualifiesReduced: boolean;
  inconclusive: boolean;
  missing: boolean;
}

// ---------------------------------------------------------------- dates

/** The Sunday on or before the date; a text that is not a date comes back unchanged. */
export function weekStartOf(date: string): string {
  const days = parseDate(date);
  return days === null ? date : formatDate(days - weekdayOf(days));
}

const DAY_ABBREVS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] as const;

export function dayAbbrev(index: number): string {
  return Number.isInteger(index) ? (DAY_ABBREVS[index] ?? "") : "";
}

const rangeFormatters = new Map<string, { short: Intl.DateTimeFormat; long: Intl.DateTimeFormat }>();

function rangeFormattersFor(locale: string | undefined) {
  const key = locale ?? "";
  let f = rangeFormatters.get(key);
  if (!f) {
    f = {
      short: new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", timeZone: "UTC" }),
      long: new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", year: "numeric", timeZone: "UTC" }),
    };
    rangeFormatters.set(key, f);
  }
  return f;
}

/**
 * The range as text in the user's locale (or the one given), in UTC: the
 * start's year is written only when the years differ. In English:
 * "Mar 2 – Mar 8, 2025", "Dec 29, 2024 – Jan 4, 2025".
 */
export function formatWeekRange(start: string, end: string, locale?: string): string {
  const startMs = dateToMs(start);
  const endMs = dateToMs(end);
  if (startMs === null || endMs === null) return `${start} – ${end}`;
  const f = rangeFormattersFor(locale);
  const sameYear = start.slice(0, 4) === end.slice(0, 4);
  return `${(sameYear ? f.short : f.long).format(startMs)} – ${f.long.format(endMs)}`;
}

// ---------------------------------------------------------------- weeks

/**
 * Groups the days into weeks, newest first. Only weeks holding a record
 * appear. A day whose date is not a date belongs to no week and is left out.
 */
export function bucketWeeks(days: readonly DayStats[]): WeekBucket[] {
  // By the day number of each week's Sunday: the week's days, Sunday first,
  // a later record of a date taking its place.
  const byWeek = new Map<number, (DayStats | null)[]>();
  for (const d of days) {
    const day = parseDate(d.date);
    if (day === null) continue;
    const start = day - weekdayOf(day);
    let week = byWeek.get(start);
    if (!week) byWeek.set(start, (week = [null, null, null, null, null, null, null]));
    week[day - start] = d;
  }
  const starts = [...byWeek.keys()].sort((a, b) => b - a);
  return starts.map((start) => {
    const weekDays = byWeek.get(start)!;
    return {
      weekStart: formatDate(start),
      weekEnd: formatDate(start + 6),
      days: weekDays,
      rollup: rollupDays(weekDays.filter((d): d is DayStats => d !== null)),
    };
  });
}

/** The week that starts 7 days before the given one, when it holds a record. */
export function previousWeekOf(weeks: readonly WeekBucket[], week: WeekBucket): WeekBucket | null {
  const start = addDays(week.weekStart, -7);
  return weeks.find((w) => w.weekStart === start) ?? null;
}

// ---------------------------------------------------------------- spans

type Collect = (cardPresent: boolean, workType: number) => boolean;

/** Which changes a span list collects, and the least length of the spans it keeps. */
interface SpanKind {
  collect: Collect;
  minDurationMin: number;
}

/** One list being assembled: its last stretch and the collected spans so far. */
interface SpanTrack extends SpanKind {
  spans: RestSpan[];
  lastStart: number;
  lastEnd: number;
  lastCollected: boolean;
}

function flushTrack(t: SpanTrack): void {
  if (!t.lastCollected || !(t.lastEnd > t.lastStart)) return;
  if (t.lastEnd - t.lastStart >= t.minDurationMin * MS_PER_MINUTE) t.spans.push(restSpan(t.lastStart, t.lastEnd));
}

/**
 * Joins the activity of all records into stretches of time, each marked by
 * whether it is collected, and returns the collected ones, one list per
 * kind. A stretch goes on into the next only when both carry the same
 * mark and the second starts where the first ends, so a span crosses
 * midnight only into a recorded day, and a day without a record always ends it.
 */
function collectSpans(records: ReadonlyArray<DailyRecord> | null | undefined, kinds: SpanKind[]): RestSpan[][] {
  const sorted = [...(records ?? [])].sort((a, b) =>
    a.activity_record_date < b.activity_record_date ? -1 : a.activity_record_date > b.activity_record_date ? 1 : 0,
  );
  const tracks: SpanTrack[] = kinds.map((kind) => ({
    ...kind,
    spans: [],
    lastStart: Number.NaN, // no stretch yet: NaN never equals a start
    lastEnd: Number.NaN,
    lastCollected: false,
  }));

  for (const record of sorted) {
    const dayStart = dateToMs(record.activity_record_date.slice(0, 10));
    if (dayStart === null) continue;
    const changes = changesInTimeOrder(record.activity_change_info);
    for (let i = 0; i < changes.length; i++) {
      const change = changes[i]!;
      const from = change.minutes;
      if (from < 0 || from >= MINUTES_PER_DAY) continue;
      const to = i + 1 < changes.length ? changes[i + 1]!.minutes : MINUTES_PER_DAY;
      if (to <= from) continue;
      const startMs = dayStart + from * MS_PER_MINUTE;
      const endMs = dayStart + Math.min(to, MINUTES_PER_DAY) * MS_PER_MINUTE;
      for (const t of tracks) {
        const collected = t.collect(change.card_present, change.work_type);
        if (t.lastCollected === collected && t.lastEnd === startMs) {
          t.lastEnd = endMs;
        } else {
          flushTrack(t);
          t.lastStart = startMs;
          t.lastEnd = endMs;
          t.lastCollected = collected;
        }
      }
    }
  }
  return tracks.map((t) => {
    flushTrack(t);
    return t.spans;
  });
}

const isRest: Collect = (card, work) => card && work === WORK_TYPE_REST;
const isPossibleRest: Collect = (card, work) => !card || work === WORK_TYPE_REST;
const isCardAbsent: Collect = (card) => !card;

function restSpan(startMs: number, endMs: number): RestSpan {
  return {
    start: formatInstant(startMs),
    end: formatInstant(endMs),
    startMs,
    endMs,
    durationMin: roundHalfUp((endMs - startMs) / MS_PER_MINUTE),
  };
}

/** Card-inserted rest, joined across midnight into recorded days. */
export function findRestSpans(records: ReadonlyArray<DailyRecord> | null | undefined): RestSpan[] {
  return collectSpans(records, [{ collect: isRest, minDurationMin: 0 }])[0]!;
}

/** Time that may have been rest: card-inserted rest and all card-absent time. */
export function findPossibleRestSpans(records: ReadonlyArray<DailyRecord> | null | undefined): RestSpan[] {
  return collectSpans(records, [{ collect: isPossibleRest, minDurationMin: 0 }])[0]!;
}

export function findCardAbsentSpans(records: ReadonlyArray<DailyRecord> | null | undefined): RestSpan[] {
  return collectSpans(records, [{ collect: isCardAbsent, minDurationMin: 0 }])[0]!;
}

export function findDataWindow(records: ReadonlyArray<DailyRecord> | null | undefined): DataWindow | null {
  let first: number | null = null;
  let last: number | null = null;
  for (const record of records ?? []) {
    const ms = dateToMs(record.activity_record_date.slice(0, 10));
    if (ms === null) continue;
    if (first === null || ms < first) first = ms;
    if (last === null || ms > last) last = ms;
  }
  return first === null || last === null ? null : { startMs: first, endMs: last + MS_PER_DAY };
}

/** Whole minutes shared by two ranges of instants [aStart, aEnd) and [bStart, bEnd). */
export function overlapMinutes(aStartMs: number, aEndMs: number, bStartMs: number, bEndMs: number): number {
  const start = Math.max(aStartMs, bStartMs);
  const end = Math.min(aEndMs, bEndMs);
  return end > start ? roundHalfUp((end - start) / MS_PER_MINUTE) : 0;
}

// Per span list: whether its spans are in time order, each starting and
// ending no earlier than the one before (as collected from records of
// distinct dates). Read once per list: a list is not changed once weeks are
// judged by it.
const inTimeOrder = new WeakMap<readonly RestSpan[], boolean>();

/**
 * The indexes [from, to) of the list that hold every span overlapping
 * [startMs, endMs): found by halving in a list in time order, the whole list
 * otherwise. Spans inside may still not overlap; callers test each.
 */
function overlapCandidates(spans: readonly RestSpan[], startMs: number, endMs: number): [number, number] {
  let ordered = inTimeOrder.get(spans);
  if (ordered === undefined) {
    ordered = true;
    for (let i = 1; i < spans.length && ordered; i++) {
      ordered = spans[i]!.startMs >= spans[i - 1]!.startMs && spans[i]!.endMs >= spans[i - 1]!.endMs;
    }
    inTimeOrder.set(spans, ordered);
  }
  if (!ordered) return [0, spans.length];
  let lo = 0;
  let hi = spans.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (spans[mid]!.endMs > startMs) hi = mid;
    else lo = mid + 1;
  }
  let to = lo;
  while (to < spans.length && spans[to]!.startMs < endMs) to++;
  return [lo, to];
}

/** The longest span of at least 24 h overlapping [startMs, endMs); the earliest among equals. */
function longestOverlapping(spans: readonly RestSpan[], startMs: number, endMs: number): RestSpan | null {
  let best: RestSpan | null = null;
  const [from, to] = overlapCandidates(spans, startMs, endMs);
  for (let i = from; i < to; i++) {
    const s = spans[i]!;
    const overlaps = s.endMs > startMs && s.startMs < endMs;
    if (!overlaps || s.durationMin < REDUCED_WEEKLY_REST_MIN) continue;
    if (!best || s.durationMin > best.durationMin || (s.durationMin === best.durationMin && s.startMs < best.startMs)) {
      best = s;
    }
  }
  return best;
}

/**
 * The week's weekly rest verdict from the driver's span lists and data
 * window. Only rest and possible-rest spans of 24 h or more can count, so a
 * caller judging many weeks may pass just those (analyzeDriverWeeks does).
 */
export function judgeWeeklyRest(
  week: WeekBucket,
  restSpans: readonly RestSpan[],
  possibleRestSpans: readonly RestSpan[],
  cardAbsentSpans: readonly RestSpan[],
  window: DataWindow | null | undefined,
): WeeklyRestVerdict {
  const startMs = dateToMs(week.weekStart) ?? Number.NaN;
  const endMs = startMs + 7 * MS_PER_DAY;
  const longestRest = longestOverlapping(restSpans, startMs, endMs);
  const longestPossibleRest = longestOverlapping(possibleRestSpans, startMs, endMs);
  let ambiguousMin = 0;
  const [from, to] = overlapCandidates(cardAbsentSpans, startMs, endMs);
  for (let i = from; i < to; i++) {
    const s = cardAbsentSpans[i]!;
    ambiguousMin += overlapMinutes(s.startMs, s.endMs, startMs, endMs);
  }
  // A week that cannot be placed in time is treated as reaching outside the data.
  const outsideWindow = !window || !(startMs >= window.startMs && endMs <= window.endMs);
  const inconclusive = !longestRest && (longestPossibleRest !== null || outsideWindow);
  return {
    longestRest,
    longestPossibleRest,
    ambiguousMin,
    qualifiesRegular: !!longestRest && longestRest.durationMin >= REGULAR_WEEKLY_REST_MIN,
    qualifiesReduced:
      !!longestRest &&
      longestRest.durationMin >= REDUCED_WEEKLY_REST_MIN &&
      longestRest.durationMin < REGULAR_WEEKLY_REST_MIN,
    inconclusive,
    missing: !longestRest && !inconclusive,
  };
}

/** An ISO date-time as YYYY-MM-DD HH:MM (no time-zone conversion). */
export function formatRestTime(text: string): string {
  return text.replace("T", " ").replace("Z", "").slice(0, 16);
}

// ---------------------------------------------------------------- findings

/** "s" unless the number is 1. */
function plural(n: number): string {
  return n === 1 ? "" : "s";
}

function finding(
  code: string,
  severity: Finding["severity"],
  title: string,
  description: string,
  ruleRef: string,
  date: string | null = null,
): Finding {
  return { code, severity, title, description, date, ruleRef };
}

/**
 * The findings of one week, sorted. prevWeek is the week starting 7 days
 * earlier (previousWeekOf), or none; weeklyRest is the week's verdict.
 */
export function weeklyFindings(
  week: WeekBucket,
  prevWeek: WeekBucket | null | undefined,
  recordsByDate: ReadonlyMap<string, DailyRecord>,
  shiftsByDate: ReadonlyMap<string, Shift>,
  weeklyRest: WeeklyRestVerdict | null | undefined,
): Finding[] {
  const out: Finding[] = [];
  const days = week.days.filter((d): d is DayStats => d !== null);
  const weekDriving = week.rollup.totalDrivingMin;

  if (weekDriving > WEEKLY_DRIVING_MAX_MIN) {
    out.push(
      finding(
        "WEEKLY_DRIVING",
        "breach",
        "Weekly driving over 56h",
        `${formatDuration(weekDriving)} of driving this week — over the 56h weekly maximum.`,
        RULE_REFS.weeklyDriving,
      ),
    );
  }

  if (prevWeek) {
    const previous = prevWeek.rollup.totalDrivingMin;
    const both = previous + weekDriving;
    if (both > FORTNIGHTLY_DRIVING_MAX_MIN) {
      out.push(
        finding(
          "FORTNIGHTLY_DRIVING",
          "breach",
          "Fortnightly driving over 90h",
          `${formatDuration(both)} driven across this week and the previous one (${formatDuration(previous)} + ${formatDuration(weekDriving)}) — over the 90h two-week maximum.`,
          RULE_REFS.fortnightlyDriving,
        ),
      );
    }
  }

  for (const d of days) {
    if (!d.wayOverDailyLimit) continue;
    out.push(
      finding(
        "DAILY_DRIVING_HARD",
        "breach",
        `Daily driving over 10h on ${d.date}`,
        `${formatDuration(d.drivingMin)} of driving — over the absolute 10h daily ceiling.`,
        RULE_REFS.dailyDriving,
        d.date,
      ),
    );
  }

  const extensionDays = days.filter((d) => d.overDailyLimit && !d.wayOverDailyLimit).map((d) => d.date);
  const extensions = extensionDays.length;
  if (extensions > MAX_EXTENSIONS_PER_WEEK) {
    out.push(
      finding(
        "TOO_MANY_EXTENSIONS",
        "breach",
        `${extensions} days over 9h driving (max ${MAX_EXTENSIONS_PER_WEEK} per week)`,
        `Driving exceeded 9h on ${extensions} days this week: ${extensionDays.join(", ")}. Only ${MAX_EXTENSIONS_PER_WEEK} such extensions are permitted per week.`,
        RULE_REFS.dailyDriving,
      ),
    );
  } else if (extensions > 0) {
    const left = MAX_EXTENSIONS_PER_WEEK - extensions;
    out.push(
      finding(
        "EXTENSION_USED",
        "info",
        `${extensions} day${plural(extensions)} used a 10h extension`,
        `Driving was 9–10h on: ${extensionDays.join(", ")}. ${left} extension${plural(left)} remaining this week.`,
        RULE_REFS.dailyDriving,
      ),
    );
  }

  const breachDays = days
    .filter((d) => {
      const record = recordsByDate.get(d.date);
      return record !== undefined && hasBreakBreach(record);
    })
    .map((d) => d.date);
  if (breachDays.length > 0) {
    const n = breachDays.length;
    out.push(
      finding(
        "CONTINUOUS_DRIVING_WEEK",
        "breach",
        `${n} day${plural(n)} with continuous-driving breach`,
        `Driving exceeded 4h 30m without a 45-min break on: ${breachDays.join(", ")}.`,
        RULE_REFS.breaks,
      ),
    );
  }

  const reducedDays: string[] = [];
  for (const d of days) {
    const rest = shiftsByDate.get(d.date)?.restBeforeMin;
    if (rest === null || rest === undefined) continue;
    if (rest < REDUCED_DAILY_REST_MIN) {
      out.push(
        finding(
          "DAILY_REST_INSUFFICIENT",
          "breach",
          `Daily rest under 9h before shift on ${d.date}`,
          `Pre-shift rest fell below the 9h reduced minimum on ${d.date}.`,
          RULE_REFS.dailyRest,
          d.date,
        ),
      );
    } else if (rest < REGULAR_DAILY_REST_MIN) {
      reducedDays.push(d.date);
    }
  }
  const reduced = reducedDays.length;
  if (reduced > MAX_REDUCED_DAILY_RESTS) {
    out.push(
      finding(
        "TOO_MANY_REDUCED_RESTS",
        "breach",
        `${reduced} reduced daily rests (max ${MAX_REDUCED_DAILY_RESTS} between weekly rests)`,
        `Daily rest was 9–11h before ${reduced} shifts this week (${reducedDays.join(", ")}). Only ${MAX_REDUCED_DAILY_RESTS} reductions are permitted between weekly rest periods.`,
        RULE_REFS.dailyRest,
      ),
    );
  } else if (reduced > 0) {
    out.push(
      finding(
        "REDUCED_REST_USED",
        "info",
        `${reduced} reduced daily rest${plural(reduced)} (9–11h)`,
        `Reduced daily rest taken before: ${reducedDays.join(", ")}. Allowed up to ${MAX_REDUCED_DAILY_RESTS} between weekly rests.`,
        RULE_REFS.dailyRest,
      ),
    );
  }

  if (weeklyRest) out.push(...weeklyRestFindings(weeklyRest));

  return sortFindings(out);
}

function weeklyRestFindings(v: WeeklyRestVerdict): Finding[] {
  const out: Finding[] = [];
  if (v.missing) {
    const absentNote =
      v.ambiguousMin === 0
        ? ""
        : ` (this week includes ${formatDuration(v.ambiguousMin)} of card-not-inserted time — a rest period there cannot be verified from the card.)`;
    out.push(
      finding(
        "WEEKLY_REST_MISSING",
        "breach",
        "No qualifying weekly rest taken",
        `No continuous rest of at least 24h overlapped this week. EU rules require a weekly rest of 45h (regular) or 24h (reduced, every other week).${absentNote}`,
        RULE_REFS.weeklyRest,
      ),
    );
  } else if (v.qualifiesReduced && v.longestRest) {
    const rest = v.longestRest;
    const length = formatDuration(rest.durationMin);
    out.push(
      finding(
        "WEEKLY_REST_REDUCED",
        "info",
        `Reduced weekly rest (${length})`,
        `Longest weekly rest overlapping this week was ${length} (${formatRestTime(rest.start)} → ${formatRestTime(rest.end)}). A reduced rest is permitted every other week and must be compensated as one block before the end of the third following week (not tracked here).`,
        RULE_REFS.weeklyRest,
      ),
    );
  }
  if (v.inconclusive) {
    const gap = v.longestPossibleRest;
    const reason = gap
      ? `A ${formatDuration(gap.durationMin)} card-not-inserted gap (${formatRestTime(gap.start)} → ${formatRestTime(gap.end)}) could have contained a weekly rest; the card cannot prove it either way.`
      : "This week extends past the recorded data window, so a weekly rest may yet occur.";
    out.push(
      finding(
        "WEEKLY_REST_INCONCLUSIVE",
        "info",
        "Weekly rest could not be confirmed",
        `${reason} Verdict deferred — not counted as a breach.`,
        RULE_REFS.weeklyRest,
      ),
    );
  }
  return out;
}

// ---------------------------------------------------------------- one driver

/** Everything the weekly views derive from one driver's records, computed once per load. */
export interface DriverWeeks {
  dayStats: DayStats[];
  recordsByDate: Map<string, DailyRecord>;
  shifts: Shift[];
  shiftsByDate: Map<string, Shift>;
  /** Newest first. */
  weeks: WeekBucket[];
  /** Card-inserted rest spans of 24 h or more. */
  longRestSpans: RestSpan[];
  /** Possible-rest spans of 24 h or more. */
  longPossibleRestSpans: RestSpan[];
  cardAbsentSpans: RestSpan[];
  dataWindow: DataWindow | null;
  /** By weekStart. */
  verdicts: Map<string, WeeklyRestVerdict>;
  /** By weekStart. */
  findings: Map<string, Finding[]>;
  /** Over the findings of every week. */
  counts: FindingCounts;
}

export function analyzeDriverWeeks(
  dailyRecords: ReadonlyArray<DailyRecord> | null | undefined,
  placeRecords: ReadonlyArray<PlaceRecord> | null | undefined,
): DriverWeeks {
  const records = dailyRecords ?? [];
  const dayStats = records.map(computeDayStats);
  const recordsByDate = new Map<string, DailyRecord>();
  for (const r of records) {
    const date = r.activity_record_date.slice(0, 10);
    if (!recordsByDate.has(date)) recordsByDate.set(date, r);
  }
  const shifts = deriveShifts(placeRecords);
  const shiftsByDate = mapShiftsByDate(shifts);
  const weeks = bucketWeeks(dayStats);
  // The three span lists in one walk over the records. Only rest and
  // possible-rest spans of 24 h or more can be a week's longest rest, so only
  // those are kept: the verdicts are the same as over the whole lists.
  const [restSpans, possibleRestSpans, cardAbsentSpans] = collectSpans(records, [
    { collect: isRest, minDurationMin: REDUCED_WEEKLY_REST_MIN },
    { collect: isPossibleRest, minDurationMin: REDUCED_WEEKLY_REST_MIN },
    { collect: isCardAbsent, minDurationMin: 0 },
  ]) as [RestSpan[], RestSpan[], RestSpan[]];
  const dataWindow = findDataWindow(records);

  const byStart = new Map(weeks.map((w) => [w.weekStart, w]));
  const verdicts = new Map<string, WeeklyRestVerdict>();
  const findings = new Map<string, Finding[]>();
  const all: Finding[] = [];
  for (const week of weeks) {
    const verdict = judgeWeeklyRest(week, restSpans, possibleRestSpans, cardAbsentSpans, dataWindow);
    verdicts.set(week.weekStart, verdict);
    const prev = byStart.get(addDays(week.weekStart, -7)) ?? null;
    const weekFindings = weeklyFindings(week, prev, recordsByDate, shiftsByDate, verdict);
    findings.set(week.weekStart, weekFindings);
    all.push(...weekFindings);
  }

  return {
    dayStats,
    recordsByDate,
    shifts,
    shiftsByDate,
    weeks,
    longRestSpans: restSpans,
    longPossibleRestSpans: possibleRestSpans,
    cardAbsentSpans,
    dataWindow,
    verdicts,
    findings,
    counts: countFindings(all),
  };
}
