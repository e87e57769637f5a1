// Paints the driving map on a 2-D canvas: sea, land, coasts and borders,
// country names where they fit, then the tracks, ferry legs and markers.
// Everything is in CSS pixels; `dpr` maps them onto the canvas's pixels.
import type { LayerId } from "./layers";
import type { Scene, View } from "./scene";

export type Ctx = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "fillRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "arc"
  | "rect"
  | "closePath"
  | "fill"
  | "stroke"
  | "setLineDash"
  | "fillText"
  | "measureText"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "lineJoin"
  | "lineCap"
  | "font"
  | "textAlign"
  | "textBaseline"
  | "globalAlpha"
>;

export interface Palette {
  sea: string;
  land: string;
  coast: string;
  border: string;
  label: string;
  track: string;
  start: string;
  end: string;
  crossing: string;
  ferry: string;
  load: string;
  unload: string;
  simultaneous: string;
  unknown: string;
  halo: string;
}

export interface CountryLabel {
  name: string;
  /** Centre and extent of the country in base pixels. */
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Country shapes in base pixels, made once per fitted projection. */
export interface BaseMap {
  land: Path2D;
  coast: Path2D;
  borders: Path2D;
  labels: CountryLabel[];
}

export interface Frame {
  width: number;
  height: number;
  dpr: number;
  view: View;
  visible: ReadonlySet<LayerId>;
  palette: Palette;
  base?: BaseMap | null;
}

const LABEL_FONT = "500 11px 'Inter Variable', ui-sans-serif, sans-serif";
const SAMPLE_R = 2.5;
const END_R = 4;
const MARK_R = 6;

export function drawMap(ctx: Ctx, scene: Scene, f: Frame): void {
  const { dpr, view, palette: c } = f;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = c.sea;
  ctx.fillRect(0, 0, f.width, f.height);
  if (f.base) drawBase(ctx, f.base, f);
  const sx = (x: number) => x * view.k + view.x;
  const sy = (y: number) => y * view.k + view.y;
  const onScreen = (x: number, y: number, pad: number) => x > -pad && y > -pad && x < f.width + pad && y < f.height + pad;

  if (f.visible.has("tracks")) drawTracks(ctx, scene, f, sx, sy, onScreen);

  if (f.visible.has("ferries") && scene.ferries.length > 0) {
    ctx.setLineDash([6, 5]);
    ctx.lineWidth = 2;
    ctx.strokeStyle = c.ferry;
    ctx.beginPath();
    for (const l of scene.ferries) {
      ctx.moveTo(sx(l.x), sy(l.y));
      ctx.lineTo(sx(l.x2), sy(l.y2));
    }
    ctx.stroke();
    ctx.setLineDash([]);
    for (const l of scene.ferries) {
      dot(ctx, sx(l.x), sy(l.y), 3.5, c.ferry, c.halo);
      dot(ctx, sx(l.x2), sy(l.y2), 3.5, c.ferry, c.halo);
    }
  }

  if (f.visible.has("crossings")) {
    ctx.lineWidth = 2;
    for (const m of scene.crossings) {
      const x = sx(m.x);
      const y = sy(m.y);
      if (!onScreen(x, y, MARK_R)) continue;
      ctx.beginPath();
      ctx.arc(x, y, MARK_R, 0, 2 * Math.PI);
      ctx.fillStyle = c.halo;
      ctx.fill();
      ctx.strokeStyle = c.crossing;
      ctx.stroke();
      dot(ctx, x, y, 2, c.crossing, null);
    }
  }

  if (f.visible.has("cargo")) {
    for (const m of scene.cargo) {
      const x = sx(m.x);
      const y = sy(m.y);
      if (onScreen(x, y, MARK_R)) cargoMarker(ctx, m.op.operationType, x, y, c);
    }
  }
}

function drawBase(ctx: Ctx, base: BaseMap, f: Frame): void {
  const { dpr, view, palette: c } = f;
  ctx.setTransform(dpr * view.k, 0, 0, dpr * view.k, dpr * view.x, dpr * view.y);
  ctx.fillStyle = c.land;
  ctx.fill(base.land);
  ctx.lineJoin = "round";
  ctx.lineWidth = 1 / view.k;
  ctx.strokeStyle = c.coast;
  ctx.stroke(base.coast);
  ctx.strokeStyle = c.border;
  ctx.stroke(base.borders);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  drawLabels(ctx, base.labels, f);
}

const labelWidths = new Map<string, number>();

/** Names at their country's centre when the country is wide and tall enough on screen and no other name is there. */
function drawLabels(ctx: Ctx, labels: readonly CountryLabel[], f: Frame): void {
  const { view } = f;
  ctx.font = LABEL_FONT;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillStyle = f.palette.label;
  const taken: [number, number, number, number][] = [];
  for (const l of labels) {
    if (l.height * view.k < 14) continue;
    let w = labelWidths.get(l.name);
    if (w === undefined) {
      w = ctx.measureText(l.name).width;
      labelWidths.set(l.name, w);
    }
    if (w > l.width * view.k * 0.7) continue;
    const x = l.x * view.k + view.x;
    const y = l.y * view.k + view.y;
    const box: [number, number, number, number] = [x - w / 2 - 4, y - 8, x + w / 2 + 4, y + 8];
    if (box[2] < 0 || box[0] > f.width || box[3] < 0 || box[1] > f.height) continue;
    if (taken.some((t) => box[0] < t[2] && box[2] > t[0] && box[1] < t[3] && box[3] > t[1])) continue;
    taken.push(box);
    ctx.fillText(l.name, x, y);
  }
}

function drawTracks(
  ctx: Ctx,
  scene: Scene,
  f: Frame,
  sx: (x: number) => number,
  sy: (y: number) => number,
  onScreen: (x: number, y: number, pad: number) => boolean,
): void {
  const c = f.palette;
  ctx.lineJoin = "round";
  ctx.lineCap = "round";
  ctx.lineWidth = 2;
  ctx.strokeStyle = c.track;
  ctx.globalAlpha = 0.85;
  ctx.beginPath();
  for (const t of scene.tracks) {
    for (let i = 0; i < t.x.length; i++) {
      if (i === 0) ctx.moveTo(sx(t.x[0]!), sy(t.y[0]!));
      else ctx.lineTo(sx(t.x[i]!), sy(t.y[i]!));
    }
  }
  ctx.stroke();
  ctx.globalAlpha = 1;

  // Samples: the authenticated ones filled in one path, the others hollow in another.
  const hollow: [number, number][] = [];
  ctx.beginPath();
  for (const t of scene.tracks) {
    for (let i = 0; i < t.x.length; i++) {
      const x = sx(t.x[i]!);
      const y = sy(t.y[i]!);
      if (!onScreen(x, y, SAMPLE_R)) continue;
      if (t.points[i]!.authenticationStatus !== "authenticated") {
        hollow.push([x, y]);
        continue;
      }
      ctx.moveTo(x + SAMPLE_R, y);
      ctx.arc(x, y, SAMPLE_R, 0, 2 * Math.PI);
    }
  }
  ctx.fillStyle = c.track;
  ctx.fill();
  if (hollow.length > 0) {
    ctx.beginPath();
    for (const [x, y] of hollow) {
      ctx.moveTo(x + SAMPLE_R, y);
      ctx.arc(x, y, SAMPLE_R, 0, 2 * Math.PI);
    }
    ctx.fillStyle = c.halo;
    ctx.fill();
    ctx.lineWidth = 1.25;
    ctx.strokeStyle = c.track;
    ctx.stroke();
  }

  // First and last sample of each track; hollow too when not authenticated.
  ctx.lineWidth = 2;
  for (const t of scene.tracks) {
    const last = t.x.length - 1;
    endMarker(ctx, sx(t.x[0]!), sy(t.y[0]!), c.start, c.halo, t.points[0]!.authenticationStatus === "authenticated");
    if (last > 0) {
      endMarker(ctx, sx(t.x[last]!), sy(t.y[last]!), c.end, c.halo, t.points[last]!.authenticationStatus === "authenticated");
    }
  }
}

function endMarker(ctx: Ctx, x: number, y: number, colour: string, halo: string, filled: boolean): void {
  ctx.beginPath();
  ctx.arc(x, y, END_R, 0, 2 * Math.PI);
  ctx.fillStyle = filled ? colour : halo;
  ctx.fill();
  ctx.strokeStyle = filled ? halo : colour;
  ctx.stroke();
}

function dot(ctx: Ctx, x: number, y: number, r: number, fill: string, ring: string | null): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.fillStyle = fill;
  ctx.fill();
  if (ring) {
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = ring;
    ctx.stroke();
  }
}

