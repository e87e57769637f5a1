import { useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { ArrowDown, ArrowUp, ArrowUpDown, ChevronLeft, ChevronRight } from "lucide-react";
import { UnauthenticMark } from "@/components/DriverImports";
import { CardExpiryBadge } from "@/components/DueBadge";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import { DRIVERS_PAGE } from "@/lib/data";
import type { DriverSort, SortKey } from "@/lib/driver-sort";
import { formatNumber, personName } from "@/lib/format";
import { nationName } from "@/lib/nations";
import type { DriverSummary } from "@/lib/types";
import { cn } from "@/lib/utils";

/** One column of the drivers table: its heading and how a driver fills its cell. */
export interface DriverColumn {
  key: string;
  header: string;
  /** What the rows are sorted by when the column's heading is clicked, for a column that sorts them. */
  sortKey?: SortKey;
  /** Classes for the heading and every cell of the column (alignment, width). */
  className?: string;
  cell: (d: DriverSummary) => ReactNode;
}

const rangeColumn: DriverColumn = {
  key: "range",
  header: "Data range",
  sortKey: "range",
  // Narrow windows leave it to the driver's overview, so the deadline
  // columns fit beside the name without scrolling sideways.
  className: "hidden font-mono text-muted-foreground xl:table-cell",
  cell: (d) => (d.firstDate && d.lastDate ? `${d.firstDate} → ${d.lastDate}` : "—"),
};

/** The driver (with the card's expiry warning on `today`) and the data range. */
export function driverColumns(today: string): DriverColumn[] {
  return [
    {
      key: "driver",
      header: "Driver",
      sortKey: "driver",
      className: "max-w-52 xl:max-w-72",
      cell: (d) => (
        <>
          <div className="truncate font-medium">{personName(d) || "(unknown)"}</div>
          <div className="truncate text-xs text-muted-foreground">
            <span className="font-mono">{d.cardNumber}</span>
            {d.issuingState !== 0 && <span> · {nationName(d.issuingState)}</span>}
          </div>
          <CardExpiryBadge expiry={d.cardExpiryDate} today={today} className="mt-1" />
          <UnauthenticMark driver={d} />
        </>
      ),
    },
    rangeColumn,
  ];
}


/** The record counts, after the deadlines. */
export const countColumns: DriverColumn[] = [
  {
    key: "days",
    header: "Days",
    sortKey: "days",
    className: "text-right font-mono tabular-nums",
    cell: (d) => formatNumber(d.dailyRecordCount),
  },
  {
    key: "imports",
    header: "Imports",
    sortKey: "imports",
    className: "text-right",
    cell: (d) => (
      <Badge variant="secondary" className="font-mono tabular-nums">
        {formatNumber(d.importCount)}
      </Badge>
    ),
  },
];

/** Rows drawn at a time: thousands of drivers are paged, not all drawn at once. */
export const PAGE_SIZE = DRIVERS_PAGE;

/**
 * Rows that fill the first screen of a window `height` pixels tall, drawn
 * before the rest of the first page: the table starts about 250 pixels down
 * and a row is over 60 pixels high.
 */
export function firstScreenRows(height: number): number {
  return Math.min(PAGE_SIZE, Math.max(8, Math.ceil((height - 200) / 60)));
}

const ARIA_SORT = { asc: "ascending", desc: "descending" } as const;

/** A column's heading as a button that sorts the rows by it; its arrow tells the order. */
function SortButton({ column, sort, onSort }: { column: DriverColumn; sort: DriverSort; onSort: (key: SortKey) => void }) {
  const dir = sort && sort.key === column.sortKey ? sort.dir : undefined;
  const Icon = dir === "asc" ? ArrowUp : dir === "desc" ? ArrowDown : ArrowUpDown;
  return (
    <button
      type="button"
      onClick={() => onSort(column.sortKey!)}
      className="-mx-1 inline-flex items-center gap-1 rounded px-1 hover:text-foreground focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
    >
      {column.header}
      <Icon className={cn("size-3.5", dir ? "text-foreground" : "text-muted-foreground")} aria-hidden />
    </button>
  );
}

function DriverRow({ d, columns }: { d: DriverSummary; columns: readonly DriverColumn[] }) {
  const navigate = useNavigate();
  const open = () => navigate(`/driver/${encodeURIComponent(d.cardNumber)}`);
  return (
    <TableRow
      className="cursor-pointer"
      tabIndex={0}
      onClick={open}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          open();
        }
      }}
    >
      {columns.map((c) => (
        <TableCell key={c.key} className={c.className}>
          {c.cell(d)}
        </TableCell>
      ))}
    </TableRow>
  );
}

