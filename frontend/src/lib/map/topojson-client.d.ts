// The two functions of topojson-client that the map uses, typed for the
// packaged atlas: a topology's named objects become GeoJSON features, or the
// arcs they share become one line geometry.
declare module "topojson-client" {
  import type { FeatureCollection, Geometry, MultiLineString } from "geojson";

  export interface TopoObject {
    type: string;
  }
  export interface Topology {
    type: "Topology";
    objects: Record<string, TopoObject>;
  }
  export function feature(topology: Topology, object: TopoObject): FeatureCollection<Geometry, { name: string }>;
  export function mesh(
    topology: Topology,
    object: TopoObject,
    filter?: (a: TopoObject, b: TopoObject) => boolean,
  ): MultiLineString;
}
