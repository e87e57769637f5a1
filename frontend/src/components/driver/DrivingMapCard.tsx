import type { GnssPoint } from "@/lib/types";
import { DriverMap } from "@/components/map/DriverMap";
import { groupNumber } from "./format";
import { Card } from "./ui";

/** The GNSS samples of the driver (or of one day) on the driving map. */
export function DrivingMapCard({ points, date, title }: { points: readonly GnssPoint[]; date?: string; title?: string }) {
  if (points.length === 0) return null;
  const samples = date ? points.filter((p) => p.timestamp.startsWith(date)) : points;
  const heading = title ?? (date ? `Driving map · ${date}` : `Driving map · ${groupNumber(samples.length)} GNSS samples`);
  return (
    <Card title={heading}>
      <DriverMap points={points} date={date} />
    </Card>
  );
}
