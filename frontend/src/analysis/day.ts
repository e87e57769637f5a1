// One day of a driver card: day totals, the timeline of activity segments,
// and the driving sessions with the breaks that closed them. Positions in a
// day are minutes of the UTC day, 0 being midnight and 1440 the day's end.

import type { ActivityChange, DailyRecord } from "@/lib/types";
import { roundHalfUp, two } from "./calendar";

export const MINUTES_PER_DAY = 1440;
export const DAILY_DRIVING_LIMIT_MIN = 540;
export const DAILY_DRIVING_EXTENDED_LIMIT_MIN = 600;
export const CONTINUOUS_DRIVING_MAX_MIN = 270;
export const QUALIFYING_BREAK_MIN = 45;
export const SPLIT_FIRST_MIN = 15;
export const SPLIT_SECOND_MIN = 30;

export const BREAK_RULES = {
  CONTINUOUS_DRIVING_MAX_MIN,
  QUALIFYING_BREAK_MIN,
  SPLIT_FIRST_MIN,
  SPLIT_SECOND_MIN,
} as const;

export const WORK_TYPE_REST = 0;
export const WORK_TYPE_AVAILABLE = 1;
export const WORK_TYPE_WORK = 2;
export const WORK_TYPE_DRIVING = 3;

/** The label shown for each work type. */
export const ACTIVITY_LABELS: Readonly<Record<number, string>> = {
  [WORK_TYPE_REST]: "Rest",
  [WORK_TYPE_AVAILABLE]: "Available",
  [WORK_TYPE_WORK]: "Work",
  [WORK_TYPE_DRIVING]: "Driving",
};

export interface DayStats {
  date: string;
  distanceKm: number;
  drivingMin: number;
  workMin: number;
  availableMin: number;
  restMin: number;
  overDailyLimit: boolean;
  wayOverDailyLimit: boolean;
}

export interface DayRollup {
  daysWithDriving: number;
  totalDrivingMin: number;
  totalWorkMin: number;
  totalRestMin: number;
  totalDistanceKm: number;
  daysOverLimit: number;
}

export interface ActivitySegment {
  startMin: number;
  endMin: number;
  durationMin: number;
  workType: number;
  cardPresent: boolean;
}

export interface DrivingSession {
  startMin: number;
  endMin: number;
  drivingMin: number;
  /** The closing break; for a split break both parts added. 0 when none closed it. */
  followingBreakMin: number;
  /** Present, with secondBreakMin, only when a split break closed the session. */
  firstBreakMin: number | null;
  secondBreakMin: number | null;
  breachedContinuous: boolean;
}

export interface DayDetail {
  date: string;
  segments: ActivitySegment[];
  drivingSessions: DrivingSession[];
  hasBreakBreach: boolean;
}

/**
 * The day's changes in time order: the stored list itself when it is already
 * in order (the usual case), otherwise a stably sorted copy, so changes at
 * the same minute keep their stored order. The input is never changed.
 */
export function changesInTimeOrder(list: readonly ActivityChange[] | null | undefined): readonly ActivityChange[] {
  if (!list) return [];
  for (let i = 1; i < list.length; i++) {
    if (list[i]!.minutes < list[i - 1]!.minutes) return [...list].sort((a, b) => a.minutes - b.minutes);
  }
  return list;
}

/** The minute at which the i-th change of a time-ordered list ends: the next change's, or the day's end. */
function endOf(sorted: readonly ActivityChange[], i: number): number {
  return i + 1 < sorted.length ? sorted[i + 1]!.minutes : MINUTES_PER_DAY;
}

function dayOf(record: DailyRecord): string {
  return record.activity_record_date.slice(0, 10);
}

export function computeDayStats(record: DailyRecord): DayStats {
  let drivingMin = 0;
  let workMin = 0;
  let availableMin = 0;
  let restMin = 0;
  const sorted = changesInTimeOrder(record.activity_change_info);
  for (let i = 0; i < sorted.length; i++) {
    const change = sorted[i]!;
    if (!change.card_present) continue;
    const length = Math.max(0, endOf(sorted, i) - change.minutes);
    switch (change.work_type) {
      case WORK_TYPE_DRIVING:
        drivingMin += length;
        break;
      case WORK_TYPE_WORK:
        workMin += length;
        break;
      case WORK_TYPE_AVAILABLE:
        availableMin += length;
        break;
      default:
        restMin += length;
    }
  }
  return {
    date: dayOf(record),
    distanceKm: record.activity_day_distance,
    drivingMin,
    workMin,
    availableMin,
    restMin,
    overDailyLimit: drivingMin > DAILY_DRIVING_LIMIT_MIN,
    wayOverDailyLimit: drivingMin > DAILY_DRIVING_EXTENDED_LIMIT_MIN,
  };
}

export function rollupDays(days: readonly DayStats[]): DayRollup {
  const r: DayRollup = {
    daysWithDriving: 0,
    totalDrivingMin: 0,
    totalWorkMin: 0,
    totalRestMin: 0,
    totalDistanceKm: 0,
    daysOverLimit: 0,
  };
  for (const d of days) {
    if (d.drivingMin > 0) r.daysWithDriving++;
    r.totalDrivingMin += d.drivingMin;
    r.totalWorkMin += d.workMin;
    r.totalRestMin += d.restMin;
    r.totalDistanceKm += d.distanceKm;
    if (d.overDailyLimit) r.daysOverLimit++;
  }
  return r;
}

