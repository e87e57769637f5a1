import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { DriverMap } from "@/components/map/DriverMap";
import { formatNumber } from "@/lib/format";
import type { GnssPoint } from "@/lib/types";

/** The GNSS samples of the driver (or of one day) on the driving map. */
export function DrivingMapCard({ points, date, title }: { points: readonly GnssPoint[]; date?: string; title?: string }) {
  if (points.length === 0) return null;
  const samples = date ? points.filter((p) => p.timestamp.startsWith(date)) : points;
  const heading = title ?? (date ? `Driving map · ${date}` : `Driving map · ${formatNumber(samples.length)} GNSS samples`);
  return (
    <Card>
      <CardHeader>
        <CardTitle>{heading}</CardTitle>
      </CardHeader>
      <CardContent>
        <DriverMap points={points} date={date} />
      </CardContent>
    </Card>
  );
}
