import { ChevronDown, ChevronRight } from "lucide-react";
import { Fragment, useMemo, useState } from "react";
import { AuthBadge } from "@/components/AuthBadge";
import { Badge } from "@/components/ui/badge";
import { Card, CardDescription, CardFooter, CardHeader, CardTitle } from "@/components/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import { formatKm, formatNumber, formatPosition, formatTimestamp, plural } from "@/lib/format";
import {
  classifyCrossings,
  countDropouts,
  countNoInformation,
  formatJourneyDuration,
  groupJourneys,
  JOURNEYS_SHOWN,
  journeysShown,
  type Journey,
  type JourneyEvent,
} from "@/lib/journeys";
import { nationCode, nationName } from "@/lib/nations";
import type { BorderCrossing } from "@/lib/types";

const OFFMAP_HINT =
  "At some point in this journey the vehicle was off the VU's onboard digital map — usually a ferry crossing, occasionally a stretch of unmapped road. Expand the journey to see when and where.";

function CountryBadge({ code, filled }: { code: number; filled: boolean }) {
  return (
    <Badge variant={filled ? "default" : "outline"} className="font-mono" title={nationName(code)}>
      {nationCode(code)}
    </Badge>
  );
}

function CountryCell({ code }: { code: number }) {
  return (
    <span className="flex items-center gap-2 whitespace-nowrap">
      <Badge variant="outline" className="font-mono">
        {nationCode(code)}
      </Badge>
      <span className="text-xs text-muted-foreground">{nationName(code)}</span>
    </span>
  );
}

function Position({ latitude, longitude, status }: { latitude: number; longitude: number; status?: string }) {
  return (
    <span className="flex items-center gap-2">
      <span className="font-mono">{formatPosition(latitude, longitude)}</span>
      <AuthBadge status={status} />
    </span>
  );
}

const legRow = "bg-muted/35 text-xs hover:bg-muted/35 [&>td:first-child]:pl-8";

function LegRow({ leg }: { leg: JourneyEvent }) {
  if (leg.kind === "offmap") {
    const minutes = Math.max(0, Math.round((Date.parse(leg.rejoinedAt) - Date.parse(leg.leftAt)) / 60_000)) || 0;
    return (
      <TableRow data-kind="leg" className={legRow}>
        <TableCell className="font-mono">
          {formatTimestamp(leg.leftAt)}
          <div className="text-[10.5px] text-muted-foreground">off-map for {formatJourneyDuration(minutes)}</div>
        </TableCell>
        <TableCell><CountryCell code={leg.from} /></TableCell>
        <TableCell><CountryCell code={leg.to} /></TableCell>
        <TableCell>
          <Position latitude={leg.fromLatitude} longitude={leg.fromLongitude} status={leg.authenticationStatus} />
        </TableCell>
        <TableCell className="text-right font-mono">
          {formatKm(leg.odometer)}
          {leg.kmTravelled > 1 && (
            <div className="text-[10.5px] text-muted-foreground">+{formatNumber(leg.kmTravelled)} km off-map</div>
          )}
        </TableCell>
      </TableRow>
    );
  }
  return (
    <TableRow data-kind="leg" className={legRow}>
      <TableCell className="font-mono">{formatTimestamp(leg.at)}</TableCell>
      <TableCell><CountryCell code={leg.from} /></TableCell>
      <TableCell><CountryCell code={leg.to} /></TableCell>
      <TableCell>
        <Position latitude={leg.latitude} longitude={leg.longitude} status={leg.authenticationStatus} />
      </TableCell>
      <TableCell className="text-right font-mono">{formatKm(leg.odometer)}</TableCell>
    </TableRow>
  );
}

