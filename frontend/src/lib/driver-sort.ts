// The drivers table's order and search as the address keeps them, so that
// Back and a reload find the list as it was left: `#/?q=müller&sort=days&dir=desc`.
import { personName } from "@/lib/format";
import type { DriverSummary } from "@/lib/types";

/** The columns the drivers table sorts by. */
export const SORT_KEYS = ["driver", "range", "last-download", "next-due", "days", "imports"] as const;
export type SortKey = (typeof SORT_KEYS)[number];
export type SortDir = "asc" | "desc";
export type DriverSort = { key: SortKey; dir: SortDir } | null;

export interface ListState {
  query: string;
  sort: DriverSort;
}

/** The search and order an address's query holds; anything it does not know is no order. */
export function readListState(params: URLSearchParams): ListState {
  const key = params.get("sort");
  const dir = params.get("dir");
  const known = (SORT_KEYS as readonly string[]).includes(key ?? "") && (dir === "asc" || dir === "desc");
  return { query: params.get("q") ?? "", sort: known ? { key: key as SortKey, dir: dir as SortDir } : null };
}

/** The address query for a search and order; the empty search and no order are left out. */
export function listStateParams(state: ListState): URLSearchParams {
  const p = new URLSearchParams();
  if (state.query !== "") p.set("q", state.query);
  if (state.sort) {
    p.set("sort", state.sort.key);
    p.set("dir", state.sort.dir);
  }
  return p;
}

/** A heading's next order when clicked: the column ascending, then descending, then the list's own order. */
export function nextSort(current: DriverSort, key: SortKey): DriverSort {
  if (current?.key !== key) return { key, dir: "asc" };
  return current.dir === "asc" ? { key, dir: "desc" } : null;
}

type Value = string | number | undefined;

const collator = new Intl.Collator("en", { sensitivity: "base", numeric: true });

// What each column sorts by. Texts that are dates (YYYY-MM-DD, RFC 3339 in
// UTC) sort as they read.
const VALUE: Record<SortKey, (d: DriverSummary) => Value> = {
  // By surname, then first names, as name lists are read.
  driver: (d) => (personName(d) ? `${d.surname ?? ""}\u0000${d.firstNames ?? ""}` : undefined),
  range: (d) => (d.firstDate && d.lastDate ? `${d.firstDate} ${d.lastDate}` : undefined),
  "last-download": (d) => d.lastDownload || undefined,
  "next-due": (d) => d.nextDue || undefined,
  days: (d) => d.dailyRecordCount,
  imports: (d) => d.importCount,
};

function compare(a: Value, b: Value): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return collator.compare(String(a), String(b));
}

/**
 * The drivers in the given order, ties by card number; a driver without a
 * value for the column (no name, no download) comes last either way. No
 * order keeps the list's own.
 */
export function sortDrivers<T extends DriverSummary>(drivers: readonly T[], sort: DriverSort): T[] {
  if (!sort) return [...drivers];
  const value = VALUE[sort.key];
  const dir = sort.dir === "asc" ? 1 : -1;
  return drivers
    .map((d) => ({ d, v: value(d) }))
    .sort((a, b) => {
      if (a.v === undefined || b.v === undefined) {
        if (a.v !== b.v) return a.v === undefined ? 1 : -1;
      } else {
        const c = compare(a.v, b.v);
        if (c !== 0) return c * dir;
      }
      return a.d.cardNumber < b.d.cardNumber ? -1 : a.d.cardNumber > b.d.cardNumber ? 1 : 0;
    })
    .map(({ d }) => d);
}
