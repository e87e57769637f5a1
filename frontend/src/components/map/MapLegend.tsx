// The map's legend: one toggle per layer that has something to show, and a
// key to the markers, drawn with the same shapes and colours as the canvas.
import { Eye, EyeOff } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { formatNumber } from "@/lib/format";
import { cargoColour, cargoShape } from "@/lib/map/draw";
import type { LayerId, MapLayers } from "@/lib/map/layers";
import { MAP_COLOURS } from "@/lib/map/palette";
import { cn } from "@/lib/utils";

/** An SVG path text for a cargo marker, from the same outline the canvas draws. */
function cargoPath(kind: string): string {
  let d = "";
  cargoShape(
    {
      moveTo: (x, y) => void (d += `M${x} ${y}`),
      lineTo: (x, y) => void (d += `L${x} ${y}`),
      rect: (x, y, w, h) => void (d += `M${x} ${y}h${w}v${h}h${-w}`),
      arc: () => undefined,
      closePath: () => void (d += "Z"),
    },
    kind,
    7,
    7,
    5,
  );
  return d;
}

function Swatch({ children }: { children: ReactNode }) {
  return (
    <svg viewBox="0 0 14 14" className="size-3.5 shrink-0" aria-hidden>
      {children}
    </svg>
  );
}

const c = MAP_COLOURS;

const LAYER_SWATCH: Record<LayerId, ReactNode> = {
  tracks: <path d="M1 11 L6 5 L13 3" fill="none" stroke={c.track} strokeWidth="2" strokeLinecap="round" />,
  crossings: (
    <>
      <circle cx="7" cy="7" r="5" fill={c.halo} stroke={c.crossing} strokeWidth="2" />
      <circle cx="7" cy="7" r="1.6" fill={c.crossing} />
    </>
  ),
  ferries: <path d="M1 7 H13" stroke={c.ferry} strokeWidth="2" strokeDasharray="3 2" />,
  cargo: <path d={cargoPath("load")} fill={c.load} />,
};

const LAYER_NAME: Record<LayerId, string> = {
  tracks: "GNSS tracks",
  crossings: "Border crossings",
  ferries: "Ferry legs",
  cargo: "Load/unload",
};

function KeyItem({ swatch, label }: { swatch: ReactNode; label: string }) {
  return (
    <span className="inline-flex items-center gap-1.5">
      <Swatch>{swatch}</Swatch>
      {label}
    </span>
  );
}

export function MapLegend({
  layers,
  visible,
  onToggle,
}: {
  layers: MapLayers;
  visible: ReadonlySet<LayerId>;
  onToggle: (id: LayerId) => void;
}) {
  const counts: Record<LayerId, number> = {
    tracks: layers.tracks.length,
    crossings: layers.crossings.length,
    ferries: layers.ferries.length,
    cargo: layers.cargo.length,
  };
  const present = (Object.keys(counts) as LayerId[]).filter((id) => counts[id] > 0);
  const kinds = [...new Set(layers.cargo.map((o) => o.operationType))].sort();
  return (
    <div data-slot="map-legend" className="flex flex-col gap-2 text-xs">
      <div className="flex flex-wrap items-center gap-2">
        {present.map((id) => {
          const on = visible.has(id);
          return (
            <Button
              key={id}
              variant="outline"
              size="sm"
              aria-pressed={on}
              data-layer={id}
              onClick={() => onToggle(id)}
              className={cn("h-7 gap-1.5 px-2 text-xs", !on && "opacity-60")}
              title={`${on ? "Hide" : "Show"} ${LAYER_NAME[id].toLowerCase()}`}
            >
              <Swatch>{LAYER_SWATCH[id]}</Swatch>
              {LAYER_NAME[id]}
              <span className="font-mono text-muted-foreground">{formatNumber(counts[id])}</span>
              {on ? <Eye className="text-muted-foreground" /> : <EyeOff className="text-muted-foreground" />}
            </Button>
          );
        })}
      </div>
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-muted-foreground">
        {visible.has("tracks") && counts.tracks > 0 && (
          <>
            <KeyItem swatch={<circle cx="7" cy="7" r="4.5" fill={c.start} stroke={c.halo} strokeWidth="1.5" />} label="Track start" />
            <KeyItem swatch={<circle cx="7" cy="7" r="4.5" fill={c.end} stroke={c.halo} strokeWidth="1.5" />} label="Track end" />
            <KeyItem swatch={<circle cx="7" cy="7" r="3" fill={c.track} />} label="Authenticated sample" />
            <KeyItem
              swatch={<circle cx="7" cy="7" r="3" fill={c.halo} stroke={c.track} strokeWidth="1.25" />}
              label="Not authenticated"
            />
          </>
        )}
        {visible.has("cargo") &&
          kinds.map((kind) => (
            <KeyItem
              key={kind}
              swatch={<path d={cargoPath(kind)} fill={cargoColour(kind, c)} />}
              label={kind}
            />
          ))}
      </div>
    </div>
  );
}
