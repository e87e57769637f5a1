// The driving map of the driver whose pages are open: all of the driver's
// data, or one day's. The map and its atlas load as a chunk of their own, on
// first use, so the rest of the page does not wait for them.
import { lazy, Suspense, useMemo } from "react";
import { useDriverData } from "@/components/driver/useDriver";
import type { MapData } from "@/lib/data";
import { mapLayers } from "@/lib/map/layers";

const DrivingMap = lazy(() => import("./DrivingMap"));

export function DriverMap({ source, date }: { source: MapData; date?: string }) {
  const data = useDriverData();
  const layers = useMemo(() => mapLayers(source, date), [source, date]);
  return (
    <Suspense fallback={<div className="h-[440px] animate-pulse rounded-lg border bg-muted/40" aria-label="Loading the map" />}>
      <DrivingMap layers={layers} cardNumber={data.cardNumber} date={date} />
    </Suspense>
  );
}
