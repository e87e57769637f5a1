import { TriangleAlert } from "lucide-react";
import { useMemo, type KeyboardEvent, type ReactNode } from "react";
import { useNavigate } from "react-router";
import {
  computeDayStats,
  deriveShifts,
  formatDuration,
  formatShiftTime,
  rollupDays,
  vehiclesForShifts,
  type DayRollup,
  type DayStats,
} from "@/analysis";
import { AuthBadge, LoadTypeBadge, OperationBadge } from "@/components/AuthBadge";
import { DriverImports } from "@/components/DriverImports";
import { ActivityChart } from "@/components/driver/ActivityChart";
import { BorderCrossingsCard } from "@/components/driver/BorderCrossingsCard";
import { Swatch } from "@/components/driver/DayTimeline";
import { DrivingMapCard } from "@/components/driver/DrivingMapCard";
import { MiniBar } from "@/components/driver/MiniBar";
import { useDriverData } from "@/components/driver/useDriver";
import { Badge } from "@/components/ui/badge";
import { Card, CardAction, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from "@/components/ui/card";
import { Page, SectionHeading } from "@/components/ui/page";
import { Stat, StatFooter, StatLabel, StatValue } from "@/components/ui/stat";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import type { DriverData } from "@/lib/data";
import { useLater, usePainted } from "@/lib/later";
import type { LoadUnloadOp } from "@/lib/types";
import { EVENT_CATEGORY_VARIANT, eventCategory, eventTypeName } from "@/lib/events";
import {
  driverDisplayName,
  eventDurationMin,
  formatDate,
  formatKm,
  formatNumber,
  formatPosition,
  formatTimestamp,
  personName,
  plural,
  withUTC,
} from "@/lib/format";
import { nationCode, nationName } from "@/lib/nations";
import { usePageTitle } from "@/lib/title";
import { cn } from "@/lib/utils";
import { DueDate } from "@/components/DueBadge";
import { todayUTC } from "@/lib/due";

/** Props that make a table row open a page, by mouse and by keyboard. */
function useRowLink() {
  const navigate = useNavigate();
  return (to: string) => ({
    className: "cursor-pointer focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-primary",
    tabIndex: 0,
    role: "link",
    onClick: () => navigate(to),
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "Enter") navigate(to);
    },
  });
}

/** A card whose body is a table running edge to edge. */
function TableCard({
  title,
  description,
  footer,
  children,
}: {
  title?: ReactNode;
  description?: ReactNode;
  footer?: ReactNode;
  children: ReactNode;
}) {
  return (
    <Card className="gap-0 overflow-hidden py-0">
      {(title !== undefined || description !== undefined) && (
        <CardHeader className="pt-4 pb-3">
          {title !== undefined && <CardTitle>{title}</CardTitle>}
          {description !== undefined && <CardDescription>{description}</CardDescription>}
        </CardHeader>
      )}
      {children}
      {footer !== undefined && <CardFooter className="border-t py-2.5 text-xs text-muted-foreground">{footer}</CardFooter>}
    </Card>
  );
}

