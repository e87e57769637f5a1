import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { DriverMap } from "@/components/map/DriverMap";
import { useDriverData } from "@/components/driver/useDriver";
import type { MapData } from "@/lib/data";
import { formatNumber } from "@/lib/format";
import { useLater } from "@/lib/later";

/**
 * The GNSS samples of the driver (or of one day) on the driving map, drawn
 * once the page is: the map's records are asked for after the page's own.
 */
export function DrivingMapCard({ date, title }: { date?: string; title?: string }) {
  const source = useLater(useDriverData().map, true);
  if (!source) return null;
  return <MapCard source={source} date={date} title={title} />;
}

function MapCard({ source, date, title }: { source: MapData; date?: string; title?: string }) {
  const points = source.gnssPoints;
  if (points.length === 0) return null;
  const samples = date ? points.filter((p) => p.timestamp.startsWith(date)) : points;
  const heading = title ?? (date ? `Driving map · ${date}` : `Driving map · ${formatNumber(samples.length)} GNSS samples`);
  return (
    <Card>
      <CardHeader>
        <CardTitle>{heading}</CardTitle>
      </CardHeader>
      <CardContent>
        <DriverMap source={source} date={date} />
      </CardContent>
    </Card>
  );
}
