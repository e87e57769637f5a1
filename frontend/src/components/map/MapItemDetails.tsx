// What the map's tooltip says about the point under the pointer.
import type { ReactNode } from "react";
import { formatKm, formatPosition, formatTimestamp, withUTC } from "@/lib/format";
import { formatJourneyDuration } from "@/lib/journeys";
import type { SceneItem } from "@/lib/map/scene";
import { nationName } from "@/lib/nations";

function authenticationText(status: string | undefined): string {
  if (status === "authenticated") return "authenticated";
  if (status === "not_authenticated") return "not authenticated";
  return "unknown";
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex justify-between gap-4">
      <span className="text-muted-foreground">{label}</span>
      <span className="font-mono">{children}</span>
    </div>
  );
}

export function MapItemDetails({ item, clickable }: { item: SceneItem; clickable: boolean }) {
  switch (item.layer) {
    case "tracks": {
      const p = item.point;
      return (
        <div data-slot="map-tooltip" className="flex min-w-52 flex-col gap-0.5">
          <div className="font-medium">GNSS sample · {withUTC(formatTimestamp(p.timestamp))}</div>
          <Row label="Position">{formatPosition(p.latitude, p.longitude)}</Row>
          <Row label="Odometer">{formatKm(p.odometer)}</Row>
          <Row label="Authentication">{authenticationText(p.authenticationStatus)}</Row>
          {clickable && <div className="pt-1 text-muted-foreground">Click to open this day</div>}
        </div>
      );
    }
    case "crossings": {
      const c = item.crossing;
      return (
        <div data-slot="map-tooltip" className="flex min-w-52 flex-col gap-0.5">
          <div className="font-medium">
            Border crossing · {nationName(c.from)} → {nationName(c.to)}
          </div>
          <Row label="Time">{withUTC(formatTimestamp(c.at))}</Row>
          <Row label="Position">{formatPosition(c.latitude, c.longitude)}</Row>
          <Row label="Odometer">{formatKm(c.odometer)}</Row>
        </div>
      );
    }
    case "ferries": {
      const f = item.ferry;
      const minutes = Math.max(0, Math.round((Date.parse(f.rejoinedAt) - Date.parse(f.leftAt)) / 60_000));
      return (
        <div data-slot="map-tooltip" className="flex min-w-52 flex-col gap-0.5">
          <div className="font-medium">
            Off the map (ferry?) · {nationName(f.from)} → {nationName(f.to)}
          </div>
          <Row label="Left">{withUTC(formatTimestamp(f.leftAt))}</Row>
          <Row label="Back">{withUTC(formatTimestamp(f.rejoinedAt))}</Row>
          <Row label="Off-map for">{formatJourneyDuration(minutes)}</Row>
        </div>
      );
    }
    case "cargo": {
      const o = item.op;
      return (
        <div data-slot="map-tooltip" className="flex min-w-52 flex-col gap-0.5">
          <div className="font-medium">Cargo · {o.operationType}</div>
          <Row label="Time">{withUTC(formatTimestamp(o.operationAt))}</Row>
          <Row label="Position">{formatPosition(o.latitude, o.longitude)}</Row>
          <Row label="Odometer">{formatKm(o.odometer)}</Row>
          <Row label="Authentication">{authenticationText(o.authenticationStatus)}</Row>
        </div>
      );
    }
  }
}
