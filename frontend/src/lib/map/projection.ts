// The map's projection and its scale bar. A conformal conic keeps shapes and
// bearings true around the data, which for European driving is the familiar
// look of a road atlas; it is rotated to the data's middle longitude and its
// standard parallels are placed inside the data's latitudes.
import { geoConicConformal, geoDistance, type GeoProjection } from "d3-geo";

/** Half the smallest extent the view is fitted to, in degrees of latitude: a lone sample shows its surroundings. */
export const MIN_HALF_SPAN_DEG = 0.25;
/** Room kept free between the data and the edge of the drawing, in CSS pixels. */
export const FIT_MARGIN_PX = 28;
/** Shown when there is nothing to fit: central Europe. */
const DEFAULT_POSITIONS: [number, number][] = [
  [-10, 36],
  [30, 60],
];
const EARTH_RADIUS_KM = 6371;

/** A projection that shows every position inside width × height, `margin` pixels clear of each edge. */
export function fitProjection(
  positions: readonly [number, number][],
  width: number,
  height: number,
  margin: number = FIT_MARGIN_PX,
): GeoProjection {
  const pts = positions.length > 0 ? positions : DEFAULT_POSITIONS;
  let [minLon, minLat, maxLon, maxLat] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [lon, lat] of pts) {
    if (lon < minLon) minLon = lon;
    if (lon > maxLon) maxLon = lon;
    if (lat < minLat) minLat = lat;
    if (lat > maxLat) maxLat = lat;
  }
  const midLon = (minLon + maxLon) / 2;
  const midLat = (minLat + maxLat) / 2;
  const third = (maxLat - minLat) / 6;
  const parallels: [number, number] = [clampLat(minLat + third), clampLat(maxLat - third)];
  // Equal parallels on either side of the equator would make a cylinder; nudge them apart.
  if (Math.abs(parallels[0] + parallels[1]) < 1e-6) parallels[1] += 1;
  const half = MIN_HALF_SPAN_DEG;
  const lonHalf = half / Math.max(0.2, Math.cos((midLat * Math.PI) / 180));
  const padded: [number, number][] = [
    ...pts,
    [midLon - lonHalf, clampLat(midLat - half)],
    [midLon + lonHalf, clampLat(midLat + half)],
  ];
  const w = Math.max(width, 2 * margin + 1);
  const h = Math.max(height, 2 * margin + 1);
  return geoConicConformal()
    .rotate([-midLon, 0])
    .parallels(parallels)
    .fitExtent(
      [
        [margin, margin],
        [w - margin, h - margin],
      ],
      { type: "MultiPoint", coordinates: padded },
    );
}

function clampLat(lat: number): number {
  return Math.max(-80, Math.min(80, lat));
}

/** Kilometres per CSS pixel at screen point (x, y), for a view scaled by k on top of the projection. */
export function kmPerPixel(projection: GeoProjection, x: number, y: number, k: number): number {
  const a = projection.invert?.([x, y]);
  const b = projection.invert?.([x + 1, y]);
  if (!a || !b) return NaN;
  return (geoDistance(a, b) * EARTH_RADIUS_KM) / k;
}

/** The longest round distance (1, 2 or 5 × 10ⁿ km) that fits in `maxPx`, and its length in pixels. */
export function scaleBar(kmPerPx: number, maxPx: number): { km: number; px: number } | null {
  if (!(kmPerPx > 0) || !Number.isFinite(kmPerPx)) return null;
  const maxKm = kmPerPx * maxPx;
  const pow = 10 ** Math.floor(Math.log10(maxKm));
  const km = [5, 2, 1].map((m) => m * pow).find((v) => v <= maxKm) ?? pow;
  return { km, px: km / kmPerPx };
}

/** "500 km", "2 km", "0.5 km" */
export function scaleBarText(km: number): string {
  return `${km >= 1 ? km.toLocaleString("en") : String(Number(km.toPrecision(1)))} km`;
}
