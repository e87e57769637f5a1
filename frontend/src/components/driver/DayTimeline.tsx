import { ACTIVITY_LABELS, formatClock, type ActivitySegment } from "@/analysis";
import { withUTC } from "@/lib/format";
import { cn } from "@/lib/utils";

const COLOURS: Record<number, string> = {
  0: "var(--color-rest)",
  1: "var(--color-available)",
  2: "var(--color-work)",
  3: "var(--color-driving)",
};

export function segmentColour(s: ActivitySegment): string {
  return s.cardPresent ? (COLOURS[s.workType] ?? "var(--color-rest)") : "var(--color-no-card)";
}

export function segmentLabel(s: ActivitySegment): string {
  return ACTIVITY_LABELS[s.workType] ?? String(s.workType);
}

/** A small square in an activity's colour, for legends and lists. */
export function Swatch({ colour, className }: { colour: string; className?: string }) {
  return <i data-slot="swatch" className={cn("inline-block size-2.5 shrink-0 rounded-[2px]", className)} style={{ background: colour }} />;
}

const HOURS = [0, 3, 6, 9, 12, 15, 18, 21, 24];

/** The day's segments on a 24-hour bar, one drawing unit per minute. */
export function DayTimeline({ segments }: { segments: readonly ActivitySegment[] }) {
  return (
    <div>
      <svg
        className="block h-9 w-full overflow-hidden rounded-md bg-muted"
        viewBox="0 0 1440 36"
        preserveAspectRatio="none"
        role="img"
        aria-label="24-hour activity timeline"
      >
        {segments.map((s, i) => (
          <rect key={i} x={s.startMin} y={0} width={Math.max(1, s.endMin - s.startMin)} height={36} fill={segmentColour(s)}>
            <title>{`${withUTC(`${formatClock(s.startMin)}–${formatClock(s.endMin)}`)} · ${segmentLabel(s)}${s.cardPresent ? "" : " (card not inserted)"}`}</title>
          </rect>
        ))}
      </svg>
      <div className="relative mt-1 h-3.5 text-[10px] text-muted-foreground" aria-hidden>
        {HOURS.map((h) => (
          <span key={h} className="absolute -translate-x-1/2" style={{ left: `${(h / 24) * 100}%` }}>
            {`${String(h).padStart(2, "0")}:00`}
          </span>
        ))}
      </div>
    </div>
  );
}
