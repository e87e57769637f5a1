import { useEffect, useRef, useState } from "react";
import { NavigationType, useFetcher, useNavigationType, useRouteLoaderData, useSearchParams } from "react-router";
import { toast } from "@/components/ui/toast";
import { Search, Trash2, Upload, Users } from "lucide-react";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/components/ui/alert-dialog";
import { Button } from "@/components/ui/button";
import { Card, CardAction, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import type { RootData, WipeActionResult } from "@/lib/data";
import { useLater, usePainted } from "@/lib/later";
import { searchDrivers } from "@/lib/driver-search";
import { plural } from "@/lib/format";
import { usePageTitle } from "@/lib/title";
import { useLayout } from "@/pages/layout/context";
import { todayUTC } from "@/lib/due";
import { listStateParams, nextSort, readListState, sortDrivers, type ListState } from "@/lib/driver-sort";
import { dueColumns } from "./due-columns";
import { countColumns, DriversTable, driverColumns, firstScreenRows, PAGE_SIZE } from "./DriversTable";
import { wipeTotals } from "./wipe-totals";

function EmptyState() {
  const { openFilePicker, importing } = useLayout();
  return (
    <div className="flex min-h-[60vh] flex-col items-center justify-center gap-3 text-center">
      <div className="flex size-12 items-center justify-center rounded-xl bg-muted text-muted-foreground">
        <Upload className="size-6" />
      </div>
      <h2 className="text-lg font-semibold">No drivers yet</h2>
      <p className="max-w-sm text-sm text-muted-foreground">
        Import a driver-card <code className="rounded bg-muted px-1 py-0.5 font-mono text-xs">.ddd</code> file to get
        started. Drag-and-drop also works.
      </p>
      <Button className="mt-2" onClick={openFilePicker} disabled={importing}>
        <Upload />
        Import .ddd file
      </Button>
    </div>
  );
}

export default function HomePage() {
  usePageTitle("Drivers");
  const root = useRouteLoaderData("layout") as RootData;
  // The first page is drawn from the first drivers, read before it; every
  // driver, for searching, sorting, the other pages and the wipe's totals,
  // is asked for once it is drawn. The trigger is this re-render: the value
  // is this load's own, never one from before an import or a wipe.
  useLater(root.drivers, true);
  const all = root.drivers.value;
  // A screenful of rows in the first frame, the rest of the page in the next.
  const painted = usePainted();
  const wipe = useFetcher<WipeActionResult>({ key: "wipe" });
  const [confirming, setConfirming] = useState(false);
  // The search and the order live in the address, so Back and a reload keep
  // them; each change replaces the entry instead of adding one per keystroke.
  const [params, setParams] = useSearchParams();
  const { query: addressQuery, sort } = readListState(params);
  // The box holds what is typed at once and the address follows it, by
  // replacing its entry. The address lags the typing, so only an address
  // reached otherwise (Back, or a link to the bare list) sets the box.
  const [query, setQuery] = useState(addressQuery);
  const navigation = useNavigationType();
  const seen = useRef(addressQuery);
  if (addressQuery !== seen.current) {
    seen.current = addressQuery;
    if (navigation !== NavigationType.Replace && addressQuery !== query) setQuery(addressQuery);
  }
  const setList = (next: Partial<ListState>) => {
    setParams(listStateParams({ query, sort, ...next }), { replace: true, preventScrollReset: true });
  };
  const today = todayUTC();
  const busy = wipe.state !== "idle";

  const lastData = useRef<WipeActionResult | undefined>(wipe.data);
  useEffect(() => {
    if (wipe.state !== "idle" || wipe.data === undefined || wipe.data === lastData.current) return;
    lastData.current = wipe.data;
    if (wipe.data.ok) toast.success("Database wiped");
    else toast.error("Wipe failed", { description: wipe.data.message });
  }, [wipe.state, wipe.data]);

  const drivers = all ?? root.recent?.drivers;
  // Only when the drivers were still on their way from another page.
  if (drivers === undefined) return null;
  const count = all?.length ?? root.recent?.total ?? 0;
  if (count === 0) return <EmptyState />;
  const totals = wipeTotals(all ?? []);
  const shown = sortDrivers(searchDrivers(drivers, query), sort);
  // The deadline columns go after the data range.
  const columns = [...driverColumns(today), ...dueColumns(today), ...countColumns];

  return (
    <div className="p-4 md:p-6">
      <Card>
        <CardHeader className="border-b pb-4">
          <CardTitle className="flex items-center gap-2">
            <Users className="size-4 text-muted-foreground" />
            {plural(count, "driver")}
          </CardTitle>
          <CardDescription>Click a driver to view their activity, weekly summary, and infringements.</CardDescription>
          <CardAction>
            <Button variant="outline" size="sm" disabled={busy} onClick={() => setConfirming(true)}>
              <Trash2 />
              {busy ? "Wiping…" : "Wipe database"}
            </Button>
          </CardAction>
        </CardHeader>
        <CardContent className="px-2">
          <div className="relative mx-1 mb-2 max-w-sm">
            <Search className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
            <Input
              type="search"
              value={query}
              onChange={(e) => {
                setQuery(e.target.value);
                setList({ query: e.target.value });
              }}
              placeholder="Search by name or card number"
              aria-label="Search drivers by name or card number"
              className="pl-8"
            />
          </div>
          {/* A new search starts again at the first page. */}
          <DriversTable
            key={query}
            drivers={shown}
            total={all === undefined && query.trim() === "" && sort === null ? count : undefined}
            columns={columns}
            sort={sort}
            onSort={(key) => setList({ sort: nextSort(sort, key) })}
            drawn={painted ? PAGE_SIZE : firstScreenRows(window.innerHeight)}
            empty={`No driver matches “${query.trim()}”.`}
          />
        </CardContent>
      </Card>
      {/* The totals are every driver's: the dialog opens once they are read. */}
      <AlertDialog open={confirming && all !== undefined} onOpenChange={setConfirming}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>Wipe the database?</AlertDialogTitle>
            <AlertDialogDescription asChild>
              <div className="space-y-2">
                <p>This will permanently delete:</p>
                <ul className="list-disc space-y-0.5 pl-5">
                  <li>{plural(totals.drivers, "driver")}</li>
                  <li>{plural(totals.imports, "import")}</li>
                  <li>{plural(totals.dailyRecords, "daily record")}</li>
                  <li>all associated shifts, GNSS points, and events</li>
                </ul>
                <p>This cannot be undone.</p>
              </div>
            </AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>Cancel</AlertDialogCancel>
            <Button
              variant="destructive"
              disabled={busy}
              onClick={() => {
                void wipe.submit(null, { method: "post", action: "/wipe" });
                setConfirming(false);
              }}
            >
              Wipe everything
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </div>
  );
}
