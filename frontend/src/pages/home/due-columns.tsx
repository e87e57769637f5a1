// The drivers table's download-deadline columns: "Last download" and a
// sortable "Next due" with its badge.
import { ArrowDown, ArrowUp, ArrowUpDown } from "lucide-react";
import { DueBadge } from "@/components/DueBadge";
import { TableCell, TableHead } from "@/components/ui/table";
import type { DueSort } from "@/lib/due";
import type { DriverSummary } from "@/lib/types";

const ARIA_SORT = { none: "none", asc: "ascending", desc: "descending" } as const;

export function NextDueHead({ sort, onSort }: { sort: DueSort; onSort: () => void }) {
  const Icon = sort === "asc" ? ArrowUp : sort === "desc" ? ArrowDown : ArrowUpDown;
  return (
    <TableHead aria-sort={ARIA_SORT[sort]}>
      <button
        type="button"
        onClick={onSort}
        className="-mx-1 inline-flex items-center gap-1 rounded px-1 hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        Next due
        <Icon className="size-3.5 text-muted-foreground" aria-hidden />
      </button>
    </TableHead>
  );
}

export function LastDownloadCell({ d }: { d: DriverSummary }) {
  return <TableCell className="font-mono text-muted-foreground">{d.lastDownload?.slice(0, 10) || "—"}</TableCell>;
}

export function NextDueCell({ d, today }: { d: DriverSummary; today: string }) {
  return (
    <TableCell>
      <div className="flex flex-col items-start gap-1">
        <span className="font-mono">{d.nextDue || "—"}</span>
        <DueBadge nextDue={d.nextDue} today={today} />
      </div>
    </TableCell>
  );
}
