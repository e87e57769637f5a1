// Route data: the layout's list of drivers, a driver's records, and the
// form actions that import files and wipe the store.
import { data, type ActionFunctionArgs, type LoaderFunctionArgs } from "react-router";
import { App } from "./bridge";
import { parseDate } from "@/analysis/calendar";
import { bytesToBase64, hasCardExtension } from "./format";
import { laterOnDemand, type Later } from "./later";
import type {
  BorderCrossing,
  CardEvent,
  DailyRecord,
  DriverProfile,
  DriverSummary,
  DriverVehicle,
  GnssPoint,
  ImportInfo,
  ImportResult,
  LoadTypeEntry,
  LoadUnloadOp,
  PlaceRecord,
  RecentDrivers,
  WipeStats,
} from "./types";

/** Drivers in a page of the drivers list, the first of which that list waits for. */
export const DRIVERS_PAGE = 50;

export interface RootData {
  /**
   * Every driver, asked for only when first wanted (the drivers list and
   * the sidebar, once the page is drawn), so that the thousands of them do
   * not hold back the page's own call.
   */
  drivers: Later<DriverSummary[]>;
  /** On the drivers list: its first page and how many drivers there are, read before it is drawn. */
  recent?: { total: number; drivers: DriverSummary[] };
}

/** What the driving map shows, asked for once the page is drawn (the weeks never ask). */
export interface MapData {
  gnssPoints: GnssPoint[];
  borderCrossings: BorderCrossing[];
  loadUnloadOps: LoadUnloadOp[];
}

export interface DriverData {
  cardNumber: string;
  profile: DriverProfile;
  imports: ImportInfo[];
  /** Latest first: every day, or on a day's page at least that day. */
  dailyRecords: DailyRecord[];
  /** The dates of all of the driver's days (YYYY-MM-DD), latest first. */
  dayDates: string[];
  placeRecords: PlaceRecord[];
  events: CardEvent[];
  vehicles: DriverVehicle[];
  loadTypeEntries: LoadTypeEntry[];
  map: Later<MapData>;
}

export type ImportActionResult =
  | { ok: true; result: ImportResult }
  | { ok: false; message: string };

export type WipeActionResult = { ok: true; stats: WipeStats } | { ok: false; message: string };

