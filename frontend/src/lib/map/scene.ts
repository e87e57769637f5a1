// The map's layers projected once into the fitted projection's pixel space.
// Panning and zooming only scale and shift these coordinates, so a view
// change never re-projects thousands of samples.
import type { GeoProjection } from "d3-geo";
import type { CrossingEvent, OffmapEvent } from "@/lib/journeys";
import type { GnssPoint, LoadUnloadOp } from "@/lib/types";
import type { LayerId, MapLayers } from "./layers";

export interface SceneTrack {
  x: Float64Array;
  y: Float64Array;
  points: GnssPoint[];
}

export type SceneItem =
  | { layer: "tracks"; x: number; y: number; point: GnssPoint }
  | { layer: "crossings"; x: number; y: number; crossing: CrossingEvent }
  | { layer: "ferries"; x: number; y: number; x2: number; y2: number; ferry: OffmapEvent }
  | { layer: "cargo"; x: number; y: number; op: LoadUnloadOp };

export interface Scene {
  tracks: SceneTrack[];
  crossings: Extract<SceneItem, { layer: "crossings" }>[];
  ferries: Extract<SceneItem, { layer: "ferries" }>[];
  cargo: Extract<SceneItem, { layer: "cargo" }>[];
}

/** A pan and zoom on top of the projection: screen = base × k + (x, y). */
export interface View {
  k: number;
  x: number;
  y: number;
}

export const IDENTITY_VIEW: View = { k: 1, x: 0, y: 0 };

export function buildScene(layers: MapLayers, projection: GeoProjection): Scene {
  const at = (lon: number, lat: number): [number, number] => projection([lon, lat]) ?? [NaN, NaN];
  const tracks = layers.tracks.map((points) => {
    const x = new Float64Array(points.length);
    const y = new Float64Array(points.length);
    points.forEach((p, i) => {
      [x[i], y[i]] = at(p.longitude, p.latitude);
    });
    return { x, y, points };
  });
  const crossings = layers.crossings.map((crossing) => {
    const [x, y] = at(crossing.longitude, crossing.latitude);
    return { layer: "crossings" as const, x, y, crossing };
  });
  const ferries = layers.ferries.map((ferry) => {
    const [x, y] = at(ferry.fromLongitude, ferry.fromLatitude);
    const [x2, y2] = at(ferry.toLongitude, ferry.toLatitude);
    return { layer: "ferries" as const, x, y, x2, y2, ferry };
  });
  const cargo = layers.cargo.map((op) => {
    const [x, y] = at(op.longitude, op.latitude);
    return { layer: "cargo" as const, x, y, op };
  });
  return { tracks, crossings, ferries, cargo };
}

/**
 * The item under the screen point (sx, sy) within `radius` pixels, nearest
 * first; markers win over the samples beneath them.
 */
export function hitTest(
  scene: Scene,
  view: View,
  visible: ReadonlySet<LayerId>,
  sx: number,
  sy: number,
  radius = 7,
): SceneItem | null {
  const bx = (sx - view.x) / view.k;
  const by = (sy - view.y) / view.k;
  const r = radius / view.k;
  let best: SceneItem | null = null;
  let bestD = r * r;
  const consider = (item: SceneItem, x: number, y: number) => {
    const d = (x - bx) ** 2 + (y - by) ** 2;
    if (d <= bestD) {
      bestD = d;
      best = item;
    }
  };
  if (visible.has("cargo")) for (const c of scene.cargo) consider(c, c.x, c.y);
  if (visible.has("crossings")) for (const c of scene.crossings) consider(c, c.x, c.y);
  if (visible.has("ferries")) {
    for (const f of scene.ferries) {
      consider(f, f.x, f.y);
      consider(f, f.x2, f.y2);
    }
  }
  if (best || !visible.has("tracks")) return best;
  for (const t of scene.tracks) {
    for (let i = 0; i < t.points.length; i++) {
      const d = (t.x[i]! - bx) ** 2 + (t.y[i]! - by) ** 2;
      if (d <= bestD) {
        bestD = d;
        best = { layer: "tracks", x: t.x[i]!, y: t.y[i]!, point: t.points[i]! };
      }
    }
  }
  return best;
}
