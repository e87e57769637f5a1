import { geoMercator } from "d3-geo";
import { describe, expect, it } from "vitest";
import type { BorderCrossing, GnssPoint, LoadUnloadOp } from "@/lib/types";
import { layerPositions, mapLayers, type LayerId } from "./layers";
import { buildScene, hitTest } from "./scene";

const sample = (timestamp: string, longitude = 10, latitude = 50): GnssPoint => ({ timestamp, latitude, longitude, odometer: 1000 });
const crossing = (crossedAt: string, countryLeft: number, countryEntered: number, longitude = 12, latitude = 51): BorderCrossing => ({
  crossedAt,
  countryLeft,
  countryEntered,
  latitude,
  longitude,
  odometer: 5000,
});
const op = (operationAt: string, operationType: string, longitude = 11, latitude = 50.5): LoadUnloadOp => ({
  operationAt,
  operationType,
  latitude,
  longitude,
  odometer: 5000,
});

const source = {
  gnssPoints: [sample("2024-03-01T08:00:00Z"), sample("2024-03-01T09:00:00Z", 11), sample("2024-03-02T08:00:00Z", 12)],
  borderCrossings: [
    crossing("2024-03-01T10:00:00Z", 13, 17), // a crossing
    crossing("2024-03-01T07:00:00Z", 0, 13), // card insertion: no information
    crossing("2024-03-01T11:00:00Z", 17, 13, 0, 0), // a crossing stored without a position
    crossing("2024-03-01T20:00:00Z", 17, 255, 8, 54), // off the map …
    crossing("2024-03-02T02:00:00Z", 255, 23, 9, 56), // … and back in another country: a ferry
    crossing("2024-03-05T10:00:00Z", 23, 255, 9, 56), // off the map …
    crossing("2024-03-05T11:00:00Z", 255, 23, 9.1, 56), // … and back where it left: a dropout
  ],
  loadUnloadOps: [op("2024-03-01T08:30:00Z", "load"), op("2024-03-02T09:00:00Z", "unload"), op("2024-03-02T10:00:00Z", "load", 0, 0)],
};

describe("mapLayers", () => {
  it("shows the journeys' crossings and ferries and the cargo with a position, for the whole card", () => {
    const l = mapLayers(source);
    expect(l.sampleCount).toBe(3);
    expect(l.tracks.map((t) => t.length)).toEqual([2, 1]);
    expect(l.crossings.map((c) => [c.at, c.from, c.to])).toEqual([["2024-03-01T10:00:00Z", 13, 17]]);
    expect(l.ferries.map((f) => [f.from, f.to, f.classification])).toEqual([[17, 23, "ferry"]]);
    expect(l.cargo.map((o) => o.operationType)).toEqual(["load", "unload"]);
  });

  it.each([
    { date: "2024-03-01", samples: 2, crossings: 1, ferries: 1, cargo: 1 },
    { date: "2024-03-02", samples: 1, crossings: 0, ferries: 1, cargo: 1 },
    { date: "2024-03-05", samples: 0, crossings: 0, ferries: 0, cargo: 0 },
  ])("keeps only what happened on $date", ({ date, samples, crossings, ferries, cargo }) => {
    const l = mapLayers(source, date);
    expect([l.sampleCount, l.crossings.length, l.ferries.length, l.cargo.length]).toEqual([samples, crossings, ferries, cargo]);
    expect(l.tracks.flat().every((p) => p.timestamp.startsWith(date))).toBe(true);
  });

  it("copes with lists the store returned as null", () => {
    const l = mapLayers({ gnssPoints: [sample("2024-03-01T08:00:00Z")], borderCrossings: null, loadUnloadOps: null });
    expect([l.tracks.length, l.crossings.length, l.ferries.length, l.cargo.length]).toEqual([1, 0, 0, 0]);
    expect(layerPositions(l)).toEqual([[10, 50]]);
  });
});

describe("hitTest", () => {
  const layers = mapLayers({
    gnssPoints: [sample("2024-03-01T08:00:00Z", 11, 50.5), sample("2024-03-01T09:00:00Z", 12, 50.5)],
    loadUnloadOps: [op("2024-03-01T08:30:00Z", "load", 11, 50.5)],
  });
  const projection = geoMercator().scale(1000).translate([0, 0]);
  const scene = buildScene(layers, projection);
  const all = new Set<LayerId>(["tracks", "crossings", "ferries", "cargo"]);
  const [cx, cy] = projection([11, 50.5])!;
  const [sx, sy] = projection([12, 50.5])!;

  it("finds the marker above a sample at the same place, and the sample when markers are hidden", () => {
    expect(hitTest(scene, { k: 1, x: 0, y: 0 }, all, cx + 2, cy)?.layer).toBe("cargo");
    const sampleHit = hitTest(scene, { k: 1, x: 0, y: 0 }, new Set<LayerId>(["tracks"]), cx + 2, cy);
    expect(sampleHit?.layer === "tracks" && sampleHit.point.timestamp).toBe("2024-03-01T08:00:00Z");
  });

  it("works in screen pixels of a zoomed and panned view", () => {
    const view = { k: 4, x: -100, y: 30 };
    const hit = hitTest(scene, view, all, sx * 4 - 100 + 5, sy * 4 + 30);
    expect(hit?.layer === "tracks" && hit.point.timestamp).toBe("2024-03-01T09:00:00Z");
    expect(hitTest(scene, view, all, sx * 4 - 100 + 9, sy * 4 + 30)).toBeNull();
    expect(hitTest(scene, view, new Set<LayerId>(["cargo"]), sx * 4 - 100, sy * 4 + 30)).toBeNull();
  });
});
