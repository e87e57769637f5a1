// The daily activity chart's axes: one slot per calendar day, so that a day
// without a record leaves a gap instead of pulling its neighbours together,
// and an hour scale tall enough for the longest day.
import { addDays, parseDate } from "@/analysis/calendar";

/** One slot of the chart: a calendar day and its figures, if it has a record. */
export interface ChartSlot<T> {
  date: string;
  day?: T;
}

/**
 * Every calendar day from the oldest to the newest of `days` (given in any
 * order), oldest first, each with its record where there is one. Records
 * whose date is not a date are left out; of two records of one date the
 * first is kept.
 */
export function calendarSlots<T extends { date: string }>(days: readonly T[]): ChartSlot<T>[] {
  const byDate = new Map<string, T>();
  let first: number | null = null;
  let last: number | null = null;
  for (const d of days) {
    const n = parseDate(d.date);
    if (n === null) continue;
    if (!byDate.has(d.date)) byDate.set(d.date, d);
    if (first === null || n < first) first = n;
    if (last === null || n > last) last = n;
  }
  if (first === null || last === null) return [];
  const oldest = [...byDate.keys()].find((date) => parseDate(date) === first)!;
  const slots: ChartSlot<T>[] = [];
  for (let i = 0; i <= last - first; i++) {
    const date = addDays(oldest, i);
    slots.push({ date, day: byDate.get(date) });
  }
  return slots;
}

/** The hours the chart shows at least: a normal day's driving and work fit with room above. */
const LEAST_HOURS = 16;

/**
 * The top of the hour scale and its ticks for days whose longest total is
 * `maxHours`: 16 h in steps of 4 while every day fits, else up to the next
 * multiple of 6 (a 24-hour day reaches the top, nothing is cut off).
 */
export function hourScale(maxHours: number): { top: number; ticks: number[] } {
  const step = maxHours <= LEAST_HOURS ? 4 : 6;
  const top = Math.max(LEAST_HOURS, Math.ceil(maxHours / step) * step);
  const ticks: number[] = [];
  for (let t = 0; t <= top; t += step) ticks.push(t);
  return { top, ticks };
}
