// The driving map: countries from the packaged atlas, the GNSS tracks,
// border crossings, ferry legs and cargo operations on one canvas, with pan
// and zoom (mouse, buttons, keyboard), a scale bar, a legend with a toggle
// per layer, a tooltip for the point under the pointer, and a click on a
// sample that opens its day.
import { select } from "d3-selection";
import { zoom, zoomIdentity, type ZoomBehavior } from "d3-zoom";
import { Minus, Plus, RotateCcw } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import { useNavigate } from "react-router";
import { Button } from "@/components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { drawMap, type BaseMap, type Palette } from "@/lib/map/draw";
import { layerPositions, type LayerId, type MapLayers } from "@/lib/map/layers";
import { resolvePalette } from "@/lib/map/palette";
import { fitProjection, kmPerPixel, scaleBar, scaleBarText } from "@/lib/map/projection";
import { buildScene, hitTest, IDENTITY_VIEW, type SceneItem, type View } from "@/lib/map/scene";
import { buildBaseMap } from "@/lib/map/world";
import { MapItemDetails } from "./MapItemDetails";
import { MapLegend } from "./MapLegend";

const ZOOM_STEP = 1.5;
const PAN_STEP_PX = 80;
const SCALE_BAR_MAX_PX = 120;
const ALL_LAYERS: LayerId[] = ["tracks", "crossings", "ferries", "cargo"];

export interface DrivingMapProps {
  layers: MapLayers;
  cardNumber: string;
  /** The day shown (YYYY-MM-DD); clicking a sample of another day opens that day. */
  date?: string;
}

interface Hover {
  item: SceneItem;
  sx: number;
  sy: number;
}

