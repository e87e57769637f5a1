// Border crossings as recorded by Gen2v2 vehicle units, cleaned up into
// crossing events and grouped into journeys. Pure: no React, no I/O.
import type { AuthenticationStatus, BorderCrossing } from "./types";

/** Country code of "Rest of World": the vehicle is off the unit's digital map. */
export const OFF_MAP_COUNTRY = 255;
/** Country code of "No country": nothing known yet (card insertion before a GNSS fix). */
export const NO_COUNTRY = 0;
/** Largest distance accepted as driven while off the map. */
export const MAX_OFFMAP_KM = 1000;
/** Largest distance accepted for a whole journey. */
export const MAX_JOURNEY_KM = 10000;
/** A gap longer than this between two events starts a new journey. */
export const JOURNEY_GAP_MS = 21_600_000;
/** Journeys listed on the overview. */
export const JOURNEYS_SHOWN = 25;

export interface CrossingEvent {
  kind: "crossing" | "orphan";
  at: string;
  from: number;
  to: number;
  latitude: number;
  longitude: number;
  authenticationStatus?: AuthenticationStatus;
  odometer: number;
}

export interface OffmapEvent {
  kind: "offmap";
  classification: "ferry" | "dropout";
  leftAt: string;
  rejoinedAt: string;
  from: number;
  to: number;
  fromLatitude: number;
  fromLongitude: number;
  toLatitude: number;
  toLongitude: number;
  authenticationStatus?: AuthenticationStatus;
  odometer: number;
  kmTravelled: number;
}

export type JourneyEvent = CrossingEvent | OffmapEvent;

export interface Journey {
  startAt: string;
  endAt: string;
  from: number;
  to: number;
  via: number[];
  legCount: number;
  hasOffmap: boolean;
  totalKm: number;
  durationMinutes: number;
  legs: JourneyEvent[];
}

export function eventStart(e: JourneyEvent): string {
  return e.kind === "offmap" ? e.leftAt : e.at;
}

export function eventEnd(e: JourneyEvent): string {
  return e.kind === "offmap" ? e.rejoinedAt : e.at;
}

function asEvent(kind: "crossing" | "orphan", r: BorderCrossing): CrossingEvent {
  const e: CrossingEvent = {
    kind,
    at: r.crossedAt,
    from: r.countryLeft,
    to: r.countryEntered,
    latitude: r.latitude,
    longitude: r.longitude,
    odometer: r.odometer,
  };
  if (r.authenticationStatus !== undefined) e.authenticationStatus = r.authenticationStatus;
  return e;
}

function offmapEvent(p: BorderCrossing, r: BorderCrossing): OffmapEvent {
  const from = p.countryLeft;
  const to = r.countryEntered;
  const km = r.odometer - p.odometer;
  const e: OffmapEvent = {
    kind: "offmap",
    classification: from === to ? "dropout" : "ferry",
    leftAt: p.crossedAt,
    rejoinedAt: r.crossedAt,
    from,
    to,
    fromLatitude: p.latitude,
    fromLongitude: p.longitude,
    toLatitude: r.latitude,
    toLongitude: r.longitude,
    odometer: r.odometer,
    kmTravelled: km >= 0 && km <= MAX_OFFMAP_KM ? km : 0,
  };
  if (p.authenticationStatus === "not_authenticated" || r.authenticationStatus === "not_authenticated") {
    e.authenticationStatus = "not_authenticated";
  } else if (p.authenticationStatus === "authenticated" && r.authenticationStatus === "authenticated") {
    e.authenticationStatus = "authenticated";
  }
  return e;
}