function Pager({
  page,
  pages,
  first,
  last,
  total,
  nextReady,
  onPage,
}: {
  page: number;
  pages: number;
  first: number;
  last: number;
  total: number;
  /** Whether the next page's drivers are at hand. */
  nextReady: boolean;
  onPage: (page: number) => void;
}) {
  return (
    <div className="flex items-center justify-end gap-2 px-3 pt-3 text-xs text-muted-foreground">
      <span className="tabular-nums">
        {formatNumber(first)}–{formatNumber(last)} of {formatNumber(total)}
      </span>
      <Button variant="outline" size="icon-sm" aria-label="Previous page" disabled={page === 0} onClick={() => onPage(page - 1)}>
        <ChevronLeft />
      </Button>
      <Button
        variant="outline"
        size="icon-sm"
        aria-label="Next page"
        disabled={page >= pages - 1 || !nextReady}
        onClick={() => onPage(page + 1)}
      >
        <ChevronRight />
      </Button>
    </div>
  );
}

/** The drivers in pages of PAGE_SIZE rows, one column per entry of `columns`. */
export function DriversTable({
  drivers,
  total,
  columns,
  empty,
  drawn = PAGE_SIZE,
  sort = null,
  onSort,
  className,
}: {
  drivers: readonly DriverSummary[];
  /** How many drivers there are, when `drivers` holds only the first of them. */
  total?: number;
  columns: readonly DriverColumn[];
  /** How many of the page's rows to draw yet: the rest of the page follows. */
  drawn?: number;
  /** Shown in place of the rows when there are none. */
  empty?: ReactNode;
  /** The order the rows are in, and what sorts them when a column's heading is clicked. */
  sort?: DriverSort;
  onSort?: (key: SortKey) => void;
  className?: string;
}) {
  const [page, setPage] = useState(0);
  const count = Math.max(total ?? 0, drivers.length);
  const pages = Math.max(1, Math.ceil(count / PAGE_SIZE));
  const current = Math.min(page, pages - 1);
  const rows = drivers.slice(current * PAGE_SIZE, (current + 1) * PAGE_SIZE);
  return (
    <div className={cn("min-w-0", className)}>
      <Table>
        <TableHeader>
          <TableRow className="hover:bg-transparent">
            {columns.map((c) => (
              <TableHead
                key={c.key}
                aria-sort={c.sortKey && onSort ? (sort && sort.key === c.sortKey ? ARIA_SORT[sort.dir] : "none") : undefined}
                className={cn(c.className, "font-sans text-muted-foreground")}
              >
                {c.sortKey && onSort ? <SortButton column={c} sort={sort} onSort={onSort} /> : c.header}
              </TableHead>
            ))}
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.slice(0, drawn).map((d) => (
            <DriverRow key={d.cardNumber} d={d} columns={columns} />
          ))}
          {rows.length === 0 && empty !== undefined && (
            <TableRow className="hover:bg-transparent">
              <TableCell colSpan={columns.length} className="py-6 text-center text-muted-foreground">
                {empty}
              </TableCell>
            </TableRow>
          )}
        </TableBody>
      </Table>
      {count > PAGE_SIZE && (
        <Pager
          page={current}
          pages={pages}
          first={current * PAGE_SIZE + 1}
          last={current * PAGE_SIZE + rows.length}
          total={count}
          nextReady={drivers.length > (current + 1) * PAGE_SIZE}
          onPage={setPage}
        />
      )}
    </div>
  );
}
