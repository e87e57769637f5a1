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

const ZERO_DATE = "0001-01-01";

/** Days before a card's expiry from which the drivers list warns. */
export const EXPIRY_SOON_DAYS = 30;

export type ExpiryStatus =
  | { kind: "expired" | "soon"; text: string }
  | { kind: "valid" }
  | { kind: "unknown" };

/**
 * Whether a card has expired or expires within 30 days of `today`. The card
 * is valid through the whole of its expiry date (UTC), so it has expired
 * only from the day after.
 */
export function cardExpiryStatus(expiry: string | undefined, today: string): ExpiryStatus {
  // Year 1 is the card's "no date".
  const date = expiry?.slice(0, 10);
  const days = date === ZERO_DATE ? undefined : daysUntil(date, today);
  if (days === undefined) return { kind: "unknown" };
  if (days < 0) return { kind: "expired", text: "card expired" };
  if (days <= EXPIRY_SOON_DAYS) return { kind: "soon", text: days === 0 ? "card expires today" : `card expires in ${daysText(days)}` };
  return { kind: "valid" };
}