function DriverProfileCard({ data }: { data: DriverData }) {
  const p = data.profile;
  const rows: [string, ReactNode][] = [];
  const name = personName(p);
  if (name) rows.push(["Driver", name]);
  rows.push(["Card number", data.cardNumber]);
  if (p.issuingState) rows.push(["Issuing member state", nationName(p.issuingState)]);
  if (p.cardIssueDate) rows.push(["Issued", formatDate(p.cardIssueDate)]);
  if (p.cardExpiryDate) rows.push(["Expires", formatDate(p.cardExpiryDate)]);
  if (p.birthDate) rows.push(["Date of birth", p.birthDate]);
  if (p.firstDate && p.lastDate) rows.push(["Data range", `${p.firstDate} → ${p.lastDate}`]);
  rows.push(["Imports", `${p.importCount} (${p.dailyRecordCount} days)`]);
  if (p.lastDownload) rows.push(["Last download", withUTC(formatTimestamp(p.lastDownload))]);
  if (p.nextDue) rows.push(["Next due", <DueDate nextDue={p.nextDue} today={todayUTC()} />]);
  return (
    <Card className="gap-0 overflow-hidden py-0">
      <CardHeader className="border-b pt-4 pb-3">
        <CardTitle>Driver</CardTitle>
      </CardHeader>
      <Table>
        <TableBody>
          {rows.map(([label, value]) => (
            <TableRow key={label} className="hover:bg-transparent">
              <TableCell className="w-[220px] text-muted-foreground">{label}</TableCell>
              <TableCell className="font-mono">{value}</TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
      <DriverImports imports={data.imports} />
    </Card>
  );
}

function StatCard({ label, value, footer }: { label: string; value: ReactNode; footer?: string }) {
  return (
    <Stat className="rounded-xl border bg-card px-4 py-3 shadow-sm">
      <StatLabel>{label}</StatLabel>
      <StatValue>{value}</StatValue>
      {footer && <StatFooter>{footer}</StatFooter>}
    </Stat>
  );
}

function DrivingWarning({ day }: { day: DayStats }) {
  if (day.wayOverDailyLimit) return <TriangleAlert className="size-3.5 text-destructive" aria-label="Over 10h driving" />;
  if (day.overDailyLimit) return <TriangleAlert className="size-3.5 text-warning" aria-label="Over 9h driving" />;
  return null;
}

function ActivityLegend() {
  return (
    <div className="flex gap-3 text-xs text-muted-foreground">
      {(
        [
          ["Driving", "var(--color-driving)"],
          ["Work", "var(--color-work)"],
          ["Available", "var(--color-available)"],
        ] as const
      ).map(([label, colour]) => (
        <span key={label} className="inline-flex items-center gap-1.5">
          <Swatch colour={colour} />
          {label}
        </span>
      ))}
    </div>
  );
}

const activeFooter = (r: DayRollup) => `${plural(r.daysWithDriving, "active day")} · ${formatKm(r.totalDistanceKm)}`;

function ActivitySection({ days, cardNumber, painted }: { days: DayStats[]; cardNumber: string; painted: boolean }) {
  const last7 = useMemo(() => rollupDays(days.slice(0, 7)), [days]);
  const last28 = useMemo(() => rollupDays(days.slice(0, 28)), [days]);
  const all = useMemo(() => rollupDays(days), [days]);
  if (days.length === 0) {
    return (
      <Card>
        <CardHeader>
          <CardTitle>Driver activity</CardTitle>
        </CardHeader>
        <CardContent className="text-muted-foreground">No driver activity records found on this card.</CardContent>
      </Card>
    );
  }
  const recent = days.slice(0, 28);
  return (
    <>
      <SectionHeading>Driver activity</SectionHeading>
      <div className="grid grid-cols-1 gap-3 @lg:grid-cols-2 @4xl:grid-cols-4">
        <StatCard label="Last 7 days driving" value={formatDuration(last7.totalDrivingMin)} footer={activeFooter(last7)} />
        <StatCard label="Last 28 days driving" value={formatDuration(last28.totalDrivingMin)} footer={activeFooter(last28)} />
        <StatCard
          label="Last 28 days rest"
          value={formatDuration(last28.totalRestMin)}
          footer={`Work (non-driving): ${formatDuration(last28.totalWorkMin)}`}
        />
        <StatCard
          label="Days over 9h driving"
          value={formatNumber(last28.daysOverLimit)}
          footer={`In last 28 days · ${formatNumber(all.daysOverLimit)} ever`}
        />
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Daily activity · last 28 days</CardTitle>
          <CardDescription>Periods with the card inserted only. Dashed line marks the EU 9h daily limit.</CardDescription>
          <CardAction>
            <ActivityLegend />
          </CardAction>
        </CardHeader>
        <CardContent>
          <ActivityChart days={recent} />
        </CardContent>
      </Card>
      {/* Under the chart, below the first screen: drawn once the page is. */}
      {painted && <RecentDaysCard days={recent} cardNumber={cardNumber} />}
    </>
  );
}

function RecentDaysCard({ days, cardNumber }: { days: DayStats[]; cardNumber: string }) {
  const rowLink = useRowLink();
  return (
    <TableCard footer="Click a day for a 24-hour timeline, GNSS map, and break-compliance breakdown.">
      <Table>
        <TableHeader>
          <TableRow className="hover:bg-transparent">
            <TableHead>Date</TableHead>
            <TableHead className="w-2/5 min-w-[140px]">Activity</TableHead>
            <TableHead className="text-right">Driving</TableHead>
            <TableHead className="text-right">Work</TableHead>
            <TableHead className="text-right">Rest</TableHead>
            <TableHead className="text-right">Km</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {days.map((d, i) => (
            <TableRow key={`${d.date}-${i}`} {...rowLink(`/driver/${encodeURIComponent(cardNumber)}/day/${d.date}`)}>
              <TableCell className="font-mono">{d.date}</TableCell>
              <TableCell>
                <MiniBar drivingMin={d.drivingMin} workMin={d.workMin} availableMin={d.availableMin} />
              </TableCell>
              <TableCell className="font-mono">
                <span className="flex items-center justify-end gap-1">
                  {formatDuration(d.drivingMin)}
                  <DrivingWarning day={d} />
                </span>
              </TableCell>
              <TableCell className="text-right font-mono">{formatDuration(d.workMin)}</TableCell>
              <TableCell className="text-right font-mono">{formatDuration(d.restMin)}</TableCell>
              <TableCell className="text-right font-mono">{formatNumber(d.distanceKm)}</TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </TableCard>
  );
}

function CountryTime({ country, time }: { country: number; time: string }) {
  return (
    <span className="flex items-center gap-2">
      <Badge variant="outline" className="font-mono">
        {nationCode(country)}
      </Badge>
      <span className="font-mono text-muted-foreground">{formatShiftTime(time)}</span>
    </span>
  );
}

function RecentShiftsCard({ data }: { data: DriverData }) {
  const rowLink = useRowLink();
  // deriveShifts gives the newest first already.
  const shifts = useMemo(() => deriveShifts(data.placeRecords).slice(0, 20), [data.placeRecords]);
  const vehicles = useMemo(() => vehiclesForShifts(data.vehicles, shifts), [data.vehicles, shifts]);
  if (shifts.length === 0) return null;
  return (
    <TableCard
      title="Recent shifts"
      description="Rest before is the gap between the previous shift’s end and this shift’s start. A warning marks gaps under the EU 11h daily-rest threshold."
    >
      <Table>
        <TableHeader>
          <TableRow className="hover:bg-transparent">
            <TableHead>Date</TableHead>
            <TableHead>Vehicle</TableHead>
            <TableHead>Start (UTC)</TableHead>
            <TableHead>End (UTC)</TableHead>
            <TableHead className="text-right">Rest before</TableHead>
            <TableHead className="text-right">Distance</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {shifts.map((s, i) => {
            const v = vehicles[i];
            return (
              <TableRow key={`${s.startTime}-${i}`} {...rowLink(`/driver/${encodeURIComponent(data.cardNumber)}/day/${s.date}`)}>
                <TableCell className="font-mono">{s.date}</TableCell>
                <TableCell className="font-mono">{v ? v.registration : <span className="text-muted-foreground">—</span>}</TableCell>
                <TableCell>
                  <CountryTime country={s.startCountry} time={s.startTime} />
                </TableCell>
                <TableCell>
                  {s.endTime ? (
                    <CountryTime country={s.endCountry ?? 0} time={s.endTime} />
                  ) : (
                    <span className="text-muted-foreground">open</span>
                  )}
                </TableCell>
                <TableCell className={cn("font-mono", s.shortRest && "text-destructive")}>
                  <span className="flex items-center justify-end gap-1">
                    {s.restBeforeMin === null ? "—" : formatDuration(s.restBeforeMin)}
                    {s.shortRest && <TriangleAlert className="size-3.5" aria-label="Under 11h rest" />}
                  </span>
                </TableCell>
                <TableCell className="text-right font-mono">{s.distanceKm === null ? "—" : formatKm(s.distanceKm)}</TableCell>
              </TableRow>
            );
          })}
        </TableBody>
      </Table>
    </TableCard>
  );
}

function CargoEventsCard({ data, operations }: { data: DriverData; operations: readonly LoadUnloadOp[] }) {
  const ops = operations.slice(-50).reverse();
  const types = data.loadTypeEntries.slice(-50).reverse();
  if (ops.length === 0 && types.length === 0) return null;
  return (
    <TableCard
      title="Cargo events"
      description={`Load/unload presses and load-type entries from the vehicle unit (Gen2v2 only). ${ops.length} operations, ${types.length} type changes on this card.`}
    >
      {ops.length > 0 && (
        <Table>
          <TableHeader>
            <TableRow className="hover:bg-transparent">
              <TableHead>When (UTC)</TableHead>
              <TableHead>Operation</TableHead>
              <TableHead>Location</TableHead>
              <TableHead className="text-right">Odometer</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {ops.map((o, i) => (
              <TableRow key={`${o.operationAt}-${i}`}>
                <TableCell className="font-mono">{formatTimestamp(o.operationAt)}</TableCell>
                <TableCell>
                  <OperationBadge type={o.operationType} />
                </TableCell>
                <TableCell>
                  <span className="flex items-center gap-2">
                    <span className="font-mono">{formatPosition(o.latitude, o.longitude)}</span>
                    <AuthBadge status={o.authenticationStatus} />
                  </span>
                </TableCell>
                <TableCell className="text-right font-mono">{formatKm(o.odometer)}</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      )}
      {types.length > 0 && (
        <>
          <div className="border-t px-3 pt-2.5">
            <SectionHeading>Load type changes</SectionHeading>
          </div>
          <Table>
            <TableHeader>
              <TableRow className="hover:bg-transparent">
                <TableHead>When (UTC)</TableHead>
                <TableHead>Load type</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {types.map((t, i) => (
                <TableRow key={`${t.enteredAt}-${i}`}>
                  <TableCell className="w-[220px] font-mono">{formatTimestamp(t.enteredAt)}</TableCell>
                  <TableCell>
                    <LoadTypeBadge type={t.loadType} />
                  </TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </>
      )}
    </TableCard>
  );
}

function EventsCard({ data }: { data: DriverData }) {
  const shown = data.events.slice(0, 30);
  if (shown.length === 0) return null;
  return (
    <TableCard title="Events & faults" description={`Newest ${shown.length} entries from the card (events + faults arrays).`}>
      <Table>
        <TableHeader>
          <TableRow className="hover:bg-transparent">
            <TableHead>When (UTC)</TableHead>
            <TableHead>Kind</TableHead>
            <TableHead>Type</TableHead>
            <TableHead className="text-right">Duration</TableHead>
            <TableHead>Vehicle</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {shown.map((e, i) => {
            const m = eventDurationMin(e.begin, e.end);
            return (
              <TableRow key={`${e.begin}-${i}`}>
                <TableCell className="font-mono">{formatTimestamp(e.begin)}</TableCell>
                <TableCell>
                  <Badge variant={EVENT_CATEGORY_VARIANT[eventCategory(e.type)]}>{e.kind}</Badge>
                </TableCell>
                <TableCell className="whitespace-normal">{eventTypeName(e.type)}</TableCell>
                <TableCell className="text-right font-mono text-muted-foreground">{m === null ? "—" : formatDuration(m)}</TableCell>
                <TableCell className="font-mono">{e.vehicleRegistration || <span className="text-muted-foreground">—</span>}</TableCell>
              </TableRow>
            );
          })}
        </TableBody>
      </Table>
    </TableCard>
  );
}

export default function OverviewPage() {
  const data = useDriverData();
  usePageTitle(driverDisplayName({ ...data.profile, cardNumber: data.cardNumber }));
  const days = useMemo(() => data.dailyRecords.map(computeDayStats), [data.dailyRecords]);
  // The crossings and the cargo come with the map's records, after the page is drawn.
  const map = useLater(data.map, true);
  // The first screen ends at the activity chart; what comes after it is
  // drawn in the frame after.
  const painted = usePainted();
  return (
    <Page>
      <DriverProfileCard data={data} />
      <ActivitySection days={days} cardNumber={data.cardNumber} painted={painted} />
      <DrivingMapCard />
      {painted && <RecentShiftsCard data={data} />}
      {map && <BorderCrossingsCard crossings={map.borderCrossings} />}
      {map && <CargoEventsCard data={data} operations={map.loadUnloadOps} />}
      {painted && <EventsCard data={data} />}
    </Page>
  );
}
