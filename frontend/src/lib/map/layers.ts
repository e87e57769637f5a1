// What the driving map shows for a driver, or for one day of a driver: the
// GNSS tracks, the border crossings and ferry legs of the journeys, and the
// cargo operations with a known position.
import { classifyCrossings, groupJourneys, type CrossingEvent, type OffmapEvent } from "@/lib/journeys";
import type { BorderCrossing, GnssPoint, LoadUnloadOp } from "@/lib/types";
import { splitTracks } from "./tracks";

export type LayerId = "tracks" | "crossings" | "ferries" | "cargo";

export interface MapLayers {
  tracks: GnssPoint[][];
  sampleCount: number;
  /** Crossings of the journeys that were recorded with a position. */
  crossings: CrossingEvent[];
  /** Off-map legs of the journeys (ferries) with both ends known. */
  ferries: OffmapEvent[];
  /** Cargo operations recorded with a position. */
  cargo: LoadUnloadOp[];
}

export interface MapSource {
  gnssPoints: readonly GnssPoint[];
  borderCrossings?: readonly BorderCrossing[] | null;
  loadUnloadOps?: readonly LoadUnloadOp[] | null;
}

/** Positions are stored as 0, 0 when the unit had none. */
function hasPosition(latitude: number, longitude: number): boolean {
  return (latitude !== 0 || longitude !== 0) && Number.isFinite(latitude) && Number.isFinite(longitude);
}

/**
 * The layers for all of the driver's data, or for the day `date` (YYYY-MM-DD):
 * then only what happened on that day, as the stored time texts begin with it.
 * Journeys are grouped over all crossings first, so a day keeps the legs of a
 * journey that began the day before.
 */
export function mapLayers(source: MapSource, date?: string): MapLayers {
  const onDay = (text: string) => !date || text.startsWith(date);
  const samples = source.gnssPoints.filter((p) => onDay(p.timestamp));
  const legs = groupJourneys(classifyCrossings(source.borderCrossings ?? [])).flatMap((j) => j.legs);
  const crossings = legs.filter(
    (e): e is CrossingEvent => e.kind === "crossing" && onDay(e.at) && hasPosition(e.latitude, e.longitude),
  );
  const ferries = legs.filter(
    (e): e is OffmapEvent =>
      e.kind === "offmap" &&
      (onDay(e.leftAt) || onDay(e.rejoinedAt)) &&
      hasPosition(e.fromLatitude, e.fromLongitude) &&
      hasPosition(e.toLatitude, e.toLongitude),
  );
  const cargo = (source.loadUnloadOps ?? []).filter((o) => onDay(o.operationAt) && hasPosition(o.latitude, o.longitude));
  return { tracks: splitTracks(samples), sampleCount: samples.length, crossings, ferries, cargo };
}

/** Every position the layers hold, as [longitude, latitude]: what the view is fitted to. */
export function layerPositions(layers: MapLayers): [number, number][] {
  const out: [number, number][] = [];
  for (const t of layers.tracks) for (const p of t) out.push([p.longitude, p.latitude]);
  for (const c of layers.crossings) out.push([c.longitude, c.latitude]);
  for (const f of layers.ferries) out.push([f.fromLongitude, f.fromLatitude], [f.toLongitude, f.toLatitude]);
  for (const o of layers.cargo) out.push([o.longitude, o.latitude]);
  return out;
}