export default function DrivingMap({ layers, cardNumber, date }: DrivingMapProps) {
  const navigate = useNavigate();
  const rootRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const zoomRef = useRef<ZoomBehavior<HTMLCanvasElement, unknown> | null>(null);
  const viewRef = useRef<View>(IDENTITY_VIEW);
  const frameRef = useRef(0);
  const paletteRef = useRef<Palette | null>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [visible, setVisible] = useState<ReadonlySet<LayerId>>(() => new Set(ALL_LAYERS));
  const [hover, setHover] = useState<Hover | null>(null);
  const [bar, setBar] = useState<{ km: number; px: number } | null>(null);

  const positions = useMemo(() => layerPositions(layers), [layers]);
  const projection = useMemo(
    () => (size ? fitProjection(positions, size.width, size.height) : null),
    [positions, size],
  );
  const base = useMemo<BaseMap | null>(() => (projection ? buildBaseMap(projection) : null), [projection]);
  const scene = useMemo(() => (projection ? buildScene(layers, projection) : null), [layers, projection]);

  const draw = useCallback(() => {
    frameRef.current = 0;
    const canvas = canvasRef.current;
    const root = rootRef.current;
    if (!canvas || !root || !size || !scene || !projection) return;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    paletteRef.current ??= resolvePalette(root);
    const view = viewRef.current;
    const started = performance.now();
    drawMap(ctx, scene, {
      width: size.width,
      height: size.height,
      dpr: window.devicePixelRatio || 1,
      view,
      visible,
      palette: paletteRef.current,
      base,
    });
    root.dataset.drawMs = (performance.now() - started).toFixed(1);
    root.dataset.zoom = String(view.k);
    const first = scene.tracks[0];
    if (first) root.dataset.probe = `${first.x[0]! * view.k + view.x} ${first.y[0]! * view.k + view.y}`;
    const next = scaleBar(
      kmPerPixel(projection, (size.width / 2 - view.x) / view.k, (size.height / 2 - view.y) / view.k, view.k),
      SCALE_BAR_MAX_PX,
    );
    setBar((b) => (b && next && b.km === next.km && Math.abs(b.px - next.px) < 0.5 ? b : next));
  }, [size, scene, projection, base, visible]);

  // A frame already asked for draws with whatever is current when it comes.
  const drawRef = useRef(draw);
  drawRef.current = draw;
  const schedule = useCallback(() => {
    if (!frameRef.current) frameRef.current = requestAnimationFrame(() => drawRef.current());
  }, []);

  // The drawing follows the size of its box.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      const r = box.getBoundingClientRect();
      const width = Math.round(r.width);
      const height = Math.round(r.height);
      setSize((s) => (s && s.width === width && s.height === height ? s : { width, height }));
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(box);
    return () => ro.disconnect();
  }, []);

  // Pan and zoom: wheel, drag and double click come from d3-zoom.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const z = zoom<HTMLCanvasElement, unknown>()
      .scaleExtent([0.5, 4096])
      .on("zoom", (e: { transform: View }) => {
        viewRef.current = { k: e.transform.k, x: e.transform.x, y: e.transform.y };
        setHover(null);
        schedule();
      });
    select(canvas).call(z);
    zoomRef.current = z;
    return () => {
      select(canvas).on(".zoom", null);
    };
  }, [schedule]);

  // Other data starts from the fitted view; a resize of the box (a scrollbar
  // appearing as the page fills in) keeps the user's pan and zoom.
  const fittedFor = useRef<unknown>(null);
  useEffect(() => {
    const canvas = canvasRef.current;
    const z = zoomRef.current;
    if (!canvas || !z || !size) return;
    z.translateExtent([
      [-4 * size.width, -4 * size.height],
      [5 * size.width, 5 * size.height],
    ]);
    if (fittedFor.current === positions) {
      schedule();
      return;
    }
    fittedFor.current = positions;
    z.transform(select(canvas), zoomIdentity);
  }, [projection, size, positions, schedule]);

  useEffect(() => {
    schedule();
  }, [draw, schedule]);

  useEffect(() => () => cancelAnimationFrame(frameRef.current), []);

  const zoomBy = (factor: number) => {
    const canvas = canvasRef.current;
    if (canvas && zoomRef.current) zoomRef.current.scaleBy(select(canvas), factor);
  };
  const panBy = (dx: number, dy: number) => {
    const canvas = canvasRef.current;
    const k = viewRef.current.k;
    if (canvas && zoomRef.current) zoomRef.current.translateBy(select(canvas), dx / k, dy / k);
  };
  const reset = () => {
    const canvas = canvasRef.current;
    if (canvas && zoomRef.current) zoomRef.current.transform(select(canvas), zoomIdentity);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const actions: Record<string, () => void> = {
      ArrowLeft: () => panBy(PAN_STEP_PX, 0),
      ArrowRight: () => panBy(-PAN_STEP_PX, 0),
      ArrowUp: () => panBy(0, PAN_STEP_PX),
      ArrowDown: () => panBy(0, -PAN_STEP_PX),
      "+": () => zoomBy(ZOOM_STEP),
      "=": () => zoomBy(ZOOM_STEP),
      "-": () => zoomBy(1 / ZOOM_STEP),
      _: () => zoomBy(1 / ZOOM_STEP),
      "0": reset,
    };
    const action = actions[e.key];
    if (!action) return;
    e.preventDefault();
    action();
  };

  const itemAt = (e: { clientX: number; clientY: number }): Hover | null => {
    const canvas = canvasRef.current;
    if (!canvas || !scene) return null;
    const r = canvas.getBoundingClientRect();
    const sx = e.clientX - r.left;
    const sy = e.clientY - r.top;
    const item = hitTest(scene, viewRef.current, visible, sx, sy);
    return item ? { item, sx: item.x * viewRef.current.k + viewRef.current.x, sy: item.y * viewRef.current.k + viewRef.current.y } : null;
  };

  const onPointerMove = (e: PointerEvent<HTMLCanvasElement>) => {
    if (e.buttons !== 0) return;
    const next = itemAt(e);
    e.currentTarget.style.cursor = next?.item.layer === "tracks" ? "pointer" : "";
    setHover((h) => (h?.item === next?.item || (h && next && sameItem(h.item, next.item)) ? h : next));
  };

  const onClick = (e: MouseEvent<HTMLCanvasElement>) => {
    const hit = itemAt(e);
    if (hit?.item.layer !== "tracks") return;
    const day = hit.item.point.timestamp.slice(0, 10);
    if (day !== date) navigate(`/driver/${encodeURIComponent(cardNumber)}/day/${day}`);
  };

  const toggle = (id: LayerId) => {
    setHover(null);
    setVisible((v) => {
      const next = new Set(v);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  };

  return (
    <div
      ref={rootRef}
      data-slot="driving-map"
      data-tracks={layers.tracks.length}
      data-samples={layers.sampleCount}
      data-crossings={layers.crossings.length}
      data-ferries={layers.ferries.length}
      data-cargo={layers.cargo.length}
      className="flex flex-col gap-3"
    >
      <div
        ref={boxRef}
        tabIndex={0}
        role="group"
        aria-label="Driving map. Arrow keys pan, + and − zoom, 0 resets the view."
        onKeyDown={onKeyDown}
        className="relative h-[440px] overflow-hidden rounded-lg border focus-visible:ring-[3px] focus-visible:ring-ring outline-none"
      >
        <canvas
          ref={canvasRef}
          width={Math.round((size?.width ?? 0) * (window.devicePixelRatio || 1))}
          height={Math.round((size?.height ?? 0) * (window.devicePixelRatio || 1))}
          style={{ width: size?.width ?? 0, height: size?.height ?? 0 }}
          className="block touch-none"
          onPointerMove={onPointerMove}
          onPointerLeave={() => setHover(null)}
          onClick={onClick}
        />
        <Tooltip open={hover !== null}>
          <TooltipTrigger asChild>
            <span
              key={hover ? `${hover.sx},${hover.sy}` : "none"}
              aria-hidden
              className="pointer-events-none absolute size-px"
              style={{ left: hover?.sx ?? 0, top: hover?.sy ?? 0 }}
            />
          </TooltipTrigger>
          {hover && (
            <TooltipContent side="top" sideOffset={8} updatePositionStrategy="always">
              <MapItemDetails item={hover.item} clickable={hover.item.layer === "tracks" && hover.item.point.timestamp.slice(0, 10) !== date} />
            </TooltipContent>
          )}
        </Tooltip>
        {layers.sampleCount === 0 && (
          <div className="pointer-events-none absolute inset-x-0 top-3 text-center text-sm text-muted-foreground">
            No GNSS samples on this day.
          </div>
        )}
        <div className="absolute top-3 right-3 flex flex-col gap-1">
          <Button variant="secondary" size="icon-sm" aria-label="Zoom in" title="Zoom in (+)" onClick={() => zoomBy(ZOOM_STEP)}>
            <Plus />
          </Button>
          <Button variant="secondary" size="icon-sm" aria-label="Zoom out" title="Zoom out (−)" onClick={() => zoomBy(1 / ZOOM_STEP)}>
            <Minus />
          </Button>
          <Button variant="secondary" size="icon-sm" aria-label="Reset view" title="Reset view (0)" onClick={reset}>
            <RotateCcw />
          </Button>
        </div>
        {bar && (
          <div
            data-slot="map-scale"
            className="pointer-events-none absolute bottom-3 left-3 rounded bg-card/80 px-2 py-1 text-[11px] text-muted-foreground"
          >
            <div className="h-1.5 border-x border-b border-muted-foreground" style={{ width: bar.px }} />
            <div className="mt-0.5 font-mono">{scaleBarText(bar.km)}</div>
          </div>
        )}
      </div>
      <MapLegend layers={layers} visible={visible} onToggle={toggle} />
    </div>
  );
}

function sameItem(a: SceneItem, b: SceneItem): boolean {
  return a.layer === b.layer && a.x === b.x && a.y === b.y;
}