/** The records as crossing events in time order, off-map excursions paired. */
export function classifyCrossings(records: ReadonlyArray<BorderCrossing> | null | undefined): JourneyEvent[] {
  const sorted = [...(records ?? [])].sort((a, b) =>
    a.crossedAt < b.crossedAt ? -1 : a.crossedAt > b.crossedAt ? 1 : 0,
  );
  const out: JourneyEvent[] = [];
  let pending: BorderCrossing | null = null;
  for (const r of sorted) {
    const leaves = r.countryLeft === OFF_MAP_COUNTRY;
    const enters = r.countryEntered === OFF_MAP_COUNTRY;
    if (enters && !leaves) {
      if (pending) out.push(asEvent("orphan", pending));
      pending = r;
    } else if (leaves && !enters) {
      if (pending) {
        out.push(offmapEvent(pending, r));
        pending = null;
      } else {
        out.push(asEvent("orphan", r));
      }
    } else if (leaves && enters) {
      out.push(asEvent("orphan", r));
    } else {
      out.push(asEvent("crossing", r));
    }
  }
  if (pending) out.push(asEvent("orphan", pending));
  return out;
}

export function isDropout(e: JourneyEvent): boolean {
  return e.kind === "offmap" && e.classification === "dropout";
}

/** Events without country information (card insertion before a position fix). */
export function isNoInformation(e: JourneyEvent): boolean {
  return !isDropout(e) && (e.from === NO_COUNTRY || e.to === NO_COUNTRY);
}

export function countDropouts(events: readonly JourneyEvent[]): number {
  return events.filter(isDropout).length;
}

export function countNoInformation(events: readonly JourneyEvent[]): number {
  return events.filter(isNoInformation).length;
}

function instantMs(text: string): number {
  return Date.parse(text);
}

function closeJourney(legs: JourneyEvent[]): Journey {
  const first = legs[0]!;
  const last = legs[legs.length - 1]!;
  const startAt = eventStart(first);
  const endAt = eventEnd(last);
  const startOdo = first.kind === "offmap" ? Math.max(0, first.odometer - first.kmTravelled) : first.odometer;
  const km = last.odometer - startOdo;
  const route: number[] = [];
  for (const leg of legs) {
    if (route.length === 0 || route[route.length - 1] !== leg.from) route.push(leg.from);
    route.push(leg.to);
  }
  const via: number[] = [];
  for (let i = 1; i < route.length - 1; i++) {
    const c = route[i]!;
    if (c !== route[i - 1] && c !== via[via.length - 1]) via.push(c);
  }
  const span = (instantMs(endAt) - instantMs(startAt)) / 60_000;
  return {
    startAt,
    endAt,
    from: route[0]!,
    to: route[route.length - 1]!,
    via,
    legCount: legs.length,
    hasOffmap: legs.some((l) => l.kind === "offmap"),
    totalKm: km < 0 || km > MAX_JOURNEY_KM ? 0 : km,
    durationMinutes: Number.isFinite(span) ? Math.max(0, Math.round(span)) : 0,
    legs,
  };
}

/** Real crossings grouped into journeys split by gaps longer than gapMs, oldest first. */
export function groupJourneys(events: readonly JourneyEvent[], gapMs: number = JOURNEY_GAP_MS): Journey[] {
  const kept = events.filter((e) => e.kind !== "orphan" && !isDropout(e) && e.from !== NO_COUNTRY && e.to !== NO_COUNTRY);
  const out: Journey[] = [];
  let group: JourneyEvent[] = [];
  for (const e of kept) {
    if (group.length > 0) {
      const gap = instantMs(eventStart(e)) - instantMs(eventEnd(group[group.length - 1]!));
      if (gap > gapMs) {
        out.push(closeJourney(group));
        group = [];
      }
    }
    group.push(e);
  }
  if (group.length > 0) out.push(closeJourney(group));
  return out;
}

/** 0m, 45m, 1h 30m, 2h. */
export function formatJourneyDuration(minutes: number): string {
  const m = Math.max(0, Math.round(minutes));
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? `${h}h` : `${h}h ${rest}m`;
}

/** Journeys as the overview lists them: newest first, at most JOURNEYS_SHOWN. */
export function journeysShown(journeys: readonly Journey[]): Journey[] {
  return [...journeys]
    .sort((a, b) => (a.startAt < b.startAt ? 1 : a.startAt > b.startAt ? -1 : 0))
    .slice(0, JOURNEYS_SHOWN);
}
