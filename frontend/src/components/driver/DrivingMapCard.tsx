import type { GnssPoint } from "@/lib/types";
import { groupNumber } from "./format";
import { MapPin } from "./icons";
import { Card } from "./ui";

/** The GNSS samples of the driver (or of one day). No map service is configured in this build. */
export function DrivingMapCard({ points, date, title }: { points: readonly GnssPoint[]; date?: string; title?: string }) {
  if (points.length === 0) return null;
  const samples = date ? points.filter((p) => p.timestamp.startsWith(date)) : points;
  const heading = title ?? (date ? `Driving map · ${date}` : `Driving map · ${groupNumber(samples.length)} GNSS samples`);
  return (
    <Card title={heading}>
      <div className="kd-mapnotice">
        <MapPin size={22} />
        <strong>Google Maps API key not configured</strong>
        <span className="kd-small">
          To show the map, put a Google Maps API key in the interface&rsquo;s local build settings, enable the Maps
          JavaScript API for that key, and restart the development server.
        </span>
      </div>
    </Card>
  );
}
