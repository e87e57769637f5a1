// The drivers table's download-deadline columns: "Last download" and
// "Next due" with its badge.
import { DueBadge } from "@/components/DueBadge";
import type { DriverColumn } from "./DriversTable";

/** "Last download" and "Next due", its badge counted from `today`. */
export function dueColumns(today: string): DriverColumn[] {
  return [
    {
      key: "last-download",
      header: "Last download",
      sortKey: "last-download",
      className: "font-mono text-muted-foreground",
      cell: (d) => d.lastDownload?.slice(0, 10) || "—",
    },
    {
      key: "next-due",
      header: "Next due",
      sortKey: "next-due",
      cell: (d) => (
        <div className="flex flex-col items-start gap-1">
          <span className="font-mono">{d.nextDue || "—"}</span>
          <DueBadge nextDue={d.nextDue} today={today} />
        </div>
      ),
    },
  ];
}
