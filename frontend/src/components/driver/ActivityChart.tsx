import { useLayoutEffect, useRef, useState } from "react";
import { scaleBand, scaleLinear } from "d3-scale";
import type { DayStats } from "@/analysis";
import { calendarSlots, hourScale } from "@/lib/chart";
import { chartDateLabel, chartLabelEvery } from "@/lib/format";

const HEIGHT = 220;
const M = { top: 16, right: 8, bottom: 28, left: 32 };
const AXIS = "oklch(72% 0.02 250)";
const KINDS = [
  ["Driving", "drivingMin", "var(--color-driving)"],
  ["Work", "workMin", "var(--color-work)"],
  ["Available", "availableMin", "var(--color-available)"],
] as const;

function useWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return [ref, width] as const;
}

const totalHours = (d: DayStats) => (d.drivingMin + d.workMin + d.availableMin) / 60;

/**
 * Stacked daily hours of driving, work and availability, one slot per
 * calendar day from the oldest of `days` to the newest (a day without a
 * record stays empty), oldest at the left.
 */
export function ActivityChart({ days }: { days: readonly DayStats[] }) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const list = calendarSlots(days);
  const n = list.length;
  const plotW = Math.max(0, width - M.left - M.right);
  const plotH = Math.max(0, HEIGHT - M.top - M.bottom);
  const { top, ticks } = hourScale(Math.max(0, ...days.map(totalHours)));
  const y = scaleLinear().domain([0, top]).range([M.top + plotH, M.top]);
  const band = scaleBand<number>().domain(list.map((_, i) => i)).range([0, plotW]).padding(0.25);
  const centre = (i: number) => M.left + (band(i) ?? 0) + band.bandwidth() / 2;
  const every = chartLabelEvery(n);
  const bottom = M.top + plotH;
  return (
    <div ref={ref} style={{ width: "100%", height: HEIGHT }}>
      {n > 0 && width >= 80 && (
        <svg width={width} height={HEIGHT} role="img" aria-label="Daily activity bar chart">
          {ticks.map((t) => (
            <line key={t} x1={M.left} x2={M.left + plotW} y1={y(t)} y2={y(t)} stroke="oklch(35% 0.02 250)" strokeOpacity={0.4} strokeDasharray="2 3" />
          ))}
          {list.map(({ date, day: d }, i) => {
            if (!d) return null;
            let acc = 0;
            const x = M.left + (band(i) ?? 0);
            return (
              <g key={date} data-date={date}>
                {KINDS.map(([label, key, colour]) => {
                  const hours = d[key] / 60;
                  const y0 = y(acc);
                  acc += hours;
                  const y1 = y(acc);
                  return (
                    <rect key={key} x={x} y={y1} width={band.bandwidth()} height={Math.max(0, y0 - y1)} rx={1} fill={colour}>
                      <title>{`${d.date} · ${label}: ${hours.toFixed(1)}h`}</title>
                    </rect>
                  );
                })}
              </g>
            );
          })}
          <line x1={M.left} x2={M.left + plotW} y1={y(9)} y2={y(9)} stroke="var(--destructive, red)" strokeWidth={1} strokeDasharray="4 3" opacity={0.7} />
          <line x1={M.left} x2={M.left + plotW} y1={bottom} y2={bottom} stroke={AXIS} />
          <line x1={M.left} x2={M.left} y1={M.top} y2={bottom} stroke={AXIS} />
          {list.map(({ date }, i) =>
            i % every === 0 ? (
              <g key={`l-${date}`}>
                <line x1={centre(i)} x2={centre(i)} y1={bottom} y2={bottom + 4} stroke={AXIS} />
                <text x={centre(i)} y={bottom + 15} textAnchor="middle" fontSize={10} fill={AXIS}>
                  {chartDateLabel(date, n)}
                </text>
              </g>
            ) : null,
          )}
          {ticks.map((t) => (
            <g key={`t-${t}`}>
              <line x1={M.left - 4} x2={M.left} y1={y(t)} y2={y(t)} stroke={AXIS} />
              <text x={M.left - 4 - 4} y={y(t) + 3} textAnchor="end" fontSize={10} fill={AXIS}>
                {`${t}h`}
              </text>
            </g>
          ))}
        </svg>
      )}
    </div>
  );
}
