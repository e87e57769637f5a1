// Shifts from the card's place entries: each begin of a daily work period is
// paired with the end that follows it, and the rest between one shift's end
// and the next shift's start is measured.

import type { DriverVehicle, PlaceRecord } from "@/lib/types";
import { formatUtcClock, MS_PER_MINUTE, parseDateTime, roundHalfUp } from "./calendar";
import { REGULAR_DAILY_REST_MIN } from "./findings";

export const SHIFT_BEGIN_TYPES: ReadonlySet<number> = new Set([0, 2]);
export const SHIFT_END_TYPES: ReadonlySet<number> = new Set([1, 3]);

/**
 * The fastest a lorry is taken to cover ground over a whole shift. The two
 * odometer readings of a shift may come from different vehicles (a shift that
 * ends in another lorry), and their difference is then no distance at all.
 */
export const MAX_SHIFT_SPEED_KMH = 120;

export interface Shift {
  /** UTC date on which the shift began, YYYY-MM-DD. */
  date: string;
  startTime: string;
  /** None for an open shift, whose begin has no matching end. */
  endTime: string | null;
  startCountry: number;
  endCountry: number | null;
  /**
   * None when the odometer went backwards or ran faster than MAX_SHIFT_SPEED_KMH
   * over the shift's length, and for an open shift.
   */
  distanceKm: number | null;
  /** Minutes since the end of the shift before; none when that cannot be measured. */
  restBeforeMin: number | null;
  shortRest: boolean;
}

function openShift(begin: PlaceRecord): Shift {
  return {
    date: begin.entry_time.slice(0, 10),
    startTime: begin.entry_time,
    endTime: null,
    startCountry: begin.daily_work_period_country,
    endCountry: null,
    distanceKm: null,
    restBeforeMin: null,
    shortRest: false,
  };
}

/** The odometer difference of a shift when it can be a distance driven, else null. */
export function shiftDistance(begin: PlaceRecord, end: PlaceRecord): number | null {
  const distance = end.vehicle_odometer_value - begin.vehicle_odometer_value;
  if (distance < 0) return null;
  const start = parseDateTime(begin.entry_time);
  const stop = parseDateTime(end.entry_time);
  if (start === null || stop === null) return distance;
  const hours = Math.max(0, stop - start) / (60 * MS_PER_MINUTE);
  return distance <= MAX_SHIFT_SPEED_KMH * hours ? distance : null;
}

function closedShift(begin: PlaceRecord, end: PlaceRecord): Shift {
  return {
    ...openShift(begin),
    endTime: end.entry_time,
    endCountry: end.daily_work_period_country,
    distanceKm: shiftDistance(begin, end),
  };
}

/** Pairs the place entries into shifts, newest first. */
export function deriveShifts(places: ReadonlyArray<PlaceRecord | null | undefined> | null | undefined): Shift[] {
  const entries = (places ?? [])
    .filter((p): p is PlaceRecord => !!p && !!p.entry_time && !p.entry_time.startsWith("0001"))
    .sort((a, b) => (a.entry_time < b.entry_time ? -1 : a.entry_time > b.entry_time ? 1 : 0));

  const shifts: Shift[] = [];
  let held: PlaceRecord | null = null;
  for (const entry of entries) {
    const type = entry.entry_type_daily_work_period;
    if (SHIFT_BEGIN_TYPES.has(type)) {
      if (held) shifts.push(openShift(held));
      held = entry;
    } else if (SHIFT_END_TYPES.has(type) && held) {
      shifts.push(closedShift(held, entry));
      held = null;
    }
  }
  if (held) shifts.push(openShift(held));

  for (let i = 1; i < shifts.length; i++) {
    const before = shifts[i - 1]!;
    const shift = shifts[i]!;
    if (before.endTime === null) continue;
    const end = parseDateTime(before.endTime);
    const start = parseDateTime(shift.startTime);
    if (end === null || start === null) continue;
    const gap = roundHalfUp((start - end) / MS_PER_MINUTE);
    if (gap < 0) continue;
    shift.restBeforeMin = gap;
    shift.shortRest = gap < REGULAR_DAILY_REST_MIN;
  }
  return shifts.reverse();
}

/** The shift that began last on the date, from a newest-first list. */
export function shiftForDay(shifts: readonly Shift[], date: string): Shift | null {
  return shifts.find((s) => s.date === date) ?? null;
}

/**
 * A map from date to that day's shift, the same choice as shiftForDay:
 * the first shift met in the newest-first list wins.
 */
export function mapShiftsByDate(shifts: readonly Shift[]): Map<string, Shift> {
  const byDate = new Map<string, Shift>();
  for (const s of shifts) if (!byDate.has(s.date)) byDate.set(s.date, s);
  return byDate;
}

/** The UTC hour and minute of a date-time, HH:MM; the text unchanged when it does not parse. */
export function formatShiftTime(text: string): string {
  const ms = parseDateTime(text);
  return ms === null ? text : formatUtcClock(ms);
}

/** The vehicle used longest during the shift; none for an open shift. */
export function vehicleForShift(
  vehicles: ReadonlyArray<DriverVehicle> | null | undefined,
  start: string,
  end: string | null | undefined,
): DriverVehicle | null {
  return vehiclesForShifts(vehicles, [{ startTime: start, endTime: end }])[0] ?? null;
}

/**
 * The vehicle used longest during each shift, as vehicleForShift gives it.
 * The vehicles' times are read once for all the shifts: a card holds
 * hundreds of vehicles.
 */
export function vehiclesForShifts(
  vehicles: ReadonlyArray<DriverVehicle> | null | undefined,
  shifts: ReadonlyArray<{ startTime: string; endTime?: string | null }>,
): (DriverVehicle | null)[] {
  const uses: { vehicle: DriverVehicle; first: number; last: number }[] = [];
  for (const v of vehicles ?? []) {
    const first = parseDateTime(v.firstUse);
    const last = parseDateTime(v.lastUse);
    if (first !== null && last !== null) uses.push({ vehicle: v, first, last });
  }
  return shifts.map(({ startTime, endTime }) => {
    if (endTime === null || endTime === undefined) return null;
    const startMs = parseDateTime(startTime);
    const endMs = parseDateTime(endTime);
    if (startMs === null || endMs === null) return null;
    let best: DriverVehicle | null = null;
    let bestOverlap = 0;
    for (const u of uses) {
      const overlap = Math.min(endMs, u.last) - Math.max(startMs, u.first);
      if (overlap > bestOverlap) {
        best = u.vehicle;
        bestOverlap = overlap;
      }
    }
    return best;
  });
}
