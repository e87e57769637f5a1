// The packaged TopoJSON files of world-atlas, imported as data.
declare module "world-atlas/countries-50m.json" {
  const topology: unknown;
  export default topology;
}
