// Countries of the world at 1:50m (Natural Earth, packaged as TopoJSON by
// world-atlas), shipped with the page so the map draws without a network.
// This module is only reached through the map's lazily loaded chunk.
import { geoArea, geoPath, type GeoContext, type GeoProjection } from "d3-geo";
import type { Feature, FeatureCollection, MultiLineString, MultiPolygon, Polygon } from "geojson";
import { feature, mesh, type TopoObject, type Topology } from "topojson-client";
import countries50m from "world-atlas/countries-50m.json";
import type { BaseMap, CountryLabel } from "./draw";

type Country = Feature<Polygon | MultiPolygon, { name: string }>;

interface World {
  countries: Country[];
  land: MultiPolygon;
  coast: MultiLineString;
  borders: MultiLineString;
}

let world: World | null = null;

function loadWorld(): World {
  if (world) return world;
  const topo = countries50m as unknown as Topology & { objects: { countries: TopoObject; land: TopoObject } };
  const all = feature(topo, topo.objects.countries) as FeatureCollection<Polygon | MultiPolygon, { name: string }>;
  // Antarctica stretches to infinity in a conic projection of the north and is never driven.
  const countries = all.features.filter((f) => f.properties.name !== "Antarctica");
  // The land as merged shapes, so the fill does not trace every border twice.
  const merged = feature(topo, topo.objects.land) as FeatureCollection<Polygon | MultiPolygon>;
  const land: MultiPolygon = {
    type: "MultiPolygon",
    coordinates: merged.features
      .flatMap((f) => (f.geometry.type === "Polygon" ? [f.geometry.coordinates] : f.geometry.coordinates))
      .filter((poly) => (poly[0] ?? []).some(([, lat]) => lat! > -60)),
  };
  world = {
    countries,
    land,
    coast: awayFromAntarctica(mesh(topo, topo.objects.countries, (a, b) => a === b)),
    borders: mesh(topo, topo.objects.countries, (a, b) => a !== b),
  };
  return world;
}

function awayFromAntarctica(lines: MultiLineString): MultiLineString {
  return { ...lines, coordinates: lines.coordinates.filter((line) => line.some(([, lat]) => lat! > -60)) };
}

/** The largest polygon of a country: where its name goes (France's name in France, not between it and Guiana). */
function mainPart(c: Country): Feature<Polygon> {
  if (c.geometry.type === "Polygon") return c as Feature<Polygon>;
  let best: Polygon = { type: "Polygon", coordinates: c.geometry.coordinates[0] ?? [] };
  let bestArea = -1;
  for (const coordinates of c.geometry.coordinates) {
    const poly: Polygon = { type: "Polygon", coordinates };
    const area = geoArea(poly);
    if (area > bestArea) [best, bestArea] = [poly, area];
  }
  return { type: "Feature", properties: {}, geometry: best };
}

/** A Path2D as the drawing context of a geoPath, which only moves, draws lines and arcs, and closes (it never begins a path). */
function asContext(path: Path2D): GeoContext {
  return Object.assign(path, { beginPath: () => undefined }) as unknown as GeoContext;
}

/** The countries drawn into canvas paths in the projection's pixels, with where each name could go. */
export function buildBaseMap(projection: GeoProjection): BaseMap {
  const { countries, land, coast, borders } = loadWorld();
  const landPath = new Path2D();
  const coastPath = new Path2D();
  const borderPath = new Path2D();
  geoPath(projection, asContext(landPath))(land);
  geoPath(projection, asContext(coastPath))(coast);
  geoPath(projection, asContext(borderPath))(borders);
  const measure = geoPath(projection);
  const labels: CountryLabel[] = [];
  for (const c of countries) {
    const part = mainPart(c);
    const [[x0, y0], [x1, y1]] = measure.bounds(part);
    const [x, y] = measure.centroid(part);
    if (![x0, y0, x1, y1, x, y].every(Number.isFinite)) continue;
    labels.push({ name: c.properties.name, x, y, width: x1 - x0, height: y1 - y0 });
  }
  // Larger countries claim their place first.
  labels.sort((a, b) => b.width * b.height - a.width * a.height);
  return { land: landPath, coast: coastPath, borders: borderPath, labels };
}
