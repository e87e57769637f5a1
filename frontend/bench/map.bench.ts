// What the driving map does when a driver's overview opens with five years of
// GNSS samples: split them into tracks, fit the projection, project every
// sample and marker, and paint one frame (every sample on screen). The
// canvas is a recording stand-in, so this times our own work per frame, not
// the browser's rasteriser. Budget: under 100 ms.

import { bench, describe } from "vitest";
import { drawMap, type Ctx } from "../src/lib/map/draw";
import { layerPositions, mapLayers, type LayerId } from "../src/lib/map/layers";
import { MAP_COLOURS } from "../src/lib/map/palette";
import { fitProjection } from "../src/lib/map/projection";
import { buildScene, IDENTITY_VIEW } from "../src/lib/map/scene";
import { syntheticGnss } from "./synthetic-driver";

const gnss = syntheticGnss("2020-01-01", 1826);
let calls = 0;
const count = () => {
  calls++;
};
const ctx = {
  setTransform: count,
  fillRect: count,
  beginPath: count,
  moveTo: count,
  lineTo: count,
  arc: count,
  rect: count,
  closePath: count,
  fill: count,
  stroke: count,
  setLineDash: count,
  fillText: count,
  measureText: () => ({ width: 40 }),
} as unknown as Ctx;
const visible = new Set<LayerId>(["tracks", "crossings", "ferries", "cargo"]);

function openMap(): number {
  calls = 0;
  const layers = mapLayers(gnss);
  const projection = fitProjection(layerPositions(layers), 1100, 440);
  const scene = buildScene(layers, projection);
  drawMap(ctx, scene, { width: 1100, height: 440, dpr: 2, view: IDENTITY_VIEW, visible, palette: MAP_COLOURS });
  return layers.tracks.length;
}

console.log(`driving map input: ${gnss.gnssPoints.length} GNSS samples in ${openMap()} tracks, ${calls} canvas calls per frame`);

describe("driving map", () => {
  bench(
    `five years (${gnss.gnssPoints.length} samples): tracks, fit, projection and one frame`,
    () => {
      openMap();
    },
    { time: 3000, warmupTime: 1000, warmupIterations: 5 },
  );
});
