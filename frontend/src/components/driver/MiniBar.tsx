import { barPercent } from "./format";

/** One day's driving, work and availability as a thin bar: 16 hours fill the track. */
export function MiniBar({ drivingMin, workMin, availableMin, height = 8 }: { drivingMin: number; workMin: number; availableMin: number; height?: number }) {
  return (
    <div className="kd-minibar" style={{ height }}>
      <div className="kd-minibar-seg" style={{ width: `${barPercent(drivingMin)}%`, background: "var(--color-driving)" }} />
      <div className="kd-minibar-seg" style={{ width: `${barPercent(workMin)}%`, background: "var(--color-work)" }} />
      <div className="kd-minibar-seg" style={{ width: `${barPercent(availableMin)}%`, background: "var(--color-available)" }} />
    </div>
  );
}
