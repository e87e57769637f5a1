import { useRouteLoaderData } from "react-router";
import type { DriverData } from "@/lib/data";

/** The loaded data of the driver route (or of the print route). */
export function useDriverData(routeId: "driver" | "print-driver" = "driver"): DriverData {
  const data = useRouteLoaderData(routeId) as DriverData | undefined;
  if (!data) throw new Error("Driver data is not loaded");
  return data;
}
