// Route data: the layout's list of drivers, a driver's records, and the
// form actions that import files and wipe the store.
import { data, type ActionFunctionArgs, type LoaderFunctionArgs } from "react-router";
import { App } from "./bridge";
import { bytesToBase64, hasCardExtension } from "./format";
import type {
  BorderCrossing,
  CardEvent,
  DailyRecord,
  DriverProfile,
  DriverSummary,
  DriverVehicle,
  GnssPoint,
  ImportResult,
  LoadTypeEntry,
  LoadUnloadOp,
  PlaceRecord,
  WipeStats,
} from "./types";

export interface RootData {
  drivers: DriverSummary[];
}

export interface DriverData {
  cardNumber: string;
  profile: DriverProfile;
  dailyRecords: DailyRecord[];
  placeRecords: PlaceRecord[];
  gnssPoints: GnssPoint[];
  events: CardEvent[];
  vehicles: DriverVehicle[];
  borderCrossings: BorderCrossing[];
  loadUnloadOps: LoadUnloadOp[];
  loadTypeEntries: LoadTypeEntry[];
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

export async function rootLoader(): Promise<RootData> {
  const drivers = await bound(App.ListDrivers());
  return { drivers: drivers ?? [] };
}

// The application's own responses carry no status text (the router would
// otherwise fill in a generic one), so the error page's title is the code.
export async function driverLoader({ params }: LoaderFunctionArgs): Promise<DriverData> {
  const cardNumber = params.cardNumber ?? "";
  if (cardNumber === "") {
    throw data("Missing card number", { status: 400, statusText: "" });
  }
  const [
    profile,
    dailyRecords,
    placeRecords,
    gnssPoints,
    events,
    vehicles,
    borderCrossings,
    loadUnloadOps,
    loadTypeEntries,
  ] = await bound(
    Promise.all([
      App.GetDriverProfile(cardNumber),
      App.GetDailyRecords(cardNumber),
      App.GetPlaceRecords(cardNumber),
      App.GetGnssPoints(cardNumber),
      App.GetEventsAndFaults(cardNumber),
      App.GetDriverVehicles(cardNumber),
      App.GetBorderCrossings(cardNumber),
      App.GetLoadUnloadOps(cardNumber),
      App.GetLoadTypeEntries(cardNumber),
    ]),
  );
  if (profile === null) {
    throw data(`No driver found for card ${cardNumber}.`, { status: 404, statusText: "" });
  }
  return {
    cardNumber,
    profile,
    dailyRecords: dailyRecords ?? [],
    placeRecords: placeRecords ?? [],
    gnssPoints: gnssPoints ?? [],
    events: events ?? [],
    vehicles: vehicles ?? [],
    borderCrossings: borderCrossings ?? [],
    loadUnloadOps: loadUnloadOps ?? [],
    loadTypeEntries: loadTypeEntries ?? [],
  };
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
    return { ok: true, result: await App.ImportDDDFromPath(path) };
  } catch (e) {
    return { ok: false, message: reason(e) };
  }
}

export async function wipeAction(): Promise<WipeActionResult> {
  try {
    return { ok: true, stats: await App.WipeDatabase() };
  } catch (e) {
    return { ok: false, message: reason(e) };
  }
}
