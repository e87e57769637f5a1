// Display helpers of the driver pages. Pure, so they can be tested without a DOM.
import { addDays, type DayStats, type Finding, type FindingCounts, type Shift, type WeeklyRestVerdict } from "@/analysis";

const grouping = new Intl.NumberFormat();

/** A number with the locale's digit grouping. */
export function groupNumber(n: number): string {
  return grouping.format(n);
}

/** "12,345 km" */
export function kmText(n: number): string {
  return `${groupNumber(n)} km`;
}

/** "1 driver", "0 drivers", "2 drivers" */
export function plural(n: number, noun: string, suffix = "s"): string {
  return `${n} ${noun}${n === 1 ? "" : suffix}`;
}

/** Stored RFC 3339 text shown without conversion: "2024-03-04 08:15:00". */
export function timestampText(text: string): string {
  return text.replace("T", " ").replace("Z", "");
}

/** "51.5000, -0.1200"; "—" when both are 0. */
export function positionText(latitude: number, longitude: number): string {
  if (latitude === 0 && longitude === 0) return "—";
  return `${latitude.toFixed(4)}, ${longitude.toFixed(4)}`;
}

interface Named {
  firstNames?: string;
  surname?: string;
}

/** First names and surname, empty ones left out; "" when both are empty. */
export function personName(p: Named | null | undefined): string {
  return [p?.firstNames ?? "", p?.surname ?? ""].filter((s) => s.trim() !== "").join(" ");
}

/** The driver's display name: the person's name, or the card number. */
export function displayName(p: Named | null | undefined, cardNumber: string): string {
  return personName(p) || cardNumber;
}

/** Monday, March 4, 2024 (in the user's locale, calendar values of the date itself). */
export function formatLongDate(date: string, locale?: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(ms)) return date;
  return new Intl.DateTimeFormat(locale, {
    weekday: "long",
    month: "long",
    day: "numeric",
    year: "numeric",
    timeZone: "UTC",
  }).format(new Date(ms));
}

/** Width in percent of a mini-bar block: 960 minutes fill the track. */
export function barPercent(minutes: number): number {
  return Math.min(100, (Math.max(0, minutes) / 960) * 100);
}

/** Minutes from begin to end rounded, or null when end is empty or a time does not parse. */
export function eventDurationMin(begin: string, end: string): number | null {
  if (!end) return null;
  const a = Date.parse(begin);
  const b = Date.parse(end);
  if (Number.isNaN(a) || Number.isNaN(b)) return null;
  return Math.round((b - a) / 60_000);
}

/** Which dates of a chart of n days carry a label (indices from the oldest). */
export function chartLabelEvery(n: number): number {
  if (n <= 7) return 1;
  return Math.max(1, Math.round((n - 1) / 7));
}

/** Bottom-axis label of a chart date: the day of month (≤ 14 days) or short month and day. */
export function chartDateLabel(date: string, dayCount: number, locale?: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return date;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (Number.isNaN(ms)) return date;
  if (dayCount <= 14) return String(Number(m[3]));
  return new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", timeZone: "UTC" }).format(new Date(ms));
}

/** A band scale with equal inner and outer padding, centred in [0, width]. */
export function bandLayout(n: number, width: number, padding = 0.25): { x: (i: number) => number; bandwidth: number } {
  const step = width / Math.max(1, n - padding + padding * 2);
  const start = (width - step * (n - padding)) / 2;
  return { x: (i) => start + step * i, bandwidth: step * (1 - padding) };
}

/** Badge text of a week's findings: "Compliant", "2 breaches", "1 note". */
export function verdictBadge(c: FindingCounts): { text: string; tone: "ok" | "breach" | "note" } {
  if (c.total === 0) return { text: "Compliant", tone: "ok" };
  if (c.breach > 0) return { text: plural(c.breach, "breach", "es"), tone: "breach" };
  return { text: plural(c.total, "note"), tone: "note" };
}

/** Title of the weeks summary notice over all findings. */
export function summaryTitle(c: FindingCounts, weekCount: number): string {
  const weeks = plural(weekCount, "week");
  if (c.total === 0) return `Nothing flagged in ${weeks}`;
  let t = plural(c.breach, "breach", "es");
  if (c.warning > 0) t += `, ${plural(c.warning, "warning")}`;
  if (c.info > 0) t += `, ${c.info} info`;
  return `${t} across ${weeks}`;
}

/** Notes of a printed day row. */
export function dayNotes(stats: DayStats | null, hasBreakBreach: boolean, shift: Shift | null | undefined): string {
  const notes: string[] = [];
  if (stats?.wayOverDailyLimit) notes.push("> 10h drive");
  else if (stats?.overDailyLimit) notes.push("extension");
  if (hasBreakBreach) notes.push("break breach");
  if (shift?.shortRest) notes.push("< 11h rest before");
  return notes.join(", ");
}

/** Removes \ / : * ? " < > |, collapses white space, trims. */
export function sanitizeFileName(text: string): string {
  return text.replace(/[\\/:*?"<>|]/g, "").replace(/\s+/g, " ").trim();
}

/** Window title of the print report. */
export function printTitle(name: string, weekStart: string): string {
  const driver = name === "—" ? "driver" : sanitizeFileName(name);
  return `Tachograph weekly - ${driver} - ${weekStart} to ${addDays(weekStart, 6)}`;
}

export function severityTag(f: Finding): string {
  return `[${f.severity.toUpperCase()}]`;
}

/** Whether the weekly rest figure is flagged. */
export function weeklyRestFlagged(v: WeeklyRestVerdict | null | undefined): boolean {
  return !!v && (v.missing || v.qualifiesReduced);
}
