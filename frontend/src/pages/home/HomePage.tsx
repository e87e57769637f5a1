import { useEffect, useRef, useState } from "react";
import { UnauthenticMark } from "@/components/DriverImports";
import { useFetcher, useNavigate, useRouteLoaderData } from "react-router";
import { toast } from "sonner";
import { Trash2, Upload, Users } from "lucide-react";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/components/ui/alert-dialog";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardAction, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import type { RootData, WipeActionResult } from "@/lib/data";
import { formatNumber, personName, plural } from "@/lib/format";
import { nationName } from "@/lib/nations";
import { usePageTitle } from "@/lib/title";
import type { DriverSummary } from "@/lib/types";
import { useLayout } from "@/pages/layout/context";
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

function DriverRow({ d }: { d: DriverSummary }) {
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
      <TableCell>
        <div className="font-medium">{personName(d) || "(unknown)"}</div>
        {d.issuingState !== 0 && <div className="text-xs text-muted-foreground">{nationName(d.issuingState)}</div>}
        <UnauthenticMark count={d.unauthenticImports} />
      </TableCell>
      <TableCell className="font-mono">{d.cardNumber}</TableCell>
      <TableCell className="font-mono text-muted-foreground">
        {d.firstDate && d.lastDate ? `${d.firstDate} → ${d.lastDate}` : "—"}
      </TableCell>
      <TableCell className="text-right font-mono tabular-nums">{formatNumber(d.dailyRecordCount)}</TableCell>
      <TableCell className="text-right">
        <Badge variant="secondary" className="font-mono tabular-nums">
          {formatNumber(d.importCount)}
        </Badge>
      </TableCell>
    </TableRow>
  );
}

export default function HomePage() {
  usePageTitle("Drivers");
  const { drivers } = useRouteLoaderData("layout") as RootData;
  const wipe = useFetcher<WipeActionResult>({ key: "wipe" });
  const [confirming, setConfirming] = useState(false);
  const busy = wipe.state !== "idle";

  const lastData = useRef<WipeActionResult | undefined>(wipe.data);
  useEffect(() => {
    if (wipe.state !== "idle" || wipe.data === undefined || wipe.data === lastData.current) return;
    lastData.current = wipe.data;
    if (wipe.data.ok) toast.success("Database wiped");
    else toast.error("Wipe failed", { description: wipe.data.message });
  }, [wipe.state, wipe.data]);

  if (drivers.length === 0) return <EmptyState />;
  const totals = wipeTotals(drivers);

  return (
    <div className="p-4 md:p-6">
      <Card>
        <CardHeader className="border-b pb-4">
          <CardTitle className="flex items-center gap-2">
            <Users className="size-4 text-muted-foreground" />
            {plural(drivers.length, "driver")}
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
          <Table>
            <TableHeader>
              <TableRow className="hover:bg-transparent">
                <TableHead>Driver</TableHead>
                <TableHead>Card number</TableHead>
                <TableHead>Data range</TableHead>
                <TableHead className="text-right">Days</TableHead>
                <TableHead className="text-right">Imports</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {drivers.map((d) => (
                <DriverRow key={d.cardNumber} d={d} />
              ))}
            </TableBody>
          </Table>
        </CardContent>
      </Card>
      <AlertDialog open={confirming} onOpenChange={setConfirming}>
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