/** The outline of a cargo marker of the given kind, centred on (x, y). */
export function cargoShape(ctx: Pick<Ctx, "moveTo" | "lineTo" | "arc" | "rect" | "closePath">, kind: string, x: number, y: number, r: number): void {
  switch (kind) {
    case "load":
      ctx.moveTo(x, y - r);
      ctx.lineTo(x + r, y + r * 0.8);
      ctx.lineTo(x - r, y + r * 0.8);
      break;
    case "unload":
      ctx.moveTo(x, y + r);
      ctx.lineTo(x + r, y - r * 0.8);
      ctx.lineTo(x - r, y - r * 0.8);
      break;
    case "simultaneous":
      ctx.moveTo(x, y - r);
      ctx.lineTo(x + r, y);
      ctx.lineTo(x, y + r);
      ctx.lineTo(x - r, y);
      break;
    default:
      ctx.rect(x - r * 0.75, y - r * 0.75, r * 1.5, r * 1.5);
  }
  ctx.closePath();
}

export function cargoColour(kind: string, c: Palette): string {
  if (kind === "load") return c.load;
  if (kind === "unload") return c.unload;
  if (kind === "simultaneous") return c.simultaneous;
  return c.unknown;
}

function cargoMarker(ctx: Ctx, kind: string, x: number, y: number, c: Palette): void {
  ctx.beginPath();
  cargoShape(ctx, kind, x, y, MARK_R);
  ctx.fillStyle = cargoColour(kind, c);
  ctx.fill();
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = c.halo;
  ctx.stroke();
}
