// The driving map of the driver whose pages are open: all of the driver's
// data, or one day's. The map and its atlas load as a chunk of their own, on
// first use, so the rest of the page does not wait for them.
import { lazy, Suspense, useMemo } from "react";
import { useDriverData } from "@/components/driver/useDriver";
import { mapLayers } from "@/lib/map/layers";
import type { GnssPoint } from "@/lib/types";

const DrivingMap = lazy(() => import("./DrivingMap"));

export function DriverMap({ points, date }: { points: readonly GnssPoint[]; date?: string }) {
  const data = useDriverData();
  const layers = useMemo(
    () => mapLayers({ gnssPoints: points, borderCrossings: data.borderCrossings, loadUnloadOps: data.loadUnloadOps }, date),
    [points, data.borderCrossings, data.loadUnloadOps, date],
  );
  return (
    <Suspense fallback={<div className="h-[440px] animate-pulse rounded-lg border bg-muted/40" aria-label="Loading the map" />}>
      <DrivingMap layers={layers} cardNumber={data.cardNumber} date={date} />
    </Suspense>
  );
}
