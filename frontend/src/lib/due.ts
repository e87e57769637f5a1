// Download deadlines as the pages show them. The store gives each driver's
// next due date (28 days after the last download); days are whole UTC
// calendar days, so "due in 0 days" is the due date itself and the day after
// it is "overdue 1 day".

/** Days before the due date from which a badge warns. */
export const DUE_SOON_DAYS = 7;

const DAY_MS = 86_400_000;

/** Today's date in UTC, YYYY-MM-DD. */
export function todayUTC(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

function dayNumber(date: string): number | undefined {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return undefined;
  const ms = Date.parse(`${date}T00:00:00Z`);
  return Number.isNaN(ms) ? undefined : Math.round(ms / DAY_MS);
}

/** Whole days from `today` to `nextDue` (both YYYY-MM-DD): negative once overdue. */
export function daysUntil(nextDue: string | undefined, today: string): number | undefined {
  const due = nextDue === undefined ? undefined : dayNumber(nextDue);
  const now = dayNumber(today);
  return due === undefined || now === undefined ? undefined : due - now;
}

export type DueStatus =
  | { kind: "overdue" | "soon"; days: number; text: string }
  | { kind: "later"; days: number }
  | { kind: "unknown" };

function daysText(n: number): string {
  return `${n} day${n === 1 ? "" : "s"}`;
}

/** How close the next download is: overdue, due within 7 days, later, or unknown. */
export function dueStatus(nextDue: string | undefined, today: string): DueStatus {
  const days = daysUntil(nextDue, today);
  if (days === undefined) return { kind: "unknown" };
  if (days < 0) return { kind: "overdue", days, text: `overdue ${daysText(-days)}` };
  if (days <= DUE_SOON_DAYS) return { kind: "soon", days, text: `due in ${daysText(days)}` };
  return { kind: "later", days };
}

export type DueSort = "none" | "asc" | "desc";

/** The next sort when the "Next due" header is clicked: store order → soonest first → latest first → store order. */
export function nextDueSort(s: DueSort): DueSort {
  return s === "none" ? "asc" : s === "asc" ? "desc" : "none";
}

/**
 * The drivers sorted by next due date (ties by card number); drivers without
 * a date stay at the end either way. "none" keeps the given order.
 */
export function sortByNextDue<T extends { cardNumber: string; nextDue?: string }>(drivers: T[], sort: DueSort): T[] {
  if (sort === "none") return drivers;
  const dir = sort === "asc" ? 1 : -1;
  return [...drivers].sort((a, b) => {
    if (!a.nextDue || !b.nextDue) return (a.nextDue ? 0 : 1) - (b.nextDue ? 0 : 1);
    if (a.nextDue !== b.nextDue) return a.nextDue < b.nextDue ? -dir : dir;
    return a.cardNumber < b.cardNumber ? -1 : a.cardNumber > b.cardNumber ? 1 : 0;
  });
}
