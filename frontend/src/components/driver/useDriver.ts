import { useLoaderData } from "react-router";
import type { DriverData } from "@/lib/data";

/** The loaded data of the driver page being drawn (the overview, the weeks, a day or the printed week). */
export function useDriverData(): DriverData {
  const data = useLoaderData() as DriverData | undefined;
  if (!data) throw new Error("Driver data is not loaded");
  return data;
}
