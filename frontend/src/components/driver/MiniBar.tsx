import { barPercent } from "@/lib/format";
import { cn } from "@/lib/utils";

/** One day's driving, work and availability as a thin bar: 16 hours fill the track. */
export function MiniBar({
  drivingMin,
  workMin,
  availableMin,
  className,
}: {
  drivingMin: number;
  workMin: number;
  availableMin: number;
  className?: string;
}) {
  return (
    <div data-slot="mini-bar" className={cn("flex h-2 w-full min-w-[60px] overflow-hidden rounded-full bg-muted", className)}>
      <div className="h-full shrink-0 bg-activity-driving" style={{ width: `${barPercent(drivingMin)}%` }} />
      <div className="h-full shrink-0 bg-activity-work" style={{ width: `${barPercent(workMin)}%` }} />
      <div className="h-full shrink-0 bg-activity-available" style={{ width: `${barPercent(availableMin)}%` }} />
    </div>
  );
}
