import { describe, expect, it } from "vitest";
import { fitProjection, kmPerPixel, scaleBar, scaleBarText } from "./projection";

const W = 800;
const H = 440;
const M = 28;

function projected(points: [number, number][], width = W, height = H, margin = M) {
  const p = fitProjection(points, width, height, margin);
  return points.map((pt) => p(pt)!);
}

describe("fitProjection", () => {
  it.each([
    {
      name: "a drive across Europe",
      points: [
        [-8.6, 41.1],
        [2.35, 48.85],
        [13.4, 52.5],
        [24.9, 60.2],
        [21.0, 52.2],
      ],
    },
    { name: "a day between two cities", points: [[4.35, 50.85], [4.9, 52.37], [3.72, 51.05]] },
    { name: "a wide north–south spread", points: [[10, 36], [25, 70], [18, 59]] },
    { name: "west of Greenwich and south of the equator", points: [[-43.2, -22.9], [-46.6, -23.5]] },
  ] as { name: string; points: [number, number][] }[])("fits $name inside the drawing with the margin", ({ points }) => {
    const xy = projected(points);
    const xs = xy.map(([x]) => x);
    const ys = xy.map(([, y]) => y);
    for (const [x, y] of xy) {
      expect(x).toBeGreaterThanOrEqual(M - 1e-6);
      expect(x).toBeLessThanOrEqual(W - M + 1e-6);
      expect(y).toBeGreaterThanOrEqual(M - 1e-6);
      expect(y).toBeLessThanOrEqual(H - M + 1e-6);
    }
    // The data fills the room along at least one axis (the fit is not timid) …
    const spanX = Math.max(...xs) - Math.min(...xs);
    const spanY = Math.max(...ys) - Math.min(...ys);
    expect(spanX >= W - 2 * M - 1 || spanY >= H - 2 * M - 1).toBe(true);
    // … and sits in the middle of it.
    expect((Math.max(...xs) + Math.min(...xs)) / 2).toBeCloseTo(W / 2, 0);
    expect((Math.max(...ys) + Math.min(...ys)) / 2).toBeCloseTo(H / 2, 0);
  });

  it("shows a lone sample in the middle with its surroundings, at a finite scale", () => {
    const p = fitProjection([[16.37, 48.21]], W, H);
    const [x, y] = p([16.37, 48.21])!;
    expect(Math.abs(x - W / 2)).toBeLessThan(2);
    expect(Math.abs(y - H / 2)).toBeLessThan(2);
    // Half a degree of latitude fills at most the drawing's inner height.
    const [, yNorth] = p([16.37, 48.46])!;
    const [, ySouth] = p([16.37, 47.96])!;
    expect(ySouth - yNorth).toBeLessThanOrEqual(H - 2 * M + 0.01);
    expect(Number.isFinite(p.scale())).toBe(true);
  });

  it("falls back to a view of Europe when there is nothing to fit", () => {
    const p = fitProjection([], W, H);
    const [x, y] = p([10, 50])!;
    expect(x).toBeGreaterThan(0);
    expect(x).toBeLessThan(W);
    expect(y).toBeGreaterThan(0);
    expect(y).toBeLessThan(H);
  });
});

describe("scale bar", () => {
  it.each([
    { kmPerPx: 10, maxPx: 120, km: 1000, px: 100 },
    { kmPerPx: 3, maxPx: 120, km: 200, px: 200 / 3 },
    { kmPerPx: 0.05, maxPx: 120, km: 5, px: 100 },
    { kmPerPx: 0.004, maxPx: 120, km: 0.2, px: 50 },
  ])("at $kmPerPx km per pixel shows $km km", ({ kmPerPx, maxPx, km, px }) => {
    const bar = scaleBar(kmPerPx, maxPx)!;
    expect(bar.km).toBeCloseTo(km, 9);
    expect(bar.px).toBeCloseTo(px, 6);
    expect(bar.px).toBeLessThanOrEqual(maxPx);
  });

  it("gives no bar for a scale it cannot measure", () => {
    expect(scaleBar(NaN, 120)).toBeNull();
    expect(scaleBar(0, 120)).toBeNull();
  });

  it.each([
    [1000, "1,000 km"],
    [5, "5 km"],
    [0.2, "0.2 km"],
  ])("writes %s km as %s", (km, text) => {
    expect(scaleBarText(km)).toBe(text);
  });

  it("measures kilometres on the ground, shrinking as the view zooms in", () => {
    // Paris to Berlin is about 878 km.
    const p = fitProjection([[2.35, 48.85], [13.4, 52.52]], W, H);
    const [x1, y1] = p([2.35, 48.85])!;
    const [x2, y2] = p([13.4, 52.52])!;
    const px = Math.hypot(x2 - x1, y2 - y1);
    const km = kmPerPixel(p, (x1 + x2) / 2, (y1 + y2) / 2, 1) * px;
    expect(km).toBeGreaterThan(850);
    expect(km).toBeLessThan(910);
    expect(kmPerPixel(p, W / 2, H / 2, 4)).toBeCloseTo(kmPerPixel(p, W / 2, H / 2, 1) / 4, 9);
  });
});