export function computeDayDetail(record: DailyRecord): DayDetail {
  const segments: ActivitySegment[] = [];
  const sorted = changesInTimeOrder(record.activity_change_info);
  for (let i = 0; i < sorted.length; i++) {
    const change = sorted[i]!;
    const end = endOf(sorted, i);
    const length = end - change.minutes;
    if (length <= 0) continue;
    segments.push({
      startMin: change.minutes,
      endMin: end,
      durationMin: length,
      workType: change.work_type,
      cardPresent: change.card_present,
    });
  }
  const drivingSessions = drivingSessionsOf(segments);
  return {
    date: dayOf(record),
    segments,
    drivingSessions,
    hasBreakBreach: drivingSessions.some((s) => s.breachedContinuous),
  };
}

/**
 * Whether the day holds a breach of continuous driving: the day detail's
 * hasBreakBreach, by the same walk, without building its segments and
 * sessions (a driver's weeks ask it of every day).
 */
export function hasBreakBreach(record: DailyRecord): boolean {
  const sorted = changesInTimeOrder(record.activity_change_info);
  let open = false;
  let drivingMin = 0;
  let pendingBreak = 0;
  let firstPart: number | null = null;
  for (let i = 0; i < sorted.length; i++) {
    const change = sorted[i]!;
    const length = endOf(sorted, i) - change.minutes;
    if (length <= 0) continue;
    if (change.card_present && change.work_type === WORK_TYPE_REST) {
      pendingBreak += length;
      continue;
    }
    // As settleBreak: the run of rest closes the session, starts a split, or is dropped.
    if (pendingBreak > 0 && open) {
      if (pendingBreak >= QUALIFYING_BREAK_MIN) open = false;
      else if (firstPart === null) {
        if (pendingBreak >= SPLIT_FIRST_MIN) firstPart = pendingBreak;
      } else if (pendingBreak >= SPLIT_SECOND_MIN) open = false;
      if (!open) firstPart = null;
    }
    pendingBreak = 0;
    if (change.card_present && change.work_type === WORK_TYPE_DRIVING) {
      if (!open) {
        open = true;
        drivingMin = 0;
      }
      drivingMin += length;
      if (drivingMin > CONTINUOUS_DRIVING_MAX_MIN) return true;
    }
  }
  return false;
}

/** State of the walk that cuts a day's driving into sessions. */
interface SessionWalk {
  sessions: DrivingSession[];
  open: DrivingSession | null;
  /** Length of the current run of card-inserted rest. */
  pendingBreak: number;
  /** First part of a split break, remembered until the session closes. */
  firstPart: number | null;
}

/**
 * Cuts the day's driving into sessions, each closed by a qualifying break:
 * one card-inserted rest of 45 minutes or more, or a split of 15+ followed
 * later by 30+. A break is a run of consecutive card-inserted rest segments;
 * any other segment, one without the card included, ends the run.
 */
function drivingSessionsOf(segments: readonly ActivitySegment[]): DrivingSession[] {
  const walk: SessionWalk = { sessions: [], open: null, pendingBreak: 0, firstPart: null };
  for (const seg of segments) {
    if (seg.cardPresent && seg.workType === WORK_TYPE_REST) {
      walk.pendingBreak += seg.durationMin;
      continue;
    }
    settleBreak(walk);
    if (seg.cardPresent && seg.workType === WORK_TYPE_DRIVING) addDriving(walk, seg);
  }
  settleBreak(walk);
  if (walk.open !== null) walk.sessions.push(walk.open);
  return walk.sessions;
}

function addDriving(walk: SessionWalk, seg: ActivitySegment): void {
  const session = (walk.open ??= {
    startMin: seg.startMin,
    endMin: seg.endMin,
    drivingMin: 0,
    followingBreakMin: 0,
    firstBreakMin: null,
    secondBreakMin: null,
    breachedContinuous: false,
  });
  session.drivingMin += seg.durationMin;
  session.endMin = seg.endMin;
  if (session.drivingMin > CONTINUOUS_DRIVING_MAX_MIN) session.breachedContinuous = true;
}

/** Ends the current run of rest: it closes the open session, starts a split, or is dropped. */
function settleBreak(walk: SessionWalk): void {
  const session = walk.open;
  const pending = walk.pendingBreak;
  walk.pendingBreak = 0;
  if (pending === 0 || session === null) return;
  if (pending >= QUALIFYING_BREAK_MIN) {
    session.followingBreakMin = pending;
    closeSession(walk, session);
  } else if (walk.firstPart === null) {
    if (pending >= SPLIT_FIRST_MIN) walk.firstPart = pending;
  } else if (pending >= SPLIT_SECOND_MIN) {
    session.firstBreakMin = walk.firstPart;
    session.secondBreakMin = pending;
    session.followingBreakMin = walk.firstPart + pending;
    closeSession(walk, session);
  }
}

function closeSession(walk: SessionWalk, session: DrivingSession): void {
  walk.sessions.push(session);
  walk.open = null;
  walk.firstPart = null;
}

/** Minutes as text: 0h, 45m, 1h, 2h 5m, 56h 30m. */
export function formatDuration(minutes: number): string {
  if (minutes <= 0) return "0h";
  const h = Math.floor(minutes / 60);
  const r = minutes % 60;
  if (h === 0) return `${r}m`;
  if (r === 0) return `${h}h`;
  return `${h}h ${r}m`;
}

/** A minute of the day as HH:MM, rounded and clamped to 00:00..24:00. */
export function formatClock(minute: number): string {
  const m = Math.min(MINUTES_PER_DAY, Math.max(0, roundHalfUp(minute)));
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}