/** A bound call's failure as text: the application rejects with a plain string. */
export function reason(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Bound-call failures become Errors so that the error page shows their text. */
async function bound<T>(p: Promise<T>): Promise<T> {
  try {
    return await p;
  } catch (e) {
    throw e instanceof Error ? e : new Error(reason(e));
  }
}

export async function rootLoader({ request }: LoaderFunctionArgs): Promise<RootData> {
  forgetDriverData();
  const drivers = laterOnDemand(() => bound(App.ListDrivers()).then((list) => list ?? []));
  if (new URL(request.url).pathname !== "/") return { drivers };
  const recent: RecentDrivers = await bound(App.ListRecentDrivers(DRIVERS_PAGE));
  return { drivers, recent: { total: recent.total, drivers: recent.drivers ?? [] } };
}

// The driver whose pages are open: what was read for them, so that moving
// between the overview, the weeks and the days reads nothing again. Imports,
// the wipe and leaving the driver's pages forget it.
let kept: { cardNumber: string; whole: Promise<DriverData> | null; map: Later<MapData> | null } | null = null;

export function forgetDriverData(): void {
  kept = null;
}

function keptFor(cardNumber: string) {
  if (kept?.cardNumber !== cardNumber) kept = { cardNumber, whole: null, map: null };
  return kept;
}

function mapOf(cardNumber: string): Later<MapData> {
  const k = keptFor(cardNumber);
  k.map ??= laterOnDemand(() =>
    bound(Promise.all([App.GetGnssPoints(cardNumber), App.GetBorderCrossings(cardNumber), App.GetLoadUnloadOps(cardNumber)])).then(
      ([gnss, crossings, ops]) => ({ gnssPoints: gnss ?? [], borderCrossings: crossings ?? [], loadUnloadOps: ops ?? [] }),
    ),
  );
  return k.map;
}

// The application's own responses carry no status text (the router would
// otherwise fill in a generic one), so the error page's title is the code.
function cardOf({ params }: LoaderFunctionArgs): string {
  const cardNumber = params.cardNumber ?? "";
  if (cardNumber === "") {
    throw data("Missing card number", { status: 400, statusText: "" });
  }
  return cardNumber;
}

/** The date an address names, YYYY-MM-DD; anything else is no page of ours. */
function dateOf(text: string | undefined, what: string): string {
  const date = text ?? "";
  if (parseDate(date) === null) {
    throw data(`“${date}” is not a date. The address of ${what} ends in a date such as 2026-03-02.`, {
      status: 404,
      statusText: "",
    });
  }
  return date;
}

async function readPage(cardNumber: string, day: string): Promise<DriverData> {
  const page = await bound(App.GetDriverPage(cardNumber, day));
  if (page.profile === null) {
    throw data(`No driver found for card ${cardNumber}.`, { status: 404, statusText: "" });
  }
  const dailyRecords = page.dailyRecords ?? [];
  return {
    cardNumber,
    profile: page.profile,
    imports: page.imports ?? [],
    dailyRecords,
    dayDates: page.dayDates ?? dailyRecords.map((r) => r.activity_record_date),
    placeRecords: page.placeRecords ?? [],
    events: page.events ?? [],
    vehicles: page.vehicles ?? [],
    loadTypeEntries: page.loadTypeEntries ?? [],
    // Asked for by the map once the page is drawn, so as not to slow it.
    map: mapOf(cardNumber),
  };
}

/** Everything of the driver's: the overview, the weeks and the printed week. */
export async function driverLoader(args: LoaderFunctionArgs): Promise<DriverData> {
  const cardNumber = cardOf(args);
  const k = keptFor(cardNumber);
  k.whole ??= readPage(cardNumber, "");
  const whole = k.whole;
  try {
    return await whole;
  } catch (e) {
    if (kept?.whole === whole) kept.whole = null;
    throw e;
  }
}

/** One day of the driver's with the dates of the others and the place records: what a day draws. */
export async function dayLoader(args: LoaderFunctionArgs): Promise<DriverData> {
  const cardNumber = cardOf(args);
  const date = dateOf(args.params.date, "a day");
  const whole = keptFor(cardNumber).whole;
  if (whole) return driverLoader(args);
  return readPage(cardNumber, date);
}

/** The driver's records for the printed week that starts on the address's date. */
export async function printLoader(args: LoaderFunctionArgs): Promise<DriverData> {
  cardOf(args);
  dateOf(args.params.weekStart, "a printed week");
  return driverLoader(args);
}

async function readForm(request: Request): Promise<FormData | string> {
  try {
    return await request.formData();
  } catch (e) {
    return `Bad form data: ${reason(e)}`;
  }
}

export async function importAction({ request }: ActionFunctionArgs): Promise<ImportActionResult> {
  const form = await readForm(request);
  if (typeof form === "string") return { ok: false, message: form };
  const file = form.get("file");
  if (!(file instanceof File)) return { ok: false, message: "No file provided" };
  return importFile(file);
}

/** Imports one picked or dropped file: the `/import` action's checks and call. */
export async function importFile(file: File): Promise<ImportActionResult> {
  if (!hasCardExtension(file.name)) {
    return { ok: false, message: `Not a .ddd file: ${file.name}` };
  }
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const result = await App.ImportDDDFromBytes(file.name, bytesToBase64(bytes));
    forgetDriverData();
    return { ok: true, result };
  } catch (e) {
    return { ok: false, message: reason(e) };
  }
}

export async function importFromPathAction({
  request,
}: ActionFunctionArgs): Promise<ImportActionResult> {
  const form = await readForm(request);
  if (typeof form === "string") return { ok: false, message: form };
  const path = form.get("path");
  if (typeof path !== "string" || path === "") return { ok: false, message: "No path provided" };
  try {
    const result = await App.ImportDDDFromPath(path);
    forgetDriverData();
    return { ok: true, result };
  } catch (e) {
    return { ok: false, message: reason(e) };
  }
}

export async function wipeAction(): Promise<WipeActionResult> {
  try {
    const stats = await App.WipeDatabase();
    forgetDriverData();
    return { ok: true, stats };
  } catch (e) {
    return { ok: false, message: reason(e) };
  }
}
