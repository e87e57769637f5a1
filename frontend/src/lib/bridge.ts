// The page's way to the application. In the desktop window a script injected
// before the page defines window.kestrova; under `kestrova serve` the page
// talks HTTP to the same origin (POST /api/<Method>, events by EventSource).
import type {
  CardEvent,
  BorderCrossing,
  DailyRecord,
  DriverPage,
  DriverProfile,
  DriverSummary,
  DriverVehicle,
  GnssPoint,
  ImportInfo,
  ImportResult,
  List,
  LoadTypeEntry,
  LoadUnloadOp,
  PlaceRecord,
  RecentDrivers,
  WipeStats,
} from "./types";

interface WindowBridge {
  transport: string;
  call(method: string, args: unknown[]): Promise<unknown>;
  on(event: string, fn: (...args: unknown[]) => void): () => void;
}

/** The first call, started by index.html before this code was read. */
interface EarlyCall {
  method: string;
  /** The arguments as sent: a JSON array. */
  body: string;
  response: Promise<Response>;
}

declare global {
  interface Window {
    kestrova?: WindowBridge;
    __kestrovaEarly?: EarlyCall;
  }
}

/**
 * The answer of the call index.html started, when the page's first call is
 * that same one. The first call takes it or lets it go, so that no later
 * call gets an answer from before it was made.
 */
function takeEarly(method: string, body: string): Promise<Response> | undefined {
  const early = typeof window === "undefined" ? undefined : window.__kestrovaEarly;
  if (!early) return undefined;
  window.__kestrovaEarly = undefined;
  return early.method === method && early.body === body ? early.response : undefined;
}

function windowBridge(): WindowBridge | undefined {
  const k = typeof window === "undefined" ? undefined : window.kestrova;
  return k && k.transport === "webkit" ? k : undefined;
}

/** Calls a bound method; a failure rejects with the application's error text (a string). */
export async function call<T>(method: string, ...args: unknown[]): Promise<T> {
  const k = windowBridge();
  if (k) return (await k.call(method, args)) as T;
  const body = JSON.stringify(args);
  let res: Response;
  try {
    res = await (takeEarly(method, body) ??
      fetch("/api/" + method, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body,
        credentials: "same-origin",
      }));
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  const text = await res.text();
  // A method that failed answers with its error text, marked by a header.
  if (!res.ok || res.headers.get("X-Kestrova-Error") !== null) throw text;
  return (text === "" ? null : JSON.parse(text)) as T;
}

type Listener = (...args: unknown[]) => void;
const listeners = new Map<string, Set<Listener>>();
let source: EventSource | null = null;

function ensureSource(): void {
  if (source || typeof EventSource === "undefined") return;
  source = new EventSource("/api/events");
  source.onmessage = (ev: MessageEvent<string>) => {
    let msg: { name?: unknown; args?: unknown };
    try {
      msg = JSON.parse(ev.data) as typeof msg;
    } catch {
      return;
    }
    if (typeof msg.name !== "string") return;
    const args = Array.isArray(msg.args) ? msg.args : [];
    for (const fn of [...(listeners.get(msg.name) ?? [])]) fn(...args);
  };
}

/** Subscribes to an application event; returns the function that unsubscribes. */
export function EventsOn(name: string, fn: Listener): () => void {
  const k = windowBridge();
  if (k) return k.on(name, fn);
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(fn);
  ensureSource();
  return () => {
    set.delete(fn);
  };
}

/** The bound object `App`, one function per bound method. */
export const App = {
  PendingFileOpens: () => call<List<string>>("PendingFileOpens"),
  AppVersion: () => call<string>("AppVersion"),
  PrintWindow: () => call<null>("PrintWindow"),
  CheckForUpdates: () => call<null>("CheckForUpdates"),
  ImportDDDFromPath: (path: string) => call<ImportResult>("ImportDDDFromPath", path),
  ImportDDDFromBytes: (name: string, data: string) =>
    call<ImportResult>("ImportDDDFromBytes", name, data),
  ListImports: (cardNumber: string) => call<List<ImportInfo>>("ListImports", cardNumber),
  DeleteImport: (id: number) => call<boolean>("DeleteImport", id),
  ListDrivers: () => call<List<DriverSummary>>("ListDrivers"),
  ListRecentDrivers: (limit: number) => call<RecentDrivers>("ListRecentDrivers", limit),
  GetDriverProfile: (cardNumber: string) =>
    call<DriverProfile | null>("GetDriverProfile", cardNumber),
  GetDailyRecords: (cardNumber: string) => call<List<DailyRecord>>("GetDailyRecords", cardNumber),
  GetPlaceRecords: (cardNumber: string) => call<List<PlaceRecord>>("GetPlaceRecords", cardNumber),
  GetGnssPoints: (cardNumber: string) => call<List<GnssPoint>>("GetGnssPoints", cardNumber),
  GetEventsAndFaults: (cardNumber: string) =>
    call<List<CardEvent>>("GetEventsAndFaults", cardNumber),
  GetDriverVehicles: (cardNumber: string) =>
    call<List<DriverVehicle>>("GetDriverVehicles", cardNumber),
  GetBorderCrossings: (cardNumber: string) =>
    call<List<BorderCrossing>>("GetBorderCrossings", cardNumber),
  GetLoadUnloadOps: (cardNumber: string) =>
    call<List<LoadUnloadOp>>("GetLoadUnloadOps", cardNumber),
  GetLoadTypeEntries: (cardNumber: string) =>
    call<List<LoadTypeEntry>>("GetLoadTypeEntries", cardNumber),
  GetDriverPage: (cardNumber: string, day: string) => call<DriverPage>("GetDriverPage", cardNumber, day),
  WipeDatabase: () => call<WipeStats>("WipeDatabase"),
};

/** Prints the page: the window prints through its own dialog; a browser prints itself. */
export async function printPage(): Promise<void> {
  if (windowBridge()) {
    await App.PrintWindow();
  } else {
    window.print();
  }
}
