// GNSS samples as drivable tracks: time order, broken wherever the card
// recorded nothing for more than half a day (the vehicle stood, or the
// driver was on another vehicle without a GNSS unit).
import type { GnssPoint } from "@/lib/types";

/** Two consecutive samples further apart than this belong to different tracks. */
export const TRACK_GAP_MS = 12 * 3_600_000;

/** The samples in time order, split at every gap longer than `gapMs`. A lone sample is a track of one point. */
export function splitTracks(points: readonly GnssPoint[], gapMs: number = TRACK_GAP_MS): GnssPoint[][] {
  // The store gives the samples in time order; sort only what comes otherwise.
  const inOrder = points.every((p, i) => i === 0 || points[i - 1]!.timestamp <= p.timestamp);
  const sorted = inOrder ? points : [...points].sort((a, b) => (a.timestamp < b.timestamp ? -1 : a.timestamp > b.timestamp ? 1 : 0));
  const tracks: GnssPoint[][] = [];
  let current: GnssPoint[] = [];
  let lastMs = Number.NaN;
  for (const p of sorted) {
    const ms = Date.parse(p.timestamp);
    if (current.length > 0 && ms - lastMs > gapMs) {
      tracks.push(current);
      current = [];
    }
    current.push(p);
    lastMs = ms;
  }
  if (current.length > 0) tracks.push(current);
  return tracks;
}
