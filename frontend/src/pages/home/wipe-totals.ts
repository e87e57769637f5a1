import type { DriverSummary } from "@/lib/types";

/** What a wipe would delete, as the confirmation lists it. */
export function wipeTotals(drivers: readonly DriverSummary[]) {
  return {
    drivers: drivers.length,
    imports: drivers.reduce((n, d) => n + d.importCount, 0),
    dailyRecords: drivers.reduce((n, d) => n + d.dailyRecordCount, 0),
  };
}