function JourneyRows({ journey, open, onToggle }: { journey: Journey; open: boolean; onToggle: () => void }) {
  const route = [journey.from, ...journey.via, journey.to];
  return (
    <>
      <TableRow
        className="cursor-pointer focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary"
        tabIndex={0}
        aria-expanded={open}
        onClick={onToggle}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onToggle();
          }
        }}
      >
        <TableCell>
          <span className="font-mono">{formatTimestamp(journey.startAt)}</span>
          <div className="text-[10.5px] text-muted-foreground">
            {formatJourneyDuration(journey.durationMinutes)} · {plural(journey.legCount, "leg")}
          </div>
        </TableCell>
        <TableCell colSpan={3} className="whitespace-normal">
          <span className="flex flex-wrap items-center gap-1.5">
            {route.map((c, i) => (
              <Fragment key={i}>
                {i > 0 && <ChevronRight className="size-3 text-muted-foreground" />}
                <CountryBadge code={c} filled={i === 0 || i === route.length - 1} />
              </Fragment>
            ))}
            {journey.hasOffmap && (
              <Badge variant="outline" className="text-[10.5px] text-muted-foreground" title={OFFMAP_HINT}>
                via off-map (ferry?)
              </Badge>
            )}
          </span>
        </TableCell>
        <TableCell className="text-right">
          <span className="font-mono">{journey.totalKm > 0 ? formatKm(journey.totalKm) : "—"}</span>
          <div className="flex items-center justify-end gap-1 text-[10.5px] text-muted-foreground">
            {open ? <ChevronDown className="size-3" /> : <ChevronRight className="size-3" />}
            {open ? "hide legs" : "show legs"}
          </div>
        </TableCell>
      </TableRow>
      {open && journey.legs.map((leg, i) => <LegRow key={i} leg={leg} />)}
    </>
  );
}

/** The driver's border crossings grouped into journeys; nothing when no journey remains. */
export function BorderCrossingsCard({ crossings }: { crossings: readonly BorderCrossing[] }) {
  const { events, journeys } = useMemo(() => {
    const events = classifyCrossings(crossings);
    return { events, journeys: groupJourneys(events) };
  }, [crossings]);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  if (journeys.length === 0) return null;
  const shown = journeysShown(journeys);
  const dropouts = countDropouts(events);
  const noInfo = countNoInformation(events);
  const toggle = (key: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
  return (
    <Card className="gap-0 overflow-hidden py-0">
      <CardHeader className="pt-4 pb-3">
        <CardTitle>Border crossings</CardTitle>
        <CardDescription>
          {plural(journeys.length, "journey")} grouped from {plural(events.length - dropouts, "crossing")} (Gen2v2 only).
          A new journey starts after a 6+ hour gap. Click a row to expand its legs.
          {dropouts > 0 && (
            <>
              {" "}
              <span className="text-muted-foreground">
                {dropouts} phantom GPS dropout{dropouts === 1 ? " was" : "s were"} filtered out — the vehicle never
                crossed a border.
              </span>
            </>
          )}
          {noInfo > 0 && (
            <>
              {" "}
              <span className="text-muted-foreground">
                {noInfo} "no-information" event{noInfo === 1 ? " was" : "s were"} filtered out — the VU emits these on
                card insertion before GPS locks on, not real crossings.
              </span>
            </>
          )}
        </CardDescription>
      </CardHeader>
      <Table>
        <TableHeader>
          <TableRow className="hover:bg-transparent">
            <TableHead>When (UTC)</TableHead>
            <TableHead colSpan={3}>Route</TableHead>
            <TableHead className="text-right">Distance</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {shown.map((j, i) => {
            const key = `${j.startAt}#${i}`;
            return <JourneyRows key={key} journey={j} open={expanded.has(key)} onToggle={() => toggle(key)} />;
          })}
        </TableBody>
      </Table>
      {journeys.length > JOURNEYS_SHOWN && (
        <CardFooter className="border-t py-2.5 text-xs text-muted-foreground">
          {`Showing newest ${JOURNEYS_SHOWN} of ${journeys.length} journeys.`}
        </CardFooter>
      )}
    </Card>
  );
}
