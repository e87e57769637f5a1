// The drivers table's download-deadline columns: "Last download" and a
// sortable "Next due" with its badge.
import { ArrowDown, ArrowUp, ArrowUpDown } from "lucide-react";
import { DueBadge } from "@/components/DueBadge";
import type { DueSort } from "@/lib/due";
import type { DriverColumn } from "./DriversTable";

const ARIA_SORT = { none: "none", asc: "ascending", desc: "descending" } as const;

function NextDueHeader({ sort, onSort }: { sort: DueSort; onSort: () => void }) {
  const Icon = sort === "asc" ? ArrowUp : sort === "desc" ? ArrowDown : ArrowUpDown;
  return (
    <button
      type="button"
      onClick={onSort}
      className="-mx-1 inline-flex items-center gap-1 rounded px-1 hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      Next due
      <Icon className="size-3.5 text-muted-foreground" aria-hidden />
    </button>
  );
}

/** "Last download" and "Next due", the latter sorted by `sort` and cycled by `onSort`. */
export function dueColumns(today: string, sort: DueSort, onSort: () => void): DriverColumn[] {
  return [
    {
      key: "last-download",
      header: "Last download",
      className: "font-mono text-muted-foreground",
      cell: (d) => d.lastDownload?.slice(0, 10) || "—",
    },
    {
      key: "next-due",
      header: <NextDueHeader sort={sort} onSort={onSort} />,
      sort: ARIA_SORT[sort],
      cell: (d) => (
        <div className="flex flex-col items-start gap-1">
          <span className="font-mono">{d.nextDue || "—"}</span>
          <DueBadge nextDue={d.nextDue} today={today} />
        </div>
      ),
    },
  ];
}
