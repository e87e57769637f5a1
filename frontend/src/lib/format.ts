// Text forms shared by every page: names, numbers, dates and times, and the
// wording of counts, verdicts and notes. Pure, so they are tested without a DOM.
import type { DayStats, Finding, FindingCounts, Shift, WeeklyRestVerdict } from "@/analysis";
import { addDays } from "@/analysis/calendar";

// ---- names ----

export interface NamedDriver {
  cardNumber: string;
  firstNames?: string;
  surname?: string;
}

/** First names and surname, empty ones left out; "" when both are empty. */
export function personName(d: { firstNames?: string; surname?: string } | null | undefined): string {
  return [d?.firstNames, d?.surname]
    .map((s) => (s ?? "").trim())
    .filter((s) => s !== "")
    .join(" ");
}

/** The driver's display name: the person's name, or the card number when there is none. */
export function driverDisplayName(d: NamedDriver): string {
  return personName(d) || d.cardNumber;
}

// ---- numbers ----

const grouping = new Intl.NumberFormat();

/** A count or distance with the locale's digit grouping. */
export function formatNumber(n: number): string {
  return grouping.format(n);
}

/** "12,345 km" */
export function formatKm(n: number): string {
  return `${formatNumber(n)} km`;
}

/** "1 driver", "0 drivers", "2 breaches"; the count with the locale's digit grouping. */
export function plural(count: number, noun: string, suffix = "s"): string {
  return `${formatNumber(count)} ${noun}${count === 1 ? "" : suffix}`;
}

/** "51.5000, -0.1200"; "—" when both are 0 (no position recorded). */
export function formatPosition(latitude: number, longitude: number): string {
  if (latitude === 0 && longitude === 0) return "—";
  return `${latitude.toFixed(4)}, ${longitude.toFixed(4)}`;
}

// ---- dates and times ----

/** A stored RFC 3339 time stamp shown without conversion: "2024-03-01 06:30:00". */
export function formatTimestamp(ts: string): string {
  return ts.replace("T", " ").replace("Z", "");
}

/** A time as shown where no column heading names its zone: every time the page shows is UTC. */
export function withUTC(time: string): string {
  return `${time} UTC`;
}

/** A stored date or time stamp shown as its date, YYYY-MM-DD; other text unchanged. */
export function formatDate(text: string): string {
  return /^\d{4}-\d{2}-\d{2}(?:$|T)/.test(text) ? text.slice(0, 10) : text;
}

function parseDate(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(ms) ? null : ms;
}

// Date formatters are slow to make and are asked for on every render: one
// of each kind per locale is kept.
const dateFormatters = new Map<string, Intl.DateTimeFormat>();

function dateFormatter(kind: string, locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${kind} ${locale ?? ""}`;
  let f = dateFormatters.get(key);
  if (!f) dateFormatters.set(key, (f = new Intl.DateTimeFormat(locale, options)));
  return f;
}

/** Monday, March 4, 2024 (in the user's locale, calendar values of the date itself). */
export function formatLongDate(date: string, locale?: string): string {
  const ms = parseDate(date);
  if (ms === null) return date;
  return dateFormatter("long", locale, {
    weekday: "long",
    month: "long",
    day: "numeric",
    year: "numeric",
    timeZone: "UTC",
  }).format(new Date(ms));
}

/** Minutes from begin to end rounded, or null when end is empty or a time does not parse. */
export function eventDurationMin(begin: string, end: string): number | null {
  if (!end) return null;
  const a = Date.parse(begin);
  const b = Date.parse(end);
  if (Number.isNaN(a) || Number.isNaN(b)) return null;
  return Math.round((b - a) / 60_000);
}

// ---- bars and chart ----

/** Width in percent of a mini-bar block: 960 minutes fill the track. */
export function barPercent(minutes: number): number {
  return Math.min(100, (Math.max(0, minutes) / 960) * 100);
}

/** Which dates of a chart of n days carry a label (every k-th from the oldest). */
export function chartLabelEvery(n: number): number {
  if (n <= 7) return 1;
  return Math.max(1, Math.round((n - 1) / 7));
}

/** Bottom-axis label of a chart date: the day of month (≤ 14 days) or short month and day. */
export function chartDateLabel(date: string, dayCount: number, locale?: string): string {
  const ms = parseDate(date);
  if (ms === null) return date;
  if (dayCount <= 14) return String(new Date(ms).getUTCDate());
  return dateFormatter("chart", locale, { month: "short", day: "numeric", timeZone: "UTC" }).format(new Date(ms));
}

// ---- weeks and the print report ----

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
  if (c.info > 0) t += `, ${formatNumber(c.info)} info`;
  return `${t} across ${weeks}`;
}

/** Whether the weekly rest figure is flagged. */
export function weeklyRestFlagged(v: WeeklyRestVerdict | null | undefined): boolean {
  return !!v && (v.missing || v.qualifiesReduced);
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

// ---- import ----

/** The last part of a path after "/" or "\\", or the whole path if that part is empty. */
export function baseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const tail = path.slice(i + 1);
  return tail === "" ? path : tail;
}

/** The description of an import notification: the file name and the non-zero counts. */
export function importSummary(r: { filename: string; counts?: Record<string, number> | null }): string {
  const parts = Object.entries(r.counts ?? {})
    .filter(([, n]) => n > 0)
    .map(([k, n]) => `${n} ${k.replaceAll("_", " ")}`);
  return parts.length > 0 ? `${r.filename} — ${parts.join(" · ")}` : r.filename;
}

const CHUNK = 32768;

/** Standard Base64 (with padding) of the bytes, built chunk by chunk. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Extensions download tools give driver-card files. */
export const CARD_EXTENSIONS = [".ddd", ".tgd", ".c1b"];

/** Whether the name ends with a card file's extension, in any letter case. */
export function hasCardExtension(name: string): boolean {
  const lower = name.toLowerCase();
  return CARD_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

/** Whether the drop zone takes a file: a card file's extension, or a generic binary type. */
export function acceptsFile(f: { name: string; type: string }): boolean {
  return hasCardExtension(f.name) || f.type === "application/octet-stream";
}

/** Whether a name is a card file's: a card file's extension, or a driver card's "C_" at its start. */
export function isCardFileName(name: string): boolean {
  return hasCardExtension(name) || name.toUpperCase().startsWith("C_");
}

/** Files a dropped folder brings along that are never candidates. */
export function isIgnoredFile(name: string): boolean {
  return name === ".DS_Store" || name === "Thumbs.db";
}
