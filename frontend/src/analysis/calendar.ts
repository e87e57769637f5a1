// UTC calendar arithmetic. Nothing here reads the machine's time zone: dates
// are counted as days since 1970-01-01 and instants as milliseconds since
// 1970-01-01T00:00:00Z, both with proleptic Gregorian rules, so that year 1
// (the card's zero time) is handled like any other year.

export const MS_PER_MINUTE = 60_000;
export const MS_PER_DAY = 86_400_000;

/** Rounds to the nearest whole number, halves upward. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5) + 0; // + 0 turns -0 into 0
}

function isLeapYear(y: number): boolean {
  return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
}

function daysInMonth(y: number, m: number): number {
  if (m === 2) return isLeapYear(y) ? 29 : 28;
  return m === 4 || m === 6 || m === 9 || m === 11 ? 30 : 31;
}

/** Days since 1970-01-01 of a valid civil date. */
function daysFromCivil(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) + day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function civilFromDays(days: number): [number, number, number] {
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return [year, month, day];
}

function validCivil(y: number, m: number, d: number): boolean {
  return m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

/** The value of the decimal digits text[from..to), or -1 when one is not a digit. */
function digits(text: string, from: number, to: number): number {
  let n = 0;
  for (let i = from; i < to; i++) {
    const d = text.charCodeAt(i) - 48;
    if (d < 0 || d > 9) return -1;
    n = n * 10 + d;
  }
  return n;
}

/** Days since 1970-01-01 of a date YYYY-MM-DD, or null when it is not a valid date. */
export function parseDate(text: string): number | null {
  // Read by hand: dates are parsed for every record and week, and this is hot.
  if (text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return null;
  const y = digits(text, 0, 4);
  const m = digits(text, 5, 7);
  const d = digits(text, 8, 10);
  if (y < 0 || m < 0 || d < 0) return null;
  return validCivil(y, m, d) ? daysFromCivil(y, m, d) : null;
}

/** Midnight UTC of a date YYYY-MM-DD in milliseconds, or null. */
export function dateToMs(text: string): number | null {
  const days = parseDate(text);
  return days === null ? null : days * MS_PER_DAY;
}

/** The date YYYY-MM-DD of a day number. */
export function formatDate(days: number): string {
  const [y, m, d] = civilFromDays(days);
  return `${String(y).padStart(4, "0")}-${two(m)}-${two(d)}`;
}

/** Weekday of a day number: Sunday 0 … Saturday 6. */
/** The date n days later (earlier for negative n); a text that is not a date comes back unchanged. */
export function addDays(date: string, n: number): string {
  const days = parseDate(date);
  return days === null ? date : formatDate(days + n);
}

export function weekdayOf(days: number): number {
  return (((days + 4) % 7) + 7) % 7; // 1970-01-01 was a Thursday
}

const DATE_TIME_RE =
  /^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?([Zz]|[+-]\d{2}:?\d{2})?)?$/;

/**
 * Milliseconds since the epoch of an RFC 3339 date-time, or null when the
 * text is not one. A bare date is its midnight; a time without an offset is
 * taken as UTC, the only zone the store writes.
 */
export function parseDateTime(text: string): number | null {
  const m = DATE_TIME_RE.exec(text);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  const d = Number(m[3]);
  if (!validCivil(y, mo, d)) return null;
  const h = m[4] === undefined ? 0 : Number(m[4]);
  const mi = m[5] === undefined ? 0 : Number(m[5]);
  const s = m[6] === undefined ? 0 : Number(m[6]);
  if (h > 23 || mi > 59 || s > 59) return null;
  const ms = m[7] === undefined ? 0 : Number(m[7].slice(0, 3).padEnd(3, "0"));
  let offsetMin = 0;
  const zone = m[8];
  if (zone !== undefined && zone !== "Z" && zone !== "z") {
    const digits = zone.replace(":", "");
    const oh = Number(digits.slice(1, 3));
    const om = Number(digits.slice(3, 5));
    if (oh > 23 || om > 59) return null;
    offsetMin = (zone[0] === "-" ? -1 : 1) * (oh * 60 + om);
  }
  return daysFromCivil(y, mo, d) * MS_PER_DAY + ((h * 60 + mi - offsetMin) * 60 + s) * 1000 + ms;
}

// Instants of whole minutes in years 0000..9999 are written from a table of
// clock texts and the last date written: span lists write thousands of them
// in time order, many on the same day.
const FAST_FROM_MS = -62167219200000; // 0000-01-01T00:00:00Z
const FAST_TO_MS = 253402300800000; // 10000-01-01T00:00:00Z
let clockTexts: string[] | null = null;
let lastDay = Number.NaN;
let lastDayText = "";

/** An instant as ISO 8601 UTC text with milliseconds (2024-03-02T20:00:00.000Z). */
export function formatInstant(ms: number): string {
  if (ms % MS_PER_MINUTE !== 0 || ms < FAST_FROM_MS || ms >= FAST_TO_MS) {
    return new Date(ms).toISOString(); // always UTC, whatever the machine's zone
  }
  const days = Math.floor(ms / MS_PER_DAY);
  if (days !== lastDay) {
    lastDay = days;
    lastDayText = formatDate(days);
  }
  clockTexts ??= Array.from({ length: 1440 }, (_, m) => `${two(Math.floor(m / 60))}:${two(m % 60)}`);
  return `${lastDayText}T${clockTexts[(ms - days * MS_PER_DAY) / MS_PER_MINUTE]}:00.000Z`;
}

/** Hour and minute of the UTC day of an instant, HH:MM. */
export function formatUtcClock(ms: number): string {
  const rest = ms - Math.floor(ms / MS_PER_DAY) * MS_PER_DAY;
  return `${two(Math.floor(rest / 3_600_000))}:${two(Math.floor((rest % 3_600_000) / MS_PER_MINUTE))}`;
}

export function two(n: number): string {
  return String(n).padStart(2, "0");
}
