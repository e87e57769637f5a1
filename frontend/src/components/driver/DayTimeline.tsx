import { ACTIVITY_LABELS, formatClock, type ActivitySegment } from "@/analysis";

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

const HOURS = [0, 3, 6, 9, 12, 15, 18, 21, 24];

/** The day's segments on a 24-hour bar, one drawing unit per minute. */
export function DayTimeline({ segments }: { segments: readonly ActivitySegment[] }) {
  return (
    <div>
      <svg className="kd-timeline" viewBox="0 0 1440 36" preserveAspectRatio="none" role="img" aria-label="24-hour activity timeline">
        {segments.map((s, i) => (
          <rect key={i} x={s.startMin} y={0} width={Math.max(1, s.endMin - s.startMin)} height={36} fill={segmentColour(s)}>
            <title>{`${formatClock(s.startMin)}–${formatClock(s.endMin)} · ${segmentLabel(s)}${s.cardPresent ? "" : " (card not inserted)"}`}</title>
          </rect>
        ))}
      </svg>
      <div className="kd-hours" aria-hidden>
        {HOURS.map((h) => (
          <span key={h} style={{ left: `${(h / 24) * 100}%` }}>{`${String(h).padStart(2, "0")}:00`}</span>
        ))}
      </div>
    </div>
  );
}
