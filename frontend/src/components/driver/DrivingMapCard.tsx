import { MapPin } from "lucide-react";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { formatNumber } from "@/lib/format";
import type { GnssPoint } from "@/lib/types";

/** The GNSS samples of the driver (or of one day). No map service is configured in this build. */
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
        <div className="flex flex-col items-center gap-1.5 rounded-lg border border-dashed bg-muted/25 px-4 py-8 text-center text-muted-foreground">
          <MapPin className="size-[22px]" />
          <strong className="font-semibold text-foreground">Google Maps API key not configured</strong>
          <span className="text-xs">
            To show the map, put a Google Maps API key in the interface&rsquo;s local build settings, enable the Maps
            JavaScript API for that key, and restart the development server.
          </span>
        </div>
      </CardContent>
    </Card>
  );
}
